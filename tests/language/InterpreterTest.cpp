/*
 * Exercises the Interpreter, which runs a cell's subroutines as threads that each take at most one
 * costing statement per Tick. The fixture holds the cell, a settable clock, scripted prompts and
 * fake devices. Each test builds a program with SetMain and AddSubroutine, starts it, and drives
 * Tick by hand or through RunToEnd while moving the clock. It then checks flags, counters, loop
 * variables, captions, grid styles and the failure text. A test queues each prompt it expects with
 * prompts.Expect before the step that shows it, and prompts.Done confirms they were all shown.
 */
#include "language/Interpreter.h"

#include <gtest/gtest.h>

#include "RunFixture.h"

using namespace teska;
using namespace teska::language;
using core::Answer;
using teska::testing::MakeLine;

namespace {

// The fixture's run is built from Services(), so it drives the fake devices and the standalone
// services for every other need.
class InterpreterTest : public teska::testing::RunFixture {
 public:
  // ASSERT_TRUE inside a helper only leaves the helper, so a failed start is reported with the
  // check's message while the calling test still goes on.
  void Start(bool singleStep = false) { ASSERT_TRUE(run.StartRun(singleStep)) << run.LastCheck().Message; }
  // Ticks until the run ends; the number of ticks it took.
  int RunToEnd(int maxTicks = 10000) {
    int ticks = 0;
    // The cap of 10000 ticks ends a run that never stops, and the EXPECT after the loop reports
    // it. Each tick moves the clock 0.1 s, so timed waits do expire.
    while (run.Running() && ticks < maxTicks) {
      run.Tick();
      clock.Advance(0.1);
      ++ticks;
    }
    EXPECT_FALSE(run.Running()) << "the run did not end";
    return ticks;
  }
  // The number indexes the table directly, so Flag(1) is Flags[1]. The tests read a set flag as -1
  // and a reset one as 0.
  std::int16_t Flag(int n) const { return run.Tables().Flags[static_cast<std::size_t>(n)].Value; }
  std::int16_t Counter(int n) const { return run.Tables().Counters[static_cast<std::size_t>(n)].Value; }
  std::int32_t Loop(char letter) const {
    // The letter maps to a slot by its distance from 'A', so 'A' is slot 0 and 'C' is slot 2.
    return run.Tables().LoopVariables[static_cast<std::size_t>(letter - 'A')].Value;
  }

  // The services of a run, its devices the fake ones.
  ExecutionServices Services() {
    ExecutionServices services = standalone.All();
    services.devices = &devices;
    return services;
  }

