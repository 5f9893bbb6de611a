// The stroke font: glyph code decoding, the text layout's list and extents,
// and damaged font files read without leaving the file.
#include "cnc/StrokeFont.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cnc/MillTestSupport.h"
#include "support/TempFolder.h"

using namespace teska;
using teska::cnc::FontVector;

namespace {

std::vector<FontVector> Decode(const std::vector<std::uint8_t>& code, int orientation = 1) {
  int x = 0;
  int y = 0;
  int pen = 0;
  int sx = 0;
  int sy = 0;
  std::vector<FontVector> list;
  EXPECT_TRUE(cnc::RunGlyph(code, orientation, x, y, pen, sx, sy, list));
  return list;
}

bool Same(const std::vector<FontVector>& a, const std::vector<FontVector>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].X != b[i].X || a[i].Y != b[i].Y || a[i].Pen != b[i].Pen) return false;
  }
  return true;
}

std::string Describe(const std::vector<FontVector>& list) {
  std::string s;
  for (const auto& v : list)
    s += "(" + std::to_string(v.X) + "," + std::to_string(v.Y) + "," + std::to_string(v.Pen) + ")";
  return s;
}

}  // namespace

TEST(StrokeFontTest, VectorBytesMoveByLengthAndDirectionWithHalvesRoundedToEven) {
  const struct {
    std::uint8_t Byte;
    int Dx;
    int Dy;
  } cases[] = {
      {0x10, 1, 0},   {0x21, 2, 1},   {0x31, 3, 2},  {0x51, 5, 2},  {0x12, 1, 1},    {0x33, 2, 3},
      {0x24, 0, 2},   {0x35, -2, 3},  {0x16, -1, 1}, {0x57, -5, 2}, {0x38, -3, 0},   {0x39, -3, -2},
      {0x2A, -2, -2}, {0x3B, -2, -3}, {0x1C, 0, -1}, {0x5D, 2, -5}, {0xFE, 15, -15}, {0x1F, 1, 0},
  };
  for (const auto& c : cases) {
    const auto list = Decode({c.Byte});
    ASSERT_EQ(list.size(), 1U);
    EXPECT_EQ(list[0].X, c.Dx) << std::hex << int(c.Byte);
    EXPECT_EQ(list[0].Y, c.Dy) << std::hex << int(c.Byte);
  }
}

TEST(StrokeFontTest, CommandsAppendOnlyWhereTheyShould) {
  // pen down; skip-byte codes 3, 4, 7, 14; remember; a displacement; ignored
  // 10..13, 15; a run of pairs ending in (0, 0); back to the remembered point;
  // pen up; end, and what follows the end is not read.
  const std::vector<std::uint8_t> code = {
      1,  3, 0x10, 4, 0x10, 7, 0x10, 14, 0x10, 5, 8, 3,   static_cast<std::uint8_t>(-2), 10, 11, 12, 13,
      15, 9, 1,    1, 2,    0, 0,    0,  6,    2, 0, 0x10};
  EXPECT_TRUE(
      Same(Decode(code), {{0, 0, 1}, {3, -2, 1}, {4, -1, 1}, {6, -1, 1}, {6, -1, 1}, {0, 0, 1}, {0, 0, 0}}))
      << Describe(Decode(code));
  // A quarter turn stores (y, x).
  EXPECT_TRUE(Same(Decode({8, 3, 5}, 2), {{5, 3, 0}}));
  EXPECT_TRUE(Same(Decode({8, 3, 5}, 7), {{3, 5, 0}}));
  // Operands cut off by the glyph's end: the glyph just ends.
  EXPECT_TRUE(Decode({8, 3}).empty());
  EXPECT_TRUE(Same(Decode({9, 1, 1, 2}), {{1, 1, 0}}));
}

