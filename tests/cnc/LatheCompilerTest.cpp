// The lathe compiler: the byte layouts it emits (block markers, feed, tool
// changes, threading, boring), where the stream takes the machine (read back
// by a small decoder below), the bytes that cannot be sent, profile programs,
// the calibration checksum and the cache of the program file.
#include "cnc/LatheCompiler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "cnc/LatheSimulation.h"
#include "core/DeviceKinds.h"
#include "core/Progress.h"
#include "support/TempFolder.h"

using namespace teska;
using cnc::kEmpty;

namespace {

// A block in counts; fields left out are empty.
struct Row {
  // Every field starts as kEmpty, so a designated initializer such as {.G = 1, .Z = 5333} leaves
  // all the other fields of the block empty. Values are in counts and are narrowed to int16 only
  // when Program copies them.
  int G = kEmpty;
  int X = kEmpty;
  int Z = kEmpty;
  int I = kEmpty;
  int K = kEmpty;
  int M = kEmpty;
  int F = kEmpty;
  int S = kEmpty;
  int D = kEmpty;
  int T = kEmpty;
};

// Program builds a lathe program whose blocks are exactly the given rows, in order, so block n of
// the compiled stream is rows[n - 1]. Each int is cast to std::int16_t, so a value outside that
// range wraps.
cnc::CncProgram Program(const std::vector<Row>& rows) {
  cnc::CncProgram program = cnc::CncProgram::New(core::kind::kQuarnLathe);
  // The blocks that New starts with are dropped here, so only the rows given are compiled.
  program.Blocks.clear();
  for (const Row& r : rows) {
    cnc::CncBlock b;
    const auto s = [](int v) { return static_cast<std::int16_t>(v); };
    b.G = s(r.G);
    b.X = s(r.X);
    b.Z = s(r.Z);
    b.I = s(r.I);
    b.K = s(r.K);
    b.M = s(r.M);
    b.F = s(r.F);
    b.S = s(r.S);
    b.D = s(r.D);
    b.T = s(r.T);
    program.Blocks.push_back(b);
  }
  return program;
}

using Bytes = std::vector<std::uint8_t>;

// Word gives a 16-bit value low byte first, keeping only the low 16 bits. For example, Word(1334)
// is {54, 5} because 5 × 256 + 54 = 1334, and Word(-1) is {255, 255}.
Bytes Word(int w) {
  return {static_cast<std::uint8_t>(w & 0xFF), static_cast<std::uint8_t>((w >> 8) & 0xFF)};
}
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}
bool Contains(const Bytes& hay, const Bytes& needle) {
  return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}
// Count finds every occurrence of needle, overlapping ones included, because each search restarts
// one byte past the start of the last match. For example, Count({1, 1, 1}, {1, 1}) is 2.
std::size_t Count(const Bytes& hay, const Bytes& needle) {
  std::size_t n = 0;
  for (auto it = hay.begin(); (it = std::search(it, hay.end(), needle.begin(), needle.end())) != hay.end();
       ++it)
    ++n;
  return n;
}

// The expected positions in these tests are built from the default record's tool offsets. A
// program point (x, z) for a tool is expected at Home(tool) minus (x, z) in machine counts.
const core::LatheRecord kCal = cnc::DefaultLatheRecord();
cnc::LathePoint Home(int tool) { return {kCal.ToolX(tool), kCal.ToolZ(tool)}; }

// FeedCommand builds six bytes: 224 and 7, the feed table value at index, then FeedDiagonal of
// that index and value. Decode relies on this layout when it skips four bytes after 224, 7.
Bytes FeedCommand(int index) {
  const int value = cnc::DefaultLatheFeedTable()[static_cast<std::size_t>(index)];
  return Cat({{224, 7}, Word(value), Word(cnc::FeedDiagonal(index, value))});
}

