// The debugger on the desktop: F9 marks a breakpoint in a subroutine window,
// a run stops only that thread there, the watch window follows the values
// tick by tick and shows a forced flag releasing a wait, the executed lines
// end with their values, and the end of the run releases the force. With
// TESKA_SCREENSHOT_DIR set, a picture of the watch window during the run.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QTableWidget>
#include <QtTest>
#include <iostream>

#include "cell/ProjectFiles.h"
#include "core/BinaryIo.h"
#include "core/Prompts.h"
#include "core/Workcell.h"
#include "language/Interpreter.h"
#include "language/StatementTable.h"
#include "language/SubroutineEditor.h"
#include "session/DomainWindows.h"
#include "session/Session.h"
#include "support/TempFolder.h"
#include "ui/MainWindow.h"
#include "ui/MdiChild.h"
#include "ui/execution/ExecutionWindow.h"
#include "ui/execution/RunController.h"
#include "ui/execution/WatchWindow.h"

using namespace teska;

namespace {

language::StatementLine Line(language::Stmt statement, std::vector<std::string> fields,
                             std::vector<std::string> shown = {}) {
  language::StatementLine line;
  line.Statement = language::StatementIndex(statement);
  for (std::size_t i = 0; i < fields.size() && i < 5; ++i) line.Field(static_cast<int>(i) + 1) = fields[i];
  shown.resize(5);
  line.Text = language::RenderStatement(language::Statements(), line.Statement, fields, shown);
  return line;
}

QAction* Item(const QList<QMenu*>& menus, const QString& menu, const QString& item) {
  for (QMenu* m : menus) {
    if (m->title() != menu) continue;
    for (QAction* a : m->actions()) {
      if (a->text() == item) return a;
    }
  }
  return nullptr;
}

// An item of the Run menu of a subroutine window, once the main window's bar
// shows that window's own menus (its Edit menu names the subroutine).
QAction* RunItem(ui::MainWindow& main, const QString& subroutine, const QString& item) {
  QAction* found = nullptr;
  const bool shown = QTest::qWaitFor(
      [&] {
        QList<QMenu*> menus;
        for (QAction* a : main.menuBar()->actions()) {
          if (a->menu()) menus << a->menu();
        }
        if (!Item(menus, QStringLiteral("&Edit"), QStringLiteral("&Remove Teska Subroutine - ") + subroutine))
          return false;
        found = Item(menus, QStringLiteral("&Run"), item);
        return found != nullptr;
      },
      3000);
  return shown ? found : nullptr;
}

}  // namespace

class DebuggerViewTest : public QObject {
  Q_OBJECT

 private slots:
  void breakpointsWatchesAndForcesOnTheDesktop();
};

