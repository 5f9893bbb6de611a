// The lathe's "Graphical Execution" window on the desktop: Start (F5) on a
// lathe that is not connected opens it and turns the bar as the headless run
// does; the picture and the grid stay in step (clicking a cut selects its row,
// Back, Step, the slider and To Row show the stock as it was); deep cuts pause
// in the "WARNING" frame unless "&Pause on error" is off; an error stops the
// run once, on its row; the window goes with the last lathe window. File ›
// Compare with draws another lathe program's part and path over the run.
#include "ui/cnc/LatheSimulationView.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFrame>
#include <QMdiArea>
#include <QMenuBar>
#include <QPushButton>
#include <QSlider>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "cnc/CncProgramEditor.h"
#include "cnc/LatheTestSupport.h"
#include "core/DeviceKinds.h"
#include "core/Workcell.h"
#include "session/DomainWindows.h"
#include "session/ProjectDiff.h"
#include "support/ModalAnswers.h"
#include "support/StartDesktop.h"
#include "support/TempFolder.h"
#include "ui/CompareDialog.h"
#include "ui/MainWindow.h"
#include "ui/MdiChild.h"
#include "ui/cnc/CncView.h"

using namespace teska;
using teska::testing::LatheCounts;
using teska::testing::LatheRow;
using View = ui::LatheSimulationView;

class LatheSimulationViewTest : public QObject {
  Q_OBJECT

 private slots:
  void startOffline_turnsTheBarAndLinksThePictureToTheGrid();
  void aDeepCutPausesWithTheWarningAndAnErrorStopsOnItsRow();
  void aComparedProgramsPartAndPathAreDrawnOverTheRun();
};

namespace {

// A bar 15 mm in radius and 50 mm long, at most 0.5 mm a cut.
cnc::CncProgram Bar(const std::vector<LatheRow>& rows) {
  cnc::CncProgram program = testing::LatheProgram(rows);
  program.Settings.StockRadius() = LatheCounts(15);
  program.Settings.StockLength() = LatheCounts(50);
  program.Settings.MaxDepthOfCut() = LatheCounts(0.5);
  return program;
}

struct Lathe {
  cnc::CncProgramEditor* Editor = nullptr;
  ui::MdiChild* Child = nullptr;
  int Entry = -1;
};

Lathe InstallLathe(ui::MainWindow& w, const cnc::CncProgram& program) {
  core::Workcell& cell = w.Cell();
  Lathe lathe;
  if (!cell.InstallDevice(core::kind::kQuarnLathe, lathe.Entry)) return lathe;
  const int slot = cell.Devices[static_cast<std::size_t>(lathe.Entry)].TableIndex;
  lathe.Editor =
      dynamic_cast<cnc::CncProgramEditor*>(cell.CncWindows.at(static_cast<std::size_t>(slot)).get());
  if (!lathe.Editor) return lathe;
  lathe.Editor->SetProgram(program);
  cell.CurrentCnc = static_cast<std::int16_t>(slot);
  lathe.Child = w.ChildOf(*lathe.Editor);
  return lathe;
}

// The cell of the stock at Z (mm).
int CellAt(double z) { return cnc::GridCell(LatheCounts(z)); }

}  // namespace

