// The robot window on the desktop: its grid over the program, its ticks under
// the execution window while a MOve waits for it, and jogging from the keypad
// that stops whenever the key is no longer known to be held.
#include "ui/robots/RobotView.h"

#include <QElapsedTimer>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QTableWidget>
#include <QtTest>
#include <functional>
#include <memory>

#include "core/DeviceKinds.h"
#include "core/IniFile.h"
#include "hardware/SimulatedUsbModules.h"
#include "language/Interpreter.h"
#include "language/SubroutineEditor.h"
#include "robots/RobotControl.h"
#include "robots/RobotProgramEditor.h"
#include "support/ModalAnswers.h"
#include "support/StartDesktop.h"
#include "support/TempFolder.h"
#include "ui/MainWindow.h"
#include "ui/MdiChild.h"
#include "ui/execution/ExecutionWindow.h"
#include "ui/execution/RunController.h"
#include "ui/robots/QtRobotDialogs.h"
#include "ui/robots/RobotRunWindow.h"

using namespace teska;

// Each private slot is a QtTest function, run in declaration order; initTestCase runs once before
// all of them and cleanup after each one.
class RobotViewTest : public QObject {
  Q_OBJECT

 private slots:
  // No USB module answers unless a test asks for the simulated ones, also
  // when a single test function runs outside ctest.
  void initTestCase() { qputenv("TESKA_USB_BACKEND", "absent"); }
  // StartSimulated switches the backend to "simulated", so resetting it after every test stops a
  // later test from finding simulated modules that answer.
  void cleanup() { qputenv("TESKA_USB_BACKEND", "absent"); }
  void gridShowsTheProgramAndTakesValues();
  void moveThroughTwoNamedPositionsOffline();
  void moveThroughTwoNamedPositionsOnline();
  void keypadJogStopsWhenTheKeyIsNoLongerHeld();
  void screenshotOfARunningProgram();
  void zeroingDialogJogsZeroesAndClosesOnItsOwn();
  void jamAndKelvarnDialogButtonsReachTheController();
  void startRunsTheSequenceUnderTheExecutionWindowUntilEnd();
};

