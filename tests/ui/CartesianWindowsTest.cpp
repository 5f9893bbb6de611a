// The robot's Cartesian windows on the desktop: the XYZ window opened from the
// robot window's Teach mode menu, showing the pose and closed by hand, and the
// Cartesian window whose solutions write a line.
#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTableWidget>
#include <QtTest>
#include <cstdlib>

#include "core/DeviceKinds.h"
#include "core/IniFile.h"
#include "core/Workcell.h"
#include "robots/CartesianModel.h"
#include "robots/RobotProgramEditor.h"
#include "robots/XyzData.h"
#include "support/ModalAnswers.h"
#include "support/StartDesktop.h"
#include "support/TempFolder.h"
#include "ui/MainWindow.h"
#include "ui/MdiChild.h"
#include "ui/robots/CartesianWindow.h"
#include "ui/robots/XyzWindow.h"

using namespace teska;

// initTestCase sets the USB backend to "absent". The calibration slot switches it to "simulated"
// for its own desktop and back to "absent" at the end.
class CartesianWindowsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { qputenv("TESKA_USB_BACKEND", "absent"); }
  void xyzWindowShowsThePoseAndClosesByHand();
  void cartesianWindowWritesAChosenSolution();
  void calibrationFromTheXyzWindowWritesTheRobotsSection();
};

namespace {

// Returns RobotWindows slot 0 whatever InstallDevice reports, so it is meant for a cell with no
// robot yet, installed at address 0.
robots::RobotProgramEditor& InstallCorvin(core::Workcell& cell) {
  cell.PendingAddress = 0;
  int entry = -1;
  cell.InstallDevice(core::kind::kCorvin, entry);
  return dynamic_cast<robots::RobotProgramEditor&>(*cell.RobotWindows.at(0));
}

// The robot's menu items are found by object name. Menus are rebuilt on later turns of the event
// loop, so this polls for up to 3 s. The result is null when nothing appears, and the caller's
// QVERIFY catches that.
QAction* RobotItem(ui::MainWindow& w, const char* name) {
  QAction* found = nullptr;
  (void)QTest::qWaitFor(
      [&] {
        const auto actions = w.findChildren<QAction*>(QString::fromLatin1(name));
        found = actions.isEmpty() ? nullptr : actions.first();
        return found != nullptr;
      },
      3000);
  return found;
}

}  // namespace

void CartesianWindowsTest::xyzWindowShowsThePoseAndClosesByHand() {
  testing::TempFolder dir;
  auto w = testing::StartDesktop(dir);
  QVERIFY(w);
  core::Workcell& cell = w->Cell();
  robots::RobotProgramEditor& robot = InstallCorvin(cell);
  w->FocusWindow(robot);
  QAction* open = RobotItem(*w, "OpenXyz");
  QVERIFY(open);
  open->trigger();
  // Triggering OpenXyz sets the robot's XyzOpen flag to -1 at once. The MDI child follows on a
  // later turn of the event loop.
  core::WindowModel& xyzModel = *cell.RobotXyzWindows.at(0);
  QTRY_VERIFY(w->ChildOf(xyzModel));
  QCOMPARE(cell.RobotViews[0].XyzOpen, -1);
  auto* xyz = qobject_cast<ui::XyzWindow*>(w->ChildOf(xyzModel)->widget());
  QVERIFY(xyz);
  QCOMPARE(w->ChildOf(xyzModel)->windowTitle(), QStringLiteral("CORVIN"));
  QCOMPARE(xyz->Grid()->horizontalHeaderItem(4)->text(), QStringLiteral("Rot'n"));
  // The XYZ grid has a single row for the pose; its text fills in after the window shows, hence
  // QTRY.
  QCOMPARE(xyz->Grid()->rowCount(), 1);
  QTRY_VERIFY(!xyz->Grid()->item(0, 0)->text().isEmpty());
  QTRY_COMPARE(xyz->Grid()->item(0, 5)->text(), QStringLiteral("Shut"));  // gripper 125 of the new line
  // Calibration stays disabled until the robot goes online, which the calibration slot below
  // relies on.
  QVERIFY2(!xyz->CalibrationAction()->isEnabled(), "the robot is not online");

  // Closed by hand: the window goes and the robot's flag is cleared.
  w->ChildOf(xyzModel)->close();
  // Closing the child by hand is enough for XyzOpen to return to 0.
  QTRY_VERIFY(!w->ChildOf(xyzModel));
  QCOMPARE(cell.RobotViews[0].XyzOpen, 0);
  cell.ProjectModified = false;
}