  teska::testing::FakeDevices devices;
  StandaloneRunServices standalone;
  // devices and standalone are declared above run, so they are already built when Services() is
  // called in run's initializer.
  Interpreter run{cell, clock, Services()};
};

TEST_F(InterpreterTest, EmptyLinesAndRemarksCostNoTick) {
  SetMain({MakeLine(Stmt::Empty), MakeLine(Stmt::Empty), MakeLine(Stmt::Empty),
           MakeLine(Stmt::Remark, {"note"}), MakeLine(Stmt::EndIf)});
  Start();
  EXPECT_EQ(Caption(0), "Main - Executing Online") << "a cell without robots and CNC machines runs online";
  EXPECT_EQ(run.Style(0), GridStyle::Running);
  // All five lines run in this one tick because none of them costs a tick, and Main runs past its
  // end.
  run.Tick();
  EXPECT_EQ(cell.Subroutines[0].RunState, 0)
      << "End If ran in the first tick and Main ran past its last line";
  EXPECT_EQ(Caption(0), "Main");
  EXPECT_EQ(run.Style(0), GridStyle::Idle);
  EXPECT_TRUE(run.Running()) << "the run ends at the next tick, when nothing runs";
  // Only at this tick does the interpreter find that no thread runs and end the run.
  run.Tick();
  EXPECT_FALSE(run.Running());
  EXPECT_EQ(devices.StopCalls, 1) << "ending the run stops every device";
  EXPECT_EQ(run.Style(0), GridStyle::Selected) << "the current subroutine's window shows the selected row";
}

TEST_F(InterpreterTest, ForLoopRunsItsBodyOnceWhenStartIsAboveEnd) {
  SetMain({MakeLine(Stmt::For, {"A", "5", "3"}), MakeLine(Stmt::Counter, {"1", "0", "1"}),
           MakeLine(Stmt::Next, {"A"})});
  Start();
  // The start of 5 is above the end of 3, yet the body runs once, and Next leaves the variable one
  // past its start at 6.
  RunToEnd();
  EXPECT_EQ(Counter(1), 1);
  // With start 32765 and end 32767 the loop runs 3 times. The variable reaches 32768, which fits
  // because loop values are 32-bit while counters are 16-bit.
  EXPECT_EQ(Loop('A'), 6);
  EXPECT_EQ(run.LastFailure(), "");
}

TEST_F(InterpreterTest, ForLoopUpToTheLargestValueEndsNormally) {
  SetMain({MakeLine(Stmt::For, {"A", "32765", "32767"}), MakeLine(Stmt::Counter, {"1", "0", "1"}),
           MakeLine(Stmt::Next, {"A"})});
  Start();
  RunToEnd();
  EXPECT_EQ(Counter(1), 3);
  EXPECT_EQ(Loop('A'), 32768);
  EXPECT_EQ(run.LastFailure(), "");
}

TEST_F(InterpreterTest, LoopBodyRunsOneStatementPerTickAndLoopsBackWithoutCost) {
  SetMain({MakeLine(Stmt::For, {"B", "1", "3"}), MakeLine(Stmt::Counter, {"2", "0", "10"}),
           MakeLine(Stmt::Next, {"B"})});
  Start();
  // FOr, then body + NExt three times, then the tick in which nothing runs.
  EXPECT_EQ(RunToEnd(), 1 + 3 * 2 + 1);
  EXPECT_EQ(Counter(2), 30);
}

TEST_F(InterpreterTest, LoopFailures) {
  struct Case {
    std::vector<StatementLine> Main;
    std::string Message;
  };
  // Each program passes the check, so its failure shows up only while it runs. In the first, Goto
  // jumps back to the For while loop A is still open.
  const std::vector<Case> cases = {
      {{MakeLine(Stmt::For, {"A", "1", "2"}, "top"), MakeLine(Stmt::Goto, {"top"}),
        MakeLine(Stmt::Next, {"A"})},
       "Nested For"},
      {{MakeLine(Stmt::Next, {"C"})}, "Next without for"},
      {{MakeLine(Stmt::ReturnFromSubroutine)}, "Return without Gosub"},
      {{MakeLine(Stmt::IfFlag, {"1", "1", ""}), MakeLine(Stmt::SetFlag, {"2"})}, "No End for Block IF"},
  };
  // One Interpreter serves every case: SetMain replaces the program and Start checks and starts it
  // again.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Message);
    SetMain(c.Main);
    prompts.Expect(c.Message);
    Start();
    RunToEnd();
    EXPECT_EQ(run.LastFailure(), c.Message);
    EXPECT_TRUE(prompts.Done());
  }
}

TEST_F(InterpreterTest, FlagSetByMainReleasesAWaitingThreadInTheSameTick) {
  SetMain({MakeLine(Stmt::StartParallelSubroutine, {"Worker"}), MakeLine(Stmt::SetFlag, {"1"}),
           MakeLine(Stmt::WaitUntilFlag, {"2", "1"})});
  AddSubroutine("Worker", {MakeLine(Stmt::WaitUntilFlag, {"1", "1"}), MakeLine(Stmt::SetFlag, {"2"})});
  Start();
  // Worker has a higher index than Main, so the start in this tick lets it run its first line at
  // once, waiting on flag 1.
  run.Tick();
  EXPECT_EQ(cell.Subroutines[1].RunState, -1) << "a thread started by a lower index runs in the same tick";
  EXPECT_EQ(Caption(1), "Worker - Executing Online");
  EXPECT_EQ(run.CurrentLine(1), 1) << "the worker waits on flag 1";
  // Main runs before Worker within a tick, so the flag Main sets here releases Worker in the same
  // tick.
  run.Tick();
  EXPECT_EQ(Flag(1), -1);
  EXPECT_EQ(run.CurrentLine(1), 2) << "Main set the flag earlier in this tick";
  RunToEnd();
  EXPECT_EQ(Flag(2), -1);
}

