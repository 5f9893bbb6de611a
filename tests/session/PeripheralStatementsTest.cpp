// The peripheral and device statements run by the session's interpreter on
// the simulated cell: their timed phases on the fake clock, the offline rules,
// the conditions of the device IFs, robot moves and CNC program starts.
#include "session/PeripheralStatements.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cnc/CncProgramEditor.h"
#include "core/BinaryIo.h"
#include "core/DeviceKinds.h"
#include "hardware/SimulatedControllers.h"
#include "robots/RobotProgramEditor.h"
#include "session/Peripherals.h"
#include "session/RunServices.h"
#include "session/SessionFixture.h"

using namespace teska;
using namespace teska::testing;
using language::Stmt;
namespace sub = core::subkind;

namespace {

// Turns a number into statement field text.
std::string N(int n) { return std::to_string(n); }

class PeripheralStatementsTest : public SessionTest {
 protected:
  // A Corvin (device 0) and an Osprane (device 1) that answer, and a run of
  // Main that goes online.
  void StartCell() {
    Start("1:Corvin,2:Osprane");
    m_corvin = Install(core::kind::kCorvin, 0);
    m_osprane = Install(core::kind::kOsprane, 1);
    StoreController(m_corvin, core::kind::kCorvin);
    StoreController(m_osprane, core::kind::kOsprane);
  }
  // The simulated modules are looked up by module number: the Osprane as 1 and the Corvin as 0.
  hardware::SimulatedOsprane& Osprane() { return *Modules().Osprane(1); }
  hardware::SimulatedCorvin& Corvin() { return *Modules().Corvin(0); }
  // Any nonzero value counts as set, so both -1 and 1 read as true.
  bool Flag(int n) { return Run().Tables().Flags[static_cast<std::size_t>(n)].Value != 0; }
  // An IF block around "Set Flag 1".
  std::vector<StatementLine> IfBlock(StatementLine condition) {
    // Flag 1 ends set only if the condition holds, so a test reads the condition's result from
    // Flag(1). The bounds loops below depend on flag 1 starting clear on each run.
    return {std::move(condition), Line(Stmt::SetFlag, {"1"}, "Set Flag 1"), Line(Stmt::EndIf, {}, "End If")};
  }

