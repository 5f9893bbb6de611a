// The HPGL reader on a large plot: 200,000 commands (about 6.3 MB) of pen-up
// and pen-down strokes, relative strokes, circles, arcs and pen changes, read
// into a move list kept in a vector. The whole read should stay under 0.3 s
// and grow linearly with the plot.
//
// The plot is made here the way the benchmark inputs' gen_hpgl.py makes it
// (same command mix and number ranges, a different random sequence); set
// TESKA_HPGL_BENCH_FILE to read a file written by that script instead.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ImportBenchTarget.h"
#include "import/HpglReader.h"

namespace {

using namespace teska::imports;

std::string Plot(long long n) {
  std::mt19937 random(2);
  const auto between = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  std::string out = "IN;IP0,0,7100,9600;SC0,1000,0,1000;SP1;PA;PU0,0;\n";
  const int sweeps[] = {-90, -180, -45, -270};
  for (long long i = 0; i < n; ++i) {
    const long long k = i % 10;
    const int x = between(0, 1000);
    const int y = between(0, 1000);
    if (k < 5) {
      out += "PU" + std::to_string(x) + "," + std::to_string(y) + ";PD";
      for (int p = 0; p < 4; ++p) {
        if (p) out += ",";
        out += std::to_string(between(0, 1000)) + "," + std::to_string(between(0, 1000));
      }
      out += ";\n";
    } else if (k < 7) {
      out += "PR;PD";
      for (int p = 0; p < 4; ++p) out += (p ? "," : "") + std::to_string(between(-20, 20));
      out += ";PA;\n";
    } else if (k == 7) {
      out +=
          "PU" + std::to_string(x) + "," + std::to_string(y) + ";CI" + std::to_string(between(2, 40)) + ";\n";
    } else if (k == 8) {
      out += "PU" + std::to_string(x) + "," + std::to_string(y) + ";PD;AA" + std::to_string(x + 10) + "," +
             std::to_string(y + 10) + "," + std::to_string(sweeps[between(0, 3)]) + ";PU;\n";
    } else {
      out += "SP" + std::to_string(between(1, 8)) + ";\n";
    }
  }
  out += "PU;SP0;\n";
  return out;
}

std::string Input(long long n) {
  if (const char* file = std::getenv("TESKA_HPGL_BENCH_FILE"); file && n == 200000) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  return Plot(n);
}

HpglOptions Options() {
  HpglOptions options;
  for (int n = 1; n <= kHpglPens; ++n) {
    teska::cnc::CncPen pen;
    pen.Depth = static_cast<std::int16_t>(100 * n);
    options.Pens.push_back(pen);
  }
  return options;
}

void ReadPlot(benchmark::State& state) {
  const std::string text = Input(state.range(0));
  const HpglOptions options = Options();
  std::size_t moves = 0;
  // 0: a move list kept from one read to the next (its memory already
  // there); 1: a fresh vector each time (its growth measured as well); 2:
  // fresh pages of 1024 moves each time.
  const bool fresh = state.range(1) != 0;
  VectorTarget kept;
  for (auto _ : state) {
    VectorTarget target(state.range(1) == 2);
    if (!fresh) {
      kept.Moves.clear();
      std::swap(target.Moves, kept.Moves);
    }
    std::string failure;
    if (!ReadHpgl(text, options, target, failure)) state.SkipWithError(failure.c_str());
    moves = target.Count();
    benchmark::DoNotOptimize(target.Moves.data());
    benchmark::DoNotOptimize(target.Pages.data());
    if (!fresh) std::swap(target.Moves, kept.Moves);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<long long>(text.size()));
  state.SetComplexityN(static_cast<long long>(text.size()));
  state.counters["moves"] = static_cast<double>(moves);
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(ReadPlot)
    ->ArgsProduct({{50000, 100000, 200000}, {0}})
    ->ArgNames({"commands", "freshList"})
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ReadPlot)
    ->ArgsProduct({{50000, 100000, 200000}, {1, 2}})
    ->ArgNames({"commands", "freshList"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
