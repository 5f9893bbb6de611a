/*
 * Compiles a lathe program into the machine's byte code and keeps one compiled copy inside the
 * program file itself. The Compiler class steps a LatheInterpreter block by block and turns each
 * block's modal state into command bytes in this order: block marker, speed, tool, feed, M code,
 * move. The bytes go straight into the result's vector. A program whose first block is G25 instead
 * goes through Profile, which runs a LatheSimulation and emits roughing passes, a finishing pass,
 * threads and one bore. Any failure clears the bytes and records the text. The cache functions
 * keep two words at fixed file positions, the copy's offset and a calibration checksum, and write,
 * replace or drop the copy kept behind the program text.
 */
#include "cnc/LatheCompiler.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>

#include "cnc/LatheSimulation.h"
#include "cnc/MillSimulation.h"
#include "core/Numbers.h"
#include "core/Progress.h"

namespace teska::cnc {

namespace {

// Feed and speed indices are clamped to 0..kTopIndex, the ten entries of the setup's Feed and
// Spindle tables.
constexpr int kTopIndex = 9;
// Tool 2 may not come nearer the chuck than 12 mm; tool 4 travels 152.4 mm.
constexpr int kTool2MinZ = 1600;
// Both limits are in counts of 400/3 per millimetre: 12 mm is 1600 counts and 152.4 mm is 20320.
constexpr int kTool4Travel = 20320;
// A profile's passes advance at most this far along Z per move.
constexpr int kPassStep = 8;
// Where a profile's outline comes this near the axis the part ends.
constexpr int kPartEnd = 10;

// A field equal to kEmpty was not written in the block, so the modal value applies.
bool Given(std::int16_t v) { return v != kEmpty; }

// Limit messages show lengths through MillimetreText, the same text the rest of the program uses.
std::string Mm(int counts) { return MillimetreText(counts); }

// A thread or bore of a profile program, in the lathe's own frame.
struct Feature {
  bool Thread = true;
  int X = 0;
  int Z = 0;  // where it starts
  int Depth = 0;
  int Pitch = 0;
  int Length = 0;
  int Dwell = 0;
};

// One compile pass over one program. m_at is the tool's position in machine coordinates counted
// from that tool's home, so {0,0} is home and coordinates grow away from it. m_bits,
// m_lastDirection, m_feed, m_speed and m_spindle mirror what the machine was last told, so that
// repeated commands are left out.
class Compiler {
 public:
  // The interpreter reports through the same relay as the compiler's own failures and gets the
  // setup's calibration and block limit.
  Compiler(const CncProgram& program, const LatheCompileSetup& setup, LatheCompileResult& result)
      : m_program(program),
        m_setup(setup),
        m_interpreter(program),
        m_relay(setup.Messages, result.Messages),
        m_result(result),
        m_out(result.Bytes) {
    m_interpreter.SetMessages(&m_relay);
    m_interpreter.SetCalibration(setup.Calibration);
    m_interpreter.SetBlockLimit(setup.MaxBlocks);
  }

  // Returns false with the bytes cleared on any failure; on success the output starts with kStart
  // and ends with kEnd. The reserve of 12 bytes a row is only a size hint.
  bool Run() {
    const int rows = m_interpreter.RowCount();
    m_out.clear();
    m_out.reserve(static_cast<std::size_t>(rows) * 12 + 16);
    m_out.push_back(lathecode::kStart);
    // A G25 first block makes the whole program a profile, so no block is compiled one by one.
    if (rows > 0 && m_program.Blocks.front().G == 25) {
      if (!Profile()) return false;
      m_out.push_back(lathecode::kEnd);
      return true;
    }
    // The start feed is sent before any move, so the machine never moves at a feed it was not
    // given.
    FeedCommand();
    int n = 1;
    while (rows > 0) {
      // Step returns the block it executed, so the next step starts after it. A jump in the
      // program moves n with it rather than simply counting up.
      const int block = m_interpreter.Step(n, kLatheCompile);
      if (block == kLatheEnd) break;
      if (block == 0) return Stop(m_interpreter.Failure());
      if (m_interpreter.RanOffEnd()) break;
      ++m_result.Blocks;
      if (!Block(block)) return false;
      // The size is checked after each block, so the message names the block that crossed
      // MaxBytes.
      if (m_out.size() > m_setup.MaxBytes)
        return Fail("The compiled program is longer than " + std::to_string(m_setup.MaxBytes) +
                    " bytes at block " + std::to_string(block));
      // For example, block 30 of 120 rows sets 25 per cent. 100LL keeps the product from
      // overflowing an int.
      if (m_setup.Progress != nullptr) m_setup.Progress->Set(static_cast<int>(100LL * block / rows));
      n = block + 1;
    }
    m_out.push_back(lathecode::kEnd);
    return true;
  }

