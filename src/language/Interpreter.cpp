/*
 * Runs a TESKA program one tick at a time against the workcell's subroutine records and flag and
 * counter tables. StartRun checks the program, chooses online or offline, and starts thread 0.
 * Each Tick gives one statement to every running thread the debugger does not hold. ExecuteStep
 * skips blank lines, asks the debugger, writes the trace, then dispatches through Execute
 * (registered handlers first, then the built-in switch) and turns the StepOutcome into a new line,
 * a wait or the end of the run. A thread's line and grid style live in m_views, while its
 * RunState, Phase and call stack live in the workcell; ending a run from inside a tick is deferred
 * to the tick's end through m_endRequested.
 */
#include "language/Interpreter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

#include "core/Clock.h"
#include "core/Numbers.h"
#include "core/Text.h"
#include "core/Workcell.h"

namespace teska::language {
namespace {

// GotoSubroutine refuses a call once CallDepth reaches this, so the ReturnLines index it writes
// stays below 16.
constexpr int kMaxCallDepth = 16;
// Wait deadlines are kept modulo this, so a wait that crosses midnight still ends.
constexpr double kSecondsPerDay = 86400.0;

// Rounds half to even, then saturates to the 16-bit counter range: 2.5 gives 2, 32767.5 rounds to
// 32768 and clamps to 32767, and -40000 gives -32768.
std::int16_t ClampCounter(double v) {
  v = core::RoundHalfEven(v);
  return static_cast<std::int16_t>(std::clamp(v, -32768.0, 32767.0));
}

// A line whose statement has a goto field but carries no jump target of its own opens a block;
// SkipBlock counts these to step over nested blocks.
bool IsBlockIf(const StatementLine& line) { return GotoField(StmtOf(line)) != 0 && line.Target == NoTarget; }

}  // namespace

// Fails here, naming the first missing service, so the rest of the class uses every m_services
// pointer without checking it.
Interpreter::Interpreter(core::Workcell& cell, core::Clock& clock, ExecutionServices services)
    : m_cell(cell), m_clock(clock), m_services(services) {
  if (const std::string missing = m_services.Missing(); !missing.empty()) {
    throw std::invalid_argument("A TESKA run needs its " + missing);
  }
}

// at() throws for a statement outside the table. A handler set here is tried before the built-in
// switch in Execute, so it replaces that statement's built-in behaviour.
void Interpreter::SetStatementHandler(Stmt statement, StatementHandler handler) {
  m_handlers.at(static_cast<std::size_t>(statement)) = std::move(handler);
}

// --- Views ------------------------------------------------------------------

Interpreter::ThreadView& Interpreter::View(int subroutine) {
  // Grows the table to cover every subroutine and the asked index. A reference returned earlier
  // becomes invalid when a later call resizes the table.
  if (m_views.size() < m_cell.Subroutines.size()) m_views.resize(m_cell.Subroutines.size());
  if (static_cast<std::size_t>(subroutine) >= m_views.size())
    m_views.resize(static_cast<std::size_t>(subroutine) + 1);
  return m_views[static_cast<std::size_t>(subroutine)];
}

int Interpreter::CurrentLine(int subroutine) const {
  const auto i = static_cast<std::size_t>(subroutine);
  return i < m_views.size() ? m_views[i].Line : 1;
}

GridStyle Interpreter::Style(int subroutine) const {
  const auto i = static_cast<std::size_t>(subroutine);
  return i < m_views.size() ? m_views[i].Style : GridStyle::Idle;
}

void Interpreter::SetView(int subroutine, int line, GridStyle style) {
  ThreadView& v = View(subroutine);
  v.Line = line;
  v.Style = style;
  m_observer->SubroutineChanged(subroutine);
}

void Interpreter::SetCaption(int subroutine, const std::string& caption) {
  const auto i = static_cast<std::size_t>(subroutine);
  if (i < m_cell.SubroutineWindows.size() && m_cell.SubroutineWindows[i]) {
    m_cell.SubroutineWindows[i]->Caption = caption;
  }
  m_observer->SubroutineChanged(subroutine);
}

// For example "Main - Paused" while the whole run is paused or the debugger holds this thread,
// otherwise "Main - Executing Online" or "Main - Executing Offline".
std::string Interpreter::RunningCaption(int subroutine) const {
  const std::string& name = m_cell.Subroutines[static_cast<std::size_t>(subroutine)].Name;
  if (m_paused || m_debug.Holds(subroutine)) return name + " - Paused";
  return name + (m_runOnline ? " - Executing Online" : " - Executing Offline");
}

// Without a prompts service no question is shown, and the caller's fallback stands as the answer.
core::Answer Interpreter::Ask(const std::string& text, const std::string& title, core::MsgIcon icon,
                              core::Answer fallback) {
  core::Prompts* prompts = m_cell.Services().prompts;
  return prompts ? prompts->MessageBox(text, title, core::MsgButtons::YesNo, icon) : fallback;
}

// --- Threads ----------------------------------------------------------------

void Interpreter::StartThread(int subroutine) {
  core::SubroutineRecord& thread = m_cell.Subroutines[static_cast<std::size_t>(subroutine)];
  thread.RunState = -1;
  thread.Phase = 0;
  thread.CallDepth = 0;
  m_debug.ThreadStarted(subroutine);
  SetView(subroutine, 1, GridStyle::Running);
  SetCaption(subroutine, RunningCaption(subroutine));
}

// RunState 0 is what Tick, Advance and RefreshCaptions read as stopped; the style is set directly,
// and SetCaption notifies the observer.
void Interpreter::StopThread(int subroutine) {
  core::SubroutineRecord& thread = m_cell.Subroutines[static_cast<std::size_t>(subroutine)];
  thread.RunState = 0;
  View(subroutine).Style = GridStyle::Idle;
  SetCaption(subroutine, thread.Name);
}

bool Interpreter::Advance(int subroutine) {
  ThreadView& v = View(subroutine);
  if (v.Line < m_lines.RowCount(static_cast<std::size_t>(subroutine))) {
    ++v.Line;
    m_observer->SubroutineChanged(subroutine);
    return m_cell.Subroutines[static_cast<std::size_t>(subroutine)].RunState != 0;
  }
  StopThread(subroutine);
  return false;
}

// A line past the end (the line after a call on the last line) ends the thread
// as running past its last line does.
void Interpreter::GoToLine(int subroutine, int line) {
  if (line >= 1 && line <= m_lines.RowCount(static_cast<std::size_t>(subroutine))) {
    View(subroutine).Line = line;
    m_observer->SubroutineChanged(subroutine);
  } else {
    StopThread(subroutine);
  }
}

// --- Run control ---------------------------------------------------------------

bool Interpreter::StartRun(bool singleStep) {
  // Returns false when a run is already going or the program fails its check; the failing line is
  // then selected and focused, and the error window shows why.
  if (Running()) return false;
  core::Prompts* prompts = m_cell.Services().prompts;
  if (prompts) prompts->SetBusy(true);

  m_lastCheck = CheckProgram(m_cell, m_lines, m_tables, m_services, false);
  // Every used subroutine is drawn Idle again, clearing the highlight of a previous failed check
  // or run.
  for (std::size_t i = 0; i < m_cell.Subroutines.size(); ++i) {
    if (m_cell.Subroutines[i].InUse != 0) View(static_cast<int>(i)).Style = GridStyle::Idle;
  }
  if (!m_lastCheck.Passed) {
    if (prompts) prompts->SetBusy(false);
    SetView(m_lastCheck.Subroutine, m_lastCheck.Line, GridStyle::Selected);
    m_observer->FocusLine(m_lastCheck.Subroutine, m_lastCheck.Line);
    if (prompts) prompts->ErrorWindow(m_lastCheck.Message, m_lastCheck.HelpTopic);
    return false;
  }

  // A run starts untraced; a TRace statement turns tracing on.
  m_traceOn = false;
  m_services.trace->Clear();

  // Decided before the debugger and the first thread start, because it may ask the user.
  m_runOnline = ChooseOnline();

  m_paused = false;
  m_lastFailure.clear();
  m_debug.RunStarted();
  StartThread(0);
  if (m_runOnline) Devices().HaltPeripherals();
  // Mode 4 (single step) and mode 2 make ExecuteStep ask before each next line; mode 1 runs
  // freely.
  m_executionMode = singleStep ? 4 : 1;
  if (prompts) prompts->SetBusy(false);
  return true;
}

const CheckResult& Interpreter::CheckOnly() {
  // The check is told whether a run is active.
  m_lastCheck = CheckProgram(m_cell, m_lines, m_tables, m_services, Running());
  return m_lastCheck;
}

// Every robot and CNC machine goes offline first; the run goes online only
// when each of them reports itself connected and the user agrees.
bool Interpreter::ChooseOnline() {
  ExecutionDevices& devices = Devices();
  // Only slots whose Free is 0 are visited.
  auto forEachRobot = [this](auto&& f) {
    for (std::size_t slot = 0; slot < m_cell.Robots.size(); ++slot) {
      if (m_cell.Robots[slot].Free == 0) f(static_cast<int>(slot), m_cell.Robots[slot]);
    }
  };
  auto forEachCnc = [this](auto&& f) {
    for (std::size_t slot = 0; slot < m_cell.CncMachines.size(); ++slot) {
      if (m_cell.CncMachines[slot].Free == 0) f(static_cast<int>(slot));
    }
  };
  // True for a cell with no devices at all.
  auto allConnected = [&] {
    bool connected = true;
    forEachRobot(
        [&](int slot, core::DeviceRecord&) { connected = connected && devices.RobotConnected(slot); });
    forEachCnc([&](int slot) { connected = connected && devices.CncConnected(slot); });
    return connected;
  };

  bool anyDevice = false;
  forEachRobot([&](int slot, core::DeviceRecord& robot) {
    anyDevice = true;
    devices.SetRobotOffline(slot);
    // Runs are made in the normal teach mode, and the device's channel is told
    // so even when the record says so already.
    robot.TeachMode = 1;
    devices.SetTeachMode(slot, 1);
  });
  forEachCnc([&](int slot) {
    anyDevice = true;
    devices.SetCncOffline(slot);
  });
  // A single unconnected device keeps the whole run offline, without asking.
  if (!allConnected()) return false;
  // A cell without robots and CNC machines runs online without the question.
  if (!anyDevice) return true;
  if (Ask("OK to execute online", "TESKA", core::MsgIcon::Question, core::Answer::No) != core::Answer::Yes) {
    return false;
  }
  // Only devices still connected are told to go online; allConnected then confirms that none
  // dropped out.
  forEachRobot([&](int slot, core::DeviceRecord&) {
    if (devices.RobotConnected(slot)) devices.SetRobotOnline(slot);
  });
  forEachCnc([&](int slot) {
    if (devices.CncConnected(slot)) devices.SetCncOnline(slot);
  });
  if (allConnected()) return true;
  // A device dropped out while going online: the whole run goes offline.
  forEachRobot([&](int slot, core::DeviceRecord&) { devices.SetRobotOffline(slot); });
  forEachCnc([&](int slot) { devices.SetCncOffline(slot); });
  return false;
}

// m_inTick stops a nested Tick, for example one reached while a statement shows a message. The run
// ends after the tick on a requested end, on a step that returned 0, or when no thread is running
// any more.
void Interpreter::Tick() {
  if (!Running() || m_paused || m_inTick) return;
  m_inTick = true;
  m_debug.CountTick();
  bool anyRunning = false;
  bool endRun = false;
  // Checking Running() each pass stops the loop when a statement ended the run mid-tick.
  for (std::size_t i = 0; i < m_cell.Subroutines.size() && Running(); ++i) {
    if (m_cell.Subroutines[i].RunState == 0) continue;
    anyRunning = true;
    // A thread held by the debugger keeps the run going without a step.
    if (m_debug.Holds(static_cast<int>(i))) continue;
    // -1 means the thread goes on; anything else ends the run, and later threads get no step in
    // this tick.
    if (ExecuteStep(static_cast<int>(i)) != -1) {
      endRun = true;
      break;
    }
  }
  m_inTick = false;
  // Read and cleared in one step, so a request does not also end the next run.
  const bool requested = std::exchange(m_endRequested, false);
  // The run may have ended inside the tick already (a hardware failure).
  if (Running() && (requested || endRun || !anyRunning)) FinishRun(true);
}

// Only captions change; Tick does nothing while m_paused is set.
void Interpreter::Pause() {
  if (!Running() || m_paused) return;
  m_paused = true;
  RefreshCaptions();
}

void Interpreter::Continue() {
  if (!m_paused) return;
  m_paused = false;
  RefreshCaptions();
}

void Interpreter::RefreshCaptions() {
  if (!Running()) return;
  for (std::size_t i = 0; i < m_cell.Subroutines.size(); ++i) {
    if (m_cell.Subroutines[i].RunState != 0)
      SetCaption(static_cast<int>(i), RunningCaption(static_cast<int>(i)));
  }
}

// The device layer's own answer wins; otherwise the user is asked, and a missing prompts service
// counts as No, ending the run.
void Interpreter::EmergencyStop() {
  if (!EmergencyStopEnabled()) return;
  const std::optional<bool> answered = Devices().EmergencyStop();
  const bool carryOn = answered ? *answered
                                : Ask("Emergency stop, Continue execution?", "TESKA", core::MsgIcon::Question,
                                      core::Answer::No) == core::Answer::Yes;
  // A hardware failure while stopping may have ended the run already.
  if (!carryOn && Running()) EndRun();
}

// Inside a tick the end waits for the tick to finish, so the thread loop never runs against a
// finished run.
void Interpreter::EndRun() {
  if (m_inTick && Running()) {
    m_endRequested = true;
    return;
  }
  FinishRun(true);
}

// The hardware has stopped already, so the devices are not stopped again.
void Interpreter::EndRunAfterHardwareStop() { FinishRun(false); }

// Also runs when no run is active; runActive then keeps the debugger, device modes and threads as
// they are.
void Interpreter::FinishRun(bool stopDevices) {
  core::Prompts* prompts = m_cell.Services().prompts;
  if (prompts) prompts->SetBusy(true);
  // Closes the page the Print statement started.
  if (m_printerUsed) {
    m_services.printer->FinishPage();
    m_printerUsed = false;
  }
  const bool runActive = Running();
  // No force outlives its run.
  if (runActive) m_debug.RunEnded();
  if (stopDevices) Devices().StopAllDevices(runActive);
  if (runActive) {
    m_executionMode = 0;
    for (core::DeviceEntry& device : m_cell.Devices) device.RunMode = 0;
    // At operating levels other than 1 the threads, peripherals and current subroutine's view are
    // reset as well.
    if (m_cell.OperatingLevel != 1) {
      // Threads still marked running stop with the run, so that no record
      // claims a running thread once the run is over.
      for (std::size_t i = 0; i < m_cell.Subroutines.size(); ++i) {
        if (m_cell.Subroutines[i].RunState != 0) StopThread(static_cast<int>(i));
      }
      Devices().HaltPeripherals();
      const int current = m_cell.CurrentSubroutine;
      if (current >= 0 && static_cast<std::size_t>(current) < m_cell.Subroutines.size()) {
        View(current).Style = GridStyle::Selected;
        m_observer->SubroutineChanged(current);
      }
    }
  }
  m_paused = false;
  if (prompts) prompts->SetBusy(false);
  m_observer->RunEnded();
}

// After a run, any subroutine still drawn Running is drawn Idle on its current line.
void Interpreter::RebuildStatusList() {
  language::RebuildStatusList(m_cell, m_lines, m_tables, Running());
  if (!Running()) {
    for (std::size_t i = 0; i < m_cell.Subroutines.size(); ++i) {
      if (m_cell.Subroutines[i].InUse != 0 && Style(static_cast<int>(i)) == GridStyle::Running) {
        SetView(static_cast<int>(i), CurrentLine(static_cast<int>(i)), GridStyle::Idle);
      }
    }
  }
  m_observer->StatusListRebuilt();
}

// --- One step -----------------------------------------------------------------

int Interpreter::ExecuteStep(int subroutine) {
  // Returns -1 while the run goes on and 0 when it must end. The loop repeats only over empty and
  // remark lines, so one tick may pass several of them before one statement runs.
  const auto sub = static_cast<std::size_t>(subroutine);
  core::SubroutineRecord& thread = m_cell.Subroutines.at(sub);
  for (;;) {
    // Refreshed before each line so the statement reads current device values.
    m_tables.RefreshLiveRows(m_cell, Devices());
    const int lineNumber = View(subroutine).Line;
    // A line outside the subroutine ends the thread, not the run.
    if (lineNumber < 1 || lineNumber > m_lines.RowCount(sub)) {
      StopThread(subroutine);
      return -1;
    }
    StatementLine& line = m_lines.Line(sub, lineNumber);
    // Empty lines and remarks cost no tick.
    if (StmtOf(line) == Stmt::Empty || StmtOf(line) == Stmt::Remark) {
      if (!Advance(subroutine)) return -1;
      continue;
    }
    // A held thread executes nothing, but the run stays alive.
    if (m_debug.HoldBefore(subroutine, lineNumber)) return -1;
    // Traced only when the statement starts: a waiting statement is run again each tick with Phase
    // 1 and is not traced again.
    if (m_traceOn && thread.Phase == 0) {
      const TraceResult traced = m_services.trace->Write({subroutine, lineNumber, line.Statement, line.Field1,
                                                          std::string(core::TrimTrailingBlanks(line.Text))});
      if (traced == TraceResult::TracingEnded) m_traceOn = false;
      if (traced == TraceResult::EndRun) {
        // The trace has said why.
        m_lastFailure = m_services.trace->Failure();
        return 0;
      }
    }
    StepContext step{*this, subroutine, lineNumber, line, thread};
    StepOutcome outcome = Execute(step);
    // A hardware failure inside the statement has ended the run already; its
    // message has been shown.
    if (!Running()) return 0;
    // finished is false while the statement waits, so the debugger can tell a statement that waits
    // from one that completed.
    m_debug.After(subroutine, lineNumber, line, outcome.What != StepOutcome::Kind::Wait);
    switch (outcome.What) {
      case StepOutcome::Kind::Wait: return -1;
      case StepOutcome::Kind::Fail:
        m_lastFailure = outcome.Message;
        if (core::Prompts* prompts = m_cell.Services().prompts; prompts && !outcome.Shown) {
          prompts->MessageBox(outcome.Message, outcome.Title, core::MsgButtons::Ok, outcome.Icon);
        }
        return 0;
      // ContinueAt comes from block skipping and For loops; it bypasses the single-step question.
      case StepOutcome::Kind::ContinueAt:
        thread.Phase = 0;
        GoToLine(subroutine, outcome.Line);
        return -1;
      case StepOutcome::Kind::Next:
      case StepOutcome::Kind::Jump:
        thread.Phase = 0;
        // The question follows only a completed Next or Jump, and only while the thread still
        // runs; No stops the thread once this statement is done.
        if ((m_executionMode == 4 || m_executionMode == 2) && thread.RunState != 0 &&
            Ask("Execute next line", "Single Step Execution", core::MsgIcon::Question, core::Answer::Yes) ==
                core::Answer::No) {
          // The statement has been done; the thread stops after it.
          StopThread(subroutine);
        }
        if (outcome.What == StepOutcome::Kind::Next) {
          Advance(subroutine);
        } else if (thread.RunState != 0) {
          GoToLine(subroutine, outcome.Line);
        } else {
          View(subroutine).Line = std::clamp(outcome.Line, 1, std::max(1, m_lines.RowCount(sub)));
        }
        return -1;
    }
    return -1;
  }
}

// With a target the IF jumps: true goes to the target, false to the next line. Without one it
// opens a block: true runs the next line, false skips to just past the matching ELse or End If.
StepOutcome Interpreter::IfOutcome(int subroutine, int lineNumber, bool condition) {
  const StatementLine& line = m_lines.Line(static_cast<std::size_t>(subroutine), lineNumber);
  if (line.Target != NoTarget) return condition ? StepOutcome::JumpTo(line.Target) : StepOutcome::Next();
  return condition ? StepOutcome::Next() : SkipBlock(subroutine, lineNumber);
}

// From a false block IF, or an ELse reached from the true branch: on past the
// matching ELse or End If, skipping nested blocks whole.
StepOutcome Interpreter::SkipBlock(int subroutine, int lineNumber) {
  const auto sub = static_cast<std::size_t>(subroutine);
  int depth = 0;
  for (int n = lineNumber + 1; n <= m_lines.RowCount(sub); ++n) {
    const StatementLine& line = m_lines.Line(sub, n);
    if (IsBlockIf(line)) {
      ++depth;
    } else if (StmtOf(line) == Stmt::Else || StmtOf(line) == Stmt::EndIf) {
      if (depth == 0) return StepOutcome::ContinueAt(n + 1);
      // An ELse inside a nested block leaves the depth alone; only its End If closes that block.
      if (StmtOf(line) == Stmt::EndIf) --depth;
    }
  }
  // Reaching the end of the subroutine without a match fails the run.
  return StepOutcome::Fail("No End for Block IF");
}

StepOutcome Interpreter::Unavailable(const StatementLine& line) const {
  std::string what(core::TrimTrailingBlanks(line.Text));
  // A line with blank text is named by its statement's key instead.
  if (what.empty()) what = Statements()[static_cast<std::size_t>(line.Statement)].Key;
  return StepOutcome::Fail("This version cannot execute " + what);
}

// The first call stores a deadline in whole seconds and sets Phase 1; each later tick compares the
// clock with it.
StepOutcome Interpreter::Wait(StepContext& step) {
  core::SubroutineRecord& thread = step.Thread;
  const double seconds = core::Val(step.Line.Field1);
  const double now = m_clock.SecondsSinceMidnight();
  if (thread.Phase == 0) {
    // Example: now 86395.2 and 10 seconds gives round(86405.2) = 86405, which wraps to a deadline
    // of 5.
    double end = std::fmod(core::RoundHalfEven(now + seconds), kSecondsPerDay);
    if (end < 0) end += kSecondsPerDay;
    thread.WaitUntil = static_cast<std::int32_t>(end);
    thread.Phase = 1;
    return StepOutcome::Wait();
  }
  // Time left until the deadline, across midnight. Once the deadline has
  // passed the difference wraps to nearly a day, beyond the longest the wait
  // can still have to go; so a deadline passed during a pause ends the wait.
  double left = std::fmod(thread.WaitUntil - now, kSecondsPerDay);
  if (left < 0) left += kSecondsPerDay;
  // The clock counts milliseconds; anything finer is rounding noise.
  constexpr double kNoise = 1e-6;
  const double longest = std::fabs(seconds) + 1.0;
  return left > kNoise && left <= longest ? StepOutcome::Wait() : StepOutcome::Next();
}

StepOutcome Interpreter::StartParallel(StepContext& step) {
  // A fractional number is truncated by the cast, so 2.7 starts subroutine 2; an unused or already
  // running subroutine fails the run.
  const double j = core::Val(step.Line.Field2);
  if (j < 0 || j >= static_cast<double>(m_cell.Subroutines.size()) ||
      m_cell.Subroutines[static_cast<std::size_t>(j)].InUse == 0) {
    return StepOutcome::Fail("Parallel subroutine not defined");
  }
  const int target = static_cast<int>(j);
  const core::SubroutineRecord& other = m_cell.Subroutines[static_cast<std::size_t>(target)];
  if (other.RunState != 0) {
    return StepOutcome::Fail("Parallel subroutine [" + other.Name + "] is already running", "Teska Error",
                             core::MsgIcon::Exclamation);
  }
  StartThread(target);
  return StepOutcome::Next();
}

StepOutcome Interpreter::EndParallel(StepContext& step) {
  // Unlike a start, an unused subroutine is accepted here, and ending a thread that is not running
  // does nothing.
  const double j = core::Val(step.Line.Field2);
  if (j < 0 || j >= static_cast<double>(m_cell.Subroutines.size())) {
    return StepOutcome::Fail("Parallel subroutine not defined");
  }
  const int target = static_cast<int>(j);
  core::SubroutineRecord& other = m_cell.Subroutines[static_cast<std::size_t>(target)];
  if (other.RunState != 0) {
    // A later start then begins cleanly, with no statement half done and no
    // calls outstanding.
    other.Phase = 0;
    other.CallDepth = 0;
    StopThread(target);
  }
  return StepOutcome::Next();
}

StepOutcome Interpreter::Execute(StepContext& step) {
  StatementLine& line = step.Line;
  core::SubroutineRecord& thread = step.Thread;
  const auto s = static_cast<std::size_t>(line.Statement);
  // A registered handler takes the whole statement; the switch below runs only without one.
  if (s < m_handlers.size() && m_handlers[s]) return m_handlers[s](step);

  // Both return an empty optional for a number outside the table, and the statement then fails
  // with badNumber.
  auto flag = [&](const std::string& field) { return TableNumber(field, kFlagCount); };
  auto counter = [&](const std::string& field) { return TableNumber(field, kCounterCount); };
  auto flagValue = [&](int n) { return m_tables.Flags[static_cast<std::size_t>(n)].Value; };
  auto counterValue = [&](int n) { return m_tables.Counters[static_cast<std::size_t>(n)].Value; };
  const StepOutcome badNumber = StepOutcome::Fail("Range 1 To 99");

  switch (StmtOf(line)) {
    case Stmt::Goto: return StepOutcome::JumpTo(line.Target);
    case Stmt::GotoSubroutine:
      // Pushes the calling line; the matching Return jumps to the line after it.
      if (thread.CallDepth >= kMaxCallDepth) return StepOutcome::Fail("Too many nested subroutines");
      thread.ReturnLines[static_cast<std::size_t>(thread.CallDepth)] =
          static_cast<std::int16_t>(step.LineNumber);
      ++thread.CallDepth;
      return StepOutcome::JumpTo(line.Target);
    case Stmt::ReturnFromSubroutine:
      if (thread.CallDepth <= 0) return StepOutcome::Fail("Return without Gosub");
      --thread.CallDepth;
      line.Target =
          static_cast<std::int16_t>(thread.ReturnLines[static_cast<std::size_t>(thread.CallDepth)] + 1);
      return StepOutcome::JumpTo(line.Target);
    case Stmt::StartParallelSubroutine: return StartParallel(step);
    case Stmt::EndParallelSubroutine: return EndParallel(step);
    case Stmt::SetFlag:
    case Stmt::ResetFlag: {
      const auto n = flag(line.Field1);
      if (!n) return badNumber;
      m_tables.SetFlag(*n, StmtOf(line) == Stmt::SetFlag);
      return StepOutcome::Next();
    }
    case Stmt::CopyFlag: {
      const auto from = flag(line.Field1);
      const auto to = flag(line.Field2);
      if (!from || !to) return badNumber;
      m_tables.SetFlag(*to, flagValue(*from) != 0);
      return StepOutcome::Next();
    }
    case Stmt::WaitUntilFlag: {
      const auto n = flag(line.Field1);
      if (!n) return badNumber;
      // A set flag holds -1 and a reset one 0. Field2 "1" waits until the flag is -1; any other
      // Field2 waits until it is 0.
      const bool waitForSet = line.Field2 == "1";
      const bool waiting = waitForSet ? flagValue(*n) != -1 : flagValue(*n) != 0;
      return waiting ? StepOutcome::Wait() : StepOutcome::Next();
    }
    case Stmt::IfFlag: {
      const auto n = flag(line.Field1);
      if (!n) return badNumber;
      // Field2 "1" tests for a flag that is not 0; any other Field2 tests for one that is not -1.
      const bool condition = line.Field2 == "1" ? flagValue(*n) != 0 : flagValue(*n) != -1;
      return IfOutcome(step.Subroutine, step.LineNumber, condition);
    }
    case Stmt::ResetCounter: {
      const auto n = counter(line.Field1);
      if (!n) return badNumber;
      m_tables.SetCounter(*n, 0);
      return StepOutcome::Next();
    }
    case Stmt::Counter: {
      const auto n = counter(line.Field1);
      if (!n) return badNumber;
      const double operand = core::Val(line.Field3);
      const double value = counterValue(*n);
      // Field2 "0" adds, "1" subtracts and "2" assigns; any other value leaves the counter as it
      // was. 32000 plus 1000 saturates to 32767.
      if (line.Field2 == "0") {
        m_tables.SetCounter(*n, ClampCounter(value + operand));
      } else if (line.Field2 == "1") {
        m_tables.SetCounter(*n, ClampCounter(value - operand));
      } else if (line.Field2 == "2") {
        m_tables.SetCounter(*n, ClampCounter(operand));
      }
      return StepOutcome::Next();
    }
    case Stmt::CopyCounter:
    case Stmt::AddCounter: {
      const auto from = counter(line.Field1);
      const auto to = counter(line.Field2);
      if (!from || !to) return badNumber;
      // The result always goes to the second counter; for AddCounter both counters are summed.
      const double sum =
          StmtOf(line) == Stmt::AddCounter ? counterValue(*from) + counterValue(*to) : counterValue(*from);
      m_tables.SetCounter(*to, ClampCounter(sum));
      return StepOutcome::Next();
    }
    case Stmt::IfCounter: {
      const auto n = counter(line.Field1);
      if (!n) return badNumber;
      const double value = counterValue(*n);
      const double operand = core::Val(line.Field3);
      bool condition = false;
      // Any Field2 other than "0", "1" or "2" leaves the condition false.
      if (line.Field2 == "0") condition = value == operand;
      if (line.Field2 == "1") condition = value < operand;
      if (line.Field2 == "2") condition = value > operand;
      return IfOutcome(step.Subroutine, step.LineNumber, condition);
    }
    case Stmt::For: {
      const auto slot = LoopSlot(line.Field1);
      if (!slot) return StepOutcome::Fail("Must Be A-Z");
      LoopVariable& v = m_tables.LoopVariables[static_cast<std::size_t>(*slot)];
      // A second For on a letter whose loop is still open fails; the loop is cleared only when
      // Next finishes it.
      if (v.LoopLine != kNoLoop) return StepOutcome::Fail("Nested For");
      // A bound that does not fit 32 bits becomes 0. The loop resumes on the line after the For,
      // so the For is not run again.
      v.EndValue = core::ToInt32(core::Val(line.Field3)).value_or(0);
      v.LoopLine = step.LineNumber + 1;
      m_tables.SetLoopValue(*slot, core::ToInt32(core::Val(line.Field2)).value_or(0));
      return StepOutcome::Next();
    }
    case Stmt::Next: {
      const auto slot = LoopSlot(line.Field1);
      if (!slot) return StepOutcome::Fail("Must Be A-Z");
      LoopVariable& v = m_tables.LoopVariables[static_cast<std::size_t>(*slot)];
      if (v.LoopLine == kNoLoop) return StepOutcome::Fail("Next without for");
      // The increment stops at the 32-bit maximum. For A = 1 To 3 runs the body with 1, 2 and 3;
      // the Next after 3 makes A 4, beyond 3, and the loop closes.
      if (v.Value < std::numeric_limits<std::int32_t>::max()) m_tables.SetLoopValue(*slot, v.Value + 1);
      if (v.EndValue >= v.Value) return StepOutcome::ContinueAt(v.LoopLine);
      v.LoopLine = kNoLoop;
      return StepOutcome::Next();
    }
    // An ELse reached while running means the true branch is done, so the rest of the block is
    // skipped.
    case Stmt::Else: return SkipBlock(step.Subroutine, step.LineNumber);
    case Stmt::EndIf: return StepOutcome::Next();
    case Stmt::Wait: return Wait(step);
    case Stmt::Print:
      m_services.printer->PrintLine(line.Field1);
      // Noted so that FinishRun finishes the printer page.
      m_printerUsed = true;
      return StepOutcome::Next();
    case Stmt::DisplayMessage:
      if (core::Prompts* prompts = m_cell.Services().prompts) prompts->Message(line.Field1);
      return StepOutcome::Next();
    case Stmt::Trace: {
      // "0" turns tracing off; any other text turns it on.
      const bool on = line.Field1 != "0";
      m_traceOn = on;
      return StepOutcome::Next();
    }
    default: return Unavailable(line);
  }
}

}  // namespace teska::language
