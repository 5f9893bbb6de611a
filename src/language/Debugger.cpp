/*
 * Lets a user stop, step and inspect the interpreter's subroutines, and force their inputs and
 * outputs. The interpreter asks HoldBefore before each line and calls After once it has run one.
 * Breakpoints, a one-time run-to target, per-subroutine Thread states and a freeze-all flag decide
 * whether a subroutine waits there. Watch texts are parsed by ParseWatchName into a kind and
 * number, then read from the run tables, the cell I/O and the force maps. Output forces are kept
 * apart from the program's own writes, so releasing a force restores what the program last wrote.
 */
#include "language/Debugger.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "core/Prompts.h"
#include "core/Workcell.h"
#include "language/Interpreter.h"
#include "language/StatementTable.h"

namespace teska::language {
namespace {

// Drops spaces and tabs and upper-cases the rest, so "flag 12" and "FLAG12" compare equal.
std::string Squeezed(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c != ' ' && c != '\t') out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return out;
}

// Trims spaces only; tabs stay.
std::string Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

// A whole number that is all of text.
std::optional<int> WholeNumber(std::string_view text) {
  int value = 0;
  // At most six characters keeps the value within int. from_chars takes a leading '-' but not '+',
  // and any trailing character rejects the whole text.
  if (text.empty() || text.size() > 6) return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The number after a prefix, within 1..most.
std::optional<int> After(std::string_view squeezed, std::string_view prefix, int most) {
  // Example: "COUNTER7" with prefix "COUNTER" gives 7, while "FLAG0" or a number above most gives
  // nullopt.
  if (!squeezed.starts_with(prefix)) return std::nullopt;
  const auto n = WholeNumber(squeezed.substr(prefix.size()));
  if (!n || *n < 1 || *n > most) return std::nullopt;
  return n;
}

const char* OnOff(int value) { return value != 0 ? "ON" : "OFF"; }

std::string Number(const std::string& field) { return Trimmed(field); }

// The name a line reads or writes, as the watch window calls it.
std::string WatchOfLine(const StatementLine& line) {
  // The field that holds the name depends on the statement: copy and add statements name theirs in
  // Field2, the rest in Field1. Lines that touch nothing watchable give an empty string, which
  // After skips.
  switch (StmtOf(line)) {
    case Stmt::SetFlag:
    case Stmt::ResetFlag:
    case Stmt::WaitUntilFlag:
    case Stmt::IfFlag: return "Flag " + Number(line.Field1);
    case Stmt::CopyFlag: return "Flag " + Number(line.Field2);
    case Stmt::ResetCounter:
    case Stmt::Counter:
    case Stmt::IfCounter: return "Counter " + Number(line.Field1);
    case Stmt::CopyCounter:
    case Stmt::AddCounter: return "Counter " + Number(line.Field2);
    case Stmt::For:
    case Stmt::Next: return "Variable " + Number(line.Field1);
    case Stmt::WaitUntilDigitalSensor:
    case Stmt::IfDigitalSensor: return "Digital Sensor " + Number(line.Field1);
    case Stmt::IfAnalogSensor: return "Analog Sensor " + Number(line.Field1);
    case Stmt::SetOutput:
    case Stmt::ResetOutput: return "Device " + Number(line.Field1) + " Out " + Number(line.Field2);
    default: return {};
  }
}

}  // namespace

WatchName ParseWatchName(std::string_view name) {
  // Forms are tried in a fixed order on the squeezed text. Anything non-empty that matches none of
  // them becomes a Status name keeping the trimmed original text; an empty name stays None.
  const std::string s = Squeezed(name);
  WatchName w;
  if (const auto n = After(s, "FLAG", kFlagCount)) {
    w = {WatchKind::Flag, *n, 0, "Flag " + std::to_string(*n)};
  } else if (const auto c = After(s, "COUNTER", kCounterCount)) {
    w = {WatchKind::Counter, *c, 0, "Counter " + std::to_string(*c)};
  } else if (s.size() == 9 && s.starts_with("VARIABLE") && s[8] >= 'A' && s[8] <= 'Z') {
    w = {WatchKind::Variable, s[8] - 'A', 0, std::string("Variable ") + s[8]};
  } else if (const auto d = After(s, "DIGITALSENSOR", 999)) {
    w = {WatchKind::DigitalSensor, *d, 0, "Digital Sensor " + std::to_string(*d)};
  } else if (const auto a = After(s, "ANALOGSENSOR", 999)) {
    w = {WatchKind::AnalogSensor, *a, 0, "Analog Sensor " + std::to_string(*a)};
  } else if (s.starts_with("DEVICE")) {
    const std::string_view rest = std::string_view(s).substr(6);
    for (const auto& [word, kind] :
         {std::pair{"OUT", WatchKind::Output}, std::pair{"IN", WatchKind::Input}}) {
      const auto at = rest.find(word);
      if (at == std::string_view::npos) continue;
      const auto device = WholeNumber(rest.substr(0, at));
      const auto line = WholeNumber(rest.substr(at + std::string_view(word).size()));
      if (device && *device >= 0 && line && *line >= 1 && *line <= 8) {
        w = {kind, *device, *line,
             "Device " + std::to_string(*device) + (kind == WatchKind::Output ? " Out " : " In ") +
                 std::to_string(*line)};
      }
      // Only the first word found is tried, even when its numbers are rejected; the name then
      // falls through to Status.
      break;
    }
  }
  if (w.Kind == WatchKind::None && !s.empty()) w = {WatchKind::Status, 0, 0, Trimmed(name)};
  return w;
}

Debugger::Debugger(Interpreter& run) : m_run(run) {}

// --- Breakpoints ----------------------------------------------------------------

void Debugger::SetBreakpoint(int subroutine, int line, bool on) {
  if (on) {
    // Breakpoints are a set, so setting one twice or clearing an absent one changes nothing, yet
    // Changed is still called.
    m_breakpoints.insert({subroutine, line});
  } else {
    m_breakpoints.erase({subroutine, line});
  }
  Changed();
}

void Debugger::ToggleBreakpoint(int subroutine, int line) {
  SetBreakpoint(subroutine, line, !HasBreakpoint(subroutine, line));
}

bool Debugger::HasBreakpoint(int subroutine, int line) const {
  return m_breakpoints.contains({subroutine, line});
}

void Debugger::ShiftLines(int subroutine, int from, int delta) {
  std::set<std::pair<int, int>> moved;
  for (const auto& [sub, line] : m_breakpoints) {
    if (sub != subroutine || line < from) {
      moved.insert({sub, line});
    } else if (delta >= 0 || line >= from - delta) {
      moved.insert({sub, line + delta});
    }
  }
  // No notification when nothing moved.
  if (moved == m_breakpoints) return;
  m_breakpoints = std::move(moved);
  Changed();
}

void Debugger::ClearBreakpoints() {
  m_breakpoints.clear();
  Changed();
}

// --- Held threads -----------------------------------------------------------------

Debugger::Thread& Debugger::ThreadOf(int subroutine) {
  // A negative number maps to slot 0, and the vector grows on demand.
  const auto i = static_cast<std::size_t>(std::max(0, subroutine));
  if (m_threads.size() <= i) m_threads.resize(i + 1);
  return m_threads[i];
}

bool Debugger::Holds(int subroutine) const {
  // A negative subroutine becomes a huge index and reads as Free.
  const auto i = static_cast<std::size_t>(subroutine);
  const State state = i < m_threads.size() ? m_threads[i].What : State::Free;
  // A freeze holds every subroutine except one being stepped.
  return state == State::Held || (m_frozen && state != State::Stepping);
}

bool Debugger::AnyHeld() const {
  // Only subroutines whose RunState is nonzero count.
  if (!m_run.Running()) return false;
  const auto& threads = m_run.Cell().Subroutines;
  for (std::size_t i = 0; i < threads.size(); ++i) {
    if (threads[i].RunState != 0 && Holds(static_cast<int>(i))) return true;
  }
  return false;
}

void Debugger::LetGo(int subroutine) {
  Thread& t = ThreadOf(subroutine);
  t.What = State::Free;
  // Setting Pass to the current line lets the subroutine run past the line it was held on without
  // stopping there again.
  t.Pass = m_run.CurrentLine(subroutine);
}

void Debugger::ContinueAll() {
  const auto& threads = m_run.Cell().Subroutines;
  for (std::size_t i = 0; i < threads.size(); ++i) {
    const int t = static_cast<int>(i);
    if (Holds(t)) {
      LetGo(t);
    } else if (i < m_threads.size()) {
      m_threads[i].What = State::Free;  // a step under way becomes a run
    }
  }
  m_frozen = false;
  m_run.RefreshCaptions();
  Changed();
}

void Debugger::Step(int subroutine) {
  // Only a held subroutine of a running program steps. The Stepping state lets Holds release it
  // even while frozen, and HoldBefore stops it again at the next line.
  if (!m_run.Running() || !Holds(subroutine)) return;
  Thread& t = ThreadOf(subroutine);
  t.What = State::Stepping;
  t.Pass = m_run.CurrentLine(subroutine);
  m_run.RefreshCaptions();
  Changed();
}

void Debugger::RunToLine(int subroutine, int line) {
  // The target stops only once, because HoldBefore clears it when it is reached.
  m_runTo = std::pair{subroutine, line};
  ContinueAll();
}

bool Debugger::HoldBefore(int subroutine, int line) {
  Thread& t = ThreadOf(subroutine);
  // A line already passed or let go runs on unchecked until After reports it finished and clears
  // Pass.
  if (t.Pass == line) return false;
  bool stop = t.What == State::Stepping;
  if (!stop && (HasBreakpoint(subroutine, line) || m_runTo == std::pair{subroutine, line})) {
    stop = true;
    if (m_runTo == std::pair{subroutine, line}) m_runTo.reset();
    // With pause-all set, a breakpoint or run-to stop also freezes every other subroutine; a step
    // does not.
    if (m_pauseAll) m_frozen = true;
  }
  if (!stop) {
    t.Pass = line;
    return false;
  }
  t.What = State::Held;
  m_lastStopped = subroutine;
  m_run.RefreshCaptions();
  // The listener may continue or step from inside this call, so Holds is checked afresh
  // afterwards. If it no longer holds, the line runs and is marked passed.
  m_listener->BreakReached({subroutine, line, m_tick});
  Changed();
  if (Holds(subroutine)) return true;
  t.Pass = line;
  return false;
}

void Debugger::After(int subroutine, int line, const StatementLine& statement, bool finished) {
  // Clearing Pass lets the same line stop again the next time it runs, as in a loop.
  if (finished) ThreadOf(subroutine).Pass = 0;
  if (!m_trackLines) return;
  const std::string name = WatchOfLine(statement);
  if (name.empty()) return;
  const WatchValue v = Value(name);
  if (!v.Known) return;
  // Stores text such as "Flag 3 = Set", with kForcedSuffix added when the value is forced.
  m_lineValues[{subroutine, line}] =
      ParseWatchName(name).Display + " = " + v.Text + (v.Forced ? std::string(kForcedSuffix) : "");
}

std::string Debugger::LineValue(int subroutine, int line) const {
  const auto it = m_lineValues.find({subroutine, line});
  return it == m_lineValues.end() ? std::string() : it->second;
}

// A restarted subroutine loses any hold, step or pass it had.
void Debugger::ThreadStarted(int subroutine) { ThreadOf(subroutine) = Thread{}; }

// Line values are cleared when a run starts, not when it ends, so they stay visible after the run
// stops.
void Debugger::RunStarted() {
  m_threads.clear();
  m_frozen = false;
  m_runTo.reset();
  m_lastStopped = -1;
  m_tick = 0;
  m_lineValues.clear();
  Changed();
}

void Debugger::RunEnded() {
  // Forces are released before the threads go, which also restores forced outputs.
  ReleaseAll();
  m_threads.clear();
  m_frozen = false;
  m_runTo.reset();
  Changed();
}

// --- Watches ------------------------------------------------------------------------

std::string Debugger::ValueText(const WatchName& name, bool* forced) {
  // forced must point somewhere: it is cleared first and set only when a force supplies the value.
  RunTables& tables = m_run.Tables();
  *forced = false;
  switch (name.Kind) {
    case WatchKind::Flag: {
      const FlagEntry& f = tables.Flags[static_cast<std::size_t>(name.Number)];
      *forced = f.Forced;
      return f.Value != 0 ? "Set" : "Reset";
    }
    case WatchKind::Counter: {
      const CounterEntry& c = tables.Counters[static_cast<std::size_t>(name.Number)];
      *forced = c.Forced;
      return std::to_string(c.Value);
    }
    case WatchKind::Variable:
      return std::to_string(tables.LoopVariables[static_cast<std::size_t>(name.Number)].Value);
    case WatchKind::DigitalSensor: {
      // A sensor force wins over the cell I/O reading.
      if (const auto f = ForcedSensor(name.Kind, name.Number)) {
        *forced = true;
        return OnOff(*f);
      }
      const auto v = m_cellIo->DigitalSensor(name.Number);
      return v ? OnOff(*v) : "Not Connected";
    }
    case WatchKind::AnalogSensor: {
      if (const auto f = ForcedSensor(name.Kind, name.Number)) {
        *forced = true;
        return std::to_string(*f);
      }
      const auto v = m_cellIo->AnalogSensor(name.Number);
      return v ? std::to_string(*v) : "Not Connected";
    }
    case WatchKind::Input: {
      const auto v = m_cellIo->Input(name.Number, name.Line);
      return v ? std::to_string(*v) : "Not Connected";
    }
    case WatchKind::Output: {
      if (const auto f = ForcedOutput(name.Number, name.Line)) {
        *forced = true;
        return std::to_string(*f);
      }
      // An output is read in this order: its force, then the device's reading, then the value the
      // program last wrote, and otherwise "-".
      if (const auto v = m_cellIo->Output(name.Number, name.Line)) return std::to_string(*v);
      const auto it = m_outputsWritten.find({name.Number, name.Line});
      return it == m_outputsWritten.end() ? "-" : std::to_string(it->second);
    }
    case WatchKind::Status:
    case WatchKind::None: break;
  }
  return {};
}

WatchValue Debugger::Value(std::string_view text) {
  const WatchName name = ParseWatchName(text);
  WatchValue v;
  // A None name, that is an empty one, leaves Known false.
  if (name.Kind == WatchKind::None) return v;
  if (name.Kind == WatchKind::Status) {
    // A Status name matches a status row by squeezed name; no match leaves Known false.
    const std::string wanted = Squeezed(text);
    for (const StatusRow& row : m_run.Tables().Status.Rows()) {
      if (Squeezed(row.Name) != wanted) continue;
      v.Known = true;
      v.Text = Trimmed(row.Value);
      return v;
    }
    return v;
  }
  v.Known = true;
  v.Text = ValueText(name, &v.Forced);
  return v;
}

std::vector<std::string> Debugger::Names() const {
  std::vector<std::string> names;
  for (const StatusRow& row : m_run.Tables().Status.Rows()) {
    // Skips rows with an empty name or a name starting with a space; the rest are listed in
    // ParseWatchName's display form.
    if (row.Name.empty() || row.Name.front() == ' ') continue;
    names.push_back(ParseWatchName(row.Name).Display);
  }
  for (std::string& line : m_cellIo->LineNames()) names.push_back(std::move(line));
  return names;
}

// --- Forces -------------------------------------------------------------------------

bool Debugger::Force(std::string_view text, int value) {
  // Forces apply only while a program runs. An out-of-range value or an unforceable kind returns
  // false without Changed.
  if (!m_run.Running()) return false;
  const WatchName name = ParseWatchName(text);
  RunTables& tables = m_run.Tables();
  switch (name.Kind) {
    case WatchKind::Flag: tables.ForceFlag(name.Number, value != 0); break;
    case WatchKind::Counter:
      // Counters hold int16 values.
      if (value < -32768 || value > 32767) return false;
      tables.ForceCounter(name.Number, static_cast<std::int16_t>(value));
      break;
    case WatchKind::DigitalSensor:
      if (value != 0 && value != 1) return false;
      tables.ForcedDigitalSensors[name.Number] = value;
      break;
    case WatchKind::AnalogSensor:
      if (value < 0 || value > 32767) return false;
      tables.ForcedAnalogSensors[name.Number] = value;
      break;
    case WatchKind::Output: {
      if (value != 0 && value != 1) return false;
      // Forcing a real device needs a Yes in a prompt; without a prompts service the force is
      // refused.
      if (m_cellIo->RealDevice(name.Number)) {
        core::Prompts* prompts = m_run.Cell().Services().prompts;
        const std::string question = "Device " + std::to_string(name.Number) +
                                     " is a real device: switch its output " + std::to_string(name.Line) +
                                     (value != 0 ? " on" : " off") + " and hold it?";
        if (prompts == nullptr || prompts->MessageBox(question, "Force Output", core::MsgButtons::YesNo,
                                                      core::MsgIcon::Exclamation) != core::Answer::Yes) {
          return false;
        }
      }
      // Recorded before the write, so ValueText reports the forced value.
      m_outputForces[{name.Number, name.Line}] = value;
      m_cellIo->WriteOutput(name.Number, name.Line, value);
      break;
    }
    default: return false;
  }
  Changed();
  return true;
}

void Debugger::Release(std::string_view text) {
  const WatchName name = ParseWatchName(text);
  RunTables& tables = m_run.Tables();
  switch (name.Kind) {
    case WatchKind::Flag:
      // Releasing a flag or counter that is not forced is skipped.
      if (tables.Flags[static_cast<std::size_t>(name.Number)].Forced) tables.ReleaseFlag(name.Number);
      break;
    case WatchKind::Counter:
      if (tables.Counters[static_cast<std::size_t>(name.Number)].Forced) tables.ReleaseCounter(name.Number);
      break;
    case WatchKind::DigitalSensor: tables.ForcedDigitalSensors.erase(name.Number); break;
    case WatchKind::AnalogSensor: tables.ForcedAnalogSensors.erase(name.Number); break;
    case WatchKind::Output: {
      const std::pair key{name.Number, name.Line};
      // With no output force there is nothing to restore and no notification.
      if (m_outputForces.erase(key) == 0) return;
      // The line goes back to what the program last wrote to it.
      const auto written = m_outputsWritten.find(key);
      m_cellIo->WriteOutput(name.Number, name.Line, written == m_outputsWritten.end() ? 0 : written->second);
      break;
    }
    default: return;
  }
  Changed();
}

void Debugger::ReleaseAll() {
  m_run.Tables().ReleaseForces();
  // Iterates over a copy, since Release erases from m_outputForces.
  const auto outputs = m_outputForces;
  for (const auto& [key, value] : outputs) {
    Release("Device " + std::to_string(key.first) + " Out " + std::to_string(key.second));
  }
  // Cleared only after the releases, which need it to restore the lines.
  m_outputsWritten.clear();
}

bool Debugger::AnyForced() const {
  const RunTables& tables = m_run.Tables();
  const bool flags =
      std::any_of(tables.Flags.begin(), tables.Flags.end(), [](const auto& f) { return f.Forced; });
  const bool counters =
      std::any_of(tables.Counters.begin(), tables.Counters.end(), [](const auto& c) { return c.Forced; });
  return flags || counters || !tables.ForcedDigitalSensors.empty() || !tables.ForcedAnalogSensors.empty() ||
         !m_outputForces.empty();
}

// Digital and analogue forces live in separate maps keyed by sensor number.
std::optional<int> Debugger::ForcedSensor(WatchKind kind, int n) const {
  const RunTables& tables = m_run.Tables();
  const auto& forces =
      kind == WatchKind::DigitalSensor ? tables.ForcedDigitalSensors : tables.ForcedAnalogSensors;
  const auto it = forces.find(n);
  if (it == forces.end()) return std::nullopt;
  return it->second;
}

std::optional<int> Debugger::ForcedOutput(int device, int line) const {
  const auto it = m_outputForces.find({device, line});
  if (it == m_outputForces.end()) return std::nullopt;
  return it->second;
}

// Records the program's own writes apart from forces, so Release and ValueText can fall back on
// them.
void Debugger::OutputWritten(int device, int line, int value) { m_outputsWritten[{device, line}] = value; }

}  // namespace teska::language
