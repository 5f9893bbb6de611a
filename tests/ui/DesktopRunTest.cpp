// The desktop program runs TESKA through its session: the program check sees
// the robot windows' programs, trace and print reach their sinks, and a long
// pulse train leaves the windows answering, the emergency stop among them.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <QPushButton>
#include <QtTest>

#include "core/DeviceKinds.h"
#include "core/IniFile.h"
#include "hardware/IoLayer.h"
#include "hardware/RobotStatus.h"
#include "hardware/SimulatedUsbModules.h"
#include "language/Interpreter.h"
#include "language/SubroutineEditor.h"
#include "robots/RobotProgramEditor.h"
#include "session/RunServices.h"
#include "session/TraceLog.h"
#include "support/ModalAnswers.h"
#include "support/StartDesktop.h"
#include "support/TempFolder.h"
#include "ui/MainWindow.h"
#include "ui/MdiChild.h"
#include "ui/execution/ExecutionWindow.h"
#include "ui/execution/RunController.h"
#include "ui/execution/TraceView.h"

using namespace teska;

class DesktopRunTest : public QObject {
  Q_OBJECT

 private slots:
  // No USB module answers unless a test asks for the simulated ones, also
  // when a single test function runs outside ctest.
  void initTestCase() { qputenv("TESKA_USB_BACKEND", "absent"); }
  void cleanup() { qputenv("TESKA_USB_BACKEND", "absent"); }
  void moveThroughNamedPositionsPassesTheCheck();
  void traceAndPrintRun();
  void emergencyStopActsAtOnceDuringALongPulseTrain();
  void rs232RoundTripOverAPseudoTerminal();
};

namespace {

std::unique_ptr<ui::MainWindow> Start(const testing::TempFolder& dir) { return testing::StartDesktop(dir); }

language::StatementLine Line(language::Stmt statement, std::vector<std::string> fields, std::string text) {
  language::StatementLine line;
  line.Statement = language::StatementIndex(statement);
  for (std::size_t i = 0; i < fields.size(); ++i) line.Field(static_cast<int>(i) + 1) = fields[i];
  line.Text = std::move(text);
  return line;
}

void SetMain(core::Workcell& cell, std::vector<language::StatementLine> lines) {
  lines.emplace_back();
  dynamic_cast<language::SubroutineEditor&>(*cell.SubroutineWindows[0]).SetLines(std::move(lines));
}

int Install(core::Workcell& cell, std::int16_t kind, std::int16_t address) {
  cell.PendingAddress = address;
  int entry = -1;
  return cell.InstallDevice(kind, entry) ? entry : -1;
}

}  // namespace

void DesktopRunTest::moveThroughNamedPositionsPassesTheCheck() {
  testing::TempFolder dir;
  auto w = Start(dir);
  QVERIFY(w);
  core::Workcell& cell = w->Cell();
  const int corvin = Install(cell, core::kind::kCorvin, 0);
  QVERIFY(corvin >= 0);
  dynamic_cast<robots::RobotProgramEditor&>(*cell.RobotWindows[0])
      .SetLines({{"HOME", 0, {}}, {"", 0, {}}, {"PICK", 0, {}}});
  SetMain(cell, {Line(language::Stmt::Move, {std::to_string(corvin), "HOME", "PICK"},
                      "MOve CORVIN through position HOME to position PICK")});
  QVERIFY(w->Runs()->Start(false));
  QVERIFY(w->Runs()->Interpreter().LastCheck().Passed);
  w->Runs()->End();
  QTRY_VERIFY(!w->Runs()->Window());
  cell.ProjectModified = false;
}

void DesktopRunTest::traceAndPrintRun() {
  testing::TempFolder dir;
  auto w = Start(dir);
  QVERIFY(w);
  SetMain(w->Cell(), {Line(language::Stmt::Trace, {"-1"}, "TRace ON"),
                      Line(language::Stmt::Print, {"FIRST PART"}, "PRint FIRST PART"),
                      Line(language::Stmt::Trace, {"0"}, "TRace OFF")});
  QVERIFY(w->Runs()->Start(false));
  QTRY_VERIFY_WITH_TIMEOUT(!w->Runs()->Interpreter().Running(), 5000);
  QCOMPARE(QString::fromStdString(w->Runs()->Interpreter().LastFailure()), QString());
  QCOMPARE(w->Session().Trace().Lines().size(), std::size_t{2});
  // The trace window came with the first line: its list ends on the last.
  ui::MdiChild* traceChild = w->ChildOf(w->Session().Trace());
  QVERIFY(traceChild);
  QCOMPARE(traceChild->windowTitle(), QStringLiteral("Teska Execution Trace"));
  auto* list = qobject_cast<ui::TraceView*>(traceChild->widget());
  QVERIFY(list);
  QCOMPARE(list->count(), 2);
  QVERIFY(list->item(1)->text().endsWith(QStringLiteral(",TRace OFF")));
  QCOMPARE(list->currentRow(), 1);
  // Without a printer the page goes to the listing file when the run ends.
  QVERIFY(std::filesystem::file_size(dir.File("listing.pdf")) > 0);
  w->Cell().ProjectModified = false;
}

