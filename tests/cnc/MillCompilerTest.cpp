// The mill compiler: the byte layouts it emits, where the stream takes the
// machine (read back by an independent decoder and compared with the
// interpreter block by block), arcs, the codes of each mode, the bytes that
// cannot be sent, and the cache words of the program file.
#include "cnc/MillCompiler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>

#include "cnc/MillStreamDecoder.h"
#include "cnc/MillTestSupport.h"
#include "core/Progress.h"
#include "support/TempFolder.h"

using namespace teska;
using teska::testing::DecodedPoint;
using teska::testing::DecodedStream;
using teska::testing::DecodeMillStream;

namespace {

using cnc::CncBlock;
using cnc::kEmpty;

// A block in counts; fields left out are empty.
struct Row {
  // Fields default to kEmpty and are narrowed to int16 in Program(), so values are given directly
  // in counts.
  int G = kEmpty;
  int X = kEmpty;
  int Y = kEmpty;
  int Z = kEmpty;
  int I = kEmpty;
  int J = kEmpty;
  int M = kEmpty;
  int F = kEmpty;
  int S = kEmpty;
  int D = kEmpty;
  int T = kEmpty;
};

cnc::CncProgram Program(const std::vector<Row>& rows) {
  cnc::CncProgram program = cnc::CncProgram::New(core::kind::kQuarnMill);
  // Blocks are cleared first, so the program holds only the given rows, whatever New() puts in it.
  program.Blocks.clear();
  for (const Row& r : rows) {
    CncBlock b;
    const auto s = [](int v) { return static_cast<std::int16_t>(v); };
    b.G = s(r.G);
    b.X = s(r.X);
    b.Y = s(r.Y);
    b.Z = s(r.Z);
    b.I = s(r.I);
    b.J = s(r.J);
    b.M = s(r.M);
    b.F = s(r.F);
    b.S = s(r.S);
    b.D = s(r.D);
    b.T = s(r.T);
    program.Blocks.push_back(b);
  }
  return program;
}

// A whole number in a G38/G39/G73 field: stored as counts of its unit.
int Whole(int v) { return static_cast<int>(std::lround(v / static_cast<double>(cnc::kMillimetreScale))); }

cnc::MillCompileResult Compile(const cnc::CncProgram& program,
                               cnc::MillCompileMode mode = cnc::MillCompileMode::Run) {
  cnc::MillCompileSetup setup;
  setup.Mode = mode;
  return cnc::CompileMill(program, setup);
}

DecodedStream Decode(const cnc::MillCompileResult& result) {
  // Both checks use EXPECT, so a failed compile or an invalid stream is reported but the caller
  // still gets the stream to compare.
  EXPECT_TRUE(result.Ok) << result.Failure;
  DecodedStream stream = DecodeMillStream(result.Bytes);
  EXPECT_TRUE(stream.Valid) << stream.Error;
  return stream;
}

// Where the interpreter stands after each block it executes, as a consumer
// steps it.
std::vector<std::pair<int, DecodedPoint>> InterpreterPositions(const cnc::CncProgram& program) {
  cnc::MillInterpreter interpreter(program);
  std::vector<std::pair<int, DecodedPoint>> out;
  int n = 1;
  // Step(n) runs from row n and returns the block it executed, or 0 at the end. The loop continues
  // past the last row for as long as an engraving is still producing moves.
  while (n <= interpreter.RowCount() || interpreter.Engraving()) {
    const int block = interpreter.Step(n);
    if (block == 0 || interpreter.RanOffEnd()) break;
    const cnc::MillPoint p = interpreter.Position();
    out.push_back({block, {p.X, p.Y, p.Z}});
    // Stops after an M2 block, so rows after it, such as G0 X9000 in the line test, are not
    // expected in the stream.
    if (interpreter.Modal().M == 2) break;
    n = block + 1;
  }
  return out;
}

// The decoded stream stands where the interpreter does after every block.
void ExpectFollowsInterpreter(const cnc::CncProgram& program, const DecodedStream& stream) {
  const auto expected = InterpreterPositions(program);
  // The stream has one entry more than the interpreter has steps, because entry 0 comes before the
  // first block. Entry k + 1 is compared with step k on both its block number and its end point.
  ASSERT_EQ(stream.Blocks.size(), expected.size() + 1);
  for (std::size_t k = 0; k < expected.size(); ++k) {
    const auto& block = stream.Blocks[k + 1];
    EXPECT_EQ(block.Block, expected[k].first) << "step " << k;
    EXPECT_EQ(block.End, expected[k].second) << "block " << block.Block;
  }
}

}  // namespace

