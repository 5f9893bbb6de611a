// The graphical execution's drawing on the largest program (32,767 blocks of
// lines and arcs, going round one square): painting every segment of a
// finished run, and the whole of a fast-mode run — the steps with their record for stepping back and the
// painting slice by slice — which should stay under 100 ms. Runs on the
// offscreen platform.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <cstdlib>

#include "../MillBenchProgram.h"
#include "cnc/MillScrub.h"
#include "cnc/MillSimulation.h"
#include "ui/cnc/MillSimulationView.h"

namespace {

using namespace teska;

// The picture of a window of about 1000 by 560 pixels over the default blank.
constexpr int kWidth = 1000;
constexpr int kHeight = 500;
const double kScale = kWidth / 26667.0;

void PaintWholeRun(benchmark::State& state) {
  const cnc::CncProgram program = bench::LinesAndArcs();
  cnc::MillSimulation simulation(program, {});
  if (!simulation.Run()) state.SkipWithError(simulation.Failure().c_str());
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  for (auto _ : state) {
    image.fill(Qt::lightGray);
    benchmark::DoNotOptimize(
        ui::PaintMillSegments(image, simulation, 0, simulation.Segments().size(), kScale));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long long>(simulation.Segments().size()));
}
BENCHMARK(PaintWholeRun)->Unit(benchmark::kMillisecond);

// As the window's fast mode does it: steps recorded for the slider, and what
// they drew painted after each slice (here every 2,000 steps).
void FastModeWholeProgram(benchmark::State& state) {
  const cnc::CncProgram program = bench::LinesAndArcs();
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  for (auto _ : state) {
    cnc::MillSimulation simulation(program, {});
    cnc::MillScrub scrub;
    ui::MillPaintMemo memo;
    image.fill(Qt::lightGray);
    std::size_t drawn = 0;
    bool more = true;
    while (more) {
      for (int i = 0; i < 2000 && more; ++i) more = scrub.Tick(simulation);
      const std::size_t to = scrub.SegmentsAt(scrub.Steps());
      ui::PaintMillSegments(image, simulation, drawn, to, kScale, &memo);
      drawn = to;
    }
    if (simulation.Failed()) state.SkipWithError(simulation.Failure().c_str());
  }
  state.SetItemsProcessed(state.iterations() * bench::kRows);
}
BENCHMARK(FastModeWholeProgram)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
