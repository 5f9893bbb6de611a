#include "app/cli/RunProject.h"

#include <iomanip>
#include <ostream>

#include "app/common/DomainWindows.h"
#include "cell/ProjectFiles.h"
#include "core/Clock.h"
#include "core/Prompts.h"
#include "core/Workcell.h"
#include "language/Interpreter.h"

namespace teska::cli {

int RunProjectFile(const std::string& path, std::ostream& out) {
  core::HeadlessPrompts prompts(out);
  core::Workcell cell({.prompts = &prompts}, app::DomainWindowFactory());
  cell::ProjectFiles files(cell);
  if (!files.ReadFile(path)) return 1;

  // The run's clock moves 100 ms with every tick, so timed waits take no
  // real time. The cell is offline: nothing answers.
  core::FakeClock clock(8 * 3600.0);
  language::Interpreter run(cell, clock, {});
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
