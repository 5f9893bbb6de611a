// The execution window and the run controller: a program with a loop, a
// counter and a parallel subroutine runs offline in MDI windows, with the
// captions, buttons, menus and grid styles a user sees.
#include "ui/execution/ExecutionWindow.h"

#include <QAction>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>
#include <deque>

#include "core/Clock.h"
#include "core/DeviceKinds.h"
#include "core/Prompts.h"
#include "core/Workcell.h"
#include "language/StatementTable.h"
#include "language/SubroutineEditor.h"
#include "session/DomainWindows.h"
#include "support/TempFolder.h"
#include "ui/MainWindow.h"
#include "ui/MdiChild.h"
#include "ui/TickGate.h"
#include "ui/execution/GridStyles.h"
#include "ui/execution/RunController.h"
#include "ui/language/SubroutineView.h"

using namespace teska;

namespace {

QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Answers questions from a script; anything unexpected is kept for the test to fail on.
class ScriptPrompts : public core::Prompts {
 public:
  struct Step {
    QString Text;
    core::Answer Reply;
  };
  std::deque<Step> Script;
  QStringList Titles, Errors, Unexpected;

  void Expect(QString text, core::Answer reply) { Script.push_back({std::move(text), reply}); }

  core::Answer MessageBox(std::string_view text, std::string_view title, core::MsgButtons,
                          core::MsgIcon) override {
    Titles << Q(title);
    if (Script.empty() || !Q(text).contains(Script.front().Text)) {
      Unexpected << Q(text);
      return core::Answer::No;
    }
    const core::Answer reply = Script.front().Reply;
    Script.pop_front();
    return reply;
  }
  std::optional<std::string> InputBox(std::string_view, std::string_view, std::string_view) override {
    return {};
  }
  std::optional<std::string> OpenFile(const core::FileDialogRequest&) override { return {}; }
  std::optional<std::string> SaveFile(const core::FileDialogRequest&) override { return {}; }
  void ErrorWindow(std::string_view text, int) override { Errors << Q(text); }
};

// A line as the entry dialog leaves it: fields and the text the grid shows.
language::StatementLine Line(language::Stmt statement, std::vector<std::string> fields,
                             std::vector<std::string> shown = {}) {
  language::StatementLine line;
  line.Statement = language::StatementIndex(statement);
  for (std::size_t i = 0; i < fields.size() && i < 5; ++i) line.Field(static_cast<int>(i) + 1) = fields[i];
  shown.resize(5);
  line.Text = language::RenderStatement(language::Statements(), line.Statement, fields, shown);
  return line;
}

}  // namespace

class ExecutionWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void offlineRunShowsItsStateInCaptionsAndGrids();
  void singleStepAnsweredNoEndsTheRunAndClosesTheWindow();
  void failedCheckShowsTheErrorWindowAndNoExecutionWindow();
  void onlineRunStopsThroughEscapeButNeverThroughClosing();
  void menusReachTheOtherWindows();
  void attachedToTheMainWindow();

 private:
  language::SubroutineEditor& Editor(std::size_t slot) {
    return static_cast<language::SubroutineEditor&>(*m_cell->SubroutineWindows.at(slot));
  }
  int AddSubroutine(const std::string& name, std::vector<language::StatementLine> lines);
  void InstallCorvin();
  // Main: counter 1 counts three rounds of a FOr loop after starting Worker,
  // which waits 5 s, sets flag 1 and waits another minute.
  void LoadProgram();
  // The MDI windows of the subroutines, each over its grid.
  void ShowWindows();
  ui::MdiChild* Child(std::size_t slot) const { return m_children.at(slot); }
  ui::SubroutineView* Grid(std::size_t slot) const {
    return static_cast<ui::SubroutineView*>(Child(slot)->widget());
  }
  QString Caption(std::size_t slot) const { return Child(slot)->windowTitle(); }
  // Ticks until Main has run past its last line.
  void RunMainToItsEnd();
  void SaveScreenshot(const QString& path);

  ScriptPrompts m_prompts;
  core::FakeClock m_clock{36000.0};
  std::unique_ptr<core::Workcell> m_cell;
  std::unique_ptr<QMainWindow> m_main;
  QMdiArea* m_mdi = nullptr;
  std::vector<ui::MdiChild*> m_children;
  std::unique_ptr<ui::TickGate> m_gate;
  language::StandaloneRunServices m_services;
  std::unique_ptr<language::Interpreter> m_interpreter;
  std::unique_ptr<ui::RunController> m_run;
  QList<int> m_optionItems;
};