namespace {

// Builds one statement line whose fields are numbered from 1, so {"2", "PICK", "PLACE"} fills
// Field(1) with "2", Field(2) with "PICK" and Field(3) with "PLACE".
language::StatementLine Line(language::Stmt statement, std::vector<std::string> fields, std::string text) {
  language::StatementLine line;
  line.Statement = language::StatementIndex(statement);
  for (std::size_t i = 0; i < fields.size(); ++i) line.Field(static_cast<int>(i) + 1) = fields[i];
  line.Text = std::move(text);
  return line;
}

// Appends a default-constructed line after the given ones and hands them all to subroutine window
// 0; the reference dynamic_cast throws std::bad_cast if that window is not a SubroutineEditor.
void SetMain(core::Workcell& cell, std::vector<language::StatementLine> lines) {
  lines.emplace_back();
  dynamic_cast<language::SubroutineEditor&>(*cell.SubroutineWindows[0]).SetLines(std::move(lines));
}

// PendingAddress is set before InstallDevice runs; the result is the entry index InstallDevice
// wrote, or -1 when it refuses, which is why callers check for >= 0.
int Install(core::Workcell& cell, std::int16_t kind, std::int16_t address) {
  cell.PendingAddress = address;
  int entry = -1;
  return cell.InstallDevice(kind, entry) ? entry : -1;
}

// The slot counts robot windows, not device entries: an Osprane installed as the only robot is
// slot 0, even at address 1; at() throws std::out_of_range past the last window.
robots::RobotProgramEditor& Robot(core::Workcell& cell, int slot) {
  return dynamic_cast<robots::RobotProgramEditor&>(*cell.RobotWindows.at(static_cast<std::size_t>(slot)));
}

// Null when the model has no MDI child or the child's widget is not a RobotView; tests QVERIFY the
// result before using it.
ui::RobotView* ViewOf(ui::MainWindow& w, core::WindowModel& model) {
  ui::MdiChild* child = w.ChildOf(model);
  return child ? qobject_cast<ui::RobotView*>(child->widget()) : nullptr;
}

// Two named positions of an Osprane near where the simulated arm rests.
std::vector<robots::RobotLine> OspraneProgram() {
  // Only PLACE has 1 as its sixth value; the online test expects the arm to end at PLACE's first
  // value, 5600, with its gripper closed.
  return {{"PICK", 0, {4500, 2750, 4750, 800, 800, 0, 800, 800, 3, 0}},
          {"", 0, {5000, 3000, 4750, 800, 800, 0, 800, 800, 3, 0}},
          {"PLACE", 0, {5600, 3100, 4600, 800, 800, 1, 800, 800, 3, 0}}};
}

// The inner scope ends the IniFile's lifetime before the desktop starts and reads teska.ini; both
// connection boxes must be answered within 5 s, or nullptr comes back and the caller's QVERIFY(w)
// fails.
std::unique_ptr<ui::MainWindow> StartSimulated(const testing::TempFolder& dir, testing::ModalAnswers& answers,
                                               core::CommandLine commandLine = {}) {
  {
    core::IniFile ini(dir.File("teska.ini"));
    ini.WriteText("System", "SimulatedModules", "1:Corvin,2:Osprane");
  }
  // Set before StartDesktop so the modules are present at startup; cleanup sets it back to
  // "absent".
  qputenv("TESKA_USB_BACKEND", "simulated");
  // Queued before startup because the two connection boxes open while the desktop starts; the
  // texts must match exactly, double space included.
  answers.Expect(QStringLiteral("QUSB-0  is connected."), QStringLiteral("OK"))
      .Expect(QStringLiteral("QUSB-1  is connected."), QStringLiteral("OK"));
  auto w = testing::StartDesktop(dir, {}, std::move(commandLine));
  if (w && !QTest::qWaitFor([&] { return answers.Done(); }, 5000)) return nullptr;
  return w;
}

// Builds a keypad key event whose text is "+" for Key_Plus and "-" for any other key; sendEvent
// delivers it synchronously, so the grid has handled it before this returns.
void Key(QWidget* target, QEvent::Type type, int key, bool autoRepeat) {
  QKeyEvent event(type, key, Qt::KeypadModifier,
                  key == Qt::Key_Plus ? QStringLiteral("+") : QStringLiteral("-"), autoRepeat);
  QApplication::sendEvent(target, &event);
}

}  // namespace

// With no modules answering, the robot works offline; the feedback row and the title still update
// from its own ticks.
void RobotViewTest::gridShowsTheProgramAndTakesValues() {
  testing::TempFolder dir;
  auto w = testing::StartDesktop(dir);
  QVERIFY(w);
  core::Workcell& cell = w->Cell();
  QVERIFY(Install(cell, core::kind::kCorvin, 0) >= 0);
  robots::RobotProgramEditor& robot = Robot(cell, 0);
  ui::RobotView* view = ViewOf(*w, robot);
  QVERIFY(view);
  QAbstractItemModel* model = view->Grid()->model();
  QCOMPARE(model->columnCount(), 10);
  QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("LINE"));
  QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Waist\nAxis 0"));
  QCOMPARE(model->headerData(7, Qt::Horizontal).toString(), QStringLiteral("Elevation"));
  // A new robot window starts with 120 in the first axis column of row 0.
  QCOMPARE(model->index(0, 1).data().toString(), QStringLiteral("120"));

  // A value typed beyond the limits is clamped; the wrist follows its motors.
  view->Grid()->setCurrentIndex(model->index(0, 4));
  // Column c edits values[c - 1] of line row + 1, so row 0, column 4 lands in
  // robot.Line(1).values[3].
  QVERIFY(model->setData(model->index(0, 4), QStringLiteral("200"), Qt::EditRole));
  QCOMPARE(robot.Line(1).values[3], 200);
  QCOMPARE(robot.Line(1).values[6], 162);
  QVERIFY(view->ScrollBar()->isVisible());
  // The scroll bar belongs to the current column (4) chosen above, so setting it to 100 writes
  // values[3], as the next check shows.
  QCOMPARE(view->ScrollBar()->maximum(), 246);
  view->ScrollBar()->setValue(100);
  QCOMPARE(robot.Line(1).values[3], 100);
  // The feedback row follows the simulated arm on the robot's own ticks.
  QTRY_COMPARE(view->FeedbackRow()->item(0, 0)->text(), QStringLiteral("Feedback"));
  QTRY_VERIFY(view->FeedbackRow()->item(0, 4)->text() != QStringLiteral("0"));
  QTRY_COMPARE(w->ChildOf(robot)->windowTitle(), QStringLiteral("CORVIN (NOT-CONNECTED) - Keyboard Control"));
  // Every test clears ProjectModified before w goes out of scope, so the desktop closes over an
  // unmodified project.
  cell.ProjectModified = false;
}

