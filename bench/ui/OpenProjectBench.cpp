// Opening and closing a project of many subroutines on the desktop: every
// subroutine is a window, and the work per window must not grow with their
// number. Runs on the offscreen platform.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QMdiArea>
#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/Workcell.h"
#include "language/SubroutineEditor.h"
#include "ui/MainWindow.h"

namespace {

using namespace teska;

// A main window on the default cell, with a project of subroutines saved to
// path and closed again.
std::unique_ptr<ui::MainWindow> StartWithProject(const QTemporaryDir& folder, int subroutines,
                                                 const std::string& path) {
  // The program folder is the temporary folder, so the saved project and anything written beside
  // it go into a folder that QTemporaryDir removes when it is destroyed.
  ui::StartOptions options;
  options.ProgramFolder = folder.path().toStdString();
  auto w = std::make_unique<ui::MainWindow>(options);
  w->resize(1200, 800);
  w->show();
  while (!w->FirstActivationDone()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

  core::Workcell& cell = w->Cell();
  // The loop starts at 1, so slot 0 keeps whatever ResizeSubroutines gives it, and subroutines - 1
  // slots are filled: with 500, Sub1 to Sub499.
  cell.ResizeSubroutines(static_cast<std::size_t>(subroutines));
  for (int i = 1; i < subroutines; ++i) {
    const auto slot = static_cast<std::size_t>(i);
    cell.Subroutines[slot] = core::SubroutineRecord{};
    cell.Subroutines[slot].Name = "Sub" + std::to_string(i);
    // The reference dynamic_cast throws std::bad_cast if the slot's window is not a
    // SubroutineEditor.
    auto& editor = dynamic_cast<language::SubroutineEditor&>(*cell.SubroutineWindows[slot]);
    editor.Caption = cell.Subroutines[slot].Name;
    language::StatementLine line;
    line.Statement = language::StatementIndex(language::Stmt::Remark);
    line.Field1 = "work " + std::to_string(i);
    line.Text = "REM " + line.Field1;
    // Each subroutine holds one remark line, such as "REM work 7", followed by an empty line.
    editor.SetLines({line, language::StatementLine{}});
    cell.LoadWindow(editor);
    cell.Subroutines[slot].InUse = -1;
  }
  cell.ProjectFileName = path;
  // Saving and then starting a new project leaves the window with no project open, so each timed
  // pass below opens the whole file from disk.
  w->SaveProject(false);
  w->NewProject();
  QCoreApplication::processEvents();
  return w;
}

void BM_OpenAndCloseProject(benchmark::State& state) {
  const int subroutines = static_cast<int>(state.range(0));
  QTemporaryDir folder;
  const std::string path = QDir(folder.path()).filePath(QStringLiteral("Many.tsk")).toStdString();
  // Setting up the window and writing the file happen outside the timed loop.
  auto w = StartWithProject(folder, subroutines, path);
  double openSeconds = 0;
  double closeSeconds = 0;
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    // The open is timed up to the end of processEvents, so work queued by the open counts toward
    // it.
    w->OpenProject(path, true);
    QCoreApplication::processEvents();
    const auto opened = std::chrono::steady_clock::now();
    // Fewer sub-windows than subroutines means the open did not produce a window for each one; the
    // loop stops there and leaves the counters at zero.
    if (static_cast<int>(w->Mdi()->subWindowList().size()) < subroutines) {
      state.SkipWithError("the project did not open");
      break;
    }
    w->NewProject();
    QCoreApplication::processEvents();
    openSeconds += std::chrono::duration<double>(opened - started).count();
    closeSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - opened).count();
  }
  state.counters["subroutines"] = subroutines;
  state.counters["openSeconds"] = openSeconds;
  state.counters["closeSeconds"] = closeSeconds;
  // So that closing the window finds no changes marked on the project.
  w->Cell().ProjectModified = false;
  w->close();
}
// One iteration per size; comparing the open and close seconds for 500 and 2000 shows whether the
// cost per window grows with the number of windows.
BENCHMARK(BM_OpenAndCloseProject)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  // No display and no USB modules: nothing may wait for a person.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Unlike the platform variable, this one is overwritten even when it is already set.
  setenv("TESKA_USB_BACKEND", "absent", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
