/*
 * Turns a part program into the machine's byte stream by stepping the mill interpreter one block
 * at a time. For each executed block it writes a block marker, a feed-rate change when needed, the
 * block's M codes and then the motion bytes of its G code. The private compiler keeps the position
 * the written stream has reached (m_at) apart from the interpreter's target, so each move becomes
 * a direction byte followed by unsigned 16-bit distances. Direction bits and the last feed carry
 * over between blocks, so the bytes only make sense read in order from the start marker. Any
 * failure empties the output. The free functions reset a result, run one compile, and append a
 * finished stream to a program file.
 */
#include "cnc/MillCompiler.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>

#include "cnc/MillSimulation.h"
#include "core/Numbers.h"
#include "core/Progress.h"

namespace teska::cnc {

namespace {

// Highest index of the ten-entry feed and spindle tables; draw mode always uses it for the feed.
constexpr int kTopIndex = 9;
std::string Mm(int counts) { return MillimetreText(counts) + "mm"; }

// One compile: it holds references to the setup and the result, writes straight into the result's
// Bytes, and lives for a single Run.
class Compiler {
 public:
  Compiler(std::span<const CncBlock> blocks, const std::vector<std::string>& comments,
           const MillCompileSetup& setup, MillCompileResult& result)
      : m_blocks(blocks),
        m_setup(setup),
        m_draw(setup.Mode == MillCompileMode::Draw),
        m_interpreter(blocks, comments),
        m_relay(setup.Messages, result.Messages),
        m_result(result),
        m_out(result.Bytes) {
    // The interpreter is set up before the first Step; all messages pass through a relay built
    // from the setup's sink and the result's message list.
    m_interpreter.SetMessages(&m_relay);
    m_interpreter.SetFontFolder(setup.FontFolder);
    if (setup.Font != nullptr) m_interpreter.SetFont(setup.Font);
    m_interpreter.SetTextSource(setup.TextSource);
    m_interpreter.SetBlockLimit(setup.MaxBlocks);
  }

  // Starts at row 1, which makes the interpreter reset itself, then always asks for the row after
  // the one returned. During engraving each stroke is reported as the G99 row again, so the same
  // row is asked for until the strokes run out. With no rows the stream is just the start and end
  // bytes.
  bool Run() {
    const int rows = m_interpreter.RowCount();
    m_out.clear();
    // Keeps the storage of an earlier compile into the same result; otherwise guesses 16 bytes per
    // row plus the two markers.
    if (m_out.capacity() == 0) m_out.reserve(static_cast<std::size_t>(rows) * 16 + 2);
    m_out.push_back(millcode::kStart);
    int n = 1;
    while (rows > 0) {
      // Read before stepping: true when this step is one stroke of a text already started, so the
      // row's M codes are not sent again.
      const bool vectorStep = m_interpreter.Engraving();
      const int block = m_interpreter.Step(n);
      // A return of 0 means the interpreter failed and has already given its message, so Stop is
      // used rather than Fail.
      if (block == 0) return Stop(m_interpreter.Failure());
      // Running past the last row is a normal end, not a block to compile.
      if (m_interpreter.RanOffEnd()) break;
      ++m_result.Blocks;
      if (!Block(block, vectorStep)) return false;
      if (m_out.size() > m_setup.MaxBytes)
        return Fail("The compiled program is longer than " + std::to_string(m_setup.MaxBytes) +
                    " bytes at block " + std::to_string(block));
      // 100LL keeps the product in 64 bits for large row numbers; for example block 37 of 200 rows
      // shows 18.
      if (m_setup.Progress != nullptr) m_setup.Progress->Set(static_cast<int>(100LL * block / rows));
      if (m_end) break;
      n = block + 1;
      // Past the last row the loop stops, unless text strokes are still pending, since those do
      // not use up rows.
      if (n > rows && !m_interpreter.Engraving()) break;
    }
    m_out.push_back(millcode::kEnd);
    // A text typed in during the compile is not part of the file, so this stream must not be
    // cached in it.
    m_result.DoNotCache = m_interpreter.AskedForText();
    return true;
  }

