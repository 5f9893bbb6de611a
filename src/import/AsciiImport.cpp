/*
 * Reads a text CNC program into an ImportTarget. A Reader walks the text once, turning each letter
 * and its number into a field of the target's current move, a ";" into a comment up to the line
 * end, and an "N" into the end of one move and the start of the next. Line breaks are counted as
 * the scan passes them, so the target always has the current line, and progress is reported about
 * every 4096 bytes. The first error ends the import and is returned as the message, prefixed with
 * its line. The final move is emitted only when the whole text is read without error.
 */
#include "import/AsciiImport.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

#include "core/Cp1252.h"
#include "core/Numbers.h"

namespace teska::imports {

namespace {

// The highest index of the feed table.
constexpr int kHighestFeedIndex = 9;

bool IsLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
// Signs and the point count as number characters, so "1-2" is read as one number and then fails.
bool IsNumberChar(char c) {
  return std::isdigit(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '-' || c == '.';
}
char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

class Reader {
 public:
  Reader(std::string_view text, ImportTarget& target, Machine machine)
      : m_text(text), m_target(target), m_lathe(machine == Machine::Lathe) {}

  bool Run(std::string& message) {
    ImportReport& report = m_target.Report();
    report.Format = "ASCII";
    m_target.At({m_line});
    while (true) {
      if (m_pos >= m_nextProgress) {
        m_target.Progress(static_cast<double>(m_pos) / static_cast<double>(m_text.size()));
        m_nextProgress = m_pos + 4096;
      }
      if (!SkipToWord()) break;
      const char c = Upper(m_text[m_pos]);
      if (c == ';') {
        ReadComment();
        continue;
      }
      ++m_pos;
      // The number after N is never read as a value: SkipToWord passes over its digits, so block
      // numbers are dropped.
      if (c == 'N') {
        NextBlock();
        report.Convert("block");
        continue;
      }
      if (!Word(c)) {
        message = m_error;
        return false;
      }
    }
    // SkipToWord also stops at a non-text byte, and that error is only seen here.
    if (!m_error.empty()) {
      message = m_error;
      return false;
    }
    NextBlock();
    // A program with no G70 or G71 is reported as assumed millimetres.
    if (report.Units.empty()) report.Units = "assumed mm";
    return true;
  }

 private:
  // Passes over characters up to the next letter or ";"; false at the end.
  bool SkipToWord() {
    // Digits, spaces and punctuation between words are passed over as well, so a number with no
    // letter before it is ignored.
    for (; m_pos < m_text.size(); ++m_pos) {
      const char c = m_text[m_pos];
      if (IsLetter(c) || c == ';') return true;
      if (!Text(c)) return false;
      LineBreak();
    }
    return false;
  }

  // Bytes that no text file holds stop the import.
  bool Text(char c) {
    const auto u = static_cast<unsigned char>(c);
    // Bytes 0x80 and up pass, so CP-1252 text is accepted; below 0x20 only tab, CR, LF, form feed
    // and 0x1A do.
    if (u >= 0x20 || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\x1a') return true;
    Fail("the file is not text");
    // Moving to the end makes every later scan stop at once.
    m_pos = m_text.size();
    return false;
  }

  // Counts a line ended at m_pos (CR LF, LF or a lone CR).
  void LineBreak() {
    const char c = m_text[m_pos];
    // CR LF counts once, at its LF; a lone CR counts when the next byte is not LF or there is
    // none.
    if (c == '\n' || (c == '\r' && (m_pos + 1 >= m_text.size() || m_text[m_pos + 1] != '\n'))) {
      ++m_line;
      m_target.At({m_line});
    }
  }

  void Fail(const std::string& why) {
    // Only the first failure is kept, with the line it happened on.
    if (m_error.empty()) m_error = "Line " + std::to_string(m_line) + ": " + why;
  }

  void ReadComment() {
    ++m_pos;
    // The comment ends before its CR or LF, leaving that break for SkipToWord to count.
    const std::size_t start = m_pos;
    while (m_pos < m_text.size() && m_text[m_pos] != '\r' && m_text[m_pos] != '\n') ++m_pos;
    m_target.Comment(core::Cp1252ToUtf8(m_text.substr(start, m_pos - start)));
    m_target.Report().Convert("comment");
  }

  // Closes the move being built as it is and starts the next with only the
  // program unit: a word not written in a block stays empty.
  void NextBlock() {
    // UnitScale survives the reset, so G70 or G71 holds for all later blocks.
    const float scale = m_target.Move().UnitScale;
    m_target.EmitKeepingRepeats();
    ImportMove& next = m_target.Move();
    next = ImportMove{};
    next.UnitScale = scale;
  }

  // The number after a letter: nullopt when a letter, ";" or the end comes
  // first (a missing number); sets the error when it is no number.
  std::optional<double> Number(bool& bad) {
    bad = false;
    std::size_t p = m_pos;
    // The look-ahead uses p, not m_pos: when no number follows, nothing is consumed, and the
    // letter or ";" found is read next as its own word.
    for (; p < m_text.size() && !IsNumberChar(m_text[p]); ++p) {
      const char c = m_text[p];
      if (IsLetter(c) || c == ';') break;
      if (!Text(c)) {
        bad = true;
        return std::nullopt;
      }
    }
    if (p >= m_text.size() || !IsNumberChar(m_text[p])) {
      // Line breaks passed over are counted when the scan passes them again.
      return std::nullopt;
    }
    // Line breaks between the letter and its number are counted now, as m_pos passes them.
    for (; m_pos < p; ++m_pos) LineBreak();
    const std::size_t start = m_pos;
    while (m_pos < m_text.size() && IsNumberChar(m_text[m_pos])) ++m_pos;
    const std::string_view digits = m_text.substr(start, m_pos - start);
    m_digits = digits;
    std::string_view parse = digits;
    // from_chars rejects a leading '+', so it is dropped: "X+1.5" parses "1.5". The whole text
    // must parse, so "1.2.3" fails, and an out-of-range value fails through ec.
    if (!parse.empty() && parse.front() == '+') parse.remove_prefix(1);
    double value = 0;
    const auto [end, ec] = std::from_chars(parse.data(), parse.data() + parse.size(), value);
    if (ec != std::errc() || end != parse.data() + parse.size() || !std::isfinite(value)) {
      Fail("\"" + std::string(digits) + "\" is not a number");
      bad = true;
      return std::nullopt;
    }
    return value;
  }

  // "Home" after X, Y or Z: the value the export writes for it.
  bool Home() {
    std::size_t p = m_pos;
    while (p < m_text.size() && m_text[p] == ' ') ++p;
    // Only spaces may come before the word: "X home" and "XHOME" match and "XHOMES" does not, and
    // a failed match leaves m_pos as it was.
    if (m_text.size() - p < 4) return false;
    for (std::size_t i = 0; i < 4; ++i) {
      if (Upper(m_text[p + i]) != "HOME"[i]) return false;
    }
    if (p + 4 < m_text.size() && IsLetter(m_text[p + 4])) return false;
    m_pos = p + 4;
    return true;
  }

  bool Integer(char letter, double value, std::int16_t& field) {
    // The value is rounded before the 16-bit check, so G70.4 is taken as G70, while 40000 fails.
    const double r = core::RoundHalfEven(value);
    if (r < -32768 || r > 32767) {
      Fail(std::string(1, letter) + std::string(m_digits) + " is beyond what a block holds");
      return false;
    }
    field = static_cast<std::int16_t>(r);
    return true;
  }

  bool Length(char letter, double value, std::int32_t& field) {
    // The value is divided by the move's current UnitScale to give counts: were the scale 0.01,
    // X1.5 would give 150. The negated range test also rejects a NaN.
    const double counts = core::RoundHalfEven(value / static_cast<double>(m_target.Move().UnitScale));
    if (!(counts >= -2147483648.0 && counts <= 2147483647.0)) {
      Fail(std::string(1, letter) + std::string(m_digits) + " is beyond what a block holds");
      return false;
    }
    field = static_cast<std::int32_t>(counts);
    return true;
  }

  // One word; false when its number cannot be read.
  bool Word(char letter) {
    ImportMove& m = m_target.Move();
    ImportReport& report = m_target.Report();
    // T is a length on a mill and an integer on a lathe; letters in neither list are noted and
    // skipped, and their numbers then pass over as non-words.
    const bool length = letter == 'X' || letter == 'Y' || letter == 'Z' || letter == 'I' || letter == 'J' ||
                        letter == 'K' || (letter == 'T' && !m_lathe);
    const bool integer = letter == 'G' || letter == 'F' || letter == 'S' || letter == 'D' || letter == 'M' ||
                         (letter == 'T' && m_lathe);
    if (!length && !integer) {
      report.Note(std::string(1, letter), ImportReport::What::Skipped, "not a word of a CNC block", {m_line});
      return true;
    }
    // X, Y or Z followed by HOME stores -2, and no number is read.
    if ((letter == 'X' || letter == 'Y' || letter == 'Z') && Home()) {
      (letter == 'X' ? m.X : letter == 'Y' ? m.Y : m.Z) = -2;
      return true;
    }
    bool bad = false;
    const std::optional<double> number = Number(bad);
    if (bad) return false;
    // An M with no number stores -1; any other missing number counts as 0.
    if (letter == 'M' && !number) {
      m.M = -1;
      return true;
    }
    const double value = number.value_or(0.0);
    switch (letter) {
      case 'G':
        if (!Integer(letter, value, m.G)) return false;
        // The unit switch changes UnitScale at once, so in "X1 G71" the X was converted with the
        // earlier scale; only the first unit word sets report.Units.
        if (m.G == 70 || m.G == 71) {
          m.UnitScale = m.G == 70 ? kImperialScale : kMetricScale;
          if (report.Units.empty()) report.Units = m.G == 70 ? "inch" : "mm";
        }
        return true;
      case 'X': return Length(letter, value, m.X);
      case 'Y': return Length(letter, value, m.Y);
      case 'Z': return Length(letter, value, m.Z);
      case 'I': return Length(letter, value, m.I);
      case 'J': return Length(letter, value, m.J);
      case 'K': return Length(letter, value, m.K);
      case 'F':
        if (!Integer(letter, value, m.F)) return false;
        // Only values above 9 are limited; a negative feed index passes unchanged.
        if (m.F > kHighestFeedIndex) {
          m.F = kHighestFeedIndex;
          report.Note("F", ImportReport::What::Fitted, "feed index above the feed table, limited to 9",
                      {m_line});
        }
        return true;
      case 'S': return Integer(letter, value, m.S);
      case 'D': return Integer(letter, value, m.D);
      case 'M': return Integer(letter, value, m.M);
      case 'T':
        if (m_lathe) return Integer(letter, value, m.T);
        {
          // On a mill T is converted like a length and must then also fit in 16 bits.
          std::int32_t counts = 0;
          if (!Length(letter, value, counts)) return false;
          if (counts < -32768 || counts > 32767) {
            Fail("T" + std::string(m_digits) + " is beyond what a block holds");
            return false;
          }
          m.T = static_cast<std::int16_t>(counts);
        }
        return true;
      default: return true;
    }
  }

  std::string_view m_text;
  ImportTarget& m_target;
  bool m_lathe;
  std::size_t m_pos = 0;
  std::size_t m_nextProgress = 0;
  // Lines are counted from 1.
  long long m_line = 1;
  std::string m_error;
  std::string_view m_digits;  // the text of the last number read
};

}  // namespace

bool ReadAscii(std::string_view text, ImportTarget& target, Machine machine, std::string& message) {
  // Each call uses a fresh Reader, so no position, line or error carries over between imports.
  Reader reader(text, target, machine);
  return reader.Run(message);
}

}  // namespace teska::imports
