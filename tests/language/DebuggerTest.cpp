/*
 * These tests cover the debugger of an interpreter run. A breakpoint holds only its own thread, or
 * every thread when pause-all is set, and a thread can be stepped or run to a line. Breaks that
 * continue at once must leave the run's tick count unchanged. Flags, counters, sensors and outputs
 * can be forced, and every force is released when the run ends. Watch names are parsed, and
 * breakpoints follow the editor's inserted and deleted lines. The fixture drives the run one tick
 * at a time, advancing the clock by 0.1 per tick, while a Recorder listener collects every
 * BreakHit. Subroutine 0 is Main, and the first added subroutine is 1.
 */
#include "language/Debugger.h"

#include <gtest/gtest.h>

#include <array>

#include "RunFixture.h"
#include "language/Interpreter.h"

using namespace teska;
using namespace teska::language;
using teska::testing::MakeLine;

namespace {

// Records every stop; lets the thread go on at once when told to.
class Recorder : public DebugListener {
 public:
  explicit Recorder(Debugger& debug) : m_debug(debug) {}
  // With AutoContinue set, ContinueAll runs inside the callback, so the stopped thread is released
  // before the next tick.
  void BreakReached(const BreakHit& hit) override {
    Hits.push_back(hit);
    if (AutoContinue) m_debug.ContinueAll();
  }
  std::vector<BreakHit> Hits;
  bool AutoContinue = false;

 private:
  Debugger& m_debug;
};

class DebuggerTest : public teska::testing::RunFixture {
 public:
  // The listener is set before any test calls Start, so the first stop is recorded.
  DebuggerTest() { debug().SetListener(&recorder); }
  Debugger& debug() { return run.Debug(); }
  void Start() { ASSERT_TRUE(run.StartRun(false)) << run.LastCheck().Message; }
  // Ticks accumulates across calls. BreakHit.Tick is compared against it, for example 2 after
  // Tick(2) from a fresh start.
  void Tick(int n = 1) {
    for (int i = 0; i < n; ++i) {
      run.Tick();
      clock.Advance(0.1);
      ++ticks;
    }
  }
  // The 10000-tick cap makes a run that never ends fail instead of looping. The total is counted
  // since ticks was last reset to 0.
  int RunToEnd() {
    while (run.Running() && ticks < 10000) Tick();
    EXPECT_FALSE(run.Running());
    return ticks;
  }
  std::int16_t Counter(int n) const { return run.Tables().Counters[static_cast<std::size_t>(n)].Value; }

  // Main counts on counter 1 while Worker counts on counter 2.
  void TwoCountingThreads() {
    // Each Counter line here raises its counter by one. Main's four lines end at 4 and Worker's
    // three end at 3, which are the totals the tests expect.
    SetMain({MakeLine(Stmt::StartParallelSubroutine, {"Worker"}), MakeLine(Stmt::Counter, {"1", "0", "1"}),
             MakeLine(Stmt::Counter, {"1", "0", "1"}), MakeLine(Stmt::Counter, {"1", "0", "1"}),
             MakeLine(Stmt::Counter, {"1", "0", "1"})});
    AddSubroutine("Worker",
                  {MakeLine(Stmt::Counter, {"2", "0", "1"}), MakeLine(Stmt::Counter, {"2", "0", "1"}),
                   MakeLine(Stmt::Counter, {"2", "0", "1"})});
  }

