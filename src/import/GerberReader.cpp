/*
 * Converts a Gerber plot into mill moves in one of two ways: as tracks, where D01 strokes are cut
 * at the outline pen's depth and D03 pads are circled, or as holes, where each pad becomes a drill
 * cycle in two passes, with the centre pen and then the drill pen. A Scanner walks the text once
 * per pass. It turns X/Y numbers into counts through PcbCoordinates, shaped by %FS, %MO and
 * G70/G71 as they are met, and hands coordinates, D codes and block ends to a Tracks or Holes
 * handler. The handler writes into the target's current move and emits it. GerberApertureList,
 * GerberRowNames and GerberOpeningPens build the pen table: row 1 is the outline, row 2 the drill,
 * and row k+2 the k-th aperture in D order, which Tracks relies on.
 */
#include "import/GerberReader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/Numbers.h"

namespace teska::imports {

namespace {

// The unsigned wrap turns any character below '0' into a large value, so one comparison tests the
// range '0'..'9'.
constexpr bool IsDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }
// Setting bit 0x20 lowers an ASCII capital; other characters may change too, so IsLetter checks
// the range of the result.
constexpr char Lower(char c) { return static_cast<char>(c | 0x20); }
constexpr bool IsLetter(char c) { return static_cast<unsigned char>(Lower(c) - 'a') < 26; }

// Rounds half to even and pins the result to ±2147483647; a NaN fails the first test and becomes
// -2147483647.
std::int32_t ToCount(double v) {
  const double r = core::RoundHalfEven(v);
  if (!(r > -2147483647.0)) return -2147483647;
  if (r > 2147483647.0) return 2147483647;
  return static_cast<std::int32_t>(r);
}

// Rounded and held to 0..32767, so the value fits a signed 16-bit field without going negative.
std::int16_t ToWord(double v) {
  const double r = core::RoundHalfEven(v);
  return static_cast<std::int16_t>(std::clamp(r, 0.0, 32767.0));
}

constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8, 1e9,
                              1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};
// Exponents -18..18 come from the table and larger ones from std::pow; e.g. Power(-3) is 1/1e3.
double Power(int n) {
  if (n >= 0) return n < 19 ? kPowers[n] : std::pow(10.0, n);
  return n > -19 ? 1.0 / kPowers[-n] : std::pow(10.0, n);
}

// A number as written after a letter: an optional sign, digits, an optional
// point and more digits. Reads nothing when no digit follows.
struct Written {
  bool Given = false;
  bool Negative = false;
  bool Point = false;
  std::int64_t Digits = 0;  // all digits, without the point
  // Digits counted into Digits, at most 18, so the 64-bit value cannot overflow.
  int DigitCount = 0;
  // The signed value as a double; integer digits past the 18th still enter it, fraction digits
  // past it do not.
  double Value = 0;
};

// Example: "-1.25X" gives Negative, Point, Digits 125, DigitCount 3 and Value -1.25, and leaves p
// on the X. A sign or point with no digit after it reads nothing and leaves p where it was.
Written ReadWritten(const char*& p, const char* end) {
  Written w;
  const char* q = p;
  if (q < end && (*q == '+' || *q == '-')) {
    w.Negative = *q == '-';
    ++q;
  }
  double value = 0;
  double scale = 1;
  for (; q < end; ++q) {
    const char c = *q;
    if (IsDigit(c)) {
      if (w.DigitCount < 18) {
        w.Digits = w.Digits * 10 + (c - '0');
        ++w.DigitCount;
        if (w.Point) {
          scale *= 10;
          value += (c - '0') / scale;
        } else {
          value = value * 10 + (c - '0');
        }
      } else if (!w.Point) {
        value = value * 10 + (c - '0');
      }
    } else if (c == '.' && !w.Point) {
      w.Point = true;
    } else {
      break;
    }
  }
  if (w.DigitCount == 0) return w;  // p stays: nothing was read
  w.Given = true;
  w.Value = w.Negative ? -value : value;
  p = q;
  return w;
}

