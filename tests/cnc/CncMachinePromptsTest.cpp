// The door, power and pause prompts and the caption's state text, raised by a
// CNC window's tick from status flags a scripted machine reports through the
// I/O layer (the simulated machines always have their power on and doors shut).
#include <gtest/gtest.h>

#include "cnc/CncProgramEditor.h"
#include "cnc/CncWindowControl.h"
#include "core/DeviceKinds.h"
#include "core/Workcell.h"
#include "hardware/HardwareFixture.h"
#include "session/CncWindows.h"

using namespace teska;
using cnc::CncPromptKind;
namespace flag = hardware::cncflag;

namespace {

// Stands in for the machine link so each test chooses the status a tick reads. While Answers is
// false a status read fails; otherwise it fills in the connection word only when it is 0, copies
// Flags into the flags word and puts 1 in the CNC block word. Flags start as power on only, so a
// freshly installed machine asks for nothing.
class ScriptedMachine : public hardware::CncMachineLink {
 public:
  bool ReadMachineStatus(std::int16_t, hardware::RobotStatus& s) override {
    if (!Answers) return false;
    if (s[hardware::status::kConnection] == 0) s[hardware::status::kConnection] = 1;
    s[hardware::status::kFlags] = Flags;
    s[hardware::status::kCncBlock] = 1;
    return true;
  }
  // Commands are dropped, since these tests look only at prompts and captions.
  void SendMachineCommand(std::int16_t, std::int16_t, std::int16_t) override {}
  std::int16_t Flags = flag::kPowerOn;
  bool Answers = true;
};

// Each hook does nothing or reports failure, so a tick can only raise or close prompts and change
// the caption.
class NoHooks : public cnc::CncRunHooks {
 public:
  bool SaveProgram(cnc::CncProgramEditor&) override { return false; }
  void OpenSimulation(int, bool) override {}
  bool SendProgram(int, bool) override { return false; }
  void ShowControlPanel(int) override {}
};

// Registers the CNC windows so that installing a mill or lathe in the workcell creates its window.
core::WindowFactory CncFactory() {
  core::WindowFactory factory;
  cnc::RegisterWindows(factory);
  return factory;
}

class CncMachinePromptsTest : public ::testing::Test {
 protected:
  // The module is added and the connected message scripted before InitialiseUsb, because the
  // prompts object accepts only expected messages; Done confirms it was shown. The workcell is
  // attached and the services wired only after that.
  void SetUp() override {
    m_modules.AddModule("QUSB-0", 0xE0, hardware::ControllerKind::Corvin);
    m_prompts.Expect(teska::testing::ConnectedText("QUSB-0", 1));
    m_io.InitialiseUsb();
    ASSERT_TRUE(m_prompts.Done());
    m_io.AttachWorkcell(&m_cell);
    m_services.Io = &m_io;
    m_services.Driver = &m_driver;
    m_services.Prompts = &m_prompts;
    m_services.Clock = &m_clock;
    m_services.MachinePrompts = &m_shown;
    m_services.Hooks = &m_hooks;
  }
  // Installs a device at address 2 and builds a new control for its table slot, dropping any
  // earlier one; the entry is kept for Name and the IsOpen lookups.
  cnc::CncWindowControl& Install(std::int16_t kind) {
    m_cell.PendingAddress = 2;
    int entry = -1;
    // EXPECT_TRUE rather than ASSERT_TRUE, because gtest's ASSERT macros only work in functions
    // returning void.
    EXPECT_TRUE(m_cell.InstallDevice(kind, entry));
    m_entry = entry;
    m_control = std::make_unique<cnc::CncWindowControl>(
        m_cell, m_cell.Devices[static_cast<std::size_t>(entry)].TableIndex, m_services);
    return *m_control;
  }
  std::string Name() const { return m_cell.Devices[static_cast<std::size_t>(m_entry)].Name; }