// Reads a lathe stream back: the machine position after it, the tool changes
// and every point the tool stops at. Stops at a byte it does not know.
struct Decoded {
  bool Ok = false;
  cnc::LathePoint At;
  std::vector<int> Tools;
  std::vector<std::pair<int, cnc::LathePoint>> Points;  // tool, machine point
  std::vector<cnc::LathePoint> ChunkPoints;             // after each chunk
};

// Decode walks the stream one code at a time and needs a leading 192. It sets Ok only when 255 is
// the very last byte. Any code it does not handle ends the walk with Ok still false, so a test
// that asserts d.Ok also asserts that every byte was understood.
Decoded Decode(const Bytes& b) {
  Decoded d;
  // bits keeps the low two bits of the last code from 128 to 131. Value 2 makes X moves positive
  // and value 1 makes Z moves positive. For example, 131 makes both positive, 128 makes both
  // negative, and 130 makes X positive with Z negative. Until such a code arrives, both directions
  // are negative.
  int bits = 0;
  int tool = 1;
  std::size_t i = 0;
  // word reads two bytes low first as an unsigned value and advances i past them. The sign of a
  // move comes only from bits, never from the word.
  const auto word = [&] {
    const int w = b[i] | (b[i + 1] << 8);
    i += 2;
    return w;
  };
  const auto sx = [&] { return (bits & 2) != 0 ? 1 : -1; };
  const auto sz = [&] { return (bits & 1) != 0 ? 1 : -1; };
  if (b.empty() || b[0] != 192) return d;
  for (i = 1; i < b.size();) {
    const int code = b[i++];
    // A 255 followed by more bytes leaves Ok false, so a stray byte after the end byte fails the
    // decode.
    if (code == 255) {
      d.Ok = i == b.size();
      return d;
    }
    if (code >= 128 && code <= 131) {
      bits = code - 128;
    } else if (code == 16) {
      // Code 16 carries an X word and then a Z word, codes 64 and 67 move Z only, and code 65
      // moves X only.
      d.At.X += sx() * word();
      d.At.Z += sz() * word();
    } else if (code == 64 || code == 67) {
      d.At.Z += sz() * word();
    } else if (code == 65) {
      d.At.X += sx() * word();
    } else if (code == 0) {
      d.At.X += sx() * std::popcount(b[i]);
      d.At.Z += sz() * std::popcount(b[i + 1]);
      i += 2;
      // ChunkPoints keeps the position after each chunk so that the arc test can check every
      // intermediate point against the circle.
      d.ChunkPoints.push_back(d.At);
    } else if (code == 66) {
      // Code 66 is skipped with 17 bytes: as the thread test builds it, that is sixteen pattern
      // bytes and one more byte.
      i += 17;
    } else if (code == 136) {
      ++i;
    } else if (code == 224) {
      const int c = b[i++];
      if (c == 1 || c == 12 || c == 13 || c == 14 || c == 15) {
        ++i;
      } else if (c == 11) {
        tool = b[i++];
        d.Tools.push_back(tool);
      } else if (c == 7) {
        i += 4;
      } else if (c == 16) {
        i += 2;
      } else if (c != 3 && c != 4 && c != 5 && c != 8 && c != 10) {
        return d;
      }
    } else {
      return d;
    }
    // A point is recorded after every handled code, moves or not, paired with the tool in use at
    // that moment.
    d.Points.push_back({tool, d.At});
  }
  return d;
}

// The chunks of a straight feed, as the mill cuts its lines.
Bytes Chunks(int x, int z) {
  Bytes out;
  cnc::AppendLineChunks(out, x, z);
  return out;
}

// Compile uses default options, and the tests check its positions against the homes taken from
// DefaultLatheRecord.
cnc::LatheCompileResult Compile(const cnc::CncProgram& program) { return cnc::CompileLathe(program, {}); }

}  // namespace