TEST(MillCompilerTest, StepPatternsSpreadTheCountsOverEightSlots) {
  // Each n from 0 to 8 is checked against its pattern in the table as given.
  const std::array<int, 9> expected{0, 128, 136, 164, 170, 234, 238, 254, 255};
  for (int n = 0; n <= 8; ++n) EXPECT_EQ(cnc::StepPattern(n), expected[static_cast<std::size_t>(n)]) << n;
}

TEST(MillCompilerTest, ALineOfTwentyByFiveCountsIsThreeChunks) {
  const auto program = Program({{.G = 1, .X = 20, .Y = 5, .Z = 0}});
  const auto result = Compile(program);
  const std::vector<std::uint8_t> expected{192,         224, 16,   1,    0,           // block 1
                                           224,         7,   0x21, 0xFD, 0xEA, 0xFB,  // feed 7: 64801, 64490
                                           128 + 4 + 2,  // X+, Y+, Z kept negative
                                           0,           255, 136,  0,    255,  136,  0, 170, 128, 255};
  EXPECT_EQ(result.Bytes, expected);
  const DecodedStream stream = Decode(result);
  ASSERT_EQ(stream.Blocks.size(), 2U);
  const auto& chunks = stream.Blocks[1].Chunks;
  ASSERT_EQ(chunks.size(), 3U);
  // 20 X counts and 5 Y counts split into chunks of at most 8 X counts, with Y in proportion: 8 +
  // 8 + 4 and 2 + 2 + 1.
  EXPECT_EQ(std::make_pair(chunks[0].X, chunks[0].Y), std::make_pair(8, 2));
  EXPECT_EQ(std::make_pair(chunks[1].X, chunks[1].Y), std::make_pair(8, 2));
  EXPECT_EQ(std::make_pair(chunks[2].X, chunks[2].Y), std::make_pair(4, 1));
  EXPECT_EQ(result.Blocks, 1);
}

TEST(MillCompilerTest, APeckCycleToOnePointTwoMillimetresPecksSixtySevenSixtySevenTwentySix) {
  const auto program =
      Program({{.G = 0, .X = 400, .Y = 400, .Z = 100}, {.G = 83, .X = 800, .Z = 160, .D = 1}});
  const DecodedStream stream = Decode(Compile(program));
  ASSERT_EQ(stream.Blocks.size(), 3U);
  const auto& drill = stream.Blocks[2];
  // Pecks of 67 counts are fed until the remainder, 160 - 134 = 26, is fed last.
  EXPECT_EQ(drill.FeedZ, (std::vector<int>{67, 67, 26}));
  // Down to the depth reached, then back to the top after each peck.
  EXPECT_EQ(drill.Rapids, (std::vector<int>{0, 67, 67, 134, 134, 160}));
  // D 1 gives a dwell of 2. D 127 below gives 254, and D 2 in draw mode gives 4, so the dwell sent
  // is twice D.
  EXPECT_EQ(drill.Dwells, (std::vector<int>{2}));
  ExpectFollowsInterpreter(program, stream);
}

TEST(MillCompilerTest, LinesRapidsAndCyclesFollowTheInterpreterBlockByBlock) {
  // Covers rapids, modal G1 moves, the G81 and G82 cycles, G91 and back to G90, a G92 datum shift,
  // G36 face milling, and a block after M2.
  const auto program = Program({
      {.G = 0, .X = 1000, .Y = 2000, .Z = 500, .M = 3, .F = 3, .S = 5},
      {.G = 1, .X = 3000, .Y = 2100, .Z = 600},
      {.X = 2990, .Y = 8000},
      {.X = 100},
      {.Y = 100, .F = 0},
      {.G = 81, .X = 4000, .Y = 4000, .Z = 300},
      {.G = 82, .X = 4100, .D = 3},
      {.G = 91},
      {.G = 1, .X = 1333, .Y = -667},
      {.G = 90},
      {.G = 92, .X = 1333},
      {.G = 0, .X = 0, .Y = 0, .Z = 0},
      {.G = 36, .X = 800, .Y = 400, .Z = 50, .T = 133},
      {.G = 0, .X = 50, .Y = 50},
      {.M = 2},
      {.G = 0, .X = 9000},
  });
  const auto result = Compile(program);
  const DecodedStream stream = Decode(result);
  ExpectFollowsInterpreter(program, stream);
  // G92 shifted the datum: X0 is 10 mm from the machine's zero.
  EXPECT_EQ(stream.Blocks[9].End.X, 1333);
  // Nothing after M02.
  EXPECT_EQ(stream.Blocks.back().Points.size(), 0U);
}

