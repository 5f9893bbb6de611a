/*
 * Reads HP-GL plotter text and turns its drawing commands into moves on an ImportTarget. A Reader
 * finds the first IN, then walks the text command by command: it skips to a letter, takes two
 * letters as a mnemonic, looks them up in a compile-time table and dispatches. Plot state
 * (absolute or relative, P1/P2, the SC window) maps user units to counts through CountX/CountY.
 * Pen moves edit and emit the target's current move; circles and clockwise arcs are cut as arc
 * pieces through EmitArc. Skipped commands are noted with a source place, and Run reports how
 * often each mnemonic was converted.
 */
#include "import/HpglReader.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include "cnc/ArcCentre.h"
#include "core/Numbers.h"

namespace teska::imports {

namespace {

// What a mnemonic dispatches to; every table entry not set below stays Unknown, and Unknown ends
// the import with a failure.
enum class Op : std::uint8_t {
  Unknown,
  IN,
  IP,
  SC,
  PU,
  PD,
  PA,
  PR,
  SP,
  CI,
  AA,
  DF,
  DT,      // label terminator: takes one character
  Label,   // text up to the label terminator (BL, WD)
  Ignore,  // parameters skipped, a report entry
};

// Why a skipped command is skipped (report texts).
constexpr std::string_view kSetUp = "plotter set-up, draws nothing";
constexpr std::string_view kOutput = "plotter output request, draws nothing";
constexpr std::string_view kLabelSetting = "label setting, no labels are drawn";
constexpr std::string_view kFill = "line type, fill or polygon setting: strokes are cut as drawn";
constexpr std::string_view kWindow = "input window (clipping) not applied";
constexpr std::string_view kComment = "comment";

// Why holds the report text for a skipped command and is empty for converted ones.
struct Command {
  Op What = Op::Unknown;
  std::string_view Why;
};

// Maps two upper-case letters to 0..675, e.g. "PD" gives 15 * 26 + 3 = 393; callers pass letters
// through Upper first, since lower case would index past the table.
constexpr int Index(char a, char b) { return (a - 'A') * 26 + (b - 'A'); }

// Built at compile time; mnemonics not set keep the default entry, Op::Unknown with no reason.
struct CommandTable {
  std::array<Command, 26 * 26> Entries{};
  constexpr void Set(const char* m, Op op, std::string_view why = {}) {
    Entries[static_cast<std::size_t>(Index(m[0], m[1]))] = {op, why};
  }
  constexpr CommandTable() {
    Set("IN", Op::IN);
    Set("IP", Op::IP);
    Set("SC", Op::SC);
    Set("PU", Op::PU);
    Set("PD", Op::PD);
    Set("PA", Op::PA);
    Set("PR", Op::PR);
    Set("SP", Op::SP);
    Set("CI", Op::CI);
    Set("AA", Op::AA);
    Set("DF", Op::DF);
    Set("DT", Op::DT, kLabelSetting);
    Set("BL", Op::Label, kLabelSetting);
    Set("WD", Op::Label, kSetUp);
    // A comment's quoted text is passed over whole by SkipParameters, so letters inside it start
    // no command.
    Set("CO", Op::Ignore, kComment);
    // Set-up only: they change nothing that is drawn.
    for (const char* m : {"PG", "EC", "NR", "GM", "VS", "FS", "AS", "PS", "CT", "BP", "NP", "PC", "PW",
                          "WU", "CR", "TR", "MC", "QL", "SV", "RF", "MG", "PP", "ST", "RP", "CV"}) {
      Set(m, Op::Ignore, kSetUp);
    }
    for (const char* m :
         {"OA", "OC", "OD", "OE", "OF", "OG", "OH", "OI", "OL", "OO", "OP", "OS", "OT", "OW"}) {
      Set(m, Op::Ignore, kOutput);
    }
    for (const char* m : {"CA", "DI", "SD", "SI", "SR", "SL", "SS", "SA", "CS", "DR", "DV", "LO", "ES", "LM",
                          "AD", "DS", "CM", "CC"}) {
      Set(m, Op::Ignore, kLabelSetting);
    }
    for (const char* m : {"LT", "EP", "PM", "PT", "FT", "FP", "LA", "UL"}) Set(m, Op::Ignore, kFill);
    Set("IW", Op::Ignore, kWindow);
  }
};

constexpr CommandTable kCommands;

// Setting bit 0x20 folds upper case onto lower case, and the unsigned wrap rejects anything below
// 'a' in one comparison, e.g. 'B' gives 'b' - 'a' = 1, while '@' gives 255.
constexpr bool IsLetter(char c) { return static_cast<unsigned char>((c | 0x20) - 'a') < 26; }
constexpr bool IsDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }
// Clearing bit 0x20 gives the upper case of a letter; other characters come out changed, so it is
// used on letters only.
constexpr char Upper(char c) { return static_cast<char>(c & ~0x20); }

// Characters by what they mean to the number reader, one look-up each.
enum CharClass : std::uint8_t { kOther, kDigit, kSign, kPoint, kLetter, kSemicolon };
// kLetter and kSemicolon are the two highest classes on purpose: Number and Pairs test ">=
// kLetter" to stop at either kind of command boundary.
struct CharClasses {
  std::array<std::uint8_t, 256> Of{};
  constexpr CharClasses() {
    for (int c = 0; c < 256; ++c) {
      const char ch = static_cast<char>(c);
      Of[static_cast<std::size_t>(c)] = IsDigit(ch)              ? kDigit
                                        : ch == '+' || ch == '-' ? kSign
                                        : ch == '.'              ? kPoint
                                        : IsLetter(ch)           ? kLetter
                                        : ch == ';'              ? kSemicolon
                                                                 : kOther;
    }
  }
};
constexpr CharClasses kClasses;
inline std::uint8_t ClassOf(char c) { return kClasses.Of[static_cast<unsigned char>(c)]; }

// Rounds half-even and clamps to the symmetric range plus or minus 2147483647; NaN fails the first
// comparison and lands on the low limit.
std::int32_t ToCount(double v) {
  const double r = core::RoundHalfEven(v);
  if (!(r > -2147483647.0)) return -2147483647;  // NaN included
  if (r > 2147483647.0) return 2147483647;
  return static_cast<std::int32_t>(r);
}

// The centre the mill's drawing takes for an arc from f to t with the
// offsets' magnitudes i, j (the drawing's table: a zero travel counts as
// negative; G2 is clockwise on the screen, whose y grows downwards).
void DrawingCentre(int g, double fx, double fy, double tx, double ty, double i, double j, double& cx,
                   double& cy) {
  // The signs depend only on the travel's direction on each axis and on whether the arc is G2; i
  // and j are magnitudes.
  const cnc::ArcCentreSigns signs = cnc::ArcCentreSignsFor(tx - fx > 0, ty - fy > 0, g == 2);
  cx = fx + signs.U * i;
  cy = fy + signs.V * j;
}

// One forward pass over the text with the cursor m_p; each parsing helper leaves m_p on the first
// character it did not consume.
class Reader {
 public:
  Reader(std::string_view text, const HpglOptions& options, ImportTarget& target)
      : m_begin(text.data()),
        m_p(text.data()),
        m_end(text.data() + text.size()),
        m_options(options),
        m_target(target),
        m_report(target.Report()) {
    // A text with any '\n' counts lines by '\n', one with only '\r' by '\r'; with neither,
    // m_lineBreak stays 0 and places are command numbers.
    if (std::memchr(m_begin, '\n', text.size())) {
      m_lineBreak = '\n';
    } else if (std::memchr(m_begin, '\r', text.size())) {
      m_lineBreak = '\r';
    }
  }

