/*
 * Tests how the hardware layer starts up from a teska.ini. First, the SimulatedModules text is
 * parsed into module entries plus a list of items left out. Then a fixture writes the settings
 * file, builds CellHardware from ReadUsbSettings, initialises it, attaches a workcell and installs
 * a Corvin at address 0. Each test scripts the prompts it expects before StartUp, because start-up
 * shows them. It then checks which backend exists and what the Corvin's status record reads.
 */
#include "hardware/CellHardware.h"

#include <gtest/gtest.h>

#include <fstream>

#include "HardwareFixture.h"
#include "core/DeviceKinds.h"
#include "core/IniFile.h"
#include "core/Workcell.h"
#include "support/TempFolder.h"

using namespace teska;
using hardware::ControllerKind;
using hardware::SimulatedModuleEntry;
namespace st = hardware::status;

// Items are comma-separated, and blanks around them are tolerated. Kind names match without regard
// to case ("osprane"), and a bare address such as "5" reads as None. In the last case, addresses 9
// and 0 are refused, as are a non-number and the unknown kind "Robot". A second entry for address
// 1 is also refused, so only the first "1:Corvin" is kept. Empty items between commas are dropped
// without being listed as ignored.
TEST(SimulatedModulesSetting, ReadsItemsAndLeavesOutWhatItCannotRead) {
  struct Case {
    const char* Text;
    std::vector<SimulatedModuleEntry> Modules;
    std::vector<std::string> Ignored;
  };
  const std::vector<Case> cases = {
      {"1:Corvin,2:Osprane", {{1, ControllerKind::Corvin}, {2, ControllerKind::Osprane}}, {}},
      {" 3 : osprane , 8:none,5",
       {{3, ControllerKind::Osprane}, {8, ControllerKind::None}, {5, ControllerKind::None}},
       {}},
      {"", {}, {}},
      {"9:Corvin,0:Corvin,x:Corvin,2:Robot,1:Corvin,1:Osprane,,",
       {{1, ControllerKind::Corvin}},
       {"9:Corvin", "0:Corvin", "x:Corvin", "2:Robot", "1:Osprane"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    std::vector<std::string> ignored;
    EXPECT_EQ(hardware::ParseSimulatedModules(c.Text, ignored), c.Modules);
    EXPECT_EQ(ignored, c.Ignored);
  }
}

namespace {

// The application's start-up of the hardware layer, from a teska.ini in a
// temporary folder, with a Corvin at address 0 in the cell.
class CellHardwareTest : public ::testing::Test {
 protected:
  // m_folder is declared before m_ini, so the folder exists before the ini path is built from it.
  // The 10 ms clock step gives the 99 speed-test passes that ConnectedText assumes by default.
  CellHardwareTest() : m_ini(m_folder.Path() / "teska.ini"), m_clock(10) {}
  // The temporary stream is flushed and closed at the end of the statement, so the file is
  // complete before StartUp reads it.
  void WriteIni(const std::string& text) { std::ofstream(m_ini.Path()) << text; }
  // Order matters. Settings are read, Initialise shows the module messages, the workcell is
  // attached, and only then is the Corvin installed at PendingAddress 0. A failed ASSERT returns
  // only from StartUp.
  void StartUp() {
    m_hardware = std::make_unique<hardware::CellHardware>(hardware::ReadUsbSettings(m_ini), m_prompts,
                                                          m_clock, m_run, m_pump);
    m_hardware->Initialise();
    m_hardware->Attach(m_cell);
    m_cell.PendingAddress = 0;
    int entry = -1;
    ASSERT_TRUE(m_cell.InstallDevice(core::kind::kCorvin, entry));
  }
  hardware::RobotStatus ReadCorvin() {
    // Zero-initialised, so any field ReadRobotStatus leaves alone reads 0.
    hardware::RobotStatus s{};
    m_hardware->Io().ReadRobotStatus(0, s);
    return s;
  }

  teska::testing::TempFolder m_folder;
  core::IniFile m_ini;
  teska::testing::SteppingClock m_clock;
  teska::testing::ScriptedPrompts m_prompts;
  teska::testing::RecordingRun m_run;
  teska::testing::CountingPump m_pump;
  std::unique_ptr<hardware::CellHardware> m_hardware;
  core::Workcell m_cell;
};

}  // namespace

// With no SimulatedModules setting, the simulated cell has a Corvin as device 1 and an Osprane as
// device 2, held at module indices 0 and 1.
TEST_F(CellHardwareTest, SimulatedModulesOfTheDefaultCellAnswerForACorvin) {
  WriteIni("[System]\nUsbBackend=Simulated\n");
  m_prompts.Expect(teska::testing::ConnectedText("QUSB-0", 1))
      .Expect(teska::testing::ConnectedText("QUSB-1", 2));
  StartUp();
  ASSERT_NE(m_hardware->Simulated(), nullptr);
  EXPECT_NE(m_hardware->Simulated()->Corvin(0), nullptr);
  EXPECT_NE(m_hardware->Simulated()->Osprane(1), nullptr);
  const hardware::RobotStatus s = ReadCorvin();
  EXPECT_EQ(s[st::kConnection], 1);
  EXPECT_EQ(s[st::kControllerKind], 2);
  EXPECT_TRUE(m_prompts.Done());
}

TEST_F(CellHardwareTest, SimulatedCellMakeUpComesFromTheSettings) {
  // The backend name is matched without regard to case. An Osprane at address 3 is found as device
  // 3 and stored in slot 2.
  WriteIni("[System]\nUsbBackend=simulated\nSimulatedModules=3:Osprane\n");
  m_prompts.Expect(teska::testing::ConnectedText("QUSB-0", 3));
  StartUp();
  EXPECT_EQ(m_hardware->Io().FoundModule(2), "QUSB-0");
  // The Corvin's address 0 has no module: its first access takes the cell offline.
  m_prompts.Expect("Invalid device name\n\nTESKA will continue OFFLINE");
  EXPECT_EQ(ReadCorvin()[st::kConnection], 0);
  EXPECT_EQ(m_hardware->Io().Online(), 0);
}

// No prompt is scripted, so any message would show up in Shown().
TEST_F(CellHardwareTest, WithoutTheLibraryTheCellRunsOfflineWithoutAWord) {
  WriteIni("[System]\nUsbBackend=absent\n");
  StartUp();
  EXPECT_EQ(m_hardware->Simulated(), nullptr);
  EXPECT_EQ(m_hardware->Library(), nullptr);
  EXPECT_EQ(ReadCorvin()[st::kConnection], 0);
  EXPECT_TRUE(m_prompts.Shown().empty());
}

// No ini is written, so start-up finds no modules. Two reads still give just one message.
TEST_F(CellHardwareTest, WithoutModulesTheOfflineMessageAppearsOnceAndNothingIsConnected) {
  m_prompts.Expect("Cannot find any USB modules\n\nTESKA will be run OFFLINE ");
  StartUp();
  EXPECT_EQ(ReadCorvin()[st::kConnection], 0);
  EXPECT_EQ(ReadCorvin()[st::kConnection], 0);
  EXPECT_EQ(m_prompts.Shown().size(), 1u);
}

TEST_F(CellHardwareTest, SimulatedBackendWithNoModulesSaysSoToo) {
  WriteIni("[System]\nUsbBackend=simulated\nSimulatedModules=\n");
  m_prompts.Expect("Cannot find any USB modules\n\nTESKA will be run OFFLINE ");
  StartUp();
  EXPECT_EQ(ReadCorvin()[st::kConnection], 0);
}

// Both unreadable items are named in one message, before the no-modules message. The valid
// "1:Corvin" is not named.
TEST_F(CellHardwareTest, UnreadableSettingsAreNamedOnceAndLeftOut) {
  WriteIni("[System]\nUsbBackend=real\nSimulatedModules=1:Corvin,12:Osprane\n");
  m_prompts.Expect("Settings left out of section System of teska.ini: UsbBackend=real, 12:Osprane")
      .Expect("Cannot find any USB modules\n\nTESKA will be run OFFLINE ");
  StartUp();
  EXPECT_EQ(m_hardware->Io().Online(), 0);
}
