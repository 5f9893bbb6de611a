/*
 * Tests the I/O layer's stop operations and a simulated CNC machine on a workcell built from the
 * shared hardware fixture. CellStopTest binds a Corvin and an Osprane, points the workcell's
 * channel and driver services at the fixture's I/O layer and machine, and installs three devices.
 * It then clears the logs, so each test sees only its own traffic. The tests cover emergency stops
 * answered No and Yes, stopping every device, a mill program paused, resumed and aborted, and a
 * lathe with no modules.
 */
#include <gtest/gtest.h>

#include "HardwareFixture.h"
#include "core/DeviceKinds.h"
#include "core/Workcell.h"

using namespace teska;
using hardware::ControllerKind;
using hardware::RobotStatus;
using Command = hardware::SimulatedMachine::Command;
namespace st = hardware::status;

namespace {

// A cell of a Corvin (entry 0, module 0), an Osprane (entry 1, module 1) and a
// mill (entry 2), all wired to the simulated hardware.
class CellStopTest : public teska::testing::HardwareTest {
 protected:
  // The channels are bound and the services set before the devices are installed. The logs are
  // cleared last, so install traffic is not counted.
  void SetUp() override {
    StartCorvinAndOsprane();
    m_cell.Services().channels = &m_io;
    m_cell.Services().driver = &m_machine;
    m_io.AttachWorkcell(&m_cell);
    Install(core::kind::kCorvin, 0);
    Install(core::kind::kOsprane, 1);
    Install(core::kind::kQuarnMill, 2);
    m_machine.ClearCalls();
    m_modules.ClearLog();
  }
  // InstallDevice takes its address from PendingAddress, so that is set first.
  void Install(std::int16_t kind, std::int16_t address) {
    m_cell.PendingAddress = address;
    int entry = -1;
    ASSERT_TRUE(m_cell.InstallDevice(kind, entry));
  }
  // Eight blocks, each moving +64 counts on X and Y in eight chunks.
  void StartMillProgram() {
    // The buffer is zero-filled and holds 2 + 8 * (4 + 8 * 3) + 1 = 227 bytes of program. The
    // program must fit kTransferBlockSize. Each block number n goes in as the low byte with a zero
    // high byte.
    std::array<std::uint8_t, core::kTransferBlockSize> block{};
    std::size_t at = 0;
    const auto put = [&](std::initializer_list<std::uint8_t> bytes) {
      for (const std::uint8_t b : bytes) block[at++] = b;
    };
    put({192, 134});
    for (std::uint8_t n = 1; n <= 8; ++n) {
      put({224, 16, n, 0});
      for (int c = 0; c < 8; ++c) put({0, 255, 255});
    }
    put({255});
    // The program goes to device entry 2, the mill.
    m_machine.setbuffer(2, block, -1);
  }

  core::Workcell m_cell;
};

}  // namespace

// The Corvin is in teach mode and given a target of 250 on axis 0 from its current values, so it
// is moving when the stop comes. Answering No sets and clears the machine's emergency stop and
// sends the Osprane command 8. It also sets the Corvin's target to its actual position and marks
// every channel with connection 2.
TEST_F(CellStopTest, EmergencyStopAnsweredNoTakesEveryChannelOfflineAndHoldsTheCorvin) {
  auto& corvin = *m_modules.Corvin(0);
  m_io.SetTeachMode(0, 1);
  RobotStatus s{};
  m_io.ReadRobotStatus(0, s);
  for (std::size_t i = 0; i < 6; ++i) s[i] = s[10 + i];
  s[0] = 250;
  m_io.SendRobotTargets(0, s);
  m_io.ReadRobotStatus(0, s);  // the arm is on its way
  ASSERT_NE(corvin.Actual(0), 250);

  m_prompts.Expect("Emergency stop, Continue execution?", core::Answer::No);
  EXPECT_FALSE(m_io.EmergencyStop());
  EXPECT_EQ(m_machine.CallNames(), (std::vector<std::string>{"setemerstop", "clearEmerstop"}));
  EXPECT_EQ(m_modules.Osprane(1)->Commands(), (std::vector<std::uint8_t>{8}));
  EXPECT_EQ(corvin.Target(0), corvin.Actual(0));
  for (int d = 0; d < hardware::kChannelCount; ++d) EXPECT_EQ(m_io.ChannelAt(d).Record[st::kConnection], 2);
}