TEST_F(InterpreterTest, ParallelSubroutineOfALowerIndexStartsAtTheNextTick) {
  SetMain({MakeLine(Stmt::StartParallelSubroutine, {"Late"}), MakeLine(Stmt::WaitUntilFlag, {"9", "1"})});
  AddSubroutine("Early", {MakeLine(Stmt::SetFlag, {"5"}), MakeLine(Stmt::SetFlag, {"9"})});
  AddSubroutine("Late", {MakeLine(Stmt::StartParallelSubroutine, {"Early"})});
  Start();
  // Late runs in this tick and starts Early. Early's index of 1 was already passed, so Early first
  // runs at the next tick, which is why flag 5 is still 0.
  run.Tick();
  EXPECT_EQ(cell.Subroutines[1].RunState, -1);
  EXPECT_EQ(Flag(5), 0);
  run.Tick();
  EXPECT_EQ(Flag(5), -1);
  RunToEnd();
  EXPECT_EQ(run.LastFailure(), "");
}

TEST_F(InterpreterTest, StartingARunningThreadFailsAndEndingOneLeavesItClean) {
  SetMain({MakeLine(Stmt::StartParallelSubroutine, {"Worker"}), MakeLine(Stmt::SetFlag, {"1"}),
           MakeLine(Stmt::EndParallelSubroutine, {"Worker"}),
           MakeLine(Stmt::StartParallelSubroutine, {"Worker"}),
           MakeLine(Stmt::StartParallelSubroutine, {"Worker"})});
  // Worker calls into a Wait of 50 s, so it is both one call deep and mid-wait when Main ends it.
  AddSubroutine("Worker", {MakeLine(Stmt::GotoSubroutine, {"sub"}), MakeLine(Stmt::Wait, {"50"}, "sub")});
  prompts.Expect("Parallel subroutine [Worker] is already running");
  Start();
  run.Tick();  // Main starts Worker, which calls into its wait
  run.Tick();  // Worker's wait starts
  EXPECT_EQ(cell.Subroutines[1].CallDepth, 1);
  EXPECT_EQ(cell.Subroutines[1].Phase, 1);
  // Ending the thread clears its run state, phase and call depth together, so a later start does
  // not inherit the open call or the wait.
  run.Tick();  // Main ends Worker
  EXPECT_EQ(cell.Subroutines[1].RunState, 0);
  EXPECT_EQ(cell.Subroutines[1].Phase, 0);
  EXPECT_EQ(cell.Subroutines[1].CallDepth, 0);
  EXPECT_EQ(Caption(1), "Worker");
  EXPECT_EQ(run.Style(1), GridStyle::Idle);
  run.Tick();  // started again from its first line
  EXPECT_EQ(run.CurrentLine(1), 2);
  EXPECT_EQ(cell.Subroutines[1].CallDepth, 1);
  // Starting a thread that already runs ends the whole run with the error prompt.
  run.Tick();  // a second start while it runs
  EXPECT_FALSE(run.Running());
  EXPECT_EQ(run.LastFailure(), "Parallel subroutine [Worker] is already running");
  EXPECT_EQ(prompts.Titles().back(), "Teska Error");
  EXPECT_TRUE(prompts.Done());
}

TEST_F(InterpreterTest, WaitEndsOnTheWallClockAcrossMidnight) {
  // At 23:59:55 a Wait of 10 s sets its deadline to 86395 + 10 - 86400 = 5 s past midnight.
  clock.SetSecondsSinceMidnight(23 * 3600 + 59 * 60 + 55);
  SetMain({MakeLine(Stmt::Wait, {"10"}), MakeLine(Stmt::SetFlag, {"1"})});
  Start();
  run.Tick();
  EXPECT_EQ(cell.Subroutines[0].WaitUntil, 5);
  // At 4.9 s the deadline of 5 is not yet reached, so the thread stays on the Wait.
  clock.Advance(9.9);  // 00:00:04.9
  run.Tick();
  EXPECT_EQ(run.CurrentLine(0), 1);
  clock.SetSecondsSinceMidnight(5.0);
  run.Tick();
  EXPECT_EQ(run.CurrentLine(0), 2);
}

TEST_F(InterpreterTest, WaitRoundsItsDeadlineToWholeSeconds) {
  struct Case {
    double Start;
    std::string Seconds;
    int TicksToFinish;
  };
  // Ticks counted from the one that starts the wait, 0.1 s apart.
  const std::vector<Case> cases = {{100.3, "0", 2}, {100.6, "0", 5}, {100.0, "1", 11}, {100.0, "2.5", 21}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Seconds + " at " + std::to_string(c.Start));
    clock.SetSecondsSinceMidnight(c.Start);
    SetMain({MakeLine(Stmt::Wait, {c.Seconds}), MakeLine(Stmt::SetFlag, {"1"})});
    Start();
    int ticks = 0;
    while (run.CurrentLine(0) == 1 && ticks < 1000) {
      run.Tick();
      clock.Advance(0.1);
      ++ticks;
    }
    EXPECT_EQ(ticks, c.TicksToFinish);
    // Ending the run between cases lets the next Start begin with a fresh thread.
    run.EndRun();
  }
}

