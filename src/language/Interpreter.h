// The TESKA interpreter: a cooperative scheduler that, on every 100 ms tick,
// gives each running subroutine ("thread") one statement. Statements that need
// time keep their progress in the thread's `Phase` and `WaitUntil` and are
// entered again on the next tick. Headless: the execution window drives Tick()
// from a timer and draws the captions, styles and rows this object exposes.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "core/Prompts.h"
#include "language/Debugger.h"
#include "language/ExecutionServices.h"
#include "language/ProgramCheck.h"
#include "language/RunTables.h"
#include "language/RunTimeLines.h"

namespace teska::core {
class Clock;
class Workcell;
struct SubroutineRecord;
}  // namespace teska::core

namespace teska::language {

class Interpreter;

// How a subroutine window's grid is drawn.
enum class GridStyle { Idle, Running, Selected };

// What one statement did.
struct StepOutcome {
  enum class Kind {
    Wait,        // not finished: the line stays current
    Next,        // finished: the following line
    Jump,        // finished: line `Line` (the single-step question is asked)
    ContinueAt,  // finished: line `Line`, without the single-step question (loops, skipped blocks)
    Fail,        // the run ends after `Message` is shown
  };
  Kind What = Kind::Next;
  int Line = 0;
  std::string Message;
  std::string Title = "TESKA";
  core::MsgIcon Icon = core::MsgIcon::None;
  // The failure's message has been shown already (by the operation that
  // failed); the run ends without showing it again.
  bool Shown = false;

  static StepOutcome Wait() { return Make(Kind::Wait); }
  static StepOutcome Next() { return Make(Kind::Next); }
  static StepOutcome JumpTo(int line) { return Make(Kind::Jump, line); }
  static StepOutcome ContinueAt(int line) { return Make(Kind::ContinueAt, line); }
  static StepOutcome Fail(std::string message, std::string title = "TESKA",
                          core::MsgIcon icon = core::MsgIcon::None) {
    StepOutcome o = Make(Kind::Fail);
    o.Message = std::move(message);
    o.Title = std::move(title);
    o.Icon = icon;
    return o;
  }
  static StepOutcome FailShown(std::string message) {
    StepOutcome o = Fail(std::move(message));
    o.Shown = true;
    return o;
  }

 private:
  static StepOutcome Make(Kind what, int line = 0) {
    StepOutcome o;
    o.What = what;
    o.Line = line;
    return o;
  }
};

// The statement being executed, handed to a statement handler.
struct StepContext {
  Interpreter& Run;
  int Subroutine;
  int LineNumber;
  StatementLine& Line;
  core::SubroutineRecord& Thread;
};

// Executes one statement. Peripheral, device, RS232 and log statements plug in
// through this; a statement without a handler ends the run with a message.
using StatementHandler = std::function<StepOutcome(StepContext&)>;

// What the execution window and the subroutine windows hear about a run. The
// calls come from inside StartRun, Tick and EndRun; all default to nothing.
class ExecutionObserver {
 public:
  virtual ~ExecutionObserver() = default;
  // Caption, grid style or current line of a subroutine window changed.
  virtual void SubroutineChanged(int /*subroutine*/) {}
  // The check failed on this line: focus the window and select the line (the
  // error window follows).
  virtual void FocusLine(int /*subroutine*/, int /*line*/) {}
  virtual void StatusListRebuilt() {}
  // The execution window closes; the cue card comes to the front.
  virtual void RunEnded() {}
};

class Interpreter {
 public:
  // Every service must be given; one left out throws std::invalid_argument.
  Interpreter(core::Workcell& cell, core::Clock& clock, ExecutionServices services);

  void SetObserver(ExecutionObserver* observer) { m_observer = observer ? observer : &m_noObserver; }
  // Installs the handler of a statement (replacing the built-in one).
  void SetStatementHandler(Stmt statement, StatementHandler handler);

