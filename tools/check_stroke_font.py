#!/usr/bin/env python3
"""Checks a stroke-font file (Teska3.fnt) and previews text set in it.

The file is decoded here on its own terms, byte by byte, the way the
engraving reads it (not with the generator's code):
  * 19 int32 positions (1-based) of the fonts; per font two int16 words and
    98 glyph records (codes 32..129), each an int16 length and that many
    bytes of glyph code;
  * glyph code: 0 end, 1 pen down, 2 pen up, 3/4/7 skip the next byte,
    5 remember the position, 6 go back to it, 8 one displacement (dx, dy
    signed bytes), 9 displacements until (0, 0), 10-13 and 15 ignored,
    14 the next command is read and not executed, 16-255 a vector
    (length = byte / 16, direction = byte % 16).

Every record must end with its 0 byte and keep its operands inside the
record; every glyph must leave the pen up on the baseline at a
non-negative advance, so that the next character starts there.

Usage:
  check_stroke_font.py FILE                        check only
  check_stroke_font.py FILE --svg OUT.svg [TEXT]   check and draw TEXT in
                                                   every font (or --font N)
Exit status 0 when the file is sound, 1 when not (the faults are listed).
"""

import argparse
import struct
import sys

FONT_COUNT = 19
FIRST_CODE = 32
GLYPH_COUNT = 98
COORD_LIMIT = 1000  # font units; a stroke outside this is a broken glyph

# (dx, dy) per unit length, in halves: (2, 1) is (L, L/2).
DIRECTIONS = {0: (2, 0), 1: (2, 1), 2: (2, 2), 3: (1, 2), 4: (0, 2), 5: (-1, 2), 6: (-2, 2),
              7: (-2, 1), 8: (-2, 0), 9: (-2, -1), 10: (-2, -2), 11: (-1, -2), 12: (0, -2),
              13: (1, -2), 14: (2, -2), 15: (2, -1)}


class GlyphError(Exception):
    pass


def signed(b):
    return b - 256 if b > 127 else b


def half_units(units, length):
    # units is 0, +-1 or +-2 halves of the length; an exact half goes to the
    # even neighbour.
    return round(units * length / 2)


class Pen:
    """Pen position and state carried from one glyph to the next."""

    def __init__(self):
        self.x = 0
        self.y = 0
        self.down = 0
        self.saved = (0, 0)
        self.entries = []  # (x, y, pen)

    def append(self):
        self.entries.append((self.x, self.y, self.down))


def run_glyph(code, pen):
    """Executes one glyph record; returns the index just past its 0 byte."""
    i = 0

    def take():
        nonlocal i
        if i >= len(code):
            raise GlyphError("runs past the end of its record")
        b = code[i]
        i += 1
        return b

    def command(execute):
        b = take()
        if b == 0:
            return False
        if b in (3, 4, 7):
            take()
        elif b == 8:
            dx, dy = signed(take()), signed(take())
            if execute:
                pen.x += dx
                pen.y += dy
                pen.append()
        elif b == 9:
            while True:
                dx, dy = signed(take()), signed(take())
                if execute:
                    pen.x += dx
                    pen.y += dy
                    pen.append()
                if dx == 0 and dy == 0:
                    break
        elif b == 14:
            if not command(False):
                raise GlyphError("code 14 stands before the end")
        elif not execute:
            pass
        elif b == 1:
            pen.down = 1
            pen.append()
        elif b == 2:
            pen.down = 0
            pen.append()
        elif b == 5:
            pen.saved = (pen.x, pen.y)
        elif b == 6:
            pen.x, pen.y = pen.saved
            pen.append()
        elif b >= 16:
            length, (ux, uy) = b // 16, DIRECTIONS[b % 16]
            pen.x += half_units(ux, length)
            pen.y += half_units(uy, length)
            pen.append()
        return True

    while command(True):
        pass
    return i


class Font:
    def __init__(self, number, position, words, glyphs):
        self.number = number
        self.position = position
        self.words = words
        self.glyphs = glyphs  # 98 byte strings


def read_fonts(data):
    """Reads and checks the whole file: (fonts, faults)."""
    faults = []
    fonts = []
    if len(data) < 4 * FONT_COUNT:
        return fonts, [f"file of {len(data)} bytes is shorter than its table"]
    for f in range(1, FONT_COUNT + 1):
        (position,) = struct.unpack_from("<i", data, 4 * f - 4)
        where = position - 1  # 0-based
        if where < 4 * FONT_COUNT or where + 4 > len(data):
            faults.append(f"font {f}: position {position} lies outside the font data")
            continue
        words = struct.unpack_from("<hh", data, where)
        where += 4
        glyphs = []
        for g in range(GLYPH_COUNT):
            code = FIRST_CODE + g
            if where + 2 > len(data):
                faults.append(f"font {f}: the file ends before glyph {code}")
                break
            (length,) = struct.unpack_from("<h", data, where)
            where += 2
            if length < 1 or where + length > len(data):
                faults.append(f"font {f} glyph {code}: length {length} does not fit the file")
                break
            glyphs.append(bytes(data[where:where + length]))
            where += length
        if len(glyphs) == GLYPH_COUNT:
            for g, code_bytes in enumerate(glyphs):
                fault = check_glyph(code_bytes)
                if fault:
                    faults.append(f"font {f} glyph {FIRST_CODE + g}: {fault}")
            fonts.append(Font(f, position, words, glyphs))
    return fonts, faults