void LatheSimulationViewTest::startOffline_turnsTheBarAndLinksThePictureToTheGrid() {
  testing::TempFolder dir;
  auto w = testing::StartDesktop(dir);
  QVERIFY(w);
  core::Workcell& cell = w->Cell();
  // Two turning passes, then the end of the part rounded off with a 2 mm arc.
  const cnc::CncProgram program = Bar({{.G = 0, .X = 16, .Z = 55, .T = 1, .M = 3},
                                       {.M = 68},
                                       {.G = 0, .X = 14.5, .Z = 55},
                                       {.G = 1, .Z = 20},
                                       {.G = 0, .X = 16, .Z = 55},
                                       {.G = 0, .X = 14, .Z = 55},
                                       {.G = 1, .Z = 30},
                                       {.G = 0, .X = 16, .Z = 55},
                                       {.G = 0, .X = 12, .Z = 50},
                                       {.G = 2, .X = 14, .Z = 48, .I = 0, .K = 2},
                                       {.G = 0, .X = 16, .Z = 55},
                                       {.M = 5},
                                       {.M = 2}});
  const Lathe lathe = InstallLathe(*w, program);
  QVERIFY(lathe.Editor && lathe.Child);
  cnc::CncProgramEditor& editor = *lathe.Editor;
  cell.CncMachines[static_cast<std::size_t>(editor.Slot())].FileName = (dir.Path() / "part.ncl").string();
  QTRY_VERIFY(lathe.Child->windowTitle().contains(QStringLiteral("(NOT-CONNECTED)")));
  w->Mdi()->setActiveSubWindow(lathe.Child);
  auto* grid = qobject_cast<ui::CncView*>(lathe.Child->widget());
  QVERIFY(grid);
  QTRY_VERIFY(std::ranges::any_of(w->menuBar()->actions(),
                                  [](QAction* a) { return a->text() == QStringLiteral("&Run"); }));
  grid->setFocus();

  // F5 with the machine not connected: the program is saved, the lathe's
  // graphical execution opens and runs it to its end.
  QTest::keyClick(grid, Qt::Key_F5);
  QTRY_VERIFY(w->LatheSimulation() != nullptr);
  View& view = *w->LatheSimulation();
  QTRY_VERIFY_WITH_TIMEOUT(view.Simulation() && view.Simulation()->Stopped() && !view.Running(), 20000);
  const cnc::LatheSimulation& run = *view.Simulation();
  QVERIFY2(!run.Failed(), run.Failure().c_str());
  QVERIFY(!view.WarningFrame()->isVisible());
  const QString name = QString::fromStdString(cell.Devices[static_cast<std::size_t>(lathe.Entry)].Name);
  QCOMPARE(w->ChildOf(w->LatheGraphics())->windowTitle(), name + " Graphical Execution");
  // The window's own menus.
  QStringList menus;
  for (QMenu* m : view.Menus()) menus << m->title();
  QCOMPARE(menus, (QStringList{QStringLiteral("&Setup"), QStringLiteral("&Options")}));

  // The same part as the headless run of the program.
  cnc::LatheSimulation reference(program, {});
  QVERIFY(reference.Run());
  QCOMPARE(run.Profile(), reference.Profile());
  QCOMPARE(view.ShownProfile(), reference.Profile());
  QCOMPARE(run.Segments().size(), reference.Segments().size());
  QCOMPARE(view.ShownStep(), view.Scrub().Steps());
  QCOMPARE(view.Slider()->maximum(), static_cast<int>(view.Scrub().Steps()));
  QCOMPARE(view.Scrub().BlockAt(view.ShownStep()), 12);
  // The run is over: the grid shows its last row in single cells and the
  // shared transfer area was emptied.
  QCOMPARE(editor.CurrentRow(), 12);
  QCOMPARE(grid->selectionBehavior(), QAbstractItemView::SelectItems);
  QVERIFY(editor.TransferArea()->Blocks.empty());
  QCOMPARE(view.PositionText(), QStringLiteral("X 16.0mm Z 55.0mm DoC 0.0mm"));
  QCOMPARE(view.Button(View::Step)->text(), QStringLiteral("&Step"));
  QVERIFY(!view.Button(View::Abort)->isEnabled());
  // The turned part is grey, where the cut took material off it is white.
  const QImage done = view.Picture();
  QCOMPARE(done.pixelColor(view.Pixel(LatheCounts(13), LatheCounts(25)).toPoint()), QColor(192, 192, 192));
  QCOMPARE(done.pixelColor(view.Pixel(LatheCounts(14.8), LatheCounts(25)).toPoint()), QColor(Qt::white));
  QCOMPARE(done.pixelColor(view.Pixel(LatheCounts(-14.8), LatheCounts(25)).toPoint()), QColor(Qt::white));

  // Clicking the first pass (row 4), above or below the axis, selects its row.
  QTest::mouseClick(view.Canvas(), Qt::LeftButton, {},
                    view.Pixel(LatheCounts(14.5), LatheCounts(25)).toPoint());
  QCOMPARE(editor.CurrentRow(), 4);
  QVERIFY(view.SelectedSegment());
  editor.SetCurrentRow(1);
  QTest::mouseClick(view.Canvas(), Qt::LeftButton, {},
                    view.Pixel(LatheCounts(-14.5), LatheCounts(25)).toPoint());
  QCOMPARE(editor.CurrentRow(), 4);
  // Half way round the arc about (12, 48) mm, radius 2 mm: row 10.
  const double half = 2 / std::sqrt(2.0);
  QTest::mouseClick(view.Canvas(), Qt::LeftButton, {},
                    view.Pixel(LatheCounts(12 + half), LatheCounts(48 + half)).toPoint());
  QCOMPARE(editor.CurrentRow(), 10);
  // Far from everything: nothing selected, the row stays.
  QTest::mouseClick(view.Canvas(), Qt::LeftButton, {}, QPoint(2, 2));
  QVERIFY(!view.SelectedSegment());
  QCOMPARE(editor.CurrentRow(), 10);

  // To Row on row 4: the stock as it was after the first pass.
  view.ShowStep(0);
  QCOMPARE(view.ShownProfile(), view.Scrub().ProfileAt(0));
  editor.SetCurrentRow(4);
  view.Button(View::ToRow)->click();
  QCOMPARE(view.Scrub().BlockAt(view.ShownStep()), 4);
  QCOMPARE(editor.CurrentRow(), 4);
  const auto radiusAt = [&view](double z) {
    return view.ShownProfile()[static_cast<std::size_t>(CellAt(z))];
  };
  QCOMPARE(radiusAt(25), LatheCounts(14.5));
  QCOMPARE(radiusAt(35), LatheCounts(14.5));
  QCOMPARE(view.PositionText(), QStringLiteral("X 14.5mm Z 20.0mm DoC 0.5mm"));
  // Step on to the second pass: row 5's rapid, row 6's, then row 7 cuts.
  const std::size_t atRow4 = view.ShownStep();
  for (int i = 0; i < 3; ++i) view.Button(View::Step)->click();
  QCOMPARE(view.Scrub().BlockAt(view.ShownStep()), 7);
  QCOMPARE(editor.CurrentRow(), 7);
  QCOMPARE(radiusAt(35), LatheCounts(14));
  // And back: the second pass is undone.
  view.Button(View::Back)->click();
  QCOMPARE(view.Scrub().BlockAt(view.ShownStep()), 6);
  QCOMPARE(radiusAt(35), LatheCounts(14.5));
  QCOMPARE(view.ShownStep(), atRow4 + 2);
  // The slider's end shows the finished part again.
  view.Slider()->setValue(view.Slider()->maximum());
  view.Slider()->triggerAction(QAbstractSlider::SliderToMaximum);
  QTRY_COMPARE(view.ShownStep(), view.Scrub().Steps());
  QCOMPARE(view.ShownProfile(), reference.Profile());

  if (const QByteArray shots = qgetenv("TESKA_SCREENSHOT_DIR"); !shots.isEmpty()) {
    QTest::mouseClick(view.Canvas(), Qt::LeftButton, {},
                      view.Pixel(LatheCounts(12 + half), LatheCounts(48 + half)).toPoint());
    w->resize(1100, 820);
    lathe.Child->setGeometry(0, 0, 700, 330);
    w->ChildOf(w->LatheGraphics())->setGeometry(0, 330, 1000, 430);
    QTest::qWait(50);
    QTest::mouseClick(view.Canvas(), Qt::LeftButton, {},
                      view.Pixel(LatheCounts(12 + half), LatheCounts(48 + half)).toPoint());
    QVERIFY(w->grab().save(QDir(QString::fromLocal8Bit(shots)).filePath("lathe-graphical-execution.png")));
  }

  // Start again once the run is over: a fresh run of the program.
  w->LatheGraphics().RunCommand("Exe");
  QTRY_VERIFY_WITH_TIMEOUT(view.Simulation()->Stopped() && !view.Running(), 20000);
  QCOMPARE(view.Simulation()->Profile(), reference.Profile());

  // The window goes with the last lathe window.
  cell.UnloadWindow(editor);
  QTRY_VERIFY(!w->LatheGraphics().Loaded());
  cell.ProjectModified = false;
}

