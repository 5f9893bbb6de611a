// The mill's "Graphical Execution" window on the desktop: Start (F5) on a mill
// that is not connected opens it and runs the program; the picture and the
// grid stay in step (clicking a segment selects its row, Back, the slider and
// To Row show earlier blocks); the window goes with the last mill window.
#include "ui/cnc/MillSimulationView.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenuBar>
#include <QPushButton>
#include <QSlider>
#include <QtTest>
#include <algorithm>
#include <filesystem>

#include "cnc/CncProgramEditor.h"
#include "cnc/MillSimulation.h"
#include "cnc/MillTestSupport.h"
#include "core/DeviceKinds.h"
#include "core/Workcell.h"
#include "support/ModalAnswers.h"
#include "support/StartDesktop.h"
#include "support/TempFolder.h"
#include "ui/MainWindow.h"
#include "ui/MdiChild.h"
#include "ui/cnc/CncView.h"
#include "ui/cnc/CncWizards.h"

using namespace teska;
using teska::testing::MillRow;

class MillSimulationViewTest : public QObject {
  Q_OBJECT

 private slots:
  void startOffline_runsTheProgramAndLinksThePictureToTheGrid();
  void anArcOffItsRadius_stopsOnceOnItsRowAndTheKeyListsThePensUsed();
  void aComparedProgramsPathIsDrawnOverTheRunInAColourOfItsOwn();
};

namespace {

const QColor kGrey(192, 192, 192);

// A mill added to the cell: its slot among the CNC machines.
int InstallMill(core::Workcell& cell) {
  int entry = -1;
  if (!cell.InstallDevice(core::kind::kQuarnMill, entry)) qFatal("install failed");
  return cell.Devices[static_cast<std::size_t>(entry)].TableIndex;
}

cnc::CncProgramEditor& MillAt(core::Workcell& cell, int slot) {
  return dynamic_cast<cnc::CncProgramEditor&>(*cell.CncWindows.at(static_cast<std::size_t>(slot)));
}

QPoint Middle(const ui::MillSimulationView& view, const cnc::MillSegment& s) {
  return view.Pixel((s.Start.X + s.End.X) / 2.0, (s.Start.Y + s.End.Y) / 2.0).toPoint();
}

}  // namespace