// A whole number after a code letter (D, G, M), bounded; -1 when none.
long ReadCode(const char*& p, const char* end, long limit = 999999) {
  // Once n passes limit it stops growing and the result is capped at limit+1: with the default
  // limit, "12345678" gives 1000000. p still moves past every digit.
  const char* q = p;
  long n = 0;
  bool any = false;
  while (q < end && IsDigit(*q)) {
    if (n <= limit) n = n * 10 + (*q - '0');
    any = true;
    ++q;
  }
  p = q;
  if (!any) return -1;
  return std::min(n, limit + 1);
}

// The scan of a Gerber text shared by both conversions: coordinates, D codes
// and block ends go to the handler; everything else is passed over with a
// report entry (when a report is given).
class Scanner {
 public:
  Scanner(std::string_view text, ImportReport* report)
      : m_begin(text.data()), m_p(text.data()), m_end(text.data() + text.size()), m_report(report) {}

  const PcbCoordinates& Coordinates() const { return m_coordinates; }
  long long Line() const { return m_line; }
  // The fraction of the text consumed, used for progress; an empty text counts as done.
  double Done() const {
    return m_end == m_begin ? 1.0 : static_cast<double>(m_p - m_begin) / static_cast<double>(m_end - m_begin);
  }

  // Handler: X(counts), Y(counts), D(n) -> bool, End() -> bool, Tick().
  template <class Handler>
  bool Run(Handler& h, long long every) {
    // Blocks ended by '*' are counted so Tick fires once per every blocks; every must be at least
    // 1, which both callers ensure.
    long long blocks = 0;
    while (m_p < m_end) {
      const char c = *m_p;
      switch (c) {
        // Only line feeds advance the line number that report entries carry.
        case '\n':
          ++m_line;
          ++m_p;
          break;
        case 'X':
        case 'x':
        case 'Y':
        case 'y': {
          ++m_p;
          const Written w = ReadWritten(m_p, m_end);
          const bool isX = Lower(c) == 'x';
          // With no number the fields of w are zero, so Counts gives 0 and the coordinate is still
          // passed on.
          if (!w.Given) {
            Note(isX ? "X" : "Y", ImportReport::What::Approximated,
                 "coordinate without a number: taken as 0");
          }
          const double counts = m_coordinates.Counts(w.Digits, w.DigitCount, w.Point, w.Value, w.Negative);
          if (isX) {
            h.X(counts);
          } else {
            h.Y(counts);
          }
          break;
        }
        case 'D':
        case 'd': {
          ++m_p;
          const long n = ReadCode(m_p, m_end);
          // A D without digits is only noted; a handler that refuses a D code stops the whole scan
          // with false.
          if (n < 0) {
            Note("D", ImportReport::What::Skipped, "D without a number");
          } else if (!h.D(static_cast<int>(n))) {
            return false;
          }
          break;
        }
        case '*':
          ++m_p;
          // A refused block end stops the scan at once.
          if (!h.End()) return false;
          if (++blocks % every == 0) h.Tick(Done());
          break;
        case 'G':
        case 'g': GCode(); break;
        case 'M':
        case 'm': {
          ++m_p;
          const long n = ReadCode(m_p, m_end);
          // M00, M01 and M02 are only reported; reading goes on to the end of the text.
          if (n == 2 || n == 0 || n == 1) {
            Note(n == 2 ? "M02" : n == 1 ? "M01" : "M00", ImportReport::What::Skipped, "end of the plot");
          } else {
            Note("M", ImportReport::What::Skipped, "unknown M code");
          }
          break;
        }
        case 'I':
        case 'i':
        case 'J':
        case 'j':
          // Arc centre offsets: the arcs are cut straight (noted with G02/G03).
          ++m_p;
          // Reading the number moves past it, so its digits are not passed over as stray
          // characters.
          ReadWritten(m_p, m_end);
          break;
        case '%': Parameters(); break;
        // Any other character, carriage returns and spaces included, is passed over one at a time.
        default: ++m_p; break;
      }
    }
    return true;
  }

