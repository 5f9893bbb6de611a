#include "import/DxfReader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>

#include "cnc/ArcCentre.h"
#include "core/Numbers.h"

namespace teska::imports {

namespace {

constexpr double kCountsPerMillimetre = 400.0 / 3.0;
constexpr double kHalfPi = std::numbers::pi / 2.0;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

inline bool SameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (x == y) continue;
    if ((x | 0x20) != (y | 0x20) || (x | 0x20) < 'a' || (x | 0x20) > 'z') return false;
  }
  return true;
}

inline std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// The powers of ten a plain decimal is divided by.
constexpr double kTens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8, 1e9,
                            1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};

bool IsDecimalChar(char c) { return static_cast<unsigned>(c - '0') < 10 || c == '.' || c == '-' || c == '+'; }

// The groups of the file, one code line and one value line each.
class Groups {
 public:
  explicit Groups(std::string_view text)
      : m_begin(text.data()), m_p(text.data()), m_end(text.data() + text.size()), m_stop(m_end) {
    // The last character that cannot be part of a plain decimal: a decimal
    // read from before it ends at it at the latest. Values are read only
    // after a line end, so a text without one never reads from m_begin.
    while (m_stop > m_begin && IsDecimalChar(m_stop[-1])) --m_stop;
    if (m_stop > m_begin) --m_stop;
  }

  // False at the end of the text or at a code line that is not a number.
  bool Next() {
    // The code line: an integer between spaces, read as the line is walked;
    // most files write it in three columns.
    const char* p = m_p;
    if (p >= m_end) return false;
    // Every group is two lines.
    m_codeLine = m_line + 1;
    m_line += 2;
    // "  8", " 10" or "100".
    if (m_end - p > 4 && p[3] == '\n') {
      const auto c0 = static_cast<unsigned>(p[0] - '0');
      const auto c1 = static_cast<unsigned>(p[1] - '0');
      const auto c2 = static_cast<unsigned>(p[2] - '0');
      if (c2 < 10) {
        if (p[0] == ' ') {
          if (p[1] == ' ') {
            m_code = static_cast<int>(c2);
            return Value(p + 4);
          }
          if (c1 < 10) {
            m_code = static_cast<int>(c1 * 10 + c2);
            return Value(p + 4);
          }
        } else if (c0 < 10 && c1 < 10) {
          m_code = static_cast<int>(c0 * 100 + c1 * 10 + c2);
          return Value(p + 4);
        }
      }
    }
    while (p < m_end && (*p == ' ' || *p == '\t')) ++p;
    const bool negative = p < m_end && *p == '-';
    if (negative) ++p;
    const char* digits = p;
    int code = 0;
    while (p < m_end && static_cast<unsigned>(*p - '0') < 10 && p - digits < 9)
      code = code * 10 + (*p++ - '0');
    const bool number = p != digits;
    while (p < m_end && (*p == ' ' || *p == '\t' || *p == '\r')) ++p;
    if (!number || (p < m_end && *p != '\n')) {
      m_bad = true;
      return false;
    }
    m_code = negative ? -code : code;
    if (p >= m_end) {
      m_p = p;
      m_bad = true;
      return false;
    }
    return Value(p + 1);
  }

  // The value line from p, as written and trimmed. A plain decimal
  // ("-12.3456") that fills the line is read as the line is walked.
  bool Value(const char* p) {
    const char* start = p;
    m_hasNumber = false;
    if (p <= m_stop) {
      // Every run of sign, digits and point from here stops at m_stop at the
      // latest, so the walk needs no other bound.
      const char* q = p;
      const bool negative = *q == '-';
      if (*q == '-' || *q == '+') ++q;
      const char* digits = q;
      std::uint64_t whole = 0;
      AddDigits(q, whole);
      const char* point = q;
      long decimals = 0;
      if (*q == '.') {
        ++q;
        AddDigits(q, whole);
        decimals = q - point - 1;
      }
      const long count = (point - digits) + decimals;
      if (*q == '\n' && count > 0 && count <= 18) {
        const double d = static_cast<double>(whole) / kTens[decimals];
        m_number = negative ? -d : d;
        m_hasNumber = true;
        m_value = m_trimmed = std::string_view(start, static_cast<std::size_t>(q - start));
        m_p = q + 1;
        return true;
      }
      // Nothing before q ends the line.
      p = q;
    }
    const void* nl = std::memchr(p, '\n', static_cast<std::size_t>(m_end - p));
    p = nl ? static_cast<const char*>(nl) : m_end;
    const char* stop = p;
    while (stop > start && stop[-1] == '\r') --stop;
    m_value = std::string_view(start, static_cast<std::size_t>(stop - start));
    const char* first = start;
    const char* last = stop;
    // Spaces, tabs and carriage returns are all below the printable range.
    if (first < last && static_cast<unsigned char>(*first) <= ' ') {
      while (first < stop && (*first == ' ' || *first == '\t')) ++first;
    }
    if (last > first && static_cast<unsigned char>(last[-1]) <= ' ') {
      while (last > first && (last[-1] == ' ' || last[-1] == '\t' || last[-1] == '\r')) --last;
    }
    m_trimmed = std::string_view(first, static_cast<std::size_t>(last - first));
    m_p = p < m_end ? p + 1 : p;
    return true;
  }

  // Adds the run of digits at q to whole, two at a time, and steps past it;
  // the run must stop before the text ends.
  static void AddDigits(const char*& q, std::uint64_t& whole) {
    for (;;) {
      const auto a = static_cast<unsigned>(q[0] - '0');
      if (a >= 10) return;
      const auto b = static_cast<unsigned>(q[1] - '0');
      if (b >= 10) {
        whole = whole * 10 + a;
        ++q;
        return;
      }
      whole = whole * 100 + a * 10 + b;
      q += 2;
    }
  }

  int Code() const { return m_code; }
  // The value as written (only the line end removed) and trimmed.
  std::string_view Raw() const { return m_value; }
  std::string_view Value() const { return m_trimmed; }
  bool Is(std::string_view word) const { return SameWord(Value(), word); }
  double Number() const {
    if (m_hasNumber) return m_number;
    const std::string_view v = m_trimmed;
    // Plain decimals ("-12.3456") directly; anything else by the library.
    const char* p = v.data();
    const char* end = p + v.size();
    const bool negative = p < end && *p == '-';
    if (p < end && (*p == '-' || *p == '+')) ++p;
    const char* digits = p;
    std::uint64_t whole = 0;
    while (p < end && static_cast<unsigned>(*p - '0') < 10)
      whole = whole * 10 + static_cast<unsigned>(*p++ - '0');
    const char* point = p;
    if (p < end && *p == '.') {
      ++p;
      while (p < end && static_cast<unsigned>(*p - '0') < 10)
        whole = whole * 10 + static_cast<unsigned>(*p++ - '0');
    }
    const long decimals = p - point - (point < end ? 1 : 0);
    const long count = (point - digits) + (decimals > 0 ? decimals : 0);
    if (p == end && count > 0 && count <= 18) {
      const double d = static_cast<double>(whole) / kTens[decimals > 0 ? decimals : 0];
      return negative ? -d : d;
    }
    double d = 0;
    const char* first = v.data();
    if (!v.empty() && v.front() == '+') ++first;
    const auto [ptr, ec] = std::from_chars(first, v.data() + v.size(), d);
    if (ec != std::errc() || !std::isfinite(d)) return 0;
    return d;
  }
  long long LineNumber() const { return m_codeLine; }
  bool Bad() const { return m_bad; }
  double Fraction() const {
    return m_end == m_begin ? 1.0 : static_cast<double>(m_p - m_begin) / static_cast<double>(m_end - m_begin);
  }
  // Back to the start of the text.
  void Rewind() {
    m_p = m_begin;
    m_line = 0;
    m_bad = false;
  }

