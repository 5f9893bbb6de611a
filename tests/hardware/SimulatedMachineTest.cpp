#include "hardware/SimulatedMachine.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <string>

#include "core/DeviceKinds.h"
#include "core/IniFile.h"
#include "core/Workcell.h"
#include "support/TempFolder.h"

using namespace teska;
using core::LatheRecord;
using hardware::SimulatedMachine;

namespace {

std::array<std::uint8_t, core::kTransferBlockSize> Block(std::uint8_t fill) {
  std::array<std::uint8_t, core::kTransferBlockSize> b{};
  b.fill(fill);
  return b;
}

// A workcell whose CNC set-up talks to the simulated machine, with teska.ini in
// a temporary folder.
class CncSetupTest : public ::testing::Test {
 protected:
  CncSetupTest() : m_ini(m_folder.Path() / "teska.ini") {
    m_cell.Services().driver = &m_machine;
    m_cell.Services().ini = &m_ini;
  }
  void WriteIni(const std::string& text) { std::ofstream(m_ini.Path()) << text; }
  int Install(std::int16_t kind) {
    int entry = -1;
    EXPECT_TRUE(m_cell.InstallDevice(kind, entry));
    return entry;
  }

  teska::testing::TempFolder m_folder;
  core::IniFile m_ini;
  SimulatedMachine m_machine;
  core::Workcell m_cell;
};

}  // namespace

TEST_F(CncSetupTest, MillWithoutSettingsGetsMissingCalibrationFlagThenDefaultBacklash) {
  const int entry = Install(core::kind::kQuarnMill);
  EXPECT_EQ(m_machine.CallNames(), (std::vector<std::string>{"setcalib", "setbacklash"}));
  const auto* m = m_machine.Find(static_cast<std::int16_t>(entry));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->Calib, (SimulatedMachine::Calibration{0, 0, 0, -1}));
  EXPECT_EQ(m->Back, (SimulatedMachine::Backlash{15, 15, 15}));
}

TEST_F(CncSetupTest, MillCalibrationFlagIsSetWhenAnyOfTheThreeKeysIsMissing) {
  WriteIni("[QUARN MILL]\nCALX=100\nCALY=200\nBackX=3\nBackY=4\nBackZ=5\n");
  Install(core::kind::kQuarnMill);
  const auto* m = m_machine.Find(0);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->Calib, (SimulatedMachine::Calibration{100, 200, 0, -1}));
  EXPECT_EQ(m->Back, (SimulatedMachine::Backlash{3, 4, 5}));

  WriteIni("[QUARN MILL]\nCALX=100\nCALY=200\nCALZ=-300\n");
  m_machine.ClearCalls();
  m_cell.RunCncSetup(0);
  EXPECT_EQ(m_machine.CallNames(), (std::vector<std::string>{"setcalib", "setbacklash"}));
  EXPECT_EQ(m_machine.Find(0)->Calib, (SimulatedMachine::Calibration{100, 200, -300, 0}));
}

TEST_F(CncSetupTest, LatheGetsDefaultToolOffsetsAndBacklashInOneRecord) {
  const int entry = Install(core::kind::kQuarnLathe);
  EXPECT_EQ(m_machine.CallNames(), (std::vector<std::string>{"SetLatheCalib"}));
  LatheRecord read;
  m_machine.ReadLatheCalib(static_cast<std::int16_t>(entry), read);
  const LatheRecord expected{{9303, 6059, 2212, 5467, 8064, 13165, 19892, 10533, 15, 15, 0, 0}};
  EXPECT_EQ(read, expected);
}

TEST_F(CncSetupTest, LatheReadsItsOwnSectionAndIgnoresBackY) {
  WriteIni("[QUARN LATHE]\nT1X=1\nT4Z=-4\nBackX=7\nBackY=99\nBackZ=8\n");
  Install(core::kind::kQuarnLathe);
  LatheRecord read;
  m_machine.ReadLatheCalib(0, read);
  const LatheRecord expected{{1, 6059, 2212, 5467, 8064, 13165, 19892, -4, 7, 8, 0, 0}};
  EXPECT_EQ(read, expected);
}