TEST(LatheCompilerTest, AProgramCompilesToMachineCoordinatesFromTheToolsHome) {
  const auto program = Program({{.G = 0, .X = 1333, .Z = 6667, .M = 3},
                                {.G = 1, .Z = 5333, .F = 4},
                                {.G = 1, .X = 1000},
                                {.G = 1, .X = 900, .Z = 5300},
                                {.M = 2},
                                {.G = 0, .X = 0}});
  const auto result = Compile(program);
  ASSERT_TRUE(result.Ok) << result.Failure;
  // The rapid of block 1 from the tool's home to X 1333, Z 6667 is sent as these machine
  // distances, with direction byte 131 (both axes positive) ahead of them.
  const int x1 = Home(1).X - 1333;
  const int z1 = Home(1).Z - 6667;
  // The expected order is the start byte and the feed at index 6, then each block's marker
  // followed by its codes and moves, then the end byte. The blocks with M2 and after add nothing:
  // no marker appears for block 5 or 6.
  const Bytes expected = Cat({{192},
                              FeedCommand(6),
                              {224, 16},
                              Word(1),
                              {224, 1, 163},  // spindle at index 7
                              {131, 16},
                              Word(x1),
                              Word(z1),
                              {224, 16},
                              Word(2),
                              FeedCommand(4),
                              {64},  // same direction: no new byte
                              Word(1334),
                              {224, 16},
                              Word(3),
                              {65},
                              Word(333),
                              {224, 16},
                              Word(4),
                              // 100 X and 33 Z: X leads; its steps come first in a chunk.
                              Chunks(100, 33),
                              {255}});
  EXPECT_EQ(result.Bytes, expected);
  // The first chunk of the diagonal in block 4 is code 0, a full X byte of eight steps, and a Z
  // byte of 136, which has two bits set.
  EXPECT_EQ(Bytes(expected.end() - 1 - static_cast<std::ptrdiff_t>(Chunks(100, 33).size()),
                  expected.end() - 1 - static_cast<std::ptrdiff_t>(Chunks(100, 33).size()) + 3),
            (Bytes{0, 255, 136}));
  EXPECT_EQ(result.Blocks, 4);
  const Decoded d = Decode(result.Bytes);
  ASSERT_TRUE(d.Ok);
  // The end position is the home of tool 1 less the last programmed point (900, 5300).
  EXPECT_EQ(d.At, (cnc::LathePoint{Home(1).X - 900, Home(1).Z - 5300}));
}

TEST(LatheCompilerTest, ThreadPatternPicksTheFirstBestSpreadAndRefusesBytesThatDoNotFit) {
  std::array<std::uint8_t, 16> pattern{};
  std::string failure;
  ASSERT_TRUE(cnc::ThreadPattern(150, pattern, failure));
  for (const auto b : pattern) EXPECT_EQ(b, 246);
  // r = 3000 / 1000 = 3: i 0 with b 4 gives 16 x 3 / 8 = 6 ≠ 3; i 16 with b 2... the best fits exactly.
  ASSERT_TRUE(cnc::ThreadPattern(1000, pattern, failure));
  int sum = 0;
  // Each pattern byte stands for 256 − b, so a pattern of sixteen bytes of 246 gives a sum of 160.
  for (const auto b : pattern) sum += 256 - b;
  EXPECT_EQ(sum, 24);  // eight times r in steps over the sixteen slots
  const struct {
    int Pitch;
    bool Fits;
  } cases[] = {{0, false}, {-3, false}, {5, false}, {6, true}, {1500, true}, {1501, false}, {30000, false}};
  // The cases show the accepted pitches run from 6 to 1500 counts. Zero, negative and larger
  // pitches are refused, with a failure text.
  for (const auto& c : cases) {
    // failure is cleared before each call, so failure.empty() reflects only that call.
    failure.clear();
    EXPECT_EQ(cnc::ThreadPattern(c.Pitch, pattern, failure), c.Fits) << c.Pitch;
    EXPECT_EQ(failure.empty(), c.Fits) << c.Pitch;
  }
}