 private:
  const char* m_begin;
  const char* m_p;
  const char* m_end;
  // See the constructor.
  const char* m_stop;
  int m_code = 0;
  std::string_view m_value;
  std::string_view m_trimmed;
  // The value as a plain decimal, when it is one.
  double m_number = 0;
  bool m_hasNumber = false;
  long long m_line = 0;
  long long m_codeLine = 0;
  bool m_bad = false;
};

enum Kind : int {
  kUsed = -1,
  kRapid = 0,
  kLine = 1,
  kArc = 2,
  kArcBack = 3,
  kInsert = 65,
  kTextSet = 98,
  kText = 99
};

// One piece of geometry. Arcs keep their centre; G is the turn that takes the
// mill from the first end to the second.
struct Segment {
  int Kind = kLine;
  std::int32_t X1 = 0, Y1 = 0, X2 = 0, Y2 = 0, CX = 0, CY = 0;
  std::uint32_t Text = 0;  // into the reader's texts; 0 none
  long long Line = 0;

  void Reverse() {
    std::swap(X1, X2);
    std::swap(Y1, Y2);
    if (Kind == kArc) {
      Kind = kArcBack;
    } else if (Kind == kArcBack) {
      Kind = kArc;
    }
  }
};

// What an entity's groups gave.
enum class EType { Line, Arc, Circle, Polyline, Vertex, Seqend, Text, Insert, Other };

EType TypeOf(std::string_view word) {
  static constexpr std::pair<std::string_view, EType> kTypes[] = {
      {"LINE", EType::Line},         {"ARC", EType::Arc},       {"CIRCLE", EType::Circle},
      {"POLYLINE", EType::Polyline}, {"VERTEX", EType::Vertex}, {"SEQEND", EType::Seqend},
      {"TEXT", EType::Text},         {"INSERT", EType::Insert}};
  for (const auto& [name, type] : kTypes) {
    if (SameWord(name, word)) return type;
  }
  return EType::Other;
}

// The texts are views of the file's text.
struct Entity {
  EType Kind = EType::Other;
  std::string_view Type;
  long long Line = 0;
  std::string_view Layer;
  std::string_view Text;
  std::string_view Style;
  std::string_view Name;
  double X10 = 0, Y20 = 0, X11 = 0, Y21 = 0;
  double R40 = 0, W41 = 1, B42 = 0, A50 = 0, A51 = 0;
  int F70 = 0;
  bool Has11 = false;
};

struct Vertex {
  double X = 0, Y = 0, Bulge = 0;
};

// The drawing's segments by layer (one list on the lathe) and its blocks.
struct Drawing {
  std::vector<std::vector<Segment>> Layers;
  bool Stored = false;
  long long Unsupported = 0;
};

// The turn (2 or 3) whose centre, by the mill's arc table, is the arc's; the
// nearer one when neither is exact.
int TurnFor(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::int32_t cx,
            std::int32_t cy) {
  // Whole counts throughout, so the misses are exact.
  const std::int64_t i = std::abs(x1 - cx);
  const std::int64_t j = std::abs(y1 - cy);
  const std::int64_t a = static_cast<std::int64_t>(x1) - cx;
  const std::int64_t b = static_cast<std::int64_t>(y1) - cy;
  const bool right = x2 - x1 > 0;
  const bool up = y2 - y1 > 0;
  const cnc::ArcCentreSigns s2 = cnc::ArcCentreSignsFor(right, up, true);
  const cnc::ArcCentreSigns s3 = cnc::ArcCentreSignsFor(right, up, false);
  const std::int64_t miss2 = std::abs(a + s2.U * i) + std::abs(b + s2.V * j);
  const std::int64_t miss3 = std::abs(a + s3.U * i) + std::abs(b + s3.V * j);
  return miss3 < miss2 ? 3 : 2;
}

class Reader {
 public:
  Reader(std::string_view text, const DxfOptions& options, ImportTarget& target)
      : m_groups(text), m_options(options), m_target(target), m_report(target.Report()) {}

  DxfOutcome Run();

 private:
  // Coordinates.
  std::int32_t Coordinate(double drawing) const {
    // Rounded half to even as core::RoundHalfEven does, called here directly:
    // every coordinate of the file comes this way.
    double mm = std::nearbyint(drawing * m_unit * 10.0) / 10.0;
    if (mm < -240) return -32000;
    if (mm > 240) return 32000;
    return static_cast<std::int32_t>(std::nearbyint(mm * kCountsPerMillimetre));
  }
  // The turned-over y, placed on the blank (m_yOrigin).
  std::int32_t YOf(double drawing) const { return m_yOrigin - Coordinate(drawing); }

  bool FindHeaderUnits();
  bool ReadEntities(Drawing& drawing, bool block);
  void Store(Drawing& drawing, const Entity& e, std::vector<Vertex>& vertices, bool& polylineClosed,
             bool& inPolyline, std::size_t layer);
  void StoreArc(std::vector<Segment>& list, double cx, double cy, double r, double start, double end,
                long long line, const std::pair<std::int32_t, std::int32_t>* first = nullptr,
                const std::pair<std::int32_t, std::int32_t>* last = nullptr);
  void StoreLine(std::vector<Segment>& list, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                 std::int32_t y2, long long line);
  void StorePolyline(std::vector<Segment>& list, std::vector<Vertex>& vertices, bool closed, long long line);
  void StoreText(std::vector<Segment>& list, const Entity& e);
  std::optional<std::size_t> LayerOf(std::string_view name) const;
  int BlockNumber(std::string_view name);

  // Generation.
  // Inlined: the chaining's calls leave most of its words constant.
  [[gnu::always_inline]] inline bool Emit(int g, std::int32_t x, std::int32_t y, std::int32_t z,
                                          std::int32_t i = kNotGiven, std::int32_t j = kNotGiven,
                                          std::string_view comment = {}, long long line = 0);
  bool Chain(std::vector<Segment>& list, std::size_t layer, bool firstOfLayer);
  bool Others(std::vector<Segment>& list, std::size_t layer);
  bool MillProgram(Drawing& drawing);
  bool BlockSubroutine(std::size_t n);
  bool LatheProfile(Drawing& drawing, DxfOutcome& outcome);
  std::int32_t DepthOf(std::size_t layer) const {
    if (layer < m_options.Pens.size() && m_options.Pens[layer].Depth >= 0) return m_options.Pens[layer].Depth;
    return 400;
  }
  bool SeekEntities();
  bool SeekBlock(std::string_view name);
  // A number word (subroutine, orientation, font) as the program's unit
  // shows it: the block holds it in counts.
  std::int32_t Param(int value) {
    const double scale = m_target.Move().UnitScale;
    return static_cast<std::int32_t>(core::RoundHalfEven(value / (scale > 0 ? scale : 0.0075)));
  }