TEST_F(InterpreterTest, WaitWhoseEndPassedDuringAPauseEndsRightAfterContinue) {
  SetMain({MakeLine(Stmt::Wait, {"5"}), MakeLine(Stmt::SetFlag, {"1"})});
  AddSubroutine("Idle", {});
  Start();
  run.Tick();
  // The wait has started, and its deadline will pass while the run is paused.
  run.Pause();
  EXPECT_EQ(Caption(0), "Main - Paused");
  EXPECT_EQ(Caption(1), "Idle") << "only running threads show the pause";
  clock.Advance(10);
  run.Tick();
  // The deadline is past, but a paused run steps nothing.
  EXPECT_EQ(run.CurrentLine(0), 1) << "nothing runs while paused";
  run.Continue();
  EXPECT_EQ(Caption(0), "Main - Executing Online");
  // The first tick after Continue sees the passed deadline and moves on.
  run.Tick();
  EXPECT_EQ(run.CurrentLine(0), 2);
}

TEST_F(InterpreterTest, SubroutineCallsNestSixteenDeepAndReturn) {
  // Line 1 calls itself: every tick is one more nested call.
  SetMain({MakeLine(Stmt::GotoSubroutine, {"deep"}, "deep")});
  prompts.Expect("Too many nested subroutines");
  Start();
  // Depth 16 is still allowed. The 17th nested call, at the next tick, ends the run with the
  // expected prompt.
  for (int i = 0; i < 16; ++i) run.Tick();
  EXPECT_EQ(cell.Subroutines[0].CallDepth, 16);
  EXPECT_TRUE(run.Running());
  run.Tick();
  EXPECT_FALSE(run.Running());
  EXPECT_TRUE(prompts.Done());

  SetMain({MakeLine(Stmt::GotoSubroutine, {"S"}), MakeLine(Stmt::SetFlag, {"1"}), MakeLine(Stmt::Goto, {"E"}),
           MakeLine(Stmt::Counter, {"1", "0", "1"}, "S"), MakeLine(Stmt::ReturnFromSubroutine),
           MakeLine(Stmt::Remark, {"end"}, "E")});
  Start();
  RunToEnd();
  EXPECT_EQ(Flag(1), -1);
  EXPECT_EQ(Counter(1), 1);
  EXPECT_EQ(cell.Subroutines[0].CallDepth, 0);
}

TEST_F(InterpreterTest, BlockIfSkipsNestedBlocksWhole) {
  // IF flag 1 SET / IF flag 1 RESET / set 2 / END IF / set 3 / ELSE / set 4 / END IF
  const std::vector<StatementLine> program = {
      MakeLine(Stmt::IfFlag, {"1", "1", ""}), MakeLine(Stmt::IfFlag, {"1", "0", ""}),
      MakeLine(Stmt::SetFlag, {"2"}),         MakeLine(Stmt::EndIf),
      MakeLine(Stmt::SetFlag, {"3"}),         MakeLine(Stmt::Else),
      MakeLine(Stmt::SetFlag, {"4"}),         MakeLine(Stmt::EndIf),
  };
  struct Case {
    bool Flag1;
    std::array<bool, 3> Set;  // flags 2, 3, 4
  };
  // Flag 1 set: the inner IF tests flag 1 reset, which is false, so its block is skipped and flag
  // 3 is set, then Else skips to the last End If. Flag 1 reset: the outer block is skipped whole,
  // its inner End If included, so only flag 4 is set.
  for (const Case& c : {Case{false, {false, false, true}}, Case{true, {false, true, false}}}) {
    SCOPED_TRACE(c.Flag1 ? "true branch" : "false branch");
    std::vector<StatementLine> lines = {MakeLine(c.Flag1 ? Stmt::SetFlag : Stmt::ResetFlag, {"1"})};
    lines.insert(lines.end(), program.begin(), program.end());
    SetMain(lines);
    Start();
    RunToEnd();
    EXPECT_EQ(Flag(2) != 0, c.Set[0]);
    EXPECT_EQ(Flag(3) != 0, c.Set[1]);
    EXPECT_EQ(Flag(4) != 0, c.Set[2]);
  }
}