// With no modules, Start(false) runs offline and the simulated arm moves on real ticks; 30 s
// covers the short moves chosen below.
void RobotViewTest::moveThroughTwoNamedPositionsOffline() {
  testing::TempFolder dir;
  auto w = testing::StartDesktop(dir);
  QVERIFY(w);
  core::Workcell& cell = w->Cell();
  const int corvin = Install(cell, core::kind::kCorvin, 0);
  // Short moves from where the new window starts, so the simulated arm gets
  // there in a few seconds of real ticks.
  Robot(cell, 0).SetLines({{"PICK", 0, {120, 121, 122, 123, 124, 125, 126, 127, 0, 0}},
                           {"", 0, {130, 131, 122, 123, 124, 125, 126, 127, 0, 0}},
                           {"PLACE", 0, {140, 131, 122, 123, 124, 125, 126, 127, 0, 0}}});
  // Field 1 is the device entry index as text; fields 2 and 3 are the through and target position
  // names.
  SetMain(cell, {Line(language::Stmt::Move, {std::to_string(corvin), "PICK", "PLACE"},
                      "MOve CORVIN through position PICK to position PLACE")});
  QVERIFY(w->Runs()->Start(false));
  QVERIFY(!w->Runs()->Interpreter().RunOnline());
  QTRY_VERIFY_WITH_TIMEOUT(!w->Runs()->Interpreter().Running(), 30000);
  QCOMPARE(QString::fromStdString(w->Runs()->Interpreter().LastFailure()), QString());
  QCOMPARE(Robot(cell, 0).CurrentLine(), 3);
  QVERIFY(std::abs(Robot(cell, 0).Status[10] - 140) < 4);
  cell.ProjectModified = false;
}

// The Corvin is installed first, so the Osprane becomes robot window 1 and its program goes to
// Robot(cell, 1).
void RobotViewTest::moveThroughTwoNamedPositionsOnline() {
  testing::TempFolder dir;
  testing::ModalAnswers answers;
  auto w = StartSimulated(dir, answers);
  QVERIFY(w);
  core::Workcell& cell = w->Cell();
  Install(cell, core::kind::kCorvin, 0);
  const int osprane = Install(cell, core::kind::kOsprane, 1);
  Robot(cell, 1).SetLines(OspraneProgram());
  SetMain(cell, {Line(language::Stmt::Move, {std::to_string(osprane), "PICK", "PLACE"},
                      "MOve OSPRANE through position PICK to position PLACE")});
  // Online runs ask for confirmation, so the answer is queued before Start, and the test waits for
  // it to be used.
  answers.Expect(QStringLiteral("OK to execute online"), QStringLiteral("&Yes"));
  QVERIFY(w->Runs()->Start(false));
  QTRY_VERIFY(answers.Done());
  QVERIFY(w->Runs()->Interpreter().RunOnline());
  QTRY_VERIFY_WITH_TIMEOUT(!w->Runs()->Interpreter().Running(), 30000);
  QCOMPARE(QString::fromStdString(w->Runs()->Interpreter().LastFailure()), QString());
  // Osprane(1) is the simulated arm at address 1, the address passed to Install.
  hardware::SimulatedOsprane& arm = *w->Hardware().Simulated()->Osprane(1);
  QCOMPARE(arm.Actual(0), 5600);
  QVERIFY(arm.GripperClosed());
  cell.ProjectModified = false;
}