void DebuggerViewTest::breakpointsWatchesAndForcesOnTheDesktop() {
  testing::TempFolder dir;
  // Main counts on counter 1 and waits for flag 3; Worker counts on counter 5.
  const std::string project = dir.File("Debug.tsk").string();
  {
    core::HeadlessPrompts prompts(std::cerr);
    core::Workcell cell({.prompts = &prompts}, session::DomainWindowFactory());
    cell.NewCell();
    cell.OperatingLevel = 2;
    cell.EnsureMainSubroutine();
    cell.LoadWindow(*cell.CellDefinitionWindow);
    cell.ResizeSubroutines(2);
    cell.Subroutines[1].InUse = -1;
    cell.Subroutines[1].Name = "Worker";
    auto& main = static_cast<language::SubroutineEditor&>(*cell.SubroutineWindows[0]);
    auto& worker = static_cast<language::SubroutineEditor&>(*cell.SubroutineWindows[1]);
    const auto plus = [](const char* counter) {
      return Line(language::Stmt::Counter, {counter, "0", "1"}, {"", "PLUS", ""});
    };
    main.SetLines({Line(language::Stmt::StartParallelSubroutine, {"Worker"}), plus("1"), plus("1"), plus("1"),
                   Line(language::Stmt::WaitUntilFlag, {"3", "1"}, {"", "SET"}),
                   Line(language::Stmt::Counter, {"2", "2", "7"}, {"", "EQUALS", ""})});
    worker.SetLines({plus("5"), plus("5"), plus("5")});
    core::WriteFileAtomically(project, cell::ProjectFiles::WriteProjectBytes(cell));
  }
  ui::StartOptions options;
  options.ProgramFolder = dir.Path();
  options.CommandLine.FileToOpen = project;
  ui::MainWindow main(options);
  main.resize(1100, 700);
  main.show();
  QVERIFY(QTest::qWaitFor([&] { return main.FirstActivationDone(); }, 5000));
  core::Workcell& cell = main.Cell();
  const std::size_t worker = 1;
  QCOMPARE(cell.Subroutines[worker].Name, std::string("Worker"));
  auto& workerEditor = static_cast<language::SubroutineEditor&>(*cell.SubroutineWindows[worker]);
  ui::MdiChild* workerChild = main.ChildOf(*cell.SubroutineWindows[worker]);
  QVERIFY(workerChild);
  main.Mdi()->setActiveSubWindow(workerChild);

  // F9 on Worker's line 2: Run › Toggle Breakpoint marks the label column.
  workerEditor.SetCurrentCell(2, language::SubroutineEditor::kStatementColumn);
  QAction* toggle = RunItem(main, QStringLiteral("Worker"), QStringLiteral("Toggle &Breakpoint"));
  QVERIFY(toggle);
  QCOMPARE(toggle->shortcut(), QKeySequence(Qt::Key_F9));
  toggle->trigger();
  language::Debugger& debug = main.Session().Run().Debug();
  QVERIFY(debug.HasBreakpoint(static_cast<int>(worker), 2));
  auto* grid = qobject_cast<QAbstractItemView*>(workerChild->widget());
  QVERIFY(grid);
  QVERIFY(grid->model()->index(1, 0).data(Qt::DecorationRole).value<QPixmap>().width() > 0);
  QVERIFY(grid->model()->index(0, 0).data(Qt::DecorationRole).isNull());

  ui::RunController* run = main.Runs();
  QVERIFY(run->Start(false));
  language::Interpreter& interpreter = run->Interpreter();
  QTRY_VERIFY(run->TimerActive());
  run->OpenWatch();
  ui::WatchWindow* watch = run->Watch();
  QVERIFY(watch);
  QVERIFY(watch->isVisible());
  QVERIFY2(watch->NameBox()->findText(QStringLiteral("Flag 3")) >= 0, "the status list's names are offered");
  for (const char* name : {"Flag 3", "counter1", "Counter 5", "Variable Q"})
    watch->AddWatch(QString::fromLatin1(name));
  QCOMPARE(watch->Table()->rowCount(), 4);
  QCOMPARE(watch->Table()->item(1, 0)->text(), QStringLiteral("Counter 1"));

  for (int i = 0; i < 3; ++i) QVERIFY(run->Tick());
  QVERIFY(debug.Holds(static_cast<int>(worker)));
  QCOMPARE(workerChild->windowTitle(), QStringLiteral("Worker - Paused"));
  QCOMPARE(interpreter.Tables().Counters[5].Value, 1);
  QCOMPARE(interpreter.Tables().Counters[1].Value, 2);  // Main goes on
  QCOMPARE(watch->StateLabel()->text(), QStringLiteral("Worker stopped before line 2"));
  QCOMPARE(watch->Table()->item(1, 1)->text(), QStringLiteral("2"));
  QVERIFY2(watch->Highlighted(1), "a value that just changed is highlighted");
  QVERIFY(!watch->Highlighted(0));

  // The executed lines of Main end with their values.
  ui::MdiChild* mainChild = main.ChildOf(*cell.SubroutineWindows[0]);
  auto* mainGrid = qobject_cast<QAbstractItemView*>(mainChild->widget());
  QVERIFY(mainGrid->model()
              ->index(2, 1)
              .data(Qt::DisplayRole)
              .toString()
              .endsWith(QStringLiteral("\u00AB Counter 1 = 2 \u00BB")));

  // Main waits on flag 3 until it is forced.
  for (int i = 0; i < 3; ++i) QVERIFY(run->Tick());
  QCOMPARE(interpreter.CurrentLine(0), 5);
  QVERIFY(debug.Force("Flag 3", 1));
  run->Tick();
  QCOMPARE(watch->Table()->item(0, 1)->text(), QStringLiteral("Set (forced)"));
  QVERIFY(watch->Highlighted(0));
  QCOMPARE(watch->Table()->item(3, 1)->text(), QStringLiteral("0"));
  if (const QByteArray shots = qgetenv("TESKA_SCREENSHOT_DIR"); !shots.isEmpty()) {
    QTest::qWait(200);
    QPixmap shot = main.grab();
    QPainter painter(&shot);
    const QPixmap content = watch->grab();
    const QPoint at = main.mapFromGlobal(watch->pos());
    painter.fillRect(QRect(at.x() - 1, at.y() - 23, content.width() + 2, content.height() + 24),
                     QColor(0x00, 0x40, 0x80));
    painter.setPen(Qt::white);
    painter.drawText(QRect(at.x() + 6, at.y() - 22, content.width(), 20), Qt::AlignVCenter,
                     watch->windowTitle());
    painter.drawPixmap(at, content);
    painter.end();
    QVERIFY(shot.save(QDir(QString::fromLocal8Bit(shots)).filePath(QStringLiteral("watch-window.png"))));
  }
  QCOMPARE(interpreter.CurrentLine(0), 6);  // the forced flag released the wait

  // F10 steps the held thread one statement; F5 lets it go on.
  QMenu* debugMenu = run->Window()->DebugMenu();
  QVERIFY(debugMenu);
  run->StepHeld();
  run->Tick();
  QCOMPARE(interpreter.Tables().Counters[5].Value, 2);
  run->ContinueHeld();
  for (int i = 0; i < 20 && interpreter.Running(); ++i) run->Tick();
  QVERIFY(!interpreter.Running());
  QCOMPARE(interpreter.Tables().Counters[5].Value, 3);
  QVERIFY2(!debug.AnyForced(), "the end of the run releases every force");
  QCOMPARE(workerChild->windowTitle(), QStringLiteral("Worker"));

  // Run › Run to Cursor (Ctrl+F10) of Main: the run stops before the cursor line.
  main.Mdi()->setActiveSubWindow(mainChild);
  auto& mainEditor = static_cast<language::SubroutineEditor&>(*cell.SubroutineWindows[0]);
  mainEditor.SetCurrentCell(4, language::SubroutineEditor::kStatementColumn);
  QAction* toCursor = RunItem(main, QStringLiteral("Main"), QStringLiteral("Run to C&ursor"));
  QVERIFY(toCursor);
  QCOMPARE(toCursor->shortcut(), QKeySequence(QStringLiteral("Ctrl+F10")));
  toCursor->trigger();
  QVERIFY(interpreter.Running());
  QTRY_VERIFY(run->TimerActive());
  for (int i = 0; i < 6; ++i) run->Tick();
  QVERIFY(debug.Holds(0));
  QCOMPARE(interpreter.CurrentLine(0), 4);
  QCOMPARE(interpreter.Tables().Counters[1].Value, 2);
  run->End();
  QVERIFY(!interpreter.Running());

  // Breakpoints belong to their program: a new project has none.
  QVERIFY(!cell.ProjectModified);
  main.NewProject();
  QVERIFY(debug.Breakpoints().empty());
}

QTEST_MAIN(DebuggerViewTest)
#include "DebuggerViewTest.moc"
