// The mill and lathe cue cards on the desktop: shown and closed by their
// Options items and by the machines' windows, the grid's keys and highlight,
// help topics and "Resize".
#include "ui/cnc/CueCardView.h"

#include <QMdiArea>
#include <QtTest>

#include "cnc/CncProgramEditor.h"
#include "core/CueCard.h"
#include "core/DeviceKinds.h"
#include "core/WindowCommands.h"
#include "core/Workcell.h"
#include "support/StartDesktop.h"
#include "support/TempFolder.h"
#include "ui/MainWindow.h"
#include "ui/MdiChild.h"
#include "ui/MenuCommands.h"
#include "ui/cnc/CueCardWindows.h"

using namespace teska;

class CueCardViewTest : public QObject {
  Q_OBJECT

 private slots:
  void optionsShowTheCardOfEachMachine();
  void gridKeysHighlightAndHelp();
  void closingTheCardTurnsItsOptionOff();
  void placementGoesWithTheProject();
};

namespace {

// Reports the new device's entry through InstallDevice's out-parameter; a failed install stops the
// whole test program with qFatal, so callers never see -1.
int Install(core::Workcell& cell, std::int16_t kind) {
  int entry = -1;
  if (!cell.InstallDevice(kind, entry)) qFatal("install failed");
  return entry;
}

// Null when the card has no MDI child or the child holds some other widget; the tests read null as
// the card being closed.
ui::CueCardView* ViewOf(ui::MainWindow& w, core::WindowModel& card) {
  ui::MdiChild* child = w.ChildOf(card);
  return child ? qobject_cast<ui::CueCardView*>(child->widget()) : nullptr;
}

}  // namespace

void CueCardViewTest::optionsShowTheCardOfEachMachine() {
  testing::TempFolder dir;
  auto w = testing::StartDesktop(dir);
  QVERIFY(w);
  core::Workcell& cell = w->Cell();
  core::CueCard& mill = w->CueCards().Mill();
  core::CueCard& lathe = w->CueCards().Lathe();
  // Both options are off first, so installing the mill alone must not load its card; the menu
  // items then turn them on.
  cell.Options[core::option::kShowMillCueCard] = 0;
  cell.Options[core::option::kShowLatheCueCard] = 0;
  Install(cell, core::kind::kQuarnMill);
  QTest::qWait(20);
  QVERIFY(!mill.Loaded());

  w->Commands().OptionsMenu(core::option::kShowMillCueCard);
  w->Commands().OptionsMenu(core::option::kShowLatheCueCard);
  QVERIFY(mill.Loaded());
  QVERIFY(!lathe.Loaded());  // no lathe in the cell yet
  ui::MdiChild* child = w->ChildOf(mill);
  QVERIFY(child);
  QCOMPARE(child->windowTitle(), QStringLiteral("Quarn Mill Cue Card"));
  QCOMPARE(child->LayoutKey, QStringLiteral("MillCue2"));
  ui::CueCardView* view = ViewOf(*w, mill);
  QVERIFY(view);
  // The mill card is a read-only grid of 33 rows by 2 columns, and column 1 of row 2 holds a
  // description.
  QCOMPARE(view->model()->rowCount(), 33);
  QCOMPARE(view->model()->columnCount(), 2);
  QCOMPARE(view->model()->index(2, 1).data().toString(), QStringLiteral("Circular Interpolation Arc, CW"));
  QVERIFY(!(view->model()->flags(view->model()->index(0, 0)) & Qt::ItemIsEditable));

  // A lathe brings its card; the last lathe going takes it away again.
  const int latheEntry = Install(cell, core::kind::kQuarnLathe);
  // The lathe card may appear only after events are processed, so the check retries.
  QTRY_VERIFY(lathe.Loaded());
  QTRY_VERIFY(ViewOf(*w, lathe) != nullptr);
  QCOMPARE(ViewOf(*w, lathe)->model()->rowCount(), 27);
  cell.RemoveDevice(latheEntry);
  QTRY_VERIFY(!lathe.Loaded());
  QVERIFY(w->ChildOf(lathe) == nullptr);

  // The item off closes the card.
  w->Commands().OptionsMenu(core::option::kShowMillCueCard);
  // The second OptionsMenu call on the same option has turned it off again, and the card is
  // already unloaded without waiting for events.
  QVERIFY(!mill.Loaded());
  QVERIFY(w->ChildOf(mill) == nullptr);
  cell.ProjectModified = false;
}