void ExecutionWindowTest::init() {
  m_prompts = ScriptPrompts{};
  m_optionItems.clear();
  m_children.clear();
  core::WorkcellServices services;
  services.prompts = &m_prompts;
  m_cell = std::make_unique<core::Workcell>(services, session::DomainWindowFactory());
  m_cell->EnsureMainSubroutine();
  m_main = std::make_unique<QMainWindow>();
  m_mdi = new QMdiArea;
  m_main->setCentralWidget(m_mdi);
  m_main->resize(1200, 560);
  m_gate = std::make_unique<ui::TickGate>();
  ui::RunHost host;
  host.Parent = m_main.get();
  host.Mdi = m_mdi;
  host.Gate = m_gate.get();
  host.OptionsMenu = [this](int index) { m_optionItems << index; };
  m_interpreter = std::make_unique<language::Interpreter>(*m_cell, m_clock, m_services.All());
  m_run = std::make_unique<ui::RunController>(*m_interpreter, host);
}

void ExecutionWindowTest::cleanup() {
  QVERIFY2(m_prompts.Unexpected.isEmpty(), qPrintable(m_prompts.Unexpected.join(QLatin1String(" | "))));
  QVERIFY(m_prompts.Script.empty());
  m_run.reset();
  m_interpreter.reset();
  m_main.reset();
  m_gate.reset();
  m_cell.reset();
}

int ExecutionWindowTest::AddSubroutine(const std::string& name, std::vector<language::StatementLine> lines) {
  const std::size_t slot = m_cell->Subroutines.size();
  m_cell->ResizeSubroutines(slot + 1);
  m_cell->Subroutines[slot].InUse = -1;
  m_cell->Subroutines[slot].Name = name;
  m_cell->SubroutineWindows[slot]->Caption = name;
  Editor(slot).SetLines(std::move(lines));
  return static_cast<int>(slot);
}

// A robot that does not answer keeps the run offline.
void ExecutionWindowTest::InstallCorvin() {
  m_cell->PendingAddress = 0;
  int entry = -1;
  QVERIFY(m_cell->InstallDevice(core::kind::kCorvin, entry));
}

void ExecutionWindowTest::LoadProgram() {
  Editor(0).SetLines({
      Line(language::Stmt::ResetCounter, {"1"}),
      Line(language::Stmt::StartParallelSubroutine, {"Worker"}),
      Line(language::Stmt::For, {"A", "1", "3"}),
      Line(language::Stmt::Counter, {"1", "0", "1"}, {"", "PLUS", ""}),
      Line(language::Stmt::Next, {"A"}),
  });
  AddSubroutine("Worker", {Line(language::Stmt::Wait, {"5"}), Line(language::Stmt::SetFlag, {"1"}),
                           Line(language::Stmt::Wait, {"60"})});
}

void ExecutionWindowTest::ShowWindows() {
  for (std::size_t slot = 0; slot < m_cell->Subroutines.size(); ++slot) {
    auto* child =
        new ui::MdiChild(*m_cell->SubroutineWindows[slot],
                         ui::CreateSubroutineView(Editor(slot), *m_cell, nullptr), [] { return true; });
    m_mdi->addSubWindow(child);
    child->setGeometry(static_cast<int>(slot) * 410, static_cast<int>(slot) * 40, 400, 260);
    child->show();
    m_children.push_back(child);
  }
  m_main->show();
  QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
}

void ExecutionWindowTest::RunMainToItsEnd() {
  for (int i = 0; i < 50 && m_cell->Subroutines[0].RunState != 0; ++i) m_run->Tick();
  QCOMPARE(m_cell->Subroutines[0].RunState, 0);
}

