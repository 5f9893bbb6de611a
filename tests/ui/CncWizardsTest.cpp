// The CNC window's Wizards menu on the desktop: the Thread Wizard pasting its
// block into a lathe window, the segment wizard's form, and the Block Size
// dialog.
#include "ui/cnc/CncWizards.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QtTest>

#include "cnc/CncProgramEditor.h"
#include "cnc/CncTransferArea.h"
#include "core/DeviceKinds.h"
#include "core/Workcell.h"
#include "support/StartDesktop.h"
#include "support/TempFolder.h"
#include "ui/MainWindow.h"
#include "ui/MdiChild.h"
#include "ui/cnc/CncView.h"

using namespace teska;

class CncWizardsTest : public QObject {
  Q_OBJECT

 private slots:
  void menuFollowsTheMachine();
  void threadWizardPastesItsBlockIntoTheLatheWindow();
  void segmentWizardClosesOnlyOnCancel();
  void blockSizeLimitsAndAppliesTheSizes();
};

namespace {

// Returns the editor of the new device by its TableIndex; qFatal stops the run if the install
// fails.
cnc::CncProgramEditor& Install(core::Workcell& cell, std::int16_t kind) {
  int entry = -1;
  if (!cell.InstallDevice(kind, entry)) qFatal("install failed");
  const auto slot = static_cast<std::size_t>(cell.Devices[static_cast<std::size_t>(entry)].TableIndex);
  return dynamic_cast<cnc::CncProgramEditor&>(*cell.CncWindows.at(slot));
}

QAction* Item(QMenu* menu, const QString& text) {
  for (QAction* a : menu->actions())
    if (a->text() == text) return a;
  return nullptr;
}

// Returns the first descendant push button whose text matches exactly, or null.
QPushButton* Button(QWidget* w, const QString& text) {
  for (auto* b : w->findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

// setText alone does not emit editingFinished, so it is emitted here to run the field's handling
// as if the user had left it.
void Type(QLineEdit* edit, const QString& text) {
  edit->setText(text);
  emit edit->editingFinished();
}

}  // namespace

void CncWizardsTest::menuFollowsTheMachine() {
  testing::TempFolder dir;
  auto w = testing::StartDesktop(dir);
  QVERIFY(w);
  core::Workcell& cell = w->Cell();
  cnc::CncProgramEditor& mill = Install(cell, core::kind::kQuarnMill);
  cnc::CncProgramEditor& lathe = Install(cell, core::kind::kQuarnLathe);
  // Thread and Segment are enabled only for the lathe and Arcs only for the mill; a trigger on a
  // disabled action does nothing, so both editors stay unmodified.
  for (cnc::CncProgramEditor* editor : {&mill, &lathe}) {
    QMenu* menu = ui::BuildCncWizardsMenu(
        *editor, [] {}, w->ChildOf(*editor));
    QCOMPARE(menu->title(), QStringLiteral("Wi&zards"));
    QAction* thread = Item(menu, QStringLiteral("&Thread"));
    QAction* segment = Item(menu, QStringLiteral("&Segment"));
    QAction* arcs = Item(menu, QStringLiteral("&Arcs"));
    QVERIFY(thread && segment && arcs);
    const bool isLathe = editor == &lathe;
    QCOMPARE(thread->isEnabled(), isLathe);
    QCOMPARE(segment->isEnabled(), isLathe);
    QCOMPARE(arcs->isEnabled(), !isLathe);
    // Arcs has nothing behind it: the mill's program stays as it was.
    arcs->trigger();
    QVERIFY(!editor->Modified());
  }
  // The CNC window carries the menu after its Edit menu.
  const QList<QMenu*> menus = ui::BuildCncMenus(
      lathe, [] {}, w->ChildOf(lathe));
  QVERIFY(std::any_of(menus.begin(), menus.end(),
                      [](QMenu* m) { return m->title() == QStringLiteral("Wi&zards"); }));
  cell.ProjectModified = false;
}

void CncWizardsTest::threadWizardPastesItsBlockIntoTheLatheWindow() {
  testing::TempFolder dir;
  auto w = testing::StartDesktop(dir);
  QVERIFY(w);
  core::Workcell& cell = w->Cell();
  cnc::CncProgramEditor& lathe = Install(cell, core::kind::kQuarnLathe);
  ui::MdiChild* child = w->ChildOf(lathe);
  QVERIFY(child);
  auto* view = qobject_cast<ui::CncView*>(child->widget());
  QVERIFY(view);
  int changed = 0;
  QMenu* menu = ui::BuildCncWizardsMenu(
      lathe, [&changed] { ++changed; }, child);

  bool seen = false;
  // Triggering Thread opens a modal dialog and blocks, so this timer drives the dialog from inside
  // its event loop; if no ThreadWizardDialog is active, seen stays false and the check after the
  // trigger fails.
  QTimer::singleShot(50, [&] {
    auto* wizard = qobject_cast<ui::ThreadWizardDialog*>(QApplication::activeModalWidget());
    if (!wizard) return;
    seen = true;
    QCOMPARE(wizard->windowTitle(), QStringLiteral("Thread Wizard"));
    // The list has 30 thread names, the first is selected, and Metric starts checked.
    QCOMPARE(wizard->Names()->count(), 30);
    QCOMPARE(wizard->Names()->currentRow(), 0);
    QVERIFY(wizard->Metric()->isChecked());
    // The BSP threads keep their pitch.
    wizard->Names()->setCurrentRow(22);
    QVERIFY(!wizard->Pitch()->isEnabled());
    wizard->Names()->setCurrentRow(7);  // "M10 Fine"
    QVERIFY(wizard->Pitch()->isEnabled());
    QCOMPARE(wizard->Radius()->text(), QStringLiteral("5.00"));
    QCOMPARE(wizard->Pitch()->text(), QStringLiteral("0.75"));
    QCOMPARE(wizard->Depth()->text(), QStringLiteral("0.46"));
    // Shorter than the pitch: raised to it as the text is left.
    Type(wizard->Length(), QStringLiteral("0.5"));
    QCOMPARE(wizard->Length()->text(), QStringLiteral("0.75"));
    wizard->Length()->setText(QStringLiteral("20"));
    QTest::mouseClick(Button(wizard, QStringLiteral("OK")), Qt::LeftButton);
  });
  Item(menu, QStringLiteral("&Thread"))->trigger();
  QVERIFY(seen);

  QAbstractItemModel* model = view->model();
  // OK pastes one G33 block before the existing one: X 5.00, length 20.00, depth 0.46, pitch 0.75
  // and the thread's name as its comment. The current row moves to 2, the transfer area is
  // emptied, and the change callback runs once.
  QCOMPARE(model->rowCount(), 2);
  QStringList row;
  for (int c = 0; c < model->columnCount(); ++c) row << model->index(0, c).data().toString();
  QCOMPARE(row, QString("1|33|5.00|20.00|0.46|0.75||||||M10 Fine").split('|'));
  QCOMPARE(lathe.CurrentRow(), 2);
  QVERIFY(lathe.TransferArea()->Blocks.empty());
  QCOMPARE(changed, 1);

  // Cancel pastes nothing.
  QTimer::singleShot(50, [] {
    if (auto* wizard = qobject_cast<ui::ThreadWizardDialog*>(QApplication::activeModalWidget()))
      QTest::mouseClick(Button(wizard, QStringLiteral("Cancel")), Qt::LeftButton);
  });
  Item(menu, QStringLiteral("&Thread"))->trigger();
  QCOMPARE(model->rowCount(), 2);
  QCOMPARE(changed, 1);
  cell.ProjectModified = false;
}

void CncWizardsTest::segmentWizardClosesOnlyOnCancel() {
  testing::TempFolder dir;
  auto w = testing::StartDesktop(dir);
  QVERIFY(w);
  core::Workcell& cell = w->Cell();
  cnc::CncProgramEditor& lathe = Install(cell, core::kind::kQuarnLathe);
  QMenu* menu = ui::BuildCncWizardsMenu(
      lathe, [] {}, w->ChildOf(lathe));
  // The segment wizard does not block the trigger, so the test waits for it to appear as a child
  // of the main window and to become visible.
  Item(menu, QStringLiteral("&Segment"))->trigger();
  ui::SegmentWizardWindow* segment = nullptr;
  QTRY_VERIFY((segment = w->findChild<ui::SegmentWizardWindow*>()) != nullptr);
  QTRY_VERIFY(segment->isVisible());
  QCOMPARE(segment->windowTitle(), QStringLiteral("SEGMENT WIZARD"));
  // QPointer turns null when the window is deleted: OK leaves it open with the program unchanged,
  // and only Cancel removes it.
  QPointer<ui::SegmentWizardWindow> alive(segment);
  QTest::mouseClick(Button(segment, QStringLiteral("OK")), Qt::LeftButton);
  QVERIFY(segment->isVisible());
  QCOMPARE(lathe.RowCount(), 1);
  QTest::mouseClick(Button(segment, QStringLiteral("Cancel")), Qt::LeftButton);
  QTRY_VERIFY(!alive);
  cell.ProjectModified = false;
}

void CncWizardsTest::blockSizeLimitsAndAppliesTheSizes() {
  // The dialog is built over default settings without a desktop: X starts at 200.00, and the field
  // takes at most 6 characters.
  cnc::CncCurrentSettings settings;
  ui::BlockSizeWindow dialog(settings, nullptr);
  QCOMPARE(dialog.windowTitle(), QStringLiteral("Block Size"));
  QCOMPARE(dialog.XSize()->text(), QStringLiteral("200.00"));
  QCOMPARE(dialog.XSize()->maxLength(), 6);
  // A value of 300 is lowered to 203.20 and stored in BlankX as 27093; a value of 5 is raised to
  // 10.00.
  Type(dialog.XSize(), QStringLiteral("300"));
  QCOMPARE(dialog.XSize()->text(), QStringLiteral("203.20"));
  QCOMPARE(settings.BlankX, 27093);
  Type(dialog.XSize(), QStringLiteral("5"));
  QCOMPARE(dialog.XSize()->text(), QStringLiteral("10.00"));
  // Unchecking Metric sets settings.Metric to 0 and shows the 10.00 size as 0.394, with three
  // decimals.
  dialog.Metric()->setChecked(false);
  QCOMPARE(settings.Metric, 0);
  QCOMPARE(dialog.XSize()->text(), QStringLiteral("0.394"));
  // Escape answers as OK: a text typed but not left is applied.
  dialog.show();
  dialog.YSize()->setText(QStringLiteral("1"));
  QTest::keyClick(&dialog, Qt::Key_Escape);
  QCOMPARE(dialog.result(), int(QDialog::Accepted));
  QCOMPARE(settings.BlankY, 3387);
}

QTEST_MAIN(CncWizardsTest)
#include "CncWizardsTest.moc"
