// Cost of one interpreter tick on loop-heavy programs, and of the program
// check that precedes every run.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/Clock.h"
#include "core/Workcell.h"
#include "language/Interpreter.h"
#include "language/SubroutineEditor.h"

namespace {

using namespace teska;
using namespace teska::language;

// Copies the fields into Field(1), Field(2) and so on, so the first string in the list lands in
// field 1.
StatementLine MakeLine(Stmt statement, std::vector<std::string> fields = {}, std::string label = {}) {
  StatementLine line;
  line.Statement = StatementIndex(statement);
  line.Label = std::move(label);
  for (std::size_t k = 0; k < fields.size(); ++k) line.Field(static_cast<int>(k) + 1) = fields[k];
  return line;
}

// BuildCell casts each subroutine window to SubroutineEditor, and that dynamic_cast throws
// std::bad_cast unless the factory makes windows of that type.
core::WindowFactory Factory() {
  core::WindowFactory factory;
  RegisterWindows(factory);
  return factory;
}

// Main starts threads-1 workers (at most 26: loop variables are shared, one
// letter each); every thread counts through a long FOr loop with a flag test,
// a counter and a remark in its body, for ever.
void BuildCell(core::Workcell& cell, int threads) {
  cell.EnsureMainSubroutine();
  cell.ResizeSubroutines(static_cast<std::size_t>(threads));
  for (int i = 0; i < threads; ++i) {
    // Each thread gets its own loop variable: thread 0 uses "A", thread 7 uses "H", and thread 25
    // uses "Z".
    const std::string letter(1, static_cast<char>('A' + i));
    const std::vector<StatementLine> body = {
        MakeLine(Stmt::For, {letter, "0", "32767"}),
        MakeLine(Stmt::Remark, {"body"}),
        MakeLine(Stmt::Counter, {"1", "0", "1"}),
        MakeLine(Stmt::IfFlag, {"1", "1", "skip"}),
        MakeLine(Stmt::SetFlag, {"2"}),
        MakeLine(Stmt::Next, {letter}, "skip"),
        MakeLine(Stmt::Goto, {"top"}),
    };
    auto& sub = cell.Subroutines[static_cast<std::size_t>(i)];
    sub.InUse = -1;
    if (i > 0) sub.Name = "Worker" + std::to_string(i);
    std::vector<StatementLine> lines;
    // Only subroutine 0 starts the others, one line per worker. With 8 threads, that is Worker1
    // through Worker7, placed ahead of its own loop.
    if (i == 0) {
      for (int j = 1; j < threads; ++j)
        lines.push_back(MakeLine(Stmt::StartParallelSubroutine, {"Worker" + std::to_string(j)}));
    }
    // The Goto at the end of the body comes back to this label, so once Next finishes the count,
    // the loop starts again.
    lines.push_back(MakeLine(Stmt::Remark, {"loop"}, "top"));
    lines.insert(lines.end(), body.begin(), body.end());
    dynamic_cast<SubroutineEditor&>(*cell.SubroutineWindows[static_cast<std::size_t>(i)]).SetLines(lines);
  }
}

void BM_InterpreterTick(benchmark::State& state) {
  core::FakeClock clock(36000.0);
  core::Workcell cell({}, Factory());
  BuildCell(cell, static_cast<int>(state.range(0)));
  StandaloneRunServices services;
  Interpreter run(cell, clock, services.All());
  if (!run.StartRun()) state.SkipWithError("the program did not pass the check");
  for (auto _ : state) {
    // Each tick is followed by 0.1 s of clock time, which makes ten ticks per simulated second.
    run.Tick();
    clock.Advance(0.1);
  }
  // This is checked after timing: if the run had stopped, the later ticks would have measured an
  // idle interpreter.
  if (!run.Running()) state.SkipWithError(("the run ended: " + run.LastFailure()).c_str());
  state.counters["ticks/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  // The rate takes each tick as one statement per thread.
  state.counters["statements/s"] = benchmark::Counter(
      static_cast<double>(state.iterations() * state.range(0)), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_InterpreterTick)->Arg(1)->Arg(8)->Arg(26);

void BM_CheckProgram(benchmark::State& state) {
  core::FakeClock clock(36000.0);
  core::Workcell cell({}, Factory());
  BuildCell(cell, 26);
  StandaloneRunServices services;
  Interpreter run(cell, clock, services.All());
  // StartRun carries the program check, and EndRun stops the run again so the next StartRun begins
  // from a stopped state.
  for (auto _ : state) {
    benchmark::DoNotOptimize(run.StartRun());
    run.EndRun();
  }
}
BENCHMARK(BM_CheckProgram);

}  // namespace

BENCHMARK_MAIN();