TEST(MillCompilerTest, ArcsInEveryQuadrantAndDirectionEndOnTheirPointAndStayOnTheCircle) {
  const int cx = 13000;
  const int cy = 6500;
  int arcs = 0;
  // The centre is (13000, 6500). Each of seven radii is cut over three spans of every quarter
  // circle, in both directions, with both G2 and G3.
  for (const int r : {10, 11, 17, 40, 133, 1000, 6000}) {
    for (int quadrant = 0; quadrant < 4; ++quadrant) {
      for (const auto& [from, to] : {std::pair{0.05, 0.95}, std::pair{0.0, 1.0}, std::pair{0.3, 0.6}}) {
        const double base = quadrant * std::numbers::pi / 2;
        const auto point = [&](double t) {
          const double a = base + t * std::numbers::pi / 2;
          return std::pair{cx + static_cast<int>(std::lround(r * std::cos(a))),
                           cy + static_cast<int>(std::lround(r * std::sin(a)))};
        };
        const auto p0 = point(from);
        const auto p1 = point(to);
        for (const bool reverse : {false, true}) {
          const auto start = reverse ? p1 : p0;
          const auto end = reverse ? p0 : p1;
          // At small radii both ends can round onto the same point, and such a pair is skipped.
          if (start == end) continue;
          for (const int g : {2, 3}) {
            // Only the code whose centre, found as the drawing finds it, is ours.
            const bool right = end.first - start.first > 0;
            const bool up = end.second - start.second > 0;
            const int i = std::abs(start.first - cx);
            const int j = std::abs(start.second - cy);
            const int sign = g == 2 ? 1 : -1;
            int ox = 0;
            int oy = 0;
            if (right && up) {
              ox = -sign * i, oy = sign * j;
            } else if (right) {
              ox = sign * i, oy = sign * j;
            } else if (!up) {
              ox = sign * i, oy = -sign * j;
            } else {
              ox = -sign * i, oy = -sign * j;
            }
            if (start.first + ox != cx || start.second + oy != cy) continue;
            const auto program = Program({
                {.G = 0, .X = start.first, .Y = start.second, .Z = 200},
                {.G = g, .X = end.first, .Y = end.second, .Z = 260, .I = i, .J = j},
            });
            SCOPED_TRACE("r " + std::to_string(r) + " quadrant " + std::to_string(quadrant) + " G0" +
                         std::to_string(g) + (reverse ? " reversed" : ""));
            const auto result = Compile(program);
            ASSERT_TRUE(result.Ok) << result.Failure;
            const DecodedStream stream = Decode(result);
            ExpectFollowsInterpreter(program, stream);
            const auto& arc = stream.Blocks.back();
            for (const DecodedPoint& p : arc.Points) {
              const double d = std::hypot(p.X - cx, p.Y - cy);
              // Every decoded point must lie within 17 counts of the radius.
              EXPECT_LE(std::abs(d - r), 17.0) << "at " << p.X << ", " << p.Y;
            }
            ++arcs;
          }
        }
      }
    }
  }
  // Each quadrant, both directions, every radius.
  EXPECT_GE(arcs, 7 * 4 * 2 * 3);
}