  // Passes over the first lines only to learn the declared format and units.
  void Note(std::string_view kind, ImportReport::What what, std::string_view why) {
    // Entries carry the current line; without a report they are dropped.
    if (m_report) m_report->Note(kind, what, why, {m_line});
  }

 private:
  // Passes over text up to and including the next '*', counting lines.
  void SkipBlock() {
    while (m_p < m_end && *m_p != '*') {
      if (*m_p == '\n') ++m_line;
      ++m_p;
    }
    if (m_p < m_end) ++m_p;
  }

  // Units change the scan's state, a comment is consumed with its block, modes matching how the
  // file is read pass silently, and the rest are noted.
  void GCode() {
    ++m_p;
    const long n = ReadCode(m_p, m_end);
    switch (n) {
      case 1: break;  // linear interpolation: what every stroke is
      case 4:
        Note("G04", ImportReport::What::Skipped, "comment");
        // The comment's '*' is consumed here, so the handler gets no block end for a G04 block.
        SkipBlock();
        break;
      case 70:
        // Units met mid-file affect only coordinates read after them.
        m_coordinates.UnitsDeclared = true;
        m_coordinates.Metric = false;
        break;
      case 71:
        m_coordinates.UnitsDeclared = true;
        m_coordinates.Metric = true;
        break;
      case 2:
      case 3:
        Note(n == 2 ? "G02" : "G03", ImportReport::What::Approximated,
             "circular interpolation: cut straight");
        break;
      case 74:
      case 75: break;  // quadrant modes, with G02/G03 only
      case 36:
      case 37: Note("G36", ImportReport::What::Approximated, "region fill: only its outline is cut"); break;
      case 54:
      case 55: break;  // the prefix of an aperture select or flash
      case 90: break;  // absolute coordinates: what the file is read as
      case 91:
        Note("G91", ImportReport::What::Approximated, "incremental coordinates read as absolute");
        break;
      default: {
        char kind[24];
        // A missing number (-1) is reported under a plain "G"; a capped number prints as G1000000.
        std::snprintf(kind, sizeof kind, "G%02ld", n < 0 ? 0L : n);
        Note(n < 0 ? "G" : kind, ImportReport::What::Skipped, "code that draws nothing");
        break;
      }
    }
  }

  // A %...% parameter block: its commands, each ended by '*'.
  void Parameters() {
    // Each command in the block is reported with the block's first line, while m_line still counts
    // the newlines inside it.
    ++m_p;
    const long long first = m_line;
    while (m_p < m_end && *m_p != '%') {
      if (*m_p == '\n' || *m_p == '\r' || *m_p == ' ') {
        if (*m_p == '\n') ++m_line;
        ++m_p;
        continue;
      }
      const char* command = m_p;
      const char* stop = m_p;
      while (stop < m_end && *stop != '*' && *stop != '%') ++stop;
      const std::string_view body(command, static_cast<std::size_t>(stop - command));
      Parameter(body, first);
      for (const char* q = m_p; q < stop; ++q) {
        if (*q == '\n') ++m_line;
      }
      m_p = stop;
      if (m_p < m_end && *m_p == '*') ++m_p;
    }
    // Consumes the closing '%'; at the end of the text the block simply ends.
    if (m_p < m_end) ++m_p;
  }

