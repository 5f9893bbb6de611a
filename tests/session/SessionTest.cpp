// A whole TESKA assembled headless by the session, against the simulated cell:
// what a run reaches (robot programs, trace, printer, the devices' stops) and
// how a failing port leaves the cell.
#include "session/Session.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Clock.h"
#include "core/DeviceKinds.h"
#include "core/EventPump.h"
#include "core/Workcell.h"
#include "hardware/IoLayer.h"
#include "hardware/RobotStatus.h"
#include "hardware/SimulatedUsbModules.h"
#include "language/Interpreter.h"
#include "language/SubroutineEditor.h"
#include "robots/RobotProgramEditor.h"
#include "session/HeadlessServices.h"
#include "session/RunServices.h"
#include "support/ScriptedPrompts.h"
#include "support/TempFolder.h"

using namespace teska;
using hardware::SimulatedUsbModules;
using language::StatementLine;
namespace st = hardware::status;

namespace {

class RecordingPrinter : public core::Printer {
 public:
  void Print(int, std::string_view text) override { m_line += text; }
  void EndLine() override { Lines.push_back(std::exchange(m_line, {})); }
  void SetBold(bool) override {}
  bool Bold() const override { return false; }
  void SetUnderline(bool) override {}
  void NewPage() override {}
  void EndJob() override { ++Jobs; }
  std::vector<std::string> Lines;
  int Jobs = 0;

 private:
  std::string m_line;
};

StatementLine Line(language::Stmt statement, std::vector<std::string> fields, std::string text) {
  StatementLine line;
  line.Statement = language::StatementIndex(statement);
  for (std::size_t i = 0; i < fields.size(); ++i) line.Field(static_cast<int>(i) + 1) = fields[i];
  line.Text = std::move(text);
  return line;
}

StatementLine Wait(int seconds) {
  return Line(language::Stmt::Wait, {std::to_string(seconds)}, "WAit " + std::to_string(seconds));
}

// The run's fake time, whose monotonic milliseconds also step on each reading
// so that the modules' one-second speed test at start-up ends soon.
class RunClock : public core::FakeClock {
 public:
  using core::FakeClock::FakeClock;
  std::int64_t MonotonicMs() const override { return m_ms += 10; }

 private:
  mutable std::int64_t m_ms = 0;
};

class SessionTest : public ::testing::Test {
 protected:
  // A session with the simulated modules of the settings ("1:Corvin,…").
  void Start(const std::string& modules, hardware::UsbBackend backend = hardware::UsbBackend::Simulated) {
    core::IniFile ini(m_folder.Path() / "teska.ini");
    ini.WriteText("System", "SimulatedModules", modules);
    m_session = std::make_unique<session::Session>(
        session::SessionServices{m_prompts, m_clock, m_printer, m_keys, m_events, m_views},
        session::SessionOptions{m_folder.Path(), backend, {}});
    for (std::size_t i = 0; i < static_cast<std::size_t>(std::count(modules.begin(), modules.end(), ':'));
         ++i) {
      m_prompts.ExpectStartingWith("QUSB-" + std::to_string(i) + "  is connected.");
    }
    m_session->StartHardware();
    ASSERT_TRUE(m_prompts.Done());
    Cell().EnsureMainSubroutine();
  }
  core::Workcell& Cell() { return m_session->Cell(); }
  language::Interpreter& Run() { return m_session->Run(); }
  SimulatedUsbModules& Modules() { return *m_session->Hardware().Simulated(); }
  int Install(std::int16_t kind, std::int16_t address) {
    Cell().PendingAddress = address;
    int entry = -1;
    EXPECT_TRUE(Cell().InstallDevice(kind, entry));
    return entry;
  }
  void SetMain(std::vector<StatementLine> lines) {
    lines.emplace_back();
    dynamic_cast<language::SubroutineEditor&>(*Cell().SubroutineWindows[0]).SetLines(std::move(lines));
  }
  void StartOnline() {
    m_prompts.Expect("OK to execute online", core::Answer::Yes);
    ASSERT_TRUE(Run().StartRun(false));
    ASSERT_TRUE(Run().RunOnline());
  }
  void TickUntilEnded(int maxTicks = 100) {
    for (int i = 0; i < maxTicks && Run().Running(); ++i) {
      Run().Tick();
      m_clock.Advance(0.1);
    }
  }