void MillSimulationViewTest::startOffline_runsTheProgramAndLinksThePictureToTheGrid() {
  testing::TempFolder dir;
  std::filesystem::copy_file(std::filesystem::path(TESKA_SOURCE_DIR) / "data" / "Teska3.fnt",
                             dir.Path() / "Teska3.fnt");
  auto w = testing::StartDesktop(dir);
  QVERIFY(w);
  core::Workcell& cell = w->Cell();
  const int slot = InstallMill(cell);
  auto& mill = MillAt(cell, slot);
  cell.CncMachines[static_cast<std::size_t>(slot)].FileName = (dir.Path() / "part.ncm").string();
  const cnc::CncProgram program = testing::MillProgram({{.G = 0, .X = 10, .Y = 10, .Z = 1},
                                                        {.G = 1, .X = 60, .T = 1},
                                                        {.G = 1, .Y = 40},
                                                        {.G = 2, .X = 90, .Y = 70, .I = 0, .J = 30},
                                                        {.G = 0, .X = 100, .Y = 50},
                                                        {.G = 99, .X = 40, .Z = 0.5, .Comment = "AB"},
                                                        {.M = 2}});
  mill.SetProgram(program);
  ui::MdiChild* millChild = w->ChildOf(mill);
  QVERIFY(millChild);
  // The window's first tick, after which the mill's cue card has come too.
  QTRY_VERIFY(millChild->windowTitle().contains(QStringLiteral("(NOT-CONNECTED)")));
  w->Mdi()->setActiveSubWindow(millChild);
  auto* grid = qobject_cast<ui::CncView*>(millChild->widget());
  QVERIFY(grid);
  // The window's Run menu, with its F5, once the window is active.
  QTRY_VERIFY(std::ranges::any_of(w->menuBar()->actions(),
                                  [](QAction* a) { return a->text() == QStringLiteral("&Run"); }));
  grid->setFocus();

  // F5 with the machine not connected: the program is saved, the graphical
  // execution opens and runs it to its end.
  QTest::keyClick(grid, Qt::Key_F5);
  QTRY_VERIFY(w->MillSimulation() != nullptr);
  ui::MillSimulationView& view = *w->MillSimulation();
  QTRY_VERIFY_WITH_TIMEOUT(view.Simulation() && view.Simulation()->Stopped() && !view.Running(), 20000);
  const cnc::MillSimulation& run = *view.Simulation();
  QVERIFY2(!run.Failed(), run.Failure().c_str());
  const QString name = QString::fromStdString(cell.CncMachines[static_cast<std::size_t>(slot)].Name);
  QCOMPARE(w->ChildOf(w->MillGraphics())->windowTitle(), name + " Graphical Execution");

  // The same segments as the headless run of the program.
  cnc::MillSimulation reference(program, {.FontFolder = dir.Path()});
  QVERIFY(reference.Run());
  QCOMPARE(run.Segments().size(), reference.Segments().size());
  QVERIFY(run.Segments().size() > 3);  // two lines, the arc and the text's strokes
  QCOMPARE(view.ShownStep(), view.Scrub().Steps());
  QCOMPARE(view.Slider()->maximum(), static_cast<int>(view.Scrub().Steps()));
  // The run ended on M02: the grid shows it in single cells, the fast box is off
  // and the shared transfer area was emptied.
  QCOMPARE(mill.CurrentRow(), 7);
  QCOMPARE(grid->selectionBehavior(), QAbstractItemView::SelectItems);
  QVERIFY(mill.TransferArea()->Blocks.empty());
  // Where the run ended: back over the text's centre at the height before it.
  QCOMPARE(view.PositionText(), QStringLiteral("100.00mm 50.00mm 1.00mm"));

  // The first line (row 2) is drawn in its pen's colour; clicking it selects row 2.
  const cnc::MillSegment& line = run.Segments()[0];
  const cnc::MillSegment& arc = run.Segments()[2];
  QCOMPARE(line.Block, 2);
  QCOMPARE(arc.Kind, cnc::MillSegmentKind::Arc);
  QVERIFY(view.Picture().pixelColor(Middle(view, line)) != kGrey);
  QTest::mouseClick(view.Canvas(), Qt::LeftButton, {}, Middle(view, line));
  QCOMPARE(mill.CurrentRow(), 2);
  QCOMPARE(view.SelectedSegment(), std::optional<std::size_t>{0});
  // Half way round the arc about (60, 70) mm, radius 30 mm.
  const double r = std::hypot(arc.Start.X - arc.CentreX, arc.Start.Y - arc.CentreY);
  const QPoint onArc = view.Pixel(arc.CentreX + r * std::cos(-std::numbers::pi / 4),
                                  arc.CentreY + r * std::sin(-std::numbers::pi / 4))
                           .toPoint();
  QTest::mouseClick(view.Canvas(), Qt::LeftButton, {}, onArc);
  QCOMPARE(mill.CurrentRow(), 4);
  // Far from everything: nothing selected, the row stays.
  QTest::mouseClick(view.Canvas(), Qt::LeftButton, {}, QPoint(2, view.Canvas()->height() - 3));
  QVERIFY(!view.SelectedSegment());
  QCOMPARE(mill.CurrentRow(), 4);

  // To Row on row 3: the picture goes back to just after row 3, without the arc.
  view.ShowStep(0);
  QCOMPARE(view.Picture().pixelColor(Middle(view, line)), kGrey);
  mill.SetCurrentRow(3);
  view.Button(3)->click();
  QCOMPARE(view.Scrub().BlockAt(view.ShownStep()), 3);
  QVERIFY(view.Picture().pixelColor(Middle(view, line)) != kGrey);
  QCOMPARE(mill.CurrentRow(), 3);
  // Back one block: row 2's line is still there, row 3's is gone.
  view.Button(0)->click();
  QCOMPARE(view.Scrub().BlockAt(view.ShownStep()), 2);
  QCOMPARE(mill.CurrentRow(), 2);
  QCOMPARE(view.Picture().pixelColor(Middle(view, run.Segments()[1])), kGrey);
  // Step forward and the slider's end show everything again.
  view.Button(2)->click();
  QCOMPARE(view.Scrub().BlockAt(view.ShownStep()), 3);
  view.ShowStep(view.Slider()->maximum());
  QVERIFY(view.Picture().pixelColor(Middle(view, run.Segments()[1])) != kGrey);

  if (const QByteArray shots = qgetenv("TESKA_SCREENSHOT_DIR"); !shots.isEmpty()) {
    QVERIFY(w->grab().save(QDir(QString::fromLocal8Bit(shots)).filePath("mill-graphical-execution.png")));
  }

  // Start again while the run is over: a fresh run of the program.
  w->MillGraphics().RunCommand("Exe");
  QTRY_VERIFY_WITH_TIMEOUT(view.Simulation()->Stopped() && !view.Running(), 20000);
  QCOMPARE(view.Simulation()->Segments().size(), reference.Segments().size());

  // The window goes with the last mill window.
  cell.UnloadWindow(mill);
  QTRY_VERIFY(!w->MillGraphics().Loaded());
  cell.ProjectModified = false;
}

