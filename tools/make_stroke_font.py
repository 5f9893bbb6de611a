#!/usr/bin/env python3
"""Builds the stroke-font file Teska3.fnt from the Hershey fonts (.jhf).

The Hershey fonts come with Debian's hershey-fonts-data package
(/usr/share/hershey-fonts). See data/FONTS.md for which Hershey file became
which font number and for the acknowledgements that travel with the data.

File layout (little-endian, positions 1-based):
  * 19 int32 values: the value at position 4*f - 3 is the position of font f.
  * Per font: int16 cap height (font units, height of "H" above the baseline),
    int16 descent (font units, depth of the lowest stroke below the baseline),
    then 98 glyph records for the codes 32..129: int16 length L, L bytes.

Glyph code: pen up; per stroke a pen-up move to its first point, pen down,
the displacements along the stroke, pen up; finally a pen-up move to the
glyph's advance on the baseline, so that the next character starts there;
then 0. Font units: y grows upwards, the baseline is y = 0 and every glyph
starts at x = 0.

The output depends only on the input files: running the tool twice on the
same data gives the same bytes.

Usage: make_stroke_font.py [--hershey DIR] [--no-vectors] OUTPUT
       make_stroke_font.py [--hershey DIR] --compare FILE
  --compare builds the file in memory and exits 0 when FILE has the same
  bytes, 1 when it differs, 77 when the Hershey fonts are not installed.
"""

import argparse
import os
import struct
import sys

DEFAULT_HERSHEY_DIR = "/usr/share/hershey-fonts"

FIRST_CODE = 32
LAST_CODE = 129
GLYPH_COUNT = LAST_CODE - FIRST_CODE + 1  # 98
FONT_COUNT = 19

PEN_DOWN = 1
PEN_UP = 2
MOVE = 8
END = 0

# Font number -> (Hershey file, monospaced, the text-style name the number
# stands for). The numbers follow the usual CAD text-style names, so that a
# drawing's style picks the look it asks for.
FONTS = [
    (1, "futural", False, "STANDARD, TXT"),
    (2, "futural", True, "MONOTXT"),
    (3, "timesr", False, "ROMANC"),
    (4, "rowmand", False, "ROMAND"),
    (5, "rowmant", False, "ROMANT"),
    (6, "rowmans", False, "ROMANS"),
    (7, "rowmans", False, "SIMPLEX"),
    (8, "timesr", False, "COMPLEX"),
    (9, "scriptc", False, "SCRIPTC"),
    (10, "scripts", False, "SCRIPTS"),
    (11, "timesi", False, "ITALICC"),
    (12, "timesib", False, "ITALICT"),
    (13, "gothiceng", False, "GOTHICE"),
    (14, "gothicger", False, "GOTHICG"),
    (15, "gothicita", False, "GOTHICI"),
    (16, "greekc", False, "GREEKC"),
    (17, "greeks", False, "GREEKS"),
    (18, "cyrilc_1", False, "CYRILLIC"),  # Latin keys in alphabet order
    (19, "cyrillic", False, "CYRILTLC"),  # Latin keys by sound
]

# Vector directions: (dx, dy) for a unit of length 2, so that the half steps
# stay integers. A vector byte is length * 16 + direction.
_DIRECTIONS_X2 = [(2, 0), (2, 1), (2, 2), (1, 2), (0, 2), (-1, 2), (-2, 2), (-2, 1),
                  (-2, 0), (-2, -1), (-2, -2), (-1, -2), (0, -2), (1, -2), (2, -2), (2, -1)]


