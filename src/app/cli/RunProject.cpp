/*
 * Runs or checks a project's program headless from the command line. CliSession builds a session
 * from console prompts, a text printer, a stepped clock, a seeded random source and empty input
 * services; it then starts the hardware and reads the project. RunProjectFile sets breakpoints
 * through BreakRecorder and opens the status link when asked. It then ticks the interpreter in 100
 * ms steps, with the device windows polling after each, until the run ends or a simulated day has
 * passed. The result, status table, cell traffic and break stops go out as text or as one JSON
 * document; CheckProjectFile only runs the program check.
 */
#include "app/cli/RunProject.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <iomanip>
#include <ostream>
#include <random>
#include <vector>

#include "app/cli/Json.h"
#include "cell/ProjectFiles.h"
#include "core/Clock.h"
#include "core/EventPump.h"
#include "core/RandomSource.h"
#include "core/Workcell.h"
#include "hardware/SimulatedCell.h"
#include "language/Interpreter.h"
#include "language/ProgramCheck.h"
#include "session/HeadlessServices.h"
#include "session/Session.h"
#include "session/StatusLink.h"

namespace teska::cli {

namespace {

// Only spaces are stripped, not tabs. On an all-space text, find_last_not_of gives npos, npos + 1
// wraps to 0 and the first erase empties the text; the second erase then removes nothing.
std::string Trimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  text.erase(0, text.find_first_not_of(' '));
  return text;
}

// The run's clock: it moves 100 ms with every tick, so timed waits take no
// real time. Against the simulated cell, each look at the monotonic clock
// while the modules start up costs 10 ms, so their one-second speed test ends
// after about a hundred passes instead of running to its guard.
class RunClock : public core::Clock {
 public:
  // secondsSinceMidnight sets the wall clock; stepWhileStarting turns on the 10 ms charge for each
  // MonotonicMs call.
  RunClock(double secondsSinceMidnight, bool stepWhileStarting)
      : m_clock(secondsSinceMidnight), m_stepping(stepWhileStarting) {}
  double SecondsSinceMidnight() const override { return m_clock.SecondsSinceMidnight(); }
  std::int64_t MonotonicMs() const override {
    // While stepping, each call adds 10 ms to m_steps before adding it to the fake clock, so a
    // hundred calls move one second. After StartedUp the offset reached stays fixed.
    return m_clock.MonotonicMs() + (m_stepping ? m_steps += kStartupStepMs : m_steps);
  }
  void SleepMs(int ms) override { m_clock.SleepMs(ms); }
  void Advance(double seconds) { m_clock.Advance(seconds); }
  void StartedUp() { m_stepping = false; }

 private:
  static constexpr std::int64_t kStartupStepMs = 10;
  core::FakeClock m_clock;
  bool m_stepping;
  // Mutable because MonotonicMs is const yet has to count its calls.
  mutable std::int64_t m_steps = 0;
};

// The simulated readings of devices that do not answer come from a fixed seed,
// so a run of the command line repeats exactly.
class SeededRandom : public core::RandomSource {
 public:
  // Each call draws from the one engine, so the sequence depends only on the seed and the number
  // of draws.
  double NextFraction() override { return std::uniform_real_distribution<double>(0.0, 1.0)(m_engine); }

 private:
  std::mt19937 m_engine{20240806U};
};

hardware::UsbBackend BackendOf(const CommandOptions& options) {
  // The simulated cell flag wins over any environment setting.
  if (options.SimulatedCell) return hardware::UsbBackend::Simulated;
  // Offline unless the environment names a USB backend: nothing answers.
  return session::BackendFromEnvironment(std::getenv("TESKA_USB_BACKEND"))
      .value_or(hardware::UsbBackend::Absent);
}

// A session of the command line with a project read into it. The services
// outlive the session, which is assembled here and nowhere else.
class CliSession {
 public:
  CliSession(const CommandOptions& options, std::ostream& out, std::ostream& err)
      : m_messages(options.Json ? err : out),
        m_prompts(m_messages),
        m_printer(m_messages),
        m_clock(8 * 3600.0, options.SimulatedCell),
        m_session({m_prompts, m_clock, m_printer, m_keys, m_events, m_views},
                  {ProgramFolder(), BackendOf(options), {}, &m_random, nullptr, options.Link}) {
    // Set before StartHardware so start-up already sees it; it is true only with the simulated
    // cell.
    m_prompts.GoOnline = options.SimulatedCell;
    m_session.StartHardware();
    // Stepping stops once start-up is over, so during the run only Advance moves the clock.
    m_clock.StartedUp();
  }