TEST_F(CellStopTest, EmergencyStopAnsweredYesRestartsTheRunningOsprane) {
  // The Osprane is made the current robot and marked running, so a Yes answer also sends it 46 and
  // 6 after the 8. Its channel's connection is left at 0.
  m_cell.CurrentRobot = m_cell.Devices[1].TableIndex;
  m_cell.Devices[1].RunMode = 1;
  m_prompts.Expect("Emergency stop, Continue execution?", core::Answer::Yes);
  EXPECT_TRUE(m_io.EmergencyStop());
  EXPECT_EQ(m_modules.Osprane(1)->Commands(), (std::vector<std::uint8_t>{8, 46, 6}));
  EXPECT_FALSE(m_modules.Osprane(1)->Halted());
  EXPECT_EQ(m_io.ChannelAt(1).Record[st::kConnection], 0);
  EXPECT_FALSE(m_machine.EmergencyStopped());

  // A robot that is not running gets no restart.
  m_cell.Devices[1].RunMode = 0;
  m_prompts.Expect("Emergency stop, Continue execution?", core::Answer::Yes);
  EXPECT_TRUE(m_io.EmergencyStop());
  EXPECT_EQ(m_modules.Osprane(1)->Commands().back(), 8);
}

// With the run active, the mill gets command {2, 80, 4} and its TransferFile is cleared. The
// Osprane gets 46, the Corvin's RunMode is reset, and the run is ended once.
TEST_F(CellStopTest, StopAllDevicesAbortsRunningMachinesAndEndsTheRun) {
  StartMillProgram();
  m_cell.Devices[2].TransferFile = 3;
  m_cell.Devices[0].RunMode = 1;
  m_run.Running = true;
  m_io.StopAllDevices();
  EXPECT_EQ(m_machine.Commands(), (std::vector<Command>{{2, 80, 4}}));
  EXPECT_EQ(m_cell.Devices[2].TransferFile, 0);
  EXPECT_EQ(m_modules.Osprane(1)->Commands(), (std::vector<std::uint8_t>{46}));
  EXPECT_EQ(m_cell.Devices[0].RunMode, 0);
  EXPECT_EQ(m_run.Ended, 1);

  // Nothing running: nothing is sent and nothing is ended.
  m_cell.Devices[0].RunMode = 1;
  m_io.StopAllDevices();
  EXPECT_EQ(m_machine.Commands().size(), 1u);
  EXPECT_EQ(m_cell.Devices[0].RunMode, 1);
  EXPECT_EQ(m_run.Ended, 1);
}

// Before a program arrives, the mill is connected with only the power-on flag set.
TEST_F(CellStopTest, CncMachineReadsAsConnectedAndRunsItsProgram) {
  RobotStatus s{};
  m_io.ReadRobotStatus(2, s);
  EXPECT_EQ(s[st::kConnection], 1);
  EXPECT_EQ(s[st::kFlags], hardware::cncflag::kPowerOn);

  StartMillProgram();
  m_io.ReadRobotStatus(2, s);
  EXPECT_EQ(s[st::kFlags] & hardware::cncflag::kExecuting, hardware::cncflag::kExecuting);
  EXPECT_EQ(s[st::kCncBlock], 1);
  EXPECT_EQ(s[st::kMoreData], 1);

  // Command 80 with 6 pauses the program at block 1, and 80 with 8 resumes it.
  m_io.SendCncCommand(2, 80, 6);
  m_io.ReadRobotStatus(2, s);
  EXPECT_EQ(s[st::kFlags] & hardware::cncflag::kPaused, hardware::cncflag::kPaused);
  EXPECT_EQ(s[st::kCncBlock], 1);
  m_io.SendCncCommand(2, 80, 8);
  for (int i = 0; i < 10; ++i) m_io.ReadRobotStatus(2, s);
  // A block a poll: the program has run to its end byte.
  EXPECT_EQ(s[st::kFlags], hardware::cncflag::kPowerOn);
  EXPECT_EQ(s[st::kCncBlock], 8);
  // Eight blocks of +64 counts give 512 on X and Y.
  EXPECT_EQ(s[st::kCncX], 8 * 64);
  EXPECT_EQ(s[st::kCncY], 8 * 64);

  // The emergency stop aborts a running machine.
  StartMillProgram();
  // Answered No, the stop leaves the power-on and aborted flags set.
  m_prompts.Expect("Emergency stop, Continue execution?", core::Answer::No);
  m_io.EmergencyStop();
  m_io.ReadRobotStatus(2, s);
  EXPECT_EQ(s[st::kFlags], hardware::cncflag::kPowerOn | hardware::cncflag::kAborted);
  EXPECT_EQ(s[st::kConnection], 1);  // the status block keeps what the CNC window set
}

// With no modules and no prompts, InitialiseUsb leaves the layer offline without a message. The
// lathe bound to channel 0, given a default LatheRecord calibration, reads as not connected, and
// its CNC command never reaches the machine.
TEST(CncOffline, MachineReadsAsNotConnectedWithoutModules) {
  hardware::SimulatedMachine machine;
  hardware::IoLayer io({nullptr, nullptr, nullptr, &machine, &machine});
  io.InitialiseUsb();
  io.BindChannel(0, core::kind::kQuarnLathe, 0);
  machine.SetLatheCalib(0, core::LatheRecord{});
  RobotStatus s{};
  io.ReadRobotStatus(0, s);
  EXPECT_EQ(s[st::kConnection], 0);
  io.SendCncCommand(0, 80, 6);
  EXPECT_TRUE(machine.Commands().empty());
}
