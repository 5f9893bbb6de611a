// The lathe's headless graphical execution: the spindle and chuck checks, the
// travel limits, cutting the stock (facing, turning, arcs, threads, bores),
// the depth-of-cut and clearance warnings, and the 0.1 mm grid.
#include "cnc/LatheSimulation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cnc/LatheTestSupport.h"

using namespace teska;
using namespace teska::cnc;
using teska::testing::LatheCounts;
using teska::testing::LatheProgram;
using teska::testing::LatheRow;

namespace {

// Spindle on and chuck closed, then the rows (tool 1 unless they change it).
std::vector<LatheRow> Started(std::vector<LatheRow> rows) {
  // Inserts two rows ahead of the caller's: a rapid to X 20, Z 60 that selects tool 1 and gives
  // M3, then M68 alone. The failure cases below stop with "Spindle not on" when M3 is missing and
  // with "Chuck not closed" when M68 is missing, so every cutting case starts through here.
  rows.insert(rows.begin(), {{.G = 0, .X = 20, .Z = 60, .T = 1, .M = 3}, {.M = 68}});
  return rows;
}

// The program member is declared before the simulation, so it is built first and is already filled
// when the simulation's constructor receives it. Swapping the two declarations would hand the
// simulation an unbuilt program.
struct Sim {
  explicit Sim(const std::vector<LatheRow>& rows, LatheSimulationSetup setup = {})
      : program(LatheProgram(rows)), simulation(program, setup) {}
  CncProgram program;
  LatheSimulation simulation;
};

// Turns millimetres into an index into Profile(), going through counts and then the 0.1 mm cell.
// At 0.0075 mm a count, the scale the arc test uses, Cell(45) is GridCell(6000), which is cell
// 450.
int Cell(double mm) { return GridCell(LatheCounts(mm)); }

TEST(LatheSimulationTest, GridCellsComeFromWholeNumbers) {
  // counts, cell: the millimetre value to one decimal, halves away from zero.
  const std::vector<std::pair<int, int>> cases = {{0, 0},    {6, 0},        {7, 1},      {20, 2},
                                                  {-20, -2}, {13333, 1000}, {8064, 605}, {32767, 2458}};
  // At 0.0075 mm a count, 7 counts are 0.0525 mm and land in cell 1, while 6 counts are 0.045 mm
  // and land in cell 0. 20 counts are exactly 0.15 mm, a half that rounds away from zero to cell
  // 2; -20 mirrors this to -2.
  for (const auto& [counts, cell] : cases) EXPECT_EQ(GridCell(counts), cell) << counts;
  EXPECT_EQ(TenthsText(20), "0.2");
  // -2000 counts print as -15.0, the same 15 mm stock radius that the threading failure reports.
  EXPECT_EQ(TenthsText(-2000), "-15.0");
}

TEST(LatheSimulationTest, StockDefaultsFillAndLimitTheSettings) {
  CncSettings s;
  s.StockRadius() = 0;
  s.StockLength() = 12000;
  s.MaxDepthOfCut() = 0;
  // A zero radius and a zero depth of cut take their defaults, and the 12000-count length is cut
  // back to the largest allowed. The call returns true because it changed something.
  EXPECT_TRUE(ApplyStockDefaults(s));
  EXPECT_EQ(s.StockRadius(), kDefaultStockRadius);
  EXPECT_EQ(s.StockLength(), kLargestStockLength);
  EXPECT_EQ(s.MaxDepthOfCut(), kDefaultMaxDepthOfCut);
  EXPECT_EQ(s.BlankX, 11734);
  EXPECT_EQ(s.BlankY, 4200);
  // Once every setting is in range a second call changes nothing and returns false.
  EXPECT_FALSE(ApplyStockDefaults(s));
}

TEST(LatheSimulationTest, BlocksThatStopTheRun) {
  struct Case {
    const char* name;
    std::vector<LatheRow> rows;
    std::string failure;
  };
  // The threading case has no M3, yet it fails on the chuck rather than the spindle. In the arc
  // case, the quarter circle about (10, 45) from (10, 50) ends at X 15, as the arc test shows, so
  // an end at X 16 is off its radius.
  const std::vector<Case> cases = {
      {"no spindle", {{.G = 0, .X = 20, .Z = 60}, {.G = 1, .X = 14}}, "Spindle not on"},
      {"no chuck", {{.G = 0, .X = 20, .Z = 60, .M = 3}, {.G = 1, .X = 14}}, "Chuck not closed"},
      {"thread needs the chuck",
       {{.G = 0, .X = 16, .Z = 60, .T = 3}, {.G = 33, .X = 14, .Z = 5}},
       "Chuck not closed"},
      {"unknown M", {{.G = 0, .X = 20, .Z = 60, .M = 7}}, "M code not supported"},
      {"unknown G", Started({{.G = 12, .X = 10}}), "Don't understand G12"},
      {"G25 later", Started({{.G = 25}}), "G25 must be in the first block of the program"},
      {"face with the threading tool", Started({{.G = 0, .X = 16, .Z = 40, .T = 3}, {.G = 1, .X = 15}}),
       "You can't cut with the threading tool"},
      {"turn with the boring tool", Started({{.G = 0, .X = 1, .Z = 70, .T = 4}, {.G = 1, .Z = 60}}),
       "You can't cut with the boring tool"},
      {"arc with the threading tool", Started({{.G = 2, .X = 15, .Z = 40, .K = 5, .T = 3}}),
       "You can't cut an arc with the threading tool"},
      {"arc with the boring tool", Started({{.G = 3, .X = 0, .Z = 70, .K = 5, .T = 4}}),
       "You can't cut an arc with the boring tool"},
      {"thread with tool 1", Started({{.G = 33, .X = 14, .Z = 5}}),
       "You must select the threading tool to cut a thread"},
      {"bore with tool 1", Started({{.G = 83, .Z = 5}}), "You must select the boring tool to bore a hole"},
      {"arc off its radius", Started({{.G = 1, .X = 10, .Z = 50}, {.G = 2, .X = 16, .Z = 45, .K = 5}}),
       "Not Possible to draw arc"},
  };
  // Each case must fail Run() and report exactly its text through Failure(). That same text must
  // also be the last of Messages(). The ASSERT keeps back() from running on an empty list.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sim sim(c.rows);
    EXPECT_FALSE(sim.simulation.Run());
    EXPECT_EQ(sim.simulation.Failure(), c.failure);
    ASSERT_FALSE(sim.simulation.Messages().empty());
    EXPECT_EQ(sim.simulation.Messages().back(), c.failure);
  }
}

