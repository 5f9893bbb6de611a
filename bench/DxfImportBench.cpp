// The DXF reader on a large R12 drawing: 200,000 lines, arcs and circles on
// four layers (about 16.8 MB), read and chained into a move list kept in
// pages of 1024 moves, so that what is measured is the reader and not the
// copying of a growing vector of a million moves. The whole read should stay
// under 1 s.
//
// The drawing is made here the way the benchmark inputs' gen_dxf_r12.py
// makes it (same entity mix, number ranges and layout, a different random
// sequence); set TESKA_DXF_BENCH_FILE to read a file written by that script
// instead.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "ImportBenchTarget.h"
#include "import/DxfReader.h"

namespace {

using namespace teska::imports;

class Writer {
 public:
  void Group(int code, const std::string& value) {
    char head[8];
    std::snprintf(head, sizeof head, "%3d\n", code);
    m_out += head;
    m_out += value;
    m_out += '\n';
  }
  void Group(int code, double value, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    Group(code, std::string(text));
  }
  std::string& Text() { return m_out; }

 private:
  std::string m_out;
};

std::string Drawing(long long n) {
  std::mt19937 random(3);
  const auto uniform = [&](double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(random);
  };
  const char* layers[] = {"0", "OUTLINE", "POCKET", "DRILL", "ENGRAVE"};
  Writer w;
  w.Group(0, "SECTION");
  w.Group(2, "HEADER");
  w.Group(9, "$ACADVER");
  w.Group(1, "AC1009");
  w.Group(0, "ENDSEC");
  w.Group(0, "SECTION");
  w.Group(2, "TABLES");
  w.Group(0, "TABLE");
  w.Group(2, "LTYPE");
  w.Group(70, "1");
  w.Group(0, "LTYPE");
  w.Group(2, "CONTINUOUS");
  w.Group(70, "0");
  w.Group(3, "Solid line");
  w.Group(0, "ENDTAB");
  w.Group(0, "TABLE");
  w.Group(2, "LAYER");
  w.Group(70, "5");
  for (int i = 0; i < 5; ++i) {
    w.Group(0, "LAYER");
    w.Group(2, layers[i]);
    w.Group(70, "0");
    w.Group(62, std::to_string(i + 1));
    w.Group(6, "CONTINUOUS");
  }
  w.Group(0, "ENDTAB");
  w.Group(0, "ENDSEC");
  w.Group(0, "SECTION");
  w.Group(2, "BLOCKS");
  w.Group(0, "ENDSEC");
  w.Group(0, "SECTION");
  w.Group(2, "ENTITIES");
  for (long long i = 0; i < n; ++i) {
    const std::string layer = layers[1 + i % 4];
    const double x = uniform(0, 200);
    const double y = uniform(0, 150);
    const long long k = i % 10;
    if (k < 6) {
      w.Group(0, "LINE");
      w.Group(8, layer);
      w.Group(10, x, 4);
      w.Group(20, y, 4);
      w.Group(30, "0.0");
      w.Group(11, x + uniform(-10, 10), 4);
      w.Group(21, y + uniform(-10, 10), 4);
      w.Group(31, "0.0");
    } else {
      w.Group(0, k < 9 ? "ARC" : "CIRCLE");
      w.Group(8, layer);
      w.Group(10, x, 4);
      w.Group(20, y, 4);
      w.Group(30, "0.0");
      w.Group(40, k < 9 ? uniform(0.5, 8) : uniform(0.5, 5), 4);
      if (k < 9) {
        w.Group(50, uniform(0, 360), 3);
        w.Group(51, uniform(0, 360), 3);
      }
    }
  }
  w.Group(0, "ENDSEC");
  w.Group(0, "EOF");
  return std::move(w.Text());
}

std::string Input(long long n) {
  if (const char* file = std::getenv("TESKA_DXF_BENCH_FILE"); file && n == 200000) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  return Drawing(n);
}

void ReadDrawing(benchmark::State& state) {
  const std::string text = Input(state.range(0));
  DxfOptions options;
  ReadDxfLayers(text, options.Layers);
  options.Pens.assign(options.Layers.size(), teska::cnc::CncPen{.Depth = 400});
  std::size_t moves = 0;
  for (auto _ : state) {
    VectorTarget target(true);
    const DxfOutcome outcome = ReadDxf(text, options, target);
    if (!outcome.Ok) state.SkipWithError(outcome.Failure.c_str());
    moves = target.Count();
    benchmark::DoNotOptimize(target.Pages.data());
  }
  state.counters["moves"] = static_cast<double>(moves);
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
  state.SetBytesProcessed(state.iterations() * static_cast<long long>(text.size()));
}
BENCHMARK(ReadDrawing)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
