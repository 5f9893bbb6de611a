// The TESKA cue card on the desktop: shown and closed by its Options item, the
// grid of 70 rows with Home on the first statement, help by statement, and
// sent to the back while a run goes on and to the front when it ends.
#include <QMdiArea>
#include <QMenu>
#include <QtTest>

#include "core/CueCard.h"
#include "core/Workcell.h"
#include "language/Interpreter.h"
#include "language/SubroutineEditor.h"
#include "support/StartDesktop.h"
#include "support/TempFolder.h"
#include "ui/MainWindow.h"
#include "ui/MdiChild.h"
#include "ui/MenuCommands.h"
#include "ui/cnc/CueCardView.h"
#include "ui/cnc/CueCardWindows.h"
#include "ui/execution/ExecutionWindow.h"
#include "ui/execution/RunController.h"

using namespace teska;

// Checks the TESKA cue card window on a desktop started in a temporary folder. The first test
// switches the card with the kShowTeskaCueCard option, where -1 shows it and 0 hides it. It checks
// the caption, the layout key, a 70 by 2 grid, the rows Home and End land on, the active window's
// help topic, and that closing the child by hand writes 0 back to the option. The second test
// loads a two-line Main subroutine and starts a run from the run menu. The card must move to the
// bottom of the MDI stacking order during the run and back to the top when the run ends.
class TeskaCueCardViewTest : public QObject {
  Q_OBJECT

 private slots:
  void optionShowsTheCardAndClosingTurnsItOff();
  void runSendsTheCardBackAndBringsItForward();
};

namespace {

// Returns null when the card has no MDI child or its widget is not a CueCardView.
ui::CueCardView* ViewOf(ui::MainWindow& w, core::WindowModel& card) {
  ui::MdiChild* child = w.ChildOf(card);
  return child ? qobject_cast<ui::CueCardView*>(child->widget()) : nullptr;
}

// Fields are stored in order from Field(1), and no Text is set on the line.
language::StatementLine Line(language::Stmt statement, std::initializer_list<std::string> fields) {
  language::StatementLine line;
  line.Statement = static_cast<std::int16_t>(statement);
  int n = 1;
  for (const std::string& f : fields) line.Field(n++) = f;
  return line;
}

}  // namespace

void TeskaCueCardViewTest::optionShowsTheCardAndClosingTurnsItOff() {
  testing::TempFolder dir;
  auto w = testing::StartDesktop(dir);
  QVERIFY(w);
  core::Workcell& cell = w->Cell();
  core::CueCard& card = w->CueCards().Teska();
  cell.Options[core::option::kShowTeskaCueCard] = 0;
  // SyncCueCards applies the option at once, so the test starts from an unloaded card whatever the
  // defaults were.
  w->SyncCueCards();
  QVERIFY(!card.Loaded());

  w->Commands().OptionsMenu(core::option::kShowTeskaCueCard);
  QCOMPARE(cell.Options[core::option::kShowTeskaCueCard], std::int16_t{-1});
  QVERIFY(card.Loaded());
  ui::MdiChild* child = w->ChildOf(card);
  QVERIFY(child);
  QCOMPARE(child->windowTitle(), QStringLiteral("Teska Cue Card"));
  QCOMPARE(child->LayoutKey, QStringLiteral("TeskaCue"));
  ui::CueCardView* view = ViewOf(*w, card);
  QVERIFY(view);
  QCOMPARE(view->model()->rowCount(), 70);
  QCOMPARE(view->model()->columnCount(), 2);
  QCOMPARE(view->model()->index(0, 1).data().toString(), QStringLiteral("Computer Controlled Devices"));
  QCOMPARE(view->model()->index(35, 0).data().toString(), QStringLiteral("CO"));

  // Home goes to the first statement; a heading row keeps the help topic.
  w->FocusWindow(card);
  QTRY_COMPARE(w->ActiveChild(), child);
  view->setFocus();
  QTest::keyClick(view, Qt::Key_End);
  // CurrentRow counts from 1 while model indices count from 0. End gives row 70 of the 70 rows,
  // Home gives row 2 rather than the heading in row 1, and model index 15 is row 16.
  QCOMPARE(card.CurrentRow(), 70);
  QCOMPARE(w->HelpTopicOfActiveWindow(), std::optional<int>(48));
  QTest::keyClick(view, Qt::Key_Home);
  QCOMPARE(card.CurrentRow(), 2);
  QCOMPARE(w->HelpTopicOfActiveWindow(), std::optional<int>(5));
  view->setCurrentIndex(view->model()->index(15, 0));  // "Peripherals"
  QCOMPARE(card.CurrentRow(), 16);
  QCOMPARE(w->HelpTopicOfActiveWindow(), std::optional<int>(5));

  // The item off closes it; closed by hand it turns the item off.
  w->Commands().OptionsMenu(core::option::kShowTeskaCueCard);
  QVERIFY(!card.Loaded());
  w->Commands().OptionsMenu(core::option::kShowTeskaCueCard);
  QVERIFY(card.Loaded());
  // Closing by hand turns the option off at once, but the card unloads later, hence QTRY_VERIFY.
  w->ChildOf(card)->close();
  QCOMPARE(cell.Options[core::option::kShowTeskaCueCard], std::int16_t{0});
  QTRY_VERIFY(!card.Loaded());
  QVERIFY(w->ChildOf(card) == nullptr);
  // Cleared so that the desktop ends the test with the project unmodified.
  cell.ProjectModified = false;
}

void TeskaCueCardViewTest::runSendsTheCardBackAndBringsItForward() {
  testing::TempFolder dir;
  auto w = testing::StartDesktop(dir);
  QVERIFY(w);
  core::Workcell& cell = w->Cell();
  cell.Options[core::option::kShowTeskaCueCard] = -1;
  w->SyncCueCards();
  core::CueCard& card = w->CueCards().Teska();
  ui::MdiChild* cardChild = w->ChildOf(card);
  QVERIFY(cardChild);
  // The Wait line keeps the run going until run->End stops it, so the stacking order can be
  // checked in between.
  static_cast<language::SubroutineEditor&>(*cell.SubroutineWindows[0])
      .SetLines({Line(language::Stmt::SetFlag, {"1"}), Line(language::Stmt::Wait, {"60"})});
  // Raising the card first makes it the last, topmost entry in StackingOrder, so its move to the
  // first position can only come from the run.
  cardChild->raise();
  QCOMPARE(w->Mdi()->subWindowList(QMdiArea::StackingOrder).last(), cardChild);

  ui::RunController* run = w->Runs();
  std::unique_ptr<QMenu> runMenu(ui::CreateRunMenu(*run));
  // The run menu's first action starts the run; the card may move to the back only after events
  // are processed, hence QTRY_COMPARE.
  runMenu->actions().at(0)->trigger();
  QVERIFY(run->Window());
  QTRY_COMPARE(w->Mdi()->subWindowList(QMdiArea::StackingOrder).first(), cardChild);
  run->End();
  QVERIFY(!run->Window());
  // Once End returns, the run window is gone and the card is topmost again without waiting.
  QCOMPARE(w->Mdi()->subWindowList(QMdiArea::StackingOrder).last(), cardChild);
  cell.ProjectModified = false;
}

QTEST_MAIN(TeskaCueCardViewTest)
#include "TeskaCueCardViewTest.moc"
