// A whole TESKA assembled headless by the session, against the simulated cell:
// what a run reaches (robot programs, trace, printer, the devices' stops) and
// how a failing port leaves the cell.
#include "session/Session.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/DeviceKinds.h"
#include "core/Workcell.h"
#include "hardware/IoLayer.h"
#include "hardware/RobotStatus.h"
#include "language/Interpreter.h"
#include "robots/RobotProgramEditor.h"
#include "session/RunServices.h"
#include "session/SessionFixture.h"
#include "session/TraceLog.h"

using namespace teska;
using namespace teska::testing;
using hardware::SimulatedUsbModules;
namespace st = hardware::status;

// Positions are looked up by name in the robot window's program lines, with the empty middle line
// between HOME and PICK, and StartRun's check must accept a move through both.
TEST_F(SessionTest, MoveThroughTwoNamedPositionsOfTheRobotProgramPassesTheCheck) {
  Start("", hardware::UsbBackend::Absent);
  const int corvin = Install(core::kind::kCorvin, 0);
  // A reference dynamic_cast throws std::bad_cast if the first robot window is not a
  // RobotProgramEditor, so the test stops there rather than reading a wrong type.
  auto& program = dynamic_cast<robots::RobotProgramEditor&>(*Cell().RobotWindows[0]);
  program.SetLines({{"HOME", 0, {}}, {"", 0, {}}, {"PICK", 0, {}}});
  SetMain({Line(language::Stmt::Move, {std::to_string(corvin), "HOME", "PICK"},
                "MOve CORVIN through position HOME to position PICK")});
  const bool started = Run().StartRun(false);
  // The check's own message is streamed out only when the check fails.
  EXPECT_TRUE(Run().LastCheck().Passed) << Run().LastCheck().Message;
  EXPECT_TRUE(started);
  Run().EndRun();
}

// With tracing on (-1) and later off (0), the trace gets three lines: PRint, Set Flag 1 and the
// TRace OFF statement itself; TRace ON and Set Flag 2 are not traced.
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
  // The trace window took the lines, and the trace file beside teska.ini.
  EXPECT_TRUE(m_session->Trace().Loaded());
  ASSERT_EQ(m_session->Trace().Entries().size(), 3U);
  // The subroutine name is padded to sixteen columns between commas, so "Main" is followed by
  // thirteen spaces.
  EXPECT_NE(m_session->Trace().Entries()[0].find(",Main             ,PRint FIRST PART"), std::string::npos);
  std::ifstream file(m_folder.Path() / "Teska3.trc", std::ios::binary);
  std::string first;
  // The file's lines end in CR LF; getline strips only the LF, so the expected line carries a
  // trailing "\r".
  std::getline(file, first);
  EXPECT_EQ(first, m_session->Trace().Entries()[0] + "\r");
  EXPECT_EQ(m_printer.Lines, (std::vector<std::string>{"FIRST PART"}));
  EXPECT_EQ(m_printer.Jobs, 1);  // the page is finished with the run
}

TEST_F(SessionTest, EndingARunStopsEveryOspraneAndOspranePlus) {
  // The Osprane and the OspranePlus go into slots 1 and 2; the Corvin in slot 0 is never
  // installed.
  Start("1:Corvin,2:Osprane,3:Osprane");
  Install(core::kind::kOsprane, 1);
  Install(core::kind::kOspranePlus, 2);
  SetMain({Wait(30)});
  // The arm on the slide does not answer, so the run is offline; its stop
  // still goes out.
  ASSERT_TRUE(Run().StartRun(false));
  Run().Tick();
  Run().EndRun();
  // After EndRun each machine has received exactly one command byte, and both machine types
  // receive the same one.
  EXPECT_EQ(Modules().Osprane(1)->Commands(), (std::vector<std::uint8_t>{46}));
  EXPECT_EQ(Modules().Osprane(2)->Commands(), (std::vector<std::uint8_t>{46}));
}