 private:
  // Gives the message and fails the compile; the interpreter's own failures
  // were told already.
  bool Fail(const std::string& text) {
    m_relay.Message(text);
    return Stop(text);
  }
  // Records the failure and discards everything written, so a failed result never carries a
  // partial stream.
  bool Stop(const std::string& text) {
    m_result.Failure = text;
    m_out.clear();
    return false;
  }

  void Byte(int b) { m_out.push_back(static_cast<std::uint8_t>(b)); }
  // Low byte first, keeping only the low 16 bits of w; for example 300 is written as 44 then 1.
  void Word(int w) {
    Byte(w & 0xFF);
    Byte((w >> 8) & 0xFF);
  }
  void Command(int c) {
    Byte(millcode::kCommand);
    Byte(c);
  }
  // The direction byte: an axis that does not move keeps its last bit.
  void Direction(int dx, int dy, int dz) {
    // m_bits persists across moves. Example: with bits 2 (Y positive) and a move of dx 5, dy 0, dz
    // −3, X is set, Y kept and Z cleared, giving 6 and the byte 134.
    const auto bit = [&](int d, int mask) {
      if (d > 0) m_bits |= mask;
      if (d < 0) m_bits &= ~mask;
    };
    bit(dx, 4);
    bit(dy, 2);
    bit(dz, 1);
    Byte(millcode::kDirection + m_bits);
  }

  // The machine limits: a position a little outside is put back on the limit,
  // one further out stops the compile.
  bool Limits(bool z) {
    MillPoint p = m_interpreter.Position();
    // Outside the draw-mode range the move fails.
    if (p.X < kDrawMinXY || p.X > kDrawMaxX || p.Y < kDrawMinXY || p.Y > kDrawMaxY) {
      return Fail("Attempt to move to absolute position X" + Mm(p.X) + ", Y" + Mm(p.Y) +
                  "\nValid limits are:-\n  X 0 to 200mm\n  Y 0 to 100mm");
    }
    // Inside the draw range X and Y are clamped to the mill's range and written back to the
    // interpreter, so later moves and the stream both continue from the limit.
    p.X = std::clamp(p.X, 0, kMillMaxX);
    p.Y = std::clamp(p.Y, 0, kMillMaxY);
    // Z is checked only for moves (drill cycles pass false) and not in draw mode, where pen
    // heights replace it; it may overshoot by kArcRadiusTolerance before failing.
    if (z && !m_draw) {
      if (p.Z < -kArcRadiusTolerance || p.Z > kMillMaxZ + kArcRadiusTolerance) {
        return Fail("Attempt to move to depth Z" + Mm(p.Z) + "\nValid limits are:-\n  Z 0 to 76.2mm");
      }
      p.Z = std::clamp(p.Z, 0, kMillMaxZ);
    }
    m_interpreter.SetPosition(p);
    return true;
  }

  bool Block(int block, bool vectorStep) {
    // Block numbers are written as 16-bit words, so rows past 65535 cannot be marked.
    if (block > 0xFFFF) return Fail("Too many blocks to compile: block " + std::to_string(block));
    const MillModal& modal = m_interpreter.Modal();
    // block is 1-based. The row is kept for InputOutput, which reads its raw X and Y rather than
    // the modal values.
    m_current = &m_blocks[static_cast<std::size_t>(block - 1)];
    Command(millcode::kBlock);
    Word(block);
    // The feed.
    int feed = m_draw ? kTopIndex : std::clamp(modal.F, 0, kTopIndex);
    // m_lastFeed starts at -1, so the first block always sends the feed; later blocks send it only
    // when it changes.
    if (feed != m_lastFeed) {
      Command(millcode::kFeedRate);
      Word(m_setup.Feed[static_cast<std::size_t>(feed)]);
      Word(FeedDiagonal(feed, m_setup.Feed[static_cast<std::size_t>(feed)]));
      m_lastFeed = feed;
    }
    // The M code; a text's strokes come from one block and send its codes once.
    if (!vectorStep && !MCode(modal)) return false;
    // After M2 no motion of this block is written, and Run stops once it returns.
    if (m_end) return true;
    // Draw mode skips face milling and drill cycles but still writes moves, arcs, dwells and I/O;
    // codes not listed write only the block header, the feed and the M codes.
    switch (modal.Code) {
      case 0:
      case 92: return Limits(true) && Rapid();
      case 1: return Limits(true) && Linear();
      case 2:
      case 3: return Limits(true) && Arc(modal.Code == 2);
      case 4: return Dwell(modal.D);
      case 36: return m_draw || Face();
      case 38:
      case 39: return InputOutput(modal.Code == 38);
      case 81:
      case 82:
      case 83: return m_draw || (Limits(false) && Drill(modal.Code));
      default: return true;
    }
  }