  Groups m_groups;
  const DxfOptions& m_options;
  ImportTarget& m_target;
  ImportReport& m_report;
  double m_unit = 1.0;
  // The texts of the segments (texts and insertions); 0 is none.
  std::vector<std::string> m_texts{std::string()};
  std::uint32_t AddText(std::string_view text) {
    m_texts.emplace_back(text);
    return static_cast<std::uint32_t>(m_texts.size() - 1);
  }
  // Entities converted, by type, into the report at the end.
  long long m_converted[static_cast<int>(EType::Other) + 1] = {};
  std::int32_t m_yOrigin = 0;
  std::vector<std::string> m_blocks;
  // Groups read until progress is next reported (every ProgressEvery
  // groups; never when that is 0).
  unsigned long long ProgressPeriod() const {
    const long long every = m_options.ProgressEvery;
    return every < 0 ? 0ULL - static_cast<unsigned long long>(every) : static_cast<unsigned long long>(every);
  }
  unsigned long long m_untilProgress = ProgressPeriod();
  // Incremental output (block subroutines): the absolute point the last move
  // reached, and where moves are measured from.
  bool m_incremental = false;
  std::int32_t m_px = 0, m_py = 0, m_pz = 0;
  std::int32_t m_cx = 0, m_cy = 0;  // current point of the chaining
  bool m_refused = false;
};

bool Reader::FindHeaderUnits() {
  // $INSUNITS in the header: 1 inches, 4 millimetres; anything else (or none)
  // is taken as millimetres.
  m_groups.Rewind();
  bool header = false;
  bool last0Section = false;
  bool wantUnits = false;
  while (m_groups.Next()) {
    const int code = m_groups.Code();
    if (code == 0) {
      if (header && m_groups.Is("ENDSEC")) break;
      last0Section = m_groups.Is("SECTION");
      continue;
    }
    if (code == 2 && last0Section) {
      header = m_groups.Is("HEADER");
      last0Section = false;
      if (!header) break;
      continue;
    }
    if (!header) continue;
    if (code == 9) {
      wantUnits = m_groups.Is("$INSUNITS");
      continue;
    }
    if (wantUnits && code == 70) {
      const int units = static_cast<int>(m_groups.Number());
      if (units == 1) {
        m_unit = 25.4;
        m_report.Units = "inch";
      } else if (units == 4) {
        m_report.Units = "mm";
      }
      wantUnits = false;
    }
  }
  if (m_report.Units.empty()) m_report.Units = "assumed mm";
  return true;
}

std::optional<std::size_t> Reader::LayerOf(std::string_view name) const {
  if (m_options.Lathe) return 0;
  const std::string_view wanted = Trim(name);
  // Written as the table writes it, mostly.
  for (std::size_t n = 0; n < m_options.Layers.size(); ++n) {
    if (m_options.Layers[n] == wanted) return n;
  }
  for (std::size_t n = 0; n < m_options.Layers.size(); ++n) {
    if (SameWord(m_options.Layers[n], wanted)) return n;
  }
  return std::nullopt;
}

int Reader::BlockNumber(std::string_view name) {
  const std::string_view trimmed = Trim(name);
  for (std::size_t n = 0; n < m_blocks.size(); ++n) {
    if (SameWord(m_blocks[n], trimmed)) return static_cast<int>(n + 1);
  }
  m_blocks.emplace_back(trimmed);
  return static_cast<int>(m_blocks.size());
}

void Reader::StoreLine(std::vector<Segment>& list, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                       std::int32_t y2, long long line) {
  Segment s;
  s.Kind = kLine;
  s.X1 = x1;
  s.Y1 = y1;
  s.X2 = x2;
  s.Y2 = y2;
  s.Line = line;
  if (!(x2 > x1)) s.Reverse();
  list.push_back(std::move(s));
}

void Reader::StoreArc(std::vector<Segment>& list, double cx, double cy, double r, double start, double end,
                      long long line, const std::pair<std::int32_t, std::int32_t>* first,
                      const std::pair<std::int32_t, std::int32_t>* last) {
  // The centre as a coordinate; the pieces' ends on the circle about it, each
  // taken to one decimal place as the file's coordinates are.
  const std::int32_t ccx = Coordinate(cx);
  const std::int32_t ccy = YOf(cy);
  start = std::fmod(start, kTwoPi);
  if (start < 0) start += kTwoPi;
  end = std::fmod(end, kTwoPi);
  if (end < 0) end += kTwoPi;
  if (end <= start + 1e-12) end += kTwoPi;
  // The quarter points lie on the axes through the centre.
  const auto point = [&](double a) {
    const double quarter = a / kHalfPi;
    const double whole = std::nearbyint(quarter);
    double c = 0, s = 0;
    if (std::abs(quarter - whole) < 1e-12) {
      static constexpr double kCos[] = {1, 0, -1, 0};
      static constexpr double kSin[] = {0, 1, 0, -1};
      const int q = static_cast<int>(static_cast<long long>(whole) & 3);
      c = kCos[q];
      s = kSin[q];
    } else {
      c = std::cos(a);
      s = std::sin(a);
    }
    return std::pair<std::int32_t, std::int32_t>{Coordinate(cx + r * c), YOf(cy + r * s)};
  };
  double a = start;
  std::pair<std::int32_t, std::int32_t> from = first ? *first : point(a);
  while (a < end - 1e-9) {
    double next = (std::floor(a / kHalfPi + 1e-9) + 1.0) * kHalfPi;
    const bool lastPiece = next >= end - 1e-9;
    if (lastPiece) next = end;
    const std::pair<std::int32_t, std::int32_t> to = lastPiece && last ? *last : point(next);
    Segment s;
    s.X1 = from.first;
    s.Y1 = from.second;
    s.X2 = to.first;
    s.Y2 = to.second;
    s.CX = ccx;
    s.CY = ccy;
    s.Line = line;
    // Left end first; the turn is found when the piece is cut (the one the
    // mill's table resolves from the end it is cut from).
    s.Kind = kArc;
    if (!(s.X2 > s.X1)) s.Reverse();
    list.push_back(s);
    a = next;
    from = to;
  }
}