TEST(LatheCompilerTest, ThreadPassesShrinkTheirInfeedByElevenTwelfths) {
  // The step from one depth to the next shrinks (10, 9, 8, 8, 7, 6, …, 2), and the last pass lands
  // exactly on the requested depth of 100. A depth of 5 or 0 is cut in a single pass.
  EXPECT_EQ(cnc::ThreadPassDepths(100), (std::vector<int>{10, 19, 27, 35, 42, 48, 54, 59, 64, 69, 73,
                                                          77, 81, 84, 87, 90, 92, 94, 96, 98, 100}));
  EXPECT_EQ(cnc::ThreadPassDepths(5), (std::vector<int>{5}));
  EXPECT_EQ(cnc::ThreadPassDepths(0), (std::vector<int>{0}));
}

TEST(LatheCompilerTest, AThreadBlockSendsItsPatternAndPassesAndEndsWhereItBegan) {
  const auto program = Program({{.G = 0, .X = 1400, .Z = 4000, .M = 3, .T = 3},
                                {.G = 33, .X = 1400, .Z = 2000, .I = 20, .K = 150},
                                {.G = 0, .X = 1500}});
  const auto result = Compile(program);
  ASSERT_TRUE(result.Ok) << result.Failure;
  Bytes thread{66};
  // The pattern for pitch 150 is sixteen bytes of 246, the same as ThreadPattern gives for that
  // pitch.
  thread.insert(thread.end(), 16, 246);
  thread.push_back(0);
  // Depths 10, 19, 20; the tool already moves X and Z positive.
  const Bytes passes =
      Cat({{65},      Word(10),   {67},       Word(2000), {128, 16},  Word(143),  Word(2000), {131, 65},
           Word(152), {67},       Word(2000), {128, 16},  Word(152),  Word(2000), {131, 65},  Word(153),
           {67},      Word(2000), {128, 16},  Word(153),  Word(2000), {131, 65},  Word(133),  {224, 1, 163}});
  // Prefixing Word(2) checks that the thread bytes follow block 2's marker directly, with nothing
  // in between.
  EXPECT_TRUE(Contains(result.Bytes, Cat({Word(2), thread, passes})))
      << ::testing::PrintToString(result.Bytes);
  // Block 1 names tool 3: the turret turns before anything moves.
  EXPECT_TRUE(Contains(result.Bytes, Cat({{224, 16}, Word(1), {224, 11, 3}})));
  const Decoded d = Decode(result.Bytes);
  ASSERT_TRUE(d.Ok);
  // The thread returns to its start Z, so block 3's rapid to X 1500 ends at home(3) less (1500,
  // 4000).
  EXPECT_EQ(d.At, (cnc::LathePoint{Home(3).X - 1500, Home(3).Z - 4000}));
}

TEST(LatheCompilerTest, AToolChangeGoesToTheChangePositionAndSendsTheBlocksCodesOnce) {
  const auto program = Program({{.G = 0, .X = 1333, .Z = 6000, .M = 3},
                                {.G = 1, .X = 1200, .M = 68},
                                {.G = 0, .X = 1000, .Z = 9000, .M = 0, .F = 2, .S = 5, .T = 2},
                                {.G = 1, .Z = 8000}});
  const auto result = Compile(program);
  ASSERT_TRUE(result.Ok) << result.Failure;
  const Bytes& b = result.Bytes;
  // Block 3's marker, the way back to machine (0, 0), then the change and
  // its codes: speed again (spindle on), tool, feed, pause.
  const int backX = Home(1).X - 1200;
  const int backZ = Home(1).Z - 6000;
  EXPECT_TRUE(Contains(b, Cat({{224, 16},
                               Word(3),
                               {128, 16},
                               Word(backX),
                               Word(backZ),
                               {224, 1, 117},
                               {224, 11, 2},
                               FeedCommand(2),
                               {224, 10}})));
  // Block 3's marker, the pause and the tool code each appear once, even though the block both
  // moves and changes the tool.
  EXPECT_EQ(Count(b, {224, 16, 3, 0}), 1U);
  EXPECT_EQ(Count(b, {224, 10}), 1U);
  EXPECT_EQ(Count(b, {224, 11}), 1U);
  const Decoded d = Decode(b);
  ASSERT_TRUE(d.Ok);
  // Only the change to tool 2 is sent: the starting tool 1 has no tool code.
  EXPECT_EQ(d.Tools, (std::vector<int>{2}));
  EXPECT_EQ(d.At, (cnc::LathePoint{Home(2).X - 1000, Home(2).Z - 8000}));
}