  // Draw mode drops pause, spindle and air commands but still writes clamp and unclamp, and M2
  // ends the compile in both modes. -1 means the block had no M code; an unknown code only gives a
  // message and the compile goes on.
  bool MCode(const MillModal& modal) {
    const bool run = !m_draw;
    const auto speed = [&] {
      // The spindle byte comes from the setup's table, its index being S clamped to 0..9.
      return m_setup.Spindle[static_cast<std::size_t>(std::clamp(modal.S, 0, kTopIndex))];
    };
    switch (modal.M) {
      case -1: return true;
      case 0:
        if (run) Command(millcode::kPause);
        return true;
      case 2: m_end = true; return true;
      case 3:
      case 4:
        if (run) {
          Command(modal.M == 3 ? millcode::kSpindleCw : millcode::kSpindleCcw);
          Byte(speed());
        }
        return true;
      case 5:
        if (run) Command(millcode::kSpindleOff);
        return true;
      case 8:
        if (run) Command(millcode::kAirOn);
        return true;
      case 9:
        if (run) Command(millcode::kAirOff);
        return true;
      case 68: Command(millcode::kClamp); return true;
      case 69: Command(millcode::kUnclamp); return true;
      default: m_relay.Message("M-Code " + std::to_string(modal.M) + " is not supported"); return true;
    }
  }

  // Emits the move and keeps the position the machine will be at.
  void Rapid3(int dx, int dy, int dz) {
    Byte(millcode::kRapid);
    Word(std::abs(dx));
    Word(std::abs(dy));
    Word(std::abs(dz));
    m_at.X += dx;
    m_at.Y += dy;
    m_at.Z += dz;
  }

  // In draw mode every rapid goes to the pen-up height whatever Z the program asked. A rapid to
  // where the stream already is writes nothing, not even a direction byte.
  bool Rapid() {
    MillPoint to = m_interpreter.Position();
    if (m_draw) to.Z = kDrawRapidZ;
    if (to == m_at) return true;
    const int dx = to.X - m_at.X;
    const int dy = to.Y - m_at.Y;
    const int dz = to.Z - m_at.Z;
    Direction(dx, dy, dz);
    Rapid3(dx, dy, dz);
    return true;
  }

  // Draw mode replaces every cutting depth with the pen-down height.
  int CutZ(int z) const { return m_draw ? kDrawCutZ : z; }

  // The Z part of a feed motion (its direction bit already sent).
  void ZMove(int z) {
    const int dz = z - m_at.Z;
    if (dz == 0) return;
    // The pen changes height with a rapid; the first time it comes down to cut height the machine
    // pauses, once per compile.
    if (m_draw) {
      Rapid3(0, 0, dz);
      if (m_at.Z == kDrawCutZ && m_firstPenDown) {
        m_firstPenDown = false;
        Command(millcode::kPause);
      }
    } else {
      // The caller must already have sent a direction byte whose Z bit matches dz.
      Byte(millcode::kFeedZ);
      Word(std::abs(dz));
      m_at.Z += dz;
    }
  }