  // Reads the project; false (with the message shown) when the file cannot be
  // read, is not valid or holds no project. A device file is refused before it
  // is read, as reading one would note its kind in teska.ini.
  bool ReadProject(const std::string& path) {
    // Only a head that was read and carries another tag is refused here; a file whose head cannot
    // be read is left to ReadFile.
    const auto head = ReadFileHead(path);
    if (head && head->Tag != "TSK") {
      m_prompts.MessageBox("File " + path + " is not a project", "Load", core::MsgButtons::Ok,
                           core::MsgIcon::None);
      return false;
    }
    cell::ProjectFiles files(m_session.Cell());
    return files.ReadFile(path);
  }

  session::Session& Session() { return m_session; }
  RunClock& Clock() { return m_clock; }
  CliPrompts& Prompts() { return m_prompts; }
  std::ostream& Messages() { return m_messages; }

 private:
  std::ostream& m_messages;
  CliPrompts m_prompts;
  session::TextPrinter m_printer;
  RunClock m_clock;
  SeededRandom m_random;
  session::NoKeystrokes m_keys;
  core::NoOtherEvents m_events;
  session::NoViews m_views;
  // Declared last, so it is built after, and destroyed before, every service it is handed.
  session::Session m_session;
};

// What the simulated cell's controllers saw: every list by device, then line
// (numbered from 1 as the cell definition shows it), entries with traffic only.
Json TrafficDocument(hardware::SimulatedCell* cell) {
  // Each of the four arrays is set under its key even when no device has traffic or there is no
  // cell.
  Json pulses = Json::Array();
  Json outputs = Json::Array();
  Json reads = Json::Array();
  Json latches = Json::Array();
  // A line of 0 leaves the "line" key out, as for input reads.
  const auto entry = [](int device, const char* key, long long value, int line = 0) {
    Json item = Json::Object();
    item.Set("device", Json::Number(static_cast<long long>(device)));
    if (line > 0) item.Set("line", Json::Number(static_cast<long long>(line)));
    item.Set(key, Json::Number(value));
    return item;
  };
  for (const hardware::DeviceTraffic& d :
       cell ? cell->TrafficByDevice() : std::vector<hardware::DeviceTraffic>{}) {
    const hardware::LineTraffic& t = *d.Traffic;
    for (int line = 0; line < 8; ++line) {
      const auto l = static_cast<std::size_t>(line);
      if (t.Pulses[l] > 0) pulses.Add(entry(d.Device, "count", t.Pulses[l], line + 1));
      if (t.Changes[l] > 0) outputs.Add(entry(d.Device, "changes", t.Changes[l], line + 1));
    }
    if (t.InputReads > 0) reads.Add(entry(d.Device, "count", t.InputReads));
    if (!t.LatchBytes.empty()) {
      Json bytes = Json::Array();
      for (const std::uint8_t b : t.LatchBytes) bytes.Add(Json::Number(static_cast<long long>(b)));
      Json item = Json::Object();
      item.Set("device", Json::Number(static_cast<long long>(d.Device)));
      item.Set("bytes", std::move(bytes));
      latches.Add(std::move(item));
    }
  }
  Json traffic = Json::Object();
  traffic.Set("pulses", std::move(pulses));
  traffic.Set("outputs", std::move(outputs));
  traffic.Set("inputReads", std::move(reads));
  traffic.Set("latchBytes", std::move(latches));
  return traffic;
}

// Text form of the same traffic, each device named from the workcell; a line is printed when it
// has pulses or changes, with both counts.
void WriteTraffic(hardware::SimulatedCell* cell, core::Workcell& workcell, std::ostream& out) {
  out << "\nTraffic\n";
  for (const hardware::DeviceTraffic& d :
       cell ? cell->TrafficByDevice() : std::vector<hardware::DeviceTraffic>{}) {
    const hardware::LineTraffic& t = *d.Traffic;
    // d.Device is used directly as an index into the workcell's devices.
    const std::string name = workcell.Devices[static_cast<std::size_t>(d.Device)].Name;
    for (int line = 0; line < 8; ++line) {
      const auto l = static_cast<std::size_t>(line);
      if (t.Pulses[l] > 0 || t.Changes[l] > 0)
        out << "  " << name << " Output " << line + 1 << ": " << t.Pulses[l] << " pulses, " << t.Changes[l]
            << " changes\n";
    }
    if (t.InputReads > 0) out << "  " << name << " inputs read " << t.InputReads << " times\n";
    if (!t.LatchBytes.empty()) {
      out << "  " << name << " serial latch bytes";
      for (const std::uint8_t b : t.LatchBytes) out << ' ' << static_cast<int>(b);
      out << '\n';
    }
  }
}

// Stops the run at the command line's breakpoints, notes the tick and the
// watched values, and lets the thread go on at once, so that the run does
// exactly what it does without them.
class BreakRecorder : public language::DebugListener {
 public:
  // One recorded stop, with the watched values in the order the watches were given.
  struct Stop {
    std::string Subroutine;
    int Line = 0;
    long Tick = 0;
    std::vector<std::pair<std::string, language::WatchValue>> Values;
  };

