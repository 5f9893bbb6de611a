// The control panels of the mill and the lathe against the simulated machines
// of the assembled program: the jog feed and spindle lists and what they send,
// the status grid, every way a jog stops (each reaching the machine, which
// then stays where it stopped), the backlash and datum settings, and the
// lathe's tool offsets.
#include "cnc/CncPanel.h"

#include <gtest/gtest.h>

#include "core/DeviceKinds.h"
#include "core/IniFile.h"
#include "core/MachineDriver.h"
#include "session/SessionFixture.h"

using namespace teska;
using cnc::CncPanel;
using cnc::PanelJogStop;

namespace {

// Runs a real session with one Corvin controller. m_device is both the index into the cell's
// devices and the machine id the simulator and the expected commands use.
class CncPanelTest : public teska::testing::SessionTest {
 protected:
  void StartMachine(std::int16_t kind) {
    Start("1:Corvin");
    m_device = Install(kind, 2);
  }
  int Slot() const { return m_session->Cell().Devices.at(static_cast<std::size_t>(m_device)).TableIndex; }
  hardware::SimulatedMachine& Machine() { return m_session->Hardware().Machines(); }
  // Looks up the simulated machine by the device entry.
  const hardware::SimulatedMachine::Machine& Sim() {
    return *Machine().Find(static_cast<std::int16_t>(m_device));
  }
  // Builds a new panel on each call from the session's CNC services plus the session ini, so
  // settings the panel keeps land in the fixture folder's teska.ini.
  std::unique_ptr<CncPanel> Panel() {
    const cnc::CncMachineServices& s = m_session->CncServices();
    return std::make_unique<CncPanel>(
        Cell(), Slot(), CncPanel::Services{s.Io, s.Driver, s.Prompts, s.Clock, &m_session->Ini()});
  }
  // The commands the machine was sent since the last look.
  std::vector<hardware::SimulatedMachine::Command> Sent() {
    // m_seen counts commands already handed out: with six recorded and m_seen at 4, the last two
    // are returned and m_seen becomes 6.
    const auto& all = Machine().Commands();
    std::vector<hardware::SimulatedMachine::Command> news(all.begin() + static_cast<std::ptrdiff_t>(m_seen),
                                                          all.end());
    m_seen = all.size();
    return news;
  }
  using C = hardware::SimulatedMachine::Command;
  C Cmd(std::int16_t reg, std::int16_t value) const {
    return {static_cast<std::int16_t>(m_device), reg, value};
  }

  int m_device = 0;
  std::size_t m_seen = 0;
};

}  // namespace

TEST_F(CncPanelTest, OpeningSendsTheFeedOfItemSevenAndTheSpindleListFollowsTheMachine) {
  StartMachine(core::kind::kQuarnMill);
  auto panel = Panel();
  // Drops the traffic of the install so only what Open sends is compared.
  Sent();
  Cell().Metric = 1;
  panel->Open();
  EXPECT_EQ(panel->Caption(), "QUARN MILL Control Panel");
  EXPECT_EQ(panel->FeedItems()[7], "7 - 400 mm/min");
  // Opening sends the same register pair twice.
  EXPECT_EQ(Sent(), (std::vector<C>{Cmd(96, 33), Cmd(97, 253), Cmd(96, 33), Cmd(97, 253)}));
  panel->ChooseFeed(0);
  EXPECT_EQ(Sent(), (std::vector<C>{Cmd(96, 0), Cmd(97, 0)}));
  // The machine's spindle reads 0: "0 - Off", the direction free to change.
  ASSERT_TRUE(panel->SpindleIndex());
  EXPECT_EQ(*panel->SpindleIndex(), 0);
  EXPECT_TRUE(panel->DirectionEnabled());
  // A non-zero spindle item locks the direction, so Clockwise below must send nothing until the
  // spindle is set back to item 0.
  panel->ChooseSpindle(3);
  EXPECT_FALSE(panel->DirectionEnabled());
  EXPECT_EQ(Sent(), (std::vector<C>{Cmd(98, 70), Cmd(81, 6)}));
  panel->Press(CncPanel::Button::Clockwise);
  EXPECT_TRUE(Sent().empty()) << "the direction changes only with the spindle off";
  panel->ChooseSpindle(0);
  EXPECT_TRUE(panel->DirectionEnabled());
  EXPECT_EQ(panel->SpindleItems()[9], "9 - 4500 RPM");

  // The mill's status grid has four texts; the lathe's, in the last test, has three.
  ASSERT_TRUE(panel->Tick());
  EXPECT_EQ(panel->StatusTexts(), (std::vector<std::string>{"0", "0.00", "0.00", "0.00"}));
  EXPECT_FALSE(panel->ProgramFrameEnabled()) << "no program runs";
  EXPECT_TRUE(panel->PowerOnShown());
  // Switching to inches relabels the feed list and sends the chosen feed, item 0, again.
  panel->SetMetric(false);
  EXPECT_EQ(panel->FeedItems()[0], "0 - 2 in/min");
  EXPECT_EQ(Sent(), (std::vector<C>{Cmd(96, 0), Cmd(97, 0)})) << "the feed is sent again";
  Cell().Metric = 1;
}