def _vector_table():
    """Displacement -> vector byte, only where the vector is exact (no half
    to round: odd lengths are left out for the directions with halves)."""
    table = {}
    for length in range(1, 16):
        for direction, (ux, uy) in enumerate(_DIRECTIONS_X2):
            if length % 2 and (ux % 2 or uy % 2):
                continue
            d = (ux * length // 2, uy * length // 2)
            table.setdefault(d, length * 16 + direction)
    return table


VECTORS = _vector_table()


class Glyph:
    def __init__(self, left, right, strokes):
        self.left = left
        self.right = right
        self.strokes = strokes  # lists of (x, y), Hershey units, y down


def read_jhf(path):
    """Reads a .jhf file: the glyphs in file order. A glyph's record may be
    wrapped over several lines; its vertex count says how long it is."""
    with open(path, "r", encoding="ascii") as f:
        text = f.read()
    lines = text.split("\n")
    glyphs = []
    i = 0
    while i < len(lines):
        line = lines[i].rstrip("\r")
        i += 1
        if not line.strip():
            continue
        count = int(line[5:8])
        data = line[8:]
        while len(data) < 2 * count and i < len(lines):
            data += lines[i].rstrip("\r")
            i += 1
        if len(data) < 2 * count:
            raise ValueError(f"{path}: glyph {len(glyphs) + 1} is cut short")
        data = data[: 2 * count]
        left = ord(data[0]) - ord("R")
        right = ord(data[1]) - ord("R")
        strokes = []
        stroke = []
        for k in range(2, len(data), 2):
            pair = data[k : k + 2]
            if pair == " R":
                if stroke:
                    strokes.append(stroke)
                stroke = []
            else:
                stroke.append((ord(pair[0]) - ord("R"), ord(pair[1]) - ord("R")))
        if stroke:
            strokes.append(stroke)
        glyphs.append(Glyph(left, right, strokes))
    return glyphs


def _steps(dx, dy):
    """(dx, dy) cut into equal steps that each fit signed bytes; the points
    between them stay on the straight line (rounded to whole units)."""
    n = max(1, -(-max(abs(dx), abs(dy)) // 127))
    points = [(round(k * dx / n), round(k * dy / n)) for k in range(n + 1)]
    return [(b[0] - a[0], b[1] - a[1]) for a, b in zip(points, points[1:])]


def _move(out, dx, dy):
    """Code-8 displacements for (dx, dy); nothing for (0, 0)."""
    if dx or dy:
        for sx, sy in _steps(dx, dy):
            out += bytes([MOVE, sx & 0xFF, sy & 0xFF])


def _draw(out, dx, dy, vectors):
    if vectors and (dx, dy) in VECTORS:
        out.append(VECTORS[(dx, dy)])
    else:
        _move(out, dx, dy)


def encode_glyph(strokes, advance, vectors=True):
    """Glyph code for strokes in font units (y up, baseline 0, left edge 0)."""
    out = bytearray([PEN_UP])
    x = y = 0
    for stroke in strokes:
        sx, sy = stroke[0]
        _move(out, sx - x, sy - y)
        x, y = sx, sy
        out.append(PEN_DOWN)
        for px, py in stroke[1:]:
            if (px, py) == (x, y):
                continue
            _draw(out, px - x, py - y, vectors)
            x, y = px, py
        out.append(PEN_UP)
    # Always one final move, even of (0, 0): the layout drops the text's last
    # entry, which is then this move of its last character.
    out += bytes([MOVE, 0, 0]) if (x, y) == (advance, 0) else b""
    _move(out, advance - x, -y)
    out.append(END)
    return bytes(out)


def font_metrics(glyphs):
    """Baseline (Hershey y), cap height and descent (font units) of a font.
    The baseline is where most capitals stand and the cap height is where
    most of them end (a few capitals of the script and gothic fonts reach
    below the line or above the others)."""

    def most_common(values):
        return max(sorted(set(values)), key=values.count)

    capitals = [glyphs[c - FIRST_CODE] for c in range(ord("A"), ord("Z") + 1)]
    capitals = [g for g in capitals if g.strokes]
    baseline = most_common([max(p[1] for s in g.strokes for p in s) for g in capitals])
    top = most_common([min(p[1] for s in g.strokes for p in s) for g in capitals])
    lowest = max(p[1] for g in glyphs for s in g.strokes for p in s)
    return baseline, baseline - top, max(0, lowest - baseline)


def ink_extent(glyph):
    xs = [p[0] for s in glyph.strokes for p in s]
    return min(xs), max(xs)


# Room on each side of the widest character of a monospaced font.
MONOSPACED_BEARING = 2


def monospaced_cell(glyphs):
    """Advance of every character of a monospaced font: the widest ink of the
    printable characters (33..126) with a little room on both sides."""
    widths = [high - low for g in glyphs[1:95] if g.strokes for low, high in [ink_extent(g)]]
    return max(widths) + 2 * MONOSPACED_BEARING


def build_font(glyphs, monospaced, vectors=True):
    baseline, cap, descent = font_metrics(glyphs)
    space = glyphs[0].right - glyphs[0].left
    cell = monospaced_cell(glyphs) if monospaced else None
    data = bytearray(struct.pack("<hh", cap, descent))
    for code in range(FIRST_CODE, LAST_CODE + 1):
        index = code - FIRST_CODE
        if index < len(glyphs):
            g = glyphs[index]
            width = g.right - g.left
            shift = -g.left
            advance = width
            if monospaced and g.strokes:
                # The ink centred in the cell.
                low, high = ink_extent(g)
                shift = (cell - (high - low)) // 2 - low
                advance = cell
            elif monospaced:
                advance = cell
            strokes = [[(px + shift, baseline - py) for px, py in s] for s in g.strokes]
        else:
            strokes = []
            advance = cell if monospaced else space
        code_bytes = encode_glyph(strokes, advance, vectors)
        if len(code_bytes) > 32767:
            raise ValueError(f"glyph {code} is too long ({len(code_bytes)} bytes)")
        data += struct.pack("<h", len(code_bytes)) + code_bytes
    return bytes(data)


def build_file(hershey_dir, vectors=True):
    cache = {}
    fonts = []
    for number, name, mono, _style in FONTS:
        if name not in cache:
            cache[name] = read_jhf(os.path.join(hershey_dir, name + ".jhf"))
        fonts.append(build_font(cache[name], mono, vectors))
    table_size = 4 * FONT_COUNT
    out = bytearray()
    position = table_size + 1
    for font in fonts:
        out += struct.pack("<i", position)
        position += len(font)
    for font in fonts:
        out += font
    return bytes(out)


def main(argv):
    parser = argparse.ArgumentParser(description="Builds Teska3.fnt from the Hershey fonts.")
    parser.add_argument("output", nargs="?")
    parser.add_argument("--compare", metavar="FILE",
                        help="compare FILE with a fresh build instead of writing one")
    parser.add_argument("--hershey", default=DEFAULT_HERSHEY_DIR,
                        help="folder of the .jhf files (default: %(default)s)")
    parser.add_argument("--no-vectors", action="store_true",
                        help="write every displacement as code 8, no vector bytes")
    args = parser.parse_args(argv)
    if not args.output and not args.compare:
        parser.error("give an OUTPUT file or --compare FILE")
    if args.compare:
        if not os.path.isfile(os.path.join(args.hershey, FONTS[0][1] + ".jhf")):
            print(f"no Hershey fonts in {args.hershey}: nothing to compare")
            return 77
        data = build_file(args.hershey, vectors=not args.no_vectors)
        with open(args.compare, "rb") as f:
            old = f.read()
        if old != data:
            print(f"{args.compare}: differs from a fresh build ({len(old)} against {len(data)} bytes)")
            return 1
        print(f"{args.compare}: same bytes as a fresh build")
        return 0
    data = build_file(args.hershey, vectors=not args.no_vectors)
    with open(args.output, "wb") as f:
        f.write(data)
    print(f"{args.output}: {len(data)} bytes, {FONT_COUNT} fonts")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