  void Parameter(std::string_view body, long long line) {
    // Only bodies opening with two letters get a name: those letters in capitals after '%', e.g.
    // "moin" is taken as %MO.
    if (body.size() < 2 || !IsLetter(body[0]) || !IsLetter(body[1])) {
      if (m_report) m_report->Note("%", ImportReport::What::Skipped, "parameter data", {line});
      return;
    }
    const char kind[4] = {'%', static_cast<char>(body[0] & ~0x20), static_cast<char>(body[1] & ~0x20), 0};
    const std::string_view name(kind, 3);
    if (name == "%FS") {
      Format(body.substr(2));
    } else if (name == "%MO") {
      // Only all-capital or all-lowercase unit words are recognized.
      const std::string_view unit = body.substr(2, 2);
      if (unit == "IN" || unit == "in") {
        m_coordinates.UnitsDeclared = true;
        m_coordinates.Metric = false;
      } else if (unit == "MM" || unit == "mm") {
        m_coordinates.UnitsDeclared = true;
        m_coordinates.Metric = true;
      } else if (m_report) {
        m_report->Note(name, ImportReport::What::Skipped, "unknown unit", {line});
      }
    } else if (name == "%AD") {
      // %AD is only counted here; aperture sizes reach the pens through the options' aperture
      // list.
      if (m_report) m_report->Convert("%AD");
    } else if (name == "%AM") {
      if (m_report)
        m_report->Note(name, ImportReport::What::Approximated, "aperture macro: its pads are cut as circles",
                       {line});
    } else if (name == "%LP") {
      if (m_report)
        m_report->Note(name, ImportReport::What::Skipped, "layer polarity: clear areas are cut as drawn",
                       {line});
    } else if (m_report) {
      m_report->Note(name, ImportReport::What::Skipped, "parameter that draws nothing", {line});
    }
  }

  // %FS: zero omission (L leading, T trailing), A or I, then X and Y with
  // their integer and decimal digits.
  void Format(std::string_view rest) {
    // Example: "LAX24Y24" sets 2 integer and 4 decimal digits with leading omission, and
    // "TAX35Y35" sets 3 and 5 with trailing omission. Only the digits after X are used, and the
    // last X followed by two digits wins.
    bool fromLeft = false;
    int integers = -1;
    int decimals = -1;
    for (std::size_t k = 0; k < rest.size(); ++k) {
      const char c = Lower(rest[k]);
      if (c == 't') fromLeft = true;
      if (c == 'i' && m_report)
        m_report->Note("%FS", ImportReport::What::Approximated, "incremental coordinates read as absolute",
                       {m_line});
      if (c == 'x' && k + 2 < rest.size() && IsDigit(rest[k + 1]) && IsDigit(rest[k + 2])) {
        integers = rest[k + 1] - '0';
        decimals = rest[k + 2] - '0';
      }
    }
    // Without an X format any earlier format stays in force.
    if (integers < 0) {
      if (m_report)
        m_report->Note("%FS", ImportReport::What::Skipped, "no digit format: thousandths taken", {m_line});
      return;
    }
    m_coordinates.FormatDeclared = true;
    m_coordinates.FromLeft = fromLeft;
    m_coordinates.Integers = integers;
    m_coordinates.Decimals = decimals;
  }

  const char* m_begin;
  const char* m_p;
  const char* m_end;
  ImportReport* m_report;
  PcbCoordinates m_coordinates;
  long long m_line = 1;
};

// The aperture of a D number: its position in the list (1, 2, ...), or 0.
int Position(const std::vector<GerberAperture>& apertures, int d) {
  // Needs apertures sorted by D, as GerberApertureList returns them. Example: with D10, D11 and
  // D15, d 15 gives 3 and d 12 gives 0.
  const auto at = std::lower_bound(apertures.begin(), apertures.end(), d,
                                   [](const GerberAperture& a, int n) { return a.D < n; });
  if (at == apertures.end() || at->D != d) return 0;
  return static_cast<int>(at - apertures.begin()) + 1;
}