void LatheSimulationViewTest::aDeepCutPausesWithTheWarningAndAnErrorStopsOnItsRow() {
  testing::TempFolder dir;
  auto w = testing::StartDesktop(dir);
  QVERIFY(w);
  // Row 4 takes 2 mm off at once; row 7 feeds with the spindle off.
  const Lathe lathe = InstallLathe(*w, Bar({{.G = 0, .X = 16, .Z = 55, .T = 1, .M = 3},
                                            {.M = 68},
                                            {.G = 0, .X = 13, .Z = 55},
                                            {.G = 1, .Z = 30},
                                            {.G = 0, .X = 16, .Z = 55},
                                            {.M = 5},
                                            {.G = 1, .Z = 50},
                                            {.M = 2}}));
  QVERIFY(lathe.Editor);
  cnc::CncProgramEditor& editor = *lathe.Editor;

  w->OpenLatheSimulation();
  QTRY_VERIFY(w->LatheSimulation() != nullptr);
  View& view = *w->LatheSimulation();
  QTRY_VERIFY_WITH_TIMEOUT(view.WarningFrame()->isVisible(), 10000);
  QVERIFY(!view.Running());
  QVERIFY(!view.Ended());
  QVERIFY(
      view.WarningText().startsWith(QStringLiteral("Depth Of Cut 2.0mm\nUse control button to continue")));
  QCOMPARE(editor.CurrentRow(), 4);
  QCOMPARE(view.Button(View::Step)->text(), QStringLiteral("&Continue"));
  QCOMPARE(view.Button(View::Start)->text(), QStringLiteral("&Start"));

  // Start goes on from the warning, which hides, to the error on row 7:
  // shown once, the run stopped there.
  testing::ModalAnswers answers;
  answers.Expect(QStringLiteral("Spindle not on"), QStringLiteral("OK"));
  view.Button(View::Start)->click();
  QVERIFY(!view.WarningFrame()->isVisible());
  QTRY_VERIFY_WITH_TIMEOUT(answers.Done() && view.Ended(), 10000);
  QVERIFY(view.Simulation()->Failed());
  QCOMPARE(editor.CurrentRow(), 7);
  QTest::qWait(50);
  QCOMPARE(answers.Seen().size(), 1);
  QVERIFY(!view.Button(View::Step)->isEnabled());

  // Without "&Pause on error" the deep cut no longer stops the run.
  view.Option(3)->trigger();
  QVERIFY(!view.Option(3)->isChecked());
  answers.Expect(QStringLiteral("Spindle not on"), QStringLiteral("OK"));
  w->LatheGraphics().RunCommand("Exe");
  QTRY_VERIFY_WITH_TIMEOUT(answers.Done() && view.Ended(), 10000);
  QVERIFY(!view.WarningFrame()->isVisible());
  QCOMPARE(view.Scrub().BlockAt(view.ShownStep()), 7);

  // Abort in the middle of a run: stepped to row 4, then aborted.
  view.Option(3)->trigger();
  QVERIFY(view.Prepare());
  for (int i = 0; i < 10 && view.Scrub().BlockAt(view.ShownStep()) != 4; ++i)
    view.Button(View::Step)->click();
  QCOMPARE(view.Scrub().BlockAt(view.ShownStep()), 4);
  QVERIFY(view.WarningFrame()->isVisible());
  view.Button(View::Abort)->click();
  QVERIFY(view.Ended());
  QVERIFY(!view.WarningFrame()->isVisible());
  QVERIFY(editor.TransferArea()->Blocks.empty());
  w->Cell().ProjectModified = false;
}