void Reader::StorePolyline(std::vector<Segment>& list, std::vector<Vertex>& vertices, bool closed,
                           long long line) {
  if (closed && !vertices.empty()) vertices.push_back(vertices.front());
  for (std::size_t n = 1; n < vertices.size(); ++n) {
    const Vertex& p = vertices[n - 1];
    const Vertex& q = vertices[n];
    const std::pair<std::int32_t, std::int32_t> a{Coordinate(p.X), YOf(p.Y)};
    const std::pair<std::int32_t, std::int32_t> b{Coordinate(q.X), YOf(q.Y)};
    if (p.Bulge == 0) {
      StoreLine(list, a.first, a.second, b.first, b.second, line);
      continue;
    }
    // The bulge is the tangent of a quarter of the included angle; positive
    // turns counter-clockwise from p to q.
    const double dx = q.X - p.X;
    const double dy = q.Y - p.Y;
    const double chord = std::hypot(dx, dy);
    if (chord == 0) continue;
    const double half = chord / 2.0;
    const double b2 = p.Bulge;
    const double r = std::abs(half / std::sin(2.0 * std::atan(b2)));
    const double h = half * (1.0 - b2 * b2) / (2.0 * b2);  // towards the left of p→q
    const double cx = (p.X + q.X) / 2.0 - dy / chord * h;
    const double cy = (p.Y + q.Y) / 2.0 + dx / chord * h;
    const double ap = std::atan2(p.Y - cy, p.X - cx);
    const double aq = std::atan2(q.Y - cy, q.X - cx);
    if (b2 > 0) {
      StoreArc(list, cx, cy, r, ap, aq, line, &a, &b);
    } else {
      StoreArc(list, cx, cy, r, aq, ap, line, &b, &a);
    }
  }
  vertices.clear();
}

void Reader::StoreText(std::vector<Segment>& list, const Entity& e) {
  if (Trim(e.Text).empty()) return;
  int orientation = 1;
  const double rotation = std::fmod(std::fmod(e.A50, 360.0) + 360.0, 360.0);
  if (std::abs(rotation - 90) < 0.5) {
    orientation = 4;
  } else if (std::abs(rotation - 180) < 0.5) {
    orientation = 3;
  } else if (std::abs(rotation - 270) < 0.5) {
    orientation = 2;
  } else if (rotation > 0.5 && rotation < 359.5) {
    m_report.Note("TEXT", ImportReport::What::Approximated,
                  "rotation taken to the nearest of 0, 90, 180, 270", {e.Line});
    orientation = static_cast<int>(std::lround(rotation / 90.0)) % 4;
    orientation = orientation == 0 ? 1 : orientation == 1 ? 4 : orientation == 2 ? 3 : 2;
  }
  int font = DxfStyleFont(e.Style);
  if (font == 0) font = 1;
  const bool sideways = orientation == 2 || orientation == 4;
  // The height is in drawing units like every other length.
  const int height = static_cast<int>(core::RoundHalfEven(e.R40 * m_unit * kCountsPerMillimetre));
  std::string error;
  std::optional<DxfTextSize> size;
  if (m_options.MeasureText) size = m_options.MeasureText(e.Text, font, orientation, height, error);
  if (!size) {
    m_report.Note("TEXT", ImportReport::What::Skipped,
                  error.empty() ? std::string("cannot be laid out") : "cannot be laid out: " + error,
                  {e.Line});
    return;
  }
  double w = size->Width;
  double h = size->Height;
  if (sideways) std::swap(w, h);
  Segment set;
  set.Kind = kTextSet;
  set.X1 = orientation;
  set.Y1 = font;
  set.Text = AddText(e.Text);
  set.Line = e.Line;
  list.push_back(set);
  Segment text;
  text.Kind = kText;
  text.X1 = Coordinate(e.X10) + static_cast<std::int32_t>(core::RoundHalfEven(w / 2.0 * e.W41));
  text.Y1 = YOf(e.Y20) - static_cast<std::int32_t>(core::RoundHalfEven(h / 2.0));
  std::int32_t width = e.W41 != 1 ? static_cast<std::int32_t>(core::RoundHalfEven(w * e.W41)) : kNotGiven;
  std::int32_t tall = height;
  if (sideways) std::swap(width, tall);
  text.X2 = width;
  text.Y2 = tall;
  text.Text = set.Text;
  text.Line = e.Line;
  list.push_back(std::move(text));
  ++m_converted[static_cast<int>(EType::Text)];
}

void Reader::Store(Drawing& drawing, const Entity& e, std::vector<Vertex>& vertices, bool& polylineClosed,
                   bool& inPolyline, std::size_t layer) {
  std::vector<Segment>& list = drawing.Layers[layer];
  const std::size_t before = list.size();
  const EType t = e.Kind;
  if (t == EType::Line) {
    StoreLine(list, Coordinate(e.X10), YOf(e.Y20), Coordinate(e.X11), YOf(e.Y21), e.Line);
    ++m_converted[static_cast<int>(t)];
  } else if (t == EType::Arc || t == EType::Circle) {
    if (e.R40 <= 0) {
      m_report.Note(Upper(e.Type), ImportReport::What::Skipped, "radius 0", {e.Line});
      return;
    }
    const bool circle = t == EType::Circle;
    const double start = circle ? 0.0 : e.A50 * std::numbers::pi / 180.0;
    const double end = circle ? kTwoPi : e.A51 * std::numbers::pi / 180.0;
    StoreArc(list, e.X10, e.Y20, e.R40, start, end, e.Line);
    ++m_converted[static_cast<int>(t)];
  } else if (t == EType::Polyline) {
    inPolyline = true;
    polylineClosed = (e.F70 & 1) != 0;
    vertices.clear();
    return;
  } else if (t == EType::Vertex) {
    if (inPolyline && (e.F70 & 16) == 0) vertices.push_back({e.X10, e.Y20, e.B42});
    return;
  } else if (t == EType::Seqend) {
    if (inPolyline) {
      StorePolyline(list, vertices, polylineClosed, e.Line);
      ++m_converted[static_cast<int>(EType::Polyline)];
    }
    inPolyline = false;
  } else if (t == EType::Text) {
    StoreText(list, e);
  } else if (t == EType::Insert) {
    Segment s;
    s.Kind = kInsert;
    s.X1 = Coordinate(e.X10);
    s.Y1 = YOf(e.Y20);
    s.X2 = BlockNumber(e.Name);
    s.Text = AddText("Insert " + std::string(Trim(e.Name)));
    s.Line = e.Line;
    list.push_back(std::move(s));
    ++m_converted[static_cast<int>(t)];
  }
  if (list.size() > before) drawing.Stored = true;
}

