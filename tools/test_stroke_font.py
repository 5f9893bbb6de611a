#!/usr/bin/env python3
"""Tests of the stroke-font generator and checker on small hand-made glyphs
(no Hershey data needed). Run: python3 -m unittest tools/test_stroke_font.py"""

import os
import struct
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import check_stroke_font as check  # noqa: E402
import make_stroke_font as make  # noqa: E402


def decode(code):
    pen = check.Pen()
    used = check.run_glyph(code, pen)
    return pen, used


def drawn_points(pen):
    """Each stroke as the list of its points, read back from the entries."""
    strokes = []
    for x, y, down in pen.entries:
        if down and strokes and strokes[-1] is not None:
            strokes[-1].append((x, y))
        elif down:
            strokes.append([(x, y)])
        else:
            strokes.append(None)
    return [s for s in strokes if s]


def one_font_file(glyphs):
    """A file of 19 fonts that all share the given 98 glyph records."""
    font = struct.pack("<hh", 21, 7) + b"".join(struct.pack("<h", len(g)) + g for g in glyphs)
    table = b"".join(struct.pack("<i", 77 + k * len(font)) for k in range(19))
    return table + font * 19


class GlyphRoundTrip(unittest.TestCase):
    def assert_same_strokes(self, wanted, drawn):
        """Every wanted point is drawn, in order; a point drawn between two of
        them (a long line cut into steps) lies on the line between them."""
        self.assertEqual(len(wanted), len(drawn))
        for want, got in zip(wanted, drawn):
            want = [p for i, p in enumerate(want) if i == 0 or p != want[i - 1]]
            self.assertEqual(got[0], want[0])
            k = 0
            for x, y in got[1:]:
                (ax, ay), (bx, by) = want[k], want[k + 1]
                cross = (bx - ax) * (y - ay) - (by - ay) * (x - ax)
                length = ((bx - ax) ** 2 + (by - ay) ** 2) ** 0.5
                self.assertLessEqual(abs(cross) / length, 0.75, (x, y))
                if (x, y) == (bx, by):
                    k += 1
            self.assertEqual(k, len(want) - 1)

    def test_strokes_come_back_and_the_pen_ends_at_the_advance(self):
        cases = {
            "plain": ([[(0, 0), (10, 21), (20, 0)], [(4, 7), (16, 7)]], 20),
            "long moves are split": ([[(200, -150), (-140, 130)]], 300),
            "vector sizes and halves": ([[(0, 0), (15, 0), (15, 15), (13, 11), (1, 12), (0, 0)]], 16),
            "a dot": ([[(5, 5), (5, 5)]], 10),
            "no strokes": ([], 16),
            "ends on its advance": ([[(0, 10), (12, 0)]], 12),
        }
        for name, (strokes, advance) in cases.items():
            for vectors in (True, False):
                with self.subTest(name, vectors=vectors):
                    code = make.encode_glyph(strokes, advance, vectors)
                    pen, used = decode(code)
                    self.assertEqual(used, len(code))
                    self.assert_same_strokes(strokes, drawn_points(pen))
                    self.assertEqual((pen.x, pen.y, pen.down), (advance, 0, 0))
                    self.assertIsNone(check.check_glyph(code))
                    # The last entry, dropped by the layout, is the final move.
                    self.assertEqual(code[-4], make.MOVE)

    def test_vector_bytes_only_where_exact(self):
        # (1, 1) is the unit diagonal; (1, 2) only as L = 2, direction 3.
        self.assertEqual(make.encode_glyph([[(0, 0), (1, 1)]], 1)[1:3], bytes([1, 0x12]))
        self.assertEqual(make.encode_glyph([[(0, 0), (1, 2)]], 1)[1:3], bytes([1, 0x23]))
        # (1, 3) fits no vector: code 8.
        self.assertEqual(make.encode_glyph([[(0, 0), (1, 3)]], 1)[1:5], bytes([1, 8, 1, 3]))

    def test_odd_vectors_round_halves_to_even(self):
        # 0x31: length 3, direction 1 (L, L/2): 1.5 -> 2.  0x11: 0.5 -> 0.
        pen, _ = decode(bytes([0x31, 0]))
        self.assertEqual((pen.x, pen.y), (3, 2))
        pen, _ = decode(bytes([0x11, 0x59, 0]))
        self.assertEqual((pen.x, pen.y), (1 - 5, 0 - 2))


