// The mill interpreter and the headless graphical execution on the largest
// program, 32,767 blocks of lines and arcs: the cost per block is the figure
// that matters (items per second here; instructions per block under
// callgrind, with --benchmark_min_time=0: one pass of each).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "MillBenchProgram.h"
#include "cnc/CncProgram.h"
#include "cnc/MillInterpreter.h"
#include "cnc/MillSimulation.h"

namespace {

using namespace teska::cnc;
using teska::bench::kRows;
using teska::bench::LinesAndArcs;

void Interpret(benchmark::State& state) {
  const CncProgram program = LinesAndArcs();
  MillInterpreter interpreter(program);
  for (auto _ : state) {
    int pointer = 1;
    while (pointer <= kRows) {
      const int block = interpreter.Step(pointer);
      if (block == 0 || interpreter.RanOffEnd()) break;
      pointer = block + 1;
    }
    benchmark::DoNotOptimize(interpreter.Position());
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(Interpret)->Unit(benchmark::kMillisecond);

// The whole simulation: the interpreter, the drawing's checks, pens, segments.
void Simulate(benchmark::State& state) {
  const CncProgram program = LinesAndArcs();
  for (auto _ : state) {
    MillSimulation simulation(program, {});
    if (!simulation.Run()) state.SkipWithError(simulation.Failure().c_str());
    benchmark::DoNotOptimize(simulation.PathLength());
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(Simulate)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
