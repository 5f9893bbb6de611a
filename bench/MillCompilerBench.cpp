// The mill compiler on the largest program, 32,767 blocks of lines and 10 mm
// quarter arcs, in run and draw mode: the whole compile, from the first
// block to the end byte, should stay under 50 ms.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "MillBenchProgram.h"
#include "cnc/CncProgram.h"
#include "cnc/MillCompiler.h"

namespace {

using namespace teska::cnc;

using teska::bench::kRows;

// The benchmarks' lines and arcs with the spindle on in the first block.
CncProgram LinesAndArcs() {
  CncProgram program = teska::bench::LinesAndArcs();
  program.Blocks.front().M = 3;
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