 private:
  // Gives the message and fails the compile; the interpreter's own failures
  // were told already.
  bool Fail(const std::string& text) {
    m_relay.Message(text);
    return Stop(text);
  }
  // Used alone for the interpreter's failures, which it has reported already; Fail adds the
  // message first.
  bool Stop(const std::string& text) {
    m_result.Failure = text;
    m_out.clear();
    return false;
  }

  void Byte(int b) { m_out.push_back(static_cast<std::uint8_t>(b)); }
  void Word(int w) { AppendWord(m_out, w); }
  void Command(int c) {
    Byte(lathecode::kCommand);
    Byte(c);
  }
  // The direction byte, sent only when it differs from the last one: an axis
  // that does not move keeps its bit.
  void Direction(int dx, int dz) {
    if (dx > 0) m_bits |= 2;
    if (dx < 0) m_bits &= ~2;
    if (dz > 0) m_bits |= 1;
    if (dz < 0) m_bits &= ~1;
    const int byte = lathecode::kDirection + m_bits;
    if (byte == m_lastDirection) return;
    Byte(byte);
    m_lastDirection = byte;
  }

  // Sends the table value of the current feed index together with its diagonal companion from
  // FeedDiagonal.
  void FeedCommand() {
    const auto value = m_setup.Feed[static_cast<std::size_t>(m_feed)];
    Command(lathecode::kFeedRate);
    Word(value);
    Word(FeedDiagonal(m_feed, value));
  }
  // Also resends the speed byte when S changes while the spindle runs. While it is off, the new
  // speed waits for the next M3.
  void SpindleOn() {
    Command(lathecode::kSpindleOn);
    Byte(m_setup.Spindle[static_cast<std::size_t>(m_speed)]);
    m_spindle = true;
  }
  // The old tool goes home before the change. Position and direction state are then reset, so the
  // new tool starts at {0,0} and its first move sends a direction byte again.
  void ToolChange(int tool) {
    Rapid({0, 0});
    Command(lathecode::kToolChange);
    Byte(tool);
    m_tool = tool;
    m_at = {};
    m_bits = 0;
    m_lastDirection = 0;
  }

  // The machine's travel with a tool: X from its home to the axis, Z from
  // its home towards the chuck (tool 2 no nearer than 12 mm, tool 4 152.4 mm).
  int ReachZ(int tool) const {
    const LathePoint home = m_interpreter.Home(tool);
    if (tool == 4) return kTool4Travel;
    return tool == 2 ? home.Z - kTool2MinZ : home.Z;
  }
  // Machine coordinates may not be negative, which is beyond home. They may also not exceed home X
  // or ReachZ. Messages convert back to work coordinates as home minus machine. checkZ is false
  // for threads, whose Z is a length. Tool 4 is checked only on Z travel and negative X.
  bool Limits(int tool, const LathePoint& machine, bool checkZ) {
    const LathePoint home = m_interpreter.Home(tool);
    if (machine.X < 0) return Fail("X maximum is " + Mm(home.X));
    if (checkZ && machine.Z < 0) return Fail("Z maximum is " + Mm(home.Z));
    if (tool == 4) {
      if (!checkZ || machine.Z <= kTool4Travel) return true;
      return Fail("Attempt to move to absolute position " + Mm(home.Z - machine.Z) +
                  "mm\nLimits with tool 4 are :-\n\tZ :-  " + Mm(home.Z - kTool4Travel) + "mm to " +
                  Mm(home.Z) + "mm");
    }
    if (machine.X <= home.X && (!checkZ || machine.Z <= ReachZ(tool))) return true;
    return Fail("Attempt to move to absolute position " + Mm(home.X - machine.X) + ", " +
                Mm(home.Z - machine.Z) + "mm\nLimits with tool " + std::to_string(tool) +
                " are :-\n\tX :- 0 to " + Mm(home.X) + "mm\n\tZ :- " + (tool == 2 ? "12" : "0") + " to " +
                Mm(home.Z) + "mm");
  }