  // watches is held by reference, so the caller's vector must outlive the recorder; a null print
  // keeps the stops silent.
  BreakRecorder(language::Interpreter& run, const std::vector<std::string>& watches, std::ostream* print)
      : m_run(run), m_watches(watches), m_print(print) {}

  // Called at each breakpoint hit. It records the stop and prints it when a stream was given;
  // continuing every thread at once leaves the run's course as it would be without breaks.
  void BreakReached(const language::BreakHit& hit) override {
    Stop stop;
    stop.Subroutine = m_run.Cell().Subroutines[static_cast<std::size_t>(hit.Subroutine)].Name;
    stop.Line = hit.Line;
    stop.Tick = hit.Tick;
    for (const std::string& name : m_watches) stop.Values.emplace_back(name, m_run.Debug().Value(name));
    if (m_print) {
      *m_print << "Break at " << stop.Subroutine << " line " << stop.Line << ", tick " << stop.Tick;
      const char* separator = ": ";
      for (const auto& [name, value] : stop.Values) {
        *m_print << separator << name << " = " << (value.Known ? value.Text : "unknown");
        separator = ", ";
      }
      *m_print << '\n';
    }
    Stops.push_back(std::move(stop));
    m_run.Debug().ContinueAll();
  }

  // Stops become an array in hit order; a value that is not known becomes a default Json instead
  // of a string.
  Json Document() const {
    Json breaks = Json::Array();
    for (const Stop& stop : Stops) {
      Json values = Json::Object();
      for (const auto& [name, value] : stop.Values)
        values.Set(name, value.Known ? Json::String(value.Text) : Json());
      Json item = Json::Object();
      item.Set("subroutine", Json::String(stop.Subroutine));
      item.Set("line", Json::Number(static_cast<long long>(stop.Line)));
      item.Set("tick", Json::Number(static_cast<long long>(stop.Tick)));
      item.Set("values", std::move(values));
      breaks.Add(std::move(item));
    }
    return breaks;
  }

  std::vector<Stop> Stops;