TEST(LatheCompilerTest, BoringPecksHalfAMillimetreAtATime) {
  const auto program = Program({{.G = 0, .X = 0, .Z = 9000, .T = 4}, {.G = 83, .Z = 160, .D = 1}});
  const auto result = Compile(program);
  ASSERT_TRUE(result.Ok) << result.Failure;
  // X keeps its bit (positive) in the direction bytes; the first peck needs none.
  const Bytes pecks = Cat({{224, 16}, Word(2),   {16},     Word(0),   Word(0),   {64},      Word(67),
                           {130, 16}, Word(0),   Word(67), {131, 16}, Word(0),   Word(67),  {64},
                           Word(67),  {130, 16}, Word(0),  Word(134), {131, 16}, Word(0),   Word(134),
                           {64},      Word(26),  {136, 2}, {130, 16}, Word(0),   Word(160), {255}});
  EXPECT_TRUE(Contains(result.Bytes, pecks)) << ::testing::PrintToString(result.Bytes);
  // Once boring is done the tool is back at the hole's start, Z 9000 on the axis.
  EXPECT_EQ(Decode(result.Bytes).At, (cnc::LathePoint{Home(4).X, Home(4).Z - 9000}));
}

TEST(LatheCompilerTest, ArcsEndExactlyOnTheirEndAndStayOnTheCircle) {
  // Quarter circles of radius 800 each way round and in each direction.
  const struct {
    int G;
    int X0, Z0, X1, Z1, I, K;
  } cases[] = {{2, 1000, 5000, 1800, 4200, 0, 800},
               {3, 1000, 5000, 1800, 5800, 0, 800},
               {2, 1800, 4200, 1000, 5000, 0, 800},
               {3, 1800, 5800, 1000, 5000, 0, 800},
               // 30 degrees of a circle of radius 1000 whose centre lies off both axes.
               {2, 1000, 5000, 1134, 4500, 866, 500}};
  for (const auto& c : cases) {
    const auto program =
        Program({{.G = 0, .X = c.X0, .Z = c.Z0}, {.G = c.G, .X = c.X1, .Z = c.Z1, .I = c.I, .K = c.K}});
    const auto result = Compile(program);
    ASSERT_TRUE(result.Ok) << c.G << " " << result.Failure;
    const Decoded d = Decode(result.Bytes);
    ASSERT_TRUE(d.Ok);
    EXPECT_EQ(d.At, (cnc::LathePoint{Home(1).X - c.X1, Home(1).Z - c.Z1})) << c.G;
    // The centre as the drawing finds it, in the lathe's frame.
    double cx = 0;
    double cz = 0;
    {
      // The centre is rebuilt from the direction of travel and from G2 or G3. For example, the
      // first case runs Z downward with G2, so sx is −1 and the centre is at X 1000, Z 5800.
      const double sx = (c.Z1 > c.Z0 ? 1 : -1) * (c.G == 2 ? 1 : -1);
      const double sz = (c.X1 > c.X0 ? -1 : 1) * (c.G == 2 ? 1 : -1);
      cx = c.X0 + sx * c.I;
      cz = c.Z0 + sz * c.K;
    }
    ASSERT_FALSE(d.ChunkPoints.empty());
    for (std::size_t k = 0; k < d.ChunkPoints.size(); ++k) {
      const double x = Home(1).X - d.ChunkPoints[k].X;
      const double z = Home(1).Z - d.ChunkPoints[k].Z;
      // Each point after a chunk may stray from the circle's radius by at most 17 counts.
      EXPECT_LE(std::abs(std::hypot(x - cx, z - cz) - std::hypot(c.I, c.K)), 17) << c.G << " at " << k;
    }
  }
  // An end off the circle.
  const auto off =
      Compile(Program({{.G = 0, .X = 1000, .Z = 5000}, {.G = 2, .X = 1900, .Z = 4200, .I = 0, .K = 800}}));
  // An end point 1900, 4200 is not at radius 800 from the centre, so the compile fails.
  EXPECT_FALSE(off.Ok);
  EXPECT_EQ(off.Failure, "Arc not possible");
}