  int m_corvin = 0;
  int m_osprane = 0;
};

TEST_F(PeripheralStatementsTest, SerialConveyorMoveWaitsForTheWholeDistanceAt18MmASecond) {
  StartCell();
  Wire(sub::kConveyor, {{3, {m_osprane, 3}}});
  SetMain({Line(Stmt::MoveConveyor, {"1", "1500"}, "Move Conveyor 1 1500"), Line(Stmt::SetFlag, {"1"}, "")});
  StartOnline();
  TickFor(82.5);
  EXPECT_TRUE(Run().Running());
  EXPECT_EQ(Run().CurrentLine(0), 1);
  TickFor(1.5);
  EXPECT_FALSE(Run().Running());
  EXPECT_TRUE(Flag(1));
  EXPECT_EQ(Run().LastFailure(), "");
}

TEST_F(PeripheralStatementsTest, ConveyorFailuresEndTheRunWithTheOperationsMessageOnce) {
  StartCell();
  // Wiring both connection 0 and connection 3 is the combination this message names.
  Wire(sub::kConveyor, {{0, {m_osprane, 0}}, {3, {m_osprane, 3}}});
  SetMain({Line(Stmt::StartConveyor, {"1"}, "Start Conveyor 1")});
  StartOnline();
  m_prompts.Expect("Conveyor 1 Start and Serial connected");
  TickUntilEnded();
  // The message is shown once, through the prompt, and the same text is kept as the run's failure.
  EXPECT_EQ(Run().LastFailure(), "Conveyor 1 Start and Serial connected");
  EXPECT_TRUE(m_prompts.Done());
}

TEST_F(PeripheralStatementsTest, MoveIndexTableFromAnUnknownPositionHomesThenTurns) {
  StartCell();
  Wire(sub::kIndexTable, {{0, {m_osprane, 0}}, {2, {m_osprane, 2}}});
  SetMain({Line(Stmt::MoveIndexTable, {"1", "90"}, "Move index Table 1 to 90 degrees")});
  StartOnline();
  Run().Tick();
  EXPECT_EQ(Osprane().PulsesOnLine(0), 1);  // started toward zero
  TickFor(19.5);
  EXPECT_EQ(Osprane().PulsesOnLine(2), 0);
  TickUntilEnded(30);
  // 720 pulses for 90 degrees, eight pulses a degree, and all of them come only after the homing.
  EXPECT_EQ(Osprane().PulsesOnLine(2), 720);
  EXPECT_EQ(Run().LastFailure(), "");
}

TEST_F(PeripheralStatementsTest, TimedStatementsFinishAtOnceOffline) {
  Start("", hardware::UsbBackend::Absent);
  const int corvin = Install(core::kind::kCorvin, 0);
  Wire(sub::kConveyor, {{3, {corvin, 3}}});
  Wire(sub::kIndexTable, {{2, {corvin, 2}}});
  Wire(sub::kDigitalSensor, {{0, {corvin, 2}}});
  Wire(sub::kAnalogWidthGauge, {{2, {corvin, 0}}});
  // A fixed random value makes the offline gauge reading repeatable.
  m_random.Set({0.25});
  SetMain({Line(Stmt::MoveConveyor, {"1", "1500"}, ""), Line(Stmt::MoveIndexTable, {"1", "90"}, ""),
           Line(Stmt::IncrementIndexTable, {"1", "45"}, ""),
           Line(Stmt::WaitUntilDigitalSensor, {"1", "0"}, ""), Line(Stmt::GaugeWidth, {"1"}, ""),
           Line(Stmt::SetFlag, {"1"}, "")});
  ASSERT_TRUE(Run().StartRun(false));
  ASSERT_FALSE(Run().RunOnline());
  TickUntilEnded(8);  // one tick a statement
  EXPECT_FALSE(Run().Running());
  EXPECT_TRUE(Flag(1));
  EXPECT_EQ(Run().Tables().WidthGauges.at(0).Reading, 1024);  // 4096 x 0.25: simulated
}

TEST_F(PeripheralStatementsTest, DigitalHeightGaugeCalibratesThenMeasures) {
  StartCell();
  const int gauge =
      Wire(sub::kDigitalHeightGauge, {{0, {m_corvin, 0}}, {1, {m_corvin, 1}}, {2, {m_corvin, 2}}});
  (void)gauge;
  std::vector<StatementLine> main = {Line(Stmt::CalibrateHeightGauge, {"1"}, ""),
                                     Line(Stmt::GaugeHeight, {"1"}, "")};
  for (StatementLine& l : IfBlock(Line(Stmt::IfHeightGauge, {"1", "25.15", "25.15", ""}, "")))
    main.push_back(l);
  SetMain(main);
  StartOnline();
  // Each read: Out comes on when started, goes off when the count is ready.
  for (const std::uint16_t count : {1000, 500}) {
    Corvin().SetInputLine(2, true);
    Run().Tick();
    Run().Tick();  // not ready yet
    Corvin().SetInputLine(2, false);
    // The count the gauge reports for this read: 1000 for the calibration, then 500 for the
    // measurement.
    Corvin().AttachGauge(1, static_cast<std::uint16_t>(0xA000 | count));
    Run().Tick();
  }
  const language::GaugeEntry& entry = Run().Tables().HeightGauges.at(0);
  EXPECT_NEAR(entry.Stroke, 50.3, 1e-4);
  // 25.15 is exactly half the 50.3 stroke, just as the second count is half the first.
  EXPECT_NEAR(entry.Reading, 25.15, 1e-4);
  TickUntilEnded(5);
  // Both bounds equal the reading, so the test holds only because both bounds are included.
  EXPECT_TRUE(Flag(1));  // both bounds hold
  EXPECT_EQ(Run().LastFailure(), "");
}

TEST_F(PeripheralStatementsTest, AnalogWidthGaugeClosesReadsAndOpensOverTwelveSeconds) {
  StartCell();
  Wire(sub::kAnalogWidthGauge, {{0, {m_osprane, 5}}, {1, {m_osprane, 6}}, {2, {m_osprane, 0}}});
  Osprane().SetAnalogInput(0, 300);
  SetMain({Line(Stmt::GaugeWidth, {"1"}, "")});
  StartOnline();
  const int opened = Osprane().PulsesOnLine(5);
  const double began = m_clock.SecondsSinceMidnight();
  TickUntilEnded(200);
  // The statement closes the gauge, reads and opens it again in about 12.5 s of fake time, within
  // a second either way.
  EXPECT_NEAR(m_clock.SecondsSinceMidnight() - began, 12.5, 1.0);
  EXPECT_EQ(Osprane().PulsesOnLine(6), 1);
  EXPECT_EQ(Osprane().PulsesOnLine(5), opened + 2);  // the statement, then the end of the run
  EXPECT_EQ(Run().Tables().WidthGauges.at(0).Reading, 300);
}

// A sensor value and whether IF Analog Sensor should count it as inside the bounds.
struct Bound {
  int Value;
  bool Inside;
};

TEST_F(PeripheralStatementsTest, AnalogSensorBoundsAreExcluded) {
  StartCell();
  Wire(sub::kAnalogSensor, {{0, {m_osprane, 0}}});
  SetMain(IfBlock(Line(Stmt::IfAnalogSensor, {"1", "100", "200", ""}, "")));
  for (const Bound b :
       {Bound{99, false}, Bound{100, false}, Bound{101, true}, Bound{199, true}, Bound{200, false}}) {
    SCOPED_TRACE(b.Value);
    Osprane().SetAnalogInput(0, b.Value);
    StartOnline();
    TickUntilEnded();
    EXPECT_EQ(Flag(1), b.Inside);
  }
}

TEST_F(PeripheralStatementsTest, GaugeAndAxisBoundsAreIncluded) {
  StartCell();
  Wire(sub::kAnalogWidthGauge, {{0, {m_osprane, 5}}, {1, {m_osprane, 6}}, {2, {m_osprane, 1}}});
  Osprane().SetAnalogInput(1, 1024);
  Corvin().PlaceAxis(2, 100);
  // The Corvin's window holds the arm where it stands.
  auto& corvinWindow = dynamic_cast<robots::RobotProgramEditor&>(*Cell().RobotWindows[0]);
  corvinWindow.SelectCell(1, 3);
  corvinWindow.SetCurrentValue(100);
  struct Case {
    StatementLine Condition;
    bool Inside;
  };
  // The gauge reads 1024 and axis 2 stands at 100. Each case is inside only when both of its
  // bounds include that value.
  const std::vector<Case> cases = {
      {Line(Stmt::IfWidthGauge, {"1", "1024", "1024", ""}, ""), true},
      {Line(Stmt::IfWidthGauge, {"1", "1025", "2000", ""}, ""), false},
      {Line(Stmt::IfWidthGauge, {"1", "0", "1023", ""}, ""), false},
      {Line(Stmt::IfAxis, {N(0), "2", "100", "100", ""}, ""), true},
      {Line(Stmt::IfAxis, {N(0), "2", "90", "99", ""}, ""), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Condition.Field1 + " " + c.Condition.Field3);
    std::vector<StatementLine> main;
    // The IF tests the gauge's last reading: it is read first.
    if (language::StmtOf(c.Condition) == Stmt::IfWidthGauge)
      main.push_back(Line(Stmt::GaugeWidth, {"1"}, ""));
    for (StatementLine& l : IfBlock(c.Condition)) main.push_back(l);
    SetMain(main);
    StartOnline();
    TickUntilEnded(200);
    EXPECT_EQ(Flag(1), c.Inside);
  }
}

TEST_F(PeripheralStatementsTest, DigitalSensorWaitsOnlineAndReadsOneWhenUnconnected) {
  StartCell();
  Wire(sub::kDigitalSensor, {{0, {m_corvin, 4}}});
  // Sensor 2 is wired to nothing, yet IF Digital Sensor 2 = 1 still holds.
  Wire(sub::kDigitalSensor, {});
  std::vector<StatementLine> main = {Line(Stmt::WaitUntilDigitalSensor, {"1", "1"}, "")};
  for (StatementLine& l : IfBlock(Line(Stmt::IfDigitalSensor, {"2", "1", ""}, ""))) main.push_back(l);
  SetMain(main);
  StartOnline();
  TickFor(1);
  EXPECT_EQ(Run().CurrentLine(0), 1);
  Corvin().SetInputLine(4, true);
  TickUntilEnded();
  EXPECT_TRUE(Flag(1));
}

TEST_F(PeripheralStatementsTest, SetOutputOneSetsLineZero) {
  StartCell();
  SetMain({Line(Stmt::SetOutput, {N(m_corvin), "1"}, ""), Line(Stmt::SetOutput, {N(m_corvin), "8"}, ""),
           Line(Stmt::ResetOutput, {N(m_corvin), "8"}, "")});
  StartOnline();
  Run().Tick();
  // Output n is bit n − 1 of the latch: output 1 is 0x01, output 8 adds 0x80 to make 0x81, and
  // resetting 8 clears it again.
  EXPECT_EQ(Corvin().OutputLatch(), 0x01);
  Run().Tick();
  EXPECT_EQ(Corvin().OutputLatch(), 0x81);
  TickUntilEnded();
  EXPECT_EQ(Corvin().OutputLatch(), 0x01);
}

TEST_F(PeripheralStatementsTest, APortThatKeepsFailingDuringAGaugeReadEndsTheRunOnce) {
  StartCell();
  Wire(sub::kDigitalWidthGauge, {{0, {m_corvin, 0}}, {1, {m_corvin, 1}}, {2, {m_corvin, 2}}});
  SetMain({Line(Stmt::CalibrateWidthGauge, {"1"}, ""), Line(Stmt::SetOutput, {N(m_corvin), "5"}, "")});
  StartOnline();
  // The next ReadPort fails with -1 and keeps failing, as the test's name says. This happens
  // during the calibration that follows going online.
  Modules().FailNext(hardware::SimulatedUsbModules::Op::ReadPort, -1);
  m_prompts.Expect("Inp failed\n\nTESKA will continue OFFLINE");
  TickUntilEnded();
  EXPECT_FALSE(Run().Running());
  EXPECT_EQ(m_session->Io().Online(), 0);
  // Output 5 is bit 4, 0x10, and it stays clear.
  EXPECT_EQ(Corvin().OutputLatch() & 0x10, 0);  // the line after the gauge never ran
  EXPECT_TRUE(m_prompts.Done());
}

// --- Robot moves ---------------------------------------------------------------

class MoveTest : public PeripheralStatementsTest {
 protected:
  // An offline cell: a Corvin without module, its program of four positions
  // on lines 1, 3, 4 and 5, the last one running on to line 6.
  void StartRobot() {
    // There is no module here, so the run stays offline and every move is timed by the program's
    // window alone.
    Start("", hardware::UsbBackend::Absent);
    m_corvin = Install(core::kind::kCorvin, 0);
    Program().SetLines(
        {{"HOME", 0, {}}, {"", 0, {}}, {"PICK", 0, {}}, {"DROP", 0, {}}, {"PARK", 0, {}}, {"", 0, {}}});
  }
  robots::RobotProgramEditor& Program() {
    return dynamic_cast<robots::RobotProgramEditor&>(*Cell().RobotWindows[0]);
  }
  // The fields are the device, the start position and the end position. An empty end is allowed.
  StatementLine Move(const std::string& from, const std::string& to) {
    return Line(Stmt::Move, {N(m_corvin), from, to}, "MOve");
  }
  std::vector<StatementLine> Loop(const std::string& letter, int from, int to,
                                  std::vector<StatementLine> body) {
    // Wraps the body in For and Next on the given letter, running from `from` to `to`.
    body.insert(body.begin(), Line(Stmt::For, {letter, N(from), N(to)}, ""));
    body.push_back(Line(Stmt::Next, {letter}, ""));
    return body;
  }
};

TEST_F(MoveTest, MoveStepsThroughItsLinesAndWaitsForTheEnd) {
  StartRobot();
  SetMain({Move("HOME", "PICK")});  // lines 1..3
  ASSERT_TRUE(Run().StartRun(false));
  ASSERT_FALSE(Run().RunOnline());
  Run().Tick();
  EXPECT_EQ(Cell().Devices[0].RunMode, 1);
  EXPECT_EQ(Cell().Devices[0].RunLine, 3);
  EXPECT_EQ(Program().CurrentLine(), 1);
  TickUntilEnded();
  EXPECT_EQ(Run().LastFailure(), "");
  EXPECT_EQ(Program().CurrentLine(), 3);
  EXPECT_EQ(Cell().Devices[0].RunMode, 0);
}

TEST_F(MoveTest, LoopVariablePositionsAreFoundWhenTheLineRuns) {
  StartRobot();
  // A = 4 is PARK, through to the last line.
  SetMain(Loop("A", 1, 4, {Move("A", "")}));
  ASSERT_TRUE(Run().StartRun(false));
  TickUntilEnded(200);
  EXPECT_EQ(Run().LastFailure(), "");
  EXPECT_EQ(Program().CurrentLine(), 6);

  SetMain(Loop("A", 4, 5, {Move("A", "")}));
  m_prompts.Expect("Failed to find line 5");
  ASSERT_TRUE(Run().StartRun(false));
  TickUntilEnded(200);
  EXPECT_EQ(Run().LastFailure(), "Failed to find line 5");

  SetMain(Loop("B", 1, 1, Loop("A", 2, 2, {Move("A", "B")})));
  m_prompts.Expect("Start > Finish");
  ASSERT_TRUE(Run().StartRun(false));
  TickUntilEnded(200);
  EXPECT_EQ(Run().LastFailure(), "Start > Finish");
  EXPECT_TRUE(m_prompts.Done());
}

TEST_F(MoveTest, AnOnlineMoveDrivesTheArmThroughItsWindow) {
  Start("1:Corvin");
  m_corvin = Install(core::kind::kCorvin, 0);
  // Near where the simulated arm rests (128), so going online needs no
  // Manual Control.
  Program().SetLines({{"HOME", 0, {125, 125, 125, 125, 125, 0, 125, 128, 0, 0}},
                      {"PICK", 0, {100, 140, 130, 120, 120, 0, 120, 128, 0, 0}}});
  SetMain({Move("HOME", "PICK")});
  StartOnline();
  TickUntilEnded(400);
  EXPECT_EQ(Run().LastFailure(), "");
  EXPECT_EQ(Program().CurrentLine(), 2);
  EXPECT_EQ(Corvin().Target(0), 100);
  EXPECT_NEAR(Corvin().Actual(0), 100, 3);
  EXPECT_NEAR(Corvin().Actual(1), 140, 4);
  EXPECT_TRUE(m_prompts.Done());
}

// --- CNC machines ---------------------------------------------------------------

class CncTest : public PeripheralStatementsTest {
 protected:
  void StartMill() {
    Start("1:Corvin");
    // The mill is installed as device 2.
    m_mill = Install(core::kind::kQuarnMill, 2);
  }
  // Every command the simulated machines have received, in the order they were sent.
  const std::vector<hardware::SimulatedMachine::Command>& Commands() {
    return m_session->Hardware().Machines().Commands();
  }
  // A mill program file written by the mill's own window.
  std::string WriteProgram(const std::string& name) {
    // Writes "NCM", the file version and the window's section, which together make a file the mill
    // can load. The returned program name has no extension; the statement adds ".NCM" to it, as
    // the check on FileName shows.
    auto& editor = dynamic_cast<cnc::CncProgramEditor&>(*Cell().CncWindows[0]);
    core::BinaryWriter w;
    for (const char c : std::string("NCM")) {
      const auto b = static_cast<std::uint8_t>(c);
      w.WriteBytes(&b, 1);
    }
    w.WriteInt16(core::kFileVersion);
    editor.SaveSection(w);
    const auto path = m_folder.Path() / name;
    core::WriteFileAtomically(path, w.Data());
    return (m_folder.Path() / "PART").string();
  }