def check_glyph(code):
    pen = Pen()
    try:
        used = run_glyph(code, pen)
    except GlyphError as e:
        return str(e)
    if used != len(code):
        return f"{len(code) - used} bytes after its end"
    if pen.down:
        return "leaves the pen down"
    if pen.y != 0:
        return f"ends {pen.y} units off the baseline"
    if pen.x < 0:
        return f"ends at x {pen.x}, behind its start"
    for x, y, _ in pen.entries:
        if abs(x) > COORD_LIMIT or abs(y) > COORD_LIMIT:
            return f"reaches ({x}, {y})"
    return None


def lay_out(font, text):
    """The text's vector list and extents (maxX, maxY; min is 0)."""
    pen = Pen()
    for ch in text:
        code = ord(ch)
        if FIRST_CODE <= code < FIRST_CODE + GLYPH_COUNT:
            run_glyph(font.glyphs[code - FIRST_CODE], pen)
    entries = pen.entries[:-1]
    down = [(x, y) for x, y, p in entries if p]
    max_x = max((x for x, _ in down), default=-32000)
    max_y = max((y for _, y in down), default=-32000)
    return entries, max_x, max_y


def svg_preview(fonts, text, path, scale=2.0):
    rows = []
    row_height = 60
    margin = 40
    width = 0
    for k, font in enumerate(fonts):
        entries, max_x, max_y = lay_out(font, text)
        ox = margin
        oy = margin + k * row_height + 30  # baseline of this row
        parts = [f'<text x="4" y="{oy}" font-family="sans-serif" font-size="11" '
                 f'fill="#888">{font.number}</text>',
                 f'<line x1="{ox}" y1="{oy}" x2="{ox + scale * max(max_x, 0)}" y2="{oy}" '
                 f'stroke="#9cf" stroke-width="0.5"/>']
        path_d = []
        previous = (0, 0)
        for x, y, p in entries:
            if p:
                px, py = previous
                path_d.append(f"M{ox + scale * px:.1f} {oy - scale * py:.1f}"
                              f"L{ox + scale * x:.1f} {oy - scale * y:.1f}")
            previous = (x, y)
        parts.append(f'<path d="{" ".join(path_d)}" fill="none" stroke="black" '
                     f'stroke-width="1.2" stroke-linecap="round"/>')
        rows.append("\n".join(parts))
        width = max(width, ox + scale * max(max_x, 0) + margin)
    height = margin * 2 + row_height * len(fonts)
    with open(path, "w", encoding="utf-8") as f:
        f.write(f'<svg xmlns="http://www.w3.org/2000/svg" width="{int(width)}" '
                f'height="{height}" viewBox="0 0 {int(width)} {height}">\n'
                f'<rect width="100%" height="100%" fill="white"/>\n')
        f.write("\n".join(rows))
        f.write("\n</svg>\n")


def main(argv):
    parser = argparse.ArgumentParser(description="Checks a stroke-font file.")
    parser.add_argument("file")
    parser.add_argument("text", nargs="?", default="TESKA 123 abc xyz")
    parser.add_argument("--svg", help="draw the text in each font into this SVG file")
    parser.add_argument("--font", type=int, action="append",
                        help="font number to draw (repeatable; default all)")
    args = parser.parse_intermixed_args(argv)
    with open(args.file, "rb") as f:
        data = f.read()
    fonts, faults = read_fonts(data)
    for fault in faults:
        print(f"{args.file}: {fault}", file=sys.stderr)
    if faults:
        print(f"{args.file}: {len(faults)} faults", file=sys.stderr)
        return 1
    for font in fonts:
        size = sum(2 + len(g) for g in font.glyphs) + 4
        print(f"font {font.number:2}: at {font.position}, words {font.words}, {size} bytes")
    if args.svg:
        chosen = [f for f in fonts if not args.font or f.number in args.font]
        svg_preview(chosen, args.text, args.svg)
        print(f"{args.svg}: {len(chosen)} rows of {args.text!r}")
    print(f"{args.file}: sound, {len(fonts)} fonts, {len(data)} bytes")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
