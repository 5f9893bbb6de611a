// The main window's first activation, window placement and shut-down.
#include "ui/MainWindow.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTableWidget>
#include <QtTest>

#include "core/IniFile.h"
#include "support/ModalAnswers.h"
#include "support/StartDesktop.h"
#include "support/TempFolder.h"
#include "ui/MdiChild.h"
#include "ui/cell/CellDefinitionView.h"
#include "ui/cell/CellMenuActions.h"
#include "ui/language/SubroutineView.h"
#include "ui/robots/RobotView.h"

using namespace teska;

class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void firstActivationOpensTheDefaultCell();
  void levelOneHasNoCellDefinition();
  void shutDownWritesTheUserSettings();
  void windowsShowTheViewOfTheirKind();
};

namespace {

std::unique_ptr<ui::MainWindow> Start(const testing::TempFolder& dir) { return testing::StartDesktop(dir); }

}  // namespace

void MainWindowTest::firstActivationOpensTheDefaultCell() {
  testing::TempFolder dir;
  auto w = Start(dir);
  QVERIFY(w);
  QCOMPARE(w->windowTitle(), QStringLiteral("TESKA 4.003 24/08/06"));
  QCOMPARE(w->objectName(), QStringLiteral("TESKA4"));
  const auto children = w->Mdi()->subWindowList();
  QStringList titles;
  for (auto* c : children) titles << c->windowTitle();
  titles.sort();
  // The status window and the TESKA cue card too: "Show Workcell Status" and
  // "Show Teska Cue Card" are on unless teska.ini says otherwise.
  QCOMPARE(titles, (QStringList{QStringLiteral(" Cell Definition"), QStringLiteral("Main"),
                                QStringLiteral("Teska Cue Card"), QStringLiteral("Workcell Status")}));

  // "TeskaForms" defaults to 1,68,51,48: left 1 %, width 68 %, top 51 %, height 48 %.
  auto* main = w->ChildOf(*w->Cell().SubroutineWindows[0]);
  QVERIFY(main);
  const QSize area = w->Mdi()->viewport()->size();
  QCOMPARE(main->geometry().left(), area.width() * 1 / 100);
  QCOMPARE(main->geometry().top(), area.height() * 51 / 100);
  QCOMPARE(main->geometry().width(), area.width() * 68 / 100);
  core::IniFile ini(dir.File("teska.ini"));
  QCOMPARE(QString::fromStdString(ini.ReadText("WINDOWS", "TeskaForms", "")), QStringLiteral("1,68,51,48,"));
  QCOMPARE(QString::fromStdString(ini.ReadText("WINDOWS", "CellDefinition", "")),
           QStringLiteral("1,68,1,48,"));

  // The Main window cannot be closed by hand.
  testing::ModalAnswers answers;
  answers.Expect(QStringLiteral("Main can't be deleted"), QStringLiteral("OK"));
  main->close();
  QVERIFY(answers.Done());
  QVERIFY(w->ChildOf(*w->Cell().SubroutineWindows[0]));
}

void MainWindowTest::levelOneHasNoCellDefinition() {
  testing::TempFolder dir;
  core::IniFile ini(dir.File("teska.ini"));
  ini.WriteText("PulseBoard", "Level", "0");
  ini.WriteText("PulseBoard", "CorAddr", "2");  // known, so no address dialog

  auto w = Start(dir);
  QVERIFY(w);
  QCOMPARE(w->Cell().OperatingLevel, std::int16_t{1});
  // Single-device mode: only the window of the configured device (a Corvin by
  // default), besides its arm's graphics (shown by default).
  QList<QMdiSubWindow*> children;
  for (QMdiSubWindow* child : w->Mdi()->subWindowList()) {
    auto* mdi = qobject_cast<ui::MdiChild*>(child);
    if (!mdi || mdi->Model().Kind() != core::WindowKind::RobotGraphics) children << child;
  }
  QCOMPARE(children.size(), 1);
  // Its caption follows the arm's state once the window has ticked.
  QVERIFY2(children[0]->windowTitle().startsWith(QStringLiteral("CORVIN")),
           qPrintable(children[0]->windowTitle()));
  QCOMPARE(children[0], w->ChildOf(*w->Cell().RobotWindows[0]));
}

void MainWindowTest::shutDownWritesTheUserSettings() {
  testing::TempFolder dir;
  {
    auto w = Start(dir);
    QVERIFY(w);
    w->Cell().Options[1] = 0;
    w->Cell().Font.Size = 9.75F;
    w->close();
  }
  core::IniFile ini(dir.File("teska.ini"));
  QCOMPARE(ini.ReadInt("Options", "Opt1", 7), 0);
  QCOMPARE(QString::fromStdString(ini.ReadText("Fonts", "SIZE", "")), QStringLiteral("9.75"));
  auto w = Start(dir);
  QVERIFY(w);
  QCOMPARE(w->Cell().Font.Size, 9.0F);
}

void MainWindowTest::windowsShowTheViewOfTheirKind() {
  testing::TempFolder dir;
  auto w = Start(dir);
  QVERIFY(w);
  core::Workcell& cell = w->Cell();
  QVERIFY(qobject_cast<ui::SubroutineView*>(w->ChildOf(*cell.SubroutineWindows[0])->widget()));
  auto* definition = qobject_cast<ui::CellDefinitionView*>(w->ChildOf(*cell.CellDefinitionWindow)->widget());
  QVERIFY(definition);
  QCOMPARE(definition->model()->rowCount(), static_cast<int>(ui::CellEditorOf(cell)->Rows().size()));

  // A robot window shows its program grid.
  cell.PendingAddress = 0;
  int entry = -1;
  QVERIFY(cell.InstallDevice(core::kind::kCorvin, entry));
  auto* robot = qobject_cast<ui::RobotView*>(w->ChildOf(*cell.RobotWindows[0])->widget());
  QVERIFY(robot);
  QCOMPARE(robot->Grid()->model()->rowCount(), 1);
  cell.ProjectModified = false;
}

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
