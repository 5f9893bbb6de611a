// MOve through the robot windows of an assembled session: offline in the
// simulation and online against the simulated cell, the windows ticked by the
// session on the run's clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/DeviceKinds.h"
#include "hardware/SimulatedControllers.h"
#include "robots/RobotControl.h"
#include "robots/RobotProgramEditor.h"
#include "session/SessionFixture.h"

using namespace teska;
using namespace teska::testing;
using language::Stmt;

namespace {

class RobotMoveTest : public SessionTest {
 protected:
  robots::RobotProgramEditor& Window(int slot) {
    return dynamic_cast<robots::RobotProgramEditor&>(*Cell().RobotWindows.at(static_cast<std::size_t>(slot)));
  }
  static StatementLine Move(int device, const std::string& from, const std::string& to) {
    return Line(Stmt::Move, {std::to_string(device), from, to}, "MOve");
  }
  // An Osprane program of two named positions near where the simulated arm
  // rests, with an intermediate point; the gripper shuts at PLACE.
  static std::vector<robots::RobotLine> OspraneProgram() {
    return {{"PICK", 0, {4500, 2750, 4750, 800, 800, 0, 800, 800, 3, 0}},
            {"", 0, {5000, 3000, 4750, 800, 800, 0, 800, 800, 3, 0}},
            {"PLACE", 0, {5600, 3100, 4600, 800, 800, 1, 800, 800, 3, 0}}};
  }
  // Runs until the run ends; returns the run's seconds.
  double RunToEnd(int maxTicks = 2000) {
    int ticks = 0;
    for (; ticks < maxTicks && Run().Running(); ++ticks) {
      Run().Tick();
      m_clock.Advance(0.1);
    }
    return ticks / 10.0;
  }
};

TEST_F(RobotMoveTest, AMoveThroughTwoNamedPositionsCompletesOffline) {
  Start("", hardware::UsbBackend::Absent);
  const int osprane = Install(core::kind::kOsprane, 1);
  Window(0).SetLines(OspraneProgram());
  SetMain({Move(osprane, "PICK", "PLACE")});
  ASSERT_TRUE(Run().StartRun(false));
  ASSERT_FALSE(Run().RunOnline());
  const double seconds = RunToEnd();
  EXPECT_FALSE(Run().Running());
  EXPECT_EQ(Run().LastFailure(), "");
  EXPECT_EQ(Window(0).CurrentLine(), 3);
  EXPECT_EQ(Window(0).Status[10], 5600) << "the simulated arm reached PLACE";
  EXPECT_GE(seconds, 3.0) << "the gripper's dwell at PLACE";
  EXPECT_EQ(Window(0).Control()->Connection(), hardware::connection::kNotConnected);
  EXPECT_FALSE(Window(0).Published().has_value()) << "the program copy is discarded after the lookup";
  EXPECT_TRUE(m_prompts.Done());
}

TEST_F(RobotMoveTest, AMoveThroughTwoNamedPositionsCompletesOnlineAgainstTheSimulatedCell) {
  Start("1:Corvin,2:Osprane");
  Install(core::kind::kCorvin, 0);
  const int osprane = Install(core::kind::kOsprane, 1);
  Window(1).SetLines(OspraneProgram());
  SetMain({Move(osprane, "PICK", "PLACE"), Move(osprane, "PICK", "PICK")});
  StartOnline();
  // PLACE shuts the gripper, PICK opens it again: a dwell each.
  const double seconds = RunToEnd();
  EXPECT_FALSE(Run().Running());
  EXPECT_EQ(Run().LastFailure(), "");
  // "to position PICK" runs through PICK's intermediate point, line 2.
  EXPECT_EQ(Window(1).CurrentLine(), 2);
  hardware::SimulatedOsprane& arm = *Modules().Osprane(1);
  EXPECT_EQ(arm.Target(0), 5000);
  EXPECT_EQ(arm.Actual(0), 5000) << "the arm went to PLACE and back through PICK";
  EXPECT_FALSE(arm.GripperClosed());
  EXPECT_GE(seconds, 6.0);
  EXPECT_EQ(Window(1).Caption, "OSPRANE (ONLINE) - Keyboard Control");
  EXPECT_TRUE(m_prompts.Done());
}

TEST_F(RobotMoveTest, TheRunsEndStopsTheRobotsItMoved) {
  Start("1:Corvin,2:Osprane");
  Install(core::kind::kCorvin, 0);
  const int osprane = Install(core::kind::kOsprane, 1);
  Window(1).SetLines(OspraneProgram());
  SetMain({Move(osprane, "PICK", "PLACE")});
  StartOnline();
  TickFor(0.5);
  ASSERT_EQ(Cell().Devices[static_cast<std::size_t>(osprane)].RunMode, 1);
  Run().EndRun();
  EXPECT_EQ(Cell().Devices[static_cast<std::size_t>(osprane)].RunMode, 0);
  EXPECT_EQ(Modules().Osprane(1)->Commands().back(), 46);
}

TEST_F(RobotMoveTest, ARobotWindowGoingOfflineEndsTheRun) {
  Start("1:Corvin,2:Osprane");
  Install(core::kind::kCorvin, 0);
  const int osprane = Install(core::kind::kOsprane, 1);
  Window(1).SetLines(OspraneProgram());
  SetMain({Move(osprane, "PICK", "PLACE")});
  StartOnline();
  TickFor(0.5);
  Window(1).Control()->ToggleOnline();
  EXPECT_FALSE(Run().Running());
  EXPECT_EQ(Cell().Devices[static_cast<std::size_t>(osprane)].RunMode, 0);
  EXPECT_EQ(Modules().Osprane(1)->Commands().back(), 46);
  EXPECT_EQ(Window(1).Control()->Connection(), hardware::connection::kOffline);
}

}  // namespace
