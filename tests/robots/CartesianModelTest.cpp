/*
 * Tests CartesianModel, which works on one installed robot's program lines in Cartesian terms.
 * Reload reads the lines; EditPose or EditValue fills a fixed set of items with inverse solutions
 * for one line; Choose writes the chosen item's joints into the robot window's line. The fixture
 * installs the robot in a cell without hardware and seeds its program editor with lines before the
 * model is built.
 */
#include "robots/CartesianModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/DeviceKinds.h"
#include "core/Workcell.h"
#include "robots/RobotCalibration.h"
#include "robots/RobotProgramEditor.h"

using namespace teska;
using namespace teska::robots;

namespace {

class CartesianModelTest : public ::testing::Test {
 protected:
  CartesianModelTest() : m_cell({}, Factory()) {}

  static core::WindowFactory Factory() {
    core::WindowFactory factory;
    RegisterWindows(factory);
    return factory;
  }
  // Returns the robot slot (TableIndex), not the device entry. The slot indexes RobotWindows,
  // Robots and the model.
  int Install(std::int16_t kind, std::vector<RobotLine> lines) {
    int entry = -1;
    EXPECT_TRUE(m_cell.InstallDevice(kind, entry));
    const int slot = m_cell.Devices[static_cast<std::size_t>(entry)].TableIndex;
    Robot(slot).SetLines(std::move(lines));
    return slot;
  }
  RobotProgramEditor& Robot(int slot) {
    return dynamic_cast<RobotProgramEditor&>(*m_cell.RobotWindows.at(static_cast<std::size_t>(slot)));
  }

  core::Workcell m_cell;
};

const RobotLine kStart{"1", 0, {128, 40, 150, 118, 138, 0, 128, 118, 0, 0}};
const RobotLine kOther{"2", 0, {100, 60, 170, 128, 128, 0, 128, 128, 0, 0}};

TEST_F(CartesianModelTest, ASolutionChosenBecomesTheLineAndPutsTheToolOnThePose) {
  const int slot = Install(core::kind::kCorvin, {kStart, kOther});
  CartesianModel model(m_cell, slot);
  model.Reload();
  ASSERT_EQ(model.LineCount(), 2);
  EXPECT_EQ(model.Texts(1), XyzTexts(core::kind::kCorvin, {128, 40, 150, 118, 138, 0, 128, 118},
                                     DefaultCalibration(core::kind::kCorvin)));

  // Line 1 takes line 2's pose: every solution found puts the tool there.
  const CartesianPose target = *model.Pose(2);
  // The result is the number of solutions found, and items [0, found) hold them.
  const int found = model.EditPose(1, target);
  ASSERT_GT(found, 0);
  int match = -1;
  for (int i = 0; i < CartesianModel::kItems; ++i) {
    const auto& item = model.Items()[static_cast<std::size_t>(i)];
    EXPECT_EQ(item.Assigned, i < found) << "solutions fill the items from the first";
    if (!item.Assigned) continue;
    const auto back =
        ForwardSolution(core::kind::kCorvin, item.Joints, DefaultCalibration(core::kind::kCorvin));
    EXPECT_NEAR(std::hypot(back->X - target.X, back->Y - target.Y), 0.0, 6.0);
    EXPECT_NEAR(back->Z, target.Z, 6.0);
    // Difference is measured against the edited line's own first three joints (128, 40, 150), not
    // against the target's.
    EXPECT_EQ(item.Difference, std::abs(item.Joints[0] - 128) + std::abs(item.Joints[1] - 40) +
                                   std::abs(item.Joints[2] - 150));
    if (item.Joints[0] == 100 && item.Joints[1] == 60 && item.Joints[2] == 170) match = i;
  }
  ASSERT_GE(match, 0) << "line 2's own joints are among the solutions";
  EXPECT_EQ(model.ItemCaption(match).rfind("Solution &" + std::to_string(match + 1) + ": 68", 0), 0u)
      << "28 + 20 + 20";

  ASSERT_TRUE(model.Choose(match));
  EXPECT_EQ(Robot(slot).CurrentLine(), 1);
  // Only the eight joint values are compared; the two trailing values of the line are not checked.
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(Robot(slot).Line(1).values[i], kOther.values[i]) << i;
  EXPECT_EQ(Robot(slot).Status[0], 100) << "the line is the commanded position";
  EXPECT_FALSE(model.Items()[0].Assigned) << "the items are used up";
}

TEST_F(CartesianModelTest, UnreachablePosesAndValuesOutsideTheLimitsChangeNothing) {
  const int slot = Install(core::kind::kCorvin, {kStart, kOther});
  CartesianModel model(m_cell, slot);
  model.Reload();
  // 400 from the shoulder: no solution, no item.
  EXPECT_EQ(model.EditPose(1, {0, 513, 373, 90, 0, 0}), 0);
  for (int i = 0; i < CartesianModel::kItems; ++i) EXPECT_FALSE(model.Choose(i));
  EXPECT_EQ(Robot(slot).Line(1), kStart);

  // A gripper count beyond the Corvin's 255: found, but never written.
  auto pose = *model.Pose(2);
  pose.Grip = 300;
  // EditPose still finds solutions for the out-of-range gripper count, but Choose must refuse to
  // write the line.
  ASSERT_GT(model.EditPose(1, pose), 0);
  EXPECT_FALSE(model.Choose(0));
  EXPECT_EQ(Robot(slot).Line(1), kStart);

  // A typed value: the line's own pose with another Z.
  ASSERT_GT(model.EditValue(2, 2, model.Pose(2)->Z + 20), 0);
  EXPECT_EQ(model.CurrentLine(), 2);
}

TEST_F(CartesianModelTest, AKelvarnOffersTwoSolutions) {
  const int slot = Install(core::kind::kKelvarn1, {{"", 0, {3000, 5000, 625, 2, 0, 0, 0, 0, 0, 0}}});
  CartesianModel model(m_cell, slot);
  model.Reload();
  // The Kelvarn's two solutions fill two items. Choosing one clears all of them, so Choose(0) then
  // fails.
  EXPECT_EQ(model.EditPose(1, *model.Pose(1)), 2);
  EXPECT_TRUE(model.Choose(1));
  EXPECT_TRUE(model.Choose(0) == false) << "used up";
}

TEST_F(CartesianModelTest, ARemovedRobotLeavesNothingToChange) {
  const int slot = Install(core::kind::kCorvin, {kStart});
  CartesianModel model(m_cell, slot);
  model.Reload();
  ASSERT_GT(model.EditPose(1, *model.Pose(1)), 0);
  // RemoveDevice takes the device entry, found here through the robot record's EntryIndex.
  // Afterwards the model built on the slot reports itself invalid, has no lines and refuses to
  // choose.
  m_cell.RemoveDevice(m_cell.Robots[static_cast<std::size_t>(slot)].EntryIndex);
  EXPECT_FALSE(model.Valid());
  EXPECT_EQ(model.LineCount(), 0);
  EXPECT_FALSE(model.Choose(0));
}

}  // namespace
