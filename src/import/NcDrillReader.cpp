/*
 * Turns NC-drill text into peck-drilling moves on an ImportTarget, in two passes over the same
 * lines. NcDrillToolRows first scans every line for tool words to fix the number of pen rows and
 * to collect defined diameters. ReadNcDrill then feeds each trimmed line to a Reader. The Reader
 * keeps units and digit format in a PcbCoordinates that later coordinates are scaled by, tracks
 * the selected tool, and for each line that sets X or Y emits a G83 move whose depth comes from
 * that tool's pen. Everything passed over or approximated is noted in the target's report with its
 * line number.
 */
#include "import/NcDrillReader.h"

#include <algorithm>
#include <cmath>

#include "core/Numbers.h"
#include "import/GerberReader.h"

namespace teska::imports {

namespace {

// Subtracting '0' and comparing as unsigned char keeps only '0' to '9', because characters below
// '0' wrap to large values.
constexpr bool IsDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }
// Setting bit 0x20 folds ASCII upper case onto lower case, so only 'A'-'Z' and 'a'-'z' pass the
// unsigned range test.
constexpr bool IsLetter(char c) { return static_cast<unsigned char>((c | 0x20) - 'a') < 26; }
// Clears bit 0x20 only on letters, so digits and punctuation come back unchanged.
constexpr char Upper(char c) { return IsLetter(c) ? static_cast<char>(c & ~0x20) : c; }

// Rounds with core::RoundHalfEven, then clamps to plus or minus 2147483647; a NaN fails the first
// comparison and becomes the low bound.
std::int32_t ToCount(double v) {
  const double r = core::RoundHalfEven(v);
  if (!(r > -2147483647.0)) return -2147483647;
  if (r > 2147483647.0) return 2147483647;
  return static_cast<std::int32_t>(r);
}

// Only s is folded to upper case, so head must already be upper case, as every caller here passes
// it.
bool StartsWith(std::string_view s, std::string_view head) {
  if (s.size() < head.size()) return false;
  for (std::size_t k = 0; k < head.size(); ++k) {
    if (Upper(s[k]) != head[k]) return false;
  }
  return true;
}

// Strips blanks on the left, and blanks plus a carriage return on the right, so CRLF files read
// like LF files.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A number after a letter: sign, digits, point, digits.
struct Written {
  // True only when at least one digit was read.
  bool Given = false;
  bool Negative = false;
  bool Point = false;
  // Holds the first 18 digits as an integer; leading zeros still count in DigitCount, so "0035"
  // gives Digits 35 and DigitCount 4 and keeps its written width.
  std::int64_t Digits = 0;
  int DigitCount = 0;
  // The full signed value, including any digits past the 18 kept in Digits.
  double Value = 0;
};

// Reads from k, and moves k past the number only when a digit was read, so "X" or "X-" leaves k
// where it was and Given false. Example: at "-1.25Y" it gives Negative, Point, Digits 125,
// DigitCount 3 and Value -1.25, with k left on 'Y'.
Written Read(std::string_view s, std::size_t& k) {
  Written w;
  std::size_t q = k;
  if (q < s.size() && (s[q] == '+' || s[q] == '-')) w.Negative = s[q++] == '-';
  double value = 0;
  double scale = 1;
  for (; q < s.size(); ++q) {
    const char c = s[q];
    if (IsDigit(c)) {
      if (w.DigitCount < 18) {
        w.Digits = w.Digits * 10 + (c - '0');
        ++w.DigitCount;
      }
      if (w.Point) {
        scale *= 10;
        value += (c - '0') / scale;
      } else {
        value = value * 10 + (c - '0');
      }
    } else if (c == '.' && !w.Point) {
      w.Point = true;
    } else {
      break;
    }
  }
  if (w.DigitCount == 0) return w;
  w.Given = true;
  w.Value = w.Negative ? -value : value;
  k = q;
  return w;
}

// Splits text into lines (without their line ends).
template <class F>
void Lines(std::string_view text, F&& f) {
  // Line numbers start at 1, and the last argument to f is the share of text read so far, used as
  // progress. A final line without '\n' is still passed, and a trailing '\n' adds no empty line.
  // Reading stops as soon as f returns false.
  long long line = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t eol = text.find('\n', at);
    if (eol == std::string_view::npos) eol = text.size();
    ++line;
    if (!f(Trim(text.substr(at, eol - at)), line,
           static_cast<double>(eol) / static_cast<double>(text.size())))
      return;
    at = eol + 1;
  }
}