  // One direction byte covers both Z and the plane; the Z part is written before the plane part,
  // so depth is reached before moving across.
  bool Linear() {
    const MillPoint to = m_interpreter.Position();
    const int dx = to.X - m_at.X;
    const int dy = to.Y - m_at.Y;
    const int z = CutZ(to.Z);
    Direction(dx, dy, z - m_at.Z);
    ZMove(z);
    Straight(dx, dy);
    return true;
  }

  // A feed move in the plane, its direction byte sent.
  void Straight(int dx, int dy) {
    const int a = std::abs(dx);
    const int b = std::abs(dy);
    m_at.X += dx;
    m_at.Y += dy;
    if (a == 0 && b == 0) return;
    // Single-axis moves use the one-axis feed codes; diagonal moves are split into chunks by
    // AppendLineChunks.
    if (b == 0) {
      Byte(millcode::kFeedX);
      Word(a);
      return;
    }
    if (a == 0) {
      Byte(millcode::kFeedY);
      Word(b);
      return;
    }
    AppendLineChunks(m_out, a, b);
  }

  // An arc within one quadrant of its centre. Each chunk advances the axis
  // that moves faster there by up to 8 counts and brings the other onto the
  // circle; both axes only move towards the end point, so the walk finishes
  // exactly on it, the last counts closing any gap the circle leaves.
  bool Arc(bool clockwise) {
    const MillPoint to = m_interpreter.Position();
    const MillModal& modal = m_interpreter.Modal();
    const int z = CutZ(to.Z);
    // A depth change gets its own direction byte first, because the plane's direction byte below
    // is sent with Z zero and so keeps the Z bit.
    if (z != m_at.Z) {
      Direction(0, 0, z - m_at.Z);
      ZMove(z);
    }
    const int x0 = m_at.X;
    const int y0 = m_at.Y;
    // An arc whose end equals its start writes no plane motion.
    if (to.X == x0 && to.Y == y0) return true;
    const ArcPlan plan = PlanArc(x0, y0, to.X, to.Y, modal.I, modal.J, clockwise);
    if (!plan.Failure.empty()) return Fail(plan.Failure);
    // Within one quadrant each axis moves in one direction only, so the signs of the chord give
    // the direction bits for the whole arc.
    Direction(to.X - x0, to.Y - y0, 0);
    AppendArcChunks(m_out, plan, x0, y0, to.X, to.Y);
    // Set to the exact end point, which the chunk walk reaches.
    m_at.X = to.X;
    m_at.Y = to.Y;
    return true;
  }

  // The byte holds twice the seconds, so 127 seconds gives 254, the largest that fits; 0 or less
  // writes nothing.
  bool Dwell(int seconds) {
    if (seconds <= 0) return true;
    if (seconds > 127)
      return Fail("Dwell of " + std::to_string(seconds) + " seconds is too long: at most 127 seconds");
    Byte(millcode::kDwell);
    Byte(2 * seconds);
    return true;
  }

  // Bit numbers come from the row's X (X commands) and Y (Y commands), scaled by the row's unit
  // scale and rounded; bit 3, for example, is sent as the mask 4. Either or both may be given, and
  // any outside 1..8 fails.
  bool InputOutput(bool input) {
    const CncBlock* b = CurrentBlock();
    if (b == nullptr) return true;
    const auto mask = [&](std::int16_t v, int command) {
      const int bit =
          static_cast<int>(core::RoundHalfEven(static_cast<double>(v) * static_cast<double>(b->UnitScale)));
      if (bit < 1 || bit > 8) return Fail("No such bit: " + std::to_string(bit) + " (bits are 1 to 8)");
      Command(command);
      Byte(1 << (bit - 1));
      return true;
    };
    if (b->X != kEmpty && !mask(b->X, input ? millcode::kInputX : millcode::kOutputX)) return false;
    if (b->Y != kEmpty && !mask(b->Y, input ? millcode::kInputY : millcode::kOutputY)) return false;
    return true;
  }

