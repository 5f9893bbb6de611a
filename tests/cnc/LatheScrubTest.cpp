// Showing a lathe run at an earlier block: the stock at every step, reached
// going forwards and backwards from any other step; the tool change counted as
// the block that asked for it; and hit tests on the side view's segments.
#include "cnc/LatheScrub.h"

#include <gtest/gtest.h>

#include "cnc/LatheTestSupport.h"

using namespace teska;
using teska::testing::LatheCounts;
using teska::testing::LatheProgram;

namespace {

cnc::LatheSimulationSetup Quiet() {
  cnc::LatheSimulationSetup setup;
  setup.PauseOnError = false;
  return setup;
}

}  // namespace

TEST(LatheScrubTest, TheStockAtEveryStepIsReachedFromAnyOtherStep) {
  // A turn and a taper with tool 1, then tool 2 faces past the end of the bar.
  const cnc::CncProgram program = LatheProgram({{.G = 0, .X = 20, .Z = 60, .T = 1, .M = 3},
                                                {.M = 68},
                                                {.G = 0, .X = 14, .Z = 60},
                                                {.G = 1, .Z = 40},
                                                {.G = 1, .X = 12, .Z = 30},
                                                {.G = 0, .X = 20, .Z = 60},
                                                {.G = 0, .X = 20, .Z = 70, .T = 2},
                                                {.G = 1, .X = 10, .Z = 70},
                                                {.M = 2}});
  cnc::LatheSimulation simulation(program, Quiet());
  cnc::LatheScrub scrub;
  scrub.Clear(simulation);
  const std::vector<std::int16_t> stock = simulation.Profile();
  while (scrub.Tick(simulation)) {
  }
  ASSERT_FALSE(simulation.Failed()) << simulation.Failure();
  ASSERT_GE(scrub.Steps(), 6u);
  EXPECT_EQ(scrub.ProfileAt(0), stock);
  EXPECT_EQ(scrub.ProfileAt(scrub.Steps()), simulation.Profile());
  EXPECT_GT(simulation.Profile().size(), stock.size()) << "the facing at 70 mm lies past the bar";
  EXPECT_EQ(scrub.ProfileAt(scrub.Steps() + 5), simulation.Profile());

  // Every step from every other, as the slider moves either way.
  std::vector<std::vector<std::int16_t>> at;
  for (std::size_t k = 0; k <= scrub.Steps(); ++k) at.push_back(scrub.ProfileAt(k));
  const auto turn = scrub.NextStepOfBlock(4, 0);
  ASSERT_TRUE(turn);
  EXPECT_NE(at[*turn - 1], at[*turn]) << "the turn cut the stock";
  for (std::size_t from = 0; from <= scrub.Steps(); ++from) {
    for (std::size_t to = 0; to <= scrub.Steps(); ++to) {
      std::vector<std::int16_t> profile = at[from];
      scrub.MoveProfile(profile, from, to);
      EXPECT_EQ(profile, at[to]) << from << " -> " << to;
    }
  }

  // Tool 2: first the rapid of tool 1 to its home, then the block itself,
  // both steps of row 7.
  const auto change = scrub.NextStepOfBlock(7, 0);
  ASSERT_TRUE(change);
  const cnc::LathePoint home1 = simulation.Interpreter().Home(1);
  EXPECT_EQ(scrub.PositionAt(*change), home1);
  const auto block = scrub.NextStepOfBlock(7, *change);
  ASSERT_TRUE(block);
  EXPECT_EQ(scrub.PositionAt(*block), (cnc::LathePoint{LatheCounts(20), LatheCounts(70)}));
  EXPECT_EQ(scrub.BlockAt(*change - 1), 6);

  // Each segment belongs to the step that drew it, and that step to its row.
  const auto& segments = simulation.Segments();
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const auto step = scrub.StepOfSegment(i);
    ASSERT_TRUE(step) << i;
    EXPECT_GT(scrub.SegmentsAt(*step), i);
    EXPECT_LE(scrub.SegmentsAt(*step - 1), i);
    if (*step != *change) {
      EXPECT_EQ(scrub.BlockAt(*step), segments[i].Block) << i;
    }
  }
  EXPECT_FALSE(scrub.StepOfSegment(segments.size()));
}