TEST_F(CncPanelTest, EveryWayAJogEndsReachesTheMachineAndItStaysWhereItStopped) {
  StartMachine(core::kind::kQuarnMill);
  struct Case {
    PanelJogStop Why;
    std::function<void(CncPanel&)> End;
  };
  // After each end action the last command sent must be Cmd(80, 42), the simulator's Jog must read
  // -1, and three more ticks and watches must leave X where it stopped.
  const std::vector<Case> cases = {
      {PanelJogStop::Released, [](CncPanel& p) { p.JogRelease(); }},
      {PanelJogStop::FocusLost, [](CncPanel& p) { p.StopJog(PanelJogStop::FocusLost); }},
      {PanelJogStop::ModalWindow, [](CncPanel& p) { p.StopJog(PanelJogStop::ModalWindow); }},
      {PanelJogStop::Closed, [](CncPanel& p) { p.Close(); }},
      {PanelJogStop::Silence,
       [](CncPanel& p) {
         // The session's clock moves 10 ms at every look: about fifty looks
         // without a word from the button end the jog.
         int looks = 0;
         // The cap of 100 looks keeps a jog that never times out from hanging the test; the range
         // check then fails instead.
         while (p.Jogging() && looks < 100) {
           p.WatchJog();
           ++looks;
         }
         EXPECT_GE(looks, 40);
         EXPECT_LE(looks, 60);
       }},
      {PanelJogStop::Offline,
       [this](CncPanel& p) {
         // Taking the machine offline must still end with the stop command after one tick.
         m_session->Io().SetRobotOffline(static_cast<std::int16_t>(m_device));
         p.Tick();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Why));
    // Put back online at the start of each case because the Offline case leaves the machine
    // offline.
    m_session->Io().SetRobotOnline(static_cast<std::int16_t>(m_device));
    auto panel = Panel();
    panel->Open();
    panel->Tick();
    Sent();
    const std::int32_t before = Sim().Position.X;
    panel->JogPress(0);
    // Two presses must still give a single jog command.
    panel->JogPress(0);  // the key's auto-repeat sends nothing more
    EXPECT_EQ(Sent(), (std::vector<C>{Cmd(80, 10)}));
    panel->JogStillHeld();
    panel->Tick();
    // One tick with the key held must move X past where it started.
    EXPECT_GT(Sim().Position.X, before);
    c.End(*panel);
    EXPECT_FALSE(panel->Jogging());
    EXPECT_EQ(panel->LastJogStop(), c.Why);
    const auto sent = Sent();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), Cmd(80, 42)) << "the stop reached the machine";
    EXPECT_EQ(Sim().Jog, -1);
    const std::int32_t stopped = Sim().Position.X;
    for (int i = 0; i < 3; ++i) {
      panel->Tick();
      panel->WatchJog();
    }
    EXPECT_EQ(Sim().Position.X, stopped) << "nothing moves after the stop";
  }
}