TEST_F(InterpreterTest, CountersAndFlagsFollowTheirStatements) {
  // Operand 2 sets and operand 0 adds, as the line comments show. Adding 32000 to 32000 clamps to
  // 32767, and operand 1 takes 5 from 0 to give -5.
  SetMain({
      MakeLine(Stmt::Counter, {"1", "2", "32000"}),  // counter 1 = 32000
      MakeLine(Stmt::Counter, {"1", "0", "32000"}),  // clamped to 32767
      MakeLine(Stmt::CopyCounter, {"1", "2"}),       // counter 2 = counter 1
      MakeLine(Stmt::AddCounter, {"1", "2"}),        // counter 2 += counter 1, clamped
      MakeLine(Stmt::Counter, {"3", "1", "5"}),      // counter 3 = -5
      MakeLine(Stmt::IfCounter, {"3", "1", "0", "neg"}),
      MakeLine(Stmt::SetFlag, {"9"}),
      MakeLine(Stmt::Remark, {""}, "neg"),
      MakeLine(Stmt::SetFlag, {"4"}),
      MakeLine(Stmt::CopyFlag, {"4", "5"}),  // flag 5 = flag 4
      MakeLine(Stmt::IfCounter, {"2", "0", "32767", ""}),
      MakeLine(Stmt::ResetCounter, {"1"}),
      MakeLine(Stmt::EndIf),
  });
  Start();
  RunToEnd();
  EXPECT_EQ(Counter(1), 0);
  EXPECT_EQ(Counter(2), 32767);
  EXPECT_EQ(Counter(3), -5);
  EXPECT_EQ(Flag(9), 0) << "If Counter jumped over it";
  EXPECT_EQ(Flag(5), -1);
}

TEST_F(InterpreterTest, SingleStepAnsweredNoStopsOnlyThatThread) {
  SetMain({MakeLine(Stmt::StartParallelSubroutine, {"Worker"}), MakeLine(Stmt::SetFlag, {"1"})});
  AddSubroutine("Worker", {MakeLine(Stmt::Wait, {"1"}), MakeLine(Stmt::SetFlag, {"2"})});
  // Main's first line has already started Worker when this prompt is answered No. That answer
  // stops only Main, so Main's SetFlag 1 never runs.
  prompts.Expect("Execute next line", Answer::No);
  Start(true);
  EXPECT_EQ(run.ExecutionMode(), 4);
  run.Tick();
  EXPECT_EQ(cell.Subroutines[0].RunState, 0);
  EXPECT_EQ(Caption(0), "Main");
  EXPECT_EQ(cell.Subroutines[1].RunState, -1) << "the worker started and runs on";
  EXPECT_EQ(Flag(1), 0);
  // The two further prompts are answered Yes so the worker goes on to set flag 2.
  prompts.Expect("Execute next line", Answer::Yes).Expect("Execute next line", Answer::Yes);
  RunToEnd();
  EXPECT_EQ(Flag(2), -1);
  EXPECT_EQ(Flag(1), 0);
  EXPECT_TRUE(prompts.Done());
  EXPECT_EQ(prompts.Titles().front(), "Single Step Execution");
}

TEST_F(InterpreterTest, StatementsNotBuiltYetEndTheRunUnlessAHandlerIsInstalled) {
  AddSubDevice(core::subkind::kConveyor);
  SetMain({MakeLine(Stmt::StartConveyor, {"1"}), MakeLine(Stmt::SetFlag, {"1"})});
  prompts.Expect("This version cannot execute START CONVEYOR 1");
  cell.SubroutineWindows[0]->Caption = "Main";
  // The failure message quotes the line's text without its trailing blanks.
  StatementLine line = MakeLine(Stmt::StartConveyor, {"1"});
  line.Text = "START CONVEYOR 1  ";
  SetMain({line, MakeLine(Stmt::SetFlag, {"1"})});
  Start();
  RunToEnd();
  EXPECT_EQ(Flag(1), 0);

  int calls = 0;
  // A handler takes the statement over. Returning Wait keeps the thread on the line, so the
  // handler is called again at the next tick. Phase carries its progress: 0 then 1, two calls in
  // all.
  run.SetStatementHandler(Stmt::StartConveyor, [&calls](StepContext& step) {
    ++calls;
    return step.Thread.Phase++ == 0 ? StepOutcome::Wait() : StepOutcome::Next();
  });
  Start();
  RunToEnd();
  EXPECT_EQ(calls, 2) << "a handler keeps its progress in Phase across ticks";
  EXPECT_EQ(Flag(1), -1);
}

