// The shared menus as the main window shows them, the Next Device and Next
// Subroutine cycling, context help and the closing rules.
#include <QAbstractItemView>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTextBrowser>
#include <QtTest>

#include "core/DeviceKinds.h"
#include "core/IniFile.h"
#include "language/SubroutineEditor.h"
#include "platform/HelpBrowser.h"
#include "support/ModalAnswers.h"
#include "support/StartDesktop.h"
#include "support/TempFolder.h"
#include "ui/MainWindow.h"
#include "ui/MdiChild.h"
#include "ui/MenuCommands.h"
#include "ui/WindowMenuBar.h"

using namespace teska;

// Starts a desktop with the help folder from the source tree and checks the shared menu bar as
// different windows take focus. The bar's menus and their items change with the focused window and
// with the number of installed devices. The File menu must read the same each time a window is
// revisited. Next Device and Ctrl+W cycle through the robot windows and the subroutines in use,
// wrapping from last to first. Context help turns the grid's current statement into a help topic,
// and the error window's help button opens a non-modal help browser over it. Closing rules refuse
// some windows and ask before deleting a subroutine.
class WindowMenusViewTest : public QObject {
  Q_OBJECT

 private slots:
  void menuBarFollowsTheActiveWindow();
  void fileMenuIsTheSameOnEveryVisit();
  void nextDeviceAndNextSubroutineCycle();
  void helpOpensTheStatementTopic();
  void closingRules();
};

namespace {

// TESKA_SOURCE_DIR must be a string literal so that it joins the suffix at compile time; the path
// points into the source tree.
QString HelpFolder() { return QStringLiteral(TESKA_SOURCE_DIR "/data/help"); }

std::unique_ptr<ui::MainWindow> Start(const testing::TempFolder& dir) {
  return testing::StartDesktop(dir, {HelpFolder()});
}

// Only visible actions count, so the list matches the bar the user sees.
QStringList Titles(QMenuBar* bar) {
  QStringList titles;
  for (QAction* a : bar->actions())
    if (a->isVisible()) titles << a->text();
  return titles;
}

// Hidden actions and separators are dropped, leaving the item texts in menu order.
QStringList VisibleTexts(QMenu* menu) {
  QStringList texts;
  for (QAction* a : menu->actions())
    if (a->isVisible() && !a->isSeparator()) texts << a->text();
  return texts;
}

// Installs a device of kind k at address 0 and returns its entry index, or -1 if InstallDevice
// leaves the entry unset.
int Install(core::Workcell& cell, std::int16_t k) {
  int entry = -1;
  cell.PendingAddress = 0;
  cell.InstallDevice(k, entry);
  return entry;
}

}  // namespace