TEST(LatheSimulationTest, TravelLimitsNameTheToolsRange) {
  // Rapids need neither spindle nor chuck, so here the travel limit is what stops the run. Tool 1
  // applies when no T is given, and X 70 lies just past its 69.77 mm.
  Sim tool1({{.G = 0, .X = 70, .Z = 20}});
  EXPECT_FALSE(tool1.simulation.Run());
  EXPECT_EQ(tool1.simulation.Failure(),
            "Attempt to move to absolute position 70.00, 20.00mm\nLimits with tool 1 are :-\n"
            "\tX :- 0 to 69.77mm\n\tZ :- 0 to 60.48mm");
  // Tool 2's Z range starts at 12 mm, so Z 10 fails even though X 20 lies within its X range.
  Sim tool2({{.G = 0, .X = 20, .Z = 10, .T = 2}});
  EXPECT_FALSE(tool2.simulation.Run());
  EXPECT_EQ(tool2.simulation.Failure(),
            "Attempt to move to absolute position 20.00, 10.00mm\nLimits with tool 2 are :-\n"
            "\tX :- 0 to 45.44mm\n\tZ :- 12 to 98.74mm");
  // The bore depth is counted back from the start: Z 70 less 150 gives the -80 mm reported, which
  // is below tool 4's -73.40 mm. Its message names Z alone.
  Sim tool4(Started({{.G = 0, .X = 0, .Z = 70, .T = 4}, {.G = 83, .Z = 150}}));
  EXPECT_FALSE(tool4.simulation.Run());
  EXPECT_EQ(tool4.simulation.Failure(),
            "Attempt to move to absolute position -80.00mm\nLimits with tool 4 are :-\n"
            "\tZ :-  -73.40mm to 79.00mm");
}

TEST(LatheSimulationTest, ToolChangeRapidsHomeFirst) {
  Sim sim(Started({{.G = 0, .X = 16, .Z = 50, .T = 2}, {.M = 2}}));
  EXPECT_TRUE(sim.simulation.Run()) << sim.simulation.Failure();
  const core::LatheRecord homes = DefaultLatheRecord();
  // The old tool's last leg ends at its home; the new tool starts from there.
  const auto& segments = sim.simulation.Segments();
  ASSERT_GE(segments.size(), 2U);
  // Looks for any tool 1 segment that ends exactly on tool 1's home in the default record,
  // whatever that segment's index.
  bool home = false;
  for (const LatheSegment& s : segments)
    home = home || (s.Tool == 1 && s.End == LathePoint{homes.ToolX(1), homes.ToolZ(1)});
  EXPECT_TRUE(home);
  EXPECT_EQ(segments.back().Tool, 2);
  EXPECT_EQ(sim.simulation.Final(), (LathePoint{LatheCounts(16), LatheCounts(50)}));
}

