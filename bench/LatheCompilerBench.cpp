// The lathe compiler on the largest program, 32,767 blocks of lines, arcs and
// threads, and on a profile program (G25) whose roughing passes come from the
// outline: each whole compile, from the first block to the end byte.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "cnc/CncProgram.h"
#include "cnc/LatheCompiler.h"
#include "core/DeviceKinds.h"

namespace {

using namespace teska::cnc;

constexpr int kRows = 32767;

CncBlock Move(int g, int x, int z, int i = -1, int k = -1) {
  CncBlock b;
  b.G = static_cast<std::int16_t>(g);
  b.X = static_cast<std::int16_t>(x);
  b.Z = static_cast<std::int16_t>(z);
  if (i >= 0) b.I = static_cast<std::int16_t>(i);
  if (k >= 0) b.K = static_cast<std::int16_t>(k);
  return b;
}

CncProgram Program(std::vector<CncBlock> blocks) {
  CncProgram program = CncProgram::New(teska::core::kind::kQuarnLathe);
  program.Blocks = std::move(blocks);
  return program;
}

// A groove cut again and again: a line in, a quarter arc out, a line back and
// a short thread.
CncProgram LinesArcsAndThreads() {
  std::vector<CncBlock> blocks;
  CncBlock start = Move(0, 1600, 6000);
  start.M = 3;
  blocks.push_back(start);
  // Indexed by the row count: row 2 is the line in.
  const CncBlock cycle[] = {Move(33, 1600, 400, 20, 150), Move(1, 1200, 6000), Move(2, 1600, 5600, 0, 400),
                            Move(1, 1600, 6000)};
  while (static_cast<int>(blocks.size()) < kRows - 1) blocks.push_back(cycle[blocks.size() % 4]);
  CncBlock end;
  end.M = 2;
  blocks.push_back(end);
  return Program(std::move(blocks));
}

// The default bar (15 mm radius) turned to a 10 mm spigot with a thread, a
// rounded shoulder and a taper.
CncProgram Profile() {
  return Program({Move(25, -1, -1), Move(1, 1333, 8800), Move(33, 1333, 1300, 60, 150), Move(1, 1333, 6000),
                  Move(2, 1800, 5533, 0, 467), Move(1, 2000, 3000), Move(1, 2000, 0)});
}

void Compile(benchmark::State& state, const CncProgram& program) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    const LatheCompileResult result = CompileLathe(program, {});
    if (!result.Ok) state.SkipWithError(result.Failure.c_str());
    bytes = result.Bytes.size();
    benchmark::DoNotOptimize(result.Bytes.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

void CompileLongProgram(benchmark::State& state) {
  const CncProgram program = LinesArcsAndThreads();
  Compile(state, program);
  state.SetItemsProcessed(state.iterations() * kRows);
}
void CompileProfile(benchmark::State& state) { Compile(state, Profile()); }
BENCHMARK(CompileLongProgram)->Unit(benchmark::kMillisecond);
BENCHMARK(CompileProfile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
