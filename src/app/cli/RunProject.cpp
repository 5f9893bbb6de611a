#include "app/cli/RunProject.h"

#include <cstdlib>
#include <functional>
#include <iomanip>
#include <ostream>

#include "app/cli/Json.h"
#include "cell/ProjectFiles.h"
#include "core/Clock.h"
#include "core/EventPump.h"
#include "core/Workcell.h"
#include "language/Interpreter.h"
#include "language/ProgramCheck.h"
#include "session/HeadlessServices.h"
#include "session/Session.h"

namespace teska::cli {

namespace {

std::string Trimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  text.erase(0, text.find_first_not_of(' '));
  return text;
}

// A session of the command line with a project read into it. The services
// outlive the session, which is assembled here and nowhere else.
class CliSession {
 public:
  CliSession(const CommandOptions& options, std::ostream& out, std::ostream& err)
      : m_messages(options.Json ? err : out),
        m_prompts(m_messages),
        m_printer(m_messages),
        m_session({m_prompts, m_clock, m_printer, m_keys, m_events, m_views},
                  // Offline unless the environment names a USB backend: nothing answers.
                  {ProgramFolder(),
                   session::BackendFromEnvironment(std::getenv("TESKA_USB_BACKEND"))
                       .value_or(hardware::UsbBackend::Absent),
                   {}}) {
    m_session.StartHardware();
  }

  // Reads the project; false (with the message shown) when the file cannot be
  // read, is not valid or holds no project. A device file is refused before it
  // is read, as reading one would note its kind in teska.ini.
  bool ReadProject(const std::string& path) {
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
  core::FakeClock& Clock() { return m_clock; }
  CliPrompts& Prompts() { return m_prompts; }
  std::ostream& Messages() { return m_messages; }

 private:
  std::ostream& m_messages;
  CliPrompts m_prompts;
  // The run's clock moves 100 ms with every tick, so timed waits take no real
  // time.
  core::FakeClock m_clock{8 * 3600.0};
  session::TextPrinter m_printer;
  session::NoKeystrokes m_keys;
  core::NoOtherEvents m_events;
  session::NoViews m_views;
  session::Session m_session;
};

std::string SubroutineName(core::Workcell& cell, int subroutine) {
  if (subroutine < 0 || static_cast<std::size_t>(subroutine) >= cell.Subroutines.size()) return {};
  return cell.Subroutines[static_cast<std::size_t>(subroutine)].Name;
}

}  // namespace

int RunProjectFile(const std::string& path, const CommandOptions& options, std::ostream& out,
                   std::ostream& err) {
  CliSession cli(options, out, err);
  if (!cli.ReadProject(path))
    return RefuseFile(cli.Prompts().LastShown("File " + path + " not valid"), options, out);

  language::Interpreter& run = cli.Session().Run();
  if (!run.StartRun(false)) {
    if (options.Json) {
      Json document = Json::Object();
      document.Set("result", Json::String("check failed"));
      document.Set("message", Json::String(run.LastCheck().Message));
      document.Set("ticks", Json::Number(0LL));
      document.Set("simulatedSeconds", Json::Number(0.0, 1));
      document.Set("status", Json::Array());
      document.Write(out);
    } else {
      out << "The program check failed; nothing ran.\n";
    }
    return kExitFailed;
  }
  constexpr long kMaxTicks = 10L * 3600 * 24;  // one simulated day
  long ticks = 0;
  while (run.Running() && ticks < kMaxTicks) {
    run.Tick();
    cli.Clock().Advance(0.1);
    ++ticks;
  }
  const bool ended = !run.Running();
  if (!ended) run.EndRun();
  const bool passed = ended && run.LastFailure().empty();
  const double seconds = static_cast<double>(ticks) / 10.0;

  if (options.Json) {
    std::string message = run.LastFailure();
    if (!ended) message = "The run had not ended after one simulated day";
    Json status = Json::Array();
    for (const auto& row : run.Tables().Status.Rows()) {
      Json item = Json::Object();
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
  return passed ? kExitDone : kExitFailed;
}

int CheckProjectFile(const std::string& path, const CommandOptions& options, std::ostream& out,
                     std::ostream& err) {
  CliSession cli(options, out, err);
  if (!cli.ReadProject(path))
    return RefuseFile(cli.Prompts().LastShown("File " + path + " not valid"), options, out);

  const language::CheckResult check = cli.Session().Run().CheckOnly();
  const std::string subroutine =
      check.Passed ? std::string() : SubroutineName(cli.Session().Cell(), check.Subroutine);
  if (options.Json) {
    Json document = Json::Object();
    document.Set("result", Json::String(check.Passed ? "passed" : "check failed"));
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
