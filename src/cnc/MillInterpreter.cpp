/*
 * Executes a part program one step at a time. Each Step(n) starts at row n and carries out rows
 * that only change state (loops, subroutine calls and returns, units, absolute or incremental
 * mode, datum, text settings). It continues until a row that gives motion or output, returning its
 * number, or 0 after a failure. Step(1) resets all state, so a run must begin there and then ask
 * for the row after each one returned. Positions are modal values plus the datum, kept within 16
 * bits. A G99 row lays out text with a stroke font, and the following steps each yield one stroke
 * as a G0 or G1 target while reporting the G99 row again.
 */
#include "cnc/MillInterpreter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "cnc/CncTransferArea.h"
#include "core/Cp1252.h"
#include "core/Numbers.h"
#include "core/Paths.h"

namespace teska::cnc {

namespace {

constexpr double kCountsPerMillimetre = 400.0 / 3.0;  // 133.333...
// How far the text of a G99 may reach, in counts.
constexpr double kTextMinX = -13;
constexpr double kTextMaxX = 27106.33;
constexpr double kTextMinY = -13;
constexpr double kTextMaxY = 13559.67;

// kEmpty marks a word the row did not give.
bool Given(std::int16_t v) { return v != kEmpty; }

// Positions and text coordinates must fit a signed 16-bit value.
bool Fits16(double v) { return v >= -32768.0 && v <= 32767.0; }

// Only spaces are trimmed; tabs and other blanks stay.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Codes that do not stay modal: the block after them starts again from the
// state saved before them.
bool NotModal(int code) {
  // For example, the row after a G36 starts from the code and coordinates saved before the G36, so
  // the earlier motion code is modal again.
  switch (code) {
    case 6:
    case 36:
    case 38:
    case 39:
    case 70:
    case 71:
    case 73:
    case 90:
    case 91:
    case 92:
    case 99: return true;
    default: return false;
  }
}

// Moves take a target on all three axes; drill codes take X and Y only.
bool Moves(int code) { return (code >= 0 && code <= 3) || code == 92; }
bool Drills(int code) { return code >= 81 && code <= 83; }

}  // namespace

MillInterpreter::MillInterpreter(std::span<const CncBlock> blocks, const std::vector<std::string>& comments)
    : m_blocks(blocks), m_comments(&comments) {}

MillInterpreter::MillInterpreter(const CncProgram& program)
    : MillInterpreter(program.Blocks, program.Comments) {}

MillInterpreter::MillInterpreter(const CncTransferArea& area) : MillInterpreter(area.Blocks, area.Comments) {}

// Called from Step(1); settings given through setters and a loaded font are kept.
void MillInterpreter::Reset() {
  m_engraving = false;
  m_layout.Vectors.clear();
  m_vector = 0;
  m_sx = 0;
  m_sy = 0;
  m_orientation = 1;
  m_font = 1;
  m_maxLength = 8;
  m_defaultText.clear();
  m_modal = MillModal{};
  m_saved = m_modal;
  m_incremental = false;
  m_datum = {};
  m_accX = m_accY = m_accZ = 0;
  m_position = {};
  m_previous = {};
  m_drillDepth = 0;
  m_flow.Reset();
  m_blocksExecuted = 0;
  m_failure.clear();
  m_askedForText = false;
}

// Index 0 means no comment; an index past the list also gives an empty text.
std::string MillInterpreter::Comment(const CncBlock& b) const {
  if (b.CommentIndex <= 0 || static_cast<std::size_t>(b.CommentIndex) >= m_comments->size()) return {};
  return (*m_comments)[static_cast<std::size_t>(b.CommentIndex)];
}

void MillInterpreter::Say(std::string_view text) {
  if (m_sink != nullptr) m_sink->Message(text);
}

// Returns 0, the value Step's callers treat as failure, after sending the text to the sink and
// keeping it for the caller.
int MillInterpreter::Fail(std::string text) {
  Say(text);
  m_failure = std::move(text);
  return 0;
}

// Scales a raw word by the row's unit scale and rounds half to even; used for loop counts and text
// settings.
int MillInterpreter::Parameter(const CncBlock& b, std::int16_t value) {
  return static_cast<int>(core::RoundHalfEven(static_cast<double>(value) * static_cast<double>(b.UnitScale)));
}

// Rounded to hundredths.
double MillInterpreter::Millimetres(std::int16_t counts) {
  return core::RoundHalfEven(static_cast<double>(counts) * static_cast<double>(kMillimetreScale) * 100.0) /
         100.0;
}

// Incremental values are summed as millimetres in a float, and counts are taken from the whole sum
// each time, so rounding does not build up over many increments. The result is clamped to
// 0..limit, with a message only when the clamp exceeds 16 counts. A sum worth −10 counts becomes 0
// silently, and one worth −20 becomes 0 with a message. Only a non-finite sum fails.
bool MillInterpreter::Incremented(float& accumulated, std::int16_t counts, int limit, int n, int& modal) {
  accumulated = static_cast<float>(static_cast<double>(accumulated) + Millimetres(counts));
  const double v = core::RoundHalfEven(static_cast<double>(accumulated) * kCountsPerMillimetre);
  if (!std::isfinite(v)) return false;
  if (v < -16) {
    modal = 0;
    Say("Data clamped in line " + std::to_string(n));
  } else if (v < 0) {
    modal = 0;
  } else if (v > limit + 16) {
    modal = limit;
    Say("Data clamped in line " + std::to_string(n));
  } else if (v > limit) {
    modal = limit;
  } else {
    modal = static_cast<int>(v);
  }
  return true;
}

// Fails when modal plus datum leaves the 16-bit range.
bool MillInterpreter::ToPosition(int modal, int datum, int& out) const {
  const int v = modal + datum;
  if (!Fits16(v)) return false;
  out = v;
  return true;
}

int MillInterpreter::Step(int n) {
  // Cleared on every call, so it describes only this step.
  m_ranOffEnd = false;
  if (n == 1) Reset();
  if (n < 1) return Fail("An error has occured Subscript out of range");
  const int rows = RowCount();
  int cur = n;
  for (;;) {
    // The position before this block, on the axes the current code moves.
    const int code = m_modal.Code;
    if (Moves(code)) {
      m_previous = m_position;
    } else if (code == 36) {
      m_previous.Z = m_position.Z;
    } else if (Drills(code)) {
      m_previous.X = m_position.X;
      m_previous.Y = m_position.Y;
    }
    // Checked after the previous position is recorded; a started text takes over the step and
    // ignores the row asked for.
    if (m_engraving) return EngraveStep(n);
    if (cur > rows) {
      m_ranOffEnd = true;
      // Returning rows rather than 0 marks the end as normal; the caller checks RanOffEnd.
      return rows;
    }
    const CncBlock& b = BlockAt(cur);
    // m_saved still holds the state before the last row, so a non-modal code is undone before this
    // row merges its words.
    if (NotModal(m_modal.Code)) m_modal = m_saved;
    if (Given(b.F)) m_modal.F = b.F;
    if (Given(b.S)) m_modal.S = b.S;
    if (Given(b.T)) m_modal.T = b.T;
    if (Given(b.D)) m_modal.D = b.D;
    // M is taken from every row as it stands, so it never carries over.
    m_modal.M = b.M;
    m_saved = m_modal;
    // Every row visited counts, including rows that only change state; a limit of 0 or less means
    // no limit.
    if (++m_blocksExecuted > m_blockLimit && m_blockLimit > 0)
      return Fail("Run stopped after " + std::to_string(m_blockLimit) + " blocks");

    switch (b.G) {
      case 5: {
        // The return restores the caller's incremental mode and motion code and goes on after the
        // calling row.
        CncControlFlow::Call call{};
        if (!m_flow.Return(call)) return Fail("Subroutine Not Called");
        m_incremental = call.Incremental;
        m_modal.Code = call.Code;
        cur = call.Block + 1;
        continue;
      }
      case 6: {
        std::string error;
        cur = m_flow.EndLoop(cur, error);
        if (cur == 0) return Fail(std::move(error));
        continue;
      }
      case 28: return Fail("Start-Subroutine Should Not be called");
      case 36:
        m_modal.Code = 36;
        if (Given(b.X)) m_modal.X = b.X;
        if (Given(b.Y)) m_modal.Y = b.Y;
        if (Given(b.Z)) m_modal.Z = b.Z;
        // G36 returns at once with only Z moved; its X, Y and Z stay modal for this row alone.
        if (!ToPosition(m_modal.Z, m_datum.Z, m_position.Z)) return Overflow();
        return cur;
      case 38:
      case 39: m_modal.Code = b.G; return cur;
      case 65: {
        std::string error;
        // The call record keeps this row, the incremental mode and the motion code for G5.
        cur = m_flow.Enter(m_blocks, b.X, {cur, m_incremental, m_modal.Code}, error);
        if (cur == 0) return Fail(std::move(error));
        continue;
      }
      case 70:
      case 71:
        m_metric = b.G == 71;
        ++cur;
        continue;
      case 73: {
        std::string error;
        // The loop count comes from X, scaled; it is 1 when X is absent.
        cur = m_flow.StartLoop(cur, Given(b.X) ? Parameter(b, b.X) : 1, error);
        if (cur == 0) return Fail(std::move(error));
        continue;
      }
      case 90:
      case 91:
        m_incremental = b.G == 91;
        ++cur;
        continue;
      case 92:
        // Datum values are taken raw, whatever the incremental mode.
        if (Given(b.X)) m_datum.X = b.X;
        if (Given(b.Y)) m_datum.Y = b.Y;
        if (Given(b.Z)) m_datum.Z = b.Z;
        ++cur;
        continue;
      case 98: {
        if (Given(b.X)) {
          const int v = Parameter(b, b.X);
          // An orientation or font out of range falls back to 1; the maximum length is taken as
          // given.
          m_orientation = v >= 1 && v <= 8 ? v : 1;
        }
        if (Given(b.Y)) {
          const int v = Parameter(b, b.Y);
          m_font = v >= 1 && v <= kFontCount ? v : 1;
        }
        if (Given(b.Z)) m_maxLength = Parameter(b, b.Z);
        // The comment becomes the default text offered when asking for text.
        if (b.CommentIndex > 0) m_defaultText = std::string(Trim(Comment(b)));
        ++cur;
        continue;
      }
      case 99: return Engrave(cur, b);
      default: break;
    }

    // A motion block.
    if (Given(b.G)) m_modal.Code = b.G;
    const int motion = m_modal.Code;
    if (Given(b.X)) {
      // An absolute value also restarts the accumulator from itself, so later increments are
      // summed from here.
      if (!m_incremental) {
        m_modal.X = b.X;
        m_accX = static_cast<float>(Millimetres(b.X));
      } else if (!Incremented(m_accX, b.X, kMillMaxX, cur, m_modal.X)) {
        return Overflow();
      }
    }
    if (Given(b.Y)) {
      if (!m_incremental) {
        m_modal.Y = b.Y;
        m_accY = static_cast<float>(Millimetres(b.Y));
      } else if (!Incremented(m_accY, b.Y, kMillMaxY, cur, m_modal.Y)) {
        return Overflow();
      }
    }
    if (Given(b.Z)) {
      // For drill codes Z gives the drill depth as a magnitude and leaves the modal Z alone.
      if (Drills(motion)) {
        m_drillDepth = std::abs(static_cast<int>(b.Z));
      } else if (!m_incremental) {
        m_modal.Z = b.Z;
        m_accZ = static_cast<float>(Millimetres(b.Z));
      } else if (!Incremented(m_accZ, b.Z, kMillMaxZ, cur, m_modal.Z)) {
        return Overflow();
      }
    }
    if (Given(b.I)) m_modal.I = std::abs(static_cast<int>(b.I));
    if (Given(b.J)) m_modal.J = std::abs(static_cast<int>(b.J));
    // Only the axes the code uses move: all three for moves, Z for G36, X and Y for drill cycles.
    if (Moves(motion)) {
      if (!ToPosition(m_modal.X, m_datum.X, m_position.X) ||
          !ToPosition(m_modal.Y, m_datum.Y, m_position.Y) || !ToPosition(m_modal.Z, m_datum.Z, m_position.Z))
        return Overflow();
    } else if (motion == 36) {
      if (!ToPosition(m_modal.Z, m_datum.Z, m_position.Z)) return Overflow();
    } else if (Drills(motion)) {
      if (!ToPosition(m_modal.X, m_datum.X, m_position.X) || !ToPosition(m_modal.Y, m_datum.Y, m_position.Y))
        return Overflow();
    }
    return cur;
  }
}

// A given font wins. Otherwise the file is found in the folder ignoring case and loaded once; a
// failed load is not remembered, so the next call tries again.
const StrokeFont* MillInterpreter::Font(std::string& error) {
  if (m_givenFont != nullptr) return m_givenFont;
  if (!m_fontLoaded) {
    const std::filesystem::path path = m_fontFolder / kFontFileName;
    const auto found = core::FindFileIgnoringCase(path);
    std::error_code ec;
    if (!found || !std::filesystem::is_regular_file(*found, ec)) {
      error = "Unable to find " + path.string();
      return nullptr;
    }
    if (!m_loadedFont.Load(*found, error)) return nullptr;
    m_fontLoaded = true;
  }
  return &m_loadedFont;
}

std::optional<MillInterpreter::TextSize> MillInterpreter::LayOutText(std::string_view text, int font,
                                                                     int orientation, int width, int height) {
  std::string error;
  const StrokeFont* f = Font(error);
  if (f == nullptr) {
    Fail(error);
    return std::nullopt;
  }
  // The font's codes are those of the Windows code page (128 is the euro sign).
  if (!f->LayOut(core::Utf8ToCp1252(text), font, orientation, m_layout, error)) {
    Fail(error == "Overflow" ? "An error has occured Overflow" : error);
    return std::nullopt;
  }
  const double w = m_layout.MaxX - m_layout.MinX;
  const double h = m_layout.MaxY - m_layout.MinY;
  // Orientations 3, 4, 7 and 8 negate both scales; then 2 and 4 flip Y, and 5 and 7 flip X.
  // Example: orientation 4, width 1000 over a layout 50 wide, no height. sx becomes −20, sy copies
  // −20, then flips to 20.
  const bool negated = orientation == 3 || orientation == 4 || orientation == 7 || orientation == 8;
  double sx = 0;
  double sy = 0;
  // A given size over a zero extent fails as a division by zero.
  if (width != kEmpty) {
    if (w == 0) {
      DivisionByZero();
      return std::nullopt;
    }
    sx = width / w;
  }
  if (height != kEmpty) {
    if (h == 0) {
      DivisionByZero();
      return std::nullopt;
    }
    sy = height / h;
  }
  if (negated) {
    sx = -sx;
    sy = -sy;
  }
  // With only a height given, the width scale copies the height's; with only a width given, the
  // height copies the width's, so the text keeps its proportions.
  if (width == kEmpty) sx = 0;
  if (height == kEmpty) sy = sx;
  if (sx == 0) sx = sy;
  if (orientation == 2 || orientation == 4) sy = -sy;
  if (orientation == 5 || orientation == 7) sx = -sx;
  m_sx = sx;
  m_sy = sy;
  // The size is returned unsigned for the limit check.
  return TextSize{std::abs(w * sx), std::abs(h * sy)};
}

// A G99 row needs the font, a Z depth of cut and at least one of X (width) and Y (height). The
// comment is the text. Without a comment, or after the sink agrees to retry a text that does not
// fit, the text source is asked, with the G98 maximum length and default. Asking is recorded for
// the caller.
int MillInterpreter::Engrave(int n, const CncBlock& b) {
  std::string error;
  if (Font(error) == nullptr) return Fail(error);
  if (!Given(b.Z)) return Fail("Must specify depth of cut");
  if (!Given(b.X) && !Given(b.Y)) return Fail("Must specify scaling");
  std::string text(Trim(Comment(b)));
  bool ask = text.empty();
  for (;;) {
    if (ask) {
      m_askedForText = true;
      std::optional<std::string> answer;
      if (m_textSource != nullptr) answer = m_textSource->AskText(m_maxLength, m_defaultText);
      if (!answer || Trim(*answer).empty()) return Fail("No text to engrave in line " + std::to_string(n));
      text = std::string(Trim(*answer));
    }
    if (!LayOutText(text, m_font, m_orientation, b.X, b.Y)) return 0;
    const double halfW = (m_layout.MaxX - m_layout.MinX) / 2.0 * m_sx;
    const double halfH = (m_layout.MaxY - m_layout.MinY) / 2.0 * m_sy;
    // The current modal X and Y plus the datum give the centre of the text.
    const double cx = m_modal.X + m_datum.X;
    const double cy = m_modal.Y + m_datum.Y;
    const bool inside =
        std::min(cx - halfW, cx + halfW) >= kTextMinX && std::max(cx - halfW, cx + halfW) <= kTextMaxX &&
        std::min(cy - halfH, cy + halfH) >= kTextMinY && std::max(cy - halfH, cy + halfH) <= kTextMaxY;
    if (inside) break;
    constexpr std::string_view kBeyond = "Text extends beyond mill limits";
    // The sink has already been shown this text through Retry, so it is only recorded, not said
    // again.
    if (m_sink == nullptr || !m_sink->Retry(kBeyond)) {
      m_failure = kBeyond;
      return 0;
    }
    ask = true;
  }
  // x0 is the centre minus half the scaled width and y0 the centre plus half the scaled height;
  // EngraveStep adds X offsets to x0 and subtracts Y offsets from y0.
  const double x0 = core::RoundHalfEven(m_modal.X - (m_layout.MaxX - m_layout.MinX) / 2.0 * m_sx + m_datum.X);
  const double y0 = core::RoundHalfEven(m_modal.Y + (m_layout.MaxY - m_layout.MinY) / 2.0 * m_sy + m_datum.Y);
  if (!Fits16(x0) || !Fits16(y0)) return Overflow();
  m_startX = static_cast<int>(x0);
  m_startY = static_cast<int>(y0);
  m_modal.X = m_position.X = m_startX;
  m_modal.Y = m_position.Y = m_startY;
  // Code 0 makes this row's own step a rapid to the start point; the strokes follow in later
  // steps.
  m_modal.Code = 0;
  m_cutDepth = b.Z;
  m_vector = 0;
  m_engraving = true;
  return n;
}

int MillInterpreter::EngraveStep(int n) {
  // The last entry of the list is not cut.
  if (m_vector + 1 < m_layout.Vectors.size()) {
    const FontVector& v = m_layout.Vectors[m_vector++];
    // Each stroke point is the start plus its offset from the layout's minimum, scaled; Y offsets
    // are subtracted.
    const double x = core::RoundHalfEven(m_startX + (v.X - m_layout.MinX) * m_sx);
    const double y = core::RoundHalfEven(m_startY - (v.Y - m_layout.MinY) * m_sy);
    // Pen 1 cuts at the modal height plus the depth of cut; any other pen value travels at the
    // modal height.
    const int up = m_modal.Z + m_datum.Z;
    const int z = v.Pen == 1 ? up + m_cutDepth : up;
    if (!Fits16(x) || !Fits16(y) || !Fits16(z)) return Overflow();
    m_modal.Code = v.Pen == 1 ? 1 : 0;
    m_position = {static_cast<int>(x), static_cast<int>(y), z};
    // n − 1 reports the G99 row again, so the caller's next request is this same row.
    return n - 1;
  }
  // Done: back to the state before the text, at its height.
  m_engraving = false;
  // m_saved was set at the G99 row, so engraving ends with the modal values from before the text.
  // A last rapid step goes to the modal height, while X and Y stay at the final stroke.
  m_modal = m_saved;
  m_modal.Code = 0;
  if (!ToPosition(m_modal.Z, m_datum.Z, m_position.Z)) return Overflow();
  return n - 1;
}

}  // namespace teska::cnc