void CartesianWindowsTest::cartesianWindowWritesAChosenSolution() {
  testing::TempFolder dir;
  auto w = testing::StartDesktop(dir);
  QVERIFY(w);
  core::Workcell& cell = w->Cell();
  robots::RobotProgramEditor& robot = InstallCorvin(cell);
  // Two lines of ten values are set before focusing, so the Cartesian grid opens with one row per
  // line, named "1" and "2".
  robot.SetLines({{"1", 0, {128, 40, 150, 118, 138, 0, 128, 118, 0, 0}},
                  {"2", 0, {100, 60, 170, 128, 128, 0, 128, 128, 0, 0}}});
  w->FocusWindow(robot);
  QAction* open = RobotItem(*w, "OpenCartesian");
  QVERIFY(open);
  open->trigger();
  ui::CartesianWindow* window = nullptr;
  QTRY_VERIFY((window = w->findChild<ui::CartesianWindow*>()) != nullptr);
  QCOMPARE(window->Grid()->rowCount(), 2);
  QCOMPARE(window->Grid()->item(1, 0)->text(), QStringLiteral("2"));
  // All four solution items stay disabled until a pose has been edited.
  for (int i = 0; i < 4; ++i) QVERIFY(!window->SolutionAction(i)->isEnabled());

  // Line 1 typed 30 lower: the solutions come on the menu.
  const QString z = window->Grid()->item(0, 3)->text();
  // Column 3 holds the height. Editing the cell's text solves at once, so the solution items are
  // enabled without waiting.
  window->Grid()->item(0, 3)->setText(QString::number(z.toInt() - 30));
  QVERIFY(window->SolutionAction(0)->isEnabled());
  QVERIFY(window->SolutionAction(0)->text().startsWith(QStringLiteral("Solution &1: ")));
  // The first solution is captioned "Solution &1: " and bound to Shift+F1.
  QCOMPARE(window->SolutionAction(0)->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F1));
  // The joints are copied before the trigger, then compared with the first three values of
  // Line(1), the line in grid row 0.
  const auto joints = window->Model().Items()[0].Joints;
  window->SolutionAction(0)->trigger();
  for (std::size_t i = 0; i < 3; ++i) QCOMPARE(robot.Line(1).values[i], joints[i]);
  // The grid shows the line's new pose: on the height typed, within what whole
  // counts reach.
  QVERIFY(std::abs(window->Grid()->item(0, 3)->text().toInt() - (z.toInt() - 30)) <= 6);
  QVERIFY(!window->SolutionAction(0)->isEnabled());
  cell.ProjectModified = false;
}

void CartesianWindowsTest::calibrationFromTheXyzWindowWritesTheRobotsSection() {
  testing::TempFolder dir;
  {
    // The ini is written inside its own scope, so this IniFile is gone before the desktop reads
    // the file. The single module listed is a Corvin.
    core::IniFile ini(dir.File("teska.ini"));
    ini.WriteText("System", "SimulatedModules", "1:Corvin");
  }
  qputenv("TESKA_USB_BACKEND", "simulated");
  // The connection box appears while the desktop is starting, so its answer has to be queued
  // before StartDesktop.
  testing::ModalAnswers answers;
  answers.Expect(QStringLiteral("QUSB-0  is connected."), QStringLiteral("OK"));
  auto w = testing::StartDesktop(dir);
  QVERIFY(w);
  QTRY_VERIFY(answers.Done());
  core::Workcell& cell = w->Cell();
  robots::RobotProgramEditor& robot = InstallCorvin(cell);
  // The XYZ window is opened directly, without going through the robot's menu.
  ui::OpenXyzWindow(robot);
  core::WindowModel& xyzModel = *cell.RobotXyzWindows.at(0);
  QTRY_VERIFY(w->ChildOf(xyzModel));
  auto* xyz = qobject_cast<ui::XyzWindow*>(w->ChildOf(xyzModel)->widget());
  QVERIFY(xyz);
  // Going online enables calibration on a later turn of the event loop.
  robot.RunCommand("Online");
  QTRY_VERIFY(xyz->CalibrationAction()->isEnabled());

  // Yes to the reference question; in the dialog "&Default", then "&OK".
  answers.Expect(QStringLiteral("OK to move to reference position"), QStringLiteral("&Yes"))
      .Expect(QStringLiteral("Move arm to make arm horizontal and point directly forward"),
              QStringLiteral("&Default"))
      .Expect(QStringLiteral("Move arm to make arm horizontal and point directly forward"),
              QStringLiteral("&OK"));
  xyz->CalibrationAction()->trigger();
  QTRY_VERIFY(answers.Done());
  const core::IniFile ini(dir.File("teska.ini"));
  const int f1 = ini.ReadInt("CORVIN", "F1", -1);
  // F1 is only checked to lie within 0..54, and the robot's Calib[1] must hold the same value.
  QVERIFY(f1 >= 0 && f1 <= 54);
  QCOMPARE(ini.ReadInt("CORVIN", "Gt", -1), 0);
  QCOMPARE(static_cast<int>(cell.RobotViews[0].Calib[1]), f1);
  // Switched back so that later desktops see no hardware.
  qputenv("TESKA_USB_BACKEND", "absent");
  cell.ProjectModified = false;
}

QTEST_MAIN(CartesianWindowsTest)
#include "CartesianWindowsTest.moc"
