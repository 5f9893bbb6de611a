/*
 * Checks that ProgressSteps turns percentages into bar positions rounded down to multiples of
 * five, drawing only a new higher step or zero, and that RecordingProgress keeps a fresh list of
 * drawn steps for each Begin.
 */
#include "core/Progress.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace teska::core;

TEST(ProgressSteps, DrawsInStepsOfFiveAndAlwaysZero) {
  ProgressSteps steps;
  struct Case {
    int Percent;
    std::optional<int> Drawn;
  };
  // One ProgressSteps walks the rows in order, so each result depends on the step drawn last: 12
  // draws 10, then 11 also rounds to 10 and draws nothing, and 40 after 50 draws nothing while 0
  // is drawn again.
  const std::vector<Case> cases = {{0, 0},
                                   {3, std::nullopt},
                                   {5, 5},
                                   {9, std::nullopt},
                                   {12, 10},
                                   {11, std::nullopt},
                                   {0, 0},
                                   {4, std::nullopt},
                                   {50, 50},
                                   {40, std::nullopt},
                                   {99, 95},
                                   {100, 100},
                                   {150, std::nullopt},
                                   {-5, std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(steps.Next(c.Percent), c.Drawn) << c.Percent;
  // A value past 100 draws a full bar, never more.
  steps.Reset();
  // Reset is needed here because 100 was already drawn above, which is why 150 drew nothing.
  EXPECT_EQ(steps.Next(250), 100);
}

TEST(RecordingProgress, EachJobStartsFromAnEmptyBar) {
  RecordingProgress progress;
  progress.Begin("Compiling");
  // Of the 51 calls only 21 draw: 2 and 4 round to the 0 already drawn, 6 draws 5, 8 draws
  // nothing.
  for (int p = 0; p <= 100; p += 2) progress.Set(p);
  EXPECT_EQ(progress.Drawn, (std::vector<int>{0,  5,  10, 15, 20, 25, 30, 35, 40, 45, 50,
                                              55, 60, 65, 70, 75, 80, 85, 90, 95, 100}));
  progress.End();
  EXPECT_FALSE(progress.Shown);
  // The next job draws its own steps again.
  progress.Begin("Importing");
  progress.Set(30);
  EXPECT_EQ(progress.Title, "Importing");
  EXPECT_TRUE(progress.Shown);
  // Only 30 is kept, and it is drawn although the previous job ended on 100.
  EXPECT_EQ(progress.Drawn, std::vector<int>{30});
}
