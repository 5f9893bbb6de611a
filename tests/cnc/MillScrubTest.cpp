// Showing a run at an earlier block and finding the segment under a point:
// recorded from a real run with a loop (blocks repeat), and hit tests on each
// kind of segment.
#include "cnc/MillScrub.h"

#include <gtest/gtest.h>

#include "cnc/MillTestSupport.h"

using namespace teska;
using teska::testing::MillProgram;
using teska::testing::MillRow;

TEST(MillScrubTest, StepsMapToTheSegmentsDrawnAndRepeatedBlocksAreFoundInTurn) {
  // G00 to the start, then a loop of two feed moves run twice, then M02.
  const cnc::CncProgram program = MillProgram({{.G = 0, .X = 10, .Y = 10, .Z = 0},
                                               {.G = 73, .X = 2},
                                               {.G = 1, .X = 20},
                                               {.G = 1, .X = 10},
                                               {.G = 6},
                                               {.M = 2}});
  cnc::MillSimulation simulation(program, {});
  cnc::MillScrub scrub;
  while (scrub.Tick(simulation)) {
  }
  ASSERT_FALSE(simulation.Failed()) << simulation.Failure();
  ASSERT_EQ(simulation.Segments().size(), 4u);
  // Rapid, the loop's moves four times with the end of loop between, and M02.
  std::vector<int> blocks;
  for (std::size_t k = 1; k <= scrub.Steps(); ++k) blocks.push_back(scrub.BlockAt(k));
  EXPECT_EQ(blocks.front(), 1);
  EXPECT_EQ(blocks.back(), 6) << "the M02 block is the last step";

  EXPECT_EQ(scrub.SegmentsAt(0), 0u);
  EXPECT_EQ(scrub.BlockAt(0), 0);
  EXPECT_EQ(scrub.SegmentsAt(scrub.Steps()), 4u);
  EXPECT_EQ(scrub.SegmentsAt(scrub.Steps() + 10), 4u) << "past the end is the end";
  // Segment counts never fall from one step to the next.
  for (std::size_t k = 1; k <= scrub.Steps(); ++k) EXPECT_GE(scrub.SegmentsAt(k), scrub.SegmentsAt(k - 1));

  // Row 3 is executed twice: the first step after 0, then the one after it.
  const auto first = scrub.NextStepOfBlock(3, 0);
  ASSERT_TRUE(first);
  EXPECT_EQ(scrub.BlockAt(*first), 3);
  EXPECT_EQ(scrub.SegmentsAt(*first), 1u);
  EXPECT_EQ(scrub.PositionAt(*first).X, teska::testing::Counts(20));
  const auto second = scrub.NextStepOfBlock(3, *first);
  ASSERT_TRUE(second);
  EXPECT_EQ(scrub.SegmentsAt(*second), 3u);
  EXPECT_FALSE(scrub.NextStepOfBlock(3, *second));
  EXPECT_FALSE(scrub.NextStepOfBlock(99, 0));
}

TEST(MillScrubTest, NearestSegmentHitsEachKindWithinTheToleranceOnly) {
  std::vector<cnc::MillPoint> points{{0, 2000, 0}, {1000, 2000, 0}, {1000, 2100, 0}, {0, 2100, 0}};
  std::vector<cnc::MillSegment> segments(4);
  segments[0].Block = 1;
  segments[0].Start = {0, 0, 0};
  segments[0].End = {1000, 0, 0};
  // A quarter circle about (0, 1000), radius 1000, from (1000, 1000) to
  // (0, 2000): clockwise on the screen (y down).
  segments[1].Block = 2;
  segments[1].Kind = cnc::MillSegmentKind::Arc;
  segments[1].Start = {1000, 1000, 0};
  segments[1].End = {0, 2000, 0};
  segments[1].CentreY = 1000;
  segments[1].Clockwise = true;
  segments[2].Block = 3;
  segments[2].Kind = cnc::MillSegmentKind::Dot;
  segments[2].End = {3000, 3000, 0};
  segments[2].ToolDiameter = 200;
  segments[3].Block = 4;
  segments[3].Kind = cnc::MillSegmentKind::ZigZag;
  segments[3].PointCount = 4;

  const struct {
    double X, Y;
    std::optional<std::size_t> Expected;
    const char* What;
  } cases[] = {
      {500, 10, 0, "beside the line"},
      {500, 60, std::nullopt, "too far from the line"},
      {1100, 0, std::nullopt, "past the line's end"},
      {707.1, 1707.1, 1, "on the arc's sweep"},
      {-707.1, 1707.1, std::nullopt, "on the circle, off the sweep"},
      {3090, 3000, 2, "inside half the tool width of the dot"},
      {1000, 2050, 3, "on the zig-zag's step"},
      {500, 2100, 3, "on the zig-zag's last stroke"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cnc::NearestSegment(segments, points, segments.size(), c.X, c.Y, 20), c.Expected) << c.What;
  }
  // Only the drawn ones count.
  EXPECT_FALSE(cnc::NearestSegment(segments, points, 2, 3000, 3000, 20));
  // Overlapping segments: the later, drawn on top, wins.
  segments.push_back(segments[0]);
  segments.back().Block = 9;
  EXPECT_EQ(cnc::NearestSegment(segments, points, segments.size(), 500, 0, 20),
            std::optional<std::size_t>{4});
}