// Pen rows are 1-based: row 1 is pens[0]; rows outside the table give null.
const cnc::CncPen* Row(const std::vector<cnc::CncPen>& pens, int row) {
  if (row < 1 || row > static_cast<int>(pens.size())) return nullptr;
  return &pens[static_cast<std::size_t>(row - 1)];
}

class Tracks {
 public:
  // The outline pen (row 1) gives the cutting depth and the first pad radius; without it the depth
  // is kNotGiven and the radius 0, so pads are only noted until an aperture with a size is
  // selected.
  Tracks(const GerberOptions& options, ImportTarget& target, Scanner& scanner)
      : m_options(options), m_target(target), m_scanner(scanner), m_report(target.Report()) {
    const cnc::CncPen* outline = Row(options.Pens, 1);
    m_depth = outline ? outline->Depth : kNotGiven;
    m_radius = outline ? core::RoundHalfEven(outline->ToolSize / 2.0) : 0;
  }

  // Only X of the current move changes; the other fields keep their values until a D code or Flash
  // sets them.
  void X(double counts) { m_target.Move().X = ToCount(counts); }
  // Y is turned over against the blank: a plot Y of 0 lands at BlankY.
  void Y(double counts) { m_target.Move().Y = ToCount(m_options.BlankY - counts); }
  // Every block end emits the current move, so coordinates given without a D code go out with
  // whatever G and Z the move last had.
  bool End() { return m_target.Emit(); }
  void Tick(double done) { m_target.Progress(done); }
  bool D(int n) {
    ImportMove& move = m_target.Move();
    switch (n) {
      case 1:
        m_report.Convert("D01");
        move.G = 1;
        move.Z = m_depth;
        return Emit();
      case 2:
        m_report.Convert("D02");
        move.G = 0;
        move.Z = 0;
        return Emit();
      case 3: m_report.Convert("D03"); return Flash();
      default: break;
    }
    if (n < 10) {
      m_scanner.Note("D" + std::to_string(n), ImportReport::What::Skipped, "reserved D code");
      return true;
    }
    // Aperture k in D order lives in pen row k+2, after the outline and drill rows; e.g. the first
    // listed aperture selects row 3. Codes above kGerberMaxAperture or not listed keep the current
    // pen.
    const int k = n > kGerberMaxAperture ? 0 : Position(m_options.Apertures, n);
    const cnc::CncPen* row = k > 0 ? Row(m_options.Pens, k + 2) : nullptr;
    if (row == nullptr) {
      m_scanner.Note("D", ImportReport::What::Skipped,
                     "aperture not in the aperture list: the current one kept");
      return true;
    }
    m_report.Convert("aperture select");
    move.PenIndex = static_cast<std::int16_t>(k + 2);
    // The new tool's radius sizes later pads; the cutting depth stays the outline pen's.
    m_radius = core::RoundHalfEven(row->ToolSize / 2.0);
    return true;
  }

 private:
  bool Emit() { return m_target.Emit(); }
  bool To(int g, std::int32_t z, double x, double y, std::int32_t i = kNotGiven, std::int32_t j = kNotGiven) {
    ImportMove& move = m_target.Move();
    move.G = static_cast<std::int16_t>(g);
    move.Z = z;
    move.X = ToCount(x);
    move.Y = ToCount(y);
    move.I = i;
    move.J = j;
    return Emit();
  }
  // A pad: round its centre at the cutting depth and back to the centre. The
  // quarters run left, bottom, right, top in counts, the turn the mill's
  // arc-centre table takes as G02 with these offsets.
  bool Flash() {
    ImportMove& move = m_target.Move();
    // The pad centre is the current move's position, already in counts and turned over.
    const double x = move.X;
    const double y = move.Y;
    const double r = m_radius;
    if (r < 1) {
      m_scanner.Note("D03", ImportReport::What::Skipped, "pad of an aperture without a size");
      return true;
    }
    // Example: ToolSize 27 gives 13.5, which rounds half to even to 14, so the pad starts at x-14
    // and returns there after four quarter arcs.
    const auto ri = static_cast<std::int32_t>(r);
    // Travel to the leftmost point at Z 0 first, so the cut starts on the circle.
    if (!To(0, 0, x - r, y)) return false;
    if (!To(2, m_depth, x, y - r, ri, 0)) return false;
    if (!To(2, m_depth, x + r, y, 0, ri)) return false;
    if (!To(2, m_depth, x, y + r, ri, 0)) return false;
    if (!To(2, m_depth, x - r, y, 0, ri)) return false;
    // A block after a pad without a D code of its own moves on at travel
    // height, never cutting from the pad.
    return To(0, 0, x, y);
  }

