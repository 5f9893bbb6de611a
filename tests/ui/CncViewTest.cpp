// The CNC program window on the desktop: the mill and lathe grids over the
// program, cell entry, the grid's keys, the Edit menu and undo.
#include "ui/cnc/CncView.h"

#include <QLabel>
#include <QMenu>
#include <QtTest>

#include "cnc/CncProgramEditor.h"
#include "core/DeviceKinds.h"
#include "core/Workcell.h"
#include "support/StartDesktop.h"
#include "support/TempFolder.h"
#include "ui/MainWindow.h"
#include "ui/MdiChild.h"

using namespace teska;

class CncViewTest : public QObject {
  Q_OBJECT

 private slots:
  void gridsShowTheMachinesLayouts();
  void keysEditTheProgramAndUndoIt();
  void editMenuCutsAndPastesSelectedRows();
  void machineStatusLineSitsUnderTheGrid();
};

namespace {

// Returns the program editor of the newly installed device: CncWindows is indexed by the
// TableIndex, and dynamic_cast on a reference throws std::bad_cast if that window is not a
// CncProgramEditor.
cnc::CncProgramEditor& Install(core::Workcell& cell, std::int16_t kind) {
  int entry = -1;
  if (!cell.InstallDevice(kind, entry)) qFatal("install failed");
  const auto slot = static_cast<std::size_t>(cell.Devices[static_cast<std::size_t>(entry)].TableIndex);
  return dynamic_cast<cnc::CncProgramEditor&>(*cell.CncWindows.at(slot));
}

// Returns null when the model has no MDI child or when the child's widget is not a CncView.
ui::CncView* ViewOf(ui::MainWindow& w, core::WindowModel& model) {
  ui::MdiChild* child = w.ChildOf(model);
  return child ? qobject_cast<ui::CncView*>(child->widget()) : nullptr;
}

// Collects the horizontal header texts from left to right, for comparison with a space-split list.
QStringList Headers(QAbstractItemModel* model) {
  QStringList out;
  for (int c = 0; c < model->columnCount(); ++c) out << model->headerData(c, Qt::Horizontal).toString();
  return out;
}

// Collects the display text of each column in one model row; the model's rows count from 0.
QStringList RowTexts(QAbstractItemModel* model, int row) {
  QStringList out;
  for (int c = 0; c < model->columnCount(); ++c) out << model->index(row, c).data().toString();
  return out;
}

QAction* Item(QMenu* menu, const QString& text) {
  for (QAction* a : menu->actions())
    if (a->text() == text) return a;
  return nullptr;
}

}  // namespace

void CncViewTest::gridsShowTheMachinesLayouts() {
  testing::TempFolder dir;
  auto w = testing::StartDesktop(dir);
  QVERIFY(w);
  core::Workcell& cell = w->Cell();
  cnc::CncProgramEditor& mill = Install(cell, core::kind::kQuarnMill);
  cnc::CncProgramEditor& lathe = Install(cell, core::kind::kQuarnLathe);
  ui::CncView* millView = ViewOf(*w, mill);
  ui::CncView* latheView = ViewOf(*w, lathe);
  QVERIFY(millView && latheView);
  // The mill grid has Y and J columns, while the lathe grid has K and no Y or J.
  QCOMPARE(Headers(millView->model()), QString("N G X Y Z I J F S T D M ;").split(' '));
  QCOMPARE(Headers(latheView->model()), QString("N G X Z I K F S T D M ;").split(' '));
  // The lathe program opens with one block, whose values are shown here.
  QCOMPARE(RowTexts(latheView->model(), 0), QString("1||Home|Home|||6|8|1|1||").split('|'));

  // Entry through the grid, in the block's unit; a G70 above redraws the rows below.
  QAbstractItemModel* model = millView->model();
  // InsertAfterCurrent changes only the editor, so Refresh is called before the model shows the
  // new row 1.
  mill.InsertAfterCurrent();
  millView->Refresh();
  // The value 1.5 is stored and shown with two decimals as 1.50.
  QVERIFY(model->setData(model->index(1, 2), QStringLiteral("1.5"), Qt::EditRole));
  QCOMPARE(model->index(1, 2).data().toString(), QStringLiteral("1.50"));
  // The spy is attached after the first entry, so only the G70 edit is counted: it sends one
  // dataChanged whose bottom-right index is the last column, and row 1's 1.50 then reads 0.06.
  QSignalSpy redrawn(model, &QAbstractItemModel::dataChanged);
  QVERIFY(model->setData(model->index(0, 1), QStringLiteral("70"), Qt::EditRole));
  QCOMPARE(redrawn.size(), 1);
  QCOMPARE(redrawn.first().at(1).toModelIndex().column(), model->columnCount() - 1);
  QCOMPARE(model->index(1, 2).data().toString(), QStringLiteral("0.06"));
  QVERIFY(mill.Modified());

  // Edit Lock: the grid refuses to open an editor.
  mill.EditLock = true;
  // With EditLock set, the flags lose ItemIsEditable and setData is refused; the lock is cleared
  // again afterwards.
  QVERIFY(!(model->flags(model->index(1, 2)) & Qt::ItemIsEditable));
  QVERIFY(!model->setData(model->index(1, 2), QStringLiteral("3"), Qt::EditRole));
  mill.EditLock = false;
  cell.ProjectModified = false;
}