TEST(LatheScrubTest, ABlockThatFailsPartWayIsTheLastStep) {
  // The thread trims the turned part, then meets stock 0.1 mm above it.
  const cnc::CncProgram program = LatheProgram({{.G = 0, .X = 20, .Z = 60, .T = 1, .M = 3},
                                                {.M = 68},
                                                {.G = 0, .X = 14.95, .Z = 60},
                                                {.G = 1, .Z = 40},
                                                {.G = 0, .X = 14.9, .Z = 50, .T = 3},
                                                {.G = 33, .X = 14.9, .Z = 30},
                                                {.M = 2}});
  cnc::LatheSimulation simulation(program, Quiet());
  cnc::LatheScrub scrub;
  scrub.Clear(simulation);
  while (scrub.Tick(simulation)) {
  }
  ASSERT_TRUE(simulation.Failed());
  EXPECT_EQ(scrub.BlockAt(scrub.Steps()), 6);
  EXPECT_EQ(scrub.ProfileAt(scrub.Steps()), simulation.Profile());
  EXPECT_NE(scrub.ProfileAt(scrub.Steps() - 1), simulation.Profile()) << "the thread cut before it failed";
}

TEST(LatheScrubTest, NearestSegmentHitsLinesAndArcsOnBothSidesOfTheAxis) {
  std::vector<cnc::LatheSegment> segments(3);
  // A line at radius 1000 from Z 0 to 2000.
  segments[0].Start = {1000, 0};
  segments[0].End = {1000, 2000};
  // A quarter circle about (X 0, Z 4000), radius 1000: from (1000, 4000) to (0, 5000).
  segments[1].Kind = cnc::LatheSegmentKind::Arc;
  segments[1].Start = {1000, 4000};
  segments[1].End = {0, 5000};
  segments[1].CentreX = 0;
  segments[1].CentreZ = 4000;
  // A bore along the axis drawn later over the arc's end.
  segments[2].Kind = cnc::LatheSegmentKind::Bore;
  segments[2].Start = {0, 5000};
  segments[2].End = {0, 6000};

  const double r = 1000 / std::sqrt(2.0);
  const struct {
    double X, Z;
    std::size_t Count;
    std::optional<std::size_t> Expected;
    const char* What;
  } cases[] = {
      {1005, 1000, 3, 0, "on the line"},
      {-1005, 1000, 3, 0, "the mirror image below the axis"},
      {1100, 1000, 3, std::nullopt, "too far from the line"},
      {r, 4000 + r, 3, 1, "half way round the arc"},
      {-r, 4000 + r, 3, 1, "the arc below the axis"},
      {r + 30, 4000 + r, 3, std::nullopt, "outside the arc"},
      {0, 5000, 3, 2, "the later segment wins where they meet"},
      {0, 5500, 2, std::nullopt, "a segment not drawn yet"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cnc::NearestLatheSegment(segments, c.Count, c.X, c.Z, 10), c.Expected) << c.What;
  }
}

TEST(LatheScrubTest, AProfileRunsPassesAreDrawnAlongTheirPassTables) {
  // A 10 mm spigot 30 mm long on a 15 mm bar: ten roughing passes of tool 1,
  // then the finishing pass along the outline.
  const cnc::CncProgram program = LatheProgram(
      {{.G = 25, .T = 1}, {.G = 0, .X = 10, .Z = 60.3}, {.G = 1, .Z = 30}, {.G = 1, .X = 12}, {.M = 2}});
  cnc::LatheSimulation simulation(program, {});
  ASSERT_TRUE(simulation.Run()) << simulation.Failure();
  const auto& segments = simulation.Segments();
  ASSERT_EQ(segments.size(), 11u);
  const int z = LatheCounts(45);
  const auto xAt = [&](std::size_t i) {
    for (const cnc::LathePoint& p : cnc::LatheSegmentPath(simulation, i)) {
      if (std::abs(p.Z - z) <= 7) return p.X;
    }
    return -1;
  };
  // The outermost pass first, the innermost last, then the outline.
  EXPECT_EQ(xAt(0), simulation.ProfilePass(1, 10, z));
  EXPECT_EQ(xAt(9), simulation.ProfilePass(1, 1, z));
  EXPECT_EQ(xAt(10), LatheCounts(10));
  // Where the outline steps up at 30 mm the finishing pass follows it, so a
  // point on the spigot hits the finish, not the straight line of its ends.
  EXPECT_EQ(cnc::NearestLatheSegment(simulation, segments.size(), LatheCounts(10), z, 10), 10u);
  EXPECT_EQ(cnc::NearestLatheSegment(simulation, segments.size(), simulation.ProfilePass(1, 1, z), z, 10),
            9u);
}