  bool Run(std::string& failure);

 private:
  bool Read(std::string& failure);
  // Where the command being read starts: its line, or its number in a text
  // without line breaks.
  SourcePlace Place() {
    if (m_lineBreak == 0) return {m_commandNumber};
    // Only the breaks between the last counted point and the current command are counted, so
    // reporting in text order keeps the total counting linear.
    if (m_command > m_counted) {
      const char* q = m_counted;
      while (const void* hit = std::memchr(q, m_lineBreak, static_cast<std::size_t>(m_command - q))) {
        ++m_line;
        q = static_cast<const char*>(hit) + 1;
      }
      m_counted = m_command;
    }
    return {m_line};
  }
  void Note(std::string_view kind, ImportReport::What what, std::string_view why) {
    m_report.Note(kind, what, why, Place());
  }
  std::string_view Mnemonic() const {
    // Two characters from the command start, fewer when the text ends first.
    return {m_command, static_cast<std::size_t>(std::min<std::ptrdiff_t>(2, m_end - m_command))};
  }

  bool FindStart();
  // The next parameter: false when a letter, ";" or the end comes first or
  // the parameter holds no digit (it is missing then).
  bool Number(double& value);
  void SkipParameters();
  void SkipLabelText();
  bool Pairs();
  bool Circle();
  bool Arc();
  bool EmitArc(int g, double cx, double cy, std::int32_t x, std::int32_t y);
  bool Emit() { return m_target.Emit(); }
  // A rapid move at travel height (Z 0).
  bool Travel(std::int32_t x, std::int32_t y);
  // Turns counts back into user units; with a zero scale the current position is kept.
  double UserX(double counts) const { return m_sx != 0 ? (counts - m_ox) / m_sx : m_x; }
  double UserY(double counts) const { return m_sy != 0 ? (counts - m_oy) / m_sy : m_y; }
  void InitialState();
  void Rescale();
  bool ScaleWindow();
  // -1 when the pen number has no row in Pens.
  std::int16_t PenDepth() const {
    if (m_pen < 1 || m_pen > static_cast<int>(m_options.Pens.size())) return -1;
    return m_options.Pens[static_cast<std::size_t>(m_pen - 1)].Depth;
  }
  double CountX(double x) const { return x * m_sx + m_ox; }
  double CountY(double y) const { return y * m_sy + m_oy; }
  void NoteUnequalScale(std::string_view kind) {
    // Circles and arcs take their radius at the y scale, so only an unequal pair is worth a note.
    if (m_sx != m_sy) {
      Note(kind, ImportReport::What::Approximated, "unequal x and y scales: kept round at the y scale");
    }
  }