void WindowMenusViewTest::menuBarFollowsTheActiveWindow() {
  testing::TempFolder dir;
  auto w = Start(dir);
  QVERIFY(w);
  QCOMPARE(Titles(w->menuBar()), (QStringList{"&File", "&Cell", "&Window", "&Options", "&Help"}));
  QMenu* help = w->MenuBar().FindMenu(QStringLiteral("&Help"));
  QVERIFY(help);
  QVERIFY(VisibleTexts(help).contains(QStringLiteral("&About Teska4...")));

  // One device: its name straight in the Window menu; two: the Devices sub-menu.
  Install(w->Cell(), core::kind::kCorvin);
  QTest::qWait(20);
  QMenu* window = w->MenuBar().FindMenu(QStringLiteral("&Window"));
  QVERIFY(window);
  // With one device, its name sits straight in the menu between Arrange and the Main subroutine. A
  // second device replaces the name with the Devices sub-menu, numbered &1 and &2 in install
  // order.
  QCOMPARE(VisibleTexts(window), (QStringList{"&Arrange", "CORVIN", "&Teska - Main", "&Cell Definition"}));
  Install(w->Cell(), core::kind::kQuarnMill);
  QTest::qWait(20);
  window = w->MenuBar().FindMenu(QStringLiteral("&Window"));
  QCOMPARE(VisibleTexts(window), (QStringList{"&Arrange", "&Devices", "&Teska - Main", "&Cell Definition"}));
  // kDevices indexes the full action list, which includes hidden actions and separators, not the
  // visible texts.
  QMenu* devices = window->actions()[core::menu::kDevices]->menu();
  QVERIFY(devices);
  QCOMPARE(VisibleTexts(devices), (QStringList{"&1 CORVIN", "&2 QUARN MILL", "&Next Device"}));

  // The mill's window carries the CNC items and "&About Teska3...".
  w->FocusWindow(*w->Cell().CncWindows[0]);
  QTest::qWait(20);
  QMenu* options = w->MenuBar().FindMenu(QStringLiteral("&Options"));
  QVERIFY(VisibleTexts(options).contains(QStringLiteral("&Control Panel")));
  QVERIFY(VisibleTexts(w->MenuBar().FindMenu(QStringLiteral("&Help")))
              .contains(QStringLiteral("&About Teska3...")));
  QMenu* file = w->MenuBar().FindMenu(QStringLiteral("&File"));
  QVERIFY(VisibleTexts(file).contains(QStringLiteral("&Load QUARN MILL...")));
  QVERIFY(VisibleTexts(file).contains(QStringLiteral("&Import...")));

  // Opening the Options menu ticks the switches from Options.
  w->Cell().Options[core::option::kShowWorkcellStatus] = 0;
  w->Cell().Options[core::option::kShowDeviceGraphics] = 0;
  w->Cell().Options[core::option::kAutosizeFonts] = -1;
  emit options->aboutToShow();
  QVERIFY(!options->actions()[core::option::kShowWorkcellStatus]->isChecked());
  QVERIFY(options->actions()[core::option::kAutosizeFonts]->isChecked());
  QVERIFY(!options->actions()[core::option::kShowDeviceGraphics]->isChecked());
  QVERIFY(options->actions()[core::option::kShowDeviceGraphics]->isEnabled());  // the cell holds a robot

  // The control panel of a machine that does not answer.
  testing::ModalAnswers answers;
  answers.Expect(QStringLiteral("QUARN MILL is not connected"), QStringLiteral("OK"));
  w->Commands().OptionsMenu(core::menu::kControlPanel);
  QVERIFY(answers.Done());
}

namespace {

// The shown items of a menu with "|" for a shown separator; a separator that
// carries a text shows as "|" plus that text.
QString Shown(QMenu* menu) {
  // A visible separator with no text gives "|", so the File menu below reads "...Save Project
  // &As... | &Print...".
  QStringList items;
  for (QAction* a : menu->actions()) {
    if (!a->isVisible()) continue;
    items << (a->isSeparator() ? QStringLiteral("|") + a->text() : a->text());
  }
  return items.join(QLatin1Char(' '));
}

}  // namespace

void WindowMenusViewTest::fileMenuIsTheSameOnEveryVisit() {
  testing::TempFolder dir;
  auto w = Start(dir);
  QVERIFY(w);
  // Focuses the window, lets the menu bar rebuild for it, and returns its File menu as one string.
  auto fileOf = [&](core::WindowModel& window) {
    w->FocusWindow(window);
    QTest::qWait(20);
    return Shown(w->MenuBar().FindMenu(QStringLiteral("&File")));
  };
  core::WindowModel& main = *w->Cell().SubroutineWindows[0];
  const QString first = fileOf(main);
  QCOMPARE(first, QStringLiteral("&New Project &Open Project... &Save Project Save Project &As... | &Print "
                                 "Printer se&tup... | Compare &with... &Colour... &Font... E&xit"));
  QVERIFY(fileOf(*w->Cell().CellDefinitionWindow).contains(QStringLiteral("&Load Cell Definition...")));
  // Comparing Main's menu after each visit to the cell definition shows that the cell-definition
  // items are hidden again and nothing is added twice.
  QCOMPARE(fileOf(main), first);
  QCOMPARE(fileOf(*w->Cell().CellDefinitionWindow),
           QStringLiteral("&New Project &Open Project... &Save Project Save Project &As... | &Load Cell "
                          "Definition... Sa&ve Cell Definition... Save Cell Definition &As... | &Print "
                          "Printer se&tup... | Compare &with... &Colour... &Font... E&xit"));
  QCOMPARE(fileOf(main), first);
}

