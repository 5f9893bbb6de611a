// The headless graphical execution: the drawing's checks (limits, arcs, the
// codes it knows), the arc centres, face milling, drilling, depth colours,
// engraved text, and running to the program's end.
#include "cnc/MillSimulation.h"

#include <gtest/gtest.h>

#include <numbers>

#include "cnc/CncProgramEditor.h"
#include "cnc/CncTransferArea.h"
#include "cnc/MillTestSupport.h"

using namespace teska;
using teska::testing::MillProgram;
using teska::testing::MillRow;

namespace {

// Builds the program from rows and runs a simulation of it at once, with only the font set among
// the options; Ended is what Run returned.
struct SimRun {
  explicit SimRun(const std::vector<MillRow>& rows, const cnc::StrokeFont* font = nullptr)
      : Program(MillProgram(rows)), Simulation(Program, {.Font = font}) {
    Ended = Simulation.Run();
  }
  // Program is declared before Simulation, so it is built first and Simulation is constructed from
  // a complete program; reordering them would hand Simulation an unbuilt one.
  cnc::CncProgram Program;
  cnc::MillSimulation Simulation;
  bool Ended = false;
};

}  // namespace

TEST(MillSimulationTest, ArcCentresFollowTheDirectionOfTravelAndTheCode) {
  // 10 mm is 1333 counts, 100 mm is 13333 and 50 mm is 6667.
  constexpr int r = 1333;  // 10 mm
  constexpr int x0 = 13333;
  constexpr int y0 = 6667;
  const struct {
    int Sx;
    int Sy;
    int G;
    bool OffsetInI;  // else in J
    int Cx;
    int Cy;
  } cases[] = {
      {+1, +1, 2, false, x0, y0 + r}, {+1, +1, 3, true, x0 + r, y0},  {+1, -1, 2, true, x0 + r, y0},
      {+1, -1, 3, false, x0, y0 - r}, {-1, -1, 2, false, x0, y0 - r}, {-1, -1, 3, true, x0 - r, y0},
      {-1, +1, 2, true, x0 - r, y0},  {-1, +1, 3, false, x0, y0 + r},
  };
  for (const auto& c : cases) {
    const double ten = 10;
    SimRun run({{.G = 0, .X = 100, .Y = 50},
                {.G = c.G,
                 .X = 100 + c.Sx * ten,
                 .Y = 50 + c.Sy * ten,
                 .I = c.OffsetInI ? ten : 0,
                 .J = c.OffsetInI ? 0 : ten},
                {.M = 2}});
    const std::string what =
        "G0" + std::to_string(c.G) + " travel " + std::to_string(c.Sx) + "," + std::to_string(c.Sy);
    // The G00 draws no segment, so the arc must be the only one.
    ASSERT_TRUE(run.Ended) << what << ": " << run.Simulation.Failure();
    ASSERT_EQ(run.Simulation.Segments().size(), 1U) << what;
    const cnc::MillSegment& arc = run.Simulation.Segments()[0];
    EXPECT_EQ(arc.Kind, cnc::MillSegmentKind::Arc);
    EXPECT_EQ(arc.Block, 2);
    EXPECT_DOUBLE_EQ(arc.CentreX, c.Cx) << what;
    EXPECT_DOUBLE_EQ(arc.CentreY, c.Cy) << what;
    // G02 is drawn clockwise, G03 not.
    EXPECT_EQ(arc.Clockwise, c.G == 2);
    // A quarter circle, not three quarters the other way round (the end, 110 mm,
    // is a count further out than the 10 mm radius).
    EXPECT_NEAR(run.Simulation.PathLength(), r * std::numbers::pi / 2, 2) << what;
  }
}