void ExecutionWindowTest::offlineRunShowsItsStateInCaptionsAndGrids() {
  InstallCorvin();
  LoadProgram();
  ShowWindows();
  QSignalSpy started(m_run.get(), &ui::RunController::RunStarted);
  QSignalSpy ended(m_run.get(), &ui::RunController::RunEnded);

  QVERIFY(m_run->Start());
  QCOMPARE(started.count(), 1);
  QPointer<ui::ExecutionWindow> window = m_run->Window();
  QVERIFY(window && window->isVisible());
  QCOMPARE(window->windowTitle(), QStringLiteral("Teska Execution"));
  QCOMPARE(window->Tag(), QStringLiteral("0"));
  QVERIFY(window->isModal());
  QVERIFY(!(window->windowFlags() & Qt::WindowCloseButtonHint));
  QCOMPARE(window->EndButton()->text(), QStringLiteral("End"));
  QCOMPARE(window->PauseButton()->text(), QStringLiteral("Pause"));
  QCOMPARE(window->EmergencyStopButton()->text(), QStringLiteral("Emergency Stop"));
  QVERIFY(window->EmergencyStopButton()->isDefault());
  QVERIFY(!window->EmergencyStopButton()->isEnabled());  // offline
  QCOMPARE(Caption(0), QStringLiteral("Main - Executing Offline"));
  QCOMPARE(Caption(1), QStringLiteral("Worker"));
  // The timer waits for the window's first activation.
  QTRY_VERIFY(m_run->TimerActive());

  // Another modal window holds the run; its own window does not.
  {
    QMessageBox box(QMessageBox::Information, QStringLiteral("TESKA"), QStringLiteral("held"));
    box.setWindowModality(Qt::ApplicationModal);
    box.show();
    QVERIFY(!m_run->Tick());
  }
  QVERIFY(m_run->Tick());
  // Main starts Worker on its second line; Worker waits.
  for (int i = 0; i < 5 && m_cell->Subroutines[1].RunState == 0; ++i) m_run->Tick();
  QCOMPARE(Caption(1), QStringLiteral("Worker - Executing Offline"));

  // While both run, the running grids highlight their whole current row in
  // the NOW colours.
  const ui::RowStyle now = ui::StyleFor(*m_cell, language::GridStyle::Running, true);
  QCOMPARE(Grid(1)->palette().color(QPalette::Highlight), now.Background);
  QCOMPARE(Grid(1)->selectionModel()->selectedRows().size(), 1);
  QCOMPARE(Grid(1)->currentIndex().row(), 0);
  const testing::TempFolder shots;
  SaveScreenshot(QString::fromStdString(shots.File("execution.png").string()));

  RunMainToItsEnd();
  QCOMPARE(Caption(0), QStringLiteral("Main"));
  QCOMPARE(m_run->Interpreter().Tables().Counters[1].Value, 3);
  QCOMPARE(Grid(0)->palette().color(QPalette::Highlight),
           ui::StyleFor(*m_cell, language::GridStyle::Idle, true).Background);
  QCOMPARE(Caption(1), QStringLiteral("Worker - Executing Offline"));

  // Pause holds the wait even when its time has passed; Continue lets it end.
  QTest::mouseClick(window->PauseButton(), Qt::LeftButton);
  QCOMPARE(window->PauseButton()->text(), QStringLiteral("Continue"));
  QCOMPARE(Caption(1), QStringLiteral("Worker - Paused"));
  QVERIFY(!m_run->TimerActive());
  m_clock.Advance(10.0);
  m_run->Tick();
  QCOMPARE(m_run->Interpreter().CurrentLine(1), 1);
  QTest::mouseClick(window->PauseButton(), Qt::LeftButton);
  QCOMPARE(window->PauseButton()->text(), QStringLiteral("Pause"));
  QCOMPARE(Caption(1), QStringLiteral("Worker - Executing Offline"));
  QVERIFY(m_run->TimerActive());
  QTRY_COMPARE(m_run->Interpreter().Tables().Flags[1].Value, -1);

  // End closes the window; every caption is the subroutine's name again and
  // the current subroutine's grid shows the selected style.
  QTest::mouseClick(window->EndButton(), Qt::LeftButton);
  QCOMPARE(ended.count(), 1);
  QVERIFY(!m_run->Interpreter().Running());
  QVERIFY(!m_run->Window());
  QTRY_VERIFY(window.isNull());
  QCOMPARE(Caption(0), QStringLiteral("Main"));
  QCOMPARE(Caption(1), QStringLiteral("Worker"));
  QCOMPARE(Grid(0)->palette().color(QPalette::Highlight),
           ui::StyleFor(*m_cell, language::GridStyle::Selected, true).Background);
  QVERIFY(!m_run->Tick());

  // Outside a run the active subroutine window shows the selected style, the
  // others none.
  m_mdi->setActiveSubWindow(Child(1));
  QCOMPARE(Grid(1)->palette().color(QPalette::Highlight),
           ui::StyleFor(*m_cell, language::GridStyle::Selected, true).Background);
  QCOMPARE(Grid(0)->palette().color(QPalette::Highlight),
           ui::StyleFor(*m_cell, language::GridStyle::Idle, true).Background);

  // The three styles differ where they matter: the current row.
  const auto idle = ui::StyleFor(*m_cell, language::GridStyle::Idle, true).Background;
  const auto selected = ui::StyleFor(*m_cell, language::GridStyle::Selected, true).Background;
  QVERIFY(idle != now.Background && idle != selected && now.Background != selected);
}