// INCH or METRIC with LZ or TZ and a digit pattern ("000.000").
void Units(std::string_view s, PcbCoordinates& c, bool& patternless) {
  c.UnitsDeclared = true;
  c.Metric = StartsWith(s, "METRIC");
  bool lz = false;
  int integers = -1;
  int decimals = 0;
  std::size_t k = 0;
  // Scans the comma-separated fields: LZ in any field sets leading-zero reading, and the last
  // field starting with '0' or '#' gives the pattern. Example: "METRIC,LZ,000.000" gives 3
  // integers and 3 decimals, while "INCH,TZ" has no pattern, so patternless is set.
  while (k < s.size()) {
    const std::size_t comma = s.find(',', k);
    const std::string_view field = s.substr(k, comma == std::string_view::npos ? s.npos : comma - k);
    if (StartsWith(field, "LZ")) lz = true;
    if (!field.empty() && (field[0] == '0' || field[0] == '#')) {
      const std::size_t point = field.find('.');
      integers = static_cast<int>(point == std::string_view::npos ? field.size() : point);
      decimals = point == std::string_view::npos ? 0 : static_cast<int>(field.size() - point - 1);
    }
    if (comma == std::string_view::npos) break;
    k = comma + 1;
  }
  // Anything but LZ, TZ included, reads as the trailing-zero form.
  c.FromLeft = lz;
  patternless = integers < 0;
  if (integers >= 0) {
    c.FormatDeclared = true;
    c.Integers = integers;
    c.Decimals = decimals;
  } else if (c.Metric) {
    // Excellon's metric default: 000.000.
    c.FormatDeclared = true;
    c.Integers = 3;
    c.Decimals = 3;
  } else {
    // Whole thousandths of an inch, as a file without units is read.
    c.FormatDeclared = false;
    // Pattern-less inch also drops any LZ given on the same line.
    c.FromLeft = false;
    c.Decimals = 3;
  }
}

// Works as a per-line state machine for the second pass. Line must see the lines in file order,
// because units, digit format, header state and the selected tool carry over from earlier lines;
// End follows the last line.
class Reader {
 public:
  Reader(const NcDrillOptions& options, ImportTarget& target, int rows)
      : m_options(options), m_target(target), m_report(target.Report()), m_rows(rows) {}

  bool Line(std::string_view s, long long line, double done) {
    m_line = line;
    // The max keeps the modulo from seeing a zero or negative ProgressEvery.
    if (++m_lines % std::max<long long>(1, m_options.ProgressEvery) == 0) m_target.Progress(done);
    if (s.empty()) return true;
    if (s[0] == ';') {
      const std::size_t f = s.find("FILE_FORMAT=");
      // This test means f + 14 <= size, which leaves room for at least two characters after the
      // 12-character key.
      if (f != std::string_view::npos && f + 14 < s.size() + 1) {
        const std::string_view v = s.substr(f + 12);
        // Reads one digit on each side of the colon: ";FILE_FORMAT=2:4" gives 2 integers and 4
        // decimals. The format applies at once and is remembered for a later pattern-less units
        // line.
        if (v.size() >= 3 && IsDigit(v[0]) && v[1] == ':' && IsDigit(v[2])) {
          m_fileFormat = true;
          m_fileIntegers = v[0] - '0';
          m_fileDecimals = v[2] - '0';
          m_c.FormatDeclared = true;
          m_c.Integers = m_fileIntegers;
          m_c.Decimals = m_fileDecimals;
        }
      }
      Note(";", ImportReport::What::Skipped, "comment");
      return true;
    }
    if (StartsWith(s, "M48")) {
      m_header = true;
      Note("M48", ImportReport::What::Skipped, "header start");
      return true;
    }
    // After '%' or M95, tool words count as selections rather than definitions.
    if (s == "%" || StartsWith(s, "M95")) {
      m_header = false;
      Note(s == "%" ? "%" : "M95", ImportReport::What::Skipped, "header end");
      return true;
    }
    if (StartsWith(s, "INCH") || StartsWith(s, "METRIC")) {
      bool patternless = false;
      Units(s, m_c, patternless);
      KeepFileFormat(patternless);
      m_report.Convert(m_c.Metric ? "METRIC" : "INCH");
      if (patternless && !m_c.Metric)
        Note("INCH", ImportReport::What::Approximated,
             "no digit format declared: whole thousandths of an inch taken");
      return true;
    }
    if (StartsWith(s, "M71") || StartsWith(s, "M72")) {
      // StartsWith has guaranteed three characters. Only the bare word reaches Units, so M71 or
      // M72 also clears any earlier LZ and digit pattern, leaving the metric default or whole
      // thousandths unless a FILE_FORMAT comment is kept.
      const bool metric = s[2] == '1';
      bool patternless = false;
      Units(metric ? "METRIC" : "INCH", m_c, patternless);
      KeepFileFormat(patternless);
      m_report.Convert(metric ? "M71" : "M72");
      if (patternless && !metric)
        Note("M72", ImportReport::What::Approximated,
             "no digit format declared: whole thousandths of an inch taken");
      return true;
    }
    const char first = Upper(s[0]);
    // T, X, Y, G and M lines, and lines that do not start with a letter, go on to the word loop
    // below.
    if (first != 'T' && first != 'X' && first != 'Y' && first != 'G' && first != 'M' && IsLetter(first)) {
      // Header settings (FMAT,2 VER,1 ICI,OFF ...) and other words: nothing to drill.
      std::size_t end = 0;
      while (end < s.size() && IsLetter(s[end])) ++end;
      Note(s.substr(0, end), ImportReport::What::Skipped, "setting that drills nothing");
      return true;
    }
    bool hole = false;
    std::size_t k = 0;
    // Walks the line word by word; characters that are not letters are stepped over one at a time.
    while (k < s.size()) {
      const char c = Upper(s[k++]);
      if (c == 'X' || c == 'Y') {
        const Written w = Read(s, k);
        if (!w.Given) {
          Note(std::string(1, c), ImportReport::What::Skipped, "coordinate without a number");
          continue;
        }
        const double counts = m_c.Counts(w.Digits, w.DigitCount, w.Point, w.Value, w.Negative);
        if (c == 'X') {
          m_target.Move().X = ToCount(counts);
        } else {
          // Y is mirrored against BlankY: with the default 13333, a Y worth 1000 counts lands at
          // 12333.
          m_target.Move().Y = ToCount(m_options.BlankY - counts);
        }
        // A line gives one hole at the last X and Y it set, however many coordinates it holds.
        hole = true;
      } else if (c == 'T') {
        const Written w = Read(s, k);
        Tool(w);
        // The rest of a tool line is its definition (C, F, S ...).
        k = s.size();
      } else if (c == 'G' || c == 'M') {
        const Written w = Read(s, k);
        std::string kind(1, c);
        if (w.Given)
          kind += std::to_string(w.Digits < 10 ? 0 : w.Digits / 10) + std::to_string(w.Digits % 10);
        if (c == 'G' && w.Digits == 85) {
          Note(kind, ImportReport::What::Approximated, "slot: drilled at its ends");
        } else {
          // A bare M has Digits 0, so it also reads as end of program.
          Note(kind, ImportReport::What::Skipped,
               c == 'M' && (w.Digits == 30 || w.Digits == 0) ? "end of program" : "code that drills nothing");
        }
      } else if (IsLetter(c)) {
        Note(std::string(1, c), ImportReport::What::Skipped, "word that drills nothing");
        Read(s, k);
      }
    }
    if (hole) return Hole();
    return true;
  }