TEST(MillSimulationTest, ArcsOffTheirRadiusStopAndOneWithinTheToleranceIsDrawn) {
  // 1 mm off (133 counts) stops; 0.4 mm (53 counts) is within 64.
  SimRun off({{.G = 0, .X = 100, .Y = 50}, {.G = 2, .X = 111, .Y = 60, .I = 0, .J = 10}, {.M = 2}});
  EXPECT_FALSE(off.Ended);
  EXPECT_EQ(off.Simulation.Failure(), "Not Possible to draw arc");
  EXPECT_EQ(off.Simulation.Messages(), std::vector<std::string>{"Not Possible to draw arc"});
  // The failing arc block counts among the blocks executed.
  EXPECT_EQ(off.Simulation.BlocksExecuted(), 2);
  SimRun near({{.G = 0, .X = 100, .Y = 50}, {.G = 2, .X = 110.4, .Y = 60, .I = 0, .J = 10}, {.M = 2}});
  EXPECT_TRUE(near.Ended) << near.Simulation.Failure();
  // Back on the start: nothing to draw.
  SimRun none({{.G = 0, .X = 100, .Y = 50}, {.G = 3, .I = 10, .J = 10}, {.M = 2}});
  EXPECT_TRUE(none.Ended);
  EXPECT_TRUE(none.Simulation.Segments().empty());
}

TEST(MillSimulationTest, PositionsOutsideTheTableStopJustOutsideAreSnapped) {
  // This text is appended to each out-of-range failure.
  const std::string limits = "\nValid limits are:-\n  X 0 to 200mm\n  Y 0 to 100mm";
  // X 203.25 mm (27100 counts) and Y 101.65 mm (13553) lie just past the table and snap to 27093
  // and 13547, as X -0.1 mm snaps to 0. X 210, Y -0.11 and Y 101.8 mm stop the run. Unknown codes
  // are named with two digits, and a G04's X moves nothing.
  const struct {
    MillRow Row;
    std::string Failure;
    cnc::MillPoint Final;
  } cases[] = {
      {{.G = 0, .X = 210}, "Attempt to move to absolute position X210.00mm, Y0.00mm" + limits, {}},
      {{.G = 1, .X = 5, .Y = -0.11}, "Attempt to move to absolute position X5.00mm, Y-0.11mm" + limits, {}},
      {{.G = 81, .X = 20, .Y = 101.8},
       "Attempt to move to absolute position X20.00mm, Y101.80mm" + limits,
       {}},
      {{.G = 1, .X = -0.1, .Y = 101.65}, "", {0, 13547, 0}},
      {{.G = 0, .X = 203.25}, "", {27093, 0, 0}},
      {{.G = 17}, "Don't understand G17", {}},
      {{.G = 7}, "Don't understand G07", {}},
      {{.G = 4, .X = 240}, "", {}},
  };
  for (const auto& c : cases) {
    // Each case is a one-row program with no M02.
    SimRun run({c.Row});
    EXPECT_EQ(run.Simulation.Failure(), c.Failure);
    EXPECT_EQ(run.Ended, c.Failure.empty());
    if (c.Failure.empty()) {
      EXPECT_EQ(run.Simulation.Final(), c.Final) << c.Failure;
    } else {
      EXPECT_EQ(run.Simulation.Messages(), std::vector<std::string>{c.Failure});
    }
  }
}

TEST(MillSimulationTest, RunsToTheLastRowWithoutM02AndStopsAtM02) {
  std::vector<MillRow> rows;
  // 150 rows of 0.5 mm feeds, all at Z 1 mm, with no M02.
  for (int k = 1; k <= 150; ++k) rows.push_back({.G = 1, .X = k * 0.5, .Z = 1});
  SimRun open(rows);
  EXPECT_TRUE(open.Ended);
  EXPECT_EQ(open.Simulation.BlocksExecuted(), 150);
  // 150 times 0.5 mm is 75 mm, 10000 counts.
  EXPECT_EQ(open.Simulation.Final().X, 10000);
  EXPECT_EQ(open.Simulation.Segments().size(), 150U);
  // One pen for the one depth, marked used.
  EXPECT_EQ(open.Simulation.Pens()[0].Depth, 133);
  EXPECT_EQ(open.Simulation.Pens()[0].Used, -1);
  EXPECT_EQ(open.Simulation.Pens()[1].Used, 0);

  // Row 10 keeps its G01 and also gets M02.
  rows[9].M = 2;
  SimRun ended(rows);
  EXPECT_TRUE(ended.Ended);
  // Ten blocks run but nine segments are drawn: the row with M02 draws no move.
  EXPECT_EQ(ended.Simulation.BlocksExecuted(), 10);
  EXPECT_EQ(ended.Simulation.Segments().size(), 9U);
}

