/*
 * Holds a stroke font file's bytes in memory and turns a text into a list of pen positions. Load
 * or SetBytes must come first; each LayOut then asks Glyphs to split one font into its 98 glyph
 * codes, checking every position and length against the file size. RunGlyph runs each character's
 * code in turn, and the pen position, pen state and saved position carry from one glyph to the
 * next. LayOut then takes the extents from the pen-down entries.
 */
#include "cnc/StrokeFont.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "core/Numbers.h"

namespace teska::cnc {

namespace {

// Starting value of the two maxima: a layout with no pen-down entry keeps MaxX and MaxY at -32000.
constexpr int kExtentStart = 32000;

// Little-endian: byte `at` is the lowest. The caller has already checked that at + 4 fits inside
// the buffer.
std::int32_t ReadInt32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::int32_t>(
      static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8U) |
      (static_cast<std::uint32_t>(b[at + 2]) << 16U) | (static_cast<std::uint32_t>(b[at + 3]) << 24U));
}

// Little-endian with two's complement, so the bytes FF FF read as -1. The caller checks at + 2
// against the size.
std::int16_t ReadInt16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8U)));
}

// Operands are signed bytes: 255 reads as -1.
int Signed(std::uint8_t byte) { return static_cast<std::int8_t>(byte); }

// Half of a vector length, rounded as every CNC length is.
int Half(int length) { return static_cast<int>(core::RoundHalfEven(length / 2.0)); }

// The displacement of a vector byte: length byte / 16 in direction byte mod 16.
void VectorStep(int byte, int& dx, int& dy) {
  // The high nibble gives the length, 1..15 for bytes 16..255. Components of 2 or -2 in the table
  // take the full length, and components of 1 or -1 take half of it.
  const int l = byte / 16;
  // Rounds half to even: a length of 3 gives 1.5, which becomes 2, and a length of 5 gives 2.5,
  // which also becomes 2.
  const int h = Half(l);
  static constexpr int kUnit[16][2] = {{2, 0},  {2, 1},  {2, 2},  {1, 2},   {0, 2},   {-1, 2},
                                       {-2, 2}, {-2, 1}, {-2, 0}, {-2, -1}, {-2, -2}, {-1, -2},
                                       {0, -2}, {1, -2}, {2, -2}, {2, -1}};
  const auto& u = kUnit[byte % 16];
  dx = u[0] == 2 ? l : u[0] == -2 ? -l : u[0] == 1 ? h : u[0] == -1 ? -h : 0;
  dy = u[1] == 2 ? l : u[1] == -2 ? -l : u[1] == 1 ? h : u[1] == -1 ? -h : 0;
}

// Entries are int16, so a position outside this range can't be stored and stops the layout with
// "Overflow".
bool Fits16(int v) { return v >= -32768 && v <= 32767; }

}  // namespace

bool StrokeFont::Load(const std::filesystem::path& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "Unable to find " + path.string();
    return false;
  }
  // The extra parentheses keep the declaration from being read as a function declaration. A read
  // error sets badbit, which is checked next.
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    error = "Unable to read " + path.string();
    return false;
  }
  SetBytes(std::move(bytes), path.string());
  return true;
}

void StrokeFont::SetBytes(std::vector<std::uint8_t> bytes, std::string name) {
  m_bytes = std::move(bytes);
  m_name = std::move(name);
}