  const GerberOptions& m_options;
  ImportTarget& m_target;
  Scanner& m_scanner;
  ImportReport& m_report;
  std::int32_t m_depth;
  double m_radius;
};

// One hole pass: every flash is a hole at the nearest 2.5-thousandth step.
class Holes {
 public:
  // scanner: the first pass's, which notes what is not drilled; null in the
  // second pass.
  Holes(const GerberOptions& options, ImportTarget& target, int row, Scanner* scanner)
      : m_options(options), m_target(target), m_row(row), m_scanner(scanner) {
    // The pen of this pass's row gives the drill depth; a missing pen leaves kNotGiven.
    const cnc::CncPen* pen = Row(options.Pens, row);
    m_depth = pen ? pen->Depth : kNotGiven;
  }
  void X(double counts) { m_x = Snap(counts); }
  // Only the snapped plot Y is turned over; BlankY itself is added unsnapped.
  void Y(double counts) { m_y = m_options.BlankY - Snap(counts); }
  bool End() { return true; }
  // The first pass reports 0..0.5 and the second 0.5..1; e.g. halfway through the second pass
  // gives 0.75.
  void Tick(double done) { m_target.Progress(((m_row == 1 ? 0.0 : 1.0) + done) / 2); }
  bool D(int n) {
    if (n != 3) {
      // Strokes are reported by the first pass only; the second has no scanner.
      if (m_scanner && (n == 1 || n == 2))
        m_scanner->Note(n == 1 ? "D01" : "D02", ImportReport::What::Skipped,
                        "track: not cut when the pads are drilled");
      return true;
    }
    // Counted in the first pass only, so each pad appears once in the report.
    if (m_scanner) m_target.Report().Convert("D03");
    ImportMove& move = m_target.Move();
    // Before a pass's first hole the tool travels there at Z 0; in the second pass this move also
    // switches to the drill pen, row 1 having been set before the first pass.
    if (m_first) {
      m_first = false;
      if (m_row != 1) move.PenIndex = static_cast<std::int16_t>(m_row);
      move.G = 0;
      move.Z = 0;
      move.X = ToCount(m_x);
      move.Y = ToCount(m_y);
      if (!m_target.Emit()) return false;
    }
    ImportMove& hole = m_target.Move();
    // G81, a drill cycle, at the pen's depth.
    hole.G = 81;
    hole.Z = m_depth;
    hole.X = ToCount(m_x);
    hole.Y = ToCount(m_y);
    return m_target.Emit();
  }

 private:
  // Counts to whole steps of 2.5 thousandths of an inch (400 per inch).
  static double Snap(double counts) {
    // 25.4 / 0.0075 counts per inch over 400 steps is about 8.467 counts per step; e.g. 100 counts
    // is 11.81 steps, rounded to 12, giving 101.6 counts.
    constexpr double kStep = (25.4 / 0.0075) / 400;
    return core::RoundHalfEven(counts / kStep) * kStep;
  }
  const GerberOptions& m_options;
  ImportTarget& m_target;
  int m_row;
  Scanner* m_scanner;
  std::int32_t m_depth;
  double m_x = 0;
  double m_y = 0;
  bool m_first = true;
};

