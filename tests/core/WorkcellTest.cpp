#include "core/Workcell.h"

#include <gtest/gtest.h>

#include "support/ScriptedPrompts.h"

using namespace teska::core;

TEST(WorkcellTest, FreshCellHoldsOneFreeElementPerTable) {
  Workcell cell;
  EXPECT_EQ(cell.Devices.size(), 1u);
  EXPECT_EQ(cell.Robots.size(), 1u);
  EXPECT_EQ(cell.Robots[0].Free, -1);
  EXPECT_EQ(cell.CheckInvariants(), "");
}