  teska::testing::SteppingClock m_clock{10};
  teska::testing::ScriptedPrompts m_prompts;
  hardware::SimulatedUsbModules m_modules;
  hardware::SimulatedMachine m_driver;
  ScriptedMachine m_link;
  // Status reads go through the scripted link. Members are built in declaration order, so m_io and
  // m_cell must stay below the members they are given.
  hardware::IoLayer m_io{{&m_modules, &m_prompts, &m_clock, &m_driver, &m_link, nullptr, nullptr}};
  core::Workcell m_cell{core::WorkcellServices{&m_prompts, nullptr, &m_driver, &m_io, nullptr}, CncFactory()};
  session::HeadlessCncPrompts m_shown;
  NoHooks m_hooks;
  cnc::CncMachineServices m_services;
  std::unique_ptr<cnc::CncWindowControl> m_control;
  int m_entry = 0;
};

TEST_F(CncMachinePromptsTest, FlagsRaiseThePromptsOfTheMachineKind) {
  struct Case {
    std::int16_t Kind;
    std::int16_t Flags;
    std::vector<CncPromptKind> Open;
    const char* State;
  };
  const std::int16_t mill = core::kind::kQuarnMill;
  const std::int16_t lathe = core::kind::kQuarnLathe;
  const std::int16_t on = flag::kPowerOn;
  // The lathe with the door bit but no power bit opens two prompts, listed Door then Power because
  // that is the order the check loop below uses.
  const std::vector<Case> cases = {
      {mill, on | flag::kDoor | flag::kMillDoor, {CncPromptKind::Door}, " (ONLINE) "},
      // The mill's door bit alone asks only while a program runs.
      {mill, on | flag::kDoor, {}, " (ONLINE) "},
      {mill, on | flag::kDoor | flag::kExecuting, {CncPromptKind::Door}, " (ONLINE) - Executing "},
      // The pause prompt is the lathe's.
      {mill, on | flag::kPaused | flag::kExecuting, {}, " (ONLINE) - Executing "},
      {mill, 0, {CncPromptKind::Power}, " (ONLINE) "},
      {lathe, on | flag::kDoor, {CncPromptKind::Door}, " (ONLINE) "},
      {lathe, on | flag::kPaused, {CncPromptKind::Pause}, " (ONLINE) "},
      {lathe, flag::kDoor, {CncPromptKind::Door, CncPromptKind::Power}, " (ONLINE) "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Kind) + " flags " + std::to_string(c.Flags));
    // Each case starts from an empty cell and an empty prompt record, so Opened counts only this
    // case's prompts.
    m_cell.ResetCell();
    m_shown = {};
    cnc::CncWindowControl& control = Install(c.Kind);
    m_link.Flags = c.Flags;
    control.Tick();
    std::vector<CncPromptKind> open;
    for (const CncPromptKind k : {CncPromptKind::Door, CncPromptKind::Power, CncPromptKind::Pause})
      if (m_shown.IsOpen(k, m_entry)) open.push_back(k);
    EXPECT_EQ(open, c.Open);
    EXPECT_EQ(control.Window()->Caption, Name() + c.State);
    for (const auto& shown : m_shown.Opened()) {
      // PromptTextOf takes whether the machine is a lathe and the device name, so the caption must
      // follow the machine kind.
      EXPECT_EQ(shown.Caption, cnc::PromptTextOf(shown.Prompt, c.Kind == lathe, Name()).Caption);
    }
    // Raised again on the next tick, never opened twice; closed once the
    // machine no longer asks, and for good while it does not answer.
    control.Tick();
    // Opened records each opening, so a size equal to the expected count after two ticks shows
    // nothing opened twice.
    EXPECT_EQ(m_shown.Opened().size(), c.Open.size());
    m_link.Answers = false;
    // Three silent ticks; the checks below need every prompt closed and the caption showing not
    // connected by then.
    for (int i = 0; i < 3; ++i) control.Tick();
    for (const CncPromptKind k : {CncPromptKind::Door, CncPromptKind::Power, CncPromptKind::Pause})
      EXPECT_FALSE(m_shown.IsOpen(k, m_entry));
    EXPECT_EQ(control.Window()->Caption, Name() + " (NOT-CONNECTED) ");
    // Restored so the next case's machine answers again.
    m_link.Answers = true;
  }
  // The lathe's power prompt also asks for the doors, and each text names the machine kind rather
  // than the device.
  EXPECT_EQ(cnc::PromptTextOf(CncPromptKind::Power, true, "L").Text,
            "Switch the Lathe Motor Power ON And Shut the Doors");
  EXPECT_EQ(cnc::PromptTextOf(CncPromptKind::Door, false, "M").Text, "Shut the Mill Doors");
}

}  // namespace