// Only the Osprane is installed, so its window is slot 0; the window must be active and the grid
// focused, because losing focus is itself one of the stop reasons tested.
void RobotViewTest::keypadJogStopsWhenTheKeyIsNoLongerHeld() {
  testing::TempFolder dir;
  testing::ModalAnswers answers;
  auto w = StartSimulated(dir, answers);
  QVERIFY(w);
  core::Workcell& cell = w->Cell();
  Install(cell, core::kind::kOsprane, 1);
  robots::RobotProgramEditor& robot = Robot(cell, 0);
  ui::RobotView* view = ViewOf(*w, robot);
  QVERIFY(view);
  hardware::SimulatedOsprane& arm = *w->Hardware().Simulated()->Osprane(1);
  QTRY_COMPARE(robot.Control()->Connection(), hardware::connection::kOnline);
  w->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(w.get()));
  w->FocusWindow(robot);
  view->Grid()->setFocus();
  // Column 1 is the first axis column, so a jog from here must drive axis 0, as press checks.
  view->Grid()->setCurrentIndex(view->Grid()->model()->index(0, 1));
  QTRY_VERIFY(view->Grid()->hasFocus());
  QWidget* grid = view->Grid();
  // A failed QVERIFY or QCOMPARE inside these lambdas returns only from the lambda; the test
  // carries on but is already marked failed.
  const auto press = [&] {
    Key(grid, QEvent::KeyPress, Qt::Key_Plus, false);
    QVERIFY(robot.Control()->Jogging());
    QCOMPARE(arm.JoggingAxis(), 0);
  };
  const auto stopped = [&](robots::JogStop reason) {
    QTRY_VERIFY(!robot.Control()->Jogging());
    QCOMPARE(robot.Control()->LastJogStop(), reason);
    // Every kind of stop must leave 46 as the arm's last command and no axis jogging.
    QCOMPARE(arm.Commands().back(), std::uint8_t{46});
    QCOMPARE(arm.JoggingAxis(), -1);
  };

  // Auto-repeats keep it going and never start another jog; only the real
  // release ends it.
  press();
  for (int i = 0; i < 8; ++i) {
    QTest::qWait(60);
    Key(grid, QEvent::KeyRelease, Qt::Key_Plus, true);
    Key(grid, QEvent::KeyPress, Qt::Key_Plus, true);
  }
  QVERIFY(robot.Control()->Jogging());
  QCOMPARE(std::count(arm.Commands().begin(), arm.Commands().end(), std::uint8_t{12}), 1);
  Key(grid, QEvent::KeyRelease, Qt::Key_Plus, false);
  stopped(robots::JogStop::Released);

  // Repeats that stop coming without a release: the jog ends on its own.
  press();
  // A single repeat press, then silence: the jog is still running 200 ms later, and stopped then
  // waits for the NotHeld stop.
  Key(grid, QEvent::KeyPress, Qt::Key_Plus, true);
  QTest::qWait(200);
  QVERIFY(robot.Control()->Jogging());
  stopped(robots::JogStop::NotHeld);

  // Focus going elsewhere.
  press();
  w->setFocus();
  // The focus-out goes straight to the grid, so the stop does not depend on the window system
  // moving focus.
  QApplication::sendEvent(grid, new QFocusEvent(QEvent::FocusOut, Qt::OtherFocusReason));
  stopped(robots::JogStop::FocusLost);

  // A modal window opening.
  view->Grid()->setFocus();
  QTRY_VERIFY(view->Grid()->hasFocus());
  press();
  answers.Expect(QStringLiteral("Modal"), QStringLiteral("OK"));
  // Deferred to the event loop so that QTRY_VERIFY below is already waiting while the box is open;
  // ModalAnswers then answers it.
  QTimer::singleShot(
      0, [&] { QMessageBox::information(w.get(), QStringLiteral("T"), QStringLiteral("Modal")); });
  QTRY_VERIFY(answers.Done());
  // Here only the stop itself and the last command are checked, not its reason.
  QVERIFY(!robot.Control()->Jogging());
  QCOMPARE(arm.Commands().back(), std::uint8_t{46});
  cell.ProjectModified = false;
}

