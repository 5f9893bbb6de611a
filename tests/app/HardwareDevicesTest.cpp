// A TESKA run against the simulated cell: the online question comes when every
// arm answers, and the emergency stop is asked once.
#include "app/common/HardwareDevices.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/common/DomainWindows.h"
#include "core/Clock.h"
#include "core/IniFile.h"
#include "core/Workcell.h"
#include "hardware/CellHardware.h"
#include "language/Interpreter.h"
#include "language/SubroutineEditor.h"
#include "support/ScriptedPrompts.h"
#include "support/TempFolder.h"

using namespace teska;

TEST(HardwareDevicesTest, OnlineRunAgainstTheSimulatedCell) {
  teska::testing::TempFolder dir;
  core::IniFile ini(dir.File("teska.ini"));
  ini.WriteText("System", "UsbBackend", "simulated");
  ini.WriteText("System", "SimulatedModules", "1:Corvin");
  teska::testing::ScriptedPrompts prompts;
  core::FakeClock clock(3600);
  core::Workcell cell({.prompts = &prompts, .ini = &ini}, app::DomainWindowFactory());
  cell.EnsureMainSubroutine();

  prompts.ExpectStartingWith("QUSB-0  is connected.");
  auto hardware = hardware::CellHardware::FromIni(ini, &prompts, &clock);
  hardware->Attach(cell);
  hardware->Io().InitialiseUsb();
  cell.PendingAddress = 0;
  int entry = -1;
  ASSERT_TRUE(cell.InstallDevice(core::kind::kCorvin, entry));

  app::HardwareDevices devices(cell, hardware->Io());
  EXPECT_TRUE(devices.RobotConnected(0));
  EXPECT_FALSE(devices.RobotConnected(1));  // no such slot

  language::StatementLine wait;
  wait.Statement = 2;
  wait.Field1 = "30";
  wait.Text = "WAIT 30 SECONDS";
  dynamic_cast<language::SubroutineEditor&>(*cell.SubroutineWindows[0]).SetLines({wait, {}});

  language::ExecutionServices services;
  services.devices = &devices;
  language::Interpreter run(cell, clock, services);
  prompts.Expect("OK to execute online", core::Answer::Yes);
  ASSERT_TRUE(run.StartRun(false));
  EXPECT_TRUE(run.RunOnline());
  run.Tick();
  EXPECT_TRUE(run.Running());

  // The I/O layer stops the machines and asks; the run does not ask again.
  prompts.Expect("Emergency stop, Continue execution?", core::Answer::No);
  run.EmergencyStop();
  EXPECT_FALSE(run.Running());
  EXPECT_TRUE(prompts.Done());
}