 private:
  language::Interpreter& m_run;
  const std::vector<std::string>& m_watches;
  std::ostream* m_print;
};

// The subroutine index of a name, whatever its case; -1 when none in use has it.
int SubroutineIndex(const core::Workcell& cell, const std::string& name) {
  // Each byte goes through unsigned char, so a negative char value stays valid for tolower.
  const auto lower = [](std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  };
  for (std::size_t i = 0; i < cell.Subroutines.size(); ++i) {
    // Both names are trimmed of spaces and lower-cased, so " Main " matches "MAIN". Only
    // subroutines in use count, and the lowest index wins.
    if (cell.Subroutines[i].InUse != 0 && lower(Trimmed(cell.Subroutines[i].Name)) == lower(Trimmed(name)))
      return static_cast<int>(i);
  }
  return -1;
}

std::string SubroutineName(core::Workcell& cell, int subroutine) {
  // An index outside the table, such as -1, gives an empty name.
  if (subroutine < 0 || static_cast<std::size_t>(subroutine) >= cell.Subroutines.size()) return {};
  return cell.Subroutines[static_cast<std::size_t>(subroutine)].Name;
}

}  // namespace

int RunProjectFile(const std::string& path, const CommandOptions& options, std::ostream& out,
                   std::ostream& err) {
  CliSession cli(options, out, err);
  // The refusal text comes from the prompts' LastShown, with the not-valid text passed as
  // fallback.
  if (!cli.ReadProject(path))
    return RefuseFile(cli.Prompts().LastShown("File " + path + " not valid"), options, out);

  language::Interpreter& run = cli.Session().Run();
  // Only when breaks or watches are given does the JSON carry a "breaks" array.
  const bool debugging = !options.Breaks.empty() || !options.Watches.empty();
  BreakRecorder breaks(run, options.Watches, options.Json ? nullptr : &out);
  for (const auto& [subroutine, line] : options.Breaks) {
    const int index = SubroutineIndex(cli.Session().Cell(), subroutine);
    // An unknown subroutine is a usage error before anything runs, even when earlier breakpoints
    // were already set.
    if (index < 0) {
      err << "teska-cli: --break " << subroutine << ':' << line << ": the project has no subroutine "
          << subroutine << '\n';
      return kExitUsage;
    }
    run.Debug().SetBreakpoint(index, line, true);
  }
  run.Debug().SetListener(&breaks);
  // Traffic is taken only from the simulated cell; otherwise cell is null and no traffic is
  // reported.
  hardware::SimulatedCell* cell = options.SimulatedCell ? cli.Session().Hardware().Peripherals() : nullptr;
  if (options.Link) {
    // The project's status link opens on the broker; one that does not answer
    // ends the job before the run.
    session::StatusLink& link = cli.Session().Status();
    link.OpenAll();
    // After OpenAll, a non-empty Failure ends the job; the JSON then holds only result and
    // message.
    if (!link.Failure().empty()) {
      err << "teska-cli: " << link.Failure() << '\n';
      if (options.Json) {
        Json document = Json::Object();
        document.Set("result", Json::String("failed"));
        document.Set("message", Json::String(link.Failure()));
        document.Write(out);
      }
      return kExitFailed;
    }
  }
  // The robot and CNC windows poll their devices before the run and on its clock.
  cli.Session().TickDeviceWindows();
  if (cell) cell->ClearTraffic();
  if (!run.StartRun(false)) {
    // The JSON keeps the keys of a finished run, with zero ticks and an empty status, so readers
    // meet one shape.
    if (options.Json) {
      Json document = Json::Object();
      document.Set("result", Json::String("check failed"));
      document.Set("message", Json::String(run.LastCheck().Message));
      document.Set("ticks", Json::Number(0LL));
      document.Set("simulatedSeconds", Json::Number(0.0, 1));
      document.Set("status", Json::Array());
      if (options.SimulatedCell) document.Set("traffic", TrafficDocument(cell));
      if (debugging) document.Set("breaks", Json::Array());
      document.Write(out);
    } else {
      out << "The program check failed; nothing ran.\n";
    }
    return kExitFailed;
  }
  // 10 ticks a second × 3600 × 24 = 864000 ticks, which is 86400 simulated seconds.
  constexpr long kMaxTicks = 10L * 3600 * 24;  // one simulated day
  long ticks = 0;
  // Each pass runs one interpreter tick and beats the status link when it is open. It then moves
  // the clock 0.1 s and lets the device windows poll at the new time.
  while (run.Running() && ticks < kMaxTicks) {
    run.Tick();
    if (options.Link) cli.Session().Status().Beat();
    cli.Clock().Advance(0.1);
    ++ticks;
    cli.Session().TickDeviceWindows();
  }
  const bool ended = !run.Running();
  // A run still going at the limit is ended here and counts as failed.
  if (!ended) run.EndRun();
  const bool passed = ended && run.LastFailure().empty();
  // Ticks are tenths of a second: 25 ticks give 2.5 s.
  const double seconds = static_cast<double>(ticks) / 10.0;

  if (options.Json) {
    std::string message = run.LastFailure();
    // Reaching the day limit replaces any failure text with the time-out message.
    if (!ended) message = "The run had not ended after one simulated day";
    Json status = Json::Array();
    for (const auto& row : run.Tables().Status.Rows()) {
      Json item = Json::Object();
      // JSON names and values are trimmed; the text form below pads names untrimmed to 20 columns.
      item.Set("name", Json::String(Trimmed(row.Name)));
      item.Set("value", Json::String(Trimmed(row.Value)));
      status.Add(std::move(item));
    }
    Json document = Json::Object();
    document.Set("result", Json::String(passed ? "ended" : "failed"));
    document.Set("message", Json::StringOrNull(message));
    document.Set("ticks", Json::Number(static_cast<long long>(ticks)));
    document.Set("simulatedSeconds", Json::Number(seconds, 1));
    document.Set("status", std::move(status));
    if (options.SimulatedCell) document.Set("traffic", TrafficDocument(cell));
    if (debugging) document.Set("breaks", breaks.Document());
    document.Write(out);
    return passed ? kExitDone : kExitFailed;
  }
  out << (ended ? "Run ended" : "Run stopped after one simulated day") << " after " << ticks << " ticks ("
      << std::fixed << std::setprecision(1) << seconds << " s)\n";
  if (!run.LastFailure().empty()) out << "Failure: " << run.LastFailure() << '\n';
  out << "\nStatus\n";
  for (const auto& row : run.Tables().Status.Rows()) {
    out << "  " << std::left << std::setw(20) << row.Name << row.Value << '\n';
  }
  if (options.SimulatedCell) WriteTraffic(cell, cli.Session().Cell(), out);
  // Exit is done only when the run ended by itself with no failure.
  return passed ? kExitDone : kExitFailed;
}