bool Reader::ReadEntities(Drawing& drawing, bool block) {
  Entity e;
  bool open = false;
  bool inPolyline = false;
  bool closed = false;
  std::size_t polylineLayer = 0;
  std::vector<Vertex> vertices;
  const auto finish = [&]() -> bool {
    if (!open) return true;
    open = false;
    const EType t = e.Kind;
    const bool textOrInsert = t == EType::Text || t == EType::Insert;
    if (t == EType::Other || (m_options.Lathe && textOrInsert)) {
      ++drawing.Unsupported;
      m_report.Note(Upper(e.Type), ImportReport::What::Skipped,
                    textOrInsert ? "not used in a lathe profile" : "not supported", {e.Line});
      return true;
    }
    std::size_t layer = 0;
    if (t == EType::Vertex || t == EType::Seqend) {
      layer = polylineLayer;
    } else {
      const std::optional<std::size_t> found = LayerOf(e.Layer);
      if (!found) return false;
      layer = *found;
      if (t == EType::Polyline) polylineLayer = layer;
    }
    Store(drawing, e, vertices, closed, inPolyline, layer);
    return true;
  };
  while (m_groups.Next()) {
    if (--m_untilProgress == 0) {
      m_untilProgress = ProgressPeriod();
      m_target.Progress(m_groups.Fraction());
    }
    const int code = m_groups.Code();
    if (code == 0) {
      if (!finish()) {
        return false;
      }
      if (m_groups.Is("ENDSEC") || (block && m_groups.Is("ENDBLK")) || m_groups.Is("EOF")) return true;
      e = Entity();
      e.Type = m_groups.Value();
      e.Kind = TypeOf(e.Type);
      e.Line = m_groups.LineNumber();
      open = true;
      continue;
    }
    if (!open) continue;
    switch (code) {
      case 1: e.Text = m_groups.Raw(); break;
      case 2: e.Name = m_groups.Value(); break;
      case 7: e.Style = m_groups.Value(); break;
      case 8: e.Layer = m_groups.Value(); break;
      case 10: e.X10 = m_groups.Number(); break;
      case 20: e.Y20 = m_groups.Number(); break;
      case 11:
        e.X11 = m_groups.Number();
        e.Has11 = true;
        break;
      case 21: e.Y21 = m_groups.Number(); break;
      case 40: e.R40 = m_groups.Number(); break;
      case 41: e.W41 = m_groups.Number(); break;
      case 42: e.B42 = m_groups.Number(); break;
      case 50: e.A50 = m_groups.Number(); break;
      case 51: e.A51 = m_groups.Number(); break;
      case 70: e.F70 = static_cast<int>(m_groups.Number()); break;
      default: break;  // read and not used
    }
  }
  return finish();
}

bool Reader::SeekEntities() {
  m_groups.Rewind();
  bool section = false;
  while (m_groups.Next()) {
    if (m_groups.Code() == 0) {
      section = m_groups.Is("SECTION");
      continue;
    }
    if (section && m_groups.Code() == 2 && m_groups.Is("ENTITIES")) return true;
    section = false;
  }
  return false;
}

bool Reader::SeekBlock(std::string_view name) {
  m_groups.Rewind();
  bool inBlock = false;
  while (m_groups.Next()) {
    if (m_groups.Code() == 0) {
      // A block's name is among its own groups, before its first entity.
      inBlock = m_groups.Is("BLOCK");
      continue;
    }
    if (inBlock && m_groups.Code() == 2 && SameWord(m_groups.Value(), name)) return true;
  }
  return false;
}

inline bool Reader::Emit(int g, std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t i,
                         std::int32_t j, std::string_view comment, long long line) {
  ImportMove& m = m_target.Move();
  m.G = static_cast<std::int16_t>(g);
  if (m_incremental) {
    m.X = x == kNotGiven ? kNotGiven : x - m_px;
    m.Y = y == kNotGiven ? kNotGiven : y - m_py;
    m.Z = z == kNotGiven ? kNotGiven : z - m_pz;
    if (x != kNotGiven) m_px = x;
    if (y != kNotGiven) m_py = y;
    if (z != kNotGiven) m_pz = z;
  } else {
    m.X = x;
    m.Y = y;
    m.Z = z;
  }
  m.I = i;
  m.J = j;
  if (!comment.empty()) m_target.Comment(comment);
  if (line != 0) m_target.At({line});
  if (!m_target.Emit()) {
    m_refused = true;
    return false;
  }
  return true;
}

// Picks segments nearest first: |dx| + |dy| from the current point to either
// end, from a start of 64000; an end at distance 0 is taken at once; the
// earlier segment wins a tie. A grid of buckets over the ends finds the same
// segment as a scan of the whole list would.
class NearestEnds {
 public:
  explicit NearestEnds(const std::vector<Segment>& list) : m_list(list), m_done(list.size(), 1) {
    m_left.reserve(list.size());
    for (std::size_t n = 0; n < list.size(); ++n) {
      if (IsCut(list[n])) {
        m_left.push_back(static_cast<std::uint32_t>(n));
        m_done[n] = 0;
      }
    }
    m_remaining = m_left.size();
    m_where.resize(2 * list.size());
    Rebuild();
  }

  static bool IsCut(const Segment& s) { return s.Kind == kLine || s.Kind == kArc || s.Kind == kArcBack; }
  bool Empty() const { return m_remaining == 0; }

  // The segment to cut next from (x, y): its index, or the first left when
  // every end is 64000 or more away.
  std::size_t Pick(std::int32_t x, std::int32_t y) {
    if (m_remaining * 4 < m_indexed && m_indexed > 64) Rebuild();
    Best best{64000, 2 * m_list.size()};
    const int qx = CellX(x);
    const int qy = CellY(y);
    const Cell* cells = m_cells.data();
    Look(cells[static_cast<std::size_t>(qy) * static_cast<std::size_t>(m_nx) + static_cast<std::size_t>(qx)],
         x, y, best);
    // How far the rows above and below the rings searched so far, and the
    // columns either side of them, lie from (x, y): each ring further out
    // adds a cell to each. Every end in a ring and beyond is at least as far
    // as the nearest of them.
    const std::int64_t cell = m_cell;
    std::int64_t above = y - (m_minY + static_cast<std::int64_t>(qy) * cell) + 1;
    std::int64_t below = m_minY + static_cast<std::int64_t>(qy + 1) * cell - y;
    std::int64_t left = x - (m_minX + static_cast<std::int64_t>(qx) * cell) + 1;
    std::int64_t right = m_minX + static_cast<std::int64_t>(qx + 1) * cell - x;
    const int reach = std::max(m_nx, m_ny);
    for (int ring = 1; ring <= reach && best.Distance != 0; ++ring) {
      if (std::min(std::min(above, below), std::min(left, right)) > best.Distance) break;
      above += cell;
      below += cell;
      left += cell;
      right += cell;
      // The rows above and below, whole; the columns either side between them.
      const int x0 = std::max(0, qx - ring);
      const int x1 = std::min(m_nx - 1, qx + ring);
      if (qy - ring >= 0)
        LookAlong(cells + static_cast<std::ptrdiff_t>(qy - ring) * m_nx + x0, 1, x1 - x0, x, y, best);
      if (qy + ring < m_ny)
        LookAlong(cells + static_cast<std::ptrdiff_t>(qy + ring) * m_nx + x0, 1, x1 - x0, x, y, best);
      const int y0 = std::max(0, qy - ring + 1);
      const int y1 = std::min(m_ny - 1, qy + ring - 1);
      if (qx - ring >= 0)
        LookAlong(cells + static_cast<std::ptrdiff_t>(y0) * m_nx + qx - ring, m_nx, y1 - y0, x, y, best);
      if (qx + ring < m_nx)
        LookAlong(cells + static_cast<std::ptrdiff_t>(y0) * m_nx + qx + ring, m_nx, y1 - y0, x, y, best);
    }
    std::size_t found = best.End / 2;
    if (found == m_list.size()) {
      // Nothing within reach: the earliest segment left.
      for (const std::uint32_t n : m_left) {
        if (!m_done[n]) {
          found = n;
          break;
        }
      }
    }
    return found;
  }

  void Done(std::size_t n) {
    if (m_done[n]) return;
    m_done[n] = 1;
    --m_remaining;
    Remove(static_cast<std::uint32_t>(2 * n));
    Remove(static_cast<std::uint32_t>(2 * n + 1));
  }