  // The interpreter's target in machine coordinates, the zero datum applied.
  LathePoint Target(int code) const {
    LathePoint p = m_interpreter.Position();
    if (m_interpreter.ChangingTool()) return p;
    const LathePoint datum = m_interpreter.Datum();
    p.X -= datum.X;
    if (code != 33 && code != 83) p.Z -= datum.Z;
    return p;
  }

  // A tool-change step sends the marker of the next block and takes the tool home. m_marked then
  // stops that block from sending its marker twice. Block numbers above 0xFFFF are refused.
  bool Block(int block) {
    const LatheModal& modal = m_interpreter.Modal();
    // The step that takes the old tool to its change position belongs to the
    // next block, whose codes are sent when it executes.
    if (m_interpreter.ChangingTool()) {
      if (block + 1 > 0xFFFF) return Fail("Too many blocks to compile: block " + std::to_string(block + 1));
      Command(lathecode::kBlock);
      Word(block + 1);
      m_marked = block + 1;
      return Rapid({0, 0});
    }
    if (block > 0xFFFF) return Fail("Too many blocks to compile: block " + std::to_string(block));
    if (m_marked != block) {
      Command(lathecode::kBlock);
      Word(block);
    }
    m_marked = 0;
    const CncBlock& row = m_program.Blocks[static_cast<std::size_t>(block - 1)];
    // The speed.
    if (Given(row.S) || modal.S != m_modalS) {
      m_modalS = modal.S;
      m_speed = std::clamp(modal.S, 0, kTopIndex);
      if (m_spindle) SpindleOn();
    }
    // A new tool (block 1 may name one as well).
    const int tool = m_interpreter.Tool();
    // Any tool outside 1..kLatheTools fails before ToolChange, which would otherwise index the
    // homes with it.
    if (tool != m_tool) {
      if (tool < 1 || tool > kLatheTools) return Fail("An error has occured Subscript out of range");
      ToolChange(tool);
    }
    // The feed.
    if (Given(row.F) || modal.F != m_modalF) {
      m_modalF = modal.F;
      const int feed = std::clamp(modal.F, 0, kTopIndex);
      if (feed != m_feed) {
        m_feed = feed;
        FeedCommand();
      }
    }
    // M codes go out before the block's move. After M2, the move of this block and of every later
    // block is skipped, but markers, speed, tool and feed still go out.
    if (!MCode(modal.M)) return false;
    if (m_end) return true;
    switch (modal.Code) {
      case 0:
      case 92: {
        const LathePoint to = Target(modal.Code);
        return Limits(tool, to, true) && Rapid(to);
      }
      case 1: {
        const LathePoint to = Target(1);
        return Limits(tool, to, true) && Linear(to);
      }
      case 2:
      case 3: {
        const LathePoint to = Target(modal.Code);
        return Limits(tool, to, true) && Arc(to, modal.Code == 2);
      }
      case 4: return Dwell(modal.D);
      // The tool first rapids in X to the thread's diameter at its current Z. Thread then cuts |Z|
      // counts long and brings the tool back to where it began, so m_at stays valid.
      case 33: {
        const LathePoint to = Target(33);
        if (!Limits(tool, to, false)) return false;
        if (to.X != m_at.X) Rapid({to.X, m_at.Z});
        return Thread(modal.I, modal.K, std::abs(to.Z));
      }
      // G38 masks inputs and G39 masks outputs, once for the X word and once for the Z word.
      case 38:
      case 39: return InputOutput(row, modal.Code == 38);
      // The bore runs from the current position, and |Z| is its depth.
      case 83: return Bore(std::abs(Target(83).Z), modal.D);
      default: return true;
    }
  }

  // -1 means no M code in effect. 58/68 close the chuck and 59/69 open it. An M2 only sets m_end,
  // because kEnd is appended once by Run.
  bool MCode(int m) {
    switch (m) {
      case -1: return true;
      case 0: Command(lathecode::kPause); return true;
      case 2: m_end = true; return true;
      case 3: SpindleOn(); return true;
      case 5:
        Command(lathecode::kSpindleOff);
        m_spindle = false;
        return true;
      case 58:
      case 68:
        Command(lathecode::kChuck);
        Command(lathecode::kChuckClose);
        return true;
      case 59:
      case 69:
        Command(lathecode::kChuck);
        Command(lathecode::kChuckOpen);
        return true;
      default: return Fail("M-Code " + std::to_string(m) + " is not supported");
    }
  }