  // Zigzag face milling. The width the tool centre covers is w = max(Y, T) − T. It is split into
  // an odd count of steps, with the last no larger than 0.8 T. Example with T 400 and Y 2000: w is
  // 1600 and i starts at trunc(1600/300) = 5. Then e = 320, i becomes 7, and f = 1600 − 320·4 =
  // 320, which is not above 320, so the loop ends.
  bool Face() {
    const MillModal& modal = m_interpreter.Modal();
    const int z = m_interpreter.Position().Z;
    if (z != m_at.Z) {
      Direction(0, 0, z - m_at.Z);
      ZMove(z);
    }
    const int t = modal.T;
    if (t == 0) return Fail("An error has occured Division by zero");
    const double w = std::max(modal.Y, t) - t;
    long i = static_cast<long>(std::trunc(w / (0.75 * t)));
    // i is made odd and stays odd as it grows by 2. The i − 1 passes are therefore even in number,
    // and X ends where it began.
    if (i % 2 == 0) ++i;
    double e = 0;
    double f = 0;
    do {
      // Outside the 16-bit range the compile fails with an overflow message.
      if (i > 32767 || i < -32768) return Fail("An error has occured Overflow");
      e = std::floor(w / static_cast<double>(i));
      i += 2;
      // f is what remains after i − 3 steps of e, so those steps and f together cover exactly w.
      f = w - e * static_cast<double>(i - 3);
    } while (f > 0.8 * t);
    const int length = std::abs(modal.X);
    const int width = static_cast<int>(w);
    // The check assumes the first pass runs in +X and every step before the last runs in +Y from
    // the current point.
    if (m_at.X + length > kDrawMaxX || m_at.Y + width > kDrawMaxY) {
      return Fail("Attempt to move to absolute position X" + Mm(m_at.X + length) + ", Y" +
                  Mm(m_at.Y + width) + "\nValid limits are:-\n  X 0 to 200mm\n  Y 0 to 100mm");
    }
    int direction = 1;
    const auto pass = [&](int step) {
      Direction(direction * length, step, 0);
      Byte(millcode::kFeedX);
      Word(length);
      Byte(millcode::kFeedY);
      Word(std::abs(step));
      m_at.X += direction * length;
      m_at.Y += step;
      direction = -direction;
    };
    // In the example this makes four passes stepping 320, one stepping f = 320, then one stepping
    // −1600 back to the starting Y, six in all. Each pass feeds the full length in X, alternating
    // direction, and then steps in Y.
    for (long k = 0; k < i - 3; ++k) pass(static_cast<int>(e));
    pass(static_cast<int>(f));
    pass(-width);
    return true;
  }

  // Rapids to the hole in the plane. It then feeds by the drill depth with the Z bit set and
  // rapids back the same distance with it cleared, so m_at.Z never changes. G82 dwells after the
  // feed. G83 pecks: each peck rapids through the depth already drilled, feeds at most kPeckCounts
  // further and rapids back by everything drilled. The dwell comes only at full depth.
  bool Drill(int code) {
    const MillPoint to = m_interpreter.Position();
    const int dx = to.X - m_at.X;
    const int dy = to.Y - m_at.Y;
    if (dx != 0 || dy != 0) {
      Direction(dx, dy, 0);
      Rapid3(dx, dy, 0);
    }
    const int depth = m_interpreter.DrillDepth();
    const int dwell = m_interpreter.Modal().D;
    if (code != 83) {
      Direction(0, 0, 1);
      Byte(millcode::kFeedZ);
      Word(depth);
      if (code == 82 && !Dwell(dwell)) return false;
      Direction(0, 0, -1);
      Byte(millcode::kRapid);
      Word(0);
      Word(0);
      Word(depth);
      return true;
    }
    // With a depth of 0, a single peck of 0 is written and the dwell still runs.
    int done = 0;
    do {
      Direction(0, 0, 1);
      Byte(millcode::kRapid);
      Word(0);
      Word(0);
      Word(done);
      const int step = std::min(kPeckCounts, depth - done);
      Byte(millcode::kFeedZ);
      Word(step);
      done += step;
      if (done == depth && !Dwell(dwell)) return false;
      Direction(0, 0, -1);
      Byte(millcode::kRapid);
      Word(0);
      Word(0);
      Word(done);
    } while (done < depth);
    return true;
  }

