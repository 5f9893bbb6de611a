/*
 * Steps a lathe program one motion at a time, keeping the modal state, tool, datum, incremental
 * accumulators and control-flow stacks between calls. Step resets everything on block 1. It then
 * runs blocks that do not move (loops, subroutines, unit and mode switches) in one loop until a
 * block moves, stops or fails. Locate turns the modal X and Z into the position the caller reads:
 * distances from the tool's home when compiling, or with the datum added when simulating.
 * Incremental moves add up in millimetres and are turned back into clamped counts. Every error
 * goes through Fail, which reports to the sink and makes Step answer 0.
 */
#include "cnc/LatheInterpreter.h"

#include <cmath>
#include <cstdlib>

#include "cnc/CncTransferArea.h"
#include "cnc/MillSimulation.h"
#include "core/Numbers.h"

namespace teska::cnc {

namespace {

constexpr double kCountsPerMillimetre = 400.0 / 3.0;  // 133.333...
// Incremental positions this far below 0 go to 0 without a word.
constexpr int kSilentBelow = -14;
// How deep subroutine calls and loops may nest before the run stops.

bool Given(std::int16_t v) { return v != kEmpty; }
bool Fits16(long long v) { return v >= -32768 && v <= 32767; }

// Codes that do not stay modal: the block after them starts again from the
// state saved before them.
bool NotModal(int code) {
  switch (code) {
    case 6:
    case 33:
    case 36:
    case 38:
    case 39:
    case 70:
    case 71:
    case 73:
    case 90:
    case 91:
    case 92: return true;
    default: return false;
  }
}

// Codes whose Z is a length (of the thread, of the bore), not a position.
bool ZIsLength(int code) { return code == 33 || code == 83; }
// Codes for which Locate sets a new position and the loop top copies the old one into m_previous;
// any other code leaves the position as it was.
bool Moves(int code) { return (code >= 0 && code <= 3) || code == 92 || ZIsLength(code); }

// Scales a raw block value by the block's unit scale and rounds half to even, as for a loop count.
int Parameter(const CncBlock& b, std::int16_t value) {
  return static_cast<int>(core::RoundHalfEven(static_cast<double>(value) * static_cast<double>(b.UnitScale)));
}

// Counts to millimetres, rounded to hundredths; the incremental accumulators hold their sums in
// this form.
double Millimetres(std::int16_t counts) {
  return core::RoundHalfEven(static_cast<double>(counts) * static_cast<double>(kMillimetreScale) * 100.0) /
         100.0;
}

}  // namespace

// Tools 1 to kLatheTools read the default arrays from index 0; both axes get the same default
// backlash.
core::LatheRecord DefaultLatheRecord() {
  core::LatheRecord r;
  for (int t = 1; t <= kLatheTools; ++t) {
    r.ToolX(t) = core::kDefaultLatheToolX[static_cast<std::size_t>(t - 1)];
    r.ToolZ(t) = core::kDefaultLatheToolZ[static_cast<std::size_t>(t - 1)];
  }
  r.BacklashX() = core::kDefaultBacklash;
  r.BacklashZ() = core::kDefaultBacklash;
  return r;
}

LatheInterpreter::LatheInterpreter(std::span<const CncBlock> blocks) : m_blocks(blocks) {}

LatheInterpreter::LatheInterpreter(const CncTransferArea& area) : LatheInterpreter(area.Blocks) {}

LathePoint LatheInterpreter::Home(int tool) const {
  // A tool number outside 1 to 4 gives the point (0, 0) rather than an error; Step checks tool
  // numbers itself.
  if (tool < 1 || tool > kLatheTools) return {};
  return {m_calibration.ToolX(tool), m_calibration.ToolZ(tool)};
}

// Calibration, sink, block limit and the metric flag survive a reset; Step sets m_saved afterwards
// from the tool's home.
void LatheInterpreter::Reset() {
  m_modal = LatheModal{};
  m_incremental = false;
  m_datum = {};
  m_accX = m_accZ = 0;
  m_position = {};
  m_previous = {};
  m_changing = false;
  m_flow.Reset();
  m_blocksExecuted = 0;
  m_failure.clear();
  m_tool = 1;
}

// Returns 0 so that callers can write return Fail(...) and Step gives its error answer; the text
// also stays readable through Failure().
int LatheInterpreter::Fail(std::string text) {
  if (m_sink != nullptr) m_sink->Message(text);
  m_failure = std::move(text);
  return 0;
}

// The float keeps the unclamped millimetre sum, so later increments go on from it even after the
// counts were clamped. Example: -0.1 mm is -13.33, rounded to -13 counts, and goes to 0 silently.
// -0.11 mm is -15 counts, below -14, and becomes 0 with a clamped message. A sum past limit
// becomes limit, also with the message.
bool LatheInterpreter::Incremented(float& accumulated, std::int16_t counts, int limit, int n, int& modal) {
  accumulated = static_cast<float>(static_cast<double>(accumulated) + Millimetres(counts));
  const double v = core::RoundHalfEven(static_cast<double>(accumulated) * kCountsPerMillimetre);
  // A non-finite result makes the caller report Overflow.
  if (!std::isfinite(v)) return false;
  const auto clamped = [&](int value) {
    modal = value;
    if (m_sink != nullptr) m_sink->Message("Data clamped in line " + std::to_string(n));
  };
  if (v < kSilentBelow) {
    clamped(0);
  } else if (v < 0) {
    modal = 0;
  } else if (v > limit) {
    clamped(limit);
  } else {
    modal = static_cast<int>(v);
  }
  return true;
}

bool LatheInterpreter::Locate(int mode) {
  const int code = m_modal.Code;
  // Codes that do not move keep the old position and succeed.
  if (!Moves(code)) return true;
  const LathePoint home = Home();
  long long x = 0;
  long long z = 0;
  if (mode == kLatheCompile) {
    // Machine coordinates run from the tool's home towards the chuck and the axis.
    x = static_cast<long long>(home.X) - m_modal.X;
    // A negative distance means the programmed X lies beyond the tool's home. Example: home X 2000
    // and programmed 1500 give 500; programmed 2100 fails.
    if (x < 0) {
      Fail("X maximum is " + MillimetreText(home.X));
      return false;
    }
    // For G33 and G83 the programmed Z is already a length and passes through unchanged.
    z = ZIsLength(code) ? m_modal.Z : static_cast<long long>(home.Z) - m_modal.Z;
    if (z < 0) {
      Fail("Z maximum is " + MillimetreText(home.Z));
      return false;
    }
  } else {
    // Simulation keeps the lathe frame and adds the accumulated datum shift.
    x = static_cast<long long>(m_modal.X) + m_datum.X;
    z = ZIsLength(code) ? m_modal.Z : static_cast<long long>(m_modal.Z) + m_datum.Z;
  }
  // Both modes require each coordinate to fit a signed 16-bit count.
  if (!Fits16(x) || !Fits16(z)) {
    Overflow();
    return false;
  }
  m_position = {static_cast<int>(x), static_cast<int>(z)};
  return true;
}

int LatheInterpreter::Step(int n, int mode) {
  m_ranOffEnd = false;
  const int rows = RowCount();
  // A fresh run: a T on block 1 picks the starting tool with no change move. The modal position
  // starts at that tool's home, so the first Locate in compile mode gives (0, 0).
  if (n == 1) {
    Reset();
    if (rows > 0 && Given(BlockAt(1).T)) m_tool = BlockAt(1).T;
    if (m_tool < 1 || m_tool > kLatheTools) return Fail("An error has occured Subscript out of range");
    m_modal.X = Home().X;
    m_modal.Z = Home().Z;
    m_modal.I = m_modal.K = 0;
    m_accX = static_cast<float>(Millimetres(static_cast<std::int16_t>(m_modal.X)));
    m_accZ = static_cast<float>(Millimetres(static_cast<std::int16_t>(m_modal.Z)));
    m_saved = m_modal;
    // The tool stands at its home when the program begins.
    if (!Locate(mode)) return 0;
  }
  // Only block numbers below 1 get here; block 1 has already reset the state.
  if (n < 1) return Fail("An error has occured Subscript out of range");
  int cur = n;
  for (;;) {
    // Previous is the position before this step's move, taken while the code in force still moves.
    if (Moves(m_modal.Code)) m_previous = m_position;
    // Running past the last row answers with the last row and RanOffEnd set, not with an error.
    if (cur > rows) {
      m_ranOffEnd = true;
      return rows;
    }
    const CncBlock& b = BlockAt(cur);

    // A new tool: first a rapid of the old one to the change position, then
    // (on the next step) the block itself with the new tool.
    if (Given(b.T) && b.T != m_tool) {
      if (b.T < 1 || b.T > kLatheTools) return Fail("An error has occured Subscript out of range");
      // First pass over this block: a rapid (code 0) to the change point, with no M code. The
      // change point is the machine origin when compiling or the old tool's home when simulating.
      // Returning cur - 1 makes the caller's next step run this same block again.
      if (!m_changing) {
        m_changing = true;
        m_codeBeforeChange = m_modal.Code;
        m_modal.Code = 0;
        m_modal.M = -1;
        m_position = mode == kLatheCompile ? LathePoint{} : Home();
        return cur - 1;
      }
      // Second pass: the new tool takes over and the code in force before the change comes back.
      m_changing = false;
      m_tool = b.T;
      m_modal.Code = m_codeBeforeChange;
    }
    m_changing = false;

    // The block after a non-modal code starts from m_saved, saved before that code was set, so a
    // G92, for example, leaves the earlier motion code in force.
    if (NotModal(m_modal.Code)) m_modal = m_saved;
    if (Given(b.F)) m_modal.F = b.F;
    if (Given(b.S)) m_modal.S = b.S;
    if (Given(b.D)) m_modal.D = b.D;
    // M is not modal: each block's M replaces the last, given or not.
    m_modal.M = b.M;
    m_saved = m_modal;
    // Every block the loop passes counts, including non-motion blocks; a limit of 0 or less never
    // stops the run.
    if (++m_blocksExecuted > m_blockLimit && m_blockLimit > 0)
      return Fail("Run stopped after " + std::to_string(m_blockLimit) + " blocks");
    // M02 ends the run before the block's G, X or Z are looked at.
    if (b.M == 2) return kLatheEnd;

    switch (b.G) {
      // Return from a subroutine: the mode and motion code come back as they were at the call, and
      // the run goes on at the block after the call.
      case 5: {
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
      case 38:
      // 38 and 39 end the step at once with no new position; as they are non-modal, the next block
      // falls back to the saved code.
      case 39: m_modal.Code = b.G; return cur;
      case 65: {
        std::string error;
        // The block's X goes to the control flow to find the target, and the call block, mode and
        // code are pushed for the matching G5; an answer of 0 means the call failed.
        cur = m_flow.Enter(m_blocks, b.X, {cur, m_incremental, m_modal.Code}, error);
        if (cur == 0) return Fail(std::move(error));
        continue;
      }
      case 70:
      case 71:
        m_metric = b.G == 71;
        ++cur;
        continue;
      case 73:
        // A loop whose very next block is its end is refused; the repeat count is the block's X
        // scaled by its units, or 1 when X is absent.
        if (cur < rows && BlockAt(cur + 1).G == 6) return Fail("Empty loop");
        {
          std::string error;
          cur = m_flow.StartLoop(cur, Given(b.X) ? Parameter(b, b.X) : 1, error);
          if (cur == 0) return Fail(std::move(error));
          continue;
        }
      case 90:
      case 91:
        m_incremental = b.G == 91;
        ++cur;
        continue;
      case 92: {
        // The shift adds up; the programmed position stays, so the tool moves.
        const long long dx = static_cast<long long>(m_datum.X) + (Given(b.X) ? b.X : 0);
        const long long dz = static_cast<long long>(m_datum.Z) + (Given(b.Z) ? b.Z : 0);
        // The sum of the shifts must still fit 16 bits.
        if (!Fits16(dx) || !Fits16(dz)) return Overflow();
        m_datum = {static_cast<int>(dx), static_cast<int>(dz)};
        m_modal.Code = 92;
        // The step ends with a located position although the block programs no motion of its own.
        return Locate(mode) ? cur : 0;
      }
      default: break;
    }

    // A motion block.
    if (Given(b.G)) m_modal.Code = b.G;
    const int motion = m_modal.Code;
    const LathePoint home = Home();
    if (Given(b.X)) {
      if (!m_incremental) {
        // kHome stands for the tool's home on that axis; an absolute value also resets the
        // accumulator, so later increments add to it.
        m_modal.X = b.X == kHome ? home.X : b.X;
        m_accX = static_cast<float>(Millimetres(static_cast<std::int16_t>(m_modal.X)));
      } else if (!Incremented(m_accX, b.X, kLatheMaxX, cur, m_modal.X)) {
        return Overflow();
      }
    }
    if (Given(b.Z)) {
      // For G33 and G83, Z is a length taken raw in either mode, and the accumulator is left
      // alone.
      if (ZIsLength(motion)) {
        m_modal.Z = b.Z;
      } else if (!m_incremental) {
        m_modal.Z = b.Z == kHome ? home.Z : b.Z;
        m_accZ = static_cast<float>(Millimetres(static_cast<std::int16_t>(m_modal.Z)));
      } else if (!Incremented(m_accZ, b.Z, kLatheMaxZ, cur, m_modal.Z)) {
        return Overflow();
      }
    }
    if (Given(b.I)) m_modal.I = std::abs(static_cast<int>(b.I));
    if (Given(b.K)) m_modal.K = std::abs(static_cast<int>(b.K));
    return Locate(mode) ? cur : 0;
  }
}

}  // namespace teska::cnc
