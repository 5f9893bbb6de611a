// The CNC window's machine side on the desktop: its 500 ms tick keeps the
// caption current, the Run menu shows the machine's state, and F5 starts the
// program (here on a machine that is not connected: the simulation is asked for);
// the compiler the start uses shows its progress and asks its questions here.
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QtTest>
#include <filesystem>

#include "cnc/CncProgramEditor.h"
#include "cnc/MillTestSupport.h"
#include "core/DeviceKinds.h"
#include "core/Workcell.h"
#include "session/Session.h"
#include "support/ModalAnswers.h"
#include "support/StartDesktop.h"
#include "support/TempFolder.h"
#include "ui/MainWindow.h"
#include "ui/MdiChild.h"
#include "ui/ProgressWindow.h"
#include "ui/cnc/CncView.h"
#include "ui/cnc/MillSimulationView.h"

using namespace teska;

class CncRunTest : public QObject {
  Q_OBJECT

 private slots:
  void captionFollowsTheMachineAndF5StartsTheSimulation();
  void theCompilerShowsItsProgressAndAsksForTheTextOfAnEngraving();
};

namespace {

QMenu* BarMenu(ui::MainWindow& w, const QString& title) {
  for (QAction* a : w.menuBar()->actions())
    if (a->menu() && a->menu()->title() == title) return a->menu();
  return nullptr;
}

QAction* Item(QMenu* menu, const QString& text) {
  for (QAction* a : menu->actions())
    if (a->text() == text) return a;
  return nullptr;
}

}  // namespace

void CncRunTest::captionFollowsTheMachineAndF5StartsTheSimulation() {
  testing::TempFolder dir;
  auto w = testing::StartDesktop(dir);
  QVERIFY(w);
  core::Workcell& cell = w->Cell();
  int entry = -1;
  QVERIFY(cell.InstallDevice(core::kind::kQuarnMill, entry));
  const int slot = cell.Devices[static_cast<std::size_t>(entry)].TableIndex;
  auto& mill = dynamic_cast<cnc::CncProgramEditor&>(*cell.CncWindows.at(static_cast<std::size_t>(slot)));
  const std::string path = (dir.Path() / "part.ncm").string();
  cell.CncMachines[static_cast<std::size_t>(slot)].FileName = path;
  ui::MdiChild* child = w->ChildOf(mill);
  QVERIFY(child);
  const QString name = QString::fromStdString(cell.Devices[static_cast<std::size_t>(entry)].Name);

  // The window's own timer: no module answers in these tests.
  QTRY_COMPARE(child->windowTitle(), name + " (NOT-CONNECTED) " + QString::fromStdString(path));
  mill.EnterCell(1, 2, "1");
  QTRY_COMPARE(child->windowTitle(), name + " (NOT-CONNECTED) [" + QString::fromStdString(path) + "]");
  QVERIFY(w->Session().CncControl(slot)->DrivenByView);

  // The Run menu, once the window is active.
  w->Mdi()->setActiveSubWindow(child);
  QMenu* run = nullptr;
  QTRY_VERIFY((run = BarMenu(*w, QStringLiteral("&Run"))) != nullptr);
  QAction* online = Item(run, "Toggle " + name + " &Online/Offline");
  QAction* start = Item(run, "&Start " + name + " Sequence");
  QAction* draw = Item(run, QStringLiteral("&Draw"));
  QVERIFY(online && start && draw);
  QCOMPARE(online->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
  QCOMPARE(start->shortcut(), QKeySequence(Qt::Key_F5));
  QCOMPARE(draw->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F5));
  emit run->aboutToShow();
  QVERIFY(!online->isEnabled() && !online->isChecked() && !draw->isEnabled());
  emit run->aboutToHide();

  // F5: the modified program is saved to its file, then the machine, not
  // connected, sends the user to the graphical simulation.
  auto* view = qobject_cast<ui::CncView*>(child->widget());
  QVERIFY(view);
  view->setFocus();
  QTest::keyClick(view, Qt::Key_F5);
  QTRY_VERIFY(w->MillGraphics().Loaded());
  QVERIFY(!mill.Modified());
  QVERIFY(std::filesystem::exists(path));
  // Draw by its shortcut does nothing while the mill is not online.
  cell.UnloadWindow(w->MillGraphics());
  view->setFocus();
  QTest::keyClick(view, Qt::Key_F5, Qt::ShiftModifier);
  QTest::qWait(20);
  QVERIFY(!w->MillGraphics().Loaded());
  cell.ProjectModified = false;
}

void CncRunTest::theCompilerShowsItsProgressAndAsksForTheTextOfAnEngraving() {
  testing::TempFolder dir;
  auto w = testing::StartDesktop(dir);
  QVERIFY(w);
  core::Workcell& cell = w->Cell();
  int entry = -1;
  QVERIFY(cell.InstallDevice(core::kind::kQuarnMill, entry));
  const int slot = cell.Devices[static_cast<std::size_t>(entry)].TableIndex;
  auto& mill = dynamic_cast<cnc::CncProgramEditor&>(*cell.CncWindows.at(static_cast<std::size_t>(slot)));
  // A G99 without its text, with the stroke font where the compiler looks.
  mill.SetProgram(testing::MillProgram({{.G = 0, .X = 100, .Y = 50, .Z = 2}, {.G = 99, .X = 40, .Z = 0.5}}));
  const std::filesystem::path fonts = cell.Services().ini->Path().parent_path();
  std::filesystem::copy_file(std::filesystem::path(TESKA_SOURCE_DIR) / "data" / "Teska3.fnt",
                             fonts / "Teska3.fnt", std::filesystem::copy_options::overwrite_existing);
  const auto file = dir.Path() / "part.ncm";
  cell.CncMachines[static_cast<std::size_t>(slot)].FileName = file.string();
  QVERIFY(w->Session().CncHooks().SaveProgram(mill));

  testing::ModalAnswers answers;
  answers.Expect(QStringLiteral("Text to engrave"), QStringLiteral("Cancel"))
      .Expect(QStringLiteral("No text to engrave in line 2"), QStringLiteral("OK"));
  std::uint64_t offset = 0;
  QVERIFY(!w->Session().CncHooks().Compile(slot, false, file, offset));
  QVERIFY(answers.Done());
  auto* progress = w->findChild<ui::ProgressWindow*>();
  QVERIFY(progress);
  // It was up with the compiler's title, and went with the compile.
  QCOMPARE(progress->windowTitle(), QStringLiteral("Quarn Mill Compiler"));
  QVERIFY(!progress->isVisible());
  cell.ProjectModified = false;
}

QTEST_MAIN(CncRunTest)
#include "CncRunTest.moc"