  const char* m_begin;
  const char* m_p;
  const char* m_end;
  const HpglOptions& m_options;
  ImportTarget& m_target;
  ImportReport& m_report;

  // Report places.
  char m_lineBreak = 0;
  const char* m_command = nullptr;
  // How far line counting has got; Place counts from here.
  const char* m_counted = nullptr;
  long long m_line = 1;
  long long m_commandNumber = 0;
  // One count per mnemonic index, raised when a command is read and lowered again when it is
  // skipped.
  std::array<long long, 26 * 26> m_converted{};

  // Plot state.
  bool m_absolute = true;
  double m_x = 0;  // current position, user units
  double m_y = 0;
  // P1 and P2 start at the same values InitialState restores.
  double m_p1x = 0, m_p1y = 0, m_p2x = 7100, m_p2y = 9600;
  bool m_scaling = false;
  double m_xmin = 0, m_xmax = 0, m_ymin = 0, m_ymax = 0;
  // counts = user * scale + offset on each axis; identity while scaling is off.
  double m_sx = 1, m_sy = 1, m_ox = 0, m_oy = 0;
  int m_pen = 1;
  bool m_penDown = false;
  // ASCII ETX is the terminator until DT sets another.
  char m_labelEnd = '\x03';
};

bool Reader::FindStart() {
  // The first "IN" at a command boundary, outside quoted text: at the
  // start, after a character that is not a letter, or right after the escape sequence that switches a
  // printer into HP-GL/2 (ESC % n B).
  const char* const limit = m_begin + std::min<std::ptrdiff_t>(m_end - m_begin, kHpglStartWindow);
  for (const char* q = m_begin; q + 1 < limit; ++q) {
    if (*q == '"') {
      // A quoted text (a comment's) holds words, not commands.
      const void* close = std::memchr(q + 1, '"', static_cast<std::size_t>(limit - q - 1));
      // An unclosed quote ends the search with no start found.
      if (!close) break;
      q = static_cast<const char*>(close);
      continue;
    }
    if (Upper(q[0]) != 'I' || Upper(q[1]) != 'N') continue;
    bool boundary = q == m_begin || !IsLetter(q[-1]);
    // Walks back over the digits and '-' before the 'B' to find ESC '%', e.g. in ESC "%-1BIN" the
    // walk passes '1' and '-' and stops on '%' at index 1, whose left neighbour is ESC.
    if (!boundary && q[-1] == 'B') {
      std::ptrdiff_t e = q - m_begin - 2;
      while (e >= 0 && (IsDigit(m_begin[e]) || m_begin[e] == '-')) --e;
      boundary = e > 0 && m_begin[e] == '%' && m_begin[e - 1] == '\x1b';
    }
    if (boundary) {
      m_p = q;
      return true;
    }
  }
  return false;
}

bool Reader::Number(double& value) {
  const char* p = m_p;
  std::uint8_t k = kOther;
  // Spaces, commas and other separators are passed over; a letter or ';' is left in place for the
  // caller.
  for (;; ++p) {
    if (p == m_end) {
      m_p = p;
      return false;
    }
    k = ClassOf(*p);
    if (k != kOther) break;
  }
  if (k >= kLetter) {
    m_p = p;
    return false;
  }
  bool negative = false;
  if (k == kSign) {
    negative = *p == '-';
    ++p;
  }
  // Whole numbers, the common case, in integer arithmetic.
  const char* const first = p;
  // At most 18 digits go into the int64, which cannot overflow since 10^18 is below its limit; any
  // further digits go on in double.
  const char* const stop = m_end - p > 18 ? p + 18 : m_end;
  std::int64_t whole = 0;
  while (p < stop && IsDigit(*p)) {
    whole = whole * 10 + (*p - '0');
    ++p;
  }
  bool digits = p != first;
  double v = static_cast<double>(whole);
  bool exact = true;
  while (p < m_end && IsDigit(*p)) {
    v = v * 10 + (*p - '0');
    ++p;
  }
  if (p < m_end && *p == '.') {
    ++p;
    double fraction = 0;
    double scale = 1;
    while (p < m_end && IsDigit(*p)) {
      // Fraction digits past the seventeenth are consumed but add nothing.
      if (scale < 1e17) {
        fraction = fraction * 10 + (*p - '0');
        scale *= 10;
      }
      digits = true;
      ++p;
    }
    v += fraction / scale;
    // A number written with a point is rounded half-even to a whole number, e.g. "12.5" gives 12
    // and "13.5" gives 14.
    exact = false;
  }
  // The rest of a run such as "1.2.3" belongs to this number; a sign starts
  // the next one.
  while (p < m_end && (IsDigit(*p) || *p == '.')) ++p;
  m_p = p;
  // A lone sign or point is consumed yet counts as missing.
  if (!digits) return false;
  if (negative) v = -v;
  value = exact ? v : core::RoundHalfEven(v);
  return true;
}

void Reader::SkipParameters() {
  // Stops at the next letter; quoted text is jumped over whole, and an unclosed quote consumes the
  // rest of the text.
  while (m_p < m_end && !IsLetter(*m_p)) {
    if (*m_p == '"') {
      const void* close = std::memchr(m_p + 1, '"', static_cast<std::size_t>(m_end - m_p - 1));
      m_p = close ? static_cast<const char*>(close) : m_end;
    }
    if (m_p < m_end) ++m_p;
  }
}

void Reader::SkipLabelText() {
  // Consumes the text and its terminator; without a terminator the rest of the text is taken as
  // label.
  const void* close = std::memchr(m_p, m_labelEnd, static_cast<std::size_t>(m_end - m_p));
  m_p = close ? static_cast<const char*>(close) + 1 : m_end;
}

// The pen, the label terminator and the SC window values are kept.
void Reader::InitialState() {
  m_absolute = true;
  m_penDown = false;
  m_x = m_y = 0;
  m_p1x = m_p1y = 0;
  m_p2x = 7100;
  m_p2y = 9600;
  m_scaling = false;
  m_sx = m_sy = 1;
  m_ox = m_oy = 0;
}

void Reader::Rescale() {
  if (!m_scaling) {
    m_sx = m_sy = 1;
    m_ox = m_oy = 0;
    return;
  }
  // Maps the window onto P1..P2, e.g. P1 0, P2 7100 and SC 0,100 give scale 71 and offset 0, so x
  // 50 becomes 3550 counts; ScaleWindow never stores an empty window, so this never divides by
  // zero.
  m_sx = (m_p2x - m_p1x) / (m_xmax - m_xmin);
  m_sy = (m_p2y - m_p1y) / (m_ymax - m_ymin);
  m_ox = m_p1x - m_xmin * m_sx;
  m_oy = m_p1y - m_ymin * m_sy;
}

bool Reader::ScaleWindow() {
  double v[4] = {0, 0, 0, 0};
  // SC without parameters turns scaling off.
  if (!Number(v[0])) {
    m_scaling = false;
    Rescale();
    return true;
  }
  // Missing bounds stay 0.
  for (int k = 1; k < 4; ++k) Number(v[k]);
  double type = 0;
  if (Number(type) && type != 0) {
    Note("SC", ImportReport::What::Approximated, "scaling type taken as anisotropic");
  }
  if (v[1] == v[0] || v[3] == v[2]) {
    Note("SC", ImportReport::What::Skipped, "empty window (xmax = xmin or ymax = ymin): scaling unchanged");
    // Read undoes the count of an SC that returns false.
    return false;
  }
  m_xmin = v[0];
  m_xmax = v[1];
  m_ymin = v[2];
  m_ymax = v[3];
  m_scaling = true;
  Rescale();
  return true;
}

bool Reader::Pairs() {
  for (;;) {
    while (m_p < m_end && ClassOf(*m_p) == kOther) ++m_p;
    if (m_p == m_end || ClassOf(*m_p) >= kLetter) return true;
    double x = 0;
    double y = 0;
    Number(x);
    // With a missing y, relative mode leaves y as it was, while absolute mode sets it to 0.
    if (!Number(y)) {
      Note(Mnemonic(), ImportReport::What::Approximated,
           "odd number of coordinates: the missing y taken as 0");
    }
    if (m_absolute) {
      m_x = x;
      m_y = y;
    } else {
      m_x += x;
      m_y += y;
    }
    // The current move keeps the G and Z that PU or PD set; only X and Y change.
    ImportMove& current = m_target.Move();
    current.X = ToCount(CountX(m_x));
    current.Y = ToCount(CountY(m_y));
    if (!Emit()) return false;
  }
}

bool Reader::EmitArc(int g, double cx, double cy, std::int32_t x, std::int32_t y) {
  ImportMove& move = m_target.Move();
  // The current move's X and Y still hold the piece's start.
  const double fx = move.X;
  const double fy = move.Y;
  const double i = std::abs(core::RoundHalfEven(fx - cx));
  const double j = std::abs(core::RoundHalfEven(fy - cy));
  // A piece so short that one of its travels rounds away would be drawn
  // about another centre: it is cut straight.
  double dcx = 0;
  double dcy = 0;
  DrawingCentre(g, fx, fy, x, y, i, j, dcx, dcy);
  // The piece keeps its arc only when the centre the drawing would take lies within 2 counts of
  // the true centre.
  const bool resolves = std::hypot(dcx - cx, dcy - cy) <= 2.0;
  if (!resolves) {
    Note(Mnemonic(), ImportReport::What::Approximated, "arc piece too short for its centre: cut straight");
  }
  move.G = static_cast<std::int16_t>(resolves ? g : 1);
  move.X = x;
  move.Y = y;
  if (resolves) {
    move.I = static_cast<std::int32_t>(i);
    move.J = static_cast<std::int32_t>(j);
  }
  const bool ok = Emit();
  ImportMove& next = m_target.Move();
  // The next move starts with no offsets, so a straight move after an arc carries none.
  next.I = kNotGiven;
  next.J = kNotGiven;
  return ok;
}

bool Reader::Circle() {
  double r = 0;
  if (!Number(r)) {
    Note("CI", ImportReport::What::Skipped, "no radius");
    return true;
  }
  // The radius uses the y scale only.
  const double radius = std::abs(core::RoundHalfEven(r * m_sy));
  if (radius < 1) {
    Note("CI", ImportReport::What::Skipped, "radius under one count");
    return true;
  }
  NoteUnequalScale("CI");
  const double cx = core::RoundHalfEven(CountX(m_x));
  const double cy = core::RoundHalfEven(CountY(m_y));
  ImportMove& move = m_target.Move();
  // G and Z are restored at the end, so a following PA or PR goes on with the pen state it had.
  const std::int16_t g = move.G;
  const std::int32_t z = move.Z;
  // To the circle's start at travel height, never at depth.
  if (!Travel(ToCount(cx - radius), ToCount(cy))) return false;
  if (!m_options.Lathe) m_target.Move().Z = PenDepth();
  // Round the centre through the bottom, right and top points: clockwise
  // on the screen (G2).
  if (!EmitArc(2, cx, cy, ToCount(cx), ToCount(cy - radius))) return false;
  if (!EmitArc(2, cx, cy, ToCount(cx + radius), ToCount(cy))) return false;
  if (!EmitArc(2, cx, cy, ToCount(cx), ToCount(cy + radius))) return false;
  if (!EmitArc(2, cx, cy, ToCount(cx - radius), ToCount(cy))) return false;
  // The pen goes back to the centre; a stroke that goes on from there
  // starts at the centre.
  if (m_penDown) {
    // Back to the centre by way of the circle's start, at travel height.
    if (!Travel(ToCount(cx - radius), ToCount(cy))) return false;
    if (!Travel(ToCount(cx), ToCount(cy))) return false;
  }
  ImportMove& after = m_target.Move();
  after.G = g;
  after.Z = z;
  return true;
}

bool Reader::Travel(std::int32_t x, std::int32_t y) {
  ImportMove& move = m_target.Move();
  move.G = 0;
  move.Z = 0;
  move.X = x;
  move.Y = y;
  return Emit();
}

bool Reader::Arc() {
  double xc = 0;
  double yc = 0;
  double sweep = 0;
  // Missing values stay 0.
  Number(xc);
  Number(yc);
  Number(sweep);
  const double cx = CountX(xc);
  const double cy = CountY(yc);
  // The start is where the pen stands, in counts.
  const double sx = core::RoundHalfEven(CountX(m_x));
  const double sy = core::RoundHalfEven(CountY(m_y));
  const double radius = std::hypot(sx - cx, sy - cy);
  // The start's angle about the centre, in degrees.
  double angle = std::atan2(sy - cy, sx - cx) * 180 / std::numbers::pi;
  // The sweep in counts: a scale that mirrors one axis turns the other way.
  const double turn = (m_sx < 0) != (m_sy < 0) ? -sweep : sweep;
  // A zero or positive sweep cuts nothing; only the position moves to the arc's end.
  if (sweep >= 0) {
    // Counterclockwise arcs are not cut; the pen goes on from the arc's end.
    if (sweep > 0)
      Note("AA", ImportReport::What::Skipped, "counterclockwise arc (positive sweep) not converted");
    const double a = (angle + turn) * std::numbers::pi / 180;
    m_x = UserX(cx + radius * std::cos(a));
    m_y = UserY(cy + radius * std::sin(a));
    return true;
  }
  if (!m_penDown) {
    // A pen-up arc only moves the pen: straight to its end at travel height.
    const double a = (angle + turn) * std::numbers::pi / 180;
    const double ex = core::RoundHalfEven(cx + radius * std::cos(a));
    const double ey = core::RoundHalfEven(cy + radius * std::sin(a));
    // Travel sets G 0; the previous G is put back so later moves keep their motion.
    const std::int16_t g = m_target.Move().G;
    if (!Travel(ToCount(ex), ToCount(ey))) return false;
    m_target.Move().G = g;
    m_x = UserX(ex);
    m_y = UserY(ey);
    return true;
  }
  NoteUnequalScale("AA");
  ImportMove& move = m_target.Move();
  const std::int16_t g = move.G;
  const std::int32_t z = move.Z;
  // The walk starts where the pen stands; where the last move ended
  // elsewhere (beside a circle), the tool goes there at travel height.
  if (move.X != ToCount(sx) || move.Y != ToCount(sy)) {
    if (!Travel(ToCount(sx), ToCount(sy))) return false;
  }
  if (!m_options.Lathe) m_target.Move().Z = PenDepth();
  // Clockwise in counts is counterclockwise on the mill's screen (G3);
  // the walk goes piece by piece up to the next of the circle's axis points.
  const bool clockwise = turn < 0;
  double remaining = std::abs(turn);
  double ex = sx;
  double ey = sy;
  bool walked = false;
  // Each piece ends at the next multiple of 90 degrees or where the sweep runs out, e.g. start 30
  // and turn -100: the first piece goes to 0, the second stops at -70; the 1e-9 keeps an angle
  // already on an axis from choosing that same axis.
  while (remaining > 0.1) {
    // An end within 10 counts of the centre on both axes stops the walk.
    if (std::abs(ex - cx) < 10 && std::abs(ey - cy) < 10) break;
    const double next =
        clockwise ? std::floor((angle - 1e-9) / 90) * 90 : std::ceil((angle + 1e-9) / 90) * 90;
    const double step = std::min(std::abs(next - angle), remaining);
    angle += clockwise ? -step : step;
    remaining -= step;
    const double a = angle * std::numbers::pi / 180;
    const std::int32_t x = ToCount(cx + radius * std::cos(a));
    const std::int32_t y = ToCount(cy + radius * std::sin(a));
    if (!EmitArc(clockwise ? 3 : 2, cx, cy, x, y)) return false;
    ex = x;
    ey = y;
    walked = true;
  }
  if (!walked) Note("AA", ImportReport::What::Skipped, "radius under 10 counts");
  m_x = UserX(ex);
  m_y = UserY(ey);
  ImportMove& after = m_target.Move();
  after.G = g;
  after.Z = z;
  return true;
}

bool Reader::Read(std::string& failure) {
  failure.clear();
  // The report's units are set to mm whatever the file uses.
  m_report.Format = "HPGL";
  m_report.Units = "mm";
  m_counted = m_begin;
  if (!FindStart()) {
    m_command = m_end;
    m_report.Note("IN", ImportReport::What::Skipped,
                  "no start command IN in the first 4096 characters: nothing read", {m_lineBreak ? 1 : 0});
    return true;
  }
  for (const char* q = m_begin; q < m_p; ++q) {
    // One note at most, however much text comes before IN.
    if (!std::isspace(static_cast<unsigned char>(*q))) {
      m_command = m_begin;
      Note("text before IN", ImportReport::What::Skipped, "before the start command");
      break;
    }
  }
  // The lathe's first move (G71 or G70) stands alone.
  if (m_options.Lathe && !Emit()) return false;
  // Progress is sent every ProgressEvery commands, at least every command.
  const long long every = std::max<long long>(1, m_options.ProgressEvery);
  const double size = static_cast<double>(m_end - m_begin);
  bool ok = true;
  for (;;) {
    while (m_p < m_end && !IsLetter(*m_p)) ++m_p;
    if (m_p == m_end) break;
    m_command = m_p;
    ++m_commandNumber;
    if (m_commandNumber % every == 0) m_target.Progress(static_cast<double>(m_p - m_begin) / size);
    // A letter not followed by a letter ends the import with a failure.
    if (m_p + 1 == m_end || !IsLetter(m_p[1])) {
      m_p = std::min(m_p + 2, m_end);
      failure = "Don't understand " + std::string(Mnemonic()) + "\nPlease send copy of HPGL file";
      Note(Mnemonic(), ImportReport::What::Skipped, "Don't understand: the import ended");
      return false;
    }
    const char a = Upper(m_p[0]);
    const char b = Upper(m_p[1]);
    const int index = Index(a, b);
    m_p += 2;
    const Command& command = kCommands.Entries[static_cast<std::size_t>(index)];
    // Counted before dispatch; each skipping branch takes the count back.
    ++m_converted[static_cast<std::size_t>(index)];
    switch (command.What) {
      case Op::IN: InitialState(); break;
      case Op::DF:
        // DF sets absolute mode and turns scaling off; P1 and P2 are kept.
        m_absolute = true;
        m_scaling = false;
        Rescale();
        break;
      case Op::IP: {
        // Missing values take these defaults, so IP without parameters restores them.
        double v[4] = {0, 0, 7100, 9600};
        for (double& value : v) Number(value);
        m_p1x = v[0];
        m_p1y = v[1];
        m_p2x = v[2];
        m_p2y = v[3];
        Rescale();
        break;
      }
      case Op::SC:
        if (!ScaleWindow()) --m_converted[static_cast<std::size_t>(index)];
        break;
      case Op::PU: {
        // Pen up: rapid motion at Z 0 for this and later pairs.
        ImportMove& move = m_target.Move();
        move.G = 0;
        move.Z = 0;
        m_penDown = false;
        ok = Pairs();
        break;
      }
      case Op::PD: {
        ImportMove& move = m_target.Move();
        // The lathe keeps its Z; the mill cuts at the pen's depth.
        move.G = 1;
        if (!m_options.Lathe) move.Z = PenDepth();
        m_penDown = true;
        ok = Pairs();
        break;
      }
      case Op::PA:
        m_absolute = true;
        ok = Pairs();
        break;
      case Op::PR:
        m_absolute = false;
        ok = Pairs();
        break;
      case Op::SP: {
        double n = 0;
        const bool given = Number(n);
        if (m_options.Lathe) {
          --m_converted[static_cast<std::size_t>(index)];
          Note("SP", ImportReport::What::Skipped, "pens are not used on the lathe");
        } else if (!given || n == 0) {
          --m_converted[static_cast<std::size_t>(index)];
          Note("SP", ImportReport::What::Skipped, "no pen (pen put away)");
        } else if (n < 1 || n > kHpglPens) {
          --m_converted[static_cast<std::size_t>(index)];
          Note("SP", ImportReport::What::Skipped, "no such pen (1 to 8): the current pen is kept");
        } else {
          ImportMove& move = m_target.Move();
          // Only a change of pen is written to the move; m_pen follows it for PenDepth.
          if (n != move.PenIndex) {
            move.PenIndex = static_cast<std::int16_t>(n);
            m_pen = static_cast<int>(n);
          }
        }
        break;
      }
      case Op::CI: ok = Circle(); break;
      case Op::AA: ok = Arc(); break;
      case Op::DT:
        --m_converted[static_cast<std::size_t>(index)];
        // DT takes the next character as the terminator unless it is ';', so "DT;" restores ETX.
        if (m_p < m_end && *m_p != ';') {
          m_labelEnd = *m_p++;
        } else {
          m_labelEnd = '\x03';
        }
        Note(Mnemonic(), ImportReport::What::Skipped, command.Why);
        SkipParameters();
        break;
      case Op::Label:
        --m_converted[static_cast<std::size_t>(index)];
        Note(Mnemonic(), ImportReport::What::Skipped, command.Why);
        SkipLabelText();
        break;
      case Op::Ignore:
        --m_converted[static_cast<std::size_t>(index)];
        Note(Mnemonic(), ImportReport::What::Skipped, command.Why);
        SkipParameters();
        break;
      case Op::Unknown:
        --m_converted[static_cast<std::size_t>(index)];
        failure = "Don't understand " + std::string(Mnemonic()) + "\nPlease send copy of HPGL file";
        Note(Mnemonic(), ImportReport::What::Skipped, "Don't understand: the import ended");
        return false;
    }
    if (!ok) return false;
  }
  return true;
}

bool Reader::Run(std::string& failure) {
  const bool ok = Read(failure);
  // What was converted is counted whatever the outcome.
  for (std::size_t k = 0; k < m_converted.size(); ++k) {
    if (m_converted[k] > 0) {
      const char kind[2] = {static_cast<char>('A' + k / 26), static_cast<char>('A' + k % 26)};
      m_report.Convert(std::string_view(kind, 2), m_converted[k]);
    }
  }
  // Full progress is sent only when the import succeeded.
  if (ok) m_target.Progress(1.0);
  return ok;
}

}  // namespace