TEST(StrokeFontTest, LayoutCarriesThePenOnDropsTheLastEntryAndMeasuresPenDownEntries) {
  cnc::StrokeFont font;
  font.SetBytes(teska::testing::TentFontBytes());
  cnc::TextLayout layout;
  std::string error;
  // An accented letter in UTF-8 (bytes above 129) is skipped.
  ASSERT_TRUE(
      font.LayOut("A\xC3\xA9"
                  "B",
                  1, 1, layout, error))
      << error;
  EXPECT_TRUE(Same(layout.Vectors, {{0, 0, 1},
                                    {4, 8, 1},
                                    {8, 0, 1},
                                    {8, 0, 0},
                                    {10, 0, 0},
                                    {10, 0, 1},
                                    {14, 8, 1},
                                    {18, 0, 1},
                                    {18, 0, 0}}))
      << Describe(layout.Vectors);
  EXPECT_EQ(layout.MaxX, 18);
  EXPECT_EQ(layout.MaxY, 8);
  EXPECT_EQ(layout.MinX, 0);
  EXPECT_EQ(layout.MinY, 0);
  // Turned a quarter: x and y change places, and so do the extents.
  ASSERT_TRUE(font.LayOut("AB", 19, 4, layout, error)) << error;
  EXPECT_EQ(layout.MaxX, 8);
  EXPECT_EQ(layout.MaxY, 18);
}

TEST(StrokeFontTest, PositionsBeyondSixteenBitsAreAnOverflowNotAWrap) {
  // 127 units right, 300 times.
  std::vector<std::uint8_t> glyph = {9};
  for (int k = 0; k < 300; ++k) glyph.insert(glyph.end(), {127, 0});
  glyph.insert(glyph.end(), {0, 0});
  cnc::StrokeFont font;
  font.SetBytes(teska::testing::FontBytes({{'W', glyph}}));
  cnc::TextLayout layout;
  std::string error;
  EXPECT_FALSE(font.LayOut("WW", 1, 1, layout, error));
  EXPECT_EQ(error, "Overflow");
}

TEST(StrokeFontTest, DamagedFilesGiveAMessageAndNeverReadOutsideTheFile) {
  const std::vector<std::uint8_t> good = teska::testing::TentFontBytes();
  const auto layOut = [](std::vector<std::uint8_t> bytes, int fontNumber = 1) {
    cnc::StrokeFont font;
    font.SetBytes(std::move(bytes));
    cnc::TextLayout layout;
    std::string error;
    const bool ok = font.LayOut("AB", fontNumber, 1, layout, error);
    return ok ? std::string() : error;
  };
  EXPECT_EQ(layOut(good), "");
  // Cut short anywhere: in the table, in the unused words, in a length, in glyph bytes.
  for (const std::size_t size : {std::size_t{0}, std::size_t{3}, std::size_t{40}, std::size_t{78},
                                 std::size_t{81}, std::size_t{82}, good.size() - 1}) {
    const std::string error = layOut({good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size)});
    EXPECT_NE(error.find("is damaged"), std::string::npos) << size << ": " << error;
  }
  // A font position outside the file, or before its start.
  for (const std::uint8_t b : {std::uint8_t{0}, std::uint8_t{0xFF}}) {
    std::vector<std::uint8_t> bad = good;
    bad[0] = bad[1] = bad[2] = bad[3] = b;
    bad[3] = b == 0 ? 0 : 0x7F;
    EXPECT_NE(layOut(bad).find("starts outside the file"), std::string::npos);
  }
  // A glyph length past the end, and a negative one.
  for (const std::uint8_t high : {std::uint8_t{0x7F}, std::uint8_t{0x80}}) {
    std::vector<std::uint8_t> bad = good;
    bad[19 * 4 + 4 + 1] = high;  // the first glyph's length
    EXPECT_NE(layOut(bad).find("runs outside the file"), std::string::npos);
  }
  EXPECT_NE(layOut(good, 20).find("no font 20"), std::string::npos);

  teska::testing::TempFolder folder("teska-font");
  cnc::StrokeFont font;
  std::string error;
  EXPECT_FALSE(font.Load(folder.Path() / "Teska3.fnt", error));
  EXPECT_EQ(error, "Unable to find " + (folder.Path() / "Teska3.fnt").string());
}