void DesktopRunTest::emergencyStopActsAtOnceDuringALongPulseTrain() {
  testing::TempFolder dir;
  {
    core::IniFile ini(dir.File("teska.ini"));
    ini.WriteText("System", "SimulatedModules", "1:Corvin,2:Osprane");
  }
  qputenv("TESKA_USB_BACKEND", "simulated");
  testing::ModalAnswers answers;
  answers.Expect(QStringLiteral("QUSB-0  is connected."), QStringLiteral("OK"))
      .Expect(QStringLiteral("QUSB-1  is connected."), QStringLiteral("OK"));
  auto w = Start(dir);
  QVERIFY(w);
  QTRY_VERIFY(answers.Done());
  core::Workcell& cell = w->Cell();
  const int corvin = Install(cell, core::kind::kCorvin, 0);
  Install(cell, core::kind::kOsprane, 1);
  hardware::IoLayer& io = w->Session().Io();
  hardware::SimulatedUsbModules& modules = *w->Hardware().Simulated();
  // The Corvin's controller has answered: its pulses are its own.
  hardware::RobotStatus s{};
  s[hardware::status::kControllerKind] = core::kind::kCorvin;
  io.StoreRobotStatus(static_cast<std::int16_t>(corvin), s);

  // A conveyor move of 15,260 pulses, as the peripheral statements make it.
  constexpr std::int16_t kPulses = 15260;
  bool trainStarted = false;
  int trains = 0;
  bool trainDone = false;
  w->Runs()->Interpreter().SetStatementHandler(language::Stmt::Wait, [&](language::StepContext&) {
    trainStarted = true;
    ++trains;
    io.PulseDeviceOutput(static_cast<std::int16_t>(corvin), 4, kPulses, 1);
    trainDone = true;
    return language::StepOutcome::Next();
  });
  SetMain(cell, {Line(language::Stmt::Wait, {"1"}, "WAit 1"), Line(language::Stmt::Wait, {"1"}, "WAit 1")});

  bool stopWhileTraining = false;
  std::vector<std::uint8_t> ospraneHeard;
  bool runningAfterStop = false;
  answers.Expect(QStringLiteral("OK to execute online"), QStringLiteral("&Yes"));
  QVERIFY(w->Runs()->Start(false));
  QTRY_VERIFY(answers.Done());
  answers.Expect(QStringLiteral("Emergency stop, Continue execution?"), QStringLiteral("&No"));
  // Pressed once the train is under way.
  QTimer press;
  press.setInterval(5);
  QObject::connect(&press, &QTimer::timeout, [&] {
    if (!trainStarted) return;
    press.stop();
    QPushButton* button = nullptr;
    for (auto* b : w->Runs()->Window()->findChildren<QPushButton*>()) {
      if (b->text() == QStringLiteral("Emergency Stop")) button = b;
    }
    QVERIFY(button);
    stopWhileTraining = !trainDone;
    button->click();
    ospraneHeard = modules.Osprane(1)->Commands();
    runningAfterStop = w->Runs()->Interpreter().Running();
  });
  press.start();
  QTRY_VERIFY_WITH_TIMEOUT(trainDone, 60000);
  QVERIFY(stopWhileTraining);
  // The stop reached the Osprane before the train was over; the run ended
  // after it, and never ran the second line.
  QCOMPARE(ospraneHeard, (std::vector<std::uint8_t>{8}));
  QVERIFY(runningAfterStop);
  QTRY_VERIFY(!w->Runs()->Interpreter().Running());
  QCOMPARE(trains, 1);
  QCOMPARE(modules.Osprane(1)->Commands(), (std::vector<std::uint8_t>{8, 46}));
  QVERIFY(answers.Done());
  cell.ProjectModified = false;
}

QTEST_MAIN(DesktopRunTest)
// The RS232 statements on the desktop's serial port: port 2 is the slave of a
// pseudo-terminal pair (teska.ini [Rs232] Port2); the test answers on the
// master side, its reply split over two writes.
void DesktopRunTest::rs232RoundTripOverAPseudoTerminal() {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) QSKIP("no pseudo-terminals here");
  const std::string slave = ptsname(master);
  testing::TempFolder dir;
  core::IniFile(dir.File("teska.ini")).WriteText("Rs232", "Port2", slave);
  auto w = Start(dir);
  QVERIFY(w);
  language::StatementLine done = Line(language::Stmt::SetFlag, {"2"}, "Set Flag 2");
  done.Label = "DONE";
  SetMain(w->Cell(),
          {Line(language::Stmt::ConfigureRs232, {"2", "9600,N,8,1"}, "Configure Rs232 port 2 9600,N,8,1"),
           Line(language::Stmt::WriteToRs232, {"2", "\"GO\" 13"}, "Write to Rs232 port 2 \"GO\" 13"),
           Line(language::Stmt::IfRs232, {"2", "\"OK\"", "DONE"}, "If Rs232 port 2 = \"OK\" then goto DONE"),
           Line(language::Stmt::SetFlag, {"1"}, "Set Flag 1"), done});
  QVERIFY(w->Runs()->Start(false));
  std::string heard;
  const auto hear = [&] {
    char buffer[64];
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n > 0) heard.append(buffer, static_cast<std::size_t>(n));
    return heard;
  };
  QTRY_COMPARE(hear(), std::string("GO\r"));
  QTest::qWait(200);
  QVERIFY(w->Runs()->Interpreter().Running());  // the If waits for the reply
  QCOMPARE(write(master, "o", 1), ssize_t{1});
  QTest::qWait(300);
  QCOMPARE(write(master, "K\x04", 2), ssize_t{2});
  QTRY_VERIFY_WITH_TIMEOUT(!w->Runs()->Interpreter().Running(), 5000);
  QCOMPARE(QString::fromStdString(w->Runs()->Interpreter().LastFailure()), QString());
  QCOMPARE(w->Runs()->Interpreter().Tables().Flags[1].Value, std::int16_t{0});
  QCOMPARE(w->Runs()->Interpreter().Tables().Flags[2].Value, std::int16_t{-1});
  close(master);
  w->Cell().ProjectModified = false;
}

#include "DesktopRunTest.moc"