  int m_mill = 0;
};

TEST_F(CncTest, JogSendsTheCountsAndTheAxisCommand) {
  StartMill();
  SetMain({Line(Stmt::JogX, {N(m_mill), "-10"}, ""), Line(Stmt::JogZ, {N(m_mill), "2"}, "")});
  StartOnline();
  // Only the commands sent after this point are compared, so anything sent while going online does
  // not count.
  const std::size_t before = Commands().size();
  TickUntilEnded();
  using C = hardware::SimulatedMachine::Command;
  const auto d = static_cast<std::int16_t>(m_mill);
  const std::vector<C> sent(Commands().begin() + static_cast<std::ptrdiff_t>(before), Commands().end());
  EXPECT_EQ(sent,
            (std::vector<C>{{d, 110, 53}, {d, 111, 5}, {d, 80, 66}, {d, 110, 11}, {d, 111, 1}, {d, 80, 64}}));
}

TEST_F(CncTest, StartedProgramRunsUntilItHasEnded) {
  StartMill();
  const std::string program = WriteProgram("part.ncm");
  SetMain({Line(Stmt::StartProgram, {N(m_mill), program}, ""),
           Line(Stmt::WaitUntilProgramEnded, {N(m_mill)}, ""), Line(Stmt::SetFlag, {"1"}, "")});
  StartOnline();
  Run().Tick();
  EXPECT_EQ(Run().LastFailure(), "");
  EXPECT_EQ(Cell().CncMachines[0].FileName, program + ".NCM");
  EXPECT_EQ(Run().CurrentLine(0), 2);
  TickUntilEnded();
  EXPECT_TRUE(Flag(1));
  EXPECT_EQ(Run().LastFailure(), "");
}

TEST_F(CncTest, StartProgramFailsWhenTheMachineIsNotConnectedOrTheFileDoesNotLoad) {
  StartMill();
  const std::string program = WriteProgram("part.ncm");
  SetMain({Line(Stmt::StartProgram, {N(m_mill), program}, "")});
  StartOnline();
  // The machine stops answering once the run is online.
  m_session->Io().BindChannel(static_cast<std::int16_t>(m_mill), core::kind::kFree, 2);
  m_prompts.Expect("Cods up sending Mill program");
  TickUntilEnded();
  EXPECT_TRUE(m_prompts.Done());

  m_session->Io().BindChannel(static_cast<std::int16_t>(m_mill), core::kind::kQuarnMill, 2);
  // The file's header is not the one WriteProgram writes, so the load fails with the same message.
  core::WriteFileAtomically(m_folder.Path() / "part.ncm", core::Bytes{'N', 'C', 'L', 0x1F, 0x13});
  StartOnline();
  m_prompts.Expect("Cods up sending Mill program");
  TickUntilEnded();
  EXPECT_TRUE(m_prompts.Done());
}

// A machine that takes its program but never reports it running.
class SilentSender : public session::CncPrograms {
 public:
  // Load and Send both succeed, so the only failure left is the machine never reporting its
  // program running.
  bool Load(int, const std::string&) override { return true; }
  bool Send(int) override { return true; }
};

TEST_F(CncTest, AMachineThatDoesNotStartWithinThirtySecondsFailsTheStatement) {
  StartMill();
  const std::string program = WriteProgram("part.ncm");
  SilentSender sender;
  session::CellRobotPrograms programs(Cell());
  session::WindowRobotMotion motion(Cell());
  session::PeripheralStatements statements(
      Run(), {&m_session->Peripherals(), &m_session->Io(), &programs, &motion, &sender, &m_events});
  // Installs these statements on Run(), so StartProgram goes through the silent sender.
  statements.Install();
  SetMain({Line(Stmt::StartProgram, {N(m_mill), program}, "")});
  StartOnline();
  m_prompts.Expect("QUARN MILL did not start its program");
  Run().Tick();
  EXPECT_FALSE(Run().Running());
  EXPECT_TRUE(m_prompts.Done());
}

TEST_F(CncTest, ProgramStatesOfAMachineThatDoesNotAnswerAreFalse) {
  StartMill();
  std::vector<StatementLine> main;
  for (StatementLine& l : IfBlock(Line(Stmt::IfProgramEnded, {N(m_mill), ""}, ""))) main.push_back(l);
  SetMain(main);
  StartOnline();
  TickUntilEnded();
  // The mill answers and runs nothing, so IF Program Ended holds.
  EXPECT_TRUE(Flag(1));  // answering, nothing running: ended
  m_session->Io().BindChannel(static_cast<std::int16_t>(m_mill), core::kind::kFree, 2);
  // The second run starts directly, with no call to StartOnline, after the mill has stopped
  // answering.
  ASSERT_TRUE(Run().StartRun(false));
  TickUntilEnded();
  EXPECT_FALSE(Flag(1));
}

// --- A whole program -----------------------------------------------------------

TEST_F(PeripheralStatementsTest, ProgramWithConveyorSensorAndGaugeRunsToItsEnd) {
  StartCell();
  Wire(sub::kConveyor, {{0, {m_osprane, 0}}, {1, {m_osprane, 1}}});
  Wire(sub::kDigitalSensor, {{0, {m_corvin, 2}}});
  Wire(sub::kAnalogWidthGauge, {{0, {m_osprane, 5}}, {1, {m_osprane, 6}}, {2, {m_osprane, 0}}});
  Osprane().SetAnalogInput(0, 200);
  std::vector<StatementLine> main = {
      Line(Stmt::StartConveyor, {"1"}, "Start Conveyor 1"),
      Line(Stmt::WaitUntilDigitalSensor, {"1", "1"}, "Wait until Digital sensor 1 is ON"),
      Line(Stmt::HaltConveyor, {"1"}, "Halt Conveyor 1"),
      Line(Stmt::GaugeWidth, {"1"}, "Gauge Width 1"),
  };
  for (StatementLine& l : IfBlock(Line(Stmt::IfWidthGauge, {"1", "100", "300", ""}, ""))) main.push_back(l);
  SetMain(main);
  StartOnline();
  // The baseline counts the stop pulses sent before the run.
  const int stops = Osprane().PulsesOnLine(1);
  TickFor(2);
  EXPECT_EQ(Osprane().PulsesOnLine(0), 1);
  EXPECT_EQ(Run().CurrentLine(0), 2);
  Corvin().SetInputLine(2, true);
  TickUntilEnded(200);
  EXPECT_FALSE(Run().Running());
  EXPECT_EQ(Run().LastFailure(), "");
  EXPECT_TRUE(Flag(1));
  // The measured 200 lies within 100 to 300, so the IF sets flag 1.
  EXPECT_EQ(Osprane().PulsesOnLine(1), stops + 2);  // the statement, then the end of the run
  EXPECT_EQ(Osprane().PulsesOnLine(6), 1);
  EXPECT_TRUE(m_prompts.Done());
}

}  // namespace