  // A rapid sends both distances even when one is zero, after the direction byte.
  bool Rapid(const LathePoint& to) {
    if (to == m_at) return true;
    const int dx = to.X - m_at.X;
    const int dz = to.Z - m_at.Z;
    Direction(dx, dz);
    Byte(lathecode::kRapid);
    Word(std::abs(dx));
    Word(std::abs(dz));
    m_at = to;
    return true;
  }

  bool Linear(const LathePoint& to) {
    const int dx = to.X - m_at.X;
    const int dz = to.Z - m_at.Z;
    if (dx == 0 && dz == 0) return true;
    Direction(dx, dz);
    // Single-axis moves use the short X or Z feed. Moves on both axes go through AppendLineChunks.
    if (dz == 0) {
      Byte(lathecode::kFeedX);
      Word(std::abs(dx));
    } else if (dx == 0) {
      Byte(lathecode::kFeedZ);
      Word(std::abs(dz));
    } else {
      AppendLineChunks(m_out, std::abs(dx), std::abs(dz));
    }
    m_at = to;
    return true;
  }

  // Arcs in the Z-X plane, Z first as the drawing takes the centre; the
  // chunks carry X's steps first.
  bool Arc(const LathePoint& to, bool clockwise) {
    if (to == m_at) return true;
    const LatheModal& modal = m_interpreter.Modal();
    // PlanArc gets Z before X (K before I). The last argument of AppendArcChunks puts X's steps
    // first in each chunk.
    const ArcPlan plan = PlanArc(m_at.Z, m_at.X, to.Z, to.X, modal.K, modal.I, clockwise);
    if (!plan.Failure.empty()) return Fail(plan.Failure);
    Direction(to.X - m_at.X, to.Z - m_at.Z);
    AppendArcChunks(m_out, plan, m_at.Z, m_at.X, to.Z, to.X, true);
    m_at = to;
    return true;
  }

  bool Dwell(int seconds) {
    if (seconds <= 0) return true;
    // The dwell byte holds two units a second. 127 seconds gives 254, the largest even value a
    // byte holds.
    if (seconds > 127)
      return Fail("Dwell of " + std::to_string(seconds) + " seconds is too long: at most 127 seconds");
    Byte(lathecode::kDwell);
    Byte(2 * seconds);
    return true;
  }

  bool InputOutput(const CncBlock& b, bool input) {
    // Bit numbers come scaled by the block's UnitScale and rounded half to even. A value of 3 at
    // scale 1 sends mask 4.
    const auto mask = [&](std::int16_t v, int command) {
      if (!Given(v) || v == kHome) return true;
      const int bit =
          static_cast<int>(core::RoundHalfEven(static_cast<double>(v) * static_cast<double>(b.UnitScale)));
      if (bit < 1 || bit > 8) return Fail("No such bit: " + std::to_string(bit) + " (bits are 1 to 8)");
      Command(command);
      Byte(1 << (bit - 1));
      return true;
    };
    return mask(b.X, input ? lathecode::kInputX : lathecode::kOutputX) &&
           mask(b.Z, input ? lathecode::kInputZ : lathecode::kOutputZ);
  }

  // The thread's pattern, then passes in to the depth, each back to the start
  // 1 mm clear; the tool ends where it began.
  bool Thread(int depth, int pitch, int length) {
    // Pass depths are measured from the start X. Each pass feeds in, cuts length along Z, then
    // rapids back out d plus clearance and back along Z. So the net X after each pass is minus the
    // clearance, and the final feed restores it. For depths {10,19}: +10, -(10+C), +(19+C),
    // -(19+C), +C ends at 0.
    std::array<std::uint8_t, 16> pattern{};
    std::string failure;
    if (!ThreadPattern(pitch, pattern, failure)) return Fail(failure);
    Byte(lathecode::kThreadPattern);
    m_out.insert(m_out.end(), pattern.begin(), pattern.end());
    Byte(0);
    bool first = true;
    for (const int d : ThreadPassDepths(depth)) {
      Direction(1, 1);
      Byte(lathecode::kFeedX);
      Word(first ? d : d + kThreadClearance);
      Byte(lathecode::kThreadPass);
      Word(length);
      Direction(-1, -1);
      Byte(lathecode::kRapid);
      Word(d + kThreadClearance);
      Word(length);
      first = false;
    }
    Direction(1, 1);
    Byte(lathecode::kFeedX);
    Word(kThreadClearance);
    // The spindle command is sent again after the passes when the spindle is on.
    if (m_spindle) SpindleOn();
    return true;
  }

