// The Gerber reader on a generated board: an RS-274X file (%FSLAX25Y25*%,
// inch) of G04 comments, aperture definitions and selects, track strokes
// (D02 then D01 runs) and pad flashes, read into a move list kept in one
// vector. The goal is 50 MB/s or more for the track conversion; the drilling
// conversion reads the text twice.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "ImportBenchTarget.h"
#include "import/GerberReader.h"

namespace {

using namespace teska::imports;

std::string Board(long long blocks) {
  std::mt19937 random(3);
  const auto between = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  std::string out = "G04 generated board *\nG04 Format: Gerber/RS-274X *\n%MOIN*%\n%FSLAX25Y25*%\n%LNTOP*%\n";
  for (int d = 10; d < 30; ++d) out += "%ADD" + std::to_string(d) + "C,0." + std::to_string(100 + d) + "*%\n";
  const auto point = [&] {
    return "X" + std::to_string(between(0, 750000)) + "Y" + std::to_string(between(0, 390000));
  };
  for (long long i = 0; i < blocks;) {
    const int kind = between(0, 9);
    if (kind == 0) {
      out += "G54D" + std::to_string(between(10, 29)) + "*\n";
      ++i;
    } else if (kind < 7) {
      out += point() + "D02*";
      const int run = between(1, 6);
      for (int k = 0; k < run; ++k) out += point() + "D01*\n";
      i += run + 1;
    } else if (kind < 9) {
      out += point() + "D03*\n";
      ++i;
    } else {
      out += "G04 net " + std::to_string(i) + " *\n";
      ++i;
    }
  }
  out += "M02*\n";
  return out;
}

GerberOptions Options(const std::string& text) {
  GerberOptions options;
  options.Apertures = GerberApertureList(text);
  GerberOpeningPens(options.Pens, options.Apertures);
  GerberCuttingPens(options.Pens);
  return options;
}

// range(0): blocks; range(1): 0 tracks, 1 drilled pads.
void ReadBoard(benchmark::State& state) {
  const std::string text = Board(state.range(0));
  const GerberOptions options = Options(text);
  const bool holes = state.range(1) != 0;
  VectorTarget kept;
  std::size_t moves = 0;
  for (auto _ : state) {
    VectorTarget target;
    kept.Moves.clear();
    std::swap(target.Moves, kept.Moves);
    const bool ok = holes ? ReadGerberHoles(text, options, target) : ReadGerberTracks(text, options, target);
    if (!ok) state.SkipWithError("refused");
    moves = target.Count();
    benchmark::DoNotOptimize(target.Moves.data());
    std::swap(target.Moves, kept.Moves);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
  state.counters["moves"] = static_cast<double>(moves);
}

// The aperture list (the dialog's rows) is one more pass over the text.
void ListApertures(benchmark::State& state) {
  const std::string text = Board(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(GerberApertureList(text).size());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
}

}  // namespace

BENCHMARK(ReadBoard)->Args({20000, 0})->Args({400000, 0})->Args({400000, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(ListApertures)->Arg(400000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
