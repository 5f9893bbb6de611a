// The workcell status window, the peripheral panels, the interface test panel
// and the expander window of the desktop, on the simulated cell: a Corvin
// module at address 0 and an Osprane module at address 1.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

#include "cell/SubDevicePanel.h"
#include "core/DeviceKinds.h"
#include "core/IniFile.h"
#include "core/WindowMenus.h"
#include "hardware/IoLayer.h"
#include "hardware/SimulatedUsbModules.h"
#include "language/Interpreter.h"
#include "session/PanelPeripherals.h"
#include "session/StatusWindow.h"
#include "support/ModalAnswers.h"
#include "support/StartDesktop.h"
#include "support/TempFolder.h"
#include "ui/MainWindow.h"
#include "ui/MdiChild.h"
#include "ui/MenuCommands.h"
#include "ui/cell/ExpanderView.h"
#include "ui/cell/InterfaceTestPanel.h"
#include "ui/cell/StatusWindowView.h"
#include "ui/cell/SubDevicePanelDialog.h"

using namespace teska;
namespace sub = core::subkind;

// Drives the desktop's workcell panels against simulated USB modules. SimulatedDesktop writes the
// simulated modules into teska.ini, selects the simulated backend and answers the two connection
// messages. It then installs a Corvin at address 0 and an Osprane at address 1 and stores a
// controller status for each. Each test builds one desktop and adds sub-devices to it. OpenPanel
// shows a sub-device panel wired to the session's peripherals without a modal loop. Panels the
// program opens itself run modally and are driven from a single-shot timer queued before the call
// that opens them.
class WorkcellPanelsTest : public QObject {
  Q_OBJECT

 private slots:
  // No USB module answers unless a test asks for the simulated ones, also
  // when a single test function runs outside ctest.
  void initTestCase() { qputenv("TESKA_USB_BACKEND", "absent"); }
  // Reset after every test because SimulatedDesktop switches the backend to simulated and leaves
  // it so.
  void cleanup() { qputenv("TESKA_USB_BACKEND", "absent"); }
  void statusWindowShowsLiveSensorValues();
  void panelLinesAndLiveFieldFollowTheWiring();
  void cancelRestoresThreeChanges();
  void digitalGaugeWithStartAndReadOnOneLineIsRefused();
  void conveyorTwelvePanelDrivesConveyorTwelve();
  void testPanelShowsInputsSetsOutputsAndGoesOffline();
  void expanderWindowOpensMinimisedWithItsConnectionInTheCaption();
};

namespace {

// Device entry indices of the two installed modules. Sub-device wiring and the panels' device
// boxes use these plus 1, because 0 means no device.
constexpr int kCorvin = 0;
constexpr int kOsprane = 1;

struct SimulatedDesktop {
  testing::TempFolder dir;
  testing::ModalAnswers answers;
  std::unique_ptr<ui::MainWindow> w;