TEST_F(InterpreterTest, CheckFailureFocusesTheLineBeforeTheErrorWindowShows) {
  struct Focus : ExecutionObserver {
    const teska::testing::ScriptedPrompts* Prompts = nullptr;
    std::string Seen;
    // The count of prompts already shown is recorded at focus time. "0:2 after 0" therefore proves
    // the line was focused before the error window.
    void FocusLine(int sub, int line) override {
      Seen = std::to_string(sub) + ":" + std::to_string(line) + " after " +
             std::to_string(Prompts->Shown().size());
    }
  } focus;
  focus.Prompts = &prompts;
  run.SetObserver(&focus);
  SetMain({MakeLine(Stmt::Remark, {"x"}), MakeLine(Stmt::Goto, {"nowhere"})});
  prompts.Expect("Failed to find line nowhere");
  // The unknown label fails the check, so StartRun returns false without running. The help topic
  // is the failing Goto's statement index.
  EXPECT_FALSE(run.StartRun());
  EXPECT_FALSE(run.Running());
  EXPECT_EQ(focus.Seen, "0:2 after 0");
  EXPECT_EQ(prompts.LastHelpTopic(), StatementIndex(Stmt::Goto));
  EXPECT_EQ(run.CurrentLine(0), 2);
  EXPECT_EQ(run.Style(0), GridStyle::Selected);
  run.SetObserver(nullptr);
}