  teska::testing::TempFolder m_folder;
  teska::testing::ScriptedPrompts m_prompts;
  RunClock m_clock{8 * 3600.0};
  RecordingPrinter m_printer;
  session::NoKeystrokes m_keys;
  core::NoOtherEvents m_events;
  session::NoViews m_views;
  std::unique_ptr<session::Session> m_session;
};

}  // namespace

TEST_F(SessionTest, MoveThroughTwoNamedPositionsOfTheRobotProgramPassesTheCheck) {
  Start("", hardware::UsbBackend::Absent);
  const int corvin = Install(core::kind::kCorvin, 0);
  auto& program = dynamic_cast<robots::RobotProgramEditor&>(*Cell().RobotWindows[0]);
  program.SetLines({{"HOME", 0, {}}, {"", 0, {}}, {"PICK", 0, {}}});
  SetMain({Line(language::Stmt::Move, {std::to_string(corvin), "HOME", "PICK"},
                "MOve CORVIN through position HOME to position PICK")});
  const bool started = Run().StartRun(false);
  EXPECT_TRUE(Run().LastCheck().Passed) << Run().LastCheck().Message;
  EXPECT_TRUE(started);
  Run().EndRun();
}

TEST_F(SessionTest, TraceAndPrintReachTheirSinks) {
  Start("", hardware::UsbBackend::Absent);
  SetMain({Line(language::Stmt::Trace, {"-1"}, "TRace ON"),
           Line(language::Stmt::Print, {"FIRST PART"}, "PRint FIRST PART"),
           Line(language::Stmt::SetFlag, {"1"}, "Set Flag 1"),
           Line(language::Stmt::Trace, {"0"}, "TRace OFF"),
           Line(language::Stmt::SetFlag, {"2"}, "Set Flag 2")});
  ASSERT_TRUE(Run().StartRun(false));
  TickUntilEnded();
  EXPECT_FALSE(Run().Running());
  EXPECT_EQ(Run().LastFailure(), "");
  const auto& trace = m_session->Trace().Lines();
  ASSERT_EQ(trace.size(), 3u);
  EXPECT_EQ(trace[0].Text, "PRint FIRST PART");
  EXPECT_EQ(trace[2].Text, "TRace OFF");
  EXPECT_EQ(m_printer.Lines, (std::vector<std::string>{"FIRST PART"}));
  EXPECT_EQ(m_printer.Jobs, 1);  // the page is finished with the run
}

TEST_F(SessionTest, EndingARunStopsEveryOspraneAndOspranePlus) {
  Start("1:Corvin,2:Osprane,3:Osprane");
  Install(core::kind::kOsprane, 1);
  Install(core::kind::kOspranePlus, 2);
  SetMain({Wait(30)});
  // The arm on the slide does not answer, so the run is offline; its stop
  // still goes out.
  ASSERT_TRUE(Run().StartRun(false));
  Run().Tick();
  Run().EndRun();
  EXPECT_EQ(Modules().Osprane(1)->Commands(), (std::vector<std::uint8_t>{46}));
  EXPECT_EQ(Modules().Osprane(2)->Commands(), (std::vector<std::uint8_t>{46}));
}

TEST_F(SessionTest, EmergencyStopAnsweredNoAbortsTheRunAndStopsTheOsprane) {
  Start("1:Corvin,2:Osprane");
  Install(core::kind::kOsprane, 1);
  SetMain({Wait(30)});
  StartOnline();
  Run().Tick();
  m_prompts.Expect("Emergency stop, Continue execution?", core::Answer::No);
  Run().EmergencyStop();
  EXPECT_FALSE(Run().Running());
  EXPECT_EQ(Modules().Osprane(1)->Commands(), (std::vector<std::uint8_t>{8, 46}));
  EXPECT_TRUE(m_prompts.Done());
}

TEST_F(SessionTest, ReadingInputsDuringARunLeavesTheOutputsAsTheyWere) {
  Start("1:Corvin");
  const int corvin = Install(core::kind::kCorvin, 0);
  m_session->Io().SetDeviceOutput(static_cast<std::int16_t>(corvin), 3, 1);
  ASSERT_EQ(Modules().Corvin(0)->OutputLatch(), 8);
  SetMain({Wait(30)});
  StartOnline();
  for (int i = 0; i < 3; ++i) {
    Run().Tick();
    EXPECT_EQ(Run().Devices().ReadInput(corvin, 2), 0);
  }
  EXPECT_EQ(Modules().Corvin(0)->OutputLatch(), 8);
  Run().EndRun();
}