TEST_F(CncSetupTest, EachMachineKeepsItsOwnRecordsByDeviceIndex) {
  const int mill = Install(core::kind::kQuarnMill);
  const int lathe = Install(core::kind::kQuarnLathe);
  ASSERT_NE(mill, lathe);
  EXPECT_EQ(m_machine.Calls()[0], (SimulatedMachine::Call{"setcalib", static_cast<std::int16_t>(mill)}));
  EXPECT_EQ(m_machine.Calls()[2],
            (SimulatedMachine::Call{"SetLatheCalib", static_cast<std::int16_t>(lathe)}));
  EXPECT_FALSE(m_machine.Find(static_cast<std::int16_t>(mill))->IsLathe);
  EXPECT_TRUE(m_machine.Find(static_cast<std::int16_t>(lathe))->IsLathe);
  LatheRecord millRecord;
  m_machine.ReadLatheCalib(static_cast<std::int16_t>(mill), millRecord);
  EXPECT_EQ(millRecord, LatheRecord{});
}

TEST(SimulatedMachineTest, TransferKeepsBlocksInOrderAndAFirstBlockStartsAfresh) {
  SimulatedMachine machine;
  machine.setbuffer(1, Block(1), -1);
  machine.setbuffer(1, Block(2), 0);
  const auto* m = machine.Find(1);
  ASSERT_EQ(m->Received.size(), 512u);
  EXPECT_EQ(m->Received[255], 1);
  EXPECT_EQ(m->Received[256], 2);
  EXPECT_EQ(m->BlocksReceived, 2);

  const auto taken = machine.TakeReceived(1, 300);
  EXPECT_EQ(taken.size(), 300u);
  EXPECT_EQ(m->Received.size(), 212u);
  EXPECT_EQ(machine.TakeReceived(1, 1000).size(), 212u);
  EXPECT_TRUE(machine.TakeReceived(7, 10).empty());

  machine.setbuffer(1, Block(3), -1);
  EXPECT_EQ(m->Received.size(), 256u);
  EXPECT_EQ(m->BlocksReceived, 1);
}

TEST(SimulatedMachineTest, FollowingBlockWithoutFirstBreaksTheTransferUntilTheNextFirst) {
  SimulatedMachine machine;
  machine.setbuffer(2, Block(9), 0);
  const auto* m = machine.Find(2);
  EXPECT_TRUE(m->TransferError);
  EXPECT_TRUE(m->Received.empty());
  machine.setbuffer(2, Block(9), 0);
  EXPECT_TRUE(m->Received.empty());
  EXPECT_EQ(m->BlocksRefused, 2);

  machine.setbuffer(2, Block(1), -1);
  EXPECT_FALSE(m->TransferError);
  EXPECT_EQ(m->Received.size(), 256u);
}

TEST(SimulatedMachineTest, EmergencyStopDiscardsQueuedBlocksAndRefusesNewOnesUntilCleared) {
  SimulatedMachine machine;
  machine.setbuffer(0, Block(1), -1);
  machine.setbuffer(3, Block(1), -1);
  machine.setemerstop();
  EXPECT_TRUE(machine.EmergencyStopped());
  EXPECT_TRUE(machine.Find(0)->Received.empty());
  EXPECT_TRUE(machine.Find(3)->Received.empty());

  machine.setbuffer(0, Block(2), -1);
  EXPECT_TRUE(machine.Find(0)->Received.empty());
  EXPECT_EQ(machine.Find(0)->BlocksRefused, 1);

  machine.clearEmerstop();
  EXPECT_FALSE(machine.EmergencyStopped());
  // The interrupted transfer does not resume: it needs a new first block.
  machine.setbuffer(0, Block(2), 0);
  EXPECT_TRUE(machine.Find(0)->TransferError);
  machine.setbuffer(0, Block(2), -1);
  EXPECT_EQ(machine.Find(0)->Received.size(), 256u);
  EXPECT_EQ(machine.CallNames().front(), "setbuffer");
  EXPECT_EQ(machine.Calls()[2], (SimulatedMachine::Call{"setemerstop", -1}));
  EXPECT_EQ(machine.Calls()[4], (SimulatedMachine::Call{"clearEmerstop", -1}));
}

TEST(SimulatedMachineTest, IdentityNamesTheMachineAndCarriesAChecksumOfItsText) {
  SimulatedMachine machine;
  machine.SetLatheCalib(4, LatheRecord{});
  core::CncIdentity id;
  machine.readId(4, id);
  EXPECT_EQ(std::string(id.EpromVersion.begin(), id.EpromVersion.end()), "2.10");
  const std::string description(id.Description.begin(), id.Description.end());
  EXPECT_EQ(description.rfind("Simulated Quarn Lathe controller, device 4", 0), 0u);
  EXPECT_EQ(description.size(), 56u);
  std::uint32_t sum = 0;
  for (const char c : id.Description) sum += static_cast<std::uint8_t>(c);
  for (const char c : id.EpromVersion) sum += static_cast<std::uint8_t>(c);
  EXPECT_EQ(id.Checksum, static_cast<std::uint16_t>(sum));
}