TEST(MillCompilerTest, AnArcWhoseEndIsALittleOffItsRadiusIsClosedOntoItsEnd) {
  for (const auto& [x, y] : {std::pair{3012, 2000}, std::pair{2988, 2000}, std::pair{3000, 2009}}) {
    // The start (2000, 1000) with J 1000 puts the centre at (2000, 2000). The ends lie 12, 12 and
    // 9 counts off the 1000-count radius, yet the stream still ends on them with its points within
    // 17 counts.
    const auto program =
        Program({{.G = 0, .X = 2000, .Y = 1000}, {.G = 2, .X = x, .Y = y, .I = 0, .J = 1000}});
    const DecodedStream stream = Decode(Compile(program));
    ExpectFollowsInterpreter(program, stream);
    for (const DecodedPoint& p : stream.Blocks.back().Points)
      EXPECT_LE(std::abs(std::hypot(p.X - 2000, p.Y - 2000) - 1000), 17.0) << p.X << ", " << p.Y;
  }
}

TEST(MillCompilerTest, ArcsThatCannotBeCutFailTheCompile) {
  struct Case {
    std::vector<Row> Rows;
    std::string Message;
  };
  // The two failure texts differ only by the trailing space of the second, and the comparison is
  // exact.
  const std::vector<Case> cases{
      // The end lies far off the radius.
      {{{.G = 0, .X = 2000, .Y = 1000}, {.G = 2, .X = 2140, .Y = 1100, .I = 100, .J = 0}},
       "Arc not possible"},
      // Half a circle: on the radius, but across the centre line.
      {{{.G = 0, .X = 2000, .Y = 1000}, {.G = 3, .X = 2000, .Y = 1200, .I = 0, .J = 100}},
       "Arc not possible "},
  };
  for (const Case& c : cases) {
    const auto result = Compile(Program(c.Rows));
    EXPECT_FALSE(result.Ok);
    EXPECT_EQ(result.Failure, c.Message);
    // A failed compile returns no bytes at all.
    EXPECT_TRUE(result.Bytes.empty());
  }
}

TEST(MillCompilerTest, BytesThatDoNotFitFailInsteadOfWrapping) {
  struct Case {
    Row Block;
    std::string Fragment;
  };
  const std::vector<Case> cases{
      {{.G = 4, .D = 128}, "Dwell of 128 seconds"},
      {{.G = 39, .X = Whole(0)}, "No such bit: 0"},
      {{.G = 38, .Y = Whole(9)}, "No such bit: 9"},
  };
  for (const Case& c : cases) {
    // A G0 comes first, so each failure arises in the second block. The failure must contain the
    // fragment and must also be the last message.
    const auto result = Compile(Program({{.G = 0, .X = 10}, c.Block}));
    EXPECT_FALSE(result.Ok);
    EXPECT_NE(result.Failure.find(c.Fragment), std::string::npos) << result.Failure;
    EXPECT_EQ(result.Messages.back(), result.Failure);
  }
  // The largest that fit.
  const auto result = Compile(Program({{.G = 4, .D = 127}, {.G = 39, .X = Whole(8), .Y = Whole(1)}}));
  const DecodedStream stream = Decode(result);
  EXPECT_EQ(stream.Blocks[1].Dwells, (std::vector<int>{254}));
  ASSERT_EQ(stream.Blocks[2].Commands.size(), 2U);
  EXPECT_EQ(stream.Blocks[2].Commands[0].Code, 13);
  EXPECT_EQ(stream.Blocks[2].Commands[0].Operands, (std::vector<int>{128}));
  EXPECT_EQ(stream.Blocks[2].Commands[1].Code, 12);
  EXPECT_EQ(stream.Blocks[2].Commands[1].Operands, (std::vector<int>{1}));
}