bool ReadHpgl(std::string_view text, const HpglOptions& options, ImportTarget& target, std::string& failure) {
  // A new Reader per call, so plot and report state never pass from one text to the next.
  Reader reader(text, options, target);
  return reader.Run(failure);
}

HpglLatheSizes HpglLatheSizes::Open(const cnc::CncSettings& settings) {
  HpglLatheSizes sizes;
  // A zero stock size takes the default; each object size is the blank size less kObjectMargin.
  sizes.BlankRadius = settings.StockRadius() == 0 ? kDefaultStockRadius : settings.StockRadius();
  sizes.BlankLength = settings.StockLength() == 0 ? kDefaultStockLength : settings.StockLength();
  sizes.ObjectRadius = sizes.BlankRadius - kObjectMargin;
  sizes.ObjectLength = sizes.BlankLength - kObjectMargin;
  return sizes;
}

void HpglLatheSizes::Limit(double maxRadius, double maxLength) {
  // std::max keeps the upper bound at or above kMinimum, as clamp requires, even when the machine
  // maximum is smaller; the object is then kept within the blank.
  BlankRadius = std::clamp(BlankRadius, kMinimum, std::max(kMinimum, maxRadius));
  BlankLength = std::clamp(BlankLength, kMinimum, std::max(kMinimum, maxLength));
  ObjectRadius = std::clamp(ObjectRadius, kMinimum, BlankRadius);
  ObjectLength = std::clamp(ObjectLength, kMinimum, BlankLength);
}

void HpglLatheSizes::Apply(cnc::CncSettings& settings) const {
  const auto word = [](double counts) {
    // A count that ToInt16 cannot take is saturated at the int16 limit of its sign.
    return core::ToInt16(counts).value_or(static_cast<std::int16_t>(counts < 0 ? -32768 : 32767));
  };
  settings.StockRadius() = word(BlankRadius);
  settings.StockLength() = word(BlankLength);
  // The object radius goes to BlankY and the object length to BlankX.
  settings.BlankY = word(ObjectRadius);
  settings.BlankX = word(ObjectLength);
}

// 0.0075 per count with one decimal, e.g. 4000 counts gives "30.0".
std::string HpglLatheSizes::Text(double counts) { return core::FormatNumber(counts * 0.0075, "#0.0"); }

// The inverse of Text, e.g. "30" gives 4000 counts.
double HpglLatheSizes::FromText(std::string_view millimetres) { return core::Val(millimetres) / 0.0075; }

}  // namespace teska::imports
