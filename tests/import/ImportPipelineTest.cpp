// The pipeline every reader writes into: program start, the repeat rule, the
// grid's row limit, the mill hand-over and the fitting of a lathe profile.
#include "import/ImportPipeline.h"

#include <gtest/gtest.h>

#include "core/Progress.h"
#include "import/ImportSettings.h"

namespace teska::imports {
namespace {

class PipelineTest : public ::testing::Test {
 protected:
  ImportPipeline Make(Machine machine) { return ImportPipeline(machine, area, progress); }
  // A move of code g to (x, y).
  static void Set(ImportTarget& t, std::int16_t g, std::int32_t x, std::int32_t y, std::int32_t i = -1,
                  std::int32_t j = -1) {
    ImportMove& m = t.Move();
    m.G = g;
    m.X = x;
    m.Y = y;
    m.I = i;
    m.J = j;
  }

  cnc::CncTransferArea area;
  core::RecordingProgress progress;
};

TEST_F(PipelineTest, StartBuildsTheUnitMoveAndALatheProfileMoveWithThePathAsGiven) {
  area.Settings.Metric = 0;
  ImportPipeline lathe = Make(Machine::Lathe);
  lathe.Start("HPGL Postprocessor", "/home/op/Parts/shaft.plt");
  EXPECT_EQ(progress.Title, "HPGL Postprocessor");
  ASSERT_EQ(lathe.Moves().size(), 1U);
  EXPECT_EQ(lathe.Moves()[0].G, 25);
  EXPECT_EQ(lathe.Comments()[1], "Profile imported from /home/op/Parts/shaft.plt");
  EXPECT_EQ(lathe.Move().G, 70);
  EXPECT_EQ(lathe.Move().UnitScale, kImperialScale);
  EXPECT_EQ(lathe.Comments()[static_cast<std::size_t>(lathe.Move().CommentIndex)], "Imperial");
  EXPECT_EQ(lathe.ProgramPath(), "/home/op/Parts/shaft.NCL");

  area.Settings.Metric = 1;
  ImportPipeline mill = Make(Machine::Mill);
  mill.Start("ASCII File Import", "a.b/part");
  EXPECT_TRUE(mill.Moves().empty());
  EXPECT_EQ(mill.Move().G, 71);
  EXPECT_EQ(mill.Move().UnitScale, kMetricScale);
  EXPECT_EQ(mill.ProgramPath(), "a.b/part.NCM");
}

TEST_F(PipelineTest, EmitDropsExactRepeatsUnlessAPenToolOrMCodeChanges) {
  ImportPipeline p = Make(Machine::Mill);
  p.Start("t", "f");
  p.Emit();
  Set(p, 1, 100, 200);
  p.Emit();
  Set(p, 1, 100, 200);  // the same again: dropped
  p.Emit();
  Set(p, 1, 100, 200);
  p.Move().T = 133;  // a tool change is kept
  p.Emit();
  // The next move is a copy without F, S, T, D, M, pen and comment.
  EXPECT_EQ(p.Move().X, 100);
  EXPECT_EQ(p.Move().T, -1);
  EXPECT_EQ(p.Move().CommentIndex, 0);
  p.Move().M = 5;
  p.Emit();
  p.EmitKeepingRepeats();  // kept although it repeats
  ASSERT_TRUE(p.Finish());
  // G71, the move, the tool change, the M code, the kept repeat; the last
  // move repeats it and is dropped.
  ASSERT_EQ(area.Blocks.size(), 5U);
  EXPECT_EQ(area.Blocks[2].T, 133);
  EXPECT_EQ(area.Blocks[3].M, 5);
  EXPECT_EQ(area.Comments[static_cast<std::size_t>(area.Blocks[0].CommentIndex)], "Metric");
  // The dropped repeat is in the report; the end move that repeated is not.
  ASSERT_EQ(p.Report().Issues.size(), 1U);
  EXPECT_EQ(p.Report().Issues[0].Kind, "move");
  EXPECT_EQ(p.Report().Issues[0].Count, 1);
  EXPECT_FALSE(progress.Shown);
}

TEST_F(PipelineTest, AProgramLongerThanTheGridFailsWithTheRowsItNeeds) {
  ImportPipeline p = Make(Machine::Mill);
  p.Start("t", "f");
  p.Emit();
  for (int n = 0; n < 40000; ++n) {
    Set(p, 1, n, 0);
    ASSERT_TRUE(p.Emit());
  }
  EXPECT_FALSE(p.Finish());
  EXPECT_EQ(p.Message(), "The imported program needs 40001 rows; a CNC program holds at most 32767.");
  EXPECT_TRUE(area.Blocks.empty());
}

TEST_F(PipelineTest, MillWordsGoOneToOneAndAreLimitedToTheBlockRangeWithAReportEntry) {
  ImportPipeline p = Make(Machine::Mill);
  p.Start("t", "f");
  p.Emit();
  p.At({7});
  Set(p, 2, 1333, 40000, 667, 0);
  p.Move().Z = -50000;
  p.Move().PenIndex = 3;
  p.Move().F = 4;
  p.Emit();
  ASSERT_TRUE(p.Finish());
  const cnc::CncBlock& b = area.Blocks[1];
  EXPECT_EQ(b.G, 2);
  EXPECT_EQ(b.X, 1333);
  EXPECT_EQ(b.Y, 32767);
  EXPECT_EQ(b.Z, -32768);
  EXPECT_EQ(b.I, 667);
  EXPECT_EQ(b.J, 0);
  EXPECT_EQ(b.PenIndex, 3);
  EXPECT_EQ(b.F, 4);
  ASSERT_EQ(p.Report().Issues.size(), 2U);
  EXPECT_EQ(p.Report().Issues[0].Kind, "Y");
  EXPECT_EQ(p.Report().Issues[0].Action, ImportReport::What::Fitted);
  EXPECT_EQ(p.Report().Issues[0].Count, 1);
  EXPECT_EQ(p.Report().Issues[0].Places[0], 7);
}

// Lathe profiles: the move's X runs along the lathe's Z, its Y is the radius;
// without "Mirror about Y axis" the profile's Y is turned over in the blank.
TEST_F(PipelineTest, ALatheProfileInsideTheBlankIsMirroredIntoItAndConverted) {
  area.Settings.BlankX = 8000;
  area.Settings.BlankY = 2000;
  ImportPipeline p = Make(Machine::Lathe);
  p.Start("t", "f");
  p.Emit();
  Set(p, 0, 1000, 500);
  p.Emit();
  Set(p, 1, 3000, 500);
  p.Emit();
  Set(p, 2, 4000, 1500, 1000, 0);
  p.Emit();
  Set(p, 0, -1, -1);
  LatheFitting fitting;
  ASSERT_TRUE(p.Finish(&fitting));
  ASSERT_EQ(area.Blocks.size(), 6U);
  EXPECT_EQ(area.Blocks[0].G, 25);
  EXPECT_EQ(area.Blocks[1].G, 71);
  const cnc::CncBlock& rapid = area.Blocks[2];
  EXPECT_EQ(rapid.X, 1500);  // 2000 - 500
  EXPECT_EQ(rapid.Z, 1000);
  const cnc::CncBlock& feed = area.Blocks[3];
  EXPECT_EQ(feed.G, 1);
  EXPECT_EQ(feed.X, -1);  // the same radius as before: dropped
  EXPECT_EQ(feed.Z, 3000);
  const cnc::CncBlock& arc = area.Blocks[4];
  EXPECT_EQ(arc.G, 2);
  EXPECT_EQ(arc.X, 500);
  EXPECT_EQ(arc.Z, 4000);
  EXPECT_EQ(arc.K, 1000);  // the move's I
  EXPECT_EQ(arc.I, 0);
  // The closing rapid took the last position, which repeats it word for word.
  EXPECT_EQ(area.Blocks[5].G, 0);
  EXPECT_EQ(area.Blocks[5].X, -1);
  EXPECT_EQ(area.Blocks[5].Z, -1);
}

TEST_F(PipelineTest, AProfileLargerThanTheBlankIsScaledAndTheBlankKeepsOneFactor) {
  area.Settings.BlankX = 8000;
  area.Settings.BlankY = 2000;
  ImportPipeline p = Make(Machine::Lathe);
  p.Start("t", "f");
  Set(p, 0, 0, 0);
  p.Emit();
  Set(p, 1, 16000, 1000);
  p.Emit();
  LatheFitting fitting;
  fitting.MirrorY = true;
  ASSERT_TRUE(p.Finish(&fitting));
  // sx = 0.5, sy = 2: the larger factor gives way; the blank's depth shrinks.
  EXPECT_EQ(area.Settings.BlankY, 500);
  EXPECT_EQ(area.Blocks[2].Z, 8000);
  EXPECT_EQ(area.Blocks[2].X, 500);
  ASSERT_FALSE(p.Report().Issues.empty());
  EXPECT_EQ(p.Report().Issues[0].Why, "Travel out of bounds, scaling");
}

TEST_F(PipelineTest, FittingADegenerateProfileStaysFinite) {
  struct Case {
    std::vector<std::pair<std::int32_t, std::int32_t>> Points;
    std::int32_t Radius;  // lathe X of the last block
    std::int32_t AlongZ;  // lathe Z of the last block (-1: the same as before)
  };
  // A single point and a straight line across, both scaled to fit.
  const Case cases[] = {{{{500, 700}}, 2000, 0}, {{{500, 100}, {500, 900}}, 0, -1}};
  for (const Case& c : cases) {
    area = {};
    area.Settings.BlankX = 8000;
    area.Settings.BlankY = 2000;
    ImportPipeline p = Make(Machine::Lathe);
    p.Start("t", "f");
    for (auto [x, y] : c.Points) {
      Set(p, 1, x, y);
      p.Emit();
    }
    LatheFitting fitting;
    fitting.ScaleToFit = true;
    ASSERT_TRUE(p.Finish(&fitting));
    const cnc::CncBlock& last = area.Blocks.back();
    EXPECT_EQ(last.X, c.Radius);
    EXPECT_EQ(last.Z, c.AlongZ);
    EXPECT_GT(area.Settings.BlankX, 0);
    EXPECT_GT(area.Settings.BlankY, 0);
  }
}

TEST_F(PipelineTest, FittedArcsTurnWithEachMirrorAndTinyOnesBecomeLines) {
  struct Case {
    bool MirrorX, MirrorY;
    std::int16_t G;
  };
  for (const Case c : {Case{false, false, 2}, Case{true, false, 3}, Case{true, true, 2}}) {
    area = {};
    area.Settings.BlankX = 8000;
    area.Settings.BlankY = 2000;
    ImportPipeline p = Make(Machine::Lathe);
    p.Start("t", "f");
    p.Emit();
    Set(p, 0, 1000, 500);
    p.Emit();
    p.At({4});
    Set(p, 2, 2000, 1500, 1000, 0);
    p.Emit();
    p.At({5});
    Set(p, 2, 2050, 1550, 50, 0);  // a radius under 66 counts
    p.Emit();
    LatheFitting fitting{false, c.MirrorX, c.MirrorY};
    ASSERT_TRUE(p.Finish(&fitting));
    EXPECT_EQ(area.Blocks[3].G, c.G);
    EXPECT_EQ(area.Blocks[4].G, 1);
    ASSERT_EQ(p.Report().Issues.size(), 1U);
    EXPECT_EQ(p.Report().Issues[0].Action, ImportReport::What::Approximated);
    EXPECT_EQ(p.Report().Issues[0].Places, std::vector<long long>{5});
  }
}

TEST(ImportSettingsTest, TheDialogOpensWithItsDefaultsAndLimitsWhatIsTyped) {
  cnc::CncTransferArea area;
  area.Pens.resize(8);
  area.Pens[1].Depth = 200;
  ImportSettings s = ImportSettings::Open(ImportMode::Hpgl, area);
  ASSERT_EQ(s.Pens.size(), 8U);
  EXPECT_EQ(s.Pens[0].Name, "1 Black");
  EXPECT_EQ(s.Pens[0].Depth, 400);
  EXPECT_EQ(s.Pens[1].Depth, 200);
  EXPECT_EQ(s.Pens[2].ToolSize, 400);  // 3 mm for row 3
  EXPECT_EQ(s.Pens[0].Feed, 9);
  ImportSettings dxf = ImportSettings::Open(ImportMode::Dxf, area, {"A", "B", "C", "D", "E", "F", "G"});
  EXPECT_EQ(dxf.Pens[6].ToolSize, 133);  // row 7 starts again at 1 mm

  s.SetBlankX(300);  // mm
  EXPECT_EQ(s.BlankX, 27093);
  s.SetToolSize(0, 12);
  EXPECT_EQ(s.Pens[0].ToolSize, 1333);
  s.SetFeed(0, 12);
  EXPECT_EQ(s.Pens[0].Feed, 9);
  s.Metric = false;
  s.SetDepth(0, 0.118);  // inches
  EXPECT_EQ(s.Pens[0].Depth, 400);
  s.Apply(area);
  EXPECT_EQ(area.Settings.Metric, 0);
  EXPECT_EQ(area.Settings.BlankX, 27093);
  EXPECT_EQ(area.Pens[0].ToolSize, 1333);
}

}  // namespace
}  // namespace teska::imports
