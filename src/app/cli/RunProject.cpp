#include "app/cli/RunProject.h"

#include <cstdlib>
#include <iomanip>
#include <ostream>

#include "cell/ProjectFiles.h"
#include "core/Clock.h"
#include "core/EventPump.h"
#include "core/Prompts.h"
#include "core/Workcell.h"
#include "language/Interpreter.h"
#include "session/HeadlessServices.h"
#include "session/Session.h"

namespace teska::cli {

namespace {

// TESKA_HOME, else the folder of this program.
std::filesystem::path ProgramFolder() {
  if (const char* home = std::getenv("TESKA_HOME"); home != nullptr && *home != '\0') return home;
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::current_path() : exe.parent_path();
}

}  // namespace

int RunProjectFile(const std::string& path, std::ostream& out) {
  core::HeadlessPrompts prompts(out);
  // The run's clock moves 100 ms with every tick, so timed waits take no real
  // time.
  core::FakeClock clock(8 * 3600.0);
  session::TextPrinter printer(out);
  session::NoKeystrokes keys;
  core::NoOtherEvents events;
  session::NoViews views;
  // Offline unless the environment names a USB backend: nothing answers.
  const auto backend = session::BackendFromEnvironment(std::getenv("TESKA_USB_BACKEND"));
  session::Session session({prompts, clock, printer, keys, events, views},
                           {ProgramFolder(), backend.value_or(hardware::UsbBackend::Absent), {}});
  session.StartHardware();
  cell::ProjectFiles files(session.Cell());
  if (!files.ReadFile(path)) return 1;

  language::Interpreter& run = session.Run();
  if (!run.StartRun(false)) {
    out << "The program check failed; nothing ran.\n";
    return 1;
  }
  constexpr long kMaxTicks = 10L * 3600 * 24;  // one simulated day
  long ticks = 0;
  while (run.Running() && ticks < kMaxTicks) {
    run.Tick();
    clock.Advance(0.1);
    ++ticks;
  }
  const bool ended = !run.Running();
  if (!ended) run.EndRun();
  out << (ended ? "Run ended" : "Run stopped after one simulated day") << " after " << ticks << " ticks ("
      << std::fixed << std::setprecision(1) << ticks / 10.0 << " s)\n";
  if (!run.LastFailure().empty()) out << "Failure: " << run.LastFailure() << '\n';
  out << "\nStatus\n";
  for (const auto& row : run.Tables().Status.Rows()) {
    out << "  " << std::left << std::setw(20) << row.Name << row.Value << '\n';
  }
  return ended && run.LastFailure().empty() ? 0 : 1;
}

}  // namespace teska::cli