TEST(MillSimulationTest, DepthColoursTakeFreePensThenAppendAndHonourTheBlocksPen) {
  std::vector<MillRow> rows;
  // Nine depths from 0.5 to 4.5 mm, each new, then a repeat of 0.5 mm and a 7 mm move on pen 3.
  for (int k = 1; k <= 9; ++k) rows.push_back({.G = 1, .X = k * 1.0, .Z = k * 0.5});
  rows.push_back({.G = 1, .X = 20, .Z = 0.5});
  rows.push_back({.G = 1, .X = 30, .Z = 7, .Pen = 3});
  SimRun run(rows);
  ASSERT_TRUE(run.Ended) << run.Simulation.Failure();
  const auto& pens = run.Simulation.Pens();
  // Nine pens in all: the 7 mm row takes the block's pen 3 instead of adding a tenth.
  ASSERT_EQ(pens.size(), 9U);
  // 4.5 mm is 600 counts. The rows set no T, and 133 counts is 1 mm.
  EXPECT_EQ(pens[8].Depth, 600);
  EXPECT_EQ(pens[8].ToolSize, 133);
  EXPECT_EQ(pens[8].Colour, cnc::DefaultPenColour(core::kind::kQuarnMill, 9));
  std::vector<int> used;
  for (const auto& s : run.Simulation.Segments()) used.push_back(s.Pen);
  // Segment pens count from 1, and the repeated 0.5 mm depth finds pen 1 again.
  EXPECT_EQ(used, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 3}));
}

