/*
 * Runs a lathe program one block per Tick and cuts a bar that is held as one radius for each 0.1
 * mm grid cell. Tick gets the next block from the interpreter. Draw then applies the block's M
 * code, checks the spindle and the chuck, and passes the move to Rapid, Linear, Arc, Thread or
 * Bore. Each of these checks travel, lowers the profile cells under the tool, samples depth of
 * cut, keeps a segment and adds feed time and path length. When block 1 is G25, the first tick
 * instead traces the whole program's outline once and derives roughing passes from it, and each
 * later tick cuts one pass, with the finishing pass last. Errors stop the run through Error, while
 * warnings only pause Tick, and Run carries on past them.
 */
#include "cnc/LatheSimulation.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "cnc/MillSimulation.h"
#include "core/Numbers.h"

namespace teska::cnc {

namespace {

// A count is 3/400 mm, so 3 mm is 400 counts.
constexpr double kCountsPerMillimetre = 400.0 / 3.0;
// The flank's rise in X per unit of Z: Clearance scales it by whole millimetres, and DerivePasses
// applies it once per count.
constexpr double kTan55 = 1.4281480067421144;
// Cells per millimetre of the stock grid.
constexpr int kCellsPerMillimetre = 10;
// Tool 2 may not come nearer the chuck than 12 mm; tool 4 travels 152.4 mm.
constexpr int kTool2MinZ = 1600;
constexpr int kTool4Travel = 20320;
// How far an arc may miss its start or end (counts), and how often its radius
// may grow to reach the end.
constexpr double kArcSlack = 16;
constexpr int kArcGrowth = 100;
// A thread cut may take at most this much off the stock (counts).
constexpr int kThreadSlack = 8;
// The thread must end more than 2.9 mm from Z 0: 2.9 mm is 1160/3 counts.
constexpr int kThreadEndTimesThree = 1160;
// The error message gives the longest thread as the start Z less this.
constexpr int kThreeMillimetres = 400;
// Profile passes run at the feed index the lathe compiler starts with.
constexpr int kProfileFeedIndex = 6;

std::string Mm2(int counts) { return MillimetreText(counts); }

double Hypot(double a, double b) { return std::sqrt(a * a + b * b); }

// The centre of an arc from its start, the magnitudes of I and K and the way
// it travels; an anticlockwise arc takes the opposite signs.
void ArcCentre(const LathePoint& from, const LathePoint& to, int i, int k, bool clockwise, double& cx,
               double& cz) {
  double sx = to.Z > from.Z ? 1 : -1;  // sign of I for a clockwise arc
  double sz = to.X > from.X ? -1 : 1;  // sign of K for a clockwise arc
  if (!clockwise) {
    sx = -sx;
    sz = -sz;
  }
  cx = from.X + sx * i;
  cz = from.Z + sz * k;
}

// The Z (counts) of a grid cell, to the nearest count.
int CellZ(int cell) { return (cell * 40 + 1) / 3; }

// A profile run's passes keep this far (counts) outside the envelope, and the
// part ends where the outline comes this near the axis.
constexpr int kPassMargin = 13;
constexpr int kPartEnd = 10;

}  // namespace

// Works on the magnitude so that negative positions round the same way. For example, 400 counts
// gives (1200+20)/40 = 30 cells (3.0 mm), and -400 gives -30. long long holds counts*3 for any
// int.
int GridCell(int counts) {
  const long long tenths = (std::llabs(static_cast<long long>(counts)) * 3 + 20) / 40;
  return static_cast<int>(counts < 0 ? -tenths : tenths);
}

// Uses the same rounding as GridCell, then splits the value into whole millimetres and a tenth.
// The minus sign is dropped when the value rounds to zero, so -1 count prints 0.0.
std::string TenthsText(int counts) {
  const long long tenths = (std::llabs(static_cast<long long>(counts)) * 3 + 20) / 40;
  std::string text = counts < 0 && tenths != 0 ? "-" : "";
  return text + std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

// The copy lets the return value report whether any field changed. Defaults fill zero fields
// before the caps apply.
bool ApplyStockDefaults(CncSettings& settings) {
  const CncSettings before = settings;
  if (settings.StockRadius() == 0) settings.StockRadius() = kDefaultStockRadius;
  if (settings.StockLength() == 0) settings.StockLength() = kDefaultStockLength;
  if (settings.MaxDepthOfCut() == 0) settings.MaxDepthOfCut() = kDefaultMaxDepthOfCut;
  if (settings.StockRadius() > kLargestStockRadius) settings.StockRadius() = kLargestStockRadius;
  if (settings.StockLength() > kLargestStockLength) settings.StockLength() = kLargestStockLength;
  // The blank is sized from the capped stock as 1.1 × length by 2.1 × radius, rounded half to
  // even; the defaults give 9680 by 4200.
  settings.BlankX = static_cast<std::int16_t>(core::RoundHalfEven(1.1 * settings.StockLength()));
  settings.BlankY = static_cast<std::int16_t>(core::RoundHalfEven(2.1 * settings.StockRadius()));
  return !(before == settings);
}

// Keeps only a pointer to the program. The interpreter gets the message list, calibration and
// block limit before Prepare resets the run.
LatheSimulation::LatheSimulation(const CncProgram& program, const LatheSimulationSetup& setup)
    : m_program(&program), m_setup(setup), m_interpreter(program) {
  m_interpreter.SetMessages(&m_messages);
  m_interpreter.SetCalibration(setup.Calibration);
  m_interpreter.SetBlockLimit(setup.MaxBlocks);
  Prepare();
}

void LatheSimulation::Prepare() {
  m_settings = m_program->Settings;
  ApplyStockDefaults(m_settings);
  // A stock of no length or radius still has its first cell.
  const int radius = std::max<int>(0, m_settings.StockRadius());
  // One cell for each 0.1 mm of length plus the cell at Z 0, all at the stock radius. For example,
  // 8800 counts is cell 660, so 661 cells.
  m_profile.assign(static_cast<std::size_t>(std::max(0, GridCell(m_settings.StockLength())) + 1),
                   static_cast<std::int16_t>(radius));
  m_segments.clear();
  if (m_setup.KeepSegments) m_segments.reserve(m_program->Blocks.size());
  m_messages.Messages.clear();
  m_spindle = m_chuck = m_violated = false;
  m_sampleSum = 0;
  m_sampleCount = 0;
  m_lastOver = m_docPending = false;
  m_blockDoc = m_runDoc = 0;
  m_deepestBore = 0;
  m_interpreter.SetMetric(true);
  // The tool starts at the home of the first block's T when that names a lathe tool, and otherwise
  // at tool 1's home.
  int tool = 1;
  if (!m_program->Blocks.empty() && m_program->Blocks.front().T >= 1 &&
      m_program->Blocks.front().T <= kLatheTools)
    tool = m_program->Blocks.front().T;
  m_tool = m_interpreter.Home(tool);
  // The extents start as the home point and only grow through Extend.
  m_min = m_max = m_tool;
  m_pathLength = 0;
  m_clock.Reset();
  // The block pointer is 1-based, as Step expects.
  m_pointer = 1;
  m_lastBlock = 0;
  m_stopped = false;
  m_failure.clear();
  m_warning.clear();
  // Only a G25 in block 1 makes a profile run; Draw rejects G25 anywhere else.
  m_profileRun = !m_program->Blocks.empty() && m_program->Blocks.front().G == 25;
  m_traced = false;
  m_outline.clear();
  m_forward.clear();
  m_backward.clear();
  m_forwardPasses = m_backwardPasses = 0;
  m_pass = 0;
}

// Every error is logged, kept as the failure and stops the run. Returning false lets callers write
// return Error(...).
bool LatheSimulation::Error(const std::string& message) {
  m_messages.Message(message);
  m_failure = message;
  m_stopped = true;
  return false;
}

bool LatheSimulation::Tick() {
  if (m_stopped) return false;
  // The warning and the executed block are cleared first, so Warning and LastBlock describe only
  // this tick.
  m_warning.clear();
  m_lastBlock = 0;
  const int rows = static_cast<int>(m_program->Blocks.size());
  // A pointer outside the program stops the run without a failure.
  if (m_pointer < 1 || m_pointer > rows) {
    m_stopped = true;
    return false;
  }
  // A profile run skips the interpreter here; each tick cuts one pass and is reported as block 1.
  if (m_profileRun) {
    m_lastBlock = 1;
    return ProfileTick();
  }
  // Step returns the executed block, kLatheEnd at the end, or 0 on an interpreter error.
  const int block = m_interpreter.Step(m_pointer, kLatheSimulate);
  if (block > 0) m_lastBlock = block;
  if (block == kLatheEnd || m_interpreter.RanOffEnd()) {
    m_stopped = true;
    return false;
  }
  // An interpreter error becomes the failure directly, not through Error, so it is not added to
  // the messages.
  if (block == 0) {
    m_failure = m_interpreter.Failure();
    m_stopped = true;
    return false;
  }
  // Depth sampling restarts for each block, so a part-filled set of samples never carries into the
  // next move.
  m_sampleSum = 0;
  m_sampleCount = 0;
  m_lastOver = m_docPending = false;
  m_blockDoc = 0;
  // The flag is cleared so that only this block's violation raises the warning, then the earlier
  // state is ORed back so that Violated stays true for the rest of the run.
  const bool violatedBefore = m_violated;
  m_violated = false;
  // On failure the pointer stays where it is, because Error has already stopped the run.
  if (!Draw(block)) return false;
  m_pointer = block + 1;
  if (m_violated) {
    m_warning = "The workpiece has been violated, use a different approach angle or tool";
  } else if (m_docPending) {
    m_warning = "Depth Of Cut " +
                core::FormatNumber(m_blockDoc * static_cast<double>(kMillimetreScale), "#0.0") +
                "mm\nUse control button to continue ";
  }
  m_violated = m_violated || violatedBefore;
  if (m_pointer > rows) m_stopped = true;
  // False with a warning and no stop is a pause: the next Tick carries on from m_pointer.
  return m_warning.empty() && !m_stopped;
}

bool LatheSimulation::Run() {
  for (;;) {
    if (Tick()) continue;
    // A false tick that leaves a warning but no stop is a pause, so the warning is logged and
    // ticking resumes.
    if (m_warning.empty() || m_stopped) break;
    // Headless, a warning is noted and the run goes on as after "Continue".
    m_messages.Message(m_warning);
  }
  // A warning from the tick that stopped the run is logged once here.
  if (!m_warning.empty()) m_messages.Message(m_warning);
  return !Failed();
}

void LatheSimulation::Keep(LatheSegmentKind kind, int block, LathePoint from, LathePoint to, double cx,
                           double cz) {
  if (!m_setup.KeepSegments) return;
  // Each segment records the tool in use when it was kept.
  m_segments.push_back({block, kind, from, to, cx, cz, m_interpreter.Tool()});
}

void LatheSimulation::Extend(const LathePoint& p) {
  m_min.X = std::min(m_min.X, p.X);
  m_min.Z = std::min(m_min.Z, p.Z);
  m_max.X = std::max(m_max.X, p.X);
  m_max.Z = std::max(m_max.Z, p.Z);
}

// Tool 4 is checked only in Z, within its travel below home Z. Every other tool must keep X
// between the axis and home X, and Z between 0 and home Z; for tool 2 the low end is 1600 counts
// (12 mm).
bool LatheSimulation::CheckTravel(const LathePoint& p) {
  const int tool = m_interpreter.Tool();
  const LathePoint home = m_interpreter.Home();
  if (tool == 4) {
    const int low = home.Z - kTool4Travel;
    if (p.Z >= low && p.Z <= home.Z) return true;
    return Error("Attempt to move to absolute position " + Mm2(p.Z) +
                 "mm\nLimits with tool 4 are :-\n\tZ :-  " + Mm2(low) + "mm to " + Mm2(home.Z) + "mm");
  }
  const int lowZ = tool == 2 ? kTool2MinZ : 0;
  if (p.X >= 0 && p.X <= home.X && p.Z >= lowZ && p.Z <= home.Z) return true;
  return Error("Attempt to move to absolute position " + Mm2(p.X) + ", " + Mm2(p.Z) +
               "mm\nLimits with tool " + std::to_string(tool) + " are :-\n\tX :- 0 to " + Mm2(home.X) +
               "mm\n\tZ :- " + (tool == 2 ? "12" : "0") + " to " + Mm2(home.Z) + "mm");
}

// Past the end of the bar the grid grows with cells that hold no stock.
void LatheSimulation::Reach(int cell) {
  // Cells added past the bar hold radius 0, so later cuts there take nothing off.
  if (cell >= static_cast<int>(m_profile.size())) m_profile.resize(static_cast<std::size_t>(cell) + 1, 0);
}

// One average for every 8 samples. For example, eight samples of 80 with MaxDepthOfCut 67 average
// 80, which is over 67+10 = 77. Only a second over-limit average in a row sets the pending
// warning.
void LatheSimulation::Sample(double depth) {
  m_sampleSum += depth;
  if (++m_sampleCount < 8) return;
  const double average = m_sampleSum / 8;
  m_sampleSum = 0;
  m_sampleCount = 0;
  m_blockDoc = std::max(m_blockDoc, average);
  m_runDoc = std::max(m_runDoc, average);
  const bool over = average > m_settings.MaxDepthOfCut() + 10;
  if (over && m_lastOver && m_setup.PauseOnError) m_docPending = true;
  m_lastOver = over;
}

// Cells below Z 0 are off the grid and ignored. The radius is clamped into the int16 range before
// the flank check.
void LatheSimulation::Cut(int cell, int x) {
  if (cell < 0) return;
  Reach(cell);
  m_profile[static_cast<std::size_t>(cell)] = static_cast<std::int16_t>(std::clamp(x, 0, 32767));
  Clearance(cell, x);
}

// Looks 1 to 5 mm behind the tip. Stock above the flank line x + d mm × slope there marks the
// workpiece violated. For example, after a tool 1 cut to x 1000, the cell 1 mm further violates
// when it is above about 1190.
void LatheSimulation::Clearance(int cell, int x) {
  const int tool = m_interpreter.Tool();
  if (tool != 1 && tool != 2) return;
  // The flank behind the tip: towards larger Z for tool 1, smaller for tool 2.
  const int behind = tool == 1 ? 1 : -1;
  for (int d = 1; d <= 5; ++d) {
    const int c = cell + behind * d * kCellsPerMillimetre;
    if (c < 0 || c >= static_cast<int>(m_profile.size())) break;
    if (m_profile[static_cast<std::size_t>(c)] > x + d * kCountsPerMillimetre * kTan55) m_violated = true;
  }
}

bool LatheSimulation::Draw(int block) {
  const LatheModal& modal = m_interpreter.Modal();
  switch (modal.M) {
    case -1:
    case 0: break;
    case 3: m_spindle = true; break;
    case 5: m_spindle = false; break;
    case 58:
    case 68: m_chuck = true; break;
    case 59:
    case 69: m_chuck = false; break;
    default: return Error("M code not supported");
  }
  const int code = modal.Code;
  // Feed moves need the spindle on and the chuck closed; a thread (G33) needs only the chuck.
  if (code == 1 || code == 2 || code == 3 || code == 83) {
    if (!m_spindle) return Error("Spindle not on");
    if (!m_chuck) return Error("Chuck not closed");
  }
  if (code == 33 && !m_chuck) return Error("Chuck not closed");
  const LathePoint to = m_interpreter.Position();
  switch (code) {
    case 0:
    case 92: return Rapid(block, to);
    case 1: return Linear(block, to);
    case 2:
    case 3: {
      const int tool = m_interpreter.Tool();
      if (tool == 3) return Error("You can't cut an arc with the threading tool");
      if (tool == 4) return Error("You can't cut an arc with the boring tool");
      return Arc(block, to, code == 2);
    }
    // A dwell adds only time; the tool does not move.
    case 4: m_clock.Dwell(m_interpreter.Modal().D); return true;
    case -1:
    case 38:
    case 39: return true;
    case 25: return Error("G25 must be in the first block of the program");
    case 33: return Thread(block, to);
    case 83: return Bore(block, to);
    default: return Error("Don't understand G" + core::FormatNumber(code, "00"));
  }
}

bool LatheSimulation::Rapid(int block, LathePoint to) {
  if (!CheckTravel(to)) return false;
  // Two legs, never across: away from the axis X goes first, towards it Z.
  const LathePoint corner = to.X > m_tool.X ? LathePoint{to.X, m_tool.Z} : LathePoint{m_tool.X, to.Z};
  m_clock.Rapid(corner.X - m_tool.X, 0, corner.Z - m_tool.Z);
  m_clock.Rapid(to.X - corner.X, 0, to.Z - corner.Z);
  // Zero-length legs are not kept as segments.
  if (!(corner == m_tool)) Keep(LatheSegmentKind::Rapid, block, m_tool, corner);
  if (!(corner == to)) Keep(LatheSegmentKind::Rapid, block, corner, to);
  Extend(corner);
  Extend(to);
  // Growing the grid here leaves cells for later cuts past the bar's end.
  Reach(GridCell(to.Z));
  m_tool = to;
  return true;
}

bool LatheSimulation::Linear(int block, LathePoint to) {
  if (!CheckTravel(to)) return false;
  const LathePoint from = m_tool;
  const int tool = m_interpreter.Tool();
  // A null move is accepted before the tool checks and adds no time, segment or path.
  if (from == to) return true;
  if (tool == 3) return Error("You can't cut with the threading tool");
  if (tool == 4 && (from.X != 0 || to.X != 0)) return Error("You can't cut with the boring tool");
  const int c0 = GridCell(from.Z);
  const int c1 = GridCell(to.Z);
  Reach(std::max(c0, c1));
  // Boring on the axis records only depth, because the profile holds the outer radius.
  if (tool == 4) {
    // On the axis the bar bores along Z.
    m_deepestBore = std::max(m_deepestBore, std::abs(to.Z - from.Z));
  } else if (from.Z == to.Z) {
    // Facing: the edge covers 1 mm of Z on the cutting side of the tip.
    const int x = std::min(from.X, to.X);
    // Tool 1's edge covers the cell and the nine after it, and tool 2's the cell and the nine
    // before it. For example, c0 300 gives cells 300..309 or 291..300.
    const int first = tool == 1 ? c0 : c0 - kCellsPerMillimetre + 1;
    for (int c = std::max(0, first); c < first + kCellsPerMillimetre; ++c) {
      Reach(c);
      // Facing only lowers the stock; it never raises a cell.
      if (m_profile[static_cast<std::size_t>(c)] > x) Cut(c, x);
    }
  } else {
    const double dx = to.X - from.X;
    const double dz = to.Z - from.Z;
    // Turns the radial stock above the path into the chip depth normal to the move; a pure Z move
    // has slope 1.
    const double slope = std::abs(dz) / Hypot(dx, dz);
    const int step = c1 > c0 ? 1 : -1;
    for (int c = c0;; c += step) {
      // t places each cell between the two ends for interpolating X; a move within one cell takes
      // the end X.
      const double t = c1 == c0 ? 1.0 : static_cast<double>(c - c0) / (c1 - c0);
      const int x = static_cast<int>(std::lround(from.X + t * dx));
      if (c >= 0 && m_profile[static_cast<std::size_t>(c)] >= x) {
        Sample((m_profile[static_cast<std::size_t>(c)] - x) * slope);
        Cut(c, x);
      }
      if (c == c1) break;
    }
  }
  Keep(LatheSegmentKind::Line, block, from, to);
  Extend(to);
  AddFeed(Hypot(to.X - from.X, to.Z - from.Z));
  m_tool = to;
  return true;
}

bool LatheSimulation::Arc(int block, LathePoint to, bool clockwise) {
  if (!CheckTravel(to)) return false;
  const LathePoint from = m_tool;
  Extend(to);
  // A move purely in X or Z is taken as reached, with no cut, segment or feed.
  if (from.Z == to.Z || from.X == to.X) {
    m_tool = to;
    return true;
  }
  const LatheModal& modal = m_interpreter.Modal();
  double r = Hypot(modal.I, modal.K);
  double cx = 0;
  double cz = 0;
  ArcCentre(from, to, modal.I, modal.K, clockwise, cx, cz);
  for (int grown = 0; std::abs(to.Z - cz) > r; ++grown) {
    if (grown >= kArcGrowth) return Error("Not Possible to draw arc");
    r += 1;
  }
  // side picks the half of the circle, above or below the centre, that the start lies on; xAt
  // gives X on that half for a Z.
  const double side = from.X >= cx ? 1 : -1;
  const auto xAt = [&](double z) {
    return cx + side * std::sqrt(std::max(0.0, r * r - (z - cz) * (z - cz)));
  };
  const double startX = xAt(from.Z);
  if (std::abs(startX - from.X) > kArcSlack)
    return Error("Not Possible to draw arc\nStart X " +
                 core::FormatNumber(startX * kMillimetreScale, "##0.00") + " cf " +
                 core::FormatNumber(from.X * static_cast<double>(kMillimetreScale), "##0.00"));
  int endZ = to.Z;
  const auto endFits = [&](int z) { return std::abs(z - cz) <= r && std::abs(xAt(z) - to.X) <= kArcSlack; };
  // The end may be one count off in Z. For example, if Z 2001 fits and 2000 does not, the cut runs
  // to 2001.
  if (!endFits(endZ)) {
    if (endFits(endZ + 1)) {
      ++endZ;
    } else if (endFits(endZ - 1)) {
      --endZ;
    } else {
      return Error("Not Possible to draw arc");
    }
  }
  const int c0 = GridCell(from.Z);
  const int c1 = GridCell(endZ);
  Reach(std::max(c0, c1));
  const int step = c1 > c0 ? 1 : -1;
  for (int c = c0;; c += step) {
    // The cell's Z in counts, clamped to the circle so that the square root stays real.
    const double z = std::clamp(c * (kCountsPerMillimetre / kCellsPerMillimetre), cz - r, cz + r);
    const double xf = xAt(z);
    const int x = static_cast<int>(std::lround(xf));
    if (c >= 0 && m_profile[static_cast<std::size_t>(c)] >= x) {
      // The same normal-depth factor as a line: 1 at the top of the circle, falling towards 0 at
      // its sides.
      const double slope = r > 0 ? std::abs(xf - cx) / r : 1;
      Sample((m_profile[static_cast<std::size_t>(c)] - x) * slope);
      Cut(c, x);
    }
    if (c == c1) break;
  }
  Keep(LatheSegmentKind::Arc, block, from, to, cx, cz);
  const double a0 = std::atan2(from.X - cx, from.Z - cz);
  const double a1 = std::atan2(to.X - cx, to.Z - cz);
  // Takes the smaller angle between the ends, so the feed length assumes the arc turns less than
  // half a circle.
  double sweep = std::abs(a1 - a0);
  if (sweep > std::numbers::pi) sweep = 2 * std::numbers::pi - sweep;
  AddFeed(r * sweep);
  m_tool = to;
  return true;
}

bool LatheSimulation::Thread(int block, LathePoint to) {
  if (m_interpreter.Tool() != 3) return Error("You must select the threading tool to cut a thread");
  const int startZ = m_tool.Z;
  const int x = to.X;
  // The Z word is the thread length back from the start.
  const int endZ = startZ - to.Z;
  // Compared in thirds to stay in whole numbers. For example, endZ 387 gives 1161 and passes,
  // while 386 gives 1158 and fails.
  if (static_cast<long long>(endZ) * 3 <= kThreadEndTimesThree)
    return Error("Threading tool travel exceded. Maximum thread length is " +
                 TenthsText(startZ - kThreeMillimetres) + "mm");
  const int c0 = GridCell(startZ);
  const int c1 = GridCell(endZ);
  Reach(std::max(c0, c1));
  const int step = c1 > c0 ? 1 : -1;
  for (int c = c0;; c += step) {
    if (c >= 0) {
      const int r = m_profile[static_cast<std::size_t>(c)];
      // A cell more than 8 counts above the thread radius stops the run, so a thread is cut only
      // on stock turned close to size.
      if (r - x > kThreadSlack)
        return Error("Stock radius is " + TenthsText(r) + "mm cf " + TenthsText(x) + "mm");
      if (r >= x) m_profile[static_cast<std::size_t>(c)] = static_cast<std::int16_t>(x);
    }
    if (c == c1) break;
  }
  Keep(LatheSegmentKind::Thread, block, {x, startZ}, {x, endZ});
  Extend({x, startZ});
  Extend({x, endZ});
  m_pathLength += std::abs(to.Z);
  TimeThread(std::abs(to.Z));
  // The cycle comes back to the start of the thread.
  m_tool = {x, startZ};
  return true;
}

void LatheSimulation::AddFeed(double counts) {
  m_pathLength += counts;
  m_clock.Feed(counts, m_interpreter.Modal().F);
}

void LatheSimulation::TimeThread(int length) {
  // The passes the thread cycle makes: the infeed starts at 10 counts and
  // shrinks by 11/12 a pass down to 1; each pass cuts one pitch a spindle
  // turn and comes back at the rapid rate.
  const LatheModal& modal = m_interpreter.Modal();
  static constexpr int kRpm[] = {0, 125, 250, 500, 750, 1000, 1250, 1500, 1750, 2000};
  // S picks an entry of the speed table, clamped to its ten entries.
  const double rpm = kRpm[std::clamp(modal.S, 0, 9)];
  double depth = 0;
  double infeed = 10;
  for (int pass = 0; pass < 10000; ++pass) {
    // Depth grows by the rounded infeed and is capped at I. For example, with I 25 the depths are
    // 10, 19, then 27 capped to 25, so three passes are timed.
    depth = std::min<double>(std::round(depth + infeed), modal.I);
    m_clock.Thread(length, modal.K, rpm);
    m_clock.Rapid(0, 0, length);
    if (depth >= modal.I) break;
    infeed = std::max(1.0, infeed * 11 / 12);
  }
}

bool LatheSimulation::Bore(int block, LathePoint to) {
  if (m_interpreter.Tool() != 4) return Error("You must select the boring tool to bore a hole");
  const int startZ = m_tool.Z;
  const int depth = to.Z;
  // The depth is measured down from the start, like a thread's length.
  const int endZ = startZ - depth;
  if (!CheckTravel({m_tool.X, endZ})) return false;
  // 1 mm pecks, each in from the start and back out.
  for (int k = 1; depth > 0; ++k) {
    // Each peck reaches one millimetre further, capped at the end. For example, a depth of 300
    // pecks to 133, 267, then 300 below the start, each fed in and rapid out. A depth of 0 or less
    // makes no pecks.
    const int reach = std::max(endZ, startZ - static_cast<int>(std::lround(k * kCountsPerMillimetre)));
    Keep(LatheSegmentKind::Bore, block, {m_tool.X, startZ}, {m_tool.X, reach});
    m_pathLength += 2.0 * (startZ - reach);
    m_clock.Feed(startZ - reach, m_interpreter.Modal().F);
    m_clock.Rapid(0, 0, startZ - reach);
    if (reach == endZ) break;
  }
  m_deepestBore = std::max(m_deepestBore, depth);
  Extend({m_tool.X, endZ});
  return true;
}

// Indexed by count of Z; the outline grows at the stock radius. X below the axis becomes 0, and a
// value only replaces a larger one.
void LatheSimulation::Lower(int z, double x) {
  if (z < 0) return;
  if (z >= static_cast<int>(m_outline.size()))
    m_outline.resize(static_cast<std::size_t>(z) + 1, m_settings.StockRadius());
  int& entry = m_outline[static_cast<std::size_t>(z)];
  entry = std::min(entry, static_cast<int>(std::lround(std::max(0.0, x))));
}

// Steps the whole program through the interpreter before any pass is cut, so that every move has
// lowered the outline first.
bool LatheSimulation::TraceOutline() {
  m_outline.assign(static_cast<std::size_t>(std::max<int>(0, m_settings.StockLength())) + 1,
                   m_settings.StockRadius());
  const int rows = static_cast<int>(m_program->Blocks.size());
  for (int n = 1; n <= rows;) {
    const int block = m_interpreter.Step(n, kLatheSimulate);
    if (block == kLatheEnd || m_interpreter.RanOffEnd()) break;
    if (block == 0) {
      m_failure = m_interpreter.Failure();
      m_stopped = true;
      return false;
    }
    n = block + 1;
    const LatheModal& modal = m_interpreter.Modal();
    const LathePoint from = m_interpreter.Previous();
    const LathePoint to = m_interpreter.Position();
    // Moves made for a tool change do not shape the outline.
    if (m_interpreter.ChangingTool()) continue;
    if (modal.Code == 1) {
      // Lines lower the outline, never raise it.
      if (from.Z == to.Z) {
        Lower(to.Z, std::min(from.X, to.X));
        continue;
      }
      const int step = to.Z > from.Z ? 1 : -1;
      for (int z = from.Z;; z += step) {
        // Interpolates X once for each count of Z between the ends.
        Lower(z, from.X + static_cast<double>(z - from.Z) * (to.X - from.X) / (to.Z - from.Z));
        if (z == to.Z) break;
      }
    } else if ((modal.Code == 2 || modal.Code == 3) && from.Z != to.Z && from.X != to.X) {
      double cx = 0;
      double cz = 0;
      ArcCentre(from, to, modal.I, modal.K, modal.Code == 2, cx, cz);
      const double r = Hypot(modal.I, modal.K);
      const double side = from.X >= cx ? 1 : -1;
      const int step = to.Z > from.Z ? 1 : -1;
      for (int z = from.Z;; z += step) {
        const double dz = std::clamp(z - cz, -r, r);
        Lower(z, cx + side * std::sqrt(r * r - dz * dz));
        if (z == to.Z) break;
      }
    }
  }
  // The first place from the chuck where the outline reaches the axis ends the part.
  const auto end = std::find_if(m_outline.begin(), m_outline.end(), [](int x) { return x <= kPartEnd; });
  std::fill(end, m_outline.end(), 0);
  return true;
}

void LatheSimulation::DerivePasses() {
  const int radius = m_settings.StockRadius();
  const int size = static_cast<int>(m_outline.size());
  m_forwardPasses = m_backwardPasses = 0;
  // There are no passes when the outline already starts at the axis.
  if (size == 0 || m_outline.front() <= kPartEnd) return;
  const double depth = std::max<int>(1, m_settings.MaxDepthOfCut());
  // Tool 1 comes from the far end: behind it the radius may fall at most as
  // steeply as its flank.
  m_forward.assign(static_cast<std::size_t>(size), 0);
  // Built from the far end: each entry is the outline there or the entry beyond it less one flank
  // step, whichever is higher, so the envelope never falls towards the chuck faster than the
  // flank.
  for (int z = size - 1; z >= 0; --z) {
    const double behind = z + 1 < size ? m_forward[static_cast<std::size_t>(z) + 1] - kTan55 : 0;
    m_forward[static_cast<std::size_t>(z)] = std::max<double>(m_outline[static_cast<std::size_t>(z)], behind);
  }
  // Passes run from kPassMargin inside the radius down to the lowest point, one depth each,
  // rounded up. For example, radius 2000, lowest point 1000 and depth 67 give ceil(987/67) = 15.
  const auto passes = [&](double least) {
    return std::max(0, static_cast<int>(std::ceil((radius - kPassMargin - least) / depth)));
  };
  m_forwardPasses = passes(*std::min_element(m_forward.begin(), m_forward.end()));
  // Tool 2 works from 12 mm outwards, only where tool 1 could not reach.
  m_backward = m_forward;
  double least = radius;
  bool needed = false;
  double previous = 0;
  // Tool 2's envelope is built outwards from 1600 counts with the same flank limit. It replaces
  // the forward envelope only where it lies more than the margin below it; if it never does, tool
  // 2 cuts no passes.
  for (int z = kTool2MinZ; z < size; ++z) {
    const auto i = static_cast<std::size_t>(z);
    const double e = std::max<double>(m_outline[i], z > kTool2MinZ ? previous - kTan55 : 0);
    previous = e;
    if (e < m_forward[i] - kPassMargin) {
      m_backward[i] = e;
      least = std::min(least, e);
      needed = true;
    }
  }
  m_backwardPasses = needed ? passes(least) : 0;
}

int LatheSimulation::ProfilePass(int tool, int k, int z) const {
  const std::vector<double>& base = tool == 2 ? m_backward : m_forward;
  const int radius = m_settings.StockRadius();
  if (z < 0 || z >= static_cast<int>(base.size())) return radius;
  // Pass k sits k−1 depths plus the margin above the envelope, capped at the radius. For example,
  // envelope 1000, depth 67 and k 3 give 1147.
  const double x = base[static_cast<std::size_t>(z)] +
                   std::max<int>(1, m_settings.MaxDepthOfCut()) * (k - 1) + kPassMargin;
  return static_cast<int>(std::lround(std::min<double>(radius, x)));
}

void LatheSimulation::CutPass(int tool, int k) {
  // k 0 is the finishing pass along the outline with tool 1.
  const int size = static_cast<int>(m_outline.size());
  // Walks grid cells; CellZ maps each cell back to counts (cell 30 gives Z 400), clamped to the
  // outline's last index.
  const int lastCell = GridCell(size - 1);
  const int firstCell = tool == 2 ? GridCell(kTool2MinZ) : 0;
  // Tool 1 runs from the far end towards the chuck, and tool 2 from 12 mm outwards.
  const int step = tool == 2 ? 1 : -1;
  int c = tool == 2 ? firstCell : lastCell;
  const int stop = tool == 2 ? lastCell : firstCell;
  LathePoint start;
  LathePoint last;
  bool first = true;
  for (;; c += step) {
    const int z = std::min(CellZ(c), size - 1);
    const int x = k == 0 ? m_outline[static_cast<std::size_t>(z)] : ProfilePass(tool, k, z);
    Reach(c);
    // Passes only lower the profile, with no depth sampling or flank check.
    if (m_profile[static_cast<std::size_t>(c)] > x)
      m_profile[static_cast<std::size_t>(c)] = static_cast<std::int16_t>(x);
    const LathePoint p{x, z};
    if (first) {
      start = p;
      first = false;
      // The first point is reached by rapid; the rest are fed at the fixed feed index.
      m_clock.Rapid(p.X - m_tool.X, 0, p.Z - m_tool.Z);
    } else {
      m_pathLength += Hypot(p.X - last.X, p.Z - last.Z);
      m_clock.Feed(Hypot(p.X - last.X, p.Z - last.Z), kProfileFeedIndex);
    }
    last = p;
    Extend(p);
    if (c == stop) break;
  }
  // One segment per pass, from its first point to its last, credited to block 1.
  if (m_setup.KeepSegments) m_segments.push_back({1, LatheSegmentKind::Pass, start, last, 0, 0, tool});
  m_tool = last;
}

bool LatheSimulation::ProfileTick() {
  // Tracing and deriving the passes happen once, on the first tick.
  if (!m_traced) {
    m_traced = true;
    if (!TraceOutline()) return false;
    DerivePasses();
    // Nothing to turn when the outline starts at the axis.
    if (m_outline.empty() || m_outline.front() <= kPartEnd) {
      m_stopped = true;
      return false;
    }
  }
  // Forward passes outermost first, then the backward ones, then the finish.
  const int pass = m_pass++;
  if (pass < m_forwardPasses) {
    CutPass(1, m_forwardPasses - pass);
  } else if (pass < m_forwardPasses + m_backwardPasses) {
    CutPass(2, m_forwardPasses + m_backwardPasses - pass);
  } else {
    CutPass(1, 0);
    m_stopped = true;
    return false;
  }
  return true;
}

}  // namespace teska::cnc