void ExecutionWindowTest::singleStepAnsweredNoEndsTheRunAndClosesTheWindow() {
  InstallCorvin();
  LoadProgram();
  ShowWindows();
  m_prompts.Expect(QStringLiteral("Execute next line"), core::Answer::No);
  QVERIFY(m_run->Start(true));
  QPointer<ui::ExecutionWindow> window = m_run->Window();
  QTRY_VERIFY(m_run->TimerActive());
  // The question comes from the first tick; the run ends at a tick without a
  // running subroutine, inside the timer's own handler.
  QTRY_VERIFY(window.isNull());
  QCOMPARE(m_prompts.Titles, QStringList{QStringLiteral("Single Step Execution")});
  QVERIFY(!m_run->Interpreter().Running());
  QCOMPARE(Caption(0), QStringLiteral("Main"));
}

void ExecutionWindowTest::failedCheckShowsTheErrorWindowAndNoExecutionWindow() {
  Editor(0).SetLines({Line(language::Stmt::ResetCounter, {"1"}), Line(language::Stmt::For, {"A", "1", "3"}),
                      Line(language::Stmt::Counter, {"1", "0", "1"}, {"", "PLUS", ""})});
  AddSubroutine("Worker", {Line(language::Stmt::SetFlag, {"1"})});
  ShowWindows();
  m_mdi->setActiveSubWindow(Child(1));
  QSignalSpy failed(m_run.get(), &ui::RunController::CheckFailedAt);

  QVERIFY(!m_run->Start());
  QCOMPARE(m_prompts.Errors, QStringList{QStringLiteral("For without Next")});
  QVERIFY(!m_run->Window());
  QCOMPARE(failed.count(), 1);
  QCOMPARE(failed.first().at(0).toInt(), 0);
  QCOMPARE(failed.first().at(1).toInt(), 2);
  // Main's window comes forward with the failing line selected.
  QCOMPARE(m_mdi->activeSubWindow(), Child(0));
  QCOMPARE(Grid(0)->currentIndex().row(), 1);
  QCOMPARE(Grid(0)->palette().color(QPalette::Highlight),
           ui::StyleFor(*m_cell, language::GridStyle::Selected, true).Background);
  QCOMPARE(Caption(0), QStringLiteral("Main"));
  QVERIFY(!m_run->Tick());
}

void ExecutionWindowTest::onlineRunStopsThroughEscapeButNeverThroughClosing() {
  // A cell without robots and CNC machines runs online without asking.
  LoadProgram();
  ShowWindows();
  QVERIFY(m_run->Start());
  QPointer<ui::ExecutionWindow> window = m_run->Window();
  QCOMPARE(Caption(0), QStringLiteral("Main - Executing Online"));
  QVERIFY(window->EmergencyStopButton()->isEnabled());

  // No close box: a close request changes nothing.
  window->close();
  QVERIFY(window->isVisible());
  QVERIFY(m_run->Interpreter().Running());

  // Escape reaches Emergency Stop, which asks whether to go on.
  m_prompts.Expect(QStringLiteral("Emergency stop, Continue execution?"), core::Answer::Yes);
  QTest::keyClick(window.data(), Qt::Key_Escape);
  QVERIFY(m_prompts.Script.empty());
  QVERIFY(window->isVisible());
  QVERIFY(m_run->Interpreter().Running());

  m_prompts.Expect(QStringLiteral("Emergency stop, Continue execution?"), core::Answer::No);
  QTest::keyClick(window.data(), Qt::Key_Escape);
  QVERIFY(!m_run->Interpreter().Running());
  QTRY_VERIFY(window.isNull());
  QCOMPARE(Caption(0), QStringLiteral("Main"));
}