 private:
  // One end: its point and its number (segment n's ends are 2n and 2n + 1).
  struct End {
    std::int32_t X, Y;
    std::uint32_t Id;
  };
  // The ends of a cell not yet cut are m_ends[Start .. Start + Count).
  struct Cell {
    std::uint32_t Start, Count;
  };
  // The nearest end so far; of ends equally near, the one numbered lowest,
  // which is an end of the earliest segment.
  struct Best {
    std::int64_t Distance;
    std::size_t End;
  };

  // Looks into the cells from first on, `step` apart, `more` after the first.
  void LookAlong(const Cell* first, std::ptrdiff_t step, int more, std::int32_t x, std::int32_t y,
                 Best& best) const {
    for (const Cell* c = first; more >= 0; --more, c += step) {
      if (c->Count != 0) Look(*c, x, y, best);
    }
  }

  void Look(const Cell& cell, std::int32_t x, std::int32_t y, Best& best) const {
    const End* e = m_ends.data() + cell.Start;
    const End* stop = e + cell.Count;
    for (; e != stop; ++e) {
      const std::int64_t d =
          std::abs(static_cast<std::int64_t>(e->X) - x) + std::abs(static_cast<std::int64_t>(e->Y) - y);
      if (d < best.Distance || (d == best.Distance && e->Id < best.End)) {
        best.Distance = d;
        best.End = e->Id;
      }
    }
  }

  // Takes an end out of its cell; the cell's last end fills its place.
  void Remove(std::uint32_t id) {
    Where& w = m_where[id];
    Cell& cell = m_cells[w.Cell];
    const std::uint32_t last = cell.Start + --cell.Count;
    const std::uint32_t at = w.At;
    if (at != last) {
      m_ends[at] = m_ends[last];
      m_where[m_ends[at].Id].At = at;
    }
  }

  int CellX(std::int32_t x) const {
    return static_cast<int>(
        std::clamp<std::int64_t>((static_cast<std::int64_t>(x) - m_minX) / m_cell, 0, m_nx - 1));
  }
  int CellY(std::int32_t y) const {
    return static_cast<int>(
        std::clamp<std::int64_t>((static_cast<std::int64_t>(y) - m_minY) / m_cell, 0, m_ny - 1));
  }

  void Rebuild() {
    std::size_t kept = 0;
    for (const std::uint32_t n : m_left) {
      if (!m_done[n]) m_left[kept++] = n;
    }
    m_left.resize(kept);
    m_indexed = kept;
    std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (!m_left.empty()) {
      const Segment& s = m_list[m_left.front()];
      x0 = x1 = s.X1;
      y0 = y1 = s.Y1;
    }
    for (const std::uint32_t n : m_left) {
      const Segment& s = m_list[n];
      x0 = std::min({x0, s.X1, s.X2});
      x1 = std::max({x1, s.X1, s.X2});
      y0 = std::min({y0, s.Y1, s.Y2});
      y1 = std::max({y1, s.Y1, s.Y2});
    }
    const std::int64_t minX = x0, minY = y0, maxX = x1, maxY = y1;
    m_minX = minX;
    m_minY = minY;
    // About one end a cell, at most 1024 cells a side.
    const double ends = std::max(1.0, static_cast<double>(2 * kept));
    const double area = static_cast<double>(maxX - minX + 1) * static_cast<double>(maxY - minY + 1);
    m_cell = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(std::sqrt(area / ends))));
    m_cell = std::max({m_cell, (maxX - minX) / 1024 + 1, (maxY - minY) / 1024 + 1});
    m_nx = static_cast<int>((maxX - minX) / m_cell + 1);
    m_ny = static_cast<int>((maxY - minY) / m_cell + 1);
    const std::size_t cells = static_cast<std::size_t>(m_nx) * static_cast<std::size_t>(m_ny);
    // Counted by cell, then laid out cell after cell.
    m_cells.assign(cells, Cell{0, 0});
    for (const std::uint32_t n : m_left) {
      const Segment& s = m_list[n];
      // Every end lies inside the grid.
      const auto c1 = static_cast<std::uint32_t>((s.Y1 - m_minY) / m_cell * m_nx + (s.X1 - m_minX) / m_cell);
      const auto c2 = static_cast<std::uint32_t>((s.Y2 - m_minY) / m_cell * m_nx + (s.X2 - m_minX) / m_cell);
      m_where[2 * n].Cell = c1;
      m_where[2 * n + 1].Cell = c2;
      ++m_cells[c1].Count;
      ++m_cells[c2].Count;
    }
    std::uint32_t start = 0;
    for (Cell& c : m_cells) {
      c.Start = start;
      start += c.Count;
      c.Count = 0;
    }
    m_ends.resize(2 * kept);
    for (const std::uint32_t n : m_left) {
      const Segment& s = m_list[n];
      Where& w1 = m_where[2 * n];
      Cell& c1 = m_cells[w1.Cell];
      w1.At = c1.Start + c1.Count++;
      m_ends[w1.At] = {s.X1, s.Y1, 2 * n};
      Where& w2 = m_where[2 * n + 1];
      Cell& c2 = m_cells[w2.Cell];
      w2.At = c2.Start + c2.Count++;
      m_ends[w2.At] = {s.X2, s.Y2, 2 * n + 1};
    }
  }

  // Where an end is: its cell and its place in m_ends.
  struct Where {
    std::uint32_t Cell = 0, At = 0;
  };

  const std::vector<Segment>& m_list;
  std::vector<std::uint8_t> m_done;
  // The segments not cut when the grid was last laid out, in order.
  std::vector<std::uint32_t> m_left;
  std::size_t m_remaining = 0;
  std::size_t m_indexed = 0;
  std::vector<End> m_ends;
  std::vector<Cell> m_cells;
  std::vector<Where> m_where;
  std::int64_t m_minX = 0, m_minY = 0, m_cell = 1;
  int m_nx = 1, m_ny = 1;
};

bool Reader::Chain(std::vector<Segment>& list, std::size_t layer, bool /*firstOfLayer*/) {
  // Pieces whose two ends coincide are not cut.
  for (Segment& s : list) {
    if (NearestEnds::IsCut(s) && s.X1 == s.X2 && s.Y1 == s.Y2) {
      m_report.Note(s.Kind == kLine ? "LINE" : "ARC", ImportReport::What::Skipped, "its two ends coincide",
                    {s.Line});
      s.Kind = kUsed;
    }
  }
  NearestEnds ends(list);
  if (ends.Empty()) return true;
  const std::int32_t depth = DepthOf(layer);
  // The pen of the layer.
  m_target.Move().PenIndex = static_cast<std::int16_t>(layer + 1);
  if (!Emit(0, m_cx, m_cy, 0)) return false;
  while (!ends.Empty()) {
    const std::size_t n = ends.Pick(m_cx, m_cy);
    Segment& s = list[n];
    ends.Done(n);
    const std::int64_t d1 =
        std::abs(static_cast<std::int64_t>(s.X1) - m_cx) + std::abs(static_cast<std::int64_t>(s.Y1) - m_cy);
    const std::int64_t d2 =
        std::abs(static_cast<std::int64_t>(s.X2) - m_cx) + std::abs(static_cast<std::int64_t>(s.Y2) - m_cy);
    if (d2 < d1) s.Reverse();
    if (s.X1 != m_cx || s.Y1 != m_cy) {
      if (!Emit(0, m_cx, m_cy, 0) || !Emit(0, s.X1, s.Y1, 0) || !Emit(1, s.X1, s.Y1, depth)) return false;
    }
    const bool arc = s.Kind == kArc || s.Kind == kArcBack;
    const int g = arc ? TurnFor(s.X1, s.Y1, s.X2, s.Y2, s.CX, s.CY) : 1;
    if (!Emit(g, s.X2, s.Y2, depth, arc ? std::abs(s.X1 - s.CX) : kNotGiven,
              arc ? std::abs(s.Y1 - s.CY) : kNotGiven, m_texts[s.Text], s.Line))
      return false;
    m_cx = s.X2;
    m_cy = s.Y2;
    s.Kind = kUsed;
  }
  return true;
}