void MillSimulationViewTest::anArcOffItsRadius_stopsOnceOnItsRowAndTheKeyListsThePensUsed() {
  testing::TempFolder dir;
  auto w = testing::StartDesktop(dir);
  QVERIFY(w);
  core::Workcell& cell = w->Cell();
  const int slot = InstallMill(cell);
  auto& mill = MillAt(cell, slot);
  // Row 3 ends 1 mm off its radius.
  mill.SetProgram(testing::MillProgram({{.G = 0, .X = 10, .Y = 10, .Z = 1},
                                        {.G = 1, .X = 60},
                                        {.G = 2, .X = 90, .Y = 70, .I = 0, .J = 29},
                                        {.G = 1, .X = 100},
                                        {.M = 2}}));
  cell.CurrentCnc = static_cast<std::int16_t>(slot);

  testing::ModalAnswers answers;
  answers.Expect(QStringLiteral("Not Possible to draw arc"), QStringLiteral("OK"));
  w->OpenMillSimulation();
  QTRY_VERIFY(w->MillSimulation() != nullptr);
  ui::MillSimulationView& view = *w->MillSimulation();
  QTRY_VERIFY_WITH_TIMEOUT(answers.Done() && !view.Running(), 10000);
  QVERIFY(view.Simulation()->Failed());
  QCOMPARE(view.Simulation()->Segments().size(), std::size_t{1});
  QCOMPARE(mill.CurrentRow(), 3);
  // The run stays stopped: no second message, nothing more drawn, no step on.
  QTest::qWait(100);
  QCOMPARE(answers.Seen().size(), 1);
  QVERIFY(!view.Button(2)->isEnabled());
  view.Button(2)->click();
  QCOMPARE(view.Simulation()->Segments().size(), std::size_t{1});

  // The key lists the one pen used, at 1 mm deep with the 1 mm tool.
  answers.Expect(QStringLiteral("1.00 mm"), QStringLiteral("OK"));
  view.ShowKey();
  QVERIFY(answers.Done());
  QVERIFY(answers.Seen().last().contains(QStringLiteral("\u00d81.00 mm")));

  // A swatch picks its colour from "Depth of Cut Colours"; the drawing and
  // the mill window's program keep it, and the program counts as edited.
  QVERIFY(!mill.Modified());
  answers.Expect(QStringLiteral("1.00 mm"), QStringLiteral("swatch1"))
      .Expect(QStringLiteral("Depth of Cut Colours"), QStringLiteral("colour14"))
      .Expect(QStringLiteral("1.00 mm"), QStringLiteral("OK"));
  view.ShowKey();
  QVERIFY(answers.Done());
  constexpr std::int32_t kRed = 0x0000FF;  // &HBBGGRR
  QCOMPARE(view.Simulation()->Pens().front().Colour, kRed);
  QCOMPARE(mill.Program().Pens.front().Colour, kRed);
  QVERIFY(mill.Modified());
  // Esc in the picker keeps the colour.
  answers.Expect(QStringLiteral("1.00 mm"), QStringLiteral("swatch1"))
      .Expect(QStringLiteral("Depth of Cut Colours"), QStringLiteral("none"))
      .Expect(QStringLiteral("1.00 mm"), QStringLiteral("OK"));
  view.ShowKey();
  QVERIFY(answers.Done());
  QCOMPARE(mill.Program().Pens.front().Colour, kRed);

  // "&Size": a new blank size goes to the program and the window is
  // prepared again for a fresh run.
  QTimer sizer;
  QObject::connect(&sizer, &QTimer::timeout, [&sizer] {
    auto* dialog = qobject_cast<ui::BlockSizeWindow*>(QApplication::activeModalWidget());
    if (!dialog) return;
    sizer.stop();
    dialog->XSize()->setText(QStringLiteral("100"));
    emit dialog->XSize()->editingFinished();
    dialog->accept();
  });
  sizer.start(20);
  view.ChangeSize();
  QCOMPARE(mill.Program().Settings.BlankX, std::int16_t{13333});
  QCOMPARE(view.Simulation()->Segments().size(), std::size_t{0});
  QVERIFY(!view.Simulation()->Stopped());
  cell.ProjectModified = false;
}