TEST(LatheSimulationTest, RapidMovesInTwoLegs) {
  Sim sim({{.G = 0, .X = 20, .Z = 60}, {.G = 0, .X = 30, .Z = 50}, {.G = 0, .X = 10, .Z = 40}});
  ASSERT_TRUE(sim.simulation.Run());
  const auto& s = sim.simulation.Segments();
  ASSERT_GE(s.size(), 4U);
  // Away from the axis X goes first; towards it Z goes first.
  const std::size_t n = s.size();
  // The move from (20, 60) to (30, 50) goes away from the axis, so its first leg ends at X 30 with
  // Z still 60. Each rapid makes two segments, so this is the fourth from last.
  EXPECT_EQ(s[n - 4].End, (LathePoint{LatheCounts(30), LatheCounts(60)}));
  // The move from (30, 50) to (10, 40) goes towards the axis, so Z moves first and the first leg
  // ends at (30, 40).
  EXPECT_EQ(s[n - 2].End, (LathePoint{LatheCounts(30), LatheCounts(40)}));
  // Rapids add nothing to PathLength; the turning test shows that only feed moves are summed.
  EXPECT_EQ(sim.simulation.PathLength(), 0);
}

TEST(LatheSimulationTest, TurningCutsTheStockAndWatchesTheDepthOfCut) {
  // 2 mm off a 15 mm bar with at most 0.5 mm a cut.
  const std::vector<LatheRow> rows = Started({{.G = 1, .X = 13, .Z = 60.3}, {.G = 1, .Z = 40}, {.M = 2}});
  Sim paused(rows);
  // Ticks until Tick() returns false. Here that is the depth-of-cut pause, not the end of the run,
  // as Stopped() shows.
  while (paused.simulation.Tick()) {
  }
  EXPECT_FALSE(paused.simulation.Stopped());
  EXPECT_EQ(paused.simulation.Warning(), "Depth Of Cut 2.0mm\nUse control button to continue ");
  // 2 mm at 0.0075 mm a count is about 266.7 counts, which is 267 within one.
  EXPECT_NEAR(paused.simulation.BlockDepthOfCut(), 267, 1);

  // With PauseOnError off, the same rows run to the end, and Messages() stays empty even though
  // the cut is too deep.
  Sim going(rows, {.PauseOnError = false});
  EXPECT_TRUE(going.simulation.Run());
  EXPECT_TRUE(going.simulation.Messages().empty());
  const auto& profile = going.simulation.Profile();
  // Z 50 lies inside the cut and holds the new 13 mm radius. Z 39 lies just past the cut's end at
  // Z 40 and keeps the 15 mm stock.
  EXPECT_EQ(profile[static_cast<std::size_t>(Cell(50))], LatheCounts(13));
  EXPECT_EQ(profile[static_cast<std::size_t>(Cell(39))], LatheCounts(15));
  EXPECT_EQ(going.simulation.Final(), (LathePoint{LatheCounts(13), LatheCounts(40)}));
  // The diagonal from (20, 60) to (13, 60.3) is hypot(7, 0.3) mm, and the turn from Z 60.3 to Z 40
  // is 20.3 mm. Both are taken in counts, within 2 counts for rounding.
  EXPECT_NEAR(going.simulation.PathLength(), LatheCounts(20.3) + std::hypot(LatheCounts(7), LatheCounts(0.3)),
              2);
}