// ExpectInput scripts the answer to each backlash question; nullopt plays a cancel.
TEST_F(CncPanelTest, BacklashAndDatumAreKeptUnderTheDeviceAndSentToTheMachine) {
  StartMachine(core::kind::kQuarnMill);
  auto panel = Panel();
  panel->Open();
  Sent();
  // No BackZ yet: 0 is proposed; cancelling sends and keeps the proposal.
  m_prompts.ExpectInput("Axis Z", std::nullopt);
  panel->Backlash('Z');
  m_prompts.ExpectInput("Axis X", "22.6");
  panel->Backlash('X');
  EXPECT_TRUE(m_prompts.Done());
  // The typed 22.6 is sent and kept as 23; the cancelled Z still sends and keeps the proposed 0.
  EXPECT_EQ(Sent(), (std::vector<C>{Cmd(69, 0), Cmd(67, 23)}));
  // Read back from the fixture folder to see what the panel wrote.
  core::IniFile ini(m_folder.Path() / "teska.ini");
  EXPECT_EQ(ini.ReadText("QUARN MILL", "BackZ", ""), "0");
  EXPECT_EQ(ini.ReadText("QUARN MILL", "BackX", ""), "23");
  // X and Z take the new values while the middle axis keeps 15.
  EXPECT_EQ(Sim().Back, (hardware::SimulatedMachine::Backlash{23, 15, 0}));

  EXPECT_TRUE(panel->HardHomeEnabled());
  // After the hard home, one tick of jog button 2 moves Y, and SetDatum must send Cmd(80, 58),
  // store the current Y as CALY and set the simulator's calibration to it.
  panel->HardHome();
  EXPECT_TRUE(panel->SetDatumEnabled());
  panel->JogPress(2);
  panel->Tick();
  panel->JogRelease();
  panel->SetDatum();
  EXPECT_TRUE(panel->HardHomeEnabled());
  EXPECT_EQ(Sent().back(), Cmd(80, 58));
  EXPECT_EQ(ini.ReadInt("QUARN MILL", "CALY", 0), Sim().Position.Y);
  EXPECT_EQ(Sim().Calib.Y, Sim().Position.Y);
  EXPECT_LT(Sim().Position.Y, 0) << "button 2 moves Y down";
}

TEST_F(CncPanelTest, ALathesToolOffsetIsAskedForLimitedKeptAndSentToTheLathe) {
  StartMachine(core::kind::kQuarnLathe);
  Cell().Metric = 1;
  auto panel = Panel();
  panel->Open();
  ASSERT_TRUE(panel->Tick());
  EXPECT_EQ(panel->StatusTexts().size(), 3U);
  // The lathe reports no tool: the first is taken.
  EXPECT_FALSE(panel->ToolIndex());
  const int tool = 1;
  // Bring X to 1000 counts.
  for (int i = 0; i < 25; ++i) {
    panel->JogPress(0);
    panel->Tick();
  }
  panel->JogRelease();
  ASSERT_EQ(Sim().Position.X, 1000);

  // Answering No leaves EditToolOffset returning false; the Yes answers below let each edit go
  // through.
  m_prompts.Expect("Are you sure you want to change the calibration data", core::Answer::No);
  EXPECT_FALSE(panel->EditToolOffset(1, 10.0));
  m_prompts.Expect("Are you sure you want to change the calibration data", core::Answer::Yes);
  ASSERT_TRUE(panel->EditToolOffset(1, 10.0));
  // Typing 10.0 stores 2333 both on the lathe and as T1X in the ini.
  EXPECT_EQ(Sim().Lathe.ToolX(tool), 2333);
  core::IniFile ini(m_folder.Path() / "teska.ini");
  EXPECT_EQ(ini.ReadInt("QUARN LATHE", "T" + std::to_string(tool) + "X", 0), 2333);
  panel->Tick();
  EXPECT_EQ(panel->StatusTexts()[1], "10.00") << "the shown value is the typed one";
  m_prompts.Expect("Are you sure you want to change the calibration data", core::Answer::Yes);
  ASSERT_TRUE(panel->EditToolOffset(1, 100.0));
  // Typing 100.0 is held to 9600 rather than stored as typed.
  EXPECT_EQ(Sim().Lathe.ToolX(tool), 9600) << "held to the limit";
  EXPECT_TRUE(m_prompts.Done());
}