namespace {

// The debugger's forces on the simulated cell: a forced sensor releases a wait
// the real input holds, a forced output line reaches the controller and keeps
// its value against the program's writes, and the end of the run gives the
// line back the program's value. No question: the simulated cell is not real.
TEST_F(PeripheralStatementsTest, ForcedSensorAndOutputActOnTheSimulatedCellUntilTheRunEnds) {
  StartCell();
  Wire(sub::kDigitalSensor, {{0, {m_corvin, 4}}});
  SetMain({Line(Stmt::WaitUntilDigitalSensor, {"1", "1"}, ""), Line(Stmt::SetOutput, {N(m_corvin), "2"}, ""),
           Line(Stmt::ResetOutput, {N(m_corvin), "2"}, ""), Line(Stmt::WaitUntilFlag, {"9", "1"}, "")});
  StartOnline();
  language::Debugger& debug = Run().Debug();
  TickFor(1);
  EXPECT_EQ(Run().CurrentLine(0), 1) << "the sensor's input is off";
  EXPECT_EQ(debug.Value("Digital Sensor 1").Text, "OFF");
  ASSERT_TRUE(debug.Force("Digital Sensor 1", 1));
  ASSERT_TRUE(debug.Force("Device " + N(m_corvin) + " Out 2", 1));
  // Forcing output 2 reaches the latch at once, before the program writes it.
  EXPECT_EQ(Corvin().OutputLatch(), 0x02);
  TickFor(1);
  EXPECT_EQ(Run().CurrentLine(0), 4) << "the forced sensor released the wait";
  EXPECT_EQ(Corvin().OutputLatch(), 0x02) << "Reset Output did not touch the forced line";
  EXPECT_EQ(debug.Value("Device " + N(m_corvin) + " Out 2").Text, "1");
  EXPECT_TRUE(debug.Value("Device " + N(m_corvin) + " Out 2").Forced);
  Run().EndRun();
  EXPECT_EQ(Corvin().OutputLatch(), 0x00) << "released: the line is what the program last wrote";
  EXPECT_FALSE(debug.AnyForced());
}

}  // namespace