void Finish(const Scanner& scanner, ImportReport& report) {
  report.Format = "Gerber";
  report.Units = scanner.Coordinates().UnitsText();
  if (!scanner.Coordinates().FormatDeclared) {
    report.Note("%FS", ImportReport::What::Approximated,
                scanner.Coordinates().Metric
                    ? "no coordinate format declared: whole thousandths of a mm taken"
                    : "no coordinate format declared: whole thousandths of an inch taken",
                {1});
  }
}

}  // namespace

// With a written point the value is used as is once format or units were declared; otherwise it is
// taken as thousandths, e.g. 12.6 rounds to 13, giving 0.013. With trailing omission the digits
// are padded to Integers places; otherwise Decimals places are implied, e.g. Decimals 4 and
// "12345" give 1.2345. PerUnit turns units into counts.
double PcbCoordinates::Counts(std::int64_t digits, int digitCount, bool point, double value,
                              bool negative) const {
  double units = 0;
  if (point) {
    // Whole thousandths of an inch, a written decimal taken to the nearest.
    units = UnitsDeclared || FormatDeclared ? value : core::RoundHalfEven(value) / 1000;
  } else if (FormatDeclared && FromLeft) {
    // A negative exponent divides: Integers 2 and the digits "150" give 15.
    units = static_cast<double>(digits) * Power(Integers - digitCount);
    if (negative) units = -units;
  } else {
    units = static_cast<double>(digits) / Power(Decimals);
    if (negative) units = -units;
  }
  return units * PerUnit();
}

std::string PcbCoordinates::UnitsText() const {
  if (!UnitsDeclared) return "assumed inch";
  return Metric ? "mm" : "inch";
}

// A line-based scan apart from Scanner that finds apertures defined in %AD or only selected by a D
// code at the start of a line.
std::vector<GerberAperture> GerberApertureList(std::string_view text) {
  std::vector<GerberAperture> list;
  const auto add = [&list](long d, double size) {
    // Reserved codes below 10 and codes above kGerberMaxAperture are left out; a repeated D keeps
    // its entry and only gains a size it lacked.
    if (d < 10 || d > kGerberMaxAperture) return;
    for (GerberAperture& a : list) {
      if (a.D == d) {
        if (size > 0 && a.Size == 0) a.Size = ToWord(size);
        return;
      }
    }
    list.push_back({static_cast<int>(d), size > 0 ? ToWord(size) : std::int16_t{0}});
  };
  bool metric = false;
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    const char* eol = p;
    while (eol < end && *eol != '\n') ++eol;
    const char* q = p;
    while (q < eol && (*q == ' ' || *q == '\t' || *q == '\r')) ++q;
    // A G54 or G55 prefix before a D select is stepped over.
    if (q + 2 < eol && Lower(q[0]) == 'g' && q[1] == '5' && (q[2] == '4' || q[2] == '5')) q += 3;
    if (q < eol && Lower(*q) == 'd') {
      ++q;
      // Selects found this way have no size; a later %AD can still supply one.
      add(ReadCode(q, eol), 0);
    } else if (q < eol && *q == '%') {
      // %MOIN*%, %MOMM*% and %ADDnnC,size*% ...
      for (const char* r = q; r + 3 < eol; ++r) {
        // The unit flag lasts over later lines and scales each following %AD size.
        if (r[0] == 'M' && r[1] == 'O') metric = r[2] == 'M';
        if (r[0] == 'A' && r[1] == 'D' && Lower(r[2]) == 'd') {
          const char* s = r + 3;
          const long d = ReadCode(s, eol);
          while (s < eol && IsLetter(*s)) ++s;
          double size = 0;
          if (s < eol && *s == ',') {
            ++s;
            const Written w = ReadWritten(s, eol);
            // Sizes become counts, 400/3 per mm or 25.4/0.0075 per inch; e.g. 0.010 inch gives
            // about 33.9, stored as 34.
            if (w.Given && !w.Negative) size = w.Value * (metric ? 400.0 / 3.0 : 25.4 / 0.0075);
          }
          add(d, size);
          // Resumes after the size, so its digits are not scanned again.
          r = s - 1;
        }
      }
    }
    p = eol < end ? eol + 1 : end;
  }
  // Sorted by D for Position's binary search and for the pen row order.
  std::sort(list.begin(), list.end(),
            [](const GerberAperture& a, const GerberAperture& b) { return a.D < b.D; });
  return list;
}