TEST_F(SessionTest, EmergencyStopAnsweredNoAbortsTheRunAndStopsTheOsprane) {
  Start("1:Corvin,2:Osprane");
  Install(core::kind::kOsprane, 1);
  SetMain({Wait(30)});
  StartOnline();
  Run().Tick();
  // The answer must be queued before EmergencyStop, because ScriptedPrompts fails the test on any
  // prompt it was not told to expect.
  m_prompts.Expect("Emergency stop, Continue execution?", core::Answer::No);
  Run().EmergencyStop();
  EXPECT_FALSE(Run().Running());
  // The byte after 8 is the same one EndRun sends, so answering No ends the run as EndRun does.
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
    // Each tick and each input read must leave the output latch unchanged.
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
  // Each of the first six status words is set 8 above the word ten places later; the status is
  // then stored and sent as the arm's targets.
  for (std::size_t i = 0; i < 6; ++i) s[i] = static_cast<std::int16_t>(s[10 + i] + 8);
  m_session->Io().StoreRobotStatus(static_cast<std::int16_t>(corvin), s);
  m_session->Io().SendRobotTargets(static_cast<std::int16_t>(corvin), s);

  SetMain({Wait(30)});
  StartOnline();
  Run().Tick();
  // Going online sent the robot window's line; that is what the arm is told.
  std::array<std::uint8_t, 6> commanded{};
  // These are the targets after going online; the failure below must not change them.
  for (int i = 0; i < 6; ++i) commanded[static_cast<std::size_t>(i)] = Modules().Corvin(0)->Target(i);
  bool runningWhenTold = true;
  // The run's state is recorded at the moment the failure box appears, to show that the run had
  // already ended.
  m_prompts.WhenShown = [&](std::string_view) { runningWhenTold = Run().Running(); };
  m_prompts.Expect("Inp failed\n\nTESKA will continue OFFLINE");
  // Only the next port read fails, and it fails with -1.
  Modules().FailNext(SimulatedUsbModules::Op::ReadPort, -1);
  // A failed read yields no value rather than a number.
  EXPECT_EQ(Run().Devices().ReadInput(corvin, 2), std::nullopt);
  EXPECT_FALSE(runningWhenTold);
  EXPECT_FALSE(Run().Running());
  EXPECT_EQ(m_session->Io().Online(), 0);
  // The Osprane's first command is the same byte EndRun sends.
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
  // The failed read comes before the question, so the "Inp failed" box is queued first.
  Modules().FailNext(SimulatedUsbModules::Op::ReadPort, -1);
  m_prompts.Expect("Inp failed\n\nTESKA will continue OFFLINE");
  m_prompts.Expect("Emergency stop, Continue execution?", core::Answer::No);
  Run().EmergencyStop();
  EXPECT_FALSE(Run().Running());
  // None of the values the failed reads produced reach the Corvin's targets.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Modules().Corvin(0)->Target(i), before[static_cast<std::size_t>(i)]);
  (void)corvin;
}

TEST_F(SessionTest, GoingOnlineTellsTheMachinesAndHaltsConveyorsAndGauges) {
  Start("1:Osprane");
  const int osprane = Install(core::kind::kOsprane, 0);
  const int mill = Install(core::kind::kQuarnMill, 2);
  // The arm's controller has answered its window: its lines pulse as an Osprane's.
  hardware::RobotStatus s{};
  // Only the controller kind is set; every other status word stays zero.
  s[st::kControllerKind] = core::kind::kOsprane;
  m_session->Io().StoreRobotStatus(static_cast<std::int16_t>(osprane), s);
  // A conveyor whose Stop is the arm's output 5, a width gauge opened by output 6.
  const auto wire = [&](std::int16_t kind, int slot, std::int16_t line) {
    core::SubDevice d{kind, {}, {}};
    // The connection stores the device index plus one, not the index that Install returned.
    d.ConnDevice[static_cast<std::size_t>(slot)] = static_cast<std::int16_t>(osprane + 1);
    d.ConnLine[static_cast<std::size_t>(slot)] = line;
    Cell().SubDevices.push_back(d);
  };
  wire(core::subkind::kConveyor, 1, 5);
  wire(core::subkind::kAnalogWidthGauge, 0, 6);
  SetMain({Wait(30)});
  StartOnline();
  // Going online pulses each wired line exactly once.
  EXPECT_EQ(Modules().Osprane(0)->PulsesOnLine(5), 1);
  EXPECT_EQ(Modules().Osprane(0)->PulsesOnLine(6), 1);
  const auto& commands = m_session->Hardware().Machines().Commands();
  ASSERT_FALSE(commands.empty());
  // The first machine command is addressed to the mill's device number.
  EXPECT_EQ(commands.front(), (hardware::SimulatedMachine::Command{static_cast<std::int16_t>(mill), 80, 52}));
  Run().EndRun();
}