  // Pecks of 0.5 mm down to the depth, each back to the top.
  bool Bore(int depth, int dwell) {
    // Each peck rapids down to the depth done so far, feeds one step and rapids back to the top.
    // The dwell happens only at the bottom of the last peck. A depth of 0 still emits one peck of
    // zero length, with its dwell.
    int done = 0;
    do {
      Direction(0, 1);
      Byte(lathecode::kRapid);
      Word(0);
      Word(done);
      const int step = std::min(kPeckCounts, depth - done);
      Byte(lathecode::kFeedZ);
      Word(step);
      done += step;
      if (done == depth && !Dwell(dwell)) return false;
      Direction(0, -1);
      Byte(lathecode::kRapid);
      Word(0);
      Word(done);
    } while (done < depth);
    return true;
  }

  // --- Profile programs ---------------------------------------------------------

  LathePoint Machine(int tool, int x, int z) const {
    // Work coordinates count from home the other way: with home X 5000, a radius of 1200 is
    // machine X 3800.
    const LathePoint home = m_interpreter.Home(tool);
    return {home.X - x, home.Z - z};
  }

  // The threads and bores of the outline, where each starts.
  bool Features(std::vector<Feature>& features) {
    // A second interpreter in simulate mode walks the whole program. The compiling interpreter's
    // state is therefore untouched.
    LatheInterpreter trace(m_program);
    trace.SetCalibration(m_setup.Calibration);
    trace.SetBlockLimit(m_setup.MaxBlocks);
    const int rows = trace.RowCount();
    LathePoint at;
    for (int n = 1; n <= rows;) {
      const int block = trace.Step(n, kLatheSimulate);
      if (block == kLatheEnd || trace.RanOffEnd()) break;
      if (block == 0) return Fail(trace.Failure());
      // The first step's previous position seeds at, so a feature in block 1 still has a start Z.
      if (n == 1) at = trace.Previous();
      n = block + 1;
      if (trace.ChangingTool()) continue;
      const LatheModal& modal = trace.Modal();
      const LathePoint p = trace.Position();
      if (modal.Code == 33) {
        // A thread starts at the Z of the last move and at the G33 X, with depth I, pitch K and
        // length |Z|. A bore keeps only its start Z, length and dwell.
        features.push_back({true, p.X, at.Z, modal.I, modal.K, std::abs(p.Z), 0});
        at.X = p.X;
      } else if (modal.Code == 83) {
        features.push_back({false, 0, at.Z, 0, 0, std::abs(p.Z), modal.D});
      } else if ((modal.Code >= 0 && modal.Code <= 3) || modal.Code == 92) {
        at = p;
      }
    }
    return true;
  }

  // The approach to a pass: out to the stock's radius, along Z to its start,
  // then in at the feed.
  bool Approach(int tool, int radius, int x, int z) {
    // When the tool sits nearer the axis than the stock's radius, it first rapids straight out in
    // X, so it does not cross the stock along Z.
    const LathePoint clear = Machine(tool, radius, z);
    if (!Limits(tool, clear, true)) return false;
    if (m_at.X > clear.X) Rapid({clear.X, m_at.Z});
    Rapid(clear);
    const LathePoint start = Machine(tool, x, z);
    return Limits(tool, start, true) && Linear(start);
  }

  // One pass along a table from z0 to z1: a move where the radius changes or
  // after kPassStep counts of Z.
  template <typename Table>
  bool Pass(int tool, int radius, int z0, int z1, Table table) {
    // For example, a flat table from z0 100 to z1 0 gives moves at Z 92, 84 and so on down to 4,
    // then at 0. Moves also go where the radius changes. The pass ends by rapiding out to the
    // stock radius.
    if (!Approach(tool, radius, table(z0), z0)) return false;
    const int step = z1 >= z0 ? 1 : -1;
    int from = z0;
    for (int z = z0; z != z1;) {
      z += step;
      const int x = table(z);
      if (x != table(z - step) || std::abs(z - from) >= kPassStep || z == z1) {
        const LathePoint to = Machine(tool, x, z);
        if (!Limits(tool, to, true) || !Linear(to)) return false;
        from = z;
      }
    }
    return Rapid({Machine(tool, radius, z1).X, m_at.Z});
  }