bool Reader::Others(std::vector<Segment>& list, std::size_t layer) {
  const std::int32_t depth = DepthOf(layer);
  for (const Segment& s : list) {
    switch (s.Kind) {
      case kInsert:
        m_target.Move().PenIndex = static_cast<std::int16_t>(layer + 1);
        if (!Emit(0, s.X1, s.Y1, 0)) return false;
        m_cx = s.X1;
        m_cy = s.Y1;
        if (m_incremental) {
          // A call moves nothing: the subroutine comes back where it began.
          ImportMove& m = m_target.Move();
          m.G = 65;
          m.X = Param(s.X2);
          m.Y = m.Z = m.I = m.J = kNotGiven;
          m_target.Comment(m_texts[s.Text]);
          if (!m_target.Emit()) return (m_refused = true, false);
        } else if (!Emit(65, Param(s.X2), kNotGiven, kNotGiven, kNotGiven, kNotGiven, m_texts[s.Text],
                         s.Line)) {
          return false;
        }
        break;
      case kTextSet: {
        ImportMove& m = m_target.Move();
        m.G = 98;
        m.X = Param(s.X1);
        m.Y = Param(s.Y1);
        m.Z = m.I = m.J = kNotGiven;
        m_target.Comment(m_texts[s.Text]);
        m_target.At({s.Line});
        if (!m_target.Emit()) return (m_refused = true, false);
        break;
      }
      case kText: {
        m_target.Move().PenIndex = static_cast<std::int16_t>(layer + 1);
        if (!Emit(0, s.X1, s.Y1, 0)) return false;
        m_cx = s.X1;
        m_cy = s.Y1;
        // The engraving's size; the text goes with it, as the engraving
        // takes its text from its own block.
        ImportMove& m = m_target.Move();
        m.G = 99;
        m.X = s.X2;
        m.Y = s.Y2;
        if (m_incremental) {
          m.Z = depth - m_pz;
          m_pz = depth;
        } else {
          m.Z = depth;
        }
        m.I = m.J = kNotGiven;
        m_target.Comment(m_texts[s.Text]);
        if (!m_target.Emit()) return (m_refused = true, false);
        if (m_incremental) {
          ImportMove& up = m_target.Move();
          up.G = 0;
          up.X = up.Y = kNotGiven;
          up.Z = -m_pz;
          up.I = up.J = kNotGiven;
          m_pz = 0;
          if (!m_target.Emit()) return (m_refused = true, false);
        }
        break;
      }
      default: break;
    }
  }
  return true;
}

bool Reader::MillProgram(Drawing& drawing) {
  m_cx = m_options.RobotLoad ? m_options.LoadPointX : 0;
  m_cy = m_options.RobotLoad ? m_options.LoadPointY : 0;
  for (std::size_t layer = 0; layer < drawing.Layers.size(); ++layer) {
    if (!Chain(drawing.Layers[layer], layer, true)) return false;
  }
  for (std::size_t layer = 0; layer < drawing.Layers.size(); ++layer) {
    if (!Others(drawing.Layers[layer], layer)) return false;
  }
  return true;
}

bool Reader::BlockSubroutine(std::size_t n) {
  const std::string name = m_blocks[n];
  if (!SeekBlock(name)) {
    m_report.Note("INSERT", ImportReport::What::Skipped, "block " + name + " is not in the file", {0});
    return true;
  }
  Drawing block;
  block.Layers.resize(m_options.Layers.size());
  // Relative to the insertion point: no placing on the blank.
  m_yOrigin = 0;
  if (!ReadEntities(block, true)) return false;
  ImportMove& define = m_target.Move();
  define.G = 28;
  define.X = Param(static_cast<int>(n + 1));
  define.Y = define.Z = define.I = define.J = kNotGiven;
  m_target.Comment("Define " + name);
  if (!m_target.Emit()) return (m_refused = true, false);
  ImportMove& incremental = m_target.Move();
  incremental.G = 91;
  incremental.X = incremental.Y = incremental.Z = kNotGiven;
  if (!m_target.Emit()) return (m_refused = true, false);
  m_incremental = true;
  m_px = m_py = m_pz = 0;
  m_cx = m_cy = 0;
  bool ok = true;
  for (std::size_t layer = 0; ok && layer < block.Layers.size(); ++layer)
    ok = Chain(block.Layers[layer], layer, true);
  for (std::size_t layer = 0; ok && layer < block.Layers.size(); ++layer)
    ok = Others(block.Layers[layer], layer);
  m_incremental = false;
  if (!ok) return false;
  ImportMove& back = m_target.Move();
  back.G = 0;
  back.X = -m_px;
  back.Y = -m_py;
  back.Z = -m_pz;
  back.I = back.J = kNotGiven;
  if (!m_target.Emit()) return (m_refused = true, false);
  ImportMove& end = m_target.Move();
  end.G = 5;
  end.X = end.Y = end.Z = kNotGiven;
  if (!m_target.Emit()) return (m_refused = true, false);
  return true;
}

