// The stroke font of the mill's text engraving ("Teska3.fnt") and the layout of
// a text as a list of pen moves in font units.
//
// File layout (little-endian): a table of int32 file positions (1-based), one
// per font 1..19; at a font's position two int16 words that are not used, then
// 98 glyph records for the character codes 32..129, each an int16 length
// followed by that many bytes of glyph code. Every read is checked against the
// file's size: a damaged file gives a message, never a read outside it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace teska::cnc {

inline constexpr int kFontCount = 19;
inline constexpr int kGlyphCount = 98;  // character codes 32..129
inline constexpr int kFirstGlyphCode = 32;
inline constexpr char kFontFileName[] = "Teska3.fnt";

// One entry of a text's vector list, in font units: the pen position after a
// glyph command and whether the pen is down.
struct FontVector {
  std::int16_t X = 0;
  std::int16_t Y = 0;
  std::int16_t Pen = 0;  // 1 down, 0 up
};

// The vector list of a text and its extents. With orientations 2, 4, 6 and 8
// each entry holds (y, x): the text is turned a quarter turn.
struct TextLayout {
  std::vector<FontVector> Vectors;
  int MinX = 0;
  int MaxX = 0;
  int MinY = 0;
  int MaxY = 0;
};

class StrokeFont {
 public:
  // Reads the whole file. False with a message when it cannot be read.
  bool Load(const std::filesystem::path& path, std::string& error);
  // Takes the file's bytes as they are (checked when a font is used).
  void SetBytes(std::vector<std::uint8_t> bytes, std::string name = kFontFileName);
  bool Empty() const { return m_bytes.empty(); }

  // The 98 glyph codes of font 1..19. False with a message when the file is
  // too short or a position or length points outside it.
  bool Glyphs(int font, std::vector<std::vector<std::uint8_t>>& glyphs, std::string& error) const;

  // Builds the vector list of text in font 1..19 with the given orientation
  // (1..8). False with a message for a damaged font, or "Overflow" when a
  // position leaves the 16-bit range of the list.
  bool LayOut(std::string_view text, int font, int orientation, TextLayout& layout, std::string& error) const;

 private:
  std::vector<std::uint8_t> m_bytes;
  std::string m_name;
};

// Runs one glyph's code from (x, y) with the given pen, appending entries to
// the list as the glyph's commands say. The position and pen carry over to the
// next glyph. False ("Overflow") when a position leaves the 16-bit range.
bool RunGlyph(const std::vector<std::uint8_t>& code, int orientation, int& x, int& y, int& pen, int& savedX,
              int& savedY, std::vector<FontVector>& list);

}  // namespace teska::cnc