  bool Profile() {
    // KeepSegments off; only the outline and pass tables are needed, not the drawing.
    LatheSimulation simulation(m_program, {.Calibration = m_setup.Calibration,
                                           .PauseOnError = false,
                                           .MaxBlocks = m_setup.MaxBlocks,
                                           .KeepSegments = false});
    // The first tick traces the outline and derives the roughing tables.
    simulation.Tick();
    if (simulation.Failed()) return Fail(simulation.Failure());
    std::vector<Feature> features;
    if (!Features(features)) return false;
    m_result.Blocks = static_cast<int>(std::min<long long>(simulation.BlocksExecuted(), 0x7FFFFFFF));
    const std::vector<int>& outline = simulation.Outline();
    const int radius = simulation.Settings().StockRadius();
    const int size = static_cast<int>(outline.size());
    // The +1 counts the finishing pass. With 3 forward and 2 backward passes, progress goes 16,
    // 33, 50, 66, 83, 100.
    const int passes = simulation.ForwardPasses() + simulation.BackwardPasses() + 1;
    int done = 0;
    const auto progress = [&] {
      if (m_setup.Progress != nullptr) m_setup.Progress->Set(static_cast<int>(100LL * ++done / passes));
    };

    Command(lathecode::kChuck);
    Command(lathecode::kChuckClose);
    m_speed = kLatheProfileSpeed;
    SpindleOn();
    FeedCommand();
    // Roughing and finishing are cut only when the outline's first radius is more than kPartEnd
    // counts; outline[z] is the radius at z. far1 is limited by tool 1's reach.
    if (size > 0 && outline.front() > kPartEnd) {
      // Tool 1 from the far end (as far as it reaches) towards the chuck.
      const int far1 = std::min(size - 1, ReachZ(1));
      ToolChange(1);
      for (int k = simulation.ForwardPasses(); k >= 1; --k) {
        if (!Pass(1, radius, far1, 0, [&](int z) { return simulation.ProfilePass(1, k, z); })) return false;
        progress();
      }
      // Tool 2 from 12 mm away from the chuck.
      if (simulation.BackwardPasses() > 0 && size - 1 > kTool2MinZ) {
        const int far2 = std::min(size - 1, m_interpreter.Home(2).Z);
        ToolChange(2);
        for (int k = simulation.BackwardPasses(); k >= 1; --k) {
          if (!Pass(2, radius, kTool2MinZ, far2, [&](int z) { return simulation.ProfilePass(2, k, z); }))
            return false;
          progress();
        }
        ToolChange(1);
      }
      // The finishing pass along the outline.
      if (!Pass(1, radius, far1, 0, [&](int z) { return outline[static_cast<std::size_t>(z)]; }))
        return false;
      progress();
    }
    const auto threads =
        std::count_if(features.begin(), features.end(), [](const Feature& f) { return f.Thread; });
    if (threads > 0) {
      ToolChange(3);
      // Threads are cut in program order with tool 3, each from its own start. Only the first bore
      // in the program is cut.
      for (const Feature& f : features) {
        if (!f.Thread) continue;
        const LathePoint start = Machine(3, f.X, f.Z);
        if (!Limits(3, start, true) || !Rapid(start) || !Thread(f.Depth, f.Pitch, f.Length)) return false;
      }
      Rapid({0, 0});
    }
    const auto bore =
        std::find_if(features.begin(), features.end(), [](const Feature& f) { return !f.Thread; });
    if (bore != features.end()) {
      ToolChange(4);
      const LathePoint start = Machine(4, 0, bore->Z);
      if (!Limits(4, start, true) || !Rapid(start) || !Bore(bore->Length, bore->Dwell)) return false;
      Rapid({0, 0});
    }
    // Every profile ends with tool 1 at home, the spindle off and the chuck open.
    ToolChange(1);
    Command(lathecode::kSpindleOff);
    m_spindle = false;
    Command(lathecode::kChuck);
    Command(lathecode::kChuckOpen);
    return true;
  }

  const CncProgram& m_program;
  const LatheCompileSetup& m_setup;
  LatheInterpreter m_interpreter;
  MessageRelay m_relay;
  LatheCompileResult& m_result;
  std::vector<std::uint8_t>& m_out;
  int m_bits = 0;
  int m_lastDirection = 0;
  int m_feed = kLatheStartFeed;
  int m_speed = kLatheStartSpeed;
  // The interpreter's F and S as last seen (it starts both at 7).
  int m_modalF = 7;
  int m_modalS = 7;
  bool m_spindle = false;
  bool m_end = false;
  int m_tool = 1;
  int m_marked = 0;
  LathePoint m_at;
};

// Writes the word least significant byte first, which is the order ReadWord32 expects.
void WriteWord32(std::fstream& f, std::streamoff at, std::uint32_t v) {
  const std::array<char, 4> word{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                                 static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 24) & 0xFF)};
  f.seekp(at, std::ios::beg);
  f.write(word.data(), word.size());
}

