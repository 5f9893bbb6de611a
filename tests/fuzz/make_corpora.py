#!/usr/bin/env python3
"""Writes the seed corpora of the section fuzzers: a few tiny valid and
near-valid inputs each, built byte by byte from the section layouts (not by the
writers under test), into tests/fuzz/corpus/<Harness>/. scripts/test.sh starts
each harness from its folder. A seed named "valid-..." reads whole, one named
"bad-..." is refused with a format error; the section tests of the language,
robots and cnc folders check both. Run it again after a layout changes:

    python3 tests/fuzz/make_corpora.py
"""
import pathlib
import shutil
import struct

CORPUS = pathlib.Path(__file__).resolve().parent / "corpus"


def i16(*values):
    return b"".join(struct.pack("<h", v) for v in values)


def u16(v):
    return struct.pack("<H", v)


def i32(*values):
    return b"".join(struct.pack("<i", v) for v in values)


def f32(v):
    return struct.pack("<f", v)


def text(s):
    raw = s.encode("cp1252")
    return i16(len(raw)) + raw


# --- TESKA subroutine section: highest index, then per subroutine
# its record and, when in use, its lines block and window placement.

def sub_record(in_use, name):
    # InUse, RunState, CallDepth, 16 ReturnLines, WaitUntil, Phase, Name
    return i16(in_use, 0, 0) + i16(*([0] * 16)) + i32(0) + i16(0) + text(name)


def line(label, rendered, statement, fields, target=9999):
    fields = (list(fields) + [""] * 5)[:5]
    return text(label) + text(rendered) + i16(statement) + b"".join(text(f) for f in fields) + i16(target)


EMPTY_LINE = line("", "", 0, [])
PLACEMENT = i16(1, 51, 68, 48)


def lines_block(*lines):
    return i16(len(lines)) + b"".join(lines)


def subroutine_seeds():
    wait = line("10", "WAIT 5 SECONDS", 2, ["5"])
    set_flag = line("", "SET FLAG 7", 29, ["7"])
    main = sub_record(-1, "Main") + lines_block(wait, set_flag, EMPTY_LINE) + PLACEMENT
    return {
        "valid-main-only": i16(0) + main,
        "valid-main-free-feeder": i16(2) + main + sub_record(0, "") + sub_record(-1, "Feeder")
        + lines_block(set_flag, EMPTY_LINE) + i16(2, 3, 40, 30),
        "valid-nothing-in-use": i16(0) + sub_record(0, ""),
        "bad-negative-highest-index": i16(-1),
        "bad-line-count-past-the-end": i16(0) + sub_record(-1, "Main") + i16(300) + EMPTY_LINE,
        "bad-statement-out-of-range": i16(0) + sub_record(-1, "Main") + lines_block(line("", "?", 63, []))
        + PLACEMENT,
        "bad-cut-in-a-line": (i16(0) + main)[:60],
    }


# --- Robot program section: a 32-bit line count, then per line a
# label with an unsigned 16-bit length, the spare word and ten values.

def robot_line(label, values=(), spare=0):
    raw = label.encode("cp1252")
    values = (list(values) + [0] * 10)[:10]
    return u16(len(raw)) + raw + i16(spare) + i16(*values)


def robot_seeds():
    return {
        "valid-one-empty-line": i32(1) + robot_line(""),
        "valid-three-lines": i32(3) + robot_line("HOME", [0, 100, -200, 300, 0, 0, 1, 0, 0, 0])
        + robot_line("", [5, 5, 5, 5, 5, 0, 0, 0, 0, 0], spare=7) + robot_line("10", [-1] * 10),
        "bad-zero-lines": i32(0),
        "bad-negative-count": i32(-5) + robot_line(""),
        "bad-count-past-the-end": i32(4) + robot_line("A") + robot_line("B"),
        # A label length above 32767 is valid here (unsigned); this one runs past the end.
        "bad-long-label-cut-short": i32(1) + u16(0x8001) + b"ABC",
    }


# --- CNC program section, behind the harness's selector byte: the
# byte modulo 3 picks "Load", "LoadOld" or "DummyLoad", bit 0x10 the lathe,
# bit 0x20 the old (10595) block layout.

COMMANDS = ("Load", "LoadOld", "DummyLoad")


def selector(command, lathe=False, old=False):
    for b in range(256):
        if COMMANDS[b % 3] == command and bool(b & 0x10) == lathe and bool(b & 0x20) == old:
            return bytes([b])
    raise ValueError(command)


MM = 0.0075


def pen(height=0, depth=-1, tool=133, feed=6, speed=8, colour=0xFF, used=0):
    return i16(height, depth, tool, feed, speed) + i32(colour) + i16(used)


def block_core(g=-1, x=-1, y=-1, z=-1, i=-1, j=-1, k=-1, f=-1, s=-1, t=-1, d=-1, m=-1, scale=MM, pen_index=-1):
    return i16(g, x, y, z, i, j, k, f, s, t, d, m) + f32(scale) + i16(pen_index)


def cnc_section(pens, settings, blocks):
    return i32(0, 0) + i32(len(pens)) + b"".join(pens) + i16(*settings) + i32(len(blocks)) + b"".join(blocks)


MILL_SETTINGS = (1, 1, 26667, 13333, 1, 26667, 0)
LATHE_SETTINGS = (1, 1, 26667, 13333, 67, 2000, 8000)


def cnc_seeds():
    mill = cnc_section(
        [pen(colour=0x0000FF), pen(depth=-200, colour=0x00FF00, used=-1)],
        MILL_SETTINGS,
        [block_core(g=0, x=0, y=0, z=1333, f=6, s=8, t=133) + text("START"),
         block_core(g=1, x=1333, y=2666, z=-133, pen_index=1) + text(""),
         block_core(g=70, scale=0.0002952755905511811) + text("inches from here")])
    lathe = cnc_section([], LATHE_SETTINGS,
                        [block_core(g=0, x=-2, z=-2, t=1) + text(""), block_core(g=1, x=1800, z=4000) + text("")])
    old_blocks = [block_core(g=0, x=-2, z=-2, t=1) + b"\0" * 4, block_core(g=1, x=1800, z=4000) + b"\0" * 4]
    old_lathe = cnc_section([pen()], LATHE_SETTINGS, old_blocks)
    return {
        "valid-load-mill": selector("Load") + mill,
        "valid-load-lathe": selector("Load", lathe=True) + lathe,
        "valid-loadold-lathe": selector("LoadOld", lathe=True) + old_lathe,
        "valid-dummyload-mill": selector("DummyLoad") + mill,
        "valid-dummyload-old-lathe": selector("DummyLoad", lathe=True, old=True) + old_lathe,
        "bad-zero-blocks": selector("Load") + cnc_section([], MILL_SETTINGS, []),
        "bad-negative-pen-count": selector("Load") + i32(0, 0) + i32(-1) + pen(),
        "bad-cut-in-a-block": (selector("Load") + mill)[:-12],
    }


def main():
    for harness, seeds in (("SubroutineSectionFuzz", subroutine_seeds()),
                           ("RobotSectionFuzz", robot_seeds()),
                           ("CncSectionFuzz", cnc_seeds())):
        folder = CORPUS / harness
        shutil.rmtree(folder, ignore_errors=True)
        folder.mkdir(parents=True)
        for name, data in seeds.items():
            (folder / name).write_bytes(data)
        print(f"{folder}: {len(seeds)} seeds, {sum(len(d) for d in seeds.values())} bytes")


if __name__ == "__main__":
    main()