  const CncBlock* CurrentBlock() const { return m_current; }

  std::span<const CncBlock> m_blocks;
  const CncBlock* m_current = nullptr;
  const MillCompileSetup& m_setup;
  bool m_draw;
  MillInterpreter m_interpreter;
  MessageRelay m_relay;
  MillCompileResult& m_result;
  std::vector<std::uint8_t>& m_out;
  // Direction bits last sent; an axis without motion keeps its bit from earlier moves.
  int m_bits = 0;
  int m_lastFeed = -1;
  // Set by M2.
  bool m_end = false;
  bool m_firstPenDown = true;
  // Where the written stream has left the machine, from which each move's distances are measured;
  // in draw mode its Z is a pen height, not the program's.
  MillPoint m_at;
};

}  // namespace

// Entry 0 stays 0; entry i is 65551 − 600000/(100i + 100) rounded, for example 62551 for i 1 and
// 64951 for i 9.
std::array<std::int32_t, 10> DefaultMillFeedTable() {
  std::array<std::int32_t, 10> table{};
  for (std::size_t i = 1; i < table.size(); ++i)
    table[i] = static_cast<std::int32_t>(
        core::RoundHalfEven(65551.0 - 600000.0 / (100.0 * static_cast<double>(i) + 100.0)));
  return table;
}

// Indexed by the clamped S value, from 0 at index 0 up to 255 at index 9.
std::array<std::int32_t, 10> DefaultMillSpindleTable() {
  return {0, 23, 47, 70, 93, 117, 140, 163, 187, 255};
}

MillCompileResult CompileMill(const CncProgram& program, const MillCompileSetup& setup) {
  return CompileMill(program.Blocks, program.Comments, setup);
}

MillCompileResult CompileMill(std::span<const CncBlock> blocks, const std::vector<std::string>& comments,
                              const MillCompileSetup& setup) {
  MillCompileResult result;
  CompileMill(blocks, comments, setup, result);
  return result;
}

// Resets every field but Bytes, which Run clears itself while keeping its storage. The progress
// display is ended whether or not the compile succeeds.
void CompileMill(std::span<const CncBlock> blocks, const std::vector<std::string>& comments,
                 const MillCompileSetup& setup, MillCompileResult& result) {
  result.Ok = false;
  result.Blocks = 0;
  result.Failure.clear();
  result.Messages.clear();
  result.DoNotCache = false;
  if (setup.Progress != nullptr) setup.Progress->Begin("Quarn Mill Compiler");
  Compiler compiler(blocks, comments, setup, result);
  result.Ok = compiler.Run();
  if (setup.Progress != nullptr) setup.Progress->End();
}

bool AppendCompiled(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes,
                    MillCompileMode mode, bool cache, std::uint64_t& offset, std::string& error) {
  std::error_code ec;
  const std::uint64_t length = std::filesystem::file_size(file, ec);
  if (ec) {
    error = ec.message();
    return false;
  }
  // The cache word is 32 bits, so the old length, which becomes the offset, must fit in it.
  if (length > std::numeric_limits<std::uint32_t>::max()) {
    error = "The program file is too long";
    return false;
  }
  // Opening for reading and writing does not truncate the file; it also fails when the file does
  // not exist.
  std::fstream f(file, std::ios::binary | std::ios::in | std::ios::out);
  if (!f) {
    error = "Cannot open the program file";
    return false;
  }
  f.seekp(0, std::ios::end);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (cache) {
    const std::uint32_t v = CacheWordValue(length);
    // The offset is written low byte first, at the mode's fixed position near the start of the
    // file.
    const std::array<char, 4> word{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                                   static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 24) & 0xFF)};
    f.seekp(static_cast<std::streamoff>(CacheWordPosition(mode)), std::ios::beg);
    f.write(word.data(), word.size());
  }
  // One check after the flush catches a failure of either write.
  f.flush();
  if (!f) {
    error = "Cannot write the program file";
    return false;
  }
  offset = length;
  return true;
}

}  // namespace teska::cnc