std::vector<std::string> GerberRowNames(const std::vector<GerberAperture>& apertures) {
  // Names line up with the pens: outline, drill, then one per aperture in list order, e.g. "D10".
  std::vector<std::string> rows{std::string(kGerberOutlineRow), std::string(kGerberDrillRow)};
  for (const GerberAperture& a : apertures) {
    char name[16];
    std::snprintf(name, sizeof name, "D%02d", a.D);
    rows.emplace_back(name);
  }
  return rows;
}

void GerberOpeningPens(std::vector<cnc::CncPen>& pens, const std::vector<GerberAperture>& apertures) {
  // Resize keeps existing pens, so an aperture row keeps its tool unless the aperture has a size
  // or the tool is zero.
  pens.resize(2 + apertures.size());
  pens[0].Depth = 400;
  pens[0].ToolSize = 27;
  pens[0].Feed = 6;
  pens[0].Speed = 9;
  pens[1].Depth = 667;
  pens[1].ToolSize = 107;
  pens[1].Feed = 6;
  pens[1].Speed = 9;
  for (std::size_t k = 0; k < apertures.size(); ++k) {
    cnc::CncPen& pen = pens[k + 2];
    if (apertures[k].Size > 0) pen.ToolSize = apertures[k].Size;
    if (pen.ToolSize == 0) pen.ToolSize = kGerberDefaultAperture;
  }
}

// Aperture rows take height, depth, feed and speed from the outline pen; the drill row and every
// tool size are left alone.
void GerberCuttingPens(std::vector<cnc::CncPen>& pens) {
  if (pens.empty()) return;
  for (std::size_t k = 2; k < pens.size(); ++k) {
    pens[k].Height = pens[0].Height;
    pens[k].Depth = pens[0].Depth;
    pens[k].Feed = pens[0].Feed;
    pens[k].Speed = pens[0].Speed;
  }
}

bool ReadGerberTracks(std::string_view text, const GerberOptions& options, ImportTarget& target) {
  Scanner scanner(text, &target.Report());
  Tracks tracks(options, target, scanner);
  // The progress interval is raised to at least 1, since Run takes the block count modulo it.
  const bool ok = scanner.Run(tracks, std::max<long long>(1, options.ProgressEvery));
  // The report is finished even when the target refused a move; progress reaches 1.0 only on
  // success.
  Finish(scanner, target.Report());
  if (ok) target.Progress(1.0);
  return ok;
}

// Two full passes over the same text: the first centre-drills every pad with pen row 1 and fills
// the report, the second drills them with row 2.
bool ReadGerberHoles(std::string_view text, const GerberOptions& options, ImportTarget& target) {
  // The report's entries come from the first pass; the second reads the
  // same text again.
  target.Move().PenIndex = 1;
  // PenIndex 1 is set before the first pass because Holes sets the pen itself only for row 2.
  Scanner centres(text, &target.Report());
  Holes centre(options, target, 1, &centres);
  if (!centres.Run(centre, std::max<long long>(1, options.ProgressEvery))) return false;
  Scanner drills(text, nullptr);
  Holes drill(options, target, 2, nullptr);
  if (!drills.Run(drill, std::max<long long>(1, options.ProgressEvery))) return false;
  // Finish runs only after both passes completed.
  Finish(centres, target.Report());
  target.Progress(1.0);
  return true;
}

}  // namespace teska::imports