TEST(LatheSimulationTest, FacingDeepIntoTheBarViolatesTheWorkpiece) {
  Sim sim(Started({{.G = 0, .X = 16, .Z = 40}, {.G = 1, .X = 10}, {.M = 2}}), {.PauseOnError = false});
  while (sim.simulation.Tick()) {
  }
  EXPECT_EQ(sim.simulation.Warning(),
            "The workpiece has been violated, use a different approach angle or tool");
  // The edge took 1 mm of Z towards the bar's end.
  const auto& profile = sim.simulation.Profile();
  // Cells from Z 40 up to 40.9 are cut to 10 mm, while Z 41 and Z 39.9 keep 15 mm. So the plunge
  // removes 1 mm of Z on the +Z side of the programmed point.
  EXPECT_EQ(profile[static_cast<std::size_t>(Cell(40))], LatheCounts(10));
  EXPECT_EQ(profile[static_cast<std::size_t>(Cell(40.9))], LatheCounts(10));
  EXPECT_EQ(profile[static_cast<std::size_t>(Cell(41))], LatheCounts(15));
  EXPECT_EQ(profile[static_cast<std::size_t>(Cell(39.9))], LatheCounts(15));
  // Headless the run notes the warning and goes on.
  Sim run(Started({{.G = 0, .X = 16, .Z = 40}, {.G = 1, .X = 10}, {.M = 2}}));
  EXPECT_TRUE(run.simulation.Run());
  EXPECT_EQ(run.simulation.Messages().back(),
            "The workpiece has been violated, use a different approach angle or tool");
}

TEST(LatheSimulationTest, ArcCutsAlongItsCircle) {
  // A quarter circle of 5 mm from (10, 50) out to (15, 45) about (10, 45).
  Sim sim(
      Started(
          {{.G = 1, .X = 10, .Z = 60.3}, {.G = 1, .Z = 50}, {.G = 2, .X = 15, .Z = 45, .K = 5}, {.M = 2}}),
      {.PauseOnError = false});
  ASSERT_TRUE(sim.simulation.Run()) << sim.simulation.Failure();
  // At Z 47.5 the point is 2.5 mm from the centre along Z, so X is 10 + sqrt(25 - 6.25) = 14.330
  // mm. The 4.330 mm is about 577 counts, added to the 1333 counts of 10 mm for about 1910.
  const double expected = LatheCounts(10) + std::sqrt(25.0 - 2.5 * 2.5) / 0.0075;
  EXPECT_NEAR(sim.simulation.Profile()[static_cast<std::size_t>(Cell(47.5))], expected, 1);
  ASSERT_FALSE(sim.simulation.Segments().empty());
  // The arc is the last segment, so M2 adds none. Its centre must match (10, 45) within half a
  // count.
  const LatheSegment& arc = sim.simulation.Segments().back();
  EXPECT_EQ(arc.Kind, LatheSegmentKind::Arc);
  EXPECT_NEAR(arc.CentreX, LatheCounts(10), 0.5);
  EXPECT_NEAR(arc.CentreZ, LatheCounts(45), 0.5);
}

TEST(LatheSimulationTest, ThreadingNeedsRoomBeforeTheChuck) {
  // The G33 Z word is a length from the start. From Z 10 an 8 mm thread would run to Z 2, past the
  // 7 mm the message allows.
  Sim tooLong(Started({{.G = 0, .X = 15, .Z = 10, .T = 3}, {.G = 33, .X = 14.95, .Z = 8}}));
  EXPECT_FALSE(tooLong.simulation.Run());
  EXPECT_EQ(tooLong.simulation.Failure(), "Threading tool travel exceded. Maximum thread length is 7.0mm");

  Sim deep(Started({{.G = 0, .X = 16, .Z = 50, .T = 3}, {.G = 33, .X = 14, .Z = 10}}));
  EXPECT_FALSE(deep.simulation.Run());
  EXPECT_EQ(deep.simulation.Failure(), "Stock radius is 15.0mm cf 14.0mm");

  // At X 14.95 the thread runs 10 mm, from Z 50 to Z 40. So Z 45 is cut and Z 39 is not, and the
  // tool returns to Z 50.
  Sim fine(Started({{.G = 0, .X = 16, .Z = 50, .T = 3}, {.G = 33, .X = 14.95, .Z = 10}, {.M = 2}}));
  EXPECT_TRUE(fine.simulation.Run()) << fine.simulation.Failure();
  EXPECT_EQ(fine.simulation.Profile()[static_cast<std::size_t>(Cell(45))], LatheCounts(14.95));
  EXPECT_EQ(fine.simulation.Profile()[static_cast<std::size_t>(Cell(39))], LatheCounts(15));
  EXPECT_EQ(fine.simulation.Final().Z, LatheCounts(50));
}