  // Members are initialised in declaration order: run needs standalone first, and recorder takes
  // run.Debug().
  StandaloneRunServices standalone;
  Interpreter run{cell, clock, standalone.All()};
  Recorder recorder{run.Debug()};
  int ticks = 0;
};

TEST_F(DebuggerTest, BreakpointInAParallelThreadHoldsOnlyThatThread) {
  TwoCountingThreads();
  debug().SetBreakpoint(1, 2, true);
  Start();
  Tick(2);  // Worker ran line 1 and stopped before line 2
  ASSERT_EQ(recorder.Hits.size(), 1U);
  EXPECT_EQ(recorder.Hits[0].Subroutine, 1);
  EXPECT_EQ(recorder.Hits[0].Line, 2);
  EXPECT_EQ(recorder.Hits[0].Tick, 2);
  EXPECT_EQ(Counter(2), 1) << "the statement on the breakpoint has not run";
  EXPECT_EQ(Caption(1), "Worker - Paused");
  EXPECT_EQ(Caption(0), "Main - Executing Online");
  Tick(2);
  EXPECT_EQ(Counter(1), 3) << "Main goes on";
  EXPECT_EQ(Counter(2), 1) << "Worker stays held";
  EXPECT_EQ(run.CurrentLine(1), 2);

  debug().Step(1);
  Tick(2);
  EXPECT_EQ(Counter(2), 2) << "one statement of the held thread";
  EXPECT_TRUE(debug().Holds(1)) << "and it stops again before the next one";
  ASSERT_EQ(recorder.Hits.size(), 2U);
  EXPECT_EQ(recorder.Hits[1].Line, 3);

  debug().ContinueAll();
  EXPECT_EQ(Caption(1), "Worker - Executing Online");
  RunToEnd();
  EXPECT_EQ(Counter(1), 4);
  EXPECT_EQ(Counter(2), 3);
  EXPECT_EQ(recorder.Hits.size(), 2U);
}

TEST_F(DebuggerTest, PauseAllHoldsEveryThreadAtABreakpoint) {
  TwoCountingThreads();
  debug().SetBreakpoint(1, 2, true);
  // Once Worker reaches its breakpoint, Main's counter stays at the value it had after two ticks.
  debug().SetPauseAll(true);
  Start();
  Tick(2);
  const int main = Counter(1);
  Tick(3);
  EXPECT_EQ(Counter(1), main) << "Main is held too";
  EXPECT_EQ(Caption(0), "Main - Paused");
  EXPECT_TRUE(run.Running()) << "held threads keep the run going";
  debug().Step(1);
  Tick();
  EXPECT_EQ(Counter(2), 2);
  EXPECT_EQ(Counter(1), main) << "a step moves only its own thread";
  debug().ContinueAll();
  RunToEnd();
  EXPECT_EQ(Counter(1), 4);
}

TEST_F(DebuggerTest, BreaksThatGoOnAtOnceChangeNothingTheRunDoes) {
  const auto program = [this] {
    SetMain({MakeLine(Stmt::StartParallelSubroutine, {"Worker"}), MakeLine(Stmt::WaitUntilFlag, {"1", "1"}),
             MakeLine(Stmt::Counter, {"1", "0", "5"})});
    AddSubroutine("Worker", {MakeLine(Stmt::Remark, {"count"}), MakeLine(Stmt::Counter, {"2", "0", "1"}),
                             MakeLine(Stmt::Counter, {"2", "0", "1"}), MakeLine(Stmt::SetFlag, {"1"})});
  };
  program();
  Start();
  const int plain = RunToEnd();

  ticks = 0;
  // The subroutines are cut back to one, so the second program() adds Worker again as subroutine
  // 1. That matches the breakpoint set on (1, 3).
  cell.ResizeSubroutines(1);
  program();
  recorder.AutoContinue = true;
  debug().SetBreakpoint(0, 2, true);  // a wait that lasts several ticks
  debug().SetBreakpoint(1, 3, true);
  Start();
  EXPECT_EQ(RunToEnd(), plain);
  EXPECT_EQ(Counter(1), 5);
  // Main stays on its waiting line for several ticks, yet that breakpoint reports once.
  ASSERT_EQ(recorder.Hits.size(), 2U) << "a waiting line stops once, not at every tick";
  EXPECT_EQ(recorder.Hits[0].Subroutine, 0);
  EXPECT_EQ(recorder.Hits[0].Line, 2);
  EXPECT_EQ(recorder.Hits[0].Tick, 2);
  EXPECT_EQ(recorder.Hits[1].Subroutine, 1);
  EXPECT_EQ(recorder.Hits[1].Line, 3);
}

TEST_F(DebuggerTest, RunToLineStopsOnceThere) {
  SetMain({MakeLine(Stmt::For, {"A", "1", "3"}), MakeLine(Stmt::Counter, {"1", "0", "1"}),
           MakeLine(Stmt::Next, {"A"}), MakeLine(Stmt::Counter, {"2", "0", "1"})});
  debug().SetBreakpoint(0, 1, true);
  Start();
  Tick();
  ASSERT_TRUE(debug().Holds(0));
  debug().RunToLine(0, 3);
  Tick(3);  // FOr, the counter, then the stop before NExt
  EXPECT_TRUE(debug().Holds(0));
  EXPECT_EQ(run.CurrentLine(0), 3);
  EXPECT_EQ(Counter(1), 1);
  debug().ContinueAll();
  RunToEnd();
  EXPECT_EQ(Counter(1), 3) << "the line it ran to does not stop the run again";
  EXPECT_EQ(Counter(2), 1);
}

TEST_F(DebuggerTest, ForcedFlagReleasesAWaitAndEndsWithTheRun) {
  SetMain({MakeLine(Stmt::WaitUntilFlag, {"3", "1"}), MakeLine(Stmt::ResetFlag, {"3"}),
           MakeLine(Stmt::Counter, {"4", "2", "7"}), MakeLine(Stmt::WaitUntilFlag, {"9", "1"})});
  debug().SetTrackLines(true);
  // Force returns false before Start because no run exists yet.
  EXPECT_FALSE(debug().Force("Flag 3", 1)) << "forces belong to a run";
  Start();
  Tick(3);
  EXPECT_EQ(run.CurrentLine(0), 1);
  // The spelling "flag3" is accepted for Flag 3.
  ASSERT_TRUE(debug().Force("flag3", 1));
  ASSERT_TRUE(debug().Force("Counter 4", -2));
  const WatchValue flag = debug().Value("Flag 3");
  EXPECT_EQ(flag.Text, "Set");
  EXPECT_TRUE(flag.Forced);
  EXPECT_EQ(run.Tables().Status.Rows()[1].Value, "Set (forced)") << "the status window shows the force";
  Tick(3);
  EXPECT_EQ(run.CurrentLine(0), 4) << "the forced flag released the wait";
  EXPECT_EQ(debug().Value("Flag 3").Text, "Set") << "Reset Flag does not change a forced flag";
  EXPECT_EQ(debug().Value("Counter 4").Text, "-2");
  // SetTrackLines(true) makes LineValue show the line's value, including the forced mark.
  EXPECT_EQ(debug().LineValue(0, 2), "Flag 3 = Set (forced)");
  debug().Release("Counter 4");
  EXPECT_FALSE(debug().Value("Counter 4").Forced);
  run.EndRun();
  EXPECT_FALSE(debug().AnyForced()) << "the end of the run releases every force";
  EXPECT_EQ(run.Tables().Status.Rows()[1].Value, "Set");
}

// The cell around a run: one digital sensor and one output line.
class FakeCell : public DebugCell {
 public:
  // Only sensor 1 is connected and it reads 0. The others return nullopt, which the watch shows as
  // "Not Connected". Device 2 is the one real device.
  std::optional<int> DigitalSensor(int n) override { return n == 1 ? std::optional<int>(0) : std::nullopt; }
  void WriteOutput(int device, int line, int value) override { Writes.push_back({device, line, value}); }
  bool RealDevice(int device) const override { return device == 2; }
  std::vector<std::array<int, 3>> Writes;
};

TEST_F(DebuggerTest, ForcedSensorsAndOutputs) {
  FakeCell io;
  debug().SetCell(&io);
  SetMain({MakeLine(Stmt::WaitUntilFlag, {"1", "1"})});
  Start();
  EXPECT_EQ(debug().Value("Digital Sensor 1").Text, "OFF");
  EXPECT_EQ(debug().Value("Digital Sensor 2").Text, "Not Connected");
  ASSERT_TRUE(debug().Force("Digital Sensor 1", 1));
  EXPECT_EQ(debug().ForcedSensor(WatchKind::DigitalSensor, 1), 1);
  EXPECT_FALSE(debug().Force("Digital Sensor 1", 5)) << "a digital value is 0 or 1";

  // The program's value 1 for device 1 output 3 is recorded, and it is written back once the force
  // is released.
  debug().OutputWritten(1, 3, 1);
  ASSERT_TRUE(debug().Force("Device 1 Out 3", 0));
  const std::string question = "Device 2 is a real device: switch its output 1 on and hold it?";
  // The question must match exactly. The first Force is declined with No and returns false; the
  // second is answered Yes and succeeds.
  prompts.Expect(question, core::Answer::No);
  EXPECT_FALSE(debug().Force("Device 2 Out 1", 1)) << "a real device's output asks first";
  prompts.Expect(question, core::Answer::Yes);
  EXPECT_TRUE(debug().Force("Device 2 Out 1", 1));
  EXPECT_TRUE(prompts.Done());
  EXPECT_EQ(debug().Value("Device 1 Out 3").Text, "0");
  run.EndRun();
  // The forces write (1,3,0) and (2,1,1). EndRun then puts device 1 output 3 back to 1 and device
  // 2 output 1 to 0.
  const std::vector<std::array<int, 3>> writes = {{1, 3, 0}, {2, 1, 1}, {1, 3, 1}, {2, 1, 0}};
  EXPECT_EQ(io.Writes, writes) << "released outputs go back to the program's value";
  EXPECT_FALSE(debug().ForcedSensor(WatchKind::DigitalSensor, 1));
}

TEST(WatchNameTest, NamesAreReadWhateverTheirCaseAndBlanks) {
  struct Case {
    const char* Text;
    WatchKind Kind;
    int Number;
    int Line;
    const char* Display;
  };
  // Case and blanks do not matter: "variable b" becomes Number 1 with Display "Variable B". Flag
  // 100, Device 1 Out 9 and Width Gauge 1 parse as Status with zero numbers but keep their display
  // text. A blank name is None with an empty display.
  const Case cases[] = {
      {"Flag 3", WatchKind::Flag, 3, 0, "Flag 3"},
      {"flag99", WatchKind::Flag, 99, 0, "Flag 99"},
      {"Counter  12", WatchKind::Counter, 12, 0, "Counter 12"},
      {"variable b", WatchKind::Variable, 1, 0, "Variable B"},
      {"Digital Sensor 2", WatchKind::DigitalSensor, 2, 0, "Digital Sensor 2"},
      {"ANALOG SENSOR 1", WatchKind::AnalogSensor, 1, 0, "Analog Sensor 1"},
      {"Device 1 In 3", WatchKind::Input, 1, 3, "Device 1 In 3"},
      {"device0out8", WatchKind::Output, 0, 8, "Device 0 Out 8"},
      {"Flag 100", WatchKind::Status, 0, 0, "Flag 100"},
      {"Device 1 Out 9", WatchKind::Status, 0, 0, "Device 1 Out 9"},
      {"Width Gauge 1", WatchKind::Status, 0, 0, "Width Gauge 1"},
      {"  ", WatchKind::None, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    const WatchName w = ParseWatchName(c.Text);
    EXPECT_EQ(w.Kind, c.Kind);
    EXPECT_EQ(w.Number, c.Number);
    EXPECT_EQ(w.Line, c.Line);
    EXPECT_EQ(w.Display, c.Display);
  }
}

}  // namespace

namespace {

TEST_F(DebuggerTest, BreakpointsMoveWithTheLinesTheEditorInsertsAndDeletes) {
  SetMain({MakeLine(Stmt::SetFlag, {"1"}), MakeLine(Stmt::SetFlag, {"2"}), MakeLine(Stmt::SetFlag, {"3"}),
           MakeLine(Stmt::SetFlag, {"4"})});
  // Only subroutine 0's editor forwards its shifts, which is why the breakpoint at (1, 3) never
  // moves.
  Editor(0).LinesShifted = [this](int from, int delta) { debug().ShiftLines(0, from, delta); };
  debug().SetBreakpoint(0, 1, true);
  debug().SetBreakpoint(0, 3, true);
  debug().SetBreakpoint(1, 3, true);  // another subroutine's line 3 stays
  Editor(0).SetCurrentCell(2, 1);
  Editor(0).InsertLine();
  EXPECT_EQ(debug().Breakpoints(), (std::set<std::pair<int, int>>{{0, 1}, {0, 4}, {1, 3}}));
  Editor(0).SetCurrentCell(4, 1);
  // Deleting row 4 removes the breakpoint that sat on it, rather than shifting it.
  Editor(0).DeleteLine();
  EXPECT_EQ(debug().Breakpoints(), (std::set<std::pair<int, int>>{{0, 1}, {1, 3}})) << "its line went";
  Editor(0).SetCurrentCell(1, 1);
  Editor(0).DeleteLine();
  // Deleting row 1 and then clearing the lines removes subroutine 0's last breakpoint.
  Editor(0).ClearLines();
  EXPECT_EQ(debug().Breakpoints(), (std::set<std::pair<int, int>>{{1, 3}}));
}

}  // namespace