TEST(LatheCompilerTest, BytesThatCannotBeSentFailTheCompileWithAMessage) {
  const struct {
    std::vector<Row> Rows;
    std::string Failure;
  } cases[] = {
      {{{.G = 0, .X = 1000, .Z = 5000}, {.M = 6}}, "M-Code 6 is not supported"},
      {{{.G = 4, .D = 128}}, "Dwell of 128 seconds is too long: at most 127 seconds"},
      {{{.G = 39, .X = 1200}}, "No such bit: 9 (bits are 1 to 8)"},
      {{{.G = 38, .Z = 0}}, "No such bit: 0 (bits are 1 to 8)"},
      {{{.G = 33, .Z = 1000, .I = 20, .K = 0}}, "The thread's pitch K must be more than 0"},
      {{{.G = 33, .Z = 1000, .I = 20, .K = 2000}},
       "A thread of pitch 2000 counts cannot be cut: the pitch must lie between 6 and 1500 counts"},
      {{{.G = 0, .X = 1000}, {.G = 1, .X = 1000, .T = 5}}, "An error has occured Subscript out of range"},
      {{{.G = 0, .X = -200, .Z = 5000}},
       "Attempt to move to absolute position -1.50, 37.50mm\nLimits with tool 1 are :-\n\tX :- 0 to "
       "69.77mm\n\tZ "
       ":- 0 to 60.48mm"},
  };
  // For each case the failure text is returned, no bytes come out, and the same text is also added
  // to the message list passed in.
  for (const auto& c : cases) {
    cnc::MillMessageList messages;
    const auto result = cnc::CompileLathe(Program(c.Rows), {.Messages = &messages});
    EXPECT_FALSE(result.Ok) << c.Failure;
    EXPECT_EQ(result.Failure, c.Failure);
    EXPECT_TRUE(result.Bytes.empty());
    EXPECT_NE(std::find(messages.Messages.begin(), messages.Messages.end(), c.Failure),
              messages.Messages.end());
  }
  // A dwell of 127 s and bit 8 are the largest that fit.
  const auto fits = Compile(Program({{.G = 4, .D = 127}, {.G = 39, .X = 1067}}));
  ASSERT_TRUE(fits.Ok) << fits.Failure;
  EXPECT_TRUE(Contains(fits.Bytes, {136, 254}));
  EXPECT_TRUE(Contains(fits.Bytes, {224, 13, 128}));
}