void WindowMenusViewTest::nextDeviceAndNextSubroutineCycle() {
  testing::TempFolder dir;
  auto w = Start(dir);
  QVERIFY(w);
  core::Workcell& cell = w->Cell();
  w->Commands().NextDevice();  // no device: nothing to focus, and no endless search
  Install(cell, core::kind::kCorvin);
  Install(cell, core::kind::kOsprane);
  QTest::qWait(20);
  // NextDevice from the second robot window wraps to the first, and a second call goes back to the
  // second.
  w->FocusWindow(*cell.RobotWindows[1]);
  w->Commands().NextDevice();
  QCOMPARE(&w->ActiveChild()->Model(), cell.RobotWindows[0].get());  // from the last to the first
  w->Commands().NextDevice();
  QCOMPARE(&w->ActiveChild()->Model(), cell.RobotWindows[1].get());

  // Ctrl+W goes through the subroutines in use.
  cell.ResizeSubroutines(11);
  cell.Subroutines[10].InUse = -1;
  cell.Subroutines[10].Name = "Feed";
  cell.SubroutineWindows[10]->Caption = "Feed";
  cell.LoadWindow(*cell.SubroutineWindows[10]);
  w->FocusWindow(*cell.SubroutineWindows[0]);
  QTest::qWait(20);
  QMenu* subs = w->MenuBar().FindMenu(QStringLiteral("&Window"))->actions()[core::menu::kTeskaSubs]->menu();
  QCOMPARE(VisibleTexts(subs), (QStringList{"&1 Main", "&B Feed", "&Next Teska Subroutine"}));
  // Ctrl+W moves from Main to Feed and then wraps back to Main; QTRY waits for the focus change
  // each time.
  QTest::keyClick(w.get(), Qt::Key_W, Qt::ControlModifier);
  QTRY_COMPARE(&w->ActiveChild()->Model(), cell.SubroutineWindows[10].get());
  QTest::keyClick(w.get(), Qt::Key_W, Qt::ControlModifier);
  QTRY_COMPARE(&w->ActiveChild()->Model(), cell.SubroutineWindows[0].get());
}

void WindowMenusViewTest::helpOpensTheStatementTopic() {
  testing::TempFolder dir;
  auto w = Start(dir);
  QVERIFY(w);
  core::Workcell& cell = w->Cell();
  // A dynamic_cast on a reference throws std::bad_cast if window 0 is not a SubroutineEditor.
  auto& editor = dynamic_cast<language::SubroutineEditor&>(*cell.SubroutineWindows[0]);
  language::StatementLine line;
  line.Statement = language::StatementIndex(language::Stmt::GaugeWidth);
  line.Text = "Gauge Width 1";
  line.Field1 = "1";
  editor.SetLines({line, language::StatementLine{}});
  w->FocusWindow(editor);
  auto* grid = qobject_cast<QAbstractItemView*>(w->ChildOf(editor)->widget());
  QVERIFY(grid);
  // With the Gauge Width line current, the active window reports that statement's index as its
  // topic. ShowContextHelp then opens topic 21, whose text holds the statement's syntax.
  grid->setCurrentIndex(grid->model()->index(0, 1));
  QCOMPARE(w->HelpTopicOfActiveWindow(),
           std::optional<int>(language::StatementIndex(language::Stmt::GaugeWidth)));
  w->ShowContextHelp();
  QCOMPARE(w->Help().CurrentTopic(), 21);
  QVERIFY(w->Help().TopicFound());
  QVERIFY(w->Help().Browser()->toPlainText().contains(QStringLiteral("Gauge Width <n02>")));

  // The error window's "&HELP" opens the statement it reports on. Help is no
  // modal window: it stands over the error window, takes clicks and keys
  // while that window waits (as the window system delivers them), and closes
  // with Escape.
  platform::HelpBrowser& help = w->Help();
  help.close();
  testing::ModalAnswers answers;
  answers.Expect(QStringLiteral("Range 1 To 99"), QStringLiteral("&HELP"));
  QWidget* errorWindow = nullptr;
  int topicShown = 0, topicAfterClick = 0;
  bool looked = false, modal = true, closedByEscape = false;
  QPoint errorCentre;
  QRect helpFrame;
  // ErrorWindow returns only after it is answered, so every check on the help browser runs inside
  // a 20 ms timer. The looked flag limits the body to the first tick on which help is visible.
  QTimer look;
  look.setInterval(20);
  connect(&look, &QTimer::timeout, this, [&] {
    if (looked || !help.isVisible()) return;
    looked = true;
    errorWindow = QApplication::activeModalWidget();
    // The flag is set if help has any modality or is itself the active modal widget, and the test
    // needs it false.
    modal = help.windowModality() != Qt::NonModal || errorWindow == &help;
    topicShown = help.CurrentTopic();
    errorCentre = errorWindow ? errorWindow->frameGeometry().center() : QPoint();
    helpFrame = help.frameGeometry();
    auto* contents = help.findChild<QPushButton*>();
    // Clicks the first QPushButton in help at its centre, mapped into help's coordinates and sent
    // through its window handle; the topic then reads kContentsTopic.
    QTest::mouseClick(help.windowHandle(), Qt::LeftButton, {},
                      contents->mapTo(&help, contents->rect().center()));
    topicAfterClick = help.CurrentTopic();
    QTest::keyClick(help.windowHandle(), Qt::Key_Escape);
    closedByEscape = !help.isVisible();
    // Only after Escape has closed help is the second answer queued. That answer presses &OK and
    // lets ErrorWindow return.
    answers.Expect(QStringLiteral("Range 1 To 99"), QStringLiteral("&OK"));
  });
  look.start();
  // 29 is the topic the error window hands to help, which topicShown must match.
  w->Prompts().ErrorWindow("Range 1 To 99", 29);
  QVERIFY(answers.Done());
  QVERIFY(looked);
  QCOMPARE(topicShown, 29);
  QVERIFY(errorWindow && errorWindow != &help);
  QVERIFY(!modal);
  QVERIFY(helpFrame.contains(errorCentre));  // over the window it was opened from
  QCOMPARE(topicAfterClick, int(platform::HelpBrowser::kContentsTopic));
  QVERIFY(closedByEscape);
  QVERIFY(help.findChild<QPushButton*>(QStringLiteral("Close")));

  // The Help menu's numbered topics, and a topic that does not exist.
  w->Commands().HelpMenu(core::menu::kCommandSummary);
  QCOMPARE(w->Help().CurrentTopic(), 600);
  w->Commands().HelpMenu(core::menu::kLearningTeska);
  QCOMPARE(w->Help().CurrentTopic(), 500);
  QVERIFY(w->Help().TopicFound());
  w->Help().ShowTopic(4242);
  QVERIFY(!w->Help().TopicFound());
  QVERIFY(w->Help().Browser()->toPlainText().contains(QStringLiteral("no help for topic 4242")));
  // Every topic from 0 to 62 must be found in the help folder, and a failure reports the topic
  // number.
  for (int topic = 0; topic <= 62; ++topic) {
    w->Help().ShowTopic(topic);
    QVERIFY2(w->Help().TopicFound(), qPrintable(QString::number(topic)));
  }
}