void RobotViewTest::screenshotOfARunningProgram() {
  testing::TempFolder dir;
  auto w = testing::StartDesktop(dir);
  QVERIFY(w);
  core::Workcell& cell = w->Cell();
  Install(cell, core::kind::kCorvin, 0);
  robots::RobotProgramEditor& robot = Robot(cell, 0);
  robot.SetLines({{"HOME", 0, {120, 100, 90, 123, 124, 0, 123, 127, 0, 0}},
                  {"", 0, {150, 110, 100, 123, 124, 0, 123, 127, 0, 0}},
                  {"PICK", 0, {190, 140, 120, 140, 110, 200, 125, 143, 0, 0}},
                  {"", 0, {160, 120, 100, 123, 124, 200, 123, 127, 0, 0}}});
  ui::MdiChild* child = w->ChildOf(robot);
  QVERIFY(child);
  child->resize(760, 300);
  QVERIFY(robot.Control()->Start(false));
  QTRY_VERIFY_WITH_TIMEOUT(robot.CurrentLine() == 3, 20000);
  QTRY_COMPARE(child->windowTitle(), QStringLiteral("CORVIN (NOT-CONNECTED) - Executing"));
  // Every column is wide enough for both lines of its heading.
  ui::RobotView* view = ViewOf(*w, robot);
  QVERIFY(view);
  QHeaderView* header = view->Grid()->horizontalHeader();
  const QFontMetrics metrics(header->font());
  // PM_HeaderMargin applies on both sides of the text, hence the factor 2.
  const int margin = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
  for (int c = 0; c < header->count(); ++c) {
    const QString heading = view->Grid()->model()->headerData(c, Qt::Horizontal).toString();
    for (const QString& part : heading.split(QLatin1Char('\n')))
      QVERIFY2(header->sectionSize(c) >= metrics.horizontalAdvance(part) + margin, qPrintable(part));
  }
  // The feedback row must line up column by column with the grid above it.
  QCOMPARE(view->FeedbackRow()->columnWidth(3), header->sectionSize(3));
  // The running program's grid highlights the whole row.
  QCOMPARE(view->Grid()->selectionBehavior(), QAbstractItemView::SelectRows);
  const QImage shot = child->grab().toImage();
  QVERIFY(!shot.isNull());
  // The picture is saved only when TESKA_SCREENSHOT_DIR is set and not empty; without it the test
  // only checks that the grab worked.
  const QByteArray folder = qgetenv("TESKA_SCREENSHOT_DIR");
  if (!folder.isEmpty())
    QVERIFY(shot.save(QString::fromLocal8Bit(folder) + QStringLiteral("/robot-window.png")));
  cell.Devices[0].RunMode = 0;
  cell.ProjectModified = false;
}

namespace {

// Finds the first QPushButton child with that object name; null when dialog is null or has no such
// button.
QPushButton* Button(QWidget* dialog, const QString& name) {
  return dialog ? dialog->findChild<QPushButton*>(name) : nullptr;
}

// The commands the arm was sent since mark.
std::vector<std::uint8_t> Since(const hardware::SimulatedOsprane& arm, std::size_t mark) {
  return {arm.Commands().begin() + static_cast<std::ptrdiff_t>(mark), arm.Commands().end()};
}

// Runs step every 20 ms in whatever event loop runs (a modal dialog's too)
// until it returns true; after 20 s the modal window open then is closed, so
// a test that waits in vain fails instead of hanging.
void Poll(QObject* owner, std::function<bool()> step) {
  // The timer is parented to owner; the clock sits in a shared_ptr so the lambda's copy outlives
  // this call.
  auto* timer = new QTimer(owner);
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  QObject::connect(timer, &QTimer::timeout, timer, [timer, step = std::move(step), clock] {
    const bool done = step();
    // Returning here keeps the timer firing; after 20000 ms it stops whatever the result.
    if (!done && clock->elapsed() < 20000) return;
    timer->stop();
    timer->deleteLater();
    if (!done) {
      // done(0) ends the open dialog's exec, so the blocked call in the test returns and its
      // checks fail.
      if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->done(0);
    }
  });
  timer->start(20);
}

// The modal window of that name, when it is the one open.
QWidget* Modal(const QString& name) {
  // Null unless the active modal widget has exactly this object name, so a step returns false and
  // is polled again.
  QWidget* modal = QApplication::activeModalWidget();
  return modal && modal->objectName() == name ? modal : nullptr;
}

// Press and release follow with no wait; in the zeroing test this pair on Jog7 accounts for 36
// then 46 in the expected commands.
void Hold(QWidget* dialog, const QString& button) {
  QTest::mousePress(Button(dialog, button), Qt::LeftButton);
  QTest::mouseRelease(Button(dialog, button), Qt::LeftButton);
}

}  // namespace