TEST(LatheCompilerTest, AZeroDatumShiftMovesTheCompiledPath) {
  const auto plain = Compile(Program({{.G = 0, .X = 1000, .Z = 5000}}));
  const auto shifted = Compile(Program({{.G = 92, .X = -100, .Z = -200}, {.G = 0, .X = 1000, .Z = 5000}}));
  ASSERT_TRUE(plain.Ok && shifted.Ok) << shifted.Failure;
  EXPECT_EQ(Decode(plain.Bytes).At, (cnc::LathePoint{Home(1).X - 1000, Home(1).Z - 5000}));
  // The shift itself moves the tool off its home.
  EXPECT_TRUE(Contains(shifted.Bytes, Cat({{224, 16}, Word(1), {131, 16}, Word(100), Word(200)})));
  // The rapid then ends 100 and 200 counts short of the plain one: home less (1000 − 100, 5000 −
  // 200).
  EXPECT_EQ(Decode(shifted.Bytes).At, (cnc::LathePoint{Home(1).X - 900, Home(1).Z - 4800}));
  // A shift that takes the tool past its home is refused.
  const auto beyond = Compile(Program({{.G = 92, .Z = 200}}));
  EXPECT_FALSE(beyond.Ok);
  EXPECT_EQ(beyond.Failure, "Z maximum is 60.48");
}

TEST(LatheCompilerTest, ALongProgramCompilesToItsEndWithProgress) {
  std::vector<Row> rows;
  // The rows alternate X between 1000 and 1010 and step Z down, so every block moves and each one
  // gets a marker.
  for (int k = 0; k < 2000; ++k) rows.push_back({.G = 1, .X = 1000 + (k % 2) * 10, .Z = 5000 - (k % 500)});
  core::RecordingProgress progress;
  const auto result = cnc::CompileLathe(Program(rows), {.Progress = &progress});
  ASSERT_TRUE(result.Ok) << result.Failure;
  EXPECT_EQ(result.Blocks, 2000);
  EXPECT_EQ(Count(result.Bytes, Cat({{224, 16}, Word(2000)})), 1U);
  EXPECT_EQ(progress.Title, "Quarn Lathe Compiler");
  ASSERT_FALSE(progress.Drawn.empty());
  // The last value drawn is 100, so the progress reaches its end.
  EXPECT_EQ(progress.Drawn.back(), 100);
}

TEST(LatheCompilerTest, TheChecksumSumsAllFourToolsOffsets) {
  core::LatheRecord r;
  for (int t = 1; t <= 4; ++t) {
    r.ToolX(t) = static_cast<std::int16_t>(1000 * t);
    r.ToolZ(t) = static_cast<std::int16_t>(10 * t);
  }
  r.BacklashX() = 99;
  // The checksum adds the X and Z offsets of the four tools: 10000 + 100 = 10100. The backlash of
  // 99 is not counted.
  EXPECT_EQ(cnc::LatheCalibrationChecksum(r), 10100);
  r.ToolZ(4) = 0;
  EXPECT_EQ(cnc::LatheCalibrationChecksum(r), 10060);
  // The compile reports the checksum of the calibration it used, so a cached copy can be matched
  // to a lathe's offsets.
  EXPECT_EQ(cnc::CompileLathe(Program({{.G = 0, .X = 0}}), {.Calibration = r}).Checksum, 10060);
}