void WindowMenusViewTest::closingRules() {
  testing::TempFolder dir;
  auto w = Start(dir);
  QVERIFY(w);
  core::Workcell& cell = w->Cell();
  cell.ResizeSubroutines(2);
  cell.Subroutines[1].InUse = -1;
  cell.Subroutines[1].Name = "Feed";
  cell.LoadWindow(*cell.SubroutineWindows[1]);
  const int corvin = Install(cell, core::kind::kCorvin);

  testing::ModalAnswers answers;
  // Answers are matched in order. The cell definition and the device window each refuse to close
  // with a message. The first question about deleting Feed is answered No and the second Yes.
  answers.Expect(QStringLiteral("Cell Definition window can't be deleted"), QStringLiteral("OK"))
      .Expect(QStringLiteral("Use CELL menu to delete CORVIN"), QStringLiteral("OK"))
      .Expect(QStringLiteral("Are you sure that you want to delete Feed"), QStringLiteral("&No"))
      .Expect(QStringLiteral("Are you sure that you want to delete Feed"), QStringLiteral("&Yes"));
  w->ChildOf(*cell.CellDefinitionWindow)->close();
  QVERIFY(w->ChildOf(*cell.CellDefinitionWindow));
  w->ChildOf(*cell.DeviceWindow(corvin))->close();
  QVERIFY(w->ChildOf(*cell.DeviceWindow(corvin)));
  w->ChildOf(*cell.SubroutineWindows[1])->close();
  QTest::qWait(20);
  // After No the subroutine stays in use (-1); after Yes, InUse becomes 0 and its child is gone.
  QCOMPARE(cell.Subroutines[1].InUse, std::int16_t{-1});
  w->ChildOf(*cell.SubroutineWindows[1])->close();
  QTRY_COMPARE(cell.Subroutines[1].InUse, std::int16_t{0});
  QVERIFY(!w->ChildOf(*cell.SubroutineWindows[1]));
  QTRY_COMPARE(&w->ActiveChild()->Model(), cell.SubroutineWindows[0].get());  // Main gets the focus
  QVERIFY(answers.Done());
}

QTEST_MAIN(WindowMenusViewTest)
#include "WindowMenusViewTest.moc"