TEST_F(SessionTest, PortFailureDuringARunEndsItFirstThenGoesOffline) {
  Start("1:Corvin,2:Osprane");
  const int corvin = Install(core::kind::kCorvin, 0);
  Install(core::kind::kOsprane, 1);
  // The arm is on its way to what it was last commanded.
  hardware::RobotStatus s{};
  m_session->Io().ReadRobotStatus(static_cast<std::int16_t>(corvin), s);
  for (std::size_t i = 0; i < 6; ++i) s[i] = static_cast<std::int16_t>(s[10 + i] + 40);
  m_session->Io().StoreRobotStatus(static_cast<std::int16_t>(corvin), s);
  m_session->Io().SendRobotTargets(static_cast<std::int16_t>(corvin), s);
  std::array<std::uint8_t, 6> commanded{};
  for (int i = 0; i < 6; ++i) commanded[static_cast<std::size_t>(i)] = Modules().Corvin(0)->Target(i);

  SetMain({Wait(30)});
  StartOnline();
  Run().Tick();
  bool runningWhenTold = true;
  m_prompts.WhenShown = [&](std::string_view) { runningWhenTold = Run().Running(); };
  m_prompts.Expect("Inp failed\n\nTESKA will continue OFFLINE");
  Modules().FailNext(SimulatedUsbModules::Op::ReadPort, -1);
  EXPECT_EQ(Run().Devices().ReadInput(corvin, 2), std::nullopt);
  EXPECT_FALSE(runningWhenTold);
  EXPECT_FALSE(Run().Running());
  EXPECT_EQ(m_session->Io().Online(), 0);
  EXPECT_EQ(Modules().Osprane(1)->Commands().front(), 46);
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(Modules().Corvin(0)->Target(i), commanded[static_cast<std::size_t>(i)]);
  EXPECT_TRUE(m_prompts.Done());
}

TEST_F(SessionTest, EmergencyStopWithFailingReadsSendsTheCorvinNothingItRead) {
  Start("1:Corvin");
  const int corvin = Install(core::kind::kCorvin, 0);
  SetMain({Wait(30)});
  StartOnline();
  Run().Tick();
  std::array<std::uint8_t, 6> before{};
  for (int i = 0; i < 6; ++i) before[static_cast<std::size_t>(i)] = Modules().Corvin(0)->Target(i);
  Modules().FailNext(SimulatedUsbModules::Op::ReadPort, -1);
  m_prompts.Expect("Inp failed\n\nTESKA will continue OFFLINE");
  m_prompts.Expect("Emergency stop, Continue execution?", core::Answer::No);
  Run().EmergencyStop();
  EXPECT_FALSE(Run().Running());
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Modules().Corvin(0)->Target(i), before[static_cast<std::size_t>(i)]);
  (void)corvin;
}

TEST_F(SessionTest, GoingOnlineTellsTheMachinesAndHaltsConveyorsAndGauges) {
  Start("1:Osprane");
  const int osprane = Install(core::kind::kOsprane, 0);
  const int mill = Install(core::kind::kQuarnMill, 2);
  // The arm's controller has answered its window: its lines pulse as an Osprane's.
  hardware::RobotStatus s{};
  s[st::kControllerKind] = core::kind::kOsprane;
  m_session->Io().StoreRobotStatus(static_cast<std::int16_t>(osprane), s);
  // A conveyor whose Stop is the arm's output 5, a width gauge opened by output 6.
  const auto wire = [&](std::int16_t kind, int slot, std::int16_t line) {
    core::SubDevice d{kind, {}, {}};
    d.ConnDevice[static_cast<std::size_t>(slot)] = static_cast<std::int16_t>(osprane + 1);
    d.ConnLine[static_cast<std::size_t>(slot)] = line;
    Cell().SubDevices.push_back(d);
  };
  wire(core::subkind::kConveyor, 1, 5);
  wire(core::subkind::kAnalogWidthGauge, 0, 6);
  SetMain({Wait(30)});
  StartOnline();
  EXPECT_EQ(Modules().Osprane(0)->PulsesOnLine(5), 1);
  EXPECT_EQ(Modules().Osprane(0)->PulsesOnLine(6), 1);
  const auto& commands = m_session->Hardware().Machines().Commands();
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands.front(), (hardware::SimulatedMachine::Command{static_cast<std::int16_t>(mill), 80, 52}));
  Run().EndRun();
}
