/*
 * Runs the mill interpreter one block per tick and turns what each executed block did into drawing
 * data: line, arc, drill-dot and face zig-zag segments, the extents, the feed path length and a
 * cycle-time estimate. Tick passes the block pointer to Step, and Draw then chooses the work by
 * the modal motion code. Rapid moves only extend the extents and add time. Segments and zig-zag
 * corners are stored only when KeepSegments is set. Each drawn block takes a pen through
 * SelectPen, from a copy of the source pens. An error goes to the message list and stops the run.
 * Prepare restores the starting state, and the constructor calls it.
 */
#include "cnc/MillSimulation.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "cnc/ArcCentre.h"
#include "cnc/CncTransferArea.h"
#include "core/DeviceKinds.h"
#include "core/Numbers.h"

namespace teska::cnc {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

std::string Millimetres(int counts) { return MillimetreText(counts) + "mm"; }

// The angle from a to b going the arc's way, in 0..2pi.
double Sweep(double from, double to, bool clockwise) {
  double d = clockwise ? to - from : from - to;
  d = std::fmod(d, kTwoPi);
  if (d < 0) d += kTwoPi;
  return d;
}

double Distance(const MillPoint& a, const MillPoint& b) {
  const double dx = b.X - a.X;
  const double dy = b.Y - a.Y;
  const double dz = b.Z - a.Z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

// One count is 3 quarters of a hundredth of a millimetre. Adding 2 before dividing by 4 rounds the
// half hundredth up in magnitude. For example, 14666 counts gives 43998 quarters, which becomes
// 44000 / 4 = 11000 hundredths, shown as "110.00".
std::string MillimetreText(int counts) {
  // One count is 0.75 hundredths of a millimetre.
  const long long quarters = std::llabs(static_cast<long long>(counts)) * 3;
  const long long hundredths = (quarters + 2) / 4;
  // Any negative count gives at least one hundredth, so only zero is printed without a sign.
  std::string text = counts < 0 && hundredths != 0 ? "-" : "";
  text += std::to_string(hundredths / 100) + ".";
  const long long rest = hundredths % 100;
  // Pads the fraction to two digits, so 5 hundredths reads "05".
  if (rest < 10) text += '0';
  text += std::to_string(rest);
  return text;
}

MillSimulation::MillSimulation(const CncProgram& program, const MillSimulationSetup& setup)
    : MillSimulation(program.Blocks, program.Comments, program.Pens, setup) {}

MillSimulation::MillSimulation(const CncTransferArea& area, const MillSimulationSetup& setup)
    : MillSimulation(area.Blocks, area.Comments, area.Pens, setup) {}

MillSimulation::MillSimulation(std::span<const CncBlock> blocks, const std::vector<std::string>& comments,
                               const std::vector<CncPen>& pens, const MillSimulationSetup& setup)
    : m_blocks(blocks), m_sourcePens(&pens), m_setup(setup), m_interpreter(blocks, comments) {
  // Retry questions from the interpreter reach the caller's AskRetry through the list. Without an
  // AskRetry, the list answers Cancel.
  m_messages.AskRetry = setup.AskRetry;
  m_interpreter.SetMessages(&m_messages);
  m_interpreter.SetFontFolder(setup.FontFolder);
  m_interpreter.SetFont(setup.Font);
  m_interpreter.SetTextSource(setup.TextSource);
  m_interpreter.SetBlockLimit(setup.MaxBlocks);
  Prepare();
}

void MillSimulation::Prepare() {
  // The pens are copied again on every run. This drops the depths assigned to pens and the pens
  // appended by an earlier run, and it clears the Used marks.
  m_pens = *m_sourcePens;
  for (CncPen& pen : m_pens) pen.Used = 0;
  m_interpreter.SetMetric(true);
  m_segments.clear();
  // Reserves one segment per row. Loops and calls can still grow the list past this.
  if (m_setup.KeepSegments) m_segments.reserve(m_blocks.size());
  m_points.clear();
  m_messages.Messages.clear();
  // The extents start at the origin, so the origin always lies inside them.
  m_min = m_max = MillPoint{};
  m_pathLength = 0;
  m_clock.Reset();
  m_strokes = 0;
  m_pointer = 1;
  m_lastBlock = 0;
  m_stopped = false;
  m_failure.clear();
}

void MillSimulation::SetPenColours(const std::vector<CncPen>& pens) {
  for (std::size_t i = 0; i < pens.size() && i < m_pens.size(); ++i) m_pens[i].Colour = pens[i].Colour;
}

bool MillSimulation::Stop(const std::string& message) {
  m_failure = message;
  m_pointer = 0;
  m_stopped = true;
  return false;
}

void MillSimulation::Keep(const MillSegment& segment) {
  if (m_setup.KeepSegments) m_segments.push_back(segment);
}

bool MillSimulation::Error(const std::string& message) {
  m_messages.Message(message);
  return Stop(message);
}

bool MillSimulation::Tick() {
  if (m_stopped) return false;
  m_lastBlock = 0;
  // A text engraved by the last row is still cut after it.
  const int rows = static_cast<int>(m_blocks.size());
  // A pointer below 1 means Stop has already run. A pointer past the last row goes on only while
  // an engraving still has vectors to cut.
  if (m_pointer < 1 || (m_pointer > rows && !m_interpreter.Engraving())) {
    m_stopped = true;
    return false;
  }
  const int block = m_interpreter.Step(m_pointer);
  // The interpreter has already sent its message through the sink, so the run only stops here,
  // with that failure, and does not show the message a second time.
  if (block == 0) return Stop(m_interpreter.Failure());
  // Running off the end stops the run without a failure and without drawing.
  if (m_interpreter.RanOffEnd()) {
    m_stopped = true;
    return false;
  }
  m_lastBlock = block;
  // When Draw returns false, an error has stopped the run. When it returns true with m_stopped
  // set, the block was M02.
  if (!Draw(block)) return false;
  if (m_stopped) return false;
  // Step may skip ahead over blocks that do not move, so the run continues after the block it
  // actually executed, not after the pointer.
  m_pointer = block + 1;
  if (m_pointer > rows && !m_interpreter.Engraving()) m_stopped = true;
  return !m_stopped;
}

bool MillSimulation::Run() {
  while (Tick()) {
  }
  // Tick runs until it returns false. The run counts as a success only when no failure message was
  // set.
  return !Failed();
}

void MillSimulation::Extend(int x, int y, int z) {
  m_min.X = std::min(m_min.X, x);
  m_min.Y = std::min(m_min.Y, y);
  m_min.Z = std::min(m_min.Z, z);
  m_max.X = std::max(m_max.X, x);
  m_max.Y = std::max(m_max.Y, y);
  m_max.Z = std::max(m_max.Z, z);
}

// A position beyond the drawing's margins stops the run. A position within the margins is clamped
// onto the machine limits and written back to the interpreter, so the next block starts from
// there. For example, X 27100 becomes 27093.
bool MillSimulation::CheckPosition() {
  MillPoint p = m_interpreter.Position();
  if (p.X < kDrawMinXY || p.X > kDrawMaxX || p.Y < kDrawMinXY || p.Y > kDrawMaxY) {
    const std::string message = "Attempt to move to absolute position X" + Millimetres(p.X) + ", Y" +
                                Millimetres(p.Y) + "\nValid limits are:-\n  X 0 to 200mm\n  Y 0 to 100mm";
    return Error(message);
  }
  p.X = std::clamp(p.X, 0, kMillMaxX);
  p.Y = std::clamp(p.Y, 0, kMillMaxY);
  m_interpreter.SetPosition(p);
  return true;
}

// A block's own 1-based PenIndex wins. Otherwise, pens are scanned in order, and the first one
// that either has this depth or is unassigned (Depth -1) is taken. An unassigned pen is claimed
// with this depth and the current tool. When no pen fits, a new one is appended with the default
// colour for its number.
int MillSimulation::SelectPen(const CncBlock& block, int depth) {
  std::size_t index = m_pens.size();
  if (block.PenIndex >= 1 && static_cast<std::size_t>(block.PenIndex) <= m_pens.size()) {
    index = static_cast<std::size_t>(block.PenIndex) - 1;
  } else {
    for (std::size_t i = 0; i < m_pens.size(); ++i) {
      if (m_pens[i].Depth == depth) {
        index = i;
        break;
      }
      if (m_pens[i].Depth == -1) {
        m_pens[i].Depth = static_cast<std::int16_t>(depth);
        m_pens[i].ToolSize = static_cast<std::int16_t>(m_interpreter.Modal().T);
        index = i;
        break;
      }
    }
    if (index == m_pens.size()) {
      CncPen pen;
      pen.Depth = static_cast<std::int16_t>(depth);
      pen.ToolSize = static_cast<std::int16_t>(m_interpreter.Modal().T);
      pen.Colour = DefaultPenColour(core::kind::kQuarnMill, static_cast<int>(m_pens.size()) + 1);
      m_pens.push_back(pen);
    }
  }
  // Used = -1 marks the pen as used in this run. Prepare clears the mark for the next run.
  m_pens[index].Used = -1;
  return static_cast<int>(index) + 1;
}

bool MillSimulation::Draw(int block) {
  const MillModal& modal = m_interpreter.Modal();
  const CncBlock& b = m_blocks[static_cast<std::size_t>(block - 1)];
  // Every block drawn takes the pen of its own or of its depth, first.
  m_pen = SelectPen(b, m_interpreter.Position().Z);
  // M02 returns true with m_stopped set, so Tick ends the run without a failure.
  if (modal.M == 2) {
    m_stopped = true;
    return true;
  }
  const int code = modal.Code;
  // Only the motion, G92 and drilling codes are checked against the limits. The other codes never
  // move the drawing.
  const bool checked = (code >= 0 && code <= 3) || code == 92 || (code >= 81 && code <= 83);
  if (checked && !CheckPosition()) return false;
  const MillPoint& from = m_interpreter.Previous();
  const MillPoint& to = m_interpreter.Position();
  switch (code) {
    // Rapid moves and G92 draw nothing and add nothing to the path length. They only extend the
    // extents and add rapid time.
    case 0:
    case 92:
      Extend(from);
      Extend(to);
      m_clock.Rapid(to.X - from.X, to.Y - from.Y, to.Z - from.Z);
      return true;
    case 1: {
      MillSegment s;
      s.Block = block;
      s.Kind = MillSegmentKind::Line;
      s.Start = from;
      s.End = to;
      s.Pen = m_pen;
      s.ToolDiameter = modal.T;
      Keep(s);
      Extend(from);
      Extend(to);
      AddFeed(Distance(from, to));
      return true;
    }
    case 2:
    case 3: return DrawArc(block, code == 2);
    case 81:
    case 82:
    case 83: {
      // The dot takes the colour of the depth it drills to.
      const int depth = to.Z + m_interpreter.DrillDepth();
      // Pen depths are stored as int16_t, so a drilled depth above 32767 stops the run as an
      // overflow.
      if (depth > 32767) return Error("An error has occured Overflow");
      const int pen = SelectPen(b, depth);
      MillSegment s;
      s.Block = block;
      s.Kind = MillSegmentKind::Dot;
      s.Start = to;
      s.End = {to.X, to.Y, depth};
      s.Pen = pen;
      s.ToolDiameter = modal.T;
      Keep(s);
      Extend(to);
      Extend(to.X, to.Y, depth);
      TimeDrilling(code, from, to, depth - to.Z);
      return true;
    }
    case 36: return DrawFace(block);
    // A dwell adds its time and draws nothing.
    case 4: m_clock.Dwell(modal.D); return true;
    // These codes are accepted but draw nothing and add no time.
    case -1:
    case 6:
    case 38:
    case 39:
    case 73: return true;
    // Any other code stops the run with a message that names it.
    default: {
      const std::string message = "Don't understand G" + core::FormatNumber(code, "00");
      return Error(message);
    }
  }
}

bool MillSimulation::DrawArc(int block, bool clockwise) {
  const MillModal& modal = m_interpreter.Modal();
  const MillPoint from = m_interpreter.Previous();
  const MillPoint to = m_interpreter.Position();
  Extend(from);
  Extend(to);
  // An arc that ends where it starts in X and Y extends the extents but draws nothing.
  if (from.X == to.X && from.Y == to.Y) return true;
  const double i = modal.I;
  const double j = modal.J;
  const double radius = std::sqrt(i * i + j * j);
  // The centre from the start, the offsets' magnitudes and the way the arc
  // travels (a zero difference counts as negative).
  const bool right = to.X - from.X > 0;
  const bool up = to.Y - from.Y > 0;
  const ArcCentreSigns signs = ArcCentreSignsFor(right, up, clockwise);
  const double cx = from.X + signs.U * i;
  const double cy = from.Y + signs.V * j;
  const double endRadius = std::hypot(to.X - cx, to.Y - cy);
  // The end must lie within kArcTolerance (64 counts) of the radius measured at the start.
  // Otherwise the run stops.
  if (std::abs(endRadius - radius) > kArcTolerance) {
    const std::string message = "Not Possible to draw arc";
    return Error(message);
  }
  MillSegment s;
  s.Block = block;
  s.Kind = MillSegmentKind::Arc;
  s.Start = from;
  s.End = to;
  s.CentreX = cx;
  s.CentreY = cy;
  s.Clockwise = clockwise;
  s.Pen = m_pen;
  s.ToolDiameter = modal.T;
  Keep(s);
  // The sweep on the screen's axes (y growing downwards): clockwise is the
  // way angles grow there.
  const double a0 = std::atan2(from.Y - cy, from.X - cx);
  const double a1 = std::atan2(to.Y - cy, to.X - cx);
  const double sweep = Sweep(a0, a1, clockwise);
  // The arc's length is radius times the swept angle. For example, a radius of 1000 with a
  // half-turn sweep adds about 3141.6 counts.
  AddFeed(radius * sweep);
  // Adds each of the four axis extremes (0, pi/2, pi and 3pi/2) that the sweep passes, because the
  // arc can bulge past both of its ends. For example, an arc swept through angle 0 adds the point
  // at cx + radius.
  for (int k = 0; k < 4; ++k) {
    const double axis = k * std::numbers::pi / 2;
    if (Sweep(a0, axis, clockwise) <= sweep) {
      Extend(static_cast<int>(std::lround(cx + radius * std::cos(axis))),
             static_cast<int>(std::lround(cy + radius * std::sin(axis))), to.Z);
    }
  }
  return true;
}

// Feed moves count toward the path length and are timed at the modal feed F.
void MillSimulation::AddFeed(double counts) {
  m_pathLength += counts;
  m_clock.Feed(counts, m_interpreter.Modal().F);
}

void MillSimulation::TimeDrilling(int code, const MillPoint& from, const MillPoint& to, int depth) {
  // Over the hole at the rapid rate, down at the feed, out at the rapid rate.
  m_clock.Rapid(to.X - from.X, to.Y - from.Y, to.Z - from.Z);
  const int d = std::abs(depth);
  m_clock.Feed(d, m_interpreter.Modal().F);
  // The retract goes up by the drilled depth at the rapid rate.
  m_clock.Rapid(0, 0, d);
  if (code == 82) m_clock.Dwell(m_interpreter.Modal().D);
  if (code == 83) {
    // Pecks: out to the top after each and back down to where it stopped.
    for (int done = kPeckCounts; done < d; done += kPeckCounts) m_clock.Rapid(0, 0, 2 * done);
  }
}

// Mills a face as a zig-zag. The strokes run modal X long, and the passes step across the width Y
// minus the tool diameter. The last step is narrower, and the final stroke returns to the starting
// Y.
bool MillSimulation::DrawFace(int block) {
  const MillModal& modal = m_interpreter.Modal();
  const MillPoint at = m_interpreter.Position();
  const int t = modal.T;
  // If Y is smaller than the tool, the width is 0.
  const double w = std::max(modal.Y, t) - t;
  if (t == 0) {
    return Error("An error has occured Division by zero");
  }
  // The number of passes: odd, and narrowed until the last step is at most
  // 0.8 of the tool.
  long i = static_cast<long>(std::trunc(w / (0.75 * t)));
  if (i % 2 == 0) ++i;
  double e = 0;
  double f = 0;
  do {
    // The pass count must fit in 16 bits. Otherwise the run stops as an overflow.
    if (i > 32767 || i < -32768) {
      return Error("An error has occured Overflow");
    }
    e = std::floor(w / static_cast<double>(i));
    i += 2;
    // After i += 2, i - 3 is the previous count minus one. So f is the width left over after all
    // the full steps of that count.
    f = w - e * static_cast<double>(i - 3);
  } while (f > 0.8 * t);

  MillSegment s;
  s.Block = block;
  s.Kind = MillSegmentKind::ZigZag;
  s.Start = at;
  s.End = at;
  s.Pen = m_pen;
  s.ToolDiameter = t;
  s.FirstPoint = m_points.size();
  // Strokes run the length of |X|, starting in the positive direction and then alternating.
  const double length = std::abs(modal.X);
  double x = at.X;
  double y = at.Y;
  double direction = 1;
  MillPoint last = at;
  std::size_t corners = 0;
  // Each corner is rounded to counts at the face's Z. The feed is added from the previous corner,
  // so the first corner adds none. Points are stored only when KeepSegments is set.
  const auto corner = [&] {
    const MillPoint p{static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)), at.Z};
    if (corners++ > 0) AddFeed(Distance(last, p));
    last = p;
    if (m_setup.KeepSegments) m_points.push_back(p);
    Extend(p);
  };
  const auto stroke = [&](double step) {
    x += direction * length;
    corner();
    y += step;
    corner();
    direction = -direction;
  };
  // Strokes count with the blocks against the run's limit: a face of many
  // thin passes, repeated in a loop, could otherwise draw for hours.
  m_strokes += i;
  // Each face adds its pass count to m_strokes. The run stops once that total exceeds MaxBlocks,
  // and a MaxBlocks of 0 means no limit.
  if (m_setup.MaxBlocks > 0 && m_strokes > m_setup.MaxBlocks)
    return Error("Run stopped after " + std::to_string(m_setup.MaxBlocks) + " face milling strokes");
  corner();
  for (long k = 0; k < i - 3; ++k) stroke(e);
  stroke(f);
  // The strokes number i - 1, which is even because i is kept odd, and the Y steps add up to w.
  // The zig-zag therefore ends at its starting X and Y.
  stroke(-w);
  s.PointCount = corners;
  s.End = last;
  Keep(s);
  return true;
}

}  // namespace teska::cnc