std::uint32_t ReadWord32(std::istream& f, std::streamoff at) {
  std::array<unsigned char, 4> b{};
  f.seekg(at, std::ios::beg);
  f.read(reinterpret_cast<char*>(b.data()), b.size());
  // b[3] is widened first because shifting it by 24 as an int could overflow.
  return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

// Where an earlier compiled copy starts, or 0 when word 1 names none.
std::uint64_t CompiledStart(std::fstream& f, std::uint64_t length) {
  // A copy is accepted only when its offset lies past the checksum word and inside the file, and
  // the byte there is kStart.
  const std::uint32_t offset = ReadWord32(f, static_cast<std::streamoff>(kCacheWord1Position));
  if (!f || offset <= kCacheWord2Position + 4 || offset >= length) return 0;
  f.seekg(static_cast<std::streamoff>(offset));
  const int first = f.get();
  return f && first == lathecode::kStart ? offset : 0;
}

}  // namespace

// Entry i is 65551 - 6000/(i+1), rounded half to even: entry 0 is 59551 and entry 9 is 64951.
std::array<std::int32_t, 10> DefaultLatheFeedTable() {
  std::array<std::int32_t, 10> table{};
  for (std::size_t i = 0; i < table.size(); ++i)
    table[i] = static_cast<std::int32_t>(
        core::RoundHalfEven(65551.0 - 600000.0 / (100.0 * static_cast<double>(i) + 100.0)));
  return table;
}

// Sums every tool's X and Z offset. It is stored beside the compiled copy so that a later
// calibration can be compared with the one used.
std::int32_t LatheCalibrationChecksum(const core::LatheRecord& record) {
  std::int32_t sum = 0;
  for (int t = 1; t <= kLatheTools; ++t) sum += record.ToolX(t) + record.ToolZ(t);
  return sum;
}

// r is 3000/pitch. The pattern spreads i larger steps b and 16-i steps b-1, so that their sum
// divided by 8 comes closest to r. Each step is stored as 256 minus the step. With pitch 1500, r
// is 2, i 0 and b 2 give no error, and every entry is 255.
bool ThreadPattern(int pitch, std::array<std::uint8_t, 16>& pattern, std::string& failure) {
  if (pitch <= 0) {
    failure = "The thread's pitch K must be more than 0";
    return false;
  }
  // Positions (1-16) that hold the larger step, for i of them.
  static constexpr std::array<std::array<int, 8>, 9> kSpread{{{},
                                                              {16},
                                                              {8, 16},
                                                              {6, 11, 16},
                                                              {4, 8, 12, 16},
                                                              {4, 7, 10, 13, 16},
                                                              {2, 5, 8, 10, 13, 16},
                                                              {2, 4, 6, 8, 10, 13, 16},
                                                              {2, 4, 6, 8, 10, 12, 14, 16}}};
  // On equal errors the first i is kept, because the comparison is strict.
  const double r = 3000.0 / pitch;
  int best = 0;
  long long bestB = 0;
  double bestError = std::numeric_limits<double>::infinity();
  for (int i = 0; i <= 16; ++i) {
    const auto b = static_cast<long long>(std::trunc((8 * r + 16 - i) / 16));
    const double error = std::abs(static_cast<double>(i * b + (16 - i) * (b - 1)) / 8 - r);
    if (error < bestError) {
      bestError = error;
      best = i;
      bestB = b;
    }
  }
  std::array<bool, 16> larger{};
  // More than 8 larger steps are placed by marking the smaller ones through the same spread. With
  // best 13, positions 6, 11 and 16 hold b-1.
  if (best <= 8) {
    for (int k = 0; k < best; ++k) larger[static_cast<std::size_t>(kSpread[best][k] - 1)] = true;
  } else {
    larger.fill(true);
    for (int k = 0; k < 16 - best; ++k) larger[static_cast<std::size_t>(kSpread[16 - best][k] - 1)] = false;
  }
  for (std::size_t p = 0; p < 16; ++p) {
    const long long value = 256 - (larger[p] ? bestB : bestB - 1);
    if (value < 0 || value > 255) {
      failure = "A thread of pitch " + std::to_string(pitch) +
                " counts cannot be cut: the pitch must lie between 6 and 1500 counts";
      return false;
    }
    pattern[p] = static_cast<std::uint8_t>(value);
  }
  return true;
}

