// The CNC grid on the largest program: the view over a 32,767-row program is
// shown, painted at the top, at the end and after a 10,000-row paste. The view
// asks the model only for the rows on screen, so none of these grows with the
// program. Runs on the offscreen platform.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <string>

#include "cnc/CncProgramEditor.h"
#include "cnc/CncTransferArea.h"
#include "core/DeviceKinds.h"
#include "core/Workcell.h"
#include "ui/cnc/CncView.h"

namespace {

using namespace teska;

struct Window {
  Window() : cell({}, Factory()) {
    int entry = -1;
    cell.InstallDevice(core::kind::kQuarnMill, entry);
    const auto slot = static_cast<std::size_t>(cell.Devices[static_cast<std::size_t>(entry)].TableIndex);
    editor = dynamic_cast<cnc::CncProgramEditor*>(cell.CncWindows.at(slot).get());
    cnc::CncProgram program;
    program.Comments.assign(1, std::string());
    for (int i = 0; i < 32767; ++i) {
      cnc::CncBlock b;
      b.G = 1;
      b.X = static_cast<std::int16_t>(i % 20000);
      b.Y = static_cast<std::int16_t>(i % 13000);
      program.Blocks.push_back(b);
    }
    editor->SetProgram(std::move(program));
  }
  core::WindowFactory Factory() {
    core::WindowFactory factory;
    cnc::RegisterWindows(factory, {&area});
    return factory;
  }
  cnc::CncTransferArea area;
  core::Workcell cell;
  cnc::CncProgramEditor* editor = nullptr;
};

void BM_ShowAndScrollLargestProgram(benchmark::State& state) {
  Window w;
  for (auto _ : state) {
    ui::CncView view(*w.editor, &w.cell);
    view.resize(1000, 700);
    view.show();
    view.viewport()->repaint();
    view.scrollToBottom();
    view.viewport()->repaint();
    view.scrollToTop();
    view.viewport()->repaint();
  }
}
BENCHMARK(BM_ShowAndScrollLargestProgram)->Unit(benchmark::kMillisecond);

void BM_PasteTenThousandRowsIntoTheView(benchmark::State& state) {
  Window w;
  ui::CncView view(*w.editor, &w.cell);
  view.resize(1000, 700);
  view.show();
  cnc::CncProgram base = w.editor->Program();
  base.Blocks.resize(22767);
  for (auto _ : state) {
    state.PauseTiming();
    w.editor->SetProgram(base);
    for (int row = 1; row <= 10000; ++row) w.editor->SetSelected(row, true);
    w.editor->Copy();
    w.editor->ClearSelection();
    view.Refresh();
    state.ResumeTiming();
    w.editor->Paste();
    view.Refresh();
    view.viewport()->repaint();
  }
}
BENCHMARK(BM_PasteTenThousandRowsIntoTheView)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