TEST(MillCompilerTest, MCodesAndFeedsInRunMode) {
  const auto program = Program({
      {.G = 0, .X = 10, .M = 3, .S = 12},
      {.X = 20, .M = 4, .S = 14},
      {.X = 30, .M = 6},
      {.X = 40, .M = 8, .F = 12},
      {.X = 50, .M = 68},
      {.X = 60, .M = 0},
  });
  const auto result = Compile(program);
  // M6 is the only code reported, and the compile still succeeds.
  EXPECT_EQ(result.Messages, (std::vector<std::string>{"M-Code 6 is not supported"}));
  const DecodedStream stream = Decode(result);
  const auto commands = [&](std::size_t k) { return stream.Blocks[k].Commands; };
  // Both spindle directions lower the speed index to the table's top.
  ASSERT_EQ(commands(1).size(), 2U);
  EXPECT_EQ(commands(1)[1].Code, 1);
  EXPECT_EQ(commands(1)[1].Operands, (std::vector<int>{255}));
  ASSERT_EQ(commands(2).size(), 1U);
  EXPECT_EQ(commands(2)[0].Code, 2);
  EXPECT_EQ(commands(2)[0].Operands, (std::vector<int>{255}));
  EXPECT_TRUE(commands(3).empty());  // M06 reported, the move still compiled
  EXPECT_EQ(stream.Blocks[3].End.X, 30);
  ASSERT_EQ(commands(4).size(), 2U);  // feed 12 lowered to 9, then air on
  // The feed sends two words; the first, 64951, is also what draw mode sends for its highest feed.
  EXPECT_EQ(commands(4)[0].Operands, (std::vector<int>{64951, 64702}));
  EXPECT_EQ(commands(4)[1].Code, 17);
  // M68 sends code 4 and M0 sends code 10. Draw mode below sends these same two codes for M68 and
  // for its first pause.
  EXPECT_EQ(commands(5)[0].Code, 4);
  EXPECT_EQ(commands(6)[0].Code, 10);
}

TEST(MillCompilerTest, FeedIndexZeroSendsZeroForBothWords) {
  const DecodedStream stream = Decode(Compile(Program({{.G = 1, .X = 10, .F = 0}})));
  // F 0 sends zero in both feed words, unlike the nonzero words sent for other feeds.
  EXPECT_EQ(stream.Blocks[1].Commands[0].Operands, (std::vector<int>{0, 0}));
}

TEST(MillCompilerTest, DrawModePlotsAtFixedHeightsWithoutMachiningCodes) {
  const auto program = Program({
      {.G = 0, .X = 100, .Y = 100, .Z = 900, .M = 3, .F = 2, .S = 5},
      {.G = 1, .X = 300, .Z = 1500, .M = 8},
      {.X = 400},
      {.G = 0, .X = 500},
      {.G = 1, .X = 600, .M = 68},
      {.G = 83, .X = 700, .Z = 300},
      {.G = 36, .X = 800, .Y = 400},
      {.G = 4, .D = 2},
  });
  const DecodedStream stream = Decode(Compile(program, cnc::MillCompileMode::Draw));
  // Eight rows give nine stream entries, counting the leading one.
  ASSERT_EQ(stream.Blocks.size(), 9U);
  // Highest feed, and nothing for the spindle.
  ASSERT_EQ(stream.Blocks[1].Commands.size(), 1U);
  EXPECT_EQ(stream.Blocks[1].Commands[0].Operands[0], 64951);
  // Z 900 is replaced by the fixed rapid height; feed moves go to kDrawCutZ whatever Z they
  // program.
  EXPECT_EQ(stream.Blocks[1].End.Z, cnc::kDrawRapidZ);
  // The pen goes down once with a pause before it first touches.
  ASSERT_EQ(stream.Blocks[2].Commands.size(), 1U);
  EXPECT_EQ(stream.Blocks[2].Commands[0].Code, 10);
  EXPECT_EQ(stream.Blocks[2].End, (DecodedPoint{300, 100, cnc::kDrawCutZ}));
  EXPECT_TRUE(stream.Blocks[3].Commands.empty());
  EXPECT_EQ(stream.Blocks[4].End.Z, cnc::kDrawRapidZ);
  EXPECT_EQ(stream.Blocks[5].Commands.size(), 1U);  // clamping stays, no second pause
  EXPECT_EQ(stream.Blocks[5].Commands[0].Code, 4);
  EXPECT_EQ(stream.Blocks[6].Points.size(), 0U);  // no drilling
  EXPECT_EQ(stream.Blocks[7].Points.size(), 0U);  // no face milling
  // G4 D 2 is kept as a dwell of 4, twice D, as in run mode.
  EXPECT_EQ(stream.Blocks[8].Dwells, (std::vector<int>{4}));
}