TEST_F(InterpreterTest, PrintedLinesMakeOnePageFinishedAtTheEndOfTheRun) {
  struct Printer : RunPrinter {
    std::vector<std::string> Lines;
    int Pages = 0;
    void PrintLine(const std::string& text) override { Lines.push_back(text); }
    void FinishPage() override { ++Pages; }
  } printer;
  ExecutionServices services = Services();
  services.printer = &printer;
  // A second Interpreter on the same cell uses its own printer. Each Print adds a line, while
  // DisplayMessage shows a prompt instead.
  Interpreter printing(cell, clock, services);
  SetMain({MakeLine(Stmt::Print, {"first"}), MakeLine(Stmt::DisplayMessage, {"Part done"}),
           MakeLine(Stmt::Print, {"second"})});
  prompts.Expect("Part done");
  ASSERT_TRUE(printing.StartRun());
  while (printing.Running()) printing.Tick();
  EXPECT_EQ(printer.Lines, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(printer.Pages, 1);
  // The page is finished once, when the run ends, and the printer then counts as unused.
  EXPECT_FALSE(printing.PrinterUsed());
}

TEST_F(InterpreterTest, ConnectedCellAsksToRunOnlineAndEmergencyStopCanEndIt) {
  InstallDevice(core::kind::kCorvin);
  cell.Robots[0].TeachMode = 3;
  devices.Connected = true;
  SetMain({MakeLine(Stmt::WaitUntilFlag, {"1", "1"})});
  // A connected robot makes the start ask before running online.
  prompts.Expect("OK to execute online", Answer::Yes);
  Start();
  EXPECT_TRUE(run.RunOnline());
  EXPECT_EQ(cell.Robots[0].TeachMode, 1) << "a run drives robots from the keyboard teach mode";
  EXPECT_EQ(devices.OnlineRobots, std::vector<int>{0});
  EXPECT_EQ(Caption(0), "Main - Executing Online");
  EXPECT_TRUE(run.EmergencyStopEnabled());
  run.Tick();
  prompts.Expect("Emergency stop, Continue execution?", Answer::Yes);
  // Answered Yes, the emergency stop keeps the run going. Answered No, it ends the run. The
  // devices are stopped on both calls, so the count reaches 2.
  run.EmergencyStop();
  EXPECT_TRUE(run.Running());
  prompts.Expect("Emergency stop, Continue execution?", Answer::No);
  run.EmergencyStop();
  EXPECT_FALSE(run.Running());
  EXPECT_EQ(devices.EmergencyStops, 2);
  EXPECT_EQ(Caption(0), "Main");
  EXPECT_TRUE(prompts.Done());

  // Answered No, the run goes on offline, and there the emergency stop is off.
  prompts.Expect("OK to execute online", Answer::No);
  Start();
  EXPECT_FALSE(run.RunOnline());
  EXPECT_FALSE(run.EmergencyStopEnabled());
  run.EndRun();

  // The fake drops out as it goes online. The interpreter then takes the run offline, calling
  // offline once before the question and once after the drop.
  devices.DropWhenOnline = true;
  devices.OfflineCalls = 0;
  prompts.Expect("OK to execute online", Answer::Yes);
  Start();
  EXPECT_FALSE(run.RunOnline()) << "a device that drops out while going online takes the run offline";
  EXPECT_EQ(devices.OfflineCalls, 2) << "offline before the question and again after the drop";
  EXPECT_EQ(Caption(0), "Main - Executing Offline");
  run.EndRun();
}

TEST_F(InterpreterTest, DisconnectedDevicesRunOfflineWithoutAsking) {
  // A mill that is not connected runs offline without asking, so no prompt is queued.
  InstallDevice(core::kind::kQuarnMill);
  SetMain({MakeLine(Stmt::SetFlag, {"1"})});
  Start();
  EXPECT_FALSE(run.RunOnline());
  EXPECT_EQ(Caption(0), "Main - Executing Offline");
  run.EmergencyStop();  // disabled offline: nothing asked
  EXPECT_TRUE(run.Running());
  RunToEnd();
}

TEST_F(InterpreterTest, StatusListRowsFollowTheProgramAndTheCell) {
  AddSubDevice(core::subkind::kDigitalSensor);
  AddSubDevice(core::subkind::kDigitalWidthGauge);
  AddSubDevice(core::subkind::kAnalogWidthGauge);
  AddSubDevice(core::subkind::kIndexTable);
  AddSubDevice(core::subkind::kDispenser);
  SetMain({MakeLine(Stmt::SetFlag, {"3"}), MakeLine(Stmt::CopyCounter, {"7", "5"}),
           MakeLine(Stmt::For, {"C", "1", "2"}), MakeLine(Stmt::Next, {"C"}),
           MakeLine(Stmt::FlushRs232, {"2"})});
  // Counters and flags come first in number order, then loop variables, then the cell's
  // sub-devices in the order they were added. Some devices take extra rows, such as the digital
  // width gauge's Stroke row and blank rows after others.
  run.RebuildStatusList();
  std::vector<std::pair<std::string, std::string>> rows;
  for (const StatusRow& row : run.Tables().Status.Rows()) rows.emplace_back(row.Name, row.Value);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Counter 5", "0"},
      {"Counter 7", "0"},
      {"Flag 3", "Reset"},
      {"Variable C", "0"},
      {"Digital Sensor 1", ""},
      {"Width Gauge 1", ""},
      {"   Stroke", ""},
      {"Width Gauge 2", ""},
      {"", ""},
      {"Index Table 1", ""},
      {"", ""},
      {"Dispenser 1", ""},
      {"RS232 Port 2", ""},
  };
  EXPECT_EQ(rows, expected);

  StatementLine flush = MakeLine(Stmt::FlushRs232, {"2"});
  flush.Text = "FLUSH RS232 PORT 2";
  // Starting a new program rebuilds the list from that program, so Counter 5 vanishes. The refresh
  // before each step fills in the device values.
  SetMain({MakeLine(Stmt::SetFlag, {"3"}), flush});
  prompts.Expect("This version cannot execute FLUSH RS232 PORT 2");
  Start();
  run.Tick();
  // The lambda finds the first row with the given name and returns the value of the row `below`
  // rows after it. A missing name gives "(no row)".
  auto value = [this](const std::string& name, int below = 0) {
    const auto& status = run.Tables().Status.Rows();
    for (std::size_t i = 0; i < status.size(); ++i) {
      if (status[i].Name == name) return status[i + static_cast<std::size_t>(below)].Value;
    }
    return std::string("(no row)");
  };
  EXPECT_EQ(value("Flag 3"), "Set");
  EXPECT_EQ(value("Digital Sensor 1"), "Not Connected") << "sensors are refreshed before every step too";
  EXPECT_EQ(value("Width Gauge 1"), "Not Connected") << "its Out line is not wired";
  EXPECT_EQ(value("Width Gauge 1", 1), "95.0") << "the stroke starts at 95";
  EXPECT_EQ(value("Index Table 1", 1), "Uninitialised");
  EXPECT_EQ(value("Counter 5"), "(no row)") << "the rebuild of the check follows the new program";
  RunToEnd();
  EXPECT_EQ(Flag(3), -1) << "flags keep their values after the run";
}