int CheckProjectFile(const std::string& path, const CommandOptions& options, std::ostream& out,
                     std::ostream& err) {
  CliSession cli(options, out, err);
  if (!cli.ReadProject(path))
    return RefuseFile(cli.Prompts().LastShown("File " + path + " not valid"), options, out);

  // Checks the program without StartRun, so nothing runs.
  const language::CheckResult check = cli.Session().Run().CheckOnly();
  const std::string subroutine =
      check.Passed ? std::string() : SubroutineName(cli.Session().Cell(), check.Subroutine);
  if (options.Json) {
    Json document = Json::Object();
    document.Set("result", Json::String(check.Passed ? "passed" : "check failed"));
    // On a pass, message, subroutine, line and helpTopic are still set, as default Json values, so
    // all five keys appear in either case.
    document.Set("message", check.Passed ? Json() : Json::String(check.Message));
    document.Set("subroutine", check.Passed ? Json() : Json::String(subroutine));
    document.Set("line", check.Passed ? Json() : Json::Number(static_cast<long long>(check.Line)));
    document.Set("helpTopic", check.Passed ? Json() : Json::Number(static_cast<long long>(check.HelpTopic)));
    document.Write(out);
  } else if (check.Passed) {
    out << "Program check passed\n";
  } else {
    out << "Program check failed in \"" << subroutine << "\" line " << check.Line << ": " << check.Message
        << " (help topic " << check.HelpTopic << ")\n";
  }
  return check.Passed ? kExitDone : kExitFailed;
}

}  // namespace teska::cli