TEST(LatheCompilerTest, AProfileProgramCutsItsRoughingPassesThreadAndBore) {
  // A 15 mm bar turned to 10 mm over its first 30 mm from the free end, with
  // a thread and a bore.
  auto program = Program({{.G = 25},
                          {.G = 1, .X = 1333, .Z = 8800},
                          {.G = 1, .X = 1333, .Z = 4800},
                          {.G = 1, .X = 2000, .Z = 4000},
                          {.G = 33, .X = 1333, .Z = 1000, .I = 40, .K = 150},
                          {.G = 83, .Z = 400},
                          {.M = 2}});
  cnc::LatheSimulation simulation(program, {.KeepSegments = false});
  // One Tick of the simulation plans the profile and its outline. These are read below to check
  // the compiled path.
  simulation.Tick();
  ASSERT_FALSE(simulation.Failed()) << simulation.Failure();
  ASSERT_GT(simulation.ForwardPasses(), 1);
  const auto result = Compile(program);
  ASSERT_TRUE(result.Ok) << result.Failure;
  const Bytes& b = result.Bytes;
  EXPECT_TRUE(Contains(b, Cat({{192, 224, 8, 224, 4, 224, 1, 187}, FeedCommand(6), {224, 11, 1}})));
  EXPECT_TRUE(Contains(b, {224, 11, 1, 224, 3, 224, 8, 224, 5, 255}));
  const Decoded d = Decode(b);
  ASSERT_TRUE(d.Ok);
  EXPECT_EQ(d.At, (cnc::LathePoint{0, 0}));
  // Tool 1 turns the profile, tool 3 cuts the thread, tool 4 bores, and tool 1 comes back at the
  // end. The stream finishes at machine (0, 0).
  EXPECT_EQ(d.Tools, (std::vector<int>{1, 3, 4, 1}));
  // Tool 1 never goes inside the outline, and reaches it (the finishing pass).
  const auto& outline = simulation.Outline();
  int touched = 0;
  // Only tool 1's points inside the outline's Z range are checked. None may lie below the
  // outline's X, and more than 100 must touch it exactly.
  for (const auto& [tool, p] : d.Points) {
    if (tool != 1) continue;
    const int x = Home(1).X - p.X;
    const int z = Home(1).Z - p.Z;
    if (z < 0 || z >= static_cast<int>(outline.size())) continue;
    EXPECT_GE(x, outline[static_cast<std::size_t>(z)]) << "at Z " << z;
    touched += x == outline[static_cast<std::size_t>(z)];
  }
  EXPECT_GT(touched, 100);
  // The thread's pattern and the bore's last peck.
  Bytes thread{66};
  thread.insert(thread.end(), 16, 246);
  EXPECT_TRUE(Contains(b, thread));
  // The last peck of the bore is 400 − 5 × 67 = 65 counts.
  EXPECT_TRUE(Contains(b, Cat({{64}, Word(400 - 5 * 67)})));
}

TEST(LatheCompilerTest, TheCompiledCopyIsWrittenOnceOverTheEarlierOne) {
  teska::testing::TempFolder folder;
  const auto path = folder.Path() / "part.ncl";
  {
    std::ofstream f(path, std::ios::binary);
    const Bytes head = {'N', 'C', 'L', 0x63, 0x29, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3};
    f.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
  }
  const auto read = [&] {
    std::ifstream in(path, std::ios::binary);
    return Bytes{std::istreambuf_iterator<char>(in), {}};
  };
  const Bytes longer = {192, 1, 2, 3, 4, 5, 255};
  const Bytes shorter = {192, 9, 255};
  // offset receives the file position where the compiled copy was written.
  std::uint64_t offset = 0;
  std::string error;
  ASSERT_TRUE(cnc::WriteLatheCompiled(path, longer, 1234, offset, error)) << error;
  EXPECT_EQ(offset, 16U);
  ASSERT_TRUE(cnc::WriteLatheCompiled(path, shorter, -5, offset, error)) << error;
  // The second copy goes to the same offset, 16, over the first one instead of after it.
  EXPECT_EQ(offset, 16U);
  Bytes file = read();
  // The file is 16 + 3 = 19 bytes, so the tail of the longer first copy is gone.
  EXPECT_EQ(file.size(), 19U);
  EXPECT_TRUE(std::equal(shorter.begin(), shorter.end(), file.begin() + 16));
  std::uint32_t word1 = 0;
  std::int32_t word2 = 0;
  ASSERT_TRUE(cnc::ReadLatheCache(path, word1, word2));
  EXPECT_EQ(word1, 16U);
  // Word 2 keeps the checksum given with the last write, negative values included.
  EXPECT_EQ(word2, -5);
  // A failed compile drops the copy: word 1 is 0 and the file as it was saved.
  ASSERT_TRUE(cnc::DropLatheCompiled(path, error)) << error;
  ASSERT_TRUE(cnc::ReadLatheCache(path, word1, word2));
  EXPECT_EQ(word1, 0U);
  // Dropping the copy cuts the file back to the 16 bytes it had before any copy was written.
  EXPECT_EQ(read().size(), 16U);
}