bool Reader::LatheProfile(Drawing& drawing, DxfOutcome& outcome) {
  std::vector<Segment>& list = drawing.Layers[0];
  bool beyond = false;
  std::vector<Segment> pieces;
  pieces.reserve(list.size());
  for (Segment& s : list) {
    if (!NearestEnds::IsCut(s)) continue;
    const auto out = [](std::int32_t x, std::int32_t y) {
      return x < 0 || x > kDxfLatheMaxX || y < 0 || y > kDxfLatheMaxY;
    };
    if (out(s.X1, s.Y1) || out(s.X2, s.Y2)) {
      beyond = true;
      m_report.Note("segment", ImportReport::What::Fitted, "beyond the object's bounds: a rapid move",
                    {s.Line});
      s.Kind = kRapid;
      for (std::int32_t* v : {&s.X1, &s.X2}) {
        if (*v < 0 || *v > kDxfLatheMaxX) *v = 0;
      }
      for (std::int32_t* v : {&s.Y1, &s.Y2}) {
        if (*v < 0 || *v > kDxfLatheMaxY) *v = 0;
      }
    }
    pieces.push_back(s);
  }
  std::stable_sort(pieces.begin(), pieces.end(), [](const Segment& a, const Segment& b) {
    return a.X2 != b.X2 ? a.X2 < b.X2 : a.X1 < b.X1;
  });
  bool started = false;
  std::int32_t x = 0, y = 0;
  for (Segment& s : pieces) {
    if (started && !(s.X1 == x && s.Y1 == y)) {
      if (s.X2 == x && s.Y2 == y) {
        s.Reverse();
      } else if (!Emit(0, s.X1, s.Y1, kNotGiven)) {
        return false;
      }
    } else if (!started) {
      if (!Emit(0, s.X1, s.Y1, kNotGiven)) return false;
    }
    started = true;
    const bool arc = s.Kind == kArc || s.Kind == kArcBack;
    const int g = s.Kind == kRapid ? 0 : arc ? TurnFor(s.X1, s.Y1, s.X2, s.Y2, s.CX, s.CY) : 1;
    if (!Emit(g, s.X2, s.Y2, kNotGiven, arc ? std::abs(s.X1 - s.CX) : kNotGiven,
              arc ? std::abs(s.Y1 - s.CY) : kNotGiven, {}, s.Line))
      return false;
    x = s.X2;
    y = s.Y2;
    outcome.LastX = std::max(outcome.LastX, x);
  }
  if (beyond) outcome.Warnings.emplace_back(kDxfBeyondBounds);
  return true;
}

DxfOutcome Reader::Run() {
  DxfOutcome outcome;
  FindHeaderUnits();
  Drawing drawing;
  drawing.Layers.resize(m_options.Lathe ? 1 : std::max<std::size_t>(1, m_options.Layers.size()));
  // Mill: the drawing's y = 0 on the far edge of the blank.
  m_yOrigin = m_options.Lathe ? 0 : m_options.BlankY;
  if (!SeekEntities()) {
    outcome.Failure = std::string(kDxfNothing);
    return outcome;
  }
  if (!ReadEntities(drawing, false)) {
    outcome.Failure = std::string(kDxfInvalidLayer);
    return outcome;
  }
  if (m_groups.Bad())
    m_report.Note("group", ImportReport::What::Skipped, "not a group code: the rest of the file",
                  {m_groups.LineNumber()});
  if (!drawing.Stored) {
    outcome.Failure = drawing.Unsupported > 0
                          ? std::string(kDxfUnsupported) + "\r\n" + std::string(kDxfNothingElse)
                          : std::string(kDxfNothing);
    return outcome;
  }
  if (drawing.Unsupported > 0) outcome.Warnings.emplace_back(kDxfUnsupported);
  bool ok = false;
  if (m_options.Lathe) {
    ok = LatheProfile(drawing, outcome);
  } else {
    ok = MillProgram(drawing);
    // The main program ends before the block subroutines that follow it.
    if (ok && !m_blocks.empty()) {
      ImportMove& end = m_target.Move();
      end.G = -1;
      end.X = end.Y = end.Z = end.I = end.J = kNotGiven;
      end.M = 2;
      if (!m_target.Emit()) {
        m_refused = true;
        ok = false;
      }
    }
    // Blocks met in the blocks themselves are added to the list as they come.
    for (std::size_t n = 0; ok && n < m_blocks.size(); ++n) {
      ok = BlockSubroutine(n);
      if (!ok && !m_refused) {
        outcome.Failure = std::string(kDxfInvalidLayer);
        return outcome;
      }
    }
  }
  static constexpr std::string_view kNames[] = {"LINE",   "ARC",    "CIRCLE", "POLYLINE",
                                                "VERTEX", "SEQEND", "TEXT",   "INSERT"};
  for (std::size_t n = 0; n < std::size(kNames); ++n) {
    if (m_converted[n] > 0) m_report.Convert(kNames[n], m_converted[n]);
  }
  m_target.Progress(1.0);
  outcome.TargetRefused = m_refused;
  outcome.Ok = ok;
  return outcome;
}

}  // namespace

bool ReadDxfLayers(std::string_view text, std::vector<std::string>& layers) {
  layers.clear();
  Groups g(text);
  bool tables = false;
  bool section = false;
  bool tableName = false;
  bool inLayers = false;
  bool any = false;
  while (g.Next()) {
    const int code = g.Code();
    if (code == 0) {
      if (tables && g.Is("ENDSEC")) break;
      section = g.Is("SECTION");
      if (tables && g.Is("TABLE")) {
        tableName = true;
        inLayers = false;
      } else if (g.Is("ENDTAB")) {
        inLayers = false;
      }
      continue;
    }
    if (code == 2 && section) {
      tables = g.Is("TABLES");
      section = false;
      continue;
    }
    if (!tables || code != 2) continue;
    if (tableName) {
      inLayers = g.Is("LAYER");
      tableName = false;
      any = any || inLayers;
      continue;
    }
    if (inLayers) {
      const std::string_view name = g.Value();
      bool known = false;
      for (const std::string& l : layers) known = known || SameWord(l, name);
      if (!known) layers.emplace_back(name);
    }
  }
  return any && !layers.empty();
}

DxfOutcome ReadDxf(std::string_view text, const DxfOptions& options, ImportTarget& target) {
  Reader reader(text, options, target);
  return reader.Run();
}

std::vector<std::pair<std::size_t, bool>> DxfChainOrder(const std::vector<std::array<std::int32_t, 4>>& lines,
                                                        std::int32_t x, std::int32_t y) {
  std::vector<Segment> list;
  for (const auto& l : lines) {
    Segment s;
    s.X1 = l[0];
    s.Y1 = l[1];
    s.X2 = l[2];
    s.Y2 = l[3];
    list.push_back(s);
  }
  std::vector<std::pair<std::size_t, bool>> order;
  NearestEnds ends(list);
  while (!ends.Empty()) {
    const std::size_t n = ends.Pick(x, y);
    ends.Done(n);
    const Segment& s = list[n];
    const std::int64_t d1 =
        std::abs(static_cast<std::int64_t>(s.X1) - x) + std::abs(static_cast<std::int64_t>(s.Y1) - y);
    const std::int64_t d2 =
        std::abs(static_cast<std::int64_t>(s.X2) - x) + std::abs(static_cast<std::int64_t>(s.Y2) - y);
    const bool back = d2 < d1;
    order.emplace_back(n, back);
    x = back ? s.X1 : s.X2;
    y = back ? s.Y1 : s.Y2;
  }
  return order;
}

int DxfStyleFont(std::string_view style) {
  static constexpr std::string_view kStyles[] = {"STANDARD", "TXT",     "MONOTXT", "ROMANC",   "ROMAND",
                                                 "ROMANT",   "ROMANS",  "SIMPLEX", "COMPLEX",  "SCRIPTC",
                                                 "SCRIPTS",  "ITALICC", "ITALICT", "GOTHICE",  "GOTHICG",
                                                 "GOTHICI",  "GREEKC",  "GREEKS",  "CYRILLIC", "CYRILTLC"};
  static constexpr int kFonts[] = {1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
  const std::string_view s = Trim(style);
  for (std::size_t n = 0; n < std::size(kStyles); ++n) {
    if (SameWord(kStyles[n], s)) return kFonts[n];
  }
  return 0;
}

}  // namespace teska::imports
