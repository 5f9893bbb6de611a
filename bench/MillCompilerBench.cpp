// The mill compiler on the largest program, 32,767 blocks of lines and 10 mm
// quarter arcs, in run and draw mode: the whole compile, from the first
// block to the end byte, should stay under 50 ms.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "cnc/CncProgram.h"
#include "cnc/MillCompiler.h"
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
// counter-clockwise quarter arc; the last row ends the program.
CncProgram LinesAndArcs() {
  CncProgram program = CncProgram::New(teska::core::kind::kQuarnMill);
  program.Blocks.clear();
  CncBlock start = Move(0, 10, 10);
  start.Z = Mm(1);
  start.M = 3;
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

void Compile(benchmark::State& state, MillCompileMode mode) {
  const CncProgram program = LinesAndArcs();
  std::size_t bytes = 0;
  // The buffer is kept from one compile to the next, as a window keeps it;
  // a fresh one each time measures its growth as well.
  MillCompileResult result;
  const bool fresh = state.range(0) != 0;
  for (auto _ : state) {
    if (fresh) result = {};
    CompileMill(program.Blocks, program.Comments, {.Mode = mode}, result);
    if (!result.Ok || result.Blocks != kRows) state.SkipWithError(result.Failure.c_str());
    bytes = result.Bytes.size();
    benchmark::DoNotOptimize(result.Bytes.data());
  }
  state.SetItemsProcessed(state.iterations() * kRows);
  state.counters["bytes"] = static_cast<double>(bytes);
}

void CompileRun(benchmark::State& state) { Compile(state, MillCompileMode::Run); }
void CompileDraw(benchmark::State& state) { Compile(state, MillCompileMode::Draw); }
BENCHMARK(CompileRun)->Arg(0)->Arg(1)->ArgName("freshBuffer")->Unit(benchmark::kMillisecond);
BENCHMARK(CompileDraw)->Arg(0)->ArgName("freshBuffer")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
