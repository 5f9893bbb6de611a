/*
 * Exercises a robot control layer through its program editor windows in a simulated workcell, on a
 * fake clock that moves 200 ms per fixture tick. The fixture installs Corvin and Osprane devices
 * into the cell and reaches each robot's control through its window. Tests drive that control by
 * ticks, key presses and dialogs. They then check program execution, online and offline switching,
 * how jogs end, jam and zeroing dialogs, the teach mode menu, recordings and spreadsheet links.
 * Recording fakes count dialog openings and execution stops and keep every link poke, so each
 * outcome can be checked. StartOnlineCell must run before any test uses m_corvin or m_osprane.
 */
#include "robots/RobotControl.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/Clock.h"
#include "core/DeviceKinds.h"
#include "core/IniFile.h"
#include "core/Workcell.h"
#include "hardware/HardwareFixture.h"
#include "robots/RobotDialogs.h"
#include "robots/RobotLinks.h"
#include "robots/RobotProgramEditor.h"
#include "robots/RobotTeachMenu.h"
#include "support/TempFolder.h"

using namespace teska;
using namespace teska::robots;
using hardware::SimulatedUsbModules;

namespace {

// Answers Manual Control by a test's choice (OK by default) and counts the
// jam and zeroing dialogs.
class RecordingDialogs : public RobotDialogs {
 public:
  // Counts the call and opens the dialog. A test's callback then gets the open dialog and must end
  // it itself; without a callback the dialog is answered OK at once.
  void RunManualControl(ManualControl& dialog) override {
    ++ManualControls;
    dialog.Open();
    if (OnManualControl) {
      OnManualControl(dialog);
    } else {
      dialog.Ok();
    }
  }
  void OpenJamDialog(RobotProgramEditor&) override { ++Jams; }
  void OpenZeroingDialog(RobotProgramEditor& robot) override {
    ++Zeroings;
    // A real zeroing dialog is built and kept only when a test asks for it, so that test can press
    // its buttons later. Otherwise only the count changes. Assigning Zeroing destroys any dialog
    // kept from an earlier opening.
    if (KeepZeroingDialog) Zeroing = std::make_unique<OspraneZeroingDialog>(robot);
  }
  void OpenKelvarnZeroingDialog(RobotProgramEditor&) override { ++KelvarnZeroings; }
  void OpenRecording(RobotProgramEditor&) override { ++Recordings; }
  int Recordings = 0;
  bool KeepZeroingDialog = false;
  std::unique_ptr<OspraneZeroingDialog> Zeroing;
  int KelvarnZeroings = 0;
  std::function<void(ManualControl&)> OnManualControl;
  int ManualControls = 0;
  int Jams = 0;
  int Zeroings = 0;
};

// Counts StopAllExecution calls, so a test can see that going offline stops execution exactly once
// and that coming back online does not stop it again.
class CountingStops : public RobotRunLink {
 public:
  void StopAllExecution() override { ++Stops; }
  int Stops = 0;
};

// A link that keeps what was poked on it and fails while told to.
class FakeLink : public core::LinkTransport {
 public:
  struct Sent {
    std::string Item;
    std::string Text;
  };
  bool Open(int, const std::string&, const std::string& item, std::string& error) override {
    ++Opens;
    // Only items named in FailOpen fail; the comma expression sets the error text and then returns
    // false. Every attempt, failed or not, adds to Opens.
    if (FailOpen.count(item) != 0) return (error = "refused", false);
    return true;
  }
  void Close(int) override {}
  bool Poke(const std::string&, const std::string& item, const std::string& text,
            std::string& error) override {
    // FailPoke fails one poke only and then clears itself, so the resend after a reopen succeeds.
    // A failed poke is not added to Pokes.
    if (FailPoke) {
      FailPoke = false;
      return (error = "lost", false);
    }
    Pokes.push_back({item, text});
    return true;
  }
  // Request always succeeds and leaves both output strings untouched.
  bool Request(const std::string&, const std::string&, std::string&, std::string&) override { return true; }
  std::set<std::string> FailOpen;
  bool FailPoke = false;
  int Opens = 0;
  std::vector<Sent> Pokes;
};

// A workcell whose robot windows drive their arms through the I/O layer of
// the hardware fixture, on a fake clock that moves 200 ms a tick.
class RobotControlTest : public teska::testing::HardwareTest {
 protected:
  // m_services is declared before m_cell, so it is fully built before the cell's window factory
  // keeps its address. Swapping the two declarations would hand the factory a pointer to an
  // unbuilt object.
  RobotControlTest()
      : m_services{&m_io, &m_time, &m_dialogs, &m_stops, nullptr, nullptr, nullptr, {}},
        m_cell({&m_prompts, nullptr, nullptr, &m_io, nullptr}, Factory(&m_services)) {
    // Gives the I/O layer the cell, so the layer can reach the devices installed later.
    m_io.AttachWorkcell(&m_cell);
  }

  static core::WindowFactory Factory(const RobotWindowServices* services) {
    core::WindowFactory factory;
    RegisterWindows(factory, services);
    return factory;
  }
  // PendingAddress must be set before InstallDevice, which reads it for the new device. The
  // entry's TableIndex picks the window slot. The reference dynamic_cast throws std::bad_cast if
  // that slot holds some other window type.
  RobotProgramEditor& Install(std::int16_t kind, std::int16_t address) {
    m_cell.PendingAddress = address;
    int entry = -1;
    EXPECT_TRUE(m_cell.InstallDevice(kind, entry));
    const auto slot = static_cast<std::size_t>(m_cell.Devices[static_cast<std::size_t>(entry)].TableIndex);
    return dynamic_cast<RobotProgramEditor&>(*m_cell.RobotWindows.at(slot));
  }
  // A Corvin at device 0 and an Osprane at device 1 that answer.
  void StartOnlineCell() {
    // Starts the simulated modules first, so both installs find an answering module at addresses 0
    // and 1.
    StartCorvinAndOsprane();
    m_corvin = &Install(core::kind::kCorvin, 0);
    m_osprane = &Install(core::kind::kOsprane, 1);
  }
  // Each tick runs the control first and then moves the clock on 0.2 s, so the control sees the
  // time from before the advance. Fifteen ticks cover 3 s.
  void Tick(RobotProgramEditor& robot, int ticks = 1) {
    for (int i = 0; i < ticks; ++i) {
      robot.Control()->Tick();
      m_time.Advance(0.2);
    }
  }
  // The value goes into the first three axes and the gripper into values[5]. For example, L("2",
  // 130, 200) gives {130, 130, 130, 120, 120, 200, 120, 128, 0, 0}. Two lines made with different
  // gripper arguments differ only in that entry.
  static RobotLine L(std::string label, std::int16_t value, std::int16_t gripper = 0) {
    return RobotLine{std::move(label), 0, {value, value, value, 120, 120, gripper, 120, 128, 0, 0}};
  }
  // The cell's device record holds RunMode and RunLine, which the interpreter sets and the control
  // clears when a run ends.
  core::DeviceEntry& Entry(RobotProgramEditor& robot) {
    return m_cell.Devices[static_cast<std::size_t>(robot.DeviceIndex())];
  }
  hardware::SimulatedCorvin& Corvin() { return *m_modules.Corvin(0); }
  hardware::SimulatedOsprane& Osprane() { return *m_modules.Osprane(1); }