void ExecutionWindowTest::menusReachTheOtherWindows() {
  InstallCorvin();
  LoadProgram();
  ShowWindows();
  QVERIFY(m_run->Start());
  ui::ExecutionWindow* window = m_run->Window();
  QTRY_VERIFY(window->FirstActivationDone());

  QStringList options;
  for (QAction* item : window->OptionsMenu()->actions()) options << item->text();
  QCOMPARE(options, (QStringList{"Show Device &Graphics", "Show &Workcell Status", "Show Teska Cue Card",
                                 "Show CNC Mill Cue Card", "Show CNC Lathe Cue Card"}));
  window->OptionsMenu()->actions().at(1)->trigger();
  QCOMPARE(m_optionItems, QList<int>{1});

  // Window menu: Show All, Arrange, the Show Robot and Show Teska lists, and
  // the trace item, disabled without a trace window.
  QMenu* menu = window->WindowMenu();
  const QList<QAction*> items = menu->actions();
  QStringList captions;
  for (QAction* item : items) captions << item->text();
  QCOMPARE(captions,
           (QStringList{"&Show All", "&Arrange", "Show &Robot", "Show &Teska", "Show Teska Trace"}));
  emit menu->aboutToShow();
  QVERIFY(!items.at(4)->isEnabled());
  QStringList robots, subroutines;
  for (QAction* item : items.at(2)->menu()->actions()) robots << item->text();
  for (QAction* item : items.at(3)->menu()->actions()) subroutines << item->text();
  QCOMPARE(robots, QStringList{QStringLiteral("&1 CORVIN")});
  QCOMPARE(subroutines, (QStringList{"Main &1", "Worker &2"}));
  QCOMPARE(ui::ShowTeskaCaption(10, "Feed"), QStringLiteral("Feed &B"));

  // Show Teska brings the subroutine's window to the front.
  m_mdi->setActiveSubWindow(Child(1));
  items.at(3)->menu()->actions().at(0)->trigger();
  QCOMPARE(m_mdi->subWindowList(QMdiArea::StackingOrder).last(), Child(0));
  m_run->End();
}

// The desktop's wiring: the main window's gate ticks the run, its Options
// handler takes the execution window's items, its MDI children show the run.
void ExecutionWindowTest::attachedToTheMainWindow() {
  testing::TempFolder dir;
  ui::StartOptions options;
  options.ProgramFolder = dir.Path();
  ui::MainWindow main(options);
  main.resize(1000, 700);
  main.show();
  QVERIFY(QTest::qWaitFor([&] { return main.FirstActivationDone(); }, 5000));
  ui::RunController* run = main.Runs();
  core::Workcell& cell = main.Cell();
  static_cast<language::SubroutineEditor&>(*cell.SubroutineWindows[0])
      .SetLines({Line(language::Stmt::SetFlag, {"1"}), Line(language::Stmt::Wait, {"60"})});
  ui::MdiChild* mainChild = main.ChildOf(*cell.SubroutineWindows[0]);
  QVERIFY(mainChild);

  // Run › "&Start" of a subroutine window.
  std::unique_ptr<QMenu> runMenu(ui::CreateRunMenu(*run));
  QCOMPARE(runMenu->actions().at(0)->text(), QStringLiteral("&Start"));
  QCOMPARE(runMenu->actions().at(1)->shortcut(), QKeySequence(Qt::Key_F8));
  runMenu->actions().at(0)->trigger();
  QVERIFY(run->Window());
  QCOMPARE(run->Interpreter().ExecutionMode(), 1);
  QCOMPARE(run->Window()->parentWidget(), &main);
  QCOMPARE(QApplication::activeModalWidget(), run->Window());
  QCOMPARE(mainChild->windowTitle(), QStringLiteral("Main - Executing Online"));
  QTRY_COMPARE(run->Interpreter().Tables().Flags[1].Value, -1);
  const std::int16_t statusShown = cell.Options[1];
  run->Window()->OptionsMenu()->actions().at(1)->trigger();
  QCOMPARE(cell.Options[1], statusShown != 0 ? 0 : -1);

  run->End();
  QCOMPARE(mainChild->windowTitle(), QStringLiteral("Main"));
  QVERIFY(!QApplication::activeModalWidget());
}

// The main window with the execution window over it, drawn as the window
// system would place it (offscreen windows have no frames: the caption is
// drawn as a title strip).
void ExecutionWindowTest::SaveScreenshot(const QString& path) {
  ui::ExecutionWindow* window = m_run->Window();
  QPixmap shot = m_main->grab();
  QPainter painter(&shot);
  const QPixmap content = window->grab();
  const int title = 24;
  const QPoint at = m_main->mapFromGlobal(window->pos());
  const QRect frame(at.x() - 1, at.y() - title - 1, content.width() + 2, content.height() + title + 2);
  painter.fillRect(frame, QColor(0x00, 0x40, 0x80));
  painter.setPen(Qt::white);
  painter.drawText(frame.adjusted(8, 0, 0, -content.height() - 2), Qt::AlignVCenter, window->windowTitle());
  painter.drawPixmap(at, content);
  painter.end();
  QVERIFY(shot.save(path));
}

QTEST_MAIN(ExecutionWindowTest)
#include "ExecutionWindowTest.moc"