  // --- Run control (the execution window) -------------------------------
  // Checks the program and starts Main. False when the check failed (the
  // failing line is focused and the error window shown; see LastCheck) or a
  // run is already active.
  bool StartRun(bool singleStep = false);
  const CheckResult& LastCheck() const { return m_lastCheck; }
  // The program check alone, as StartRun makes it, with nothing started and no
  // error window: the command line's check. Not while a run is active.
  const CheckResult& CheckOnly();
  // One tick of the 100 ms timer: one statement per running thread, in index
  // order. Does nothing while paused or when no run is active.
  void Tick();
  // One step of a thread: -1 to go on, 0 to end the run.
  int ExecuteStep(int subroutine);
  void Pause();
  void Continue();
  // Ends the run: the devices stop and the execution window closes. Asked for
  // while a tick runs (a button pressed while a long statement lets other
  // events run), the run ends once that tick is over.
  void EndRun();
  // Ends the run at once, even inside a tick, after the hardware has stopped
  // every device itself (a port failure).
  void EndRunAfterHardwareStop();
  // The Emergency Stop button: stops the hardware and asks whether to go on.
  void EmergencyStop();
  bool EmergencyStopEnabled() const { return Running() && m_runOnline; }
  // Rebuilds the status list (cell changes, project load, status window shown).
  void RebuildStatusList();
  // Breakpoints, held threads, watches and forces.
  Debugger& Debug() { return m_debug; }
  const Debugger& Debug() const { return m_debug; }
  // Every running thread's caption again (a thread held or let go).
  void RefreshCaptions();

  // --- State the windows draw --------------------------------------------
  bool Running() const { return m_executionMode != 0; }
  bool Paused() const { return m_paused; }
  bool RunOnline() const { return m_runOnline; }
  // 0 no run, 1 run, 4 single step.
  int ExecutionMode() const { return m_executionMode; }
  bool TraceOn() const { return m_traceOn; }
  bool PrinterUsed() const { return m_printerUsed; }
  // The current line (1-based) of a subroutine's thread: its selected grid row.
  int CurrentLine(int subroutine) const;
  GridStyle Style(int subroutine) const;
  // The message of the failure that ended the last run; empty when none did.
  const std::string& LastFailure() const { return m_lastFailure; }

  RunTables& Tables() { return m_tables; }
  const RunTables& Tables() const { return m_tables; }
  RunTimeLines& Lines() { return m_lines; }
  const RunTimeLines& Lines() const { return m_lines; }
  core::Workcell& Cell() { return m_cell; }
  core::Clock& Clock() { return m_clock; }
  ExecutionDevices& Devices() { return *m_services.devices; }

  // The outcome of an IF statement whose condition is known: a resolved label
  // jumps or goes on; an IF block goes into the block or skips it.
  StepOutcome IfOutcome(int subroutine, int lineNumber, bool condition);

 private:
  struct ThreadView {
    int Line = 1;
    GridStyle Style = GridStyle::Idle;
  };

  bool ChooseOnline();
  void FinishRun(bool stopDevices);
  StepOutcome Execute(StepContext& step);
  StepOutcome Unavailable(const StatementLine& line) const;
  StepOutcome SkipBlock(int subroutine, int lineNumber);
  StepOutcome Wait(StepContext& step);
  StepOutcome StartParallel(StepContext& step);
  StepOutcome EndParallel(StepContext& step);

  ThreadView& View(int subroutine);
  void SetView(int subroutine, int line, GridStyle style);
  void SetCaption(int subroutine, const std::string& caption);
  std::string RunningCaption(int subroutine) const;
  void StartThread(int subroutine);
  // The thread stops: idle style, its name as caption.
  void StopThread(int subroutine);
  // Moves to the following line; false when the thread ran past its last line.
  bool Advance(int subroutine);
  void GoToLine(int subroutine, int line);
  core::Answer Ask(const std::string& text, const std::string& title, core::MsgIcon icon,
                   core::Answer fallback);

  core::Workcell& m_cell;
  core::Clock& m_clock;
  ExecutionServices m_services;
  ExecutionObserver m_noObserver;
  ExecutionObserver* m_observer = &m_noObserver;
  std::array<StatementHandler, kStatementCount> m_handlers{};
  Debugger m_debug{*this};

  RunTables m_tables;
  RunTimeLines m_lines;
  std::vector<ThreadView> m_views;
  CheckResult m_lastCheck;
  std::string m_lastFailure;
  bool m_runOnline = false;
  int m_executionMode = 0;
  bool m_traceOn = false;
  bool m_printerUsed = false;
  bool m_paused = false;
  bool m_inTick = false;
  bool m_endRequested = false;
};

}  // namespace teska::language