void CueCardViewTest::gridKeysHighlightAndHelp() {
  testing::TempFolder dir;
  auto w = testing::StartDesktop(dir);
  QVERIFY(w);
  core::Workcell& cell = w->Cell();
  const int entry = Install(cell, core::kind::kQuarnMill);
  // -1 switches the option on; SyncCueCards then loads the card without going through the menu.
  cell.Options[core::option::kShowMillCueCard] = -1;
  w->SyncCueCards();
  core::CueCard& mill = w->CueCards().Mill();
  ui::CueCardView* view = ViewOf(*w, mill);
  QVERIFY(view);

  // Active: the current row is highlighted whole, and the help follows it.
  w->FocusWindow(mill);
  QTRY_VERIFY(view->Grid()->Highlight());
  view->setFocus();
  QTest::keyClick(view, Qt::Key_End);
  // Key_End moves to the last row. The card counts rows from 1, so it reports 33, while the view's
  // index counts from 0, so it reports 32. The help topic is the card's row plus 799: 832 here and
  // 800 after Home.
  QCOMPARE(mill.CurrentRow(), 33);
  QCOMPARE(view->currentIndex().row(), 32);
  // Both columns of the current row carry a background, and row 31 has none.
  QVERIFY(view->model()->index(32, 0).data(Qt::BackgroundRole).isValid());
  QVERIFY(view->model()->index(32, 1).data(Qt::BackgroundRole).isValid());
  QVERIFY(!view->model()->index(31, 0).data(Qt::BackgroundRole).isValid());
  QCOMPARE(w->HelpTopicOfActiveWindow(), std::optional<int>(33 + 799));
  QTest::keyClick(view, Qt::Key_Home);
  QCOMPARE(mill.CurrentRow(), 1);
  QCOMPARE(w->HelpTopicOfActiveWindow(), std::optional<int>(800));

  // Another window active: no highlight at all.
  w->FocusWindow(*cell.DeviceWindow(entry));
  // With the device window active, no row keeps a background.
  QTRY_VERIFY(!view->Grid()->Highlight());
  QVERIFY(!view->model()->index(0, 0).data(Qt::BackgroundRole).isValid());

  // "Resize" takes the display font again.
  cell.Font.Size = 17;
  // The resize command rereads cell.Font.Size, so 17 becomes the view's point size.
  core::SendWindowCommand(mill, "resize");
  QCOMPARE(view->font().pointSizeF(), 17.0);
  cell.ProjectModified = false;
}

void CueCardViewTest::closingTheCardTurnsItsOptionOff() {
  testing::TempFolder dir;
  auto w = testing::StartDesktop(dir);
  QVERIFY(w);
  core::Workcell& cell = w->Cell();
  cell.Options[core::option::kShowLatheCueCard] = 0;
  Install(cell, core::kind::kQuarnLathe);
  w->Commands().OptionsMenu(core::option::kShowLatheCueCard);
  core::CueCard& lathe = w->CueCards().Lathe();
  QVERIFY(lathe.Loaded());
  ui::MdiChild* child = w->ChildOf(lathe);
  QVERIFY(child);
  QCOMPARE(child->LayoutKey, QStringLiteral("LatheCue2"));
  // The lathe card has no help topics of its own.
  w->FocusWindow(lathe);
  QTRY_COMPARE(w->ActiveChild(), child);
  QCOMPARE(w->HelpTopicOfActiveWindow(), std::nullopt);

  // Closing the child clears the option to 0 at once, while the card's unloading is waited for.
  child->close();
  QCOMPARE(cell.Options[core::option::kShowLatheCueCard], std::int16_t{0});
  QTRY_VERIFY(!lathe.Loaded());
  QVERIFY(w->ChildOf(lathe) == nullptr);
  cell.ProjectModified = false;
}

void CueCardViewTest::placementGoesWithTheProject() {
  testing::TempFolder dir;
  auto w = testing::StartDesktop(dir);
  QVERIFY(w);
  core::Workcell& cell = w->Cell();
  const int entry = Install(cell, core::kind::kQuarnMill);
  cell.Options[core::option::kShowMillCueCard] = -1;
  w->SyncCueCards();
  core::CueCard& mill = w->CueCards().Mill();
  ui::MdiChild* card = w->ChildOf(mill);
  QVERIFY(card);
  const QSize area = w->Mdi()->viewport()->size();
  // The card is placed at half the viewport's width and a tenth of its height.
  card->setGeometry(area.width() / 2, area.height() / 10, area.width() / 4, area.height() / 2);
  cell.ProjectFileName = dir.File("Cue.tsk").string();
  w->SaveProject(false);
  // Saving records the card's placement under "MillCue:" followed by the mill's device entry.
  QVERIFY(cell.OtherPlacements.count("MillCue:" + std::to_string(entry)) == 1);

  // Moving the card away means only the reopened project, not the current geometry, can set the
  // checked position.
  card->setGeometry(0, 0, 100, 100);
  w->OpenProject(dir.File("Cue.tsk").string(), true);
  QVERIFY(mill.Loaded());
  card = w->ChildOf(mill);
  QVERIFY(card);
  // The expected corner is recomputed as percentages of the viewport; for example, a 1000 by 600
  // viewport gives left 500 and top 60.
  QCOMPARE(card->geometry().left(), area.width() * 50 / 100);
  QCOMPARE(card->geometry().top(), area.height() * 10 / 100);
}

QTEST_MAIN(CueCardViewTest)
#include "CueCardViewTest.moc"