  SimulatedDesktop() {
    {
      core::IniFile ini(dir.File("teska.ini"));
      // Must be written before StartDesktop reads the file.
      ini.WriteText("System", "SimulatedModules", "1:Corvin,2:Osprane");
    }
    qputenv("TESKA_USB_BACKEND", "simulated");
    // Both connection messages appear while the desktop starts, so they are expected beforehand
    // and QTRY waits until both are answered.
    answers.Expect(QStringLiteral("QUSB-0  is connected."), QStringLiteral("OK"))
        .Expect(QStringLiteral("QUSB-1  is connected."), QStringLiteral("OK"));
    w = testing::StartDesktop(dir);
    // On a failed start the constructor returns early, and each test then fails on QVERIFY(d.w).
    if (!w) return;
    QTRY_VERIFY(answers.Done());
    core::Workcell& c = w->Cell();
    for (const auto& [kind, address] : {std::pair{core::kind::kCorvin, 0}, {core::kind::kOsprane, 1}}) {
      // PendingAddress chooses the address InstallDevice uses: 0 for the Corvin and 1 for the
      // Osprane.
      c.PendingAddress = static_cast<std::int16_t>(address);
      int entry = -1;
      c.InstallDevice(kind, entry);
    }
    // The controllers have answered once: their pulses are their own. The
    // Corvin has a teach mode, so that reading it leaves its outputs alone.
    for (const auto& [device, controller] : {std::pair{kCorvin, 2}, {kOsprane, 3}}) {
      // Value-initialised, so every status field other than the two set here is zero.
      hardware::RobotStatus s{};
      s[hardware::status::kControllerKind] = static_cast<std::int16_t>(controller);
      s[hardware::status::kMode] = 1;
      Io().StoreRobotStatus(static_cast<std::int16_t>(device), s);
    }
  }
  ~SimulatedDesktop() {
    // The tests change the cell, so the modified flag is cleared before the window is destroyed.
    if (w) w->Cell().ProjectModified = false;
  }
  core::Workcell& Cell() { return w->Cell(); }
  hardware::IoLayer& Io() { return w->Session().Io(); }
  hardware::SimulatedUsbModules& Modules() { return *w->Hardware().Simulated(); }
  int Add(std::int16_t kind, std::array<std::int16_t, 6> devices = {},
          std::array<std::int16_t, 6> lines = {}) {
    Cell().SubDevices.push_back({kind, devices, lines});
    return static_cast<int>(Cell().SubDevices.size()) - 1;
  }
};

// A missing row yields "<no row>", so a failing comparison prints a readable value.
QString StatusValue(ui::StatusWindowView& view, const QString& name) {
  QAbstractItemModel* m = view.model();
  for (int r = 0; r < m->rowCount(); ++r) {
    if (m->index(r, 0).data().toString() == name) return m->index(r, 1).data().toString();
  }
  return QStringLiteral("<no row>");
}

// Returns the first button whose text matches exactly, or null; callers click the result without
// checking it.
QPushButton* ButtonOf(QWidget* w, const QString& text) {
  for (auto* b : w->findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

// Whatever a check inside a modal window's callback decides, the window closes.
struct CloseModalAtEnd {
  // Only a QDialog that is still the active modal widget is rejected; if the dialog has already
  // closed, nothing happens.
  ~CloseModalAtEnd() {
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->reject();
  }
};

// setCurrentIndex does not emit activated, which Qt sends only for user choices, so it is emitted
// by hand to reach handlers listening for it.
void Choose(QComboBox* box, int index) {
  box->setCurrentIndex(index);
  emit box->activated(index);
}

// A panel over the session's peripheral operations, shown without a loop of its own.
struct OpenPanel {
  // Members are built in declaration order, so panel, ops and pump exist before dialog. The
  // dialog's first argument uses the comma operator to connect the panel to ops, the clock and
  // pump, and then passes the panel.
  cell::SubDevicePanel panel;
  session::PanelPeripherals ops;
  ui::GatePump pump;
  ui::SubDevicePanelDialog dialog;
  OpenPanel(SimulatedDesktop& d, int index)
      : panel(d.Cell(), index),
        ops(d.Cell(), d.Io(), d.w->Session().Peripherals()),
        dialog((panel.Connect(ops, d.w->Session().Clock(), pump), panel), d.w.get(), &d.w->Service()) {
    // The pump receives the desktop's gate only after the dialog has been built.
    pump.SetGate(&d.w->Gate());
    dialog.show();
  }
};

}  // namespace

void WorkcellPanelsTest::statusWindowShowsLiveSensorValues() {
  SimulatedDesktop d;
  QVERIFY(d.w);
  d.Add(sub::kDigitalSensor, {kCorvin + 1}, {2});
  d.Add(sub::kAnalogSensor, {kCorvin + 1}, {0});
  d.Add(sub::kDigitalSensor);  // wired to nothing
  d.Modules().Corvin(0)->SetInputLine(2, true);
  d.Modules().Corvin(0)->SetAnalogInput(0, 77);

  // The default settings may show it from the start: switched off first.
  d.Cell().Options[core::option::kShowWorkcellStatus] = 0;
  // Removes any status window the defaults created, so the option toggle that follows shows a new
  // one.
  d.w->ShowStatusWindow(false);
  QVERIFY(!d.w->StatusView());
  d.w->Commands().OptionsMenu(core::option::kShowWorkcellStatus);
  QVERIFY(d.Cell().Options[core::option::kShowWorkcellStatus] != 0);
  ui::StatusWindowView* view = d.w->StatusView();
  QVERIFY(view);
  auto* child = d.w->ChildOf(*d.w->StatusWindowModel());
  QCOMPARE(child->windowTitle(), QStringLiteral("Workcell Status"));
  QCOMPARE(child->LayoutKey, QStringLiteral("TeskaStatus"));
  QCOMPARE(view->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("DEVICE"));
  QCOMPARE(view->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("STATUS"));
  QCOMPARE(StatusValue(*view, QStringLiteral("Digital Sensor 1")), QStringLiteral("ON"));
  QCOMPARE(StatusValue(*view, QStringLiteral("Analog Sensor 1")), QStringLiteral("77"));
  QCOMPARE(StatusValue(*view, QStringLiteral("Digital Sensor 2")), QStringLiteral("Not Connected"));

  // The panel tick follows the line.
  d.Modules().Corvin(0)->SetInputLine(2, false);
  // The value changes only on the panel tick, so the check waits up to 3 s.
  QTRY_COMPARE_WITH_TIMEOUT(StatusValue(*view, QStringLiteral("Digital Sensor 1")), QStringLiteral("OFF"),
                            3000);

  // Closed by hand: the option goes off and the window away.
  child->close();
  QTRY_VERIFY(!d.w->StatusView());
  QCOMPARE(d.Cell().Options[core::option::kShowWorkcellStatus], std::int16_t{0});
  QVERIFY(!d.w->StatusWindowModel()->Loaded());
}

void WorkcellPanelsTest::panelLinesAndLiveFieldFollowTheWiring() {
  SimulatedDesktop d;
  QVERIFY(d.w);
  const int sensor = d.Add(sub::kAnalogSensor);
  OpenPanel p(d, sensor);
  // Device box index 0 is no device, 1 the Corvin and 2 the Osprane.
  QComboBox* devices = p.dialog.DeviceBox(0);
  QComboBox* lines = p.dialog.LineBox(0);
  QVERIFY(p.dialog.LiveField());
  QCOMPARE(p.dialog.LiveField()->text(), QStringLiteral("Not Connected"));
  QVERIFY(!lines->isEnabled());

  Choose(devices, 1);  // CORVIN: four analog inputs
  QCOMPARE(lines->count(), 4);
  Choose(lines, 3);
  Choose(devices, 2);  // OSPRANE: two
  QCOMPARE(lines->count(), 2);
  QVERIFY(lines->isEnabled());
  d.Modules().Osprane(1)->SetAnalogInput(0, 1234);
  // Tick is called directly instead of waiting for the timer.
  p.dialog.Tick();
  QCOMPARE(p.dialog.LiveField()->text(), QStringLiteral("1234"));

  Choose(devices, 0);
  QVERIFY(!lines->isEnabled());
  QCOMPARE(p.dialog.LiveField()->text(), QStringLiteral("Not Connected"));
  p.dialog.reject();
}

void WorkcellPanelsTest::cancelRestoresThreeChanges() {
  SimulatedDesktop d;
  QVERIFY(d.w);
  const int table = d.Add(sub::kIndexTable, {1, 1, 1, 0, 2, 0}, {0, 1, 2, 0, 3, 0});
  const core::SubDevice before = d.Cell().SubDevices[static_cast<std::size_t>(table)];
  {
    OpenPanel p(d, table);
    Choose(p.dialog.DeviceBox(0), 2);
    Choose(p.dialog.LineBox(1), 6);
    Choose(p.dialog.DeviceBox(4), 0);
    QVERIFY(d.Cell().SubDevices[static_cast<std::size_t>(table)].ConnDevice != before.ConnDevice);
    ButtonOf(&p.dialog, QStringLiteral("Cancel"))->click();
  }
  const core::SubDevice& after = d.Cell().SubDevices[static_cast<std::size_t>(table)];
  QCOMPARE(after.ConnDevice, before.ConnDevice);
  QCOMPARE(after.ConnLine, before.ConnLine);
}

void WorkcellPanelsTest::digitalGaugeWithStartAndReadOnOneLineIsRefused() {
  SimulatedDesktop d;
  QVERIFY(d.w);
  const int gauge = d.Add(sub::kDigitalWidthGauge, {1, 1, 1}, {4, 4, 0});
  OpenPanel p(d, gauge);
  QVERIFY(p.dialog.StrokeBox());
  QCOMPARE(p.dialog.StrokeBox()->text(), QStringLiteral("95.0"));
  for (const QString& button : {QStringLiteral("OK"), QStringLiteral("Calibrate"), QStringLiteral("Gauge")}) {
    d.answers.Expect(QStringLiteral("Start and Read must be connected to different outputs"),
                     QStringLiteral("OK"));
    ButtonOf(&p.dialog, button)->click();
    QTRY_VERIFY(d.answers.Done());
    QVERIFY(p.dialog.isVisible());
  }
  p.dialog.reject();
}

void WorkcellPanelsTest::conveyorTwelvePanelDrivesConveyorTwelve() {
  SimulatedDesktop d;
  QVERIFY(d.w);
  // Conveyors 1..11 start on the Osprane's line 1, conveyor 12 on its line 6.
  int twelve = -1;
  for (int n = 1; n <= 12; ++n)
    twelve = d.Add(sub::kConveyor, {kOsprane + 1}, {static_cast<std::int16_t>(n == 12 ? 5 : 0)});
  bool clicked = false;
  // EditSubDevice returns only after the panel closes, so the panel is driven from a zero-delay
  // timer queued before the call, and QTRY waits until it becomes the modal widget.
  QTimer::singleShot(0, [&] {
    CloseModalAtEnd guard;
    QTRY_VERIFY(qobject_cast<ui::SubDevicePanelDialog*>(QApplication::activeModalWidget()));
    auto* dialog = qobject_cast<ui::SubDevicePanelDialog*>(QApplication::activeModalWidget());
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Conveyor 12"));
    dialog->Button(cell::PanelButton::Start)->click();
    clicked = true;
    ButtonOf(dialog, QStringLiteral("OK"))->click();
  });
  // As the cell definition's "Edit" opens it.
  QVERIFY(d.Cell().EditSubDevice(twelve));
  QVERIFY(clicked);
  QCOMPARE(d.Modules().Osprane(1)->PulsesOnLine(5), 1);
  QCOMPARE(d.Modules().Osprane(1)->PulsesOnLine(0), 0);
}

void WorkcellPanelsTest::testPanelShowsInputsSetsOutputsAndGoesOffline() {
  SimulatedDesktop d;
  QVERIFY(d.w);
  d.Modules().Corvin(0)->SetInputLine(3, true);
  // Output 6 is set through the IoLayer before the panel opens, so its box is checked from the
  // stored output before the first tick.
  d.Io().SetDeviceOutput(kCorvin, 6, 1);
  bool checked = false;
  QTimer::singleShot(0, [&] {
    QTRY_VERIFY(qobject_cast<ui::InterfaceTestPanel*>(QApplication::activeModalWidget()));
    auto* panel = qobject_cast<ui::InterfaceTestPanel*>(QApplication::activeModalWidget());
    QCOMPARE(panel->windowTitle(), QStringLiteral("CORVIN Workcell Interface"));
    // On a failed check the panel closes; once all have passed, the fault closes it.
    struct CloseUnlessChecked {
      bool& Checked;
      ~CloseUnlessChecked() {
        if (!Checked) CloseModalAtEnd{};
      }
    } guard{checked};
    QCOMPARE(panel->Kind(), ui::InterfaceTestPanel::Layout::Corvin);
    // The output byte before the first tick; the inputs from the ticks.
    QVERIFY(panel->Output(6)->isChecked());
    QVERIFY(!panel->Output(1)->isChecked());
    QTRY_COMPARE_WITH_TIMEOUT(panel->DigitalInput(3)->text(), QStringLiteral("On"), 3000);
    QCOMPARE(panel->DigitalInput(2)->text(), QStringLiteral("Off"));
    QVERIFY(panel->AnalogInput(3)->isVisibleTo(panel));
    QVERIFY(!panel->AnalogInput(4)->isVisibleTo(panel));
    QCOMPARE(panel->Pulse(0)->text(), QStringLiteral("Pulse &1"));
    panel->Output(1)->click();
    // 0x42 is bits 1 and 6: clicking output 1 adds bit 1 to the bit 6 that was set earlier.
    QCOMPARE(d.Modules().Corvin(0)->OutputLatch() & 0x42, 0x42);
    checked = true;
    // The module fails for good: its read fault takes the program offline and
    // the panel goes with it.
    d.answers.Expect(QStringLiteral("Inp failed"), QStringLiteral("OK"))
        .Expect(QStringLiteral("CORVIN has gone offline"), QStringLiteral("OK"));
    // Makes the simulated module fail its port read. The two expected messages answer the failure
    // and the offline notice that follows.
    d.Modules().FailNext(hardware::SimulatedUsbModules::Op::ReadPort, -1);
  });
  // OpenTestPanel returns after the panel closes, and checked shows that the timer body got
  // through every check.
  d.w->OpenTestPanel(kCorvin);
  QVERIFY(checked);
  QTRY_VERIFY(d.answers.Done());
  QVERIFY(!d.Io().IsOnline());
  // Nothing the failed port returned went to the outputs.
  QCOMPARE(d.Modules().Corvin(0)->OutputLatch() & 0x42, 0x42);
}

void WorkcellPanelsTest::expanderWindowOpensMinimisedWithItsConnectionInTheCaption() {
  // States 0, 1 and 2 appear in the caption as NOT-CONNECTED, ONLINE and OFFLINE.
  QCOMPARE(ui::ExpanderCaption("EXPANDER", 0), std::string("EXPANDER (NOT-CONNECTED)"));
  QCOMPARE(ui::ExpanderCaption("EXPANDER", 1), std::string("EXPANDER (ONLINE)"));
  QCOMPARE(ui::ExpanderCaption("EXPANDER", 2), std::string("EXPANDER (OFFLINE)"));
  testing::TempFolder dir;
  auto w = testing::StartDesktop(dir);
  QVERIFY(w);
  core::Workcell& cell = w->Cell();
  // Expander boards come into the cell with a project's cell definition.
  int entry = 0;
  // Finds the first free device entry, the first with Kind 0; the test needs at least one.
  while (entry < static_cast<int>(cell.Devices.size()) &&
         cell.Devices[static_cast<std::size_t>(entry)].Kind != 0)
    ++entry;
  QVERIFY(entry < static_cast<int>(cell.Devices.size()));
  core::DeviceEntry& device = cell.Devices[static_cast<std::size_t>(entry)];
  device = {core::kind::kExpander, 0, "EXPANDER", 3, 0, 0, 0};
  // Expander record 0 is tied to the device entry through EntryIndex and takes the entry's name.
  core::DeviceRecord& board = cell.Expanders[0];
  board.Free = 0;
  board.Kind = core::kind::kExpander;
  board.EntryIndex = static_cast<std::int16_t>(entry);
  board.Name = device.Name;
  cell.ExpanderWindows[0]->Caption = device.Name;
  // LoadWindow opens the child minimised; the connection state may reach the caption only after
  // events run, hence QTRY_COMPARE.
  cell.LoadWindow(*cell.ExpanderWindows[0]);
  ui::MdiChild* child = w->ChildOf(*cell.ExpanderWindows[0]);
  QVERIFY(child);
  QVERIFY(child->isMinimized());
  QCOMPARE(child->LayoutKey, QStringLiteral("XBForms"));
  QTRY_COMPARE(child->windowTitle(), QString::fromStdString(device.Name + " (NOT-CONNECTED)"));
  QStringList texts;
  for (auto* label : child->widget()->findChildren<QLabel*>()) texts << label->text();
  QCOMPARE(texts,
           (QStringList{QStringLiteral("Only programable via Teska"), QStringLiteral("Press F1 for help")}));
  cell.ProjectModified = false;
}

QTEST_MAIN(WorkcellPanelsTest)
#include "WorkcellPanelsTest.moc"