void LatheSimulationViewTest::aComparedProgramsPartAndPathAreDrawnOverTheRun() {
  testing::TempFolder dir;
  auto w = testing::StartDesktop(dir);
  QVERIFY(w);
  // This program turns the bar to 14 mm; the other one in the compared file
  // goes on to 12 mm from Z 55 down to Z 35.
  std::vector<LatheRow> rows = {{.G = 0, .X = 16, .Z = 55, .T = 1, .M = 3}, {.M = 68}};
  std::vector<LatheRow> otherRows = rows;
  for (double x : {14.5, 14.0}) {
    rows.insert(rows.end(), {{.G = 0, .X = x, .Z = 55}, {.G = 1, .Z = 20}, {.G = 0, .X = 16, .Z = 55}});
    otherRows.insert(otherRows.end(),
                     {{.G = 0, .X = x, .Z = 55}, {.G = 1, .Z = 20}, {.G = 0, .X = 16, .Z = 55}});
  }
  for (double x : {13.5, 13.0, 12.5, 12.0})
    otherRows.insert(otherRows.end(),
                     {{.G = 0, .X = x, .Z = 55}, {.G = 1, .Z = 35}, {.G = 0, .X = 16, .Z = 55}});
  for (auto* r : {&rows, &otherRows}) r->insert(r->end(), {{.M = 5}, {.M = 2}});
  const Lathe lathe = InstallLathe(*w, Bar(rows));
  QVERIFY(lathe.Editor && lathe.Child);

  core::Workcell other({.prompts = &w->Prompts()}, session::DomainWindowFactory());
  int entry = -1;
  QVERIFY(other.InstallDevice(core::kind::kQuarnLathe, entry));
  const auto otherSlot = static_cast<std::size_t>(other.Devices[static_cast<std::size_t>(entry)].TableIndex);
  dynamic_cast<cnc::CncProgramEditor&>(*other.CncWindows.at(otherSlot)).SetProgram(Bar(otherRows));
  const std::vector<session::Difference> differences = session::Differences(w->Cell(), other);
  QVERIFY(std::ranges::any_of(differences, [](const auto& d) { return d.Section == "cnc QUARN LATHE"; }));

  ui::ShowComparedToolPaths(*w, other, differences);
  QTRY_VERIFY(w->LatheSimulation() != nullptr);
  View& view = *w->LatheSimulation();
  QVERIFY(view.ComparisonPaths() > 0);
  // It runs this program as it opens.
  QTRY_VERIFY_WITH_TIMEOUT(view.Ended() && !view.Running(), 20000);
  QVERIFY(view.Simulation() && !view.Simulation()->Failed());

  // The other part's outline at 12 mm, both sides of the axis, where this run
  // left the bar at 14 mm: dashed in the comparison's colour.
  const QImage picture = view.Picture();
  const auto tinted = [&](double x, double z) {
    const QPoint at = view.Pixel(LatheCounts(x), LatheCounts(z)).toPoint();
    for (int dy = -2; dy <= 2; ++dy) {
      for (int dx = -8; dx <= 8; ++dx) {
        const QColor c = picture.pixelColor(at + QPoint(dx, dy));
        if (c.red() < 80 && c.green() > 120 && c.blue() > 120) return true;
      }
    }
    return false;
  };
  QVERIFY2(tinted(12, 40), "the compared part is drawn in its own colour");
  QVERIFY2(tinted(-12, 40), "and mirrored below the axis");
  QVERIFY2(!tinted(5, 40), "nothing of it inside the part");

  if (const QByteArray shots = qgetenv("TESKA_SCREENSHOT_DIR"); !shots.isEmpty()) {
    w->resize(1100, 700);
    w->ChildOf(w->LatheGraphics())->setGeometry(0, 0, 1000, 560);
    QTest::qWait(50);
    QVERIFY(w->ChildOf(w->LatheGraphics())
                ->grab()
                .save(QDir(QString::fromLocal8Bit(shots)).filePath("compare-lathe.png")));
  }
  w->Cell().ProjectModified = false;
}

QTEST_MAIN(LatheSimulationViewTest)
#include "LatheSimulationViewTest.moc"
