// The control panels on the desktop: their frames and lists, the Setup menu
// only with "/b", a jog that runs only while its button is held (released by
// the mouse, ended by another modal window over the panel or by the panel
// closing), and, with TESKA_SCREENSHOT_DIR set, pictures of both panels.
#include "ui/cnc/CncPanelDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

#include "cnc/CncPanel.h"
#include "core/DeviceKinds.h"
#include "core/IniFile.h"
#include "core/Workcell.h"
#include "session/Session.h"
#include "support/ModalAnswers.h"
#include "support/StartDesktop.h"
#include "support/TempFolder.h"
#include "ui/MainWindow.h"

using namespace teska;

// Holds two private slots, which QTEST_MAIN runs in turn; each one starts its own desktop in a
// fresh temporary folder.
class CncPanelDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void panelsShowTheirMachinesControls();
  void aJogRunsOnlyWhileItsButtonIsHeld();
};

namespace {

// The desktop on a simulated cell: one module with a Corvin (the machines
// answer behind the driver).
std::unique_ptr<ui::MainWindow> StartOnline(const testing::TempFolder& dir) {
  {
    // The IniFile lives in its own block, so it goes out of scope before StartDesktop opens the
    // same teska.ini.
    core::IniFile ini(dir.File("teska.ini"));
    ini.WriteText("System", "SimulatedModules", "1:Corvin");
  }
  // qputenv changes the process environment, so the simulated backend stays selected for the
  // second slot too.
  qputenv("TESKA_USB_BACKEND", "simulated");
  testing::ModalAnswers answers;
  // The expected answer is registered before StartDesktop because the connection message comes up
  // while the desktop starts.
  answers.Expect(QStringLiteral("QUSB-0  is connected."), QStringLiteral("OK"));
  auto w = testing::StartDesktop(dir);
  // If the message is not answered within 5000 ms, the function returns null so the caller's
  // QVERIFY(w) fails; a null w from StartDesktop is passed through unchanged.
  if (w && !QTest::qWaitFor([&] { return answers.Done(); }, 5000)) return nullptr;
  return w;
}

// Sets PendingAddress first so InstallDevice takes it, then returns the device's TableIndex (the
// slot the panels use), not its entry in Devices; a failed install ends the whole run through
// qFatal.
int InstallMachine(core::Workcell& cell, std::int16_t kind, std::int16_t address) {
  cell.PendingAddress = address;
  int entry = -1;
  if (!cell.InstallDevice(kind, entry)) qFatal("install failed");
  return cell.Devices[static_cast<std::size_t>(entry)].TableIndex;
}

// The CncPanel is built from the session's CNC services and the session's ini, then moved into the
// dialog, which is parented to the main window.
std::unique_ptr<ui::CncPanelDialog> PanelOf(ui::MainWindow& w, int slot, bool serviceMenus) {
  const cnc::CncMachineServices& s = w.Session().CncServices();
  auto panel = std::make_unique<cnc::CncPanel>(
      w.Cell(), slot, cnc::CncPanel::Services{s.Io, s.Driver, s.Prompts, s.Clock, &w.Session().Ini()});
  return std::make_unique<ui::CncPanelDialog>(std::move(panel), serviceMenus, &w);
}

QStringList Items(QComboBox* box) {
  QStringList out;
  for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
  return out;
}

}  // namespace

