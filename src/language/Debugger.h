// Seeing and steering a running TESKA program: breakpoints on lines, holding
// one thread or all of them, stepping one statement, running to a line,
// watching named values and forcing flags, counters, sensors and output lines.
// Owned by the interpreter, which asks it before each statement whether the
// thread may go on. With no breakpoint and no force set it changes nothing a
// run does.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace teska::language {

class Interpreter;
struct StatementLine;

// A thread that stopped before a line: at a breakpoint, at the line it ran
// to, or after a step. Tick counts the run's ticks from 1.
struct BreakHit {
  int Subroutine = 0;
  int Line = 0;
  long Tick = 0;
};

// The value of a watched name as the watch window shows it.
struct WatchValue {
  bool Known = false;  // false: no such name
  std::string Text;    // "Set", "12", "ON", "Not Connected"…
  bool Forced = false;
};

// What can be forced. Flags and counters live in the run's tables; sensors
// and output lines belong to the cell around the run.
enum class WatchKind { None, Flag, Counter, Variable, DigitalSensor, AnalogSensor, Input, Output, Status };

// A watch name taken apart: "Flag 3", "Counter 12", "Variable A",
// "Digital Sensor 2", "Analog Sensor 1", "Device 1 In 3", "Device 1 Out 2",
// or any other row of the workcell status list. Case and blanks do not matter.
struct WatchName {
  WatchKind Kind = WatchKind::None;
  int Number = 0;  // flag, counter or sensor number; the device for lines
  int Line = 0;    // the device's line, 1..8
  std::string Display;
};
WatchName ParseWatchName(std::string_view name);

// What the debugger needs from the cell around the run: the sensors and the
// device lines. The base has none.
class DebugCell {
 public:
  virtual ~DebugCell() = default;
  // The value the program reads now (forces are the debugger's own).
  virtual std::optional<int> DigitalSensor(int /*n*/) { return std::nullopt; }
  virtual std::optional<int> AnalogSensor(int /*n*/) { return std::nullopt; }
  virtual std::optional<int> Input(int /*device*/, int /*line*/) { return std::nullopt; }
  // An output line as the device reads it back.
  virtual std::optional<int> Output(int /*device*/, int /*line*/) { return std::nullopt; }
  // Writes an output line for a force or its release.
  virtual void WriteOutput(int /*device*/, int /*line*/, int /*value*/) {}
  // Whether forcing this device's outputs drives real hardware.
  virtual bool RealDevice(int /*device*/) const { return false; }
  // The names of the device lines there are, "Device 1 In 1"…
  virtual std::vector<std::string> LineNames() const { return {}; }
};

class DebugListener {
 public:
  virtual ~DebugListener() = default;
  // A thread stopped. The listener may let it go on at once (Continue).
  virtual void BreakReached(const BreakHit& /*hit*/) {}
  // Breakpoints, holds or forces changed.
  virtual void DebugStateChanged() {}
};

class Debugger {
 public:
  explicit Debugger(Interpreter& run);

  void SetListener(DebugListener* listener) { m_listener = listener ? listener : &m_noListener; }
  void SetCell(DebugCell* cell) { m_cellIo = cell ? cell : &m_noCell; }

  // --- Breakpoints (kept across runs) ---
  void SetBreakpoint(int subroutine, int line, bool on);
  void ToggleBreakpoint(int subroutine, int line);
  bool HasBreakpoint(int subroutine, int line) const;
  const std::set<std::pair<int, int>>& Breakpoints() const { return m_breakpoints; }
  void ClearBreakpoints();
  // Lines of the subroutine from `from` on moved by `delta`: their
  // breakpoints move with them; those on removed lines go.
  void ShiftLines(int subroutine, int from, int delta);
  // A thread reaching a breakpoint holds every thread.
  void SetPauseAll(bool on) { m_pauseAll = on; }
  bool PauseAll() const { return m_pauseAll; }

  // --- Held threads ---
  bool Holds(int subroutine) const;
  bool AnyHeld() const;
  // The thread that stopped last, or -1.
  int LastStopped() const { return m_lastStopped; }
  // Every held thread goes on.
  void ContinueAll();
  // One statement of the thread, then it stops again before the next one.
  void Step(int subroutine);
  // Every thread goes on until a thread of the subroutine reaches the line.
  void RunToLine(int subroutine, int line);

  // --- Watches ---
  WatchValue Value(std::string_view name);
  // Every name the watch window offers: the status list's rows, then the
  // device lines.
  std::vector<std::string> Names() const;
  // The last value each executed line read or wrote, "Flag 3 = Set"; kept
  // only while TrackLines is on.
  void SetTrackLines(bool on) { m_trackLines = on; }
  bool TrackLines() const { return m_trackLines; }
  std::string LineValue(int subroutine, int line) const;

  // --- Forces (while a run is active; the end of the run releases them) ---
  // False when the name cannot be forced, no run is active, the value does
  // not fit or the user declined forcing a real device's output.
  bool Force(std::string_view name, int value);
  void Release(std::string_view name);
  void ReleaseAll();
  bool AnyForced() const;
  std::optional<int> ForcedSensor(WatchKind kind, int n) const;
  std::optional<int> ForcedOutput(int device, int line) const;
  // The program's own write of an output line: kept so that releasing a
  // force gives the line back its program value.
  void OutputWritten(int device, int line, int value);

  // --- From the interpreter ---
  void RunStarted();
  void RunEnded();
  void ThreadStarted(int subroutine);
  // Before a thread's statement: true holds the thread on the line.
  bool HoldBefore(int subroutine, int line);
  // After the statement ran; finished is false while it waits.
  void After(int subroutine, int line, const StatementLine& statement, bool finished);
  long Tick() const { return m_tick; }
  void CountTick() { ++m_tick; }

 private:
  enum class State { Free, Held, Stepping };
  struct Thread {
    State What = State::Free;
    int Pass = 0;  // the line being executed or released: no stop on it
  };
  Thread& ThreadOf(int subroutine);
  // The held thread goes on from its line.
  void LetGo(int subroutine);
  void Changed() { m_listener->DebugStateChanged(); }
  std::string ValueText(const WatchName& name, bool* forced);

  Interpreter& m_run;
  DebugListener m_noListener;
  DebugListener* m_listener = &m_noListener;
  DebugCell m_noCell;
  DebugCell* m_cellIo = &m_noCell;
  std::set<std::pair<int, int>> m_breakpoints;
  std::optional<std::pair<int, int>> m_runTo;
  bool m_pauseAll = false;
  bool m_frozen = false;
  int m_lastStopped = -1;
  long m_tick = 0;
  std::vector<Thread> m_threads;
  bool m_trackLines = false;
  std::map<std::pair<int, int>, std::string> m_lineValues;
  std::map<std::pair<int, int>, int> m_outputForces, m_outputsWritten;
};

}  // namespace teska::language