  void End() {
    m_report.Format = "NC drill";
    m_report.Units = m_c.UnitsText();
    if (!m_c.UnitsDeclared)
      m_report.Note("INCH", ImportReport::What::Approximated,
                    "no units declared: whole thousandths of an inch taken", {1});
  }

 private:
  // Every note carries the line being read.
  void Note(std::string_view kind, ImportReport::What what, std::string_view why) {
    m_report.Note(kind, what, why, {m_line});
  }

  // A digit format a comment declared (";FILE_FORMAT=2:4") holds where the
  // units line gives none.
  void KeepFileFormat(bool& patternless) {
    if (!patternless || !m_fileFormat) return;
    patternless = false;
    m_c.FormatDeclared = true;
    m_c.Integers = m_fileIntegers;
    m_c.Decimals = m_fileDecimals;
  }

  // Any T word, even T0 or a rejected one, marks a change, so the next hole first emits a
  // repositioning move.
  void Tool(const Written& w) {
    m_change = true;
    // T0 or a bare T keeps the current tool.
    if (!w.Given || w.Digits == 0) return;
    // A decimal tool number, or one past the m_rows the first pass fixed, selects nothing.
    if (w.Point || w.Digits > m_rows) {
      Note("T", ImportReport::What::Skipped, "tool without a row: the current tool kept");
      return;
    }
    const auto n = static_cast<int>(w.Digits);
    ImportMove& move = m_target.Move();
    if (n != move.PenIndex) {
      move.PenIndex = static_cast<std::int16_t>(n);
      m_tool = n;
    }
    m_report.Convert(m_header ? "tool definition" : "tool select");
  }

  bool Hole() {
    // A hole before any usable T word uses row 1 without changing PenIndex.
    if (m_tool == 0) {
      Note("hole", ImportReport::What::Approximated, "hole before the first tool selection: tool 1 taken");
      m_tool = 1;
    }
    ImportMove& move = m_target.Move();
    // After a tool word, the hole's position is first emitted as a G0 move at Z 0; then Move is
    // taken again and set to the G83 drill.
    if (m_change) {
      m_change = false;
      move.G = 0;
      move.Z = 0;
      if (!m_target.Emit()) return false;
    }
    const std::size_t row = static_cast<std::size_t>(m_tool - 1);
    ImportMove& drill = m_target.Move();
    drill.G = 83;
    // Tool n drills at Pens[n - 1].Depth, and a tool with no pen gets kNotGiven.
    drill.Z = row < m_options.Pens.size() ? m_options.Pens[row].Depth : kNotGiven;
    m_report.Convert("hole");
    // A false result stops reading at this line.
    return m_target.Emit();
  }

