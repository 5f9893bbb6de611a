// The CNC program window's model on the largest programs: opening a 32,767-row
// program from its file section, and pasting 10,000 rows into it (the undo
// snapshot included). Both have to stay well under 50 ms.
#include <benchmark/benchmark.h>

#include <string>

#include "cnc/CncProgramEditor.h"
#include "cnc/CncTransferArea.h"
#include "core/BinaryIo.h"
#include "core/DeviceKinds.h"
#include "core/Workcell.h"

namespace {

using namespace teska;
using namespace teska::cnc;

constexpr int kRows = 32767;
constexpr int kPasted = 10000;

// A mill program of n rows: moves with every fourth row commented.
CncProgram BigProgram(int n) {
  CncProgram program;
  program.Comments.assign(1, std::string());
  for (int i = 0; i < n; ++i) {
    CncBlock b;
    b.G = static_cast<std::int16_t>(i % 4);
    b.X = static_cast<std::int16_t>(i % 20000);
    b.Y = static_cast<std::int16_t>((i * 7) % 13000);
    b.Z = -200;
    if (i % 4 == 0) {
      program.Comments.push_back("pass " + std::to_string(i));
      b.CommentIndex = static_cast<std::int32_t>(program.Comments.size() - 1);
    }
    program.Blocks.push_back(b);
  }
  return program;
}

struct Window {
  Window() : cell({}, Factory()) {
    int entry = -1;
    cell.InstallDevice(core::kind::kQuarnMill, entry);
    const auto slot = static_cast<std::size_t>(cell.Devices[static_cast<std::size_t>(entry)].TableIndex);
    editor = dynamic_cast<CncProgramEditor*>(cell.CncWindows.at(slot).get());
  }
  core::WindowFactory Factory() {
    core::WindowFactory factory;
    RegisterWindows(factory, {&area});
    return factory;
  }
  CncTransferArea area;
  core::Workcell cell;
  CncProgramEditor* editor = nullptr;
};

void BM_OpenLargestProgram(benchmark::State& state) {
  Window w;
  w.editor->SetProgram(BigProgram(kRows));
  core::BinaryWriter out;
  w.editor->SaveSection(out);
  const core::Bytes section = out.Data();
  for (auto _ : state) {
    core::BinaryReader in(section, "bench");
    w.editor->LoadSection(in);
    benchmark::DoNotOptimize(w.editor->RowCount());
  }
  state.counters["rows"] = w.editor->RowCount();
}
BENCHMARK(BM_OpenLargestProgram)->Unit(benchmark::kMillisecond);

// Pastes 10,000 copied rows into a program of 22,787 rows, with an undo
// history already holding whole programs.
void BM_PasteTenThousandRows(benchmark::State& state) {
  Window w;
  const CncProgram base = BigProgram(kRows - kPasted);
  w.editor->SetProgram(base);
  for (int row = 1; row <= kPasted; ++row) w.editor->SetSelected(row, true);
  w.editor->Copy();
  w.editor->ClearSelection();
  for (int i = 0; i < 20; ++i) w.editor->Insert();  // a history to keep
  for (auto _ : state) {
    w.editor->SetCurrentRow(5000);
    w.editor->Paste();
    benchmark::DoNotOptimize(w.editor->RowCount());
    state.PauseTiming();
    w.editor->Undo();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PasteTenThousandRows)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