void MillSimulationViewTest::aComparedProgramsPathIsDrawnOverTheRunInAColourOfItsOwn() {
  testing::TempFolder dir;
  auto w = testing::StartDesktop(dir);
  QVERIFY(w);
  core::Workcell& cell = w->Cell();
  const int slot = InstallMill(cell);
  auto& mill = MillAt(cell, slot);
  mill.SetProgram(testing::MillProgram({{.G = 0, .X = 10, .Y = 10, .Z = 1}, {.G = 1, .X = 60}, {.M = 2}}));
  cell.CurrentCnc = static_cast<std::int16_t>(slot);
  w->OpenMillSimulation();
  QTRY_VERIFY(w->MillSimulation() != nullptr);
  ui::MillSimulationView& view = *w->MillSimulation();
  QTRY_VERIFY_WITH_TIMEOUT(!view.Running(), 10000);

  // The other program cuts across at Y 40, where this one has nothing.
  const cnc::CncProgram across =
      testing::MillProgram({{.G = 0, .X = 10, .Y = 40, .Z = 1}, {.G = 1, .X = 60}, {.M = 2}});
  cnc::MillSimulation other(across, {});
  other.Run();
  QVERIFY(!other.Segments().empty());
  view.SetComparison(other.Segments(), other.Points());
  QVERIFY(view.ComparisonSegments() > 0);
  const QImage picture = view.Canvas()->grab().toImage();
  const QPoint middle = Middle(view, other.Segments().back());
  bool tinted = false;
  for (int dy = -2; dy <= 2 && !tinted; ++dy) {
    for (int dx = -6; dx <= 6 && !tinted; ++dx) {
      const QColor c = picture.pixelColor(middle + QPoint(dx, dy));
      tinted = c.red() > 150 && c.blue() > 150 && c.green() < 100;
    }
  }
  QVERIFY2(tinted, "the compared path is drawn in its own colour");
  cell.ProjectModified = false;
}

QTEST_MAIN(MillSimulationViewTest)
#include "MillSimulationViewTest.moc"