  const NcDrillOptions& m_options;
  ImportTarget& m_target;
  ImportReport& m_report;
  // Tool rows from NcDrillToolRows, bounded by kNcDrillMaxTools.
  int m_rows;
  PcbCoordinates m_c;
  long long m_line = 0;
  long long m_lines = 0;
  bool m_header = false;
  // Set by any T word and cleared by the next hole.
  bool m_change = false;
  // The selected tool, counted from 1; it stays 0 until the first selection takes effect.
  int m_tool = 0;
  bool m_fileFormat = false;
  // These defaults are used only once m_fileFormat is set.
  int m_fileIntegers = 2;
  int m_fileDecimals = 4;
};

}  // namespace

// First pass: counts every line starting with T, finds the highest tool number up to 99, and
// collects each C diameter in counts of 0.0075 mm (inches times 25.4/0.0075, millimetres times
// 400/3). Example: T1C0.035 in inch gives 118.53, stored as 119.
NcDrillTools NcDrillToolRows(std::string_view text) {
  NcDrillTools tools;
  int lines = 0;
  int highest = 0;
  bool metric = false;
  std::vector<std::pair<int, double>> sizes;
  Lines(text, [&](std::string_view s, long long, double) {
    // Units are followed line by line, so each diameter uses the units in force where it is
    // defined.
    if (StartsWith(s, "METRIC") || StartsWith(s, "M71")) metric = true;
    if (StartsWith(s, "INCH") || StartsWith(s, "M72")) metric = false;
    if (s.empty() || Upper(s[0]) != 'T') return true;
    ++lines;
    std::size_t k = 1;
    const Written n = Read(s, k);
    // A decimal or out-of-range tool number is still counted in lines but raises no highest row.
    if (!n.Given || n.Point || n.Digits > kNcDrillMaxTools) return true;
    highest = std::max(highest, static_cast<int>(n.Digits));
    // Takes the first C after the tool number, in either case.
    const std::size_t c = s.find_first_of("Cc", k);
    if (c != std::string_view::npos) {
      std::size_t at = c + 1;
      const Written d = Read(s, at);
      if (d.Given && !d.Negative)
        sizes.emplace_back(static_cast<int>(n.Digits), d.Value * (metric ? 400.0 / 3.0 : 25.4 / 0.0075));
    }
    return true;
  });
  // Selections count as well: T1C0.8, T2C1.0 and a later T1 give 3 lines and highest 2, so 3 rows.
  tools.Rows = std::min(kNcDrillMaxTools, std::max(lines, highest));
  tools.Sizes.assign(static_cast<std::size_t>(tools.Rows), 0);
  // A later definition of the same tool overwrites an earlier one, and sizes are clamped to
  // 0..32767 to fit int16.
  for (const auto& [n, size] : sizes) {
    if (n >= 1 && n <= tools.Rows)
      tools.Sizes[static_cast<std::size_t>(n - 1)] =
          static_cast<std::int16_t>(std::clamp(core::RoundHalfEven(size), 0.0, 32767.0));
  }
  return tools;
}

std::vector<std::string> NcDrillRowNames(int rows) {
  std::vector<std::string> names;
  // Empty when rows is 0 or less.
  for (int n = 1; n <= rows; ++n) names.push_back(std::to_string(n));
  return names;
}

void NcDrillOpeningPens(std::vector<cnc::CncPen>& pens, const NcDrillTools& tools) {
  // Grows the pens to one per row but never shrinks them; added pens are default-constructed, and
  // only positive sizes replace a ToolSize.
  if (pens.size() < tools.Sizes.size()) pens.resize(tools.Sizes.size());
  for (std::size_t k = 0; k < tools.Sizes.size(); ++k) {
    if (tools.Sizes[k] > 0) pens[k].ToolSize = tools.Sizes[k];
  }
}

bool ReadNcDrill(std::string_view text, const NcDrillOptions& options, ImportTarget& target) {
  const NcDrillTools tools = NcDrillToolRows(text);
  Reader reader(options, target, tools.Rows);
  bool ok = true;
  // Stops at the first line whose move the target refused.
  Lines(text, [&](std::string_view s, long long line, double done) {
    ok = reader.Line(s, line, done);
    return ok;
  });
  // End runs even after a refusal, so the report still names format and units; full progress is
  // reported only on success.
  reader.End();
  if (ok) target.Progress(1.0);
  return ok;
}

}  // namespace teska::imports
