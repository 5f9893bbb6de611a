// The XYZ data and the Cartesian calibration of a robot in an assembled
// session against the simulated cell: the XYZ window follows the arm while it
// is open, the reference question, the calibration dialog adopting the arm's
// counts, writing them, and the old calibration kept when the robot is not
// online.
#include <gtest/gtest.h>

#include <string>

#include "core/DeviceKinds.h"
#include "core/IniFile.h"
#include "hardware/SimulatedControllers.h"
#include "robots/RobotCalibration.h"
#include "robots/RobotControl.h"
#include "robots/RobotProgramEditor.h"
#include "robots/XyzData.h"
#include "session/SessionFixture.h"

using namespace teska;
using namespace teska::testing;

namespace {

class CartesianCalibrationTest : public SessionTest {
 protected:
  robots::RobotProgramEditor& Window(int slot = 0) {
    return dynamic_cast<robots::RobotProgramEditor&>(*Cell().RobotWindows.at(static_cast<std::size_t>(slot)));
  }
  robots::XyzWindowModel& Xyz(int slot = 0) {
    return dynamic_cast<robots::XyzWindowModel&>(*Cell().RobotXyzWindows.at(static_cast<std::size_t>(slot)));
  }
  core::RobotViewSettings& View(int slot = 0) { return Cell().RobotViews.at(static_cast<std::size_t>(slot)); }
  void Tick(int n = 1) {
    for (int i = 0; i < n; ++i) {
      Window().Control()->Tick();
      m_clock.Advance(0.2);
    }
  }
  // A Corvin online against its simulated controller.
  void StartCorvinOnline() {
    Start("1:Corvin");
    Install(core::kind::kCorvin, 0);
    Tick();
    Window().RunCommand("Online");
    Tick();
    ASSERT_EQ(Window().Control()->Connection(), hardware::connection::kOnline);
  }
};

TEST_F(CartesianCalibrationTest, TheXyzWindowFollowsTheArmWhileItIsOpen) {
  StartCorvinOnline();
  Cell().LoadWindow(Xyz());
  EXPECT_EQ(View().XyzOpen, -1);
  EXPECT_EQ(Xyz().Caption, "CORVIN");
  int refreshes = 0;
  Xyz().Changed = [&] { ++refreshes; };
  const auto before = Xyz().Texts();
  EXPECT_FALSE(before[0].empty()) << "the row shows the pose at once";

  // The waist turns: X and Y change, the window is told.
  Window().SetCurrentColumn(1);
  Window().SetCurrentValue(Window().CurrentLineValues().values[0] + 20);
  Tick(40);
  const auto after = Xyz().Texts();
  EXPECT_NE(after[0], before[0]);
  EXPECT_EQ(after[2], before[2]) << "Z stays";
  EXPECT_GT(refreshes, 0);

  // Closed, it is no longer refreshed.
  Cell().UnloadWindow(Xyz());
  EXPECT_EQ(View().XyzOpen, 0);
  const auto kept = View().XyzText;
  Window().SetCurrentValue(Window().CurrentLineValues().values[0] - 40);
  Tick(40);
  EXPECT_EQ(View().XyzText, kept);
}

TEST_F(CartesianCalibrationTest, TheDialogAdoptsTheArmsCountsAndOkWritesThem) {
  StartCorvinOnline();
  hardware::SimulatedCorvin& arm = *Modules().Corvin(0);
  robots::CalibrationDialogModel dialog(Cell(), 0);
  bool ran = false;
  m_prompts.Expect("OK to move to reference position", core::Answer::Yes);
  ASSERT_TRUE(robots::AskReferencePosition(Cell(), 0, m_prompts, [&] {
    ran = true;
    ASSERT_TRUE(dialog.Open());
    EXPECT_EQ(arm.Target(0), 128);
    EXPECT_EQ(arm.Target(1), 27);
    EXPECT_EQ(arm.Target(2), 128);
    EXPECT_EQ(arm.Target(5), 0) << "the gripper open at the reference pose";
    dialog.MoveSlider(1, 80);
    EXPECT_EQ(arm.Target(1), 54) << "kept in the slider's range";
    dialog.MoveSlider(0, 130);
    EXPECT_EQ(arm.Target(0), 130);
    for (int i = 0; i < 50; ++i) {
      m_clock.Advance(0.2);
      ASSERT_TRUE(dialog.Refresh(m_prompts));
    }
    EXPECT_EQ(robots::CalibrationOf(View()).Arm.F0, 130) << "the arm's count is the new f0";
    EXPECT_EQ(robots::CalibrationOf(View()).Arm.F1, 54);
    dialog.Ok();
  }));
  EXPECT_TRUE(ran);
  EXPECT_TRUE(Window().NewPositionRequested) << "NewPos: the robot goes back to its line";
  const core::IniFile ini(m_folder.Path() / "teska.ini");
  EXPECT_EQ(ini.ReadInt("CORVIN", "f0", 0), 130);
  EXPECT_EQ(ini.ReadInt("CORVIN", "f1", 0), 54);
  EXPECT_EQ(ini.ReadInt("CORVIN", "f2", 0), 128);
  EXPECT_TRUE(m_prompts.Done());
}

TEST_F(CartesianCalibrationTest, WithoutTheRobotOnlineTheOldCalibrationStays) {
  StartCorvinOnline();
  const auto old = robots::CalibrationOf(View()).Arm;
  robots::CalibrationDialogModel dialog(Cell(), 0);
  ASSERT_TRUE(dialog.Open());
  dialog.MoveSlider(2, 140);
  for (int i = 0; i < 30; ++i) {
    m_clock.Advance(0.2);
    ASSERT_TRUE(dialog.Refresh(m_prompts));
  }
  EXPECT_EQ(robots::CalibrationOf(View()).Arm.F2, 140);

  // The robot goes offline: every refresh from now on finds it so.
  Window().Control()->ToggleOnline();
  ASSERT_NE(Window().Control()->Connection(), hardware::connection::kOnline);
  m_prompts.Expect("Corvin needs to be online");
  EXPECT_FALSE(dialog.Refresh(m_prompts));
  EXPECT_TRUE(dialog.Closed());
  EXPECT_EQ(robots::CalibrationOf(View()).Arm.F2, old.F2);
  EXPECT_FALSE(dialog.Refresh(m_prompts)) << "closed once, without a second message";
  dialog.Ok();
  const core::IniFile ini(m_folder.Path() / "teska.ini");
  EXPECT_EQ(ini.ReadInt("CORVIN", "f2", -1), -1) << "nothing written";

  // The reference question is not asked of an offline robot.
  EXPECT_FALSE(robots::AskReferencePosition(Cell(), 0, m_prompts, [] { FAIL(); }));
  EXPECT_TRUE(m_prompts.Done());
}

}  // namespace