// Poll is set up before the dialog is triggered, because the dialog is modal and its checks must
// run inside its own event loop.
void RobotViewTest::zeroingDialogJogsZeroesAndClosesOnItsOwn() {
  testing::TempFolder dir;
  testing::ModalAnswers answers;
  // Started with "/b": the dialog has its service menu.
  core::CommandLine commandLine;
  commandLine.ServiceMenus = true;
  auto w = StartSimulated(dir, answers, commandLine);
  QVERIFY(w);
  core::Workcell& cell = w->Cell();
  Install(cell, core::kind::kOsprane, 1);
  robots::RobotProgramEditor& robot = Robot(cell, 0);
  hardware::SimulatedOsprane& arm = *w->Hardware().Simulated()->Osprane(1);
  QTRY_COMPARE(robot.Control()->Connection(), hardware::connection::kOnline);
  QString caption;
  QStringList serviceItems;
  std::vector<std::uint8_t> sent;
  bool disabled = false;
  bool done = false;
  Poll(w.get(), [&] {
    QWidget* dialog = Modal(QStringLiteral("RobotDialogZeroing"));
    if (!dialog) return false;
    caption = dialog->windowTitle();
    if (auto* bar = dialog->findChild<QMenuBar*>()) {
      for (QAction* menu : bar->actions()) {
        serviceItems << menu->text();
        for (QAction* item : menu->menu()->actions()) serviceItems << item->text();
      }
    }
    // Commands before mark are left out, so only the button presses below are compared.
    const std::size_t mark = arm.Commands().size();
    Hold(dialog, QStringLiteral("Jog7"));
    // The space bar on the focused button does the same.
    QPushButton* first = Button(dialog, QStringLiteral("Jog0"));
    first->setFocus();
    QTest::keyPress(first, Qt::Key_Space);
    QTest::keyRelease(first, Qt::Key_Space);
    QTest::mouseClick(Button(dialog, QStringLiteral("Finish")), Qt::LeftButton);
    sent = Since(arm, mark);
    disabled = !first->isEnabled();
    arm.SetNeedsZeroing(false);
    done = true;
    return true;
  });
  // The controller has lost its zero while the layer gives it no mode.
  w->Hardware().Io().SetTeachMode(static_cast<std::int16_t>(robot.DeviceIndex()), 0);
  arm.SetNeedsZeroing(true);
  QTRY_VERIFY(done);
  QCOMPARE(caption, QStringLiteral("OSPRANE ZEROING"));
  QCOMPARE(serviceItems, (QStringList{"&Options", "&Enable jams", "&Disable jams", "&Exit"}));
  // Jog7 held gives 36 and 46, Jog0 by space bar gives 10 and 46, and Finish gives 48.
  QCOMPARE(sent, (std::vector<std::uint8_t>{36, 46, 10, 46, 48}));
  QVERIFY(disabled);
  QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
  QTRY_VERIFY(!robot.Control()->DialogOpen);
  QTRY_COMPARE(robot.Record()->TeachMode, robots::teach::kKeyboard);
  cell.ProjectModified = false;
}

