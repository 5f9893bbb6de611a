// The mill interpreter and the headless graphical execution on the largest
// program, 32,767 blocks of lines and arcs: the cost per block is the figure
// that matters (items per second here; instructions per block under
// callgrind, with --benchmark_min_time=0: one pass of each).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cnc/CncProgram.h"
#include "cnc/MillInterpreter.h"
#include "cnc/MillSimulation.h"
#include "core/DeviceKinds.h"

namespace {

using namespace teska::cnc;

constexpr int kRows = 32767;

std::int16_t Mm(int mm) { return static_cast<std::int16_t>(mm * 400 / 3); }

CncBlock Move(int g, int x, int y, int i = -1, int j = -1) {
  CncBlock b;
  b.G = static_cast<std::int16_t>(g);
  b.X = Mm(x);
  b.Y = Mm(y);
  if (i >= 0) b.I = Mm(i);
  if (j >= 0) b.J = Mm(j);
  return b;
}

// A square run round and round: two lines, a clockwise and a
// counter-clockwise quarter arc of 10 mm; the last row ends the program.
CncProgram LinesAndArcs() {
  CncProgram program = CncProgram::New(teska::core::kind::kQuarnMill);
  program.Blocks.clear();
  CncBlock start = Move(0, 10, 10);
  start.Z = Mm(1);
  program.Blocks.push_back(start);
  const CncBlock cycle[] = {Move(1, 10, 10), Move(1, 20, 10), Move(2, 30, 20, 0, 10), Move(3, 20, 30, 0, 10)};
  while (static_cast<int>(program.Blocks.size()) < kRows - 1) {
    program.Blocks.push_back(cycle[program.Blocks.size() % 4]);
  }
  CncBlock end;
  end.M = 2;
  program.Blocks.push_back(end);
  return program;
}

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