  // The clock starts at 36000 s, so time stamps are never zero.
  core::FakeClock m_time{10 * 3600.0};
  RecordingDialogs m_dialogs;
  CountingStops m_stops;
  RobotWindowServices m_services;
  core::Workcell m_cell;
  RobotProgramEditor* m_corvin = nullptr;
  RobotProgramEditor* m_osprane = nullptr;
};

// --- Execution -------------------------------------------------------------------------

// Runs ticks until the run state is 0 or the limit; returns the lines made
// current in order and how many ticks each line dwelt.
struct Trace {
  // Lines[i] and DwellTicks[i] describe the same visit: which line was current and how many ticks
  // it spent dwelling.
  std::vector<int> Lines;
  std::vector<int> DwellTicks;
};

TEST_F(RobotControlTest, ATwoLineProgramCyclesOfflineDwellingOnlyWhenTheGripperChanges) {
  // Each pass installs a fresh Corvin and removes it at the end, so the second case does not
  // inherit the first case's window or run state.
  for (const bool gripperChanges : {false, true}) {
    SCOPED_TRACE(gripperChanges ? "gripper changes" : "same gripper");
    RobotProgramEditor& robot = Install(core::kind::kCorvin, 0);
    robot.SetLines({L("1", 100, 0), L("2", 130, gripperChanges ? 200 : 0)});
    // Start(false) runs freely: RunMode 1, and RunLine -1 means there is no end line, so the
    // program cycles until the trace is full.
    ASSERT_TRUE(robot.Control()->Start(false));
    EXPECT_EQ(Entry(robot).RunMode, 1);
    EXPECT_EQ(Entry(robot).RunLine, -1);
    Trace trace{{robot.CurrentLine()}, {0}};
    // The loop stops after five line visits or 400 ticks, whichever comes first.
    for (int i = 0; i < 400 && trace.Lines.size() < 5; ++i) {
      Tick(robot);
      // Dwelling is checked before the line change below, so a dwell tick is charged to the line
      // that was current during that tick.
      if (robot.Control()->Dwelling()) ++trace.DwellTicks.back();
      if (robot.CurrentLine() != trace.Lines.back()) {
        trace.Lines.push_back(robot.CurrentLine());
        trace.DwellTicks.push_back(0);
      }
    }
    EXPECT_EQ(trace.Lines, (std::vector<int>{1, 2, 1, 2, 1}));
    // The first visit is checked on its own, and the last visit is still open when the loop stops,
    // so only the visits in between are compared. With a gripper change each line owes 3 s / 0.2 s
    // = 15 dwell ticks.
    for (std::size_t i = 1; i + 1 < trace.DwellTicks.size(); ++i) {
      // 3 s of 200 ms ticks, each a tick of its own that returns at once.
      EXPECT_EQ(trace.DwellTicks[i], gripperChanges ? 15 : 0) << "line " << i;
    }
    EXPECT_EQ(trace.DwellTicks[0], 0) << "nothing is owed for the line the run starts on";
    // No module was started, so the caption reports NOT-CONNECTED even while the program executes.
    EXPECT_EQ(robot.Caption, robot.DeviceName() + " (NOT-CONNECTED) - Executing");
    m_cell.RemoveDevice(robot.DeviceIndex());
  }
}

TEST_F(RobotControlTest, AMoveEndsAtItsEndLineAfterTheDwellItOwes) {
  RobotProgramEditor& robot = Install(core::kind::kCorvin, 0);
  robot.SetLines({L("1", 10), L("2", 20), L("3", 30), L("", 60, 0), L("4", 90, 100), L("5", 120)});
  // As the interpreter moves a robot: the start line current, "Send", the
  // end line and the run state.
  robot.SetCurrentLine(3);
  // The start line, the Send command, the end line and the run mode are set in this order,
  // matching how a move is made.
  robot.RunCommand("Send");
  Entry(robot).RunLine = 5;
  Entry(robot).RunMode = 1;
  int ticks = 0;
  int dwelt = 0;
  // Bounded at 300 ticks, so a run that never ends fails the checks instead of hanging.
  while (Entry(robot).RunMode != 0 && ticks < 300) {
    Tick(robot);
    ++ticks;
    if (robot.Control()->Dwelling()) ++dwelt;
  }
  EXPECT_EQ(Entry(robot).RunMode, 0);
  EXPECT_EQ(robot.CurrentLine(), 5);
  EXPECT_EQ(dwelt, 15);
  EXPECT_EQ(robot.Status[hardware::status::kFlags], 1) << "line 5 is in position";
  EXPECT_NEAR(robot.Status[10], 90, 3);
}

TEST_F(RobotControlTest, RecordedTeleLinesAdvanceEveryTickUntilALabelledLine) {
  RobotProgramEditor& robot = Install(core::kind::kCorvin, 0);
  robot.SetLines({L("Tele_1", 10), L("", 200), L("", 30), L("2", 250), L("3", 0)});
  ASSERT_TRUE(robot.Control()->Start(false));
  std::vector<int> lines;
  for (int i = 0; i < 5; ++i) {
    Tick(robot);
    lines.push_back(robot.CurrentLine());
  }
  EXPECT_EQ(lines, (std::vector<int>{2, 3, 4, 4, 4}));
}

TEST_F(RobotControlTest, SingleStepAsksBeforeEveryLineAfterTheFirst) {
  RobotProgramEditor& robot = Install(core::kind::kCorvin, 0);
  robot.SetLines({L("1", 100), L("2", 110), L("3", 120)});
  // Start(true) enters single-step mode (RunMode 4). After the first line the run waits in RunMode
  // 2 for an answer before each later line.
  ASSERT_TRUE(robot.Control()->Start(true));
  EXPECT_EQ(Entry(robot).RunMode, 4);
  // Each wait is bounded at 60 ticks, so a line that never changes fails the next check instead of
  // hanging.
  for (int i = 0; i < 60 && robot.CurrentLine() == 1; ++i) Tick(robot);
  ASSERT_EQ(robot.CurrentLine(), 2) << "the first line runs without a question";
  EXPECT_EQ(Entry(robot).RunMode, 2);
  m_prompts.Expect("Execute next line", core::Answer::Yes);
  for (int i = 0; i < 60 && robot.CurrentLine() == 2; ++i) Tick(robot);
  EXPECT_EQ(robot.CurrentLine(), 3);
  // Answering No ends the run (RunMode 0) on the line already reached, with no further move.
  m_prompts.Expect("Execute next line", core::Answer::No);
  for (int i = 0; i < 60 && Entry(robot).RunMode != 0; ++i) Tick(robot);
  EXPECT_EQ(Entry(robot).RunMode, 0);
  EXPECT_EQ(robot.CurrentLine(), 3);
  EXPECT_TRUE(m_prompts.Done());
  EXPECT_EQ(m_prompts.Shown().back(), "Execute next line");

  robot.SetLines({L("1", 100)});
  // Start needs at least two lines and refuses a program of only one.
  EXPECT_FALSE(robot.Control()->Start(false)) << "a one-line program does not start";
}

// --- Online ---------------------------------------------------------------------------

TEST_F(RobotControlTest, ARobotFoundOnItsModuleComesOnlineAndFollowsItsLine) {
  StartOnlineCell();
  // One tick is enough for a robot whose module answers to report online.
  Tick(*m_corvin);
  EXPECT_EQ(m_corvin->Control()->Connection(), hardware::connection::kOnline);
  EXPECT_EQ(m_corvin->Caption, "CORVIN (ONLINE) - Keyboard Control");
  // Column 1 edits values[0], the first axis, and column 0 is the label. After 30 ticks (6 s) the
  // simulated arm has reached the new value.
  m_corvin->SelectCell(1, 1);
  m_corvin->SetCurrentValue(90);
  Tick(*m_corvin, 30);
  EXPECT_EQ(Corvin().Target(0), 90);
  EXPECT_EQ(Corvin().Actual(0), 90);
  EXPECT_EQ(m_corvin->Feedback()[0], 90);
  // The feedback time stamps come in a block of eight.
  EXPECT_EQ(m_corvin->FeedbackTime().size(), 8u);
}

TEST_F(RobotControlTest, GoingOnlineOpensManualControlBeyondTenCounts) {
  StartOnlineCell();
  struct Case {
    const char* Name;
    int CommandedOffset;
    int ArmOffset;
    bool Opens;
  };
  // The limit is more than 10 counts. A difference of exactly 10 is accepted, and 11 opens Manual
  // Control, whether the gap is in the commanded status value or in the arm's real position. -11
  // shows the gap is taken in either direction.
  for (const Case& c : {Case{"commanded 10 away", 10, 0, false}, Case{"commanded 11 away", 11, 0, true},
                        Case{"arm 10 away", 0, 10, false}, Case{"arm 11 away", 0, -11, true}}) {
    SCOPED_TRACE(c.Name);
    // Twenty ticks let the previous case's arm settle before the next offsets are placed. The
    // casts to std::uint8_t require line + offset to stay within 0..255.
    Tick(*m_corvin, 20);
    const int line = m_corvin->Line(1).values[2];
    Corvin().PlaceAxis(2, static_cast<std::uint8_t>(line + c.ArmOffset));
    m_corvin->Status[2] = static_cast<std::int16_t>(line + c.CommandedOffset);
    m_dialogs.ManualControls = 0;
    m_corvin->RunCommand("Online");
    EXPECT_EQ(m_dialogs.ManualControls, c.Opens ? 1 : 0);
    // Whether or not the dialog opened, going online ends by sending the line's value, so the
    // status entry is back on the line.
    EXPECT_EQ(m_corvin->Status[2], line) << "the line is sent at the end";
    // Puts the arm back on the line so the next case starts from a zero gap.
    Corvin().PlaceAxis(2, static_cast<std::uint8_t>(line));
  }
}

TEST_F(RobotControlTest, ManualControlHoldsTheArmAndItsCancelLeavesTheRobotOffline) {
  StartOnlineCell();
  Tick(*m_corvin);
  Corvin().PlaceAxis(0, 200);
  // The callback runs while the dialog is open. Sliders start at the arm's measured position and
  // drive the target directly, and Cancel declines going online.
  m_dialogs.OnManualControl = [&](ManualControl& dialog) {
    EXPECT_EQ(dialog.Caption(), "CORVIN Manual Control");
    EXPECT_EQ(dialog.Slider(0), 200);
    EXPECT_EQ(Corvin().Target(0), 200) << "opening holds the arm where it stands";
    dialog.MoveSlider(0, 150);
    EXPECT_EQ(Corvin().Target(0), 150);
    dialog.Cancel();
  };
  m_corvin->RunCommand("Online");
  EXPECT_EQ(m_dialogs.ManualControls, 1);
  Tick(*m_corvin);
  EXPECT_EQ(m_corvin->Control()->Connection(), hardware::connection::kOffline);
  EXPECT_EQ(m_corvin->Caption, "CORVIN (OFFLINE) - Keyboard Control");
  // The target keeps the last slider value, because the offline robot sends nothing more.
  EXPECT_EQ(Corvin().Target(0), 150) << "an offline robot is not driven";
}

TEST_F(RobotControlTest, GoingOfflineStopsAllExecutionAndComingBackSendsTheLine) {
  StartOnlineCell();
  Tick(*m_osprane, 3);
  // Toggling an online robot sets it offline and asks the run link to stop all execution.
  m_osprane->Control()->ToggleOnline();
  EXPECT_EQ(m_stops.Stops, 1);
  EXPECT_EQ(m_osprane->Control()->Connection(), hardware::connection::kOffline);
  Tick(*m_osprane, 3);
  EXPECT_EQ(m_osprane->Control()->Connection(), hardware::connection::kOffline) << "the offline state sticks";
  // Toggling back online does not call the run link again, so Stops stays at 1.
  m_osprane->Control()->ToggleOnline();
  EXPECT_EQ(m_osprane->Control()->Connection(), hardware::connection::kOnline);
  EXPECT_EQ(m_stops.Stops, 1);
}

// --- Safe jogging ---------------------------------------------------------------------

TEST_F(RobotControlTest, EveryWayAJogEndsStopsTheOspraneAtItsController) {
  StartOnlineCell();
  struct Case {
    const char* Name;
    std::function<void()> End;
    JogStop Reason;
  };
  // Each case ends the same kind of jog in a different way and names the JogStop reason the
  // control must record for it.
  const std::vector<Case> cases = {
      {"key released", [this] { m_osprane->Control()->JogRelease(); }, JogStop::Released},
      {"another key", [this] { m_osprane->Control()->JogPress(false, false); }, JogStop::OtherKey},
      {"focus lost", [this] { m_osprane->Control()->StopJog(JogStop::FocusLost); }, JogStop::FocusLost},
      {"modal window", [this] { m_osprane->Control()->StopJog(JogStop::ModalOpened); }, JogStop::ModalOpened},
      {"teach mode", [this] { m_osprane->SetTeachMode(teach::kPendant); }, JogStop::TeachMode},
      {"going offline", [this] { m_osprane->Control()->ToggleOnline(); }, JogStop::Offline},
      {"not held for 500 ms",
       [this] {
         // The last still-held signal came just before this case ran. 0.4 s later the jog still
         // runs; at 0.5 s WatchJog ends it as not held.
         m_time.Advance(0.4);
         m_osprane->Control()->WatchJog();
         EXPECT_TRUE(m_osprane->Control()->Jogging());
         m_time.Advance(0.1);
         m_osprane->Control()->WatchJog();
       },
       JogStop::NotHeld},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Tick(*m_osprane);
    // The "going offline" case leaves the robot offline, so later cases go back online first.
    if (m_osprane->Control()->Connection() != hardware::connection::kOnline)
      m_osprane->Control()->ToggleOnline();
    m_osprane->SetTeachMode(teach::kKeyboard);
    Tick(*m_osprane, 3);
    // Column 2 edits values[1], which is why the checks below read Actual(1) and values[1].
    m_osprane->SelectCell(1, 2);
    const int before = Osprane().Actual(1);
    ASSERT_EQ(m_osprane->Control()->Connection(), hardware::connection::kOnline);
    ASSERT_TRUE(m_osprane->Control()->JogPress(true, false));
    ASSERT_FALSE(Osprane().Commands().empty());
    // Pressing a key for that axis and direction sends jog command 16 at once.
    EXPECT_EQ(Osprane().Commands().back(), 4 * 1 + 12);
    Tick(*m_osprane);
    // A still-held signal just before the end resets the hold timer, so only the chosen way of
    // ending stops the jog.
    m_osprane->Control()->JogStillHeld();
    c.End();
    EXPECT_FALSE(m_osprane->Control()->Jogging());
    EXPECT_EQ(m_osprane->Control()->LastJogStop(), c.Reason);
    // Every way of ending must send command 46, and the controller must report no axis jogging.
    EXPECT_EQ(Osprane().Commands().back(), 46) << "the stop reached the controller";
    EXPECT_EQ(Osprane().JoggingAxis(), -1);
    const int stoppedAt = Osprane().Actual(1);
    EXPECT_GT(stoppedAt, before);
    // After the stop the line takes the position the controller reports, so the program holds
    // where the arm really stopped.
    EXPECT_EQ(m_osprane->Line(1).values[1], stoppedAt) << "the jogged column takes the reported position";
    Tick(*m_osprane, 5);
    EXPECT_EQ(Osprane().Actual(1), stoppedAt) << "nothing moves after the stop";
  }
}

TEST_F(RobotControlTest, AHeldJogGoesOnWhileStillHeldSignalsCome) {
  StartOnlineCell();
  m_osprane->SetTeachMode(teach::kSimulator);
  Tick(*m_osprane, 2);
  m_osprane->SelectCell(1, 1);
  // A jog from a non-keyboard teach mode first switches the record to Keyboard.
  ASSERT_TRUE(m_osprane->Control()->JogPress(false, false));
  EXPECT_EQ(m_osprane->Record()->TeachMode, teach::kKeyboard) << "the jog's own switch to Keyboard";
  // Each round is 200 ms, under the 500 ms hold limit, so the jog keeps going for all ten rounds.
  for (int i = 0; i < 10; ++i) {
    Tick(*m_osprane);
    m_osprane->Control()->JogStillHeld();
    m_osprane->Control()->WatchJog();
  }
  EXPECT_TRUE(m_osprane->Control()->Jogging());
  EXPECT_EQ(Osprane().JoggingAxis(), 0);
  m_osprane->Control()->JogRelease();
  EXPECT_EQ(Osprane().JoggingAxis(), -1);
}

TEST_F(RobotControlTest, ACorvinJogStopsOnItsReportedPositionSentAsTarget) {
  StartOnlineCell();
  Tick(*m_corvin, 3);
  m_corvin->SelectCell(1, 1);
  ASSERT_TRUE(m_corvin->Control()->JogPress(true, false));
  // A Corvin jog sets the target to 255, the column's upper limit, and the arm moves toward it.
  EXPECT_EQ(Corvin().Target(0), 255) << "the arm drives toward the column's upper limit";
  Tick(*m_corvin, 3);
  // On release the arm's actual position becomes both the new target and the line's value, so it
  // stops where it stands.
  m_corvin->Control()->JogRelease();
  const int stoppedAt = Corvin().Actual(0);
  EXPECT_LT(stoppedAt, 255);
  EXPECT_EQ(Corvin().Target(0), stoppedAt);
  EXPECT_EQ(m_corvin->Line(1).values[0], stoppedAt) << "the actual value, not a placeholder";
  Tick(*m_corvin, 5);
  EXPECT_EQ(Corvin().Actual(0), stoppedAt);
}

TEST_F(RobotControlTest, AfterAConnectionLossAHeldJogStopsAndNothingMoves) {
  StartOnlineCell();
  Tick(*m_osprane, 2);
  m_osprane->SelectCell(1, 1);
  ASSERT_TRUE(m_osprane->Control()->JogPress(true, false));
  // The failed port read below raises this prompt on the next tick, and the robot continues
  // offline.
  m_prompts.Expect("Inp failed\n\nTESKA will continue OFFLINE");
  m_modules.FailNext(SimulatedUsbModules::Op::ReadPort, -1);
  Tick(*m_osprane);
  EXPECT_TRUE(m_prompts.Done());
  EXPECT_FALSE(m_osprane->Control()->Jogging());
  EXPECT_EQ(Osprane().Commands().back(), 46) << "the layer's own stop on the fault";
  // Counts writes so far; from here an offline robot must not write to the ports at all.
  const auto sent = m_modules.CountOf(SimulatedUsbModules::Op::WritePort);
  m_osprane->Control()->JogStillHeld();
  Tick(*m_osprane, 5);
  // Offline, JogPress still succeeds, but it only changes the line's value.
  EXPECT_TRUE(m_osprane->Control()->JogPress(true, false)) << "offline a jog only steps the value";
  Tick(*m_osprane, 5);
  m_osprane->Control()->JogRelease();
  EXPECT_EQ(m_modules.CountOf(SimulatedUsbModules::Op::WritePort), sent) << "nothing reaches the cell";
  EXPECT_NE(m_osprane->Control()->Connection(), hardware::connection::kOnline);
}

TEST_F(RobotControlTest, OfflineJogsStepTheValueEveryTickAndNeverTheLabel) {
  RobotProgramEditor& robot = Install(core::kind::kCorvin, 0);
  // Column 0 holds the label, so a jog there is refused.
  robot.SelectCell(1, 0);
  EXPECT_FALSE(robot.Control()->JogPress(true, false));
  robot.SelectCell(1, 1);
  ASSERT_TRUE(robot.Control()->JogPress(true, false));
  // The press steps the value to 130 at once and switches the control to the faster jog tick
  // interval.
  EXPECT_EQ(robot.Line(1).values[0], 130);
  EXPECT_EQ(robot.Control()->TickIntervalMs(), RobotControl::kJogTickMs);
  robot.Control()->Tick();
  robot.Control()->Tick();
  // Each jog tick while held adds 10 more, so two ticks take 130 to 150. These ticks call the
  // control directly and do not move the clock.
  EXPECT_EQ(robot.Line(1).values[0], 150);
  robot.Control()->JogRelease();
  robot.Control()->Tick();
  EXPECT_EQ(robot.Line(1).values[0], 150);
  // Releasing ends the stepping and puts the tick interval back to idle.
  EXPECT_EQ(robot.Control()->TickIntervalMs(), RobotControl::kIdleTickMs);
  ASSERT_TRUE(robot.Control()->JogPress(false, true));
  // A negative press with Ctrl held steps the value down by one: 150 to 149.
  EXPECT_EQ(robot.Line(1).values[0], 149) << "Ctrl steps by one";
  robot.EditLocked = true;
  robot.Control()->JogRelease();
  // While the editor is locked, every press is refused.
  EXPECT_FALSE(robot.Control()->JogPress(true, false));
}

}  // namespace