// The infeed starts at 10 counts and shrinks by 11/12, never below 1. Depth 30 gives {10, 19, 27,
// 30}. A depth of 0 or less gives the single pass {0}.
std::vector<int> ThreadPassDepths(int depth) {
  std::vector<int> depths;
  double infeed = 10;
  int d = 0;
  do {
    d = static_cast<int>(std::min<double>(core::RoundHalfEven(d + infeed), std::max(0, depth)));
    depths.push_back(d);
    infeed = std::max(1.0, infeed * 11 / 12);
  } while (d < depth);
  return depths;
}

// The checksum is filled in even when the compile fails.
LatheCompileResult CompileLathe(const CncProgram& program, const LatheCompileSetup& setup) {
  LatheCompileResult result;
  result.Checksum = LatheCalibrationChecksum(setup.Calibration);
  if (setup.Progress != nullptr) setup.Progress->Begin("Quarn Lathe Compiler");
  Compiler compiler(program, setup, result);
  result.Ok = compiler.Run();
  if (setup.Progress != nullptr) setup.Progress->End();
  return result;
}

// False when the file cannot be opened or is too short to hold both words.
bool ReadLatheCache(const std::filesystem::path& file, std::uint32_t& offset, std::int32_t& checksum) {
  std::ifstream f(file, std::ios::binary);
  if (!f) return false;
  offset = ReadWord32(f, static_cast<std::streamoff>(kCacheWord1Position));
  checksum = static_cast<std::int32_t>(ReadWord32(f, static_cast<std::streamoff>(kCacheWord2Position)));
  return static_cast<bool>(f);
}

namespace {

// Opens a program file to change its cache words and compiled copy.
bool OpenForUpdate(const std::filesystem::path& file, std::fstream& f, std::uint64_t& length,
                   std::string& error) {
  // The size is read before opening so that CompiledStart can range-check the stored offset.
  std::error_code ec;
  length = std::filesystem::file_size(file, ec);
  if (ec) {
    error = ec.message();
    return false;
  }
  f.open(file, std::ios::binary | std::ios::in | std::ios::out);
  if (!f) {
    error = "Cannot open the program file";
    return false;
  }
  return true;
}

}  // namespace

bool WriteLatheCompiled(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes,
                        std::int32_t checksum, std::uint64_t& offset, std::string& error) {
  std::error_code ec;
  std::uint64_t length = 0;
  std::fstream f;
  if (!OpenForUpdate(file, f, length, error)) return false;
  // An earlier copy is overwritten in place; without one, the copy goes at the file's end. Offsets
  // must fit the 32-bit word.
  std::uint64_t at = CompiledStart(f, length);
  // Reading the cache words can leave error bits set, which would block every later write.
  f.clear();
  if (at == 0) at = length;
  if (at + bytes.size() > std::numeric_limits<std::uint32_t>::max()) {
    error = "The program file is too long";
    return false;
  }
  f.seekp(static_cast<std::streamoff>(at), std::ios::beg);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  WriteWord32(f, static_cast<std::streamoff>(kCacheWord1Position), static_cast<std::uint32_t>(at));
  WriteWord32(f, static_cast<std::streamoff>(kCacheWord2Position), static_cast<std::uint32_t>(checksum));
  f.flush();
  if (!f) {
    error = "Cannot write the program file";
    return false;
  }
  f.close();
  // An earlier, longer copy leaves nothing behind the end byte.
  std::filesystem::resize_file(file, at + bytes.size(), ec);
  if (ec) {
    error = ec.message();
    return false;
  }
  offset = at;
  return true;
}

// Zeroes word 1 and cuts the file back to where the copy began. Without a copy, only word 1
// changes.
bool DropLatheCompiled(const std::filesystem::path& file, std::string& error) {
  std::error_code ec;
  std::uint64_t length = 0;
  std::fstream f;
  if (!OpenForUpdate(file, f, length, error)) return false;
  const std::uint64_t at = CompiledStart(f, length);
  f.clear();
  WriteWord32(f, static_cast<std::streamoff>(kCacheWord1Position), 0);
  f.flush();
  if (!f) {
    error = "Cannot write the program file";
    return false;
  }
  f.close();
  if (at != 0) std::filesystem::resize_file(file, at, ec);
  if (ec) {
    error = ec.message();
    return false;
  }
  return true;
}

}  // namespace teska::cnc