// Each dialog call below blocks in its own modal loop, so its Poll is registered first and does
// the clicking from inside that loop.
void RobotViewTest::jamAndKelvarnDialogButtonsReachTheController() {
  testing::TempFolder dir;
  testing::ModalAnswers answers;
  auto w = StartSimulated(dir, answers);
  QVERIFY(w);
  core::Workcell& cell = w->Cell();
  Install(cell, core::kind::kOsprane, 1);
  robots::RobotProgramEditor& robot = Robot(cell, 0);
  hardware::SimulatedOsprane& arm = *w->Hardware().Simulated()->Osprane(1);
  QTRY_COMPARE(robot.Control()->Connection(), hardware::connection::kOnline);
  ui::QtRobotDialogs dialogs(w.get());

  // The jam dialog: a jog while held, OK releases the jam.
  QString caption;
  std::vector<std::uint8_t> sent;
  bool done = false;
  Poll(w.get(), [&] {
    QWidget* jam = Modal(QStringLiteral("RobotDialogJam"));
    if (!jam) return false;
    caption = jam->windowTitle();
    const std::size_t mark = arm.Commands().size();
    Hold(jam, QStringLiteral("Jog7"));
    QTest::mouseClick(Button(jam, QStringLiteral("Finish")), Qt::LeftButton);
    sent = Since(arm, mark);
    done = true;
    return true;
  });
  dialogs.OpenJamDialog(robot);
  QTRY_VERIFY(done);
  QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
  QCOMPARE(caption, QStringLiteral("OSPRANE JAMMED"));
  QCOMPARE(sent, (std::vector<std::uint8_t>{36, 46, 50}));

  // The Kelvarn zeroing, driven here on the Osprane's controller: a move of
  // axis 2, ZERO with both axes positive (nothing stored yet).
  done = false;
  Poll(w.get(), [&] {
    QWidget* kelvarn = Modal(QStringLiteral("RobotDialogKelvarnZeroing"));
    if (!kelvarn) return false;
    caption = kelvarn->windowTitle();
    const std::size_t mark = arm.Commands().size();
    Hold(kelvarn, QStringLiteral("Jog3"));
    QTest::mouseClick(Button(kelvarn, QStringLiteral("Finish")), Qt::LeftButton);
    sent = Since(arm, mark);
    done = true;
    return true;
  });
  dialogs.OpenKelvarnZeroingDialog(robot);
  QTRY_VERIFY(done);
  QCOMPARE(caption, QStringLiteral("KELVARN ZEROING"));
  // Jog3 held gives 16 and 46, and Finish gives 54.
  QCOMPARE(sent, (std::vector<std::uint8_t>{16, 46, 54}));
  // The arm reports no zeroing: the dialog goes by its refresh.
  QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
  // Reads a fresh IniFile, so the check sees what the dialog wrote to teska.ini.
  QCOMPARE(QString::fromStdString(core::IniFile(dir.File("teska.ini")).ReadText("OSPRANE", "Zero1", "")),
           QStringLiteral("1"));
  cell.ProjectModified = false;
}

void RobotViewTest::startRunsTheSequenceUnderTheExecutionWindowUntilEnd() {
  testing::TempFolder dir;
  auto w = testing::StartDesktop(dir);
  QVERIFY(w);
  core::Workcell& cell = w->Cell();
  Install(cell, core::kind::kCorvin, 0);
  robots::RobotProgramEditor& robot = Robot(cell, 0);
  robot.SetLines({{"HOME", 0, {120, 100, 90, 123, 124, 0, 123, 127, 0, 0}},
                  {"", 0, {150, 110, 100, 123, 124, 0, 123, 127, 0, 0}}});
  ui::RobotView* view = ViewOf(*w, robot);
  QVERIFY(view);
  QString tag;
  bool stopEnabled = true;
  bool wholeRow = false;
  Poll(w.get(), [&] {
    auto* window = qobject_cast<ui::ExecutionWindow*>(QApplication::activeModalWidget());
    if (!window || !ui::ExecutionWindow::IsExecutionWindow(window)) return false;
    tag = window->Tag();
    stopEnabled = window->EmergencyStopButton()->isEnabled();
    // The robot's ticks run under it: the program goes on to its second line.
    if (robot.CurrentLine() != 2) return false;
    wholeRow = view->Grid()->selectionBehavior() == QAbstractItemView::SelectRows;
    window->EndButton()->click();
    return true;
  });
  // Returns true only after End was clicked in the step above.
  QVERIFY(ui::RunRobotSequence(cell, robot, false, w.get()));
  QCOMPARE(tag, QStringLiteral("1"));
  QVERIFY2(!stopEnabled, "offline: nothing to stop");
  QVERIFY(wholeRow);
  QCOMPARE(robot.Control()->RunState(), 0);
  // After the run, the grid goes back from highlighting whole rows to selecting single cells.
  QTRY_COMPARE(view->Grid()->selectionBehavior(), QAbstractItemView::SelectItems);
  // A one-line program is refused and opens nothing.
  robot.SetLines({{"HOME", 0, {120, 100, 90, 123, 124, 0, 123, 127, 0, 0}}});
  // Nothing opens, and the earlier Poll timer has already stopped, so no step runs here.
  QVERIFY(!ui::RunRobotSequence(cell, robot, false, w.get()));
  cell.ProjectModified = false;
}

QTEST_MAIN(RobotViewTest)
#include "RobotViewTest.moc"