TEST(MillSimulationTest, FaceMillingDrawsItsZigZagAndDrillingADotAtItsDepth) {
  SimRun run({
      {.G = 0, .X = 10, .Y = 20, .Z = 1},
      {.G = 36, .X = 20, .Y = 10},
      {.G = 81, .X = 50, .Y = 50, .Z = -2},
      {.M = 2},
  });
  ASSERT_TRUE(run.Ended) << run.Simulation.Failure();
  const auto& segments = run.Simulation.Segments();
  ASSERT_EQ(segments.size(), 2U);
  // Width 10 mm less one 1 mm tool: 12 steps of 92 counts, one of 96, back 1200.
  const cnc::MillSegment& face = segments[0];
  EXPECT_EQ(face.Kind, cnc::MillSegmentKind::ZigZag);
  // 14 strokes of two points each, plus the return to the start, make 29 points.
  ASSERT_EQ(face.PointCount, 29U);
  const auto& points = run.Simulation.Points();
  // The G00 left the tool at 10, 20 and 1 mm, which is 1333, 2667 and 133 counts.
  EXPECT_EQ(points[face.FirstPoint], (cnc::MillPoint{1333, 2667, 133}));
  EXPECT_EQ(points[face.FirstPoint + 1], (cnc::MillPoint{1333 + 2667, 2667, 133}));
  EXPECT_EQ(points[face.FirstPoint + 2], (cnc::MillPoint{1333 + 2667, 2667 + 92, 133}));
  // Point 26 starts the fourteenth stroke at the far end, 1200 counts up; point 27 ends it, and
  // point 28 is back at the start.
  EXPECT_EQ(points[face.FirstPoint + 26], (cnc::MillPoint{1333 + 2667, 2667 + 1200, 133}));
  EXPECT_EQ(points[face.FirstPoint + 28], (cnc::MillPoint{1333, 2667, 133}));
  // 14 strokes of 20 mm (2667), plus 1200 of steps up and 1200 back down.
  EXPECT_DOUBLE_EQ(run.Simulation.PathLength(), 14 * 2667 + 2 * 1200);
  // The face block does not move the modal point: the drill goes from it.
  const cnc::MillSegment& dot = segments[1];
  EXPECT_EQ(dot.Kind, cnc::MillSegmentKind::Dot);
  // 50 mm is 6667 counts; the dot's Z is the G00's 133 plus 2 mm (267).
  EXPECT_EQ(dot.End, (cnc::MillPoint{6667, 6667, 133 + 267}));
  // The extents run from the origin, where the tool starts, to the drill.
  EXPECT_EQ(run.Simulation.Max(), (cnc::MillPoint{6667, 6667, 400}));
  EXPECT_EQ(run.Simulation.Min(), (cnc::MillPoint{0, 0, 0}));
  EXPECT_EQ(run.Simulation.Pens()[1].Depth, 400);

  // A face of many thin passes, over and over: the strokes count against the
  // run's limit. A tool of no width is a division by zero.
  cnc::CncProgram thin =
      MillProgram({{.G = 73, .X = 200}, {.G = 36, .X = 20, .Y = 100, .T = 0.015}, {.G = 6}});
  // A 100 mm wide face cut with a 0.015 mm (2 count) tool takes thousands of strokes, so 200
  // passes pass the million that MaxBlocks allows.
  cnc::MillSimulation many(thin, {.MaxBlocks = 1000000});
  EXPECT_FALSE(many.Run());
  EXPECT_EQ(many.Failure(), "Run stopped after 1000000 face milling strokes");
  // Blocks[1] is the G36 row.
  thin.Blocks[1].T = 0;
  cnc::MillSimulation none(thin, {});
  EXPECT_FALSE(none.Run());
  EXPECT_EQ(none.Failure(), "An error has occured Division by zero");
}

TEST(MillSimulationTest, EngravedTextIsFortyMillimetresWideCentredAndHalfAMillimetreDeep) {
  cnc::StrokeFont font;
  font.SetBytes(teska::testing::TentFontBytes());
  SimRun run({{.G = 0, .X = 100, .Y = 50, .Z = 2}, {.G = 99, .X = 40, .Z = 0.5, .Comment = "AB"}, {.M = 2}},
             &font);
  ASSERT_TRUE(run.Ended) << run.Simulation.Failure();
  // Starts beyond any count on the table, so the first segment sets both bounds.
  int minX = 1 << 20;
  int maxX = -1;
  int lines = 0;
  for (const auto& s : run.Simulation.Segments()) {
    ASSERT_EQ(s.Block, 2);
    ASSERT_EQ(s.Kind, cnc::MillSegmentKind::Line);
    // 2 mm plus 0.5 mm deep is 267 + 67.
    EXPECT_EQ(s.End.Z, 267 + 67);
    minX = std::min({minX, s.Start.X, s.End.X});
    maxX = std::max({maxX, s.Start.X, s.End.X});
    ++lines;
  }
  EXPECT_EQ(lines, 6);
  // 40 mm is 5333 counts.
  EXPECT_EQ(maxX - minX, 5333);
  EXPECT_EQ(minX + maxX, 2 * 13333 - 1);  // centred, the half rounded to even
  // The M02 block, a motion block, goes back to the point before the text.
  EXPECT_EQ(run.Simulation.Final(), (cnc::MillPoint{13333, 6667, 267}));
  // Rows 1 and 2 and the M02; the text's moves are not counted as blocks.
  EXPECT_EQ(run.Simulation.BlocksExecuted(), 3);

  // The text of a G99 on the last row is cut all the same.
  SimRun last({{.G = 0, .X = 100, .Y = 50, .Z = 2}, {.G = 99, .X = 40, .Z = 0.5, .Comment = "AB"}}, &font);
  ASSERT_TRUE(last.Ended) << last.Simulation.Failure();
  EXPECT_EQ(last.Simulation.Segments().size(), 6U);
  // With no M02 after it, the run ends at the text's last point, raised to 267: 10666 plus the
  // 5333 width, less one.
  EXPECT_EQ(last.Simulation.Final(), (cnc::MillPoint{15999, 7852, 267}));
}