// A trace that cannot go on ends tracing, or the run, as it says.
TEST_F(InterpreterTest, TheTraceEndsTracingOrTheRun) {
  // The sink counts writes and gives back whatever Answer the test sets. Failure is the text the
  // run reports when the sink ends it.
  struct Failing : TraceSink {
    TraceResult Answer = TraceResult::Written;
    int Writes = 0;
    TraceResult Write(const TraceEntry&) override {
      ++Writes;
      return Answer;
    }
    std::string Failure() const override { return "Input/output error"; }
  } trace;
  ExecutionServices services = Services();
  services.trace = &trace;
  Interpreter traced(cell, clock, services);
  SetMain({MakeLine(Stmt::Trace, {"1"}), MakeLine(Stmt::SetFlag, {"1"}), MakeLine(Stmt::SetFlag, {"2"})});
  trace.Answer = TraceResult::TracingEnded;
  // TracingEnded stops further writes but not the run, so only one write happens and flag 2 is
  // still set.
  ASSERT_TRUE(traced.StartRun());
  while (traced.Running()) traced.Tick();
  EXPECT_EQ(trace.Writes, 1);
  EXPECT_EQ(traced.LastFailure(), "");
  EXPECT_EQ(traced.Tables().Flags[2].Value, -1);
  trace.Writes = 0;
  trace.Answer = TraceResult::EndRun;
  // EndRun stops the run after the first write and makes the sink's Failure text the run's
  // failure.
  ASSERT_TRUE(traced.StartRun());
  while (traced.Running()) traced.Tick();
  EXPECT_EQ(trace.Writes, 1);
  EXPECT_EQ(traced.LastFailure(), "Input/output error");
}

// The order in which threads execute their lines, as the trace records it.
TEST_F(InterpreterTest, TraceRecordsTheInterleavingOfThreads) {
  struct Recorder : TraceSink {
    std::string Lines;
    int Clears = 0;
    void Clear() override { ++Clears; }
    TraceResult Write(const TraceEntry& e) override {
      Lines += std::to_string(e.Subroutine) + ":" + std::to_string(e.Line) + " " + e.Text + "\n";
      return TraceResult::Written;
    }
  } trace;
  ExecutionServices services = Services();
  services.trace = &trace;
  Interpreter traced(cell, clock, services);
  StatementLine on = MakeLine(Stmt::Trace, {"1"});
  SetMain({on, MakeLine(Stmt::StartParallelSubroutine, {"Worker"}), MakeLine(Stmt::Remark, {"free"}),
           MakeLine(Stmt::SetFlag, {"1"}), MakeLine(Stmt::Wait, {"0"})});
  AddSubroutine("Worker", {MakeLine(Stmt::WaitUntilFlag, {"1", "1"}), MakeLine(Stmt::SetFlag, {"2"})});
  // Each line's text is replaced with its statement key, so the trace shows short keys such as SS
  // and WF.
  for (auto* l : {&Editor(0), &Editor(1)}) {
    std::vector<StatementLine> lines = l->Lines();
    for (StatementLine& line : lines)
      line.Text = std::string(Statements()[static_cast<std::size_t>(line.Statement)].Key);
    l->SetLines(lines);
  }
  ASSERT_TRUE(traced.StartRun());
  while (traced.Running()) {
    traced.Tick();
    clock.Advance(0.1);
  }
  EXPECT_EQ(trace.Clears, 1);
  // The wait for a flag is traced on every tick it waits (it keeps no phase);
  // the timed wait only when it starts.
  EXPECT_EQ(trace.Lines,
            "0:2 SS\n"
            "1:1 WF\n"
            "0:4 SF\n"
            "1:1 WF\n"
            "0:5 WA\n"
            "1:2 SF\n");
  EXPECT_TRUE(traced.TraceOn()) << "the trace stays on until the next run starts";
}

}  // namespace

// The test lies outside the anonymous namespace. Building an Interpreter with a null trace service
// throws std::invalid_argument from the constructor.
TEST_F(InterpreterTest, ARunLackingAServiceIsRefusedWhenItIsMade) {
  ExecutionServices services = Services();
  services.trace = nullptr;
  EXPECT_THROW(Interpreter(cell, clock, services), std::invalid_argument);
}