void CncPanelDialogTest::panelsShowTheirMachinesControls() {
  testing::TempFolder dir;
  auto w = StartOnline(dir);
  QVERIFY(w);
  // Metric is set before the panels are built, so the mill's feed list starts in mm/min.
  w->Cell().Metric = 1;
  const int mill = InstallMachine(w->Cell(), core::kind::kQuarnMill, 2);
  const int lathe = InstallMachine(w->Cell(), core::kind::kQuarnLathe, 3);
  auto millPanel = PanelOf(*w, mill, false);
  QCOMPARE(millPanel->windowTitle(), QStringLiteral("QUARN MILL Control Panel"));
  QCOMPARE(millPanel->Feed()->currentText(), QStringLiteral("7 - 400 mm/min"));
  QCOMPARE(millPanel->Status()->columnCount(), 4);
  // serviceMenus false keeps the Setup menu's action hidden; the lathe below, built with true,
  // shows it.
  QVERIFY(!millPanel->SetupMenu()->menuAction()->isVisible());
  QVERIFY(millPanel->JogButton(5) != nullptr);
  auto lathePanel = PanelOf(*w, lathe, true);
  QCOMPARE(lathePanel->Status()->columnCount(), 3);
  QVERIFY(lathePanel->SetupMenu()->menuAction()->isVisible());
  QCOMPARE(Items(lathePanel->Tool()).first(), QStringLiteral("1 - Forward cutting"));
  QCOMPARE(Items(lathePanel->Spindle()).at(3), QStringLiteral("3 - 500 RPM"));
  // The mill has a jog button at index 5, while the lathe returns null for index 4.
  QVERIFY(lathePanel->JogButton(4) == nullptr);
  // Unchecking Metric relabels the feed list in in/min; it is checked again so the lathe panel
  // ends in metric.
  lathePanel->Metric()->setChecked(false);
  QCOMPARE(lathePanel->Feed()->currentText(), QStringLiteral("7 - 15.7 in/min"));
  lathePanel->Metric()->setChecked(true);

  // Pictures are taken only when TESKA_SCREENSHOT_DIR is non-empty; the 600 ms wait gives each
  // exposed panel time to paint before grab.
  if (const QByteArray shots = qgetenv("TESKA_SCREENSHOT_DIR"); !shots.isEmpty()) {
    for (auto* panel : {millPanel.get(), lathePanel.get()}) {
      panel->show();
      QVERIFY(QTest::qWaitForWindowExposed(panel));
      QTest::qWait(600);
      const QString name = panel == millPanel.get() ? "mill-control-panel.png" : "lathe-control-panel.png";
      QVERIFY(panel->grab().save(QDir(QString::fromLocal8Bit(shots)).filePath(name)));
      panel->hide();
    }
  }
  w->Cell().ProjectModified = false;
}

void CncPanelDialogTest::aJogRunsOnlyWhileItsButtonIsHeld() {
  testing::TempFolder dir;
  auto w = StartOnline(dir);
  QVERIFY(w);
  const int mill = InstallMachine(w->Cell(), core::kind::kQuarnMill, 2);
  auto panel = PanelOf(*w, mill, false);
  panel->show();
  QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
  QPushButton* right = panel->JogButton(0);
  // A press starts the jog at once; after a 700 ms hold it is still running, and the release ends
  // it with Released as the recorded cause.
  QTest::mousePress(right, Qt::LeftButton);
  QVERIFY(panel->Panel().Jogging());
  // Held: the button keeps saying so, the watch lets it run.
  QTest::qWait(700);
  QVERIFY(panel->Panel().Jogging());
  QTest::mouseRelease(right, Qt::LeftButton);
  QVERIFY(!panel->Panel().Jogging());
  QCOMPARE(panel->Panel().LastJogStop(), cnc::PanelJogStop::Released);

  // A message box over the panel stops it.
  QTest::mousePress(right, Qt::LeftButton);
  QVERIFY(panel->Panel().Jogging());
  // The box is parented to the panel and made modal; QTRY_VERIFY waits for the event loop to stop
  // the jog, and either ModalWindow or FocusLost counts as the cause.
  QMessageBox box(QMessageBox::Information, QStringLiteral("TESKA"), QStringLiteral("Over the panel"),
                  QMessageBox::Ok, panel.get());
  box.setModal(true);
  box.show();
  QTRY_VERIFY(!panel->Panel().Jogging());
  QVERIFY(panel->Panel().LastJogStop() == cnc::PanelJogStop::ModalWindow ||
          panel->Panel().LastJogStop() == cnc::PanelJogStop::FocusLost);
  box.close();

  // Closing the panel stops it.
  QTest::qWait(20);
  // JogPress starts the jog on the panel directly rather than through a button; accept then closes
  // the dialog, which must record Closed.
  panel->Panel().JogPress(2);
  panel->accept();
  QVERIFY(!panel->Panel().Jogging());
  QCOMPARE(panel->Panel().LastJogStop(), cnc::PanelJogStop::Closed);
  w->Cell().ProjectModified = false;
}

QTEST_MAIN(CncPanelDialogTest)
#include "CncPanelDialogTest.moc"