TEST(MillCompilerTest, FaceMillingSendsItsZDirectionAndReturnsToItsStart) {
  const auto program = Program({
      {.G = 0, .X = 1000, .Y = 1000, .Z = 400},  // Z positive
      {.G = 36, .X = 2000, .Y = 1000, .Z = 100, .T = 133},
      {.G = 0, .X = 1100},
  });
  // G36 X 2000 is the face's length from the start at X 1000. Strokes reach X 3000, and the block
  // ends back on (1000, 1000) at the new Z 100.
  const DecodedStream stream = Decode(Compile(program));
  ExpectFollowsInterpreter(program, stream);
  const auto& face = stream.Blocks[2];
  // Up from 400 to 100: Z negative before the Z feed.
  ASSERT_FALSE(face.Directions.empty());
  // A clear bit 0 in the first direction byte marks Z as negative. The Z feed is 400 - 100 = 300
  // counts.
  EXPECT_EQ(face.Directions[0] & 1, 0);
  EXPECT_EQ(face.FeedZ, (std::vector<int>{300}));
  EXPECT_EQ(face.End, (DecodedPoint{1000, 1000, 100}));
  // Every stroke is the face's length.
  long farthest = 0;
  for (const DecodedPoint& p : face.Points) farthest = std::max(farthest, p.X);
  EXPECT_EQ(farthest, 3000);
}

TEST(MillCompilerTest, MovesBeyondTheMachineLimitsFailAndNearOnesAreKeptOnThem) {
  // 28000 counts are 210.00 mm and Y 100 is 0.75 mm at 0.0075 mm a count. Only the message's
  // prefix is checked.
  const auto far = Compile(Program({{.G = 0, .X = 28000, .Y = 100}}));
  EXPECT_FALSE(far.Ok);
  EXPECT_EQ(far.Failure.rfind("Attempt to move to absolute position X210.00mm, Y0.75mm", 0), 0U)
      << far.Failure;
  const DecodedStream near = Decode(Compile(Program({{.G = 0, .X = 27100, .Y = 100}, {.G = 1, .X = 27000}})));
  // 27100 lies just past the limit and is kept on kMillMaxX instead of failing; the next move to
  // 27000 then ends where asked.
  EXPECT_EQ(near.Blocks[1].End.X, cnc::kMillMaxX);
  EXPECT_EQ(near.Blocks[2].End.X, 27000);
}

TEST(MillCompilerTest, TwoThousandBlocksCompileWholeWithProgressOverTheRows) {
  std::vector<Row> rows;
  // X cycles through 50 values 40 counts apart while Y climbs 5 counts a block.
  for (int k = 0; k < 2000; ++k) rows.push_back({.G = 1, .X = 100 + (k % 50) * 40, .Y = 100 + k * 5});
  const auto program = Program(rows);
  core::RecordingProgress progress;
  cnc::MillCompileSetup setup;
  setup.Progress = &progress;
  const auto result = cnc::CompileMill(program, setup);
  EXPECT_EQ(result.Blocks, 2000);
  const DecodedStream stream = Decode(result);
  ExpectFollowsInterpreter(program, stream);
  // The progress carries the compiler's title, is never shown, and its last drawn value is 100.
  EXPECT_EQ(progress.Title, "Quarn Mill Compiler");
  EXPECT_FALSE(progress.Shown);
  ASSERT_FALSE(progress.Drawn.empty());
  EXPECT_EQ(progress.Drawn.back(), 100);
}