void CncViewTest::keysEditTheProgramAndUndoIt() {
  testing::TempFolder dir;
  auto w = testing::StartDesktop(dir);
  QVERIFY(w);
  core::Workcell& cell = w->Cell();
  cnc::CncProgramEditor& mill = Install(cell, core::kind::kQuarnMill);
  ui::CncView* view = ViewOf(*w, mill);
  QVERIFY(view);
  view->setFocus();
  QAbstractItemModel* model = view->model();

  // Typing into a cell opens its editor; Enter commits it.
  view->setCurrentIndex(model->index(0, 1));
  // Typing 0 opens an editor that holds the 0 and takes focus, so the "1" typed next makes "01";
  // QTRY_COMPARE waits for the commit to reach the model.
  QTest::keyClick(view, Qt::Key_0);
  QWidget* editor = view->focusWidget();
  QVERIFY(editor && editor != view);
  QTest::keyClicks(editor, "1");
  QTest::keyClick(editor, Qt::Key_Return);
  QTRY_COMPARE(model->index(0, 1).data().toString(), QStringLiteral("01"));

  // Enter with no editor open inserts a block after the current row and moves to it.
  view->setFocus();
  // The editor's rows count from 1 and the view's rows from 0, so after the insert CurrentRow is 2
  // while the view's row is 1.
  QTest::keyClick(view, Qt::Key_Return);
  QCOMPARE(model->rowCount(), 2);
  QCOMPARE(mill.CurrentRow(), 2);
  QCOMPARE(view->currentIndex().row(), 1);
  QTest::keyClick(view, Qt::Key_Return);
  // After a second insert there are three blocks, so Home goes to row 1 and End to row 3.
  QTest::keyClick(view, Qt::Key_Home);
  QCOMPARE(mill.CurrentRow(), 1);
  QTest::keyClick(view, Qt::Key_End);
  QCOMPARE(mill.CurrentRow(), 3);

  // Shift keys select rows; an unshifted key clears the marks.
  QTest::keyClick(view, Qt::Key_Home);
  // Shift+Down from row 1 marks both rows 1 and 2, and marked cells are painted with the QColor(0,
  // 0, 128) background.
  QTest::keyClick(view, Qt::Key_Down, Qt::ShiftModifier);
  QVERIFY(mill.IsSelected(1) && mill.IsSelected(2) && !mill.IsSelected(3));
  QCOMPARE(model->index(0, 3).data(Qt::BackgroundRole).value<QColor>(), QColor(0, 0, 128));
  QTest::keyClick(view, Qt::Key_Up, Qt::ShiftModifier);  // toggles the row it is on
  QVERIFY(!mill.IsSelected(2));
  // An unshifted arrow clears every mark.
  QTest::keyClick(view, Qt::Key_Left);
  QVERIFY(!mill.HasSelection());

  // Ctrl+Z walks back through the inserts and the entry; Ctrl+Y forward again.
  for (int i = 0; i < 3; ++i) QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
  QCOMPARE(model->rowCount(), 1);
  QCOMPARE(model->index(0, 1).data().toString(), QString());
  QTest::keyClick(view, Qt::Key_Y, Qt::ControlModifier);
  QCOMPARE(model->index(0, 1).data().toString(), QStringLiteral("01"));
  cell.ProjectModified = false;
}