// Every read is bounds-checked before it is made, so a short or corrupt file gives a message
// instead of reading past the end.
bool StrokeFont::Glyphs(int font, std::vector<std::vector<std::uint8_t>>& glyphs, std::string& error) const {
  const auto damaged = [&](const std::string& what) {
    error = "The font file " + m_name + " is damaged: " + what;
    return false;
  };
  if (font < 1 || font > kFontCount) return damaged("there is no font " + std::to_string(font));
  const std::size_t size = m_bytes.size();
  // Fonts are numbered from 1: font 1's entry is at byte 0 and font 19's is at byte 72.
  const std::size_t entry = 4 * static_cast<std::size_t>(font - 1);
  if (entry + 4 > size) return damaged("its table has no entry for font " + std::to_string(font));
  const std::int32_t position = ReadInt32(m_bytes, entry);
  if (position < 1 || static_cast<std::size_t>(position) > size)
    return damaged("font " + std::to_string(font) + " starts outside the file");
  // Positions are 1-based. A position of 101 becomes byte 100, and adding 4 skips the two words,
  // so the first length is read at byte 104.
  std::size_t at = static_cast<std::size_t>(position) - 1 + 4;  // two unused words
  glyphs.assign(kGlyphCount, {});
  for (int g = 0; g < kGlyphCount; ++g) {
    if (at + 2 > size) return damaged("font " + std::to_string(font) + " ends inside its glyphs");
    const std::int16_t length = ReadInt16(m_bytes, at);
    at += 2;
    // A negative length is refused as well as one that runs past the end.
    if (length < 0 || at + static_cast<std::size_t>(length) > size)
      return damaged("a glyph of font " + std::to_string(font) + " runs outside the file");
    glyphs[static_cast<std::size_t>(g)].assign(m_bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                               m_bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
    at += static_cast<std::size_t>(length);
  }
  return true;
}

// The loop runs only while every appended position fits. Reaching the end of the code, a 0
// command, or a truncated operand ends the glyph with true.
bool RunGlyph(const std::vector<std::uint8_t>& code, int orientation, int& x, int& y, int& pen, int& savedX,
              int& savedY, std::vector<FontVector>& list) {
  // Turned orientations store each entry as (y, x) and leave the pen's own x and y unswapped.
  const bool turned = orientation == 2 || orientation == 4 || orientation == 6 || orientation == 8;
  bool fits = true;
  // An out-of-range position appends nothing and clears `fits`. The while loop and the command-9
  // loop both stop on that.
  const auto append = [&] {
    if (!Fits16(x) || !Fits16(y)) {
      fits = false;
      return;
    }
    const auto a = static_cast<std::int16_t>(turned ? y : x);
    const auto b = static_cast<std::int16_t>(turned ? x : y);
    list.push_back({a, b, static_cast<std::int16_t>(pen)});
  };
  const std::size_t size = code.size();
  // The operand at i, or nothing when the glyph ends there.
  const auto operand = [&](std::size_t i, int& value) {
    if (i >= size) return false;
    value = Signed(code[i]);
    return true;
  };
  std::size_t i = 0;
  while (i < size && fits) {
    const int c = code[i++];
    switch (c) {
      case 0: return true;
      case 1:
        pen = 1;
        append();
        break;
      case 2:
        pen = 0;
        append();
        break;
      case 3:
      case 4:
      case 7:
      // These commands take one operand byte, which is skipped and not used.
      case 14: ++i; break;
      case 5:
        savedX = x;
        savedY = y;
        break;
      case 6:
        x = savedX;
        y = savedY;
        // Returning to the saved position also records it, with the current pen state.
        append();
        break;
      case 8: {
        int dx = 0;
        int dy = 0;
        // A glyph that ends inside the pair leaves the position where it was.
        if (!operand(i, dx) || !operand(i + 1, dy)) return true;
        i += 2;
        x += dx;
        y += dy;
        append();
        break;
      }
      case 9:
        for (;;) {
          int dx = 0;
          int dy = 0;
          if (!operand(i, dx) || !operand(i + 1, dy)) return true;
          i += 2;
          x += dx;
          y += dy;
          append();
          // The (0, 0) pair that ends the run has already been appended at the unchanged position.
          if ((dx == 0 && dy == 0) || !fits) break;
        }
        break;
      default:
        if (c >= 16) {
          int dx = 0;
          int dy = 0;
          VectorStep(c, dx, dy);
          x += dx;
          y += dy;
          append();
        }
        break;  // 10..13 and 15: nothing
    }
  }
  return fits;
}

bool StrokeFont::LayOut(std::string_view text, int font, int orientation, TextLayout& layout,
                        std::string& error) const {
  std::vector<std::vector<std::uint8_t>> glyphs;
  if (!Glyphs(font, glyphs, error)) return false;
  layout.Vectors.clear();
  int x = 0;
  int y = 0;
  int pen = 0;
  int savedX = 0;
  int savedY = 0;
  for (const char ch : text) {
    const int c = static_cast<unsigned char>(ch);
    // Bytes are taken as unsigned, so codes 128 and 129 reach their glyphs. Any code outside
    // 32..129 is skipped and does not move the pen.
    if (c < kFirstGlyphCode || c >= kFirstGlyphCode + kGlyphCount) continue;
    if (!RunGlyph(glyphs[static_cast<std::size_t>(c - kFirstGlyphCode)], orientation, x, y, pen, savedX,
                  savedY, layout.Vectors)) {
      error = "Overflow";
      return false;
    }
  }
  if (!layout.Vectors.empty()) layout.Vectors.pop_back();
  // Only pen-down entries raise the maxima. With a turned orientation these are the stored first
  // and second fields, that is y and x. The minima are set to 0 and are not computed.
  layout.MaxX = -kExtentStart;
  layout.MaxY = -kExtentStart;
  for (const FontVector& v : layout.Vectors) {
    if (v.Pen != 1) continue;
    layout.MaxX = std::max<int>(layout.MaxX, v.X);
    layout.MaxY = std::max<int>(layout.MaxY, v.Y);
  }
  layout.MinX = 0;
  layout.MinY = 0;
  return true;
}

}  // namespace teska::cnc