class DecoderCodes(unittest.TestCase):
    def test_codes_that_move_and_codes_that_do_not(self):
        code = bytes([5, 8, 3, 4, 1, 6, 2, 3, 99, 7, 1, 10, 15, 14, 8, 50, 50,
                      9, 1, 1, 2, 2, 0, 0, 0])
        pen, used = decode(code)
        self.assertEqual(used, len(code))
        self.assertEqual(pen.entries, [(3, 4, 0), (3, 4, 1), (0, 0, 1), (0, 0, 0),
                                       (1, 1, 0), (3, 3, 0), (3, 3, 0)])


class FileFaults(unittest.TestCase):
    def check_bytes(self, data):
        return check.read_fonts(data)[1]

    def test_sound_file(self):
        space = make.encode_glyph([], 16)
        fonts, faults = check.read_fonts(one_font_file([space] * 98))
        self.assertEqual(faults, [])
        self.assertEqual(len(fonts), 19)
        self.assertEqual(fonts[0].words, (21, 7))

    def test_broken_records_are_reported(self):
        space = make.encode_glyph([], 16)
        cases = {
            "operand past the record": bytes([2, 8, 5]),
            "no end byte": bytes([2, 8, 16, 0]),
            "bytes after the end": bytes([2, 8, 16, 0, 0, 1]),
            "pen left down": bytes([1, 8, 16, 0, 0]),
            "ends above the baseline": bytes([2, 8, 16, 3, 0]),
            "ends behind its start": bytes([2, 8, 0xF0, 0, 0]),
            "9 without its closing pair": bytes([9, 1, 1, 0]),
        }
        for name, glyph in cases.items():
            with self.subTest(name):
                faults = self.check_bytes(one_font_file([space] * 40 + [glyph] + [space] * 57))
                self.assertEqual(len(faults), 19, faults)
                self.assertIn("glyph 72", faults[0])

    def test_broken_layout_is_reported(self):
        space = make.encode_glyph([], 16)
        good = one_font_file([space] * 98)
        self.assertTrue(self.check_bytes(good[:50]))
        self.assertTrue(self.check_bytes(good[:-5]))
        bad_table = struct.pack("<i", len(good) + 10) + good[4:]
        self.assertIn("font 1: position", self.check_bytes(bad_table)[0])
        bad_length = bytearray(good)
        struct.pack_into("<h", bad_length, 76 + 4, -3)
        self.assertIn("font 1 glyph 32: length -3", self.check_bytes(bytes(bad_length))[0])


class Layout(unittest.TestCase):
    def test_characters_follow_on_and_the_last_move_is_dropped(self):
        bar = make.encode_glyph([[(2, 0), (2, 10)]], 6)
        glyphs = [make.encode_glyph([], 4)] * 98
        glyphs[ord("I") - 32] = bar
        font = check.read_fonts(one_font_file(glyphs))[0][0]
        entries, max_x, max_y = check.lay_out(font, "I I\n\u00ffI")
        down = [(x, y) for x, y, p in entries if p]
        # I at 0, space, I at 10; "\n" and "\u00ff" are skipped; I at 16.
        self.assertEqual(down, [(2, 0), (2, 10), (12, 0), (12, 10), (18, 0), (18, 10)])
        self.assertEqual((max_x, max_y), (18, 10))
        self.assertEqual(entries[-1], (18, 10, 0))


class GeneratedFile(unittest.TestCase):
    """The shipped file (that a fresh build gives the same bytes is checked
    by make_stroke_font.py --compare)."""

    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    path = os.path.join(root, "data", "Teska3.fnt")

    def test_shipped_file_is_sound_and_text_reads_upright(self):
        with open(self.path, "rb") as f:
            fonts, faults = check.read_fonts(f.read())
        self.assertEqual(faults, [])
        for font in fonts:
            with self.subTest(font=font.number):
                cap, descent = font.words
                entries, max_x, max_y = check.lay_out(font, "HH")
                self.assertEqual(max_y, cap)  # "H" stands on the baseline
                self.assertGreater(max_x, 0)
                _, one_x, _ = check.lay_out(font, "H")
                self.assertGreater(max_x, one_x)  # the second H comes after the first
                # Codes 128 and 129 only advance.
                blank, _, _ = check.lay_out(font, "\x80\x81")
                self.assertFalse(any(p for _, _, p in blank))


if __name__ == "__main__":
    unittest.main()