void CncViewTest::editMenuCutsAndPastesSelectedRows() {
  testing::TempFolder dir;
  auto w = testing::StartDesktop(dir);
  QVERIFY(w);
  core::Workcell& cell = w->Cell();
  cnc::CncProgramEditor& mill = Install(cell, core::kind::kQuarnMill);
  ui::MdiChild* child = w->ChildOf(mill);
  QVERIFY(child);
  // Builds three blocks, each with "row r" in its last column; the first block already exists, so
  // the insert happens only for rows 2 and 3.
  for (int r = 1; r <= 3; ++r) {
    if (r > 1) mill.InsertAfterCurrent();
    mill.EnterCell(r, mill.ColumnCount(), "row " + std::to_string(r));
  }
  // The callback does nothing here; the first menu returned must be Edit.
  QList<QMenu*> menus = ui::BuildCncMenus(
      mill, [] {}, child);
  QVERIFY(!menus.isEmpty());
  QMenu* edit = menus.first();
  QCOMPARE(edit->title(), QStringLiteral("&Edit"));
  QAction* cut = Item(edit, QStringLiteral("Cut"));
  QAction* paste = Item(edit, QStringLiteral("Paste"));
  QAction* undo = Item(edit, QStringLiteral("&Undo"));
  QVERIFY(cut && paste && undo && Item(edit, QStringLiteral("&Edit Lock")));
  QCOMPARE(cut->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_X));

  // With nothing selected and an empty clipboard, Cut, Copy and Paste are off.
  emit edit->aboutToShow();
  QVERIFY(!cut->isEnabled() && !paste->isEnabled());
  emit edit->aboutToHide();

  // Cutting the selected row 2 leaves two rows and puts the row on the clipboard, which enables
  // Paste; with the current row set to 1, Paste puts "row 2" at row 1.
  mill.SetSelected(2, true);
  emit edit->aboutToShow();
  QVERIFY(cut->isEnabled());
  cut->trigger();
  emit edit->aboutToHide();
  QCOMPARE(mill.RowCount(), 2);
  mill.SetCurrentRow(1);
  emit edit->aboutToShow();
  QVERIFY(paste->isEnabled());
  paste->trigger();
  QCOMPARE(QString::fromStdString(mill.Comment(1)), QStringLiteral("row 2"));
  // The first undo removes the paste and the second restores the cut row to position 2, which
  // gives three rows again.
  undo->trigger();
  undo->trigger();
  QCOMPARE(QString::fromStdString(mill.Comment(2)), QStringLiteral("row 2"));
  QCOMPARE(mill.RowCount(), 3);
  cell.ProjectModified = false;
}

void CncViewTest::machineStatusLineSitsUnderTheGrid() {
  testing::TempFolder dir;
  auto w = testing::StartDesktop(dir);
  QVERIFY(w);
  core::Workcell& cell = w->Cell();
  cnc::CncProgramEditor& mill = Install(cell, core::kind::kQuarnMill);
  ui::CncView* view = ViewOf(*w, mill);
  QVERIFY(view);
  // No machine answers on this desktop: no status line.
  QTest::qWait(600);
  QVERIFY(view->MachineStatus().isEmpty());
  // The full viewport height is kept for comparison once the line is shown and again after it is
  // hidden.
  const int fullHeight = view->viewport()->height();

  // Non-empty text shows the label named machineStatus and shrinks the viewport, so the label sits
  // below the viewport's bottom edge.
  view->SetMachineStatus(QStringLiteral("X 1.500 Y 0.000 Z -3.000 mm"));
  auto* line = view->findChild<QLabel*>(QStringLiteral("machineStatus"));
  QVERIFY(line);
  QCOMPARE(line->text(), QStringLiteral("X 1.500 Y 0.000 Z -3.000 mm"));
  QVERIFY(!line->isHidden());
  QCOMPARE(view->MachineStatus(), line->text());
  // Under the rows, not over them.
  QVERIFY(view->viewport()->height() < fullHeight);
  QVERIFY(line->geometry().top() > view->viewport()->geometry().bottom());

  // Empty text hides the label, and the viewport returns to its full height.
  view->SetMachineStatus({});
  QVERIFY(line->isHidden());
  QVERIFY(view->MachineStatus().isEmpty());
  QCOMPARE(view->viewport()->height(), fullHeight);
}

QTEST_MAIN(CncViewTest)
#include "CncViewTest.moc"