TEST(LatheSimulationTest, BoringPecksAMillimetreAtATime) {
  Sim sim(Started({{.G = 0, .X = 0, .Z = 70, .T = 4}, {.G = 83, .Z = 10}, {.M = 2}}));
  ASSERT_TRUE(sim.simulation.Run()) << sim.simulation.Failure();
  EXPECT_EQ(sim.simulation.DeepestBore(), LatheCounts(10));
  int pecks = 0;
  // There is one Bore segment per peck, ten for the 10 mm bore.
  for (const LatheSegment& s : sim.simulation.Segments()) pecks += s.Kind == LatheSegmentKind::Bore ? 1 : 0;
  EXPECT_EQ(pecks, 10);
  // Min() holds the deepest Z reached, 70 - 10 = 60 mm, and the tool is withdrawn to its start at
  // (0, 70).
  EXPECT_EQ(sim.simulation.Min().Z, LatheCounts(60));
  EXPECT_EQ(sim.simulation.Final(), (LathePoint{0, LatheCounts(70)}));
}

TEST(LatheSimulationTest, ProfileRunRoughsThenFinishesTheOutline) {
  // A 10 mm spigot 30 mm long on a 15 mm bar: tool 1 reaches all of it.
  Sim spigot(
      {{.G = 25, .T = 1}, {.G = 0, .X = 10, .Z = 60.3}, {.G = 1, .Z = 30}, {.G = 1, .X = 12}, {.M = 2}});
  // G25 in the first block makes this a profile run, which is checked before Run().
  ASSERT_TRUE(spigot.simulation.ProfileRun());
  EXPECT_TRUE(spigot.simulation.Run()) << spigot.simulation.Failure();
  // (2000 - 13 - 1333) / 67 rounded up; the next pass would lie at the stock radius.
  EXPECT_EQ(spigot.simulation.ForwardPasses(), 10);
  EXPECT_EQ(spigot.simulation.BackwardPasses(), 0);
  EXPECT_EQ(spigot.simulation.Segments().size(), 11U);
  // Pass k of tool 1 lies at the outline plus (k - 1) × 67 + 13 counts. At Z 45, pass 10 is 1333 +
  // 603 + 13 = 1949.
  EXPECT_EQ(spigot.simulation.ProfilePass(1, 10, LatheCounts(45)), LatheCounts(10) + 9 * 67 + 13);
  EXPECT_EQ(spigot.simulation.Profile()[static_cast<std::size_t>(Cell(45))], LatheCounts(10));
  // Z 25 lies beyond the outline's end at Z 30 and keeps the stock.
  EXPECT_EQ(spigot.simulation.Profile()[static_cast<std::size_t>(Cell(25))], LatheCounts(15));

  // A groove with upright walls: behind its far wall only tool 2 gets in.
  Sim groove({{.G = 25, .T = 1},
              {.G = 0, .X = 10, .Z = 60.3},
              {.G = 1, .Z = 40},
              {.G = 1, .X = 5},
              {.G = 1, .Z = 30},
              {.G = 1, .X = 15}});
  EXPECT_TRUE(groove.simulation.Run()) << groove.simulation.Failure();
  EXPECT_GT(groove.simulation.BackwardPasses(), 0);
  // Tool 2's first pass at Z 37.5 sits 13 counts above the 5 mm floor, while tool 1's first pass
  // there stays higher.
  EXPECT_EQ(groove.simulation.ProfilePass(2, 1, LatheCounts(37.5)), LatheCounts(5) + 13);
  EXPECT_GT(groove.simulation.ProfilePass(1, 1, LatheCounts(37.5)), LatheCounts(5) + 13);
  EXPECT_EQ(groove.simulation.Profile()[static_cast<std::size_t>(Cell(35))], LatheCounts(5));

  // Where the outline reaches the axis the part ends: all beyond is cut away.
  Sim parted({{.G = 25, .T = 1}, {.G = 0, .X = 10, .Z = 60.3}, {.G = 1, .Z = 50}, {.G = 1, .X = 0}});
  EXPECT_TRUE(parted.simulation.Run()) << parted.simulation.Failure();
  // Outline() is indexed by counts of Z, while Profile() is indexed by grid cells. Z 55 lies
  // beyond where the outline reaches the axis at Z 50, so it is zero in both; Z 45 keeps its
  // stock.
  EXPECT_EQ(parted.simulation.Outline()[static_cast<std::size_t>(LatheCounts(55))], 0);
  EXPECT_EQ(parted.simulation.Profile()[static_cast<std::size_t>(Cell(55))], 0);
  EXPECT_EQ(parted.simulation.Profile()[static_cast<std::size_t>(Cell(45))], LatheCounts(15));
}

}  // namespace