TEST(MillSimulationTest, TextBeyondTheLimitsIsAskedAgainOnRetryAndFailsOnCancel) {
  cnc::StrokeFont font;
  font.SetBytes(teska::testing::TentFontBytes());
  // Answers every question with "A".
  struct Answers : cnc::EngraveTextSource {
    std::optional<std::string> AskText(int, std::string_view) override { return "A"; }
  } text;
  // 60 mm high, "AB" centred at X 150 mm runs off the table; "A" alone fits.
  const auto program = MillProgram(
      {{.G = 0, .X = 150, .Y = 50, .Z = 2}, {.G = 99, .Y = 60, .Z = 0.5, .Comment = "AB"}, {.M = 2}});
  std::vector<std::string> asked;
  for (const bool retry : {true, false}) {
    // 60 mm is 8000 counts over the font's 8 units, which is 1000 counts a unit. The 18-unit "AB"
    // is therefore 135 mm wide and reaches 217.5 mm from X 150 mm. AskRetry records each question
    // and answers with this pass's choice.
    cnc::MillSimulation sim(program,
                            {.Font = &font, .TextSource = &text, .AskRetry = [&](std::string_view q) {
                               asked.emplace_back(q);
                               return retry;
                             }});
    // Retrying asks the text source, whose "A" fits, so Run succeeds; declining ends the run.
    EXPECT_EQ(sim.Run(), retry) << sim.Failure();
    // The user saw the question: it is not repeated among the messages.
    EXPECT_TRUE(sim.Messages().empty());
    if (!retry) {
      EXPECT_EQ(sim.Failure(), "Text extends beyond mill limits");
    }
  }
  // One question per pass.
  EXPECT_EQ(asked, std::vector<std::string>(2, "Text extends beyond mill limits"));
}

TEST(MillSimulationTest, RunsWhatAMillWindowCopiedIntoTheTransferAreaWithOrWithoutKeepingSegments) {
  cnc::StrokeFont font;
  font.SetBytes(teska::testing::TentFontBytes());
  cnc::CncProgramEditor editor;
  editor.SetProgram(MillProgram({{.G = 0, .X = 100, .Y = 50, .Z = 2},
                                 {.G = 99, .X = 40, .Z = 0.5, .Comment = "AB"},
                                 {.G = 0, .X = 100, .Y = 50},
                                 {.G = 2, .X = 110, .Y = 60, .I = 0, .J = 10},
                                 {.M = 2}}));
  // After Copy, the editor's transfer area holds the copied rows, and both simulations run from
  // that area.
  editor.RunCommand("Copy");
  const cnc::CncTransferArea& area = *editor.TransferArea();
  cnc::MillSimulation kept(area, {.Font = &font});
  ASSERT_TRUE(kept.Run()) << kept.Failure();
  // Six text strokes and the G02 arc; the G00s draw nothing.
  EXPECT_EQ(kept.Segments().size(), 7U);
  // Without kept segments there are no segments or points, yet the extents, path length and pens
  // must match the kept run.
  cnc::MillSimulation lean(area, {.Font = &font, .KeepSegments = false});
  ASSERT_TRUE(lean.Run()) << lean.Failure();
  EXPECT_TRUE(lean.Segments().empty());
  EXPECT_TRUE(lean.Points().empty());
  EXPECT_EQ(lean.Max(), kept.Max());
  EXPECT_EQ(lean.Min(), kept.Min());
  EXPECT_DOUBLE_EQ(lean.PathLength(), kept.PathLength());
  EXPECT_EQ(lean.Pens(), kept.Pens());
}