namespace {

TEST_F(RobotControlTest, ARobotSetOfflineByTheLayerStaysOfflineUntilTheUserGoesOnline) {
  StartOnlineCell();
  Tick(*m_corvin, 2);
  ASSERT_EQ(m_corvin->Control()->Connection(), hardware::connection::kOnline);
  // An emergency stop answered No sets every arm offline in the layer.
  m_io.SetRobotOffline(0);
  Tick(*m_corvin, 3);
  EXPECT_EQ(m_corvin->Control()->Connection(), hardware::connection::kOffline);
  m_corvin->SelectCell(1, 1);
  m_corvin->SetCurrentValue(60);
  Tick(*m_corvin, 5);
  // While offline the new value stays in the program and is not sent to the arm.
  EXPECT_NE(Corvin().Target(0), 60) << "an offline arm is not driven";
  m_corvin->Control()->ToggleOnline();
  // The user's toggle brings the robot online and sends the current line's value at once, so the
  // target becomes 60.
  EXPECT_EQ(m_corvin->Control()->Connection(), hardware::connection::kOnline);
  EXPECT_EQ(Corvin().Target(0), 60);
}

TEST_F(RobotControlTest, AKelvarnIsRefusedAWindowWithAMessageAndTheProgramGoesOn) {
  // Installing a Kelvarn shows this message. The device still gets a program window, but it has no
  // control.
  m_prompts.Expect(
      "KELVARN I EC has no robot window: only Corvin and Osprane robots are taught and run here");
  RobotProgramEditor& robot = Install(core::kind::kKelvarn1, 2);
  EXPECT_TRUE(m_prompts.Done());
  EXPECT_EQ(robot.Control(), nullptr);
  // The next install still gets a working control, so the earlier refusal leaves the cell usable.
  RobotProgramEditor& corvin = Install(core::kind::kCorvin, 0);
  EXPECT_NE(corvin.Control(), nullptr);
}

// --- Jams, zeroing and power prompts ---------------------------------------------------------

// The dialogs read the robot's status block; these put the robot in a state.
void Report(RobotProgramEditor& robot, std::int16_t mode,
            std::int16_t connection = hardware::connection::kOnline) {
  // Writes only the mode and connection entries of the status block, which the dialogs read on
  // their next refresh.
  robot.Status[hardware::status::kMode] = mode;
  robot.Status[hardware::status::kConnection] = connection;
}

TEST_F(RobotControlTest, JamDialogJogsWhileHeldAndItsOkReleasesTheJamWithOneNewPosition) {
  StartOnlineCell();
  Tick(*m_osprane, 2);
  Report(*m_osprane, teach::kJammed);
  ArmJamDialog dialog(*m_osprane);
  EXPECT_EQ(dialog.Caption(), "OSPRANE JAMMED");
  // Every button's jog command, each followed by the stop.
  const std::vector<std::uint8_t> jogs = {10, 12, 14, 16, 18, 20, 34, 36, 38, 40};
  for (int b = 0; b < ArmJamDialog::kButtons; ++b)
    EXPECT_EQ(dialog.JogCommand(b), jogs[static_cast<std::size_t>(b)]);
  const std::size_t before = Osprane().Commands().size();
  dialog.Press(7);  // "Elev (+ve)"
  // A second press of the same button sends nothing, and likewise the second Release, so exactly
  // 36 and then 46 go out.
  dialog.Press(7);  // the key's auto-repeat sends nothing more
  dialog.Release();
  dialog.Release();
  EXPECT_EQ(std::vector<std::uint8_t>(Osprane().Commands().begin() + static_cast<std::ptrdiff_t>(before),
                                      Osprane().Commands().end()),
            (std::vector<std::uint8_t>{36, 46}));
  EXPECT_FALSE(dialog.AxisJammed(0)) << "nothing reports the jammed axes";
  m_osprane->NewPositionRequested = false;
  // OK sends the jam release, requests one new position and closes the dialog.
  dialog.Ok();
  EXPECT_EQ(Osprane().Commands().back(), armcommand::kReleaseJam);
  EXPECT_TRUE(m_osprane->NewPositionRequested);
  EXPECT_TRUE(dialog.Closed());
}

TEST_F(RobotControlTest, JamAndZeroingDialogsCloseOnTheirRefresh) {
  StartOnlineCell();
  Tick(*m_osprane, 2);
  struct Case {
    std::int16_t mode, connection;
    bool closed, newPosition;
  };
  using namespace hardware::connection;
  // The jam dialog never sends a position of its own accord.
  for (const Case c :
       {Case{teach::kJammed, kOnline, false, false}, Case{teach::kKeyboard, kOnline, true, false},
        Case{teach::kJammed, kOffline, true, false}}) {
    ArmJamDialog jam(*m_osprane);
    Report(*m_osprane, c.mode, c.connection);
    m_osprane->NewPositionRequested = false;
    jam.Refresh();
    EXPECT_EQ(jam.Closed(), c.closed) << c.mode << " " << c.connection;
    EXPECT_EQ(m_osprane->NewPositionRequested, c.newPosition);
  }
  // The zeroing dialog closes once the mode leaves NeedsZeroing or the robot loses its connection.
  // It requests a new position only when it closes online because zeroing has finished.
  for (const Case c :
       {Case{teach::kNeedsZeroing, kOnline, false, false}, Case{teach::kKeyboard, kOnline, true, true},
        Case{teach::kNeedsZeroing, kOffline, true, false},
        Case{teach::kKeyboard, kNotConnected, true, false}}) {
    OspraneZeroingDialog zeroing(*m_osprane);
    Report(*m_osprane, c.mode, c.connection);
    m_osprane->NewPositionRequested = false;
    zeroing.Refresh();
    EXPECT_EQ(zeroing.Closed(), c.closed) << c.mode << " " << c.connection;
    EXPECT_EQ(m_osprane->NewPositionRequested, c.newPosition) << c.mode << " " << c.connection;
  }
}

TEST_F(RobotControlTest, AZeroingRequestThenModeZeroLeadsToExactlyOneNewPosition) {
  StartOnlineCell();
  m_dialogs.KeepZeroingDialog = true;
  Tick(*m_osprane, 2);
  // The controller tells of a lost zero while the layer gives it no mode.
  m_io.SetTeachMode(1, 0);
  Osprane().SetNeedsZeroing(true);
  Tick(*m_osprane, 2);
  ASSERT_EQ(m_dialogs.Zeroings, 1);
  OspraneZeroingDialog& dialog = *m_dialogs.Zeroing;
  dialog.Refresh();
  EXPECT_FALSE(dialog.Closed());
  dialog.Press(0);
  // Zero stops the jog (46), starts zeroing (48) and disables the buttons, so the Press(1) below
  // sends nothing.
  dialog.Zero();
  EXPECT_FALSE(dialog.ButtonsEnabled());
  const auto& commands = Osprane().Commands();
  EXPECT_EQ(std::vector<std::uint8_t>(commands.end() - 3, commands.end()),
            (std::vector<std::uint8_t>{10, 46, 48}));
  dialog.Press(1);  // disabled: nothing more
  EXPECT_EQ(commands.back(), armcommand::kStartZeroing);

  Osprane().SetNeedsZeroing(false);
  int newPositions = 0;
  for (int i = 0; i < 6; ++i) {
    Tick(*m_osprane);
    dialog.Refresh();
    if (m_osprane->NewPositionRequested) ++newPositions;
    // The second tick lets the window consume the request and clear the flag, so each counted
    // request is a fresh one.
    Tick(*m_osprane);  // the window takes the request
  }
  // Zeroing ends just once, so exactly one new position must be requested across all six rounds,
  // and no second dialog opens.
  EXPECT_EQ(newPositions, 1);
  EXPECT_TRUE(dialog.Closed());
  EXPECT_FALSE(m_osprane->Control()->DialogOpen);
  EXPECT_EQ(m_dialogs.Zeroings, 1);
}

TEST_F(RobotControlTest, KelvarnZeroingSendsTheChosenDirectionsAndKeepsThem) {
  StartOnlineCell();
  Tick(*m_osprane, 2);
  teska::testing::TempFolder folder;
  // The dialog keeps each axis's zero direction in this ini file and reads it back when a dialog
  // is built.
  core::IniFile ini(folder.Path() / "teska.ini");
  m_services.Ini = &ini;
  struct Case {
    bool axis1, axis2;
    std::uint8_t command;
  };
  // Each pair of axis directions maps to its own start command: both positive 54, both negative
  // 48, only axis 1 positive 50, only axis 2 positive 52.
  for (const Case c :
       {Case{true, true, 54}, Case{false, false, 48}, Case{true, false, 50}, Case{false, true, 52}}) {
    // The dialog's logic drives whatever arm it is given: here the Osprane,
    // whose controller shows what it was sent.
    Report(*m_osprane, teach::kNeedsZeroing);
    // Motor power is reported on, so no power prompt opens in this test.
    m_osprane->Status[kMotorPowerEntry] = 1;
    KelvarnZeroingDialog dialog(*m_osprane);
    dialog.ChooseDirection(1, c.axis1);
    dialog.ChooseDirection(2, c.axis2);
    dialog.Press(3);
    dialog.Release();
    dialog.Zero();
    const auto& commands = Osprane().Commands();
    EXPECT_EQ(std::vector<std::uint8_t>(commands.end() - 3, commands.end()),
              (std::vector<std::uint8_t>{16, 46, c.command}));
    // Once ZERO has been pressed the choice no longer changes, which the check after this call
    // confirms.
    dialog.ChooseDirection(1, !c.axis1);
    EXPECT_EQ(dialog.ZeroPositive(1), c.axis1) << "the choice is fixed once ZERO was pressed";
    // Opening again restores the choices.
    const KelvarnZeroingDialog again(*m_osprane);
    EXPECT_EQ(again.ZeroPositive(1), c.axis1);
    EXPECT_EQ(again.ZeroPositive(2), c.axis2);
  }
  // The last case stored axis 1 as negative, so the file holds "0" for it.
  EXPECT_EQ(ini.ReadText("OSPRANE", "Zero1", ""), "0");
  // The ini object lives only in this test, so the services must not keep pointing at it.
  m_services.Ini = nullptr;
}

TEST_F(RobotControlTest, KelvarnZeroingAsksForMotorPowerUntilItComesAndEndsWithOneNewPosition) {
  StartOnlineCell();
  Tick(*m_osprane, 2);
  Report(*m_osprane, teach::kNeedsZeroing);
  m_osprane->Status[kMotorPowerEntry] = 0;
  KelvarnZeroingDialog dialog(*m_osprane);
  EXPECT_TRUE(dialog.ZeroPositive(1) && dialog.ZeroPositive(2)) << "missing choices are positive";
  // Two refreshes with the power off open just one prompt; the second refresh finds the prompt
  // already open.
  dialog.Refresh();
  dialog.Refresh();
  ASSERT_NE(dialog.Prompt(), nullptr);
  EXPECT_EQ(dialog.PromptsOpened(), 1) << "one prompt while the power stays off";
  EXPECT_EQ(dialog.Prompt()->Caption(), "OSPRANE");
  m_osprane->Status[kMotorPowerEntry] = 1;
  // Once the power is on, the next refresh removes the prompt.
  dialog.Refresh();
  EXPECT_EQ(dialog.Prompt(), nullptr);
  m_osprane->NewPositionRequested = false;
  Report(*m_osprane, teach::kKeyboard);
  // Leaving NeedsZeroing while online closes the dialog and requests one new position.
  dialog.Refresh();
  EXPECT_TRUE(dialog.Closed());
  EXPECT_TRUE(m_osprane->NewPositionRequested);

  // Offline: the prompt and the dialog go without a position.
  Report(*m_osprane, teach::kNeedsZeroing);
  m_osprane->Status[kMotorPowerEntry] = 0;
  KelvarnZeroingDialog offline(*m_osprane);
  offline.Refresh();
  ASSERT_NE(offline.Prompt(), nullptr);
  m_osprane->NewPositionRequested = false;
  // Losing the connection closes both the prompt and the dialog without requesting a position.
  Report(*m_osprane, teach::kNeedsZeroing, hardware::connection::kOffline);
  offline.Refresh();
  EXPECT_TRUE(offline.Closed());
  EXPECT_FALSE(m_osprane->NewPositionRequested);
}

TEST_F(RobotControlTest, AZeroingRequestOfAnArmThatIsNoOspraneOpensTheKelvarnDialog) {
  StartOnlineCell();
  Tick(*m_corvin, 2);
  // Robot 0 is the Corvin. A zeroing request for it opens the Kelvarn dialog, and the Osprane
  // dialog stays unopened.
  m_io.SetTeachMode(0, teach::kNeedsZeroing);  // the channel reports the request
  Tick(*m_corvin, 2);
  EXPECT_EQ(m_dialogs.Zeroings, 0);
  EXPECT_EQ(m_dialogs.KelvarnZeroings, 1);
}

TEST_F(RobotControlTest, ArmJamOptionsReachEveryConnectedOspraneAndNameTheOthers) {
  StartOnlineCell();
  // Address 5 has no simulated module, so this robot stays unconnected.
  Install(core::kind::kOspranePlus, 5);  // no module answers for it
  m_prompts.Expect("Arm jams are now disabled").Expect("OSPRANE+ 2 is not connected");
  // The cell-wide call sends the disable command to each connected Osprane and names each
  // unconnected one in its own prompt.
  SetArmJams(m_cell, m_io, m_prompts, false);
  EXPECT_TRUE(m_prompts.Done());
  EXPECT_EQ(Osprane().Commands().back(), armcommand::kDisableJams);
  m_prompts.Expect("Arm jams are now enabled");
  // The single-robot call uses its own title, which is why the last two prompt titles differ.
  SetArmJams(*m_osprane, m_prompts, true);
  EXPECT_TRUE(m_prompts.Done());
  EXPECT_EQ(Osprane().Commands().back(), armcommand::kEnableJams);
  const auto titles = m_prompts.Titles();
  EXPECT_EQ(titles.at(titles.size() - 2), "ARM JAM OPTIONS");
  EXPECT_EQ(titles.back(), "OSPRANE ARM JAM OPTIONS");
}

// --- The Teach mode menu -----------------------------------------------------------------------

std::vector<int> EnabledItems(const TeachModeMenu& menu) {
  // Collects, in menu order, the items that are both visible and enabled, skipping the separator.
  std::vector<int> items;
  for (int i = 0; i < TeachModeMenu::kItems; ++i)
    if (i != TeachModeMenu::kSeparator && menu.At(i).Visible && menu.At(i).Enabled) items.push_back(i);
  return items;
}

TEST_F(RobotControlTest, TeachModeMenuItemsFollowTheConnectionAndTheTeachPendant) {
  using M = TeachModeMenu;
  StartOnlineCell();
  Tick(*m_corvin, 2);
  Tick(*m_osprane, 2);
  // A Corvin has no controller pendant and no slow nose lead.
  TeachModeMenu corvin(*m_corvin);
  EXPECT_FALSE(corvin.At(M::Pendant).Visible);
  EXPECT_FALSE(corvin.At(M::LeadByNoseSlow).Visible);
  EXPECT_TRUE(corvin.At(M::Keyboard).Checked);

  TeachModeMenu menu(*m_osprane);
  EXPECT_FALSE(menu.At(M::LeadByNoseSlow).Visible);
  EXPECT_TRUE(menu.At(M::Pendant).Visible);
  // Offline, only Keyboard can be chosen.
  m_osprane->Control()->SetOffline();
  menu.Opening();
  EXPECT_EQ(EnabledItems(menu), (std::vector<int>{M::Keyboard})) << "offline: only Keyboard";

  m_osprane->Control()->ToggleOnline();
  Tick(*m_osprane, 2);
  menu.Opening();
  EXPECT_EQ(EnabledItems(menu), (std::vector<int>{M::Keyboard, M::Pendant})) << "online without the pendant";

  // A pendant reading on channel 1 counts as a connected pendant, which enables the Simulator and
  // recording items.
  Osprane().SetPendantChannel(1, 200);
  Tick(*m_osprane, 2);
  menu.Opening();
  EXPECT_EQ(EnabledItems(menu), (std::vector<int>{M::Keyboard, M::Pendant, M::Simulator, M::Brisquel}))
      << "Simulator (Combined), once disabled, stays so; a recording goes with the Simulator";
}

TEST_F(RobotControlTest, ChoosingATeachModeSetsItForTheLayerAndAJamLeavesTheTick) {
  using M = TeachModeMenu;
  StartOnlineCell();
  Osprane().SetPendantChannel(1, 200);
  Tick(*m_osprane, 2);
  TeachModeMenu menu(*m_osprane);
  menu.Opening();
  // Choosing an item writes the mode to the robot's record and its status at once, and later ticks
  // keep it there.
  menu.Select(M::Simulator);
  EXPECT_EQ(m_osprane->Record()->TeachMode, teach::kSimulator);
  EXPECT_EQ(m_osprane->Status[hardware::status::kMode], teach::kSimulator);
  Tick(*m_osprane);
  EXPECT_EQ(m_osprane->Status[hardware::status::kMode], teach::kSimulator) << "the layer runs the mode";
  EXPECT_TRUE(menu.At(M::Simulator).Checked);
  EXPECT_FALSE(menu.At(M::Keyboard).Checked);
  // Selecting an item that is not enabled changes nothing.
  menu.Select(M::LeadByNose);  // never enabled
  EXPECT_EQ(m_osprane->Record()->TeachMode, teach::kSimulator);

  // A jammed mode has no menu item, so the previous check mark stays. A mode that has an item
  // moves the mark to that item.
  m_osprane->Record()->TeachMode = teach::kJammed;
  menu.Refresh();
  EXPECT_TRUE(menu.At(M::Simulator).Checked);
  m_osprane->Record()->TeachMode = teach::kKeyboard;
  menu.Refresh();
  EXPECT_TRUE(menu.At(M::Keyboard).Checked);
  EXPECT_FALSE(menu.At(M::Simulator).Checked);
}

TEST_F(RobotControlTest, ARecordingTakesThePendantOnEveryTickAndIsSavedAsLinesThatReadBack) {
  using M = TeachModeMenu;
  StartOnlineCell();
  Osprane().SetPendantChannel(1, 200);
  Tick(*m_osprane, 2);
  const int linesBefore = m_osprane->LineCount();
  TeachModeMenu menu(*m_osprane);
  menu.Opening();
  // A recording opens the recording dialog and records while the layer runs mode 5, the Simulator
  // mode, but the record keeps the recording mode.
  menu.Select(M::Brisquel);
  EXPECT_EQ(m_dialogs.Recordings, 1);
  EXPECT_EQ(m_osprane->Record()->TeachMode, teach::kBrisquel);
  EXPECT_EQ(m_osprane->Status[hardware::status::kMode], teach::kSimulator) << "the layer records in mode 5";
  EXPECT_EQ(m_osprane->Recording().ButtonCaption(), "&Start Recording");
  // Until the button is pressed the window's timer is stopped.
  Tick(*m_osprane, 3);
  EXPECT_EQ(m_osprane->Recording().Count(), 0);

  m_osprane->PressRecordingButton();
  EXPECT_EQ(m_osprane->Recording().ButtonCaption(), "&Stop Recording");
  std::vector<std::int16_t> shoulder;
  // Each tick with the pendant moved adds one entry, so five ticks give five entries.
  for (int value : {1000, 1400, 1800, 2200, 2600}) {
    Osprane().SetPendantChannel(1, value);
    Tick(*m_osprane);
    // Reads the shoulder value (index 1) of the newest entry, to compare with the saved lines
    // later.
    shoulder.push_back(m_osprane->Recording().Entry(m_osprane->Recording().Count() - 1)[1]);
  }
  EXPECT_EQ(m_osprane->Record()->TeachMode, teach::kBrisquel) << "the reported mode does not replace it";
  // Stopping appends one program line per entry. The first is labelled "Tele_1" and the rest have
  // no label, which is the block the run code advances through one line per tick.
  m_osprane->PressRecordingButton();
  EXPECT_EQ(m_osprane->Recording().Current(), TeachRecording::State::Idle);
  EXPECT_EQ(m_osprane->Record()->TeachMode, teach::kKeyboard);
  EXPECT_FALSE(m_osprane->TimerStopped);
  ASSERT_EQ(m_osprane->LineCount(), linesBefore + 5);
  EXPECT_EQ(m_osprane->Line(linesBefore + 1).label, "Tele_1");
  EXPECT_EQ(m_osprane->Line(linesBefore + 2).label, "");
  EXPECT_LT(shoulder.front(), shoulder.back()) << "the pendant moved the shoulder";
  for (int i = 0; i < 5; ++i) EXPECT_EQ(m_osprane->Line(linesBefore + 1 + i).values[1], shoulder[i]);

  // Saves the section and loads it into a fresh editor; the lines must come back equal.
  core::BinaryWriter out;
  m_osprane->SaveSection(out);
  RobotProgramEditor copy;
  core::BinaryReader in(out.Data(), "arm");
  copy.LoadSection(in);
  EXPECT_EQ(copy.Lines(), m_osprane->Lines());
}

TEST_F(RobotControlTest, ARecordingNeverStoppedEndsByItselfWithAFullBuffer) {
  StartOnlineCell();
  Osprane().SetPendantChannel(1, 200);
  Tick(*m_osprane, 2);
  m_osprane->SetTeachMode(teach::kBrisquel);
  m_osprane->RunCommand("InitTele");
  m_osprane->PressRecordingButton();
  int ticks = 0;
  // Ticks call the control directly; the bound of 40000 only guards against a recording that never
  // ends.
  while (m_osprane->Recording().Current() != TeachRecording::State::Idle && ticks < 40000) {
    m_osprane->Control()->Tick();
    ++ticks;
  }
  // One tick fills each slot, and one more finds the buffer full and ends the recording, which
  // sets the teach mode back to Keyboard.
  EXPECT_EQ(ticks, TeachRecording::kMaxRecorded + 1);
  EXPECT_EQ(m_osprane->Recording().Count(), TeachRecording::kMaxRecorded);
  EXPECT_EQ(m_osprane->Record()->TeachMode, teach::kKeyboard);
}

TEST_F(RobotControlTest, TheLinksSendTheTransmitRowsAndThePositionOnlyWhenTheyChange) {
  // Each window gets its own link; the Osprane's is kept to look at.
  FakeLink* link = nullptr;
  // Each window built calls this factory. The Osprane is installed after the Corvin, so link ends
  // up holding the Osprane's link.
  m_services.MakeLink = [&link] {
    auto made = std::make_unique<FakeLink>();
    link = made.get();
    return made;
  };
  StartOnlineCell();
  ASSERT_NE(link, nullptr);
  m_osprane->SetLines({L("1", 10), L("2", 20), L("3", 30), L("4", 40)});
  core::LinkSettings& settings = m_osprane->Record()->Link;
  settings.Topic = "SHEET|Robot";
  settings.Items = {"Grid", "In", "Now"};
  // Grid and Now are linked and In is not. Grid sends program rows 2 to 3.
  settings.Linked = {1, 0, 1, 0};
  settings.FirstRow = {2, 0};
  settings.LastRow = {3, 0};
  m_osprane->Links()->OpenAll();
  ASSERT_GE(link->Pokes.size(), 2U);
  EXPECT_EQ(link->Pokes[0].Item, "Grid");
  const std::string grid = link->Pokes[0].Text;
  // Row 2's first value is 20, and each row ends with CR LF, so two rows give two line feeds.
  EXPECT_EQ(grid.substr(0, 3), "20\t");
  EXPECT_EQ(std::count(grid.begin(), grid.end(), '\n'), 2) << "rows 2 and 3, each ended by CR LF";
  EXPECT_EQ(grid.substr(grid.size() - 2), "\r\n");
  EXPECT_EQ(link->Pokes[1].Item, "Now");
  // The position row has ten fields, so nine tabs.
  EXPECT_EQ(std::count(link->Pokes[1].Text.begin(), link->Pokes[1].Text.end(), '\t'), 9);

  // The arm at rest and the program as it was: nothing more goes out.
  Tick(*m_osprane, 40);
  const std::size_t settled = link->Pokes.size();
  Tick(*m_osprane, 5);
  EXPECT_EQ(link->Pokes.size(), settled);
  // An edit of a Transmit row goes out once; the rows beyond the program are
  // never asked for.
  m_osprane->SelectCell(3, 1);
  m_osprane->SetCurrentValue(33);
  // The last row is set past the program's four lines, so only rows 2 to 4 are sent: three line
  // ends, with row 3 now starting with 33.
  settings.LastRow[0] = 99;
  Tick(*m_osprane, 3);
  // Returns the text of the latest Grid poke, or an empty string if there has been none.
  const auto lastGrid = [&link] {
    std::string text;
    for (const auto& p : link->Pokes)
      if (p.Item == "Grid") text = p.Text;
    return text;
  };
  EXPECT_NE(lastGrid().find("\r\n33\t"), std::string::npos) << lastGrid();
  const std::string sent = lastGrid();
  EXPECT_EQ(std::count(sent.begin(), sent.end(), '\n'), 3);

  // A poke that fails opens the link again and sends the text.
  link->FailPoke = true;
  m_osprane->SelectCell(2, 1);
  m_osprane->SetCurrentValue(22);
  // The poke that fails reopens the link once and sends the same text again, so the latest Grid
  // text starts with the new 22.
  const int opens = link->Opens;
  Tick(*m_osprane);
  EXPECT_EQ(link->Opens, opens + 1);
  EXPECT_EQ(lastGrid().substr(0, 3), "22\t");

  // Another link in its place (the broker changed): both texts go out on it.
  auto next = std::make_unique<FakeLink>();
  FakeLink* second = next.get();
  // Replacing the transport sends the current Grid and Now texts on the new link straight away.
  m_osprane->Links()->SetTransport(std::move(next));
  ASSERT_EQ(second->Pokes.size(), 2U);
  EXPECT_EQ(second->Pokes[0].Item, "Grid");
  EXPECT_EQ(second->Pokes[1].Item, "Now");
}

TEST_F(RobotControlTest, ACancelledLinkFailureSwitchesTheLinkOffAndKeepsTheRestOfTheOpeningQuiet) {
  FakeLink* link = nullptr;
  m_services.MakeLink = [&link] {
    auto made = std::make_unique<FakeLink>();
    link = made.get();
    return made;
  };
  StartOnlineCell();
  core::LinkSettings& settings = m_osprane->Record()->Link;
  settings.Topic = "SHEET|Robot";
  settings.Items = {"Grid", "In", "Now"};
  // All three items are linked, and Grid and Now will fail to open.
  settings.Linked = {1, 1, 1, 0};
  settings.FirstRow = {1, 1};
  settings.LastRow = {1, 1};
  link->FailOpen = {"Grid", "Now"};
  // The first failure asks; Retry fails again, and Cancel then switches Grid off.
  m_prompts.Expect(
      "DDE message (Grid data from Teska) failed\rCheck linked program is running\r\rSHEET|Robot\rGrid\r",
      core::Answer::Retry);
  m_prompts.Expect(
      "DDE message (Grid data from Teska) failed\rCheck linked program is running\r\rSHEET|Robot\rGrid\r",
      core::Answer::Cancel);
  m_osprane->Links()->OpenAll();
  EXPECT_TRUE(m_prompts.Done());
  EXPECT_EQ(settings.Linked[0], 0) << "the options show Grid data from Teska unticked";
  EXPECT_EQ(settings.Linked[1], 1);
  // Now fails during the same opening and is switched off without a prompt. In still opens, and
  // nothing is poked.
  EXPECT_EQ(settings.Linked[2], 0) << "link 2 failed too, without a message";
  EXPECT_TRUE(m_osprane->Links()->IsOpen(1));
  EXPECT_TRUE(link->Pokes.empty());
}

}  // namespace