TEST(MillCompilerTest, AnEngravedTextSendsItsBlockCodesOnceAndFollowsTheInterpreter) {
  cnc::StrokeFont font;
  // The tent font bytes give the stroke font for the G99 text AB, and setup.Font passes it to the
  // compiler.
  font.SetBytes(teska::testing::TentFontBytes());
  auto program = teska::testing::MillProgram({
      {.G = 0, .X = 100, .Y = 50, .Z = 2},
      {.G = 99, .X = 40, .Z = 0.5, .M = 8, .Comment = "AB"},
      {.G = 1, .X = 120},
  });
  cnc::MillCompileSetup setup;
  setup.Font = &font;
  const auto result = cnc::CompileMill(program, setup);
  const DecodedStream stream = Decode(result);
  int airOn = 0;
  for (const auto& block : stream.Blocks)
    for (const auto& c : block.Commands) airOn += c.Code == 17 ? 1 : 0;
  // M8 in the G99 block sends code 17 once, not once per stroke, and the result is not marked
  // DoNotCache.
  EXPECT_EQ(airOn, 1);
  EXPECT_GT(stream.Blocks.size(), 5U);
  EXPECT_FALSE(result.DoNotCache);

  cnc::MillInterpreter interpreter(program);
  interpreter.SetFont(&font);
  std::vector<DecodedPoint> expected;
  // The interpreter needs the same font to produce the engraving's moves. Every step must return a
  // nonzero block, and the stream must have one entry more than there are steps.
  for (int n = 1; n <= interpreter.RowCount() || interpreter.Engraving();) {
    const int block = interpreter.Step(n);
    ASSERT_NE(block, 0);
    const auto p = interpreter.Position();
    expected.push_back({p.X, p.Y, p.Z});
    n = block + 1;
  }
  ASSERT_EQ(stream.Blocks.size(), expected.size() + 1);
  for (std::size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(stream.Blocks[k + 1].End, expected[k]) << k;
}

TEST(MillCompilerTest, AProgramThatGrowsPastItsLimitStopsInsteadOfFillingTheMemory) {
  // A loop of many repeats over a long diagonal.
  const auto program = Program({
      {.G = 73, .X = Whole(1000)},
      {.G = 1, .X = 20000, .Y = 10000},
      {.X = 0, .Y = 0},
      {.G = 6},
  });
  cnc::MillCompileSetup setup;
  setup.MaxBytes = 100000;
  const auto result = cnc::CompileMill(program, setup);
  // The compile stops once past the limit, names the block where that happened, and returns no
  // bytes.
  EXPECT_FALSE(result.Ok);
  EXPECT_EQ(result.Failure.rfind("The compiled program is longer than 100000 bytes at block ", 0), 0U)
      << result.Failure;
  EXPECT_TRUE(result.Bytes.empty());
}

TEST(MillCompilerTest, InterpreterErrorsFailTheCompile) {
  // A bare G5 makes the interpreter fail with Subroutine Not Called, and that becomes the
  // compile's failure, with no bytes.
  const auto result = Compile(Program({{.G = 0, .X = 10}, {.G = 5}}));
  EXPECT_FALSE(result.Ok);
  EXPECT_EQ(result.Failure, "Subroutine Not Called");
  EXPECT_TRUE(result.Bytes.empty());
}

TEST(MillCompilerTest, AppendingRecordsTheOffsetInTheModesCacheWord) {
  teska::testing::TempFolder folder;
  const auto path = folder.Path() / "P.ncm";
  {
    std::ofstream f(path, std::ios::binary);
    // A 40-byte head of zeros stands for the saved program, and appends start after it.
    const std::vector<char> head(40, 0);
    f.write(head.data(), static_cast<std::streamsize>(head.size()));
  }
  const std::vector<std::uint8_t> run{192, 255};
  const std::vector<std::uint8_t> draw{192, 224, 10, 255};
  std::uint64_t at = 0;
  std::string error;
  // The cached run copy is written at offset 40, which goes into cache word 1.
  ASSERT_TRUE(cnc::AppendCompiled(path, run, cnc::MillCompileMode::Run, true, at, error)) << error;
  EXPECT_EQ(at, 40U);
  // The cached draw copy follows the two run bytes at offset 42 and goes into word 2.
  ASSERT_TRUE(cnc::AppendCompiled(path, draw, cnc::MillCompileMode::Draw, true, at, error)) << error;
  EXPECT_EQ(at, 42U);
  // The uncached run copy is appended at 44, but word 1 keeps 40. The file then holds 40 + 2 + 4 +
  // 2 = 48 bytes.
  ASSERT_TRUE(cnc::AppendCompiled(path, run, cnc::MillCompileMode::Run, false, at, error)) << error;
  std::ifstream f(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(f), {}};
  ASSERT_EQ(bytes.size(), 48U);
  const auto word = [&](std::size_t p) {
    return bytes[p] | (bytes[p + 1] << 8) | (bytes[p + 2] << 16) | (bytes[p + 3] << 24);
  };
  EXPECT_EQ(word(cnc::kCacheWord1Position), 40);  // the uncached copy left word 1 alone
  EXPECT_EQ(word(cnc::kCacheWord2Position), 42);
  EXPECT_EQ(bytes[40], 192);
  // bytes[44] is the third byte of the draw copy that starts at 42.
  EXPECT_EQ(bytes[42 + 2], 10);
}
