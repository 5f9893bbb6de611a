// The cell definition grid, the address dialog and the peripheral panels'
// wiring, driven as a user drives them: menu items, modal dialogs, combo boxes.
#include "ui/cell/CellDefinitionView.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "cell/CellDefinitionEditor.h"
#include "core/DeviceKinds.h"
#include "core/Prompts.h"
#include "core/WindowMenus.h"
#include "core/Workcell.h"
#include "session/DomainWindows.h"
#include "support/TempFolder.h"
#include "ui/cell/AddressDialog.h"
#include "ui/cell/CellMenuActions.h"
#include "ui/cell/SubDevicePanelDialog.h"

using namespace teska;
namespace sub = core::subkind;

namespace {

// Records every message instead of showing it; questions are answered Yes.
class RecordingPrompts : public core::Prompts {
 public:
  core::Answer MessageBox(std::string_view text, std::string_view, core::MsgButtons buttons,
                          core::MsgIcon) override {
    // Every message is recorded. Yes/No questions get Yes, so deletions go ahead without showing a
    // dialog; anything else gets Ok.
    Shown << QString::fromStdString(std::string(text));
    return buttons == core::MsgButtons::YesNo ? core::Answer::Yes : core::Answer::Ok;
  }
  // Input and file dialogs answer as if cancelled.
  std::optional<std::string> InputBox(std::string_view, std::string_view, std::string_view) override {
    return {};
  }
  std::optional<std::string> OpenFile(const core::FileDialogRequest&) override { return {}; }
  std::optional<std::string> SaveFile(const core::FileDialogRequest&) override { return {}; }
  void ErrorWindow(std::string_view text, int) override {
    // Error windows go into the same list, so one comparison covers both kinds of message.
    Shown << QString::fromStdString(std::string(text));
  }
  QStringList Shown;
};

// Opens the peripheral panels as the main window does.
class PanelHost : public core::WorkcellHost {
 public:
  core::Workcell* Cell = nullptr;
  QWidget* Parent = nullptr;
  // Needs Cell and Parent, which init sets, before any panel opens. The panels are parented to the
  // view under test.
  void OpenSubDevicePanel(int index) override { ui::OpenSubDevicePanel(*Cell, index, Parent); }
};

QPushButton* ButtonOf(QWidget* dialog, const QString& text) {
  // Matches the text exactly. Null when no button matches, and callers call click() on the result
  // directly.
  for (auto* button : dialog->findChildren<QPushButton*>())
    if (button->text() == text) return button;
  return nullptr;
}

// Picks an entry of a list as the user does, by its text.
bool Choose(QComboBox* box, const QString& text) {
  const int i = box ? box->findText(text) : -1;
  if (i < 0) return false;
  box->setCurrentIndex(i);
  // setCurrentIndex does not emit activated, which Qt emits only for user interaction, so it is
  // emitted here by hand. Returns false for a null box or a missing text.
  emit box->activated(i);
  return true;
}

QStringList Items(const QComboBox* box) {
  QStringList items;
  // A null box gives an empty list.
  for (int i = 0; box && i < box->count(); ++i) items << box->itemText(i);
  return items;
}

// The sub-device items never ask for an address.
struct NoAddress : cell::AddressChooser {
  // -1 is the answer for every kind.
  std::int16_t ChooseAddress(std::int16_t) override { return -1; }
};

}  // namespace

// init builds a fresh cell, editor and view for each slot, and cleanup tears them down, so no
// wiring carries over from one slot to the next.
class CellDefinitionViewTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void gridListsTheCellAndFollowsTheCurrentRow();
  void cellMenuStateReachesTheSharedMenus();
  void editItemsActOnTheSelectedEntry();
  void addressDialogAddsACorvinAtTheChosenAddress();
  void addressDialogWithEveryAddressTakenNeverOpens();
  void conveyorPanelWiresStartToACorvinLine();
  void cancelRestoresEveryChangedSlot();
  void panelLeftUnwiredRemovesTheSubDevice();
  void digitalGaugePanelStaysOpenUntilItsWiringIsUsable();
  void screenshots();

 private:
  void Install(std::int16_t kind, std::int16_t address);
  // Runs action on the next modal dialog, inside its event loop. The action
  // must close the dialog; a watchdog rejects it after a few seconds otherwise.
  void OnModal(std::function<void(QDialog*)> action);
  QStringList Column(int column) const;
  // init has checked that CellEditorOf returns an editor, so this dereference has one to use.
  cell::CellDefinitionEditor& Editor() { return *ui::CellEditorOf(*m_cell); }

  // Passed by address into the cell's services. Declared before m_cell, so they are destroyed
  // after it.
  RecordingPrompts m_prompts;
  PanelHost m_host;
  std::unique_ptr<core::Workcell> m_cell;
  std::unique_ptr<ui::CellDefinitionView> m_view;
  QTimer* m_watchdog = nullptr;
  // Owns the polls of OnModal; a poll whose dialog never opened dies with the test.
  std::unique_ptr<QObject> m_polls;
  NoAddress m_noAddress;
};

void CellDefinitionViewTest::init() {
  m_prompts.Shown.clear();
  core::WorkcellServices services;
  services.prompts = &m_prompts;
  services.host = &m_host;
  m_cell = std::make_unique<core::Workcell>(services, session::DomainWindowFactory());
  m_host.Cell = m_cell.get();
  QVERIFY(ui::CellEditorOf(*m_cell));
  // The grid is refreshed before the view is built on the editor.
  Editor().RefreshCellGrid();
  m_view.reset(
      static_cast<ui::CellDefinitionView*>(ui::CreateCellDefinitionView(Editor(), *m_cell, nullptr)));
  m_view->setWindowTitle(QString::fromStdString(Editor().Caption));
  m_view->resize(520, 300);
  m_view->show();
  QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
  // Set only after the view exists, so panels opened later get the view as their parent.
  m_host.Parent = m_view.get();
  m_watchdog = new QTimer(this);
  m_watchdog->setInterval(5000);
  // Every 5 s the active modal dialog is rejected, so a dialog that OnModal never reached cannot
  // block the slot for good.
  connect(m_watchdog, &QTimer::timeout, this, [] {
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->reject();
  });
  m_watchdog->start();
  m_polls = std::make_unique<QObject>();
}

void CellDefinitionViewTest::cleanup() {
  // Polls go first, the watchdog next, and the view is reset before the cell it was built on.
  m_polls.reset();
  delete m_watchdog;
  m_watchdog = nullptr;
  m_view.reset();
  m_cell.reset();
}

void CellDefinitionViewTest::Install(std::int16_t kind, std::int16_t address) {
  m_cell->PendingAddress = address;
  int entry = -1;
  // A failing QVERIFY returns only from this helper. The slot goes on with the failure recorded.
  QVERIFY(m_cell->InstallDevice(kind, entry));
  Editor().RefreshCellGrid();
  // Both the editor's grid and the view are refreshed, in that order, after each install.
  m_view->Refresh();
}

void CellDefinitionViewTest::OnModal(std::function<void(QDialog*)> action) {
  // OnModal must be called before the call that opens the dialog, because exec() blocks. The poll
  // then fires inside the dialog's own event loop.
  auto* poll = new QTimer(m_polls.get());
  poll->setInterval(10);
  // The action is captured by value, so it outlives OnModal's call.
  connect(poll, &QTimer::timeout, this, [poll, action] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    // Keeps polling until a modal dialog exists and is visible.
    if (!dialog || !dialog->isVisible()) return;
    // The poll is stopped and scheduled for deletion before the action runs, so an action that
    // spins events, as qWait does, cannot run twice.
    poll->stop();
    poll->deleteLater();
    action(dialog);
  });
  poll->start();
}

QStringList CellDefinitionViewTest::Column(int column) const {
  QStringList texts;
  const QAbstractItemModel* model = m_view->model();
  // Reads the text of one column from every row of the view's model.
  for (int r = 0; r < model->rowCount(); ++r) texts << model->index(r, column).data().toString();
  return texts;
}

void CellDefinitionViewTest::gridListsTheCellAndFollowsTheCurrentRow() {
  QCOMPARE(m_view->model()->rowCount(), 0);
  Install(core::kind::kCorvin, 0);
  m_cell->SubDevices[0] = core::SubDevice{sub::kConveyor, {1, 1, 0, 0, 0, 0}, {0, 3, 0, 0, 0, 0}};
  Editor().RefreshCellGrid();
  m_view->Refresh();
  QCOMPARE(Column(0), (QStringList{"CORVIN", "Conveyor 1", "", ""}));
  QCOMPARE(Column(1), (QStringList{"USB Device 1", "Start From CORVIN Output 1", "Stop From CORVIN Output 4",
                                   "Increment From Not Connected"}));
  QCOMPARE(m_view->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Device"));
  // The program colours of the settings.
  m_cell->Colours[21] = 0x00FFFF;  // &HBBGGRR: yellow
  m_cell->Colours[22] = 0x800000;  // dark blue
  m_view->ApplySettings();
  QCOMPARE(m_view->palette().color(QPalette::Base), QColor(255, 255, 0));
  QCOMPARE(m_view->palette().color(QPalette::Text), QColor(0, 0, 128));

  // Clicking the conveyor's third row selects the conveyor as the entry.
  QSignalSpy moved(m_view.get(), &ui::CellDefinitionView::SelectionChanged);
  // Row 3 is the conveyor's third row; the click makes it the editor's current row and selects the
  // conveyor.
  QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {},
                    m_view->visualRect(m_view->model()->index(3, 1)).center());
  QCOMPARE(Editor().CurrentRow(), 3);
  QCOMPARE(QString::fromStdString(Editor().SelectedName()), QStringLiteral("Conveyor 1"));
  QVERIFY(!moved.isEmpty());
  // A refresh keeps the editor's current row on screen.
  Editor().SetCurrentRow(1);
  m_view->Refresh();
  QCOMPARE(m_view->currentIndex().row(), 1);
}

void CellDefinitionViewTest::cellMenuStateReachesTheSharedMenus() {
  using core::WindowKind;
  // Each call builds fresh menus for a window kind, then lays the cell state from the editor on
  // top of them.
  auto menusOf = [this](WindowKind kind) {
    core::WindowMenus menus = core::BuildWindowMenus(kind, "CORVIN");
    core::RefreshWindowMenus(*m_cell, kind, 2, menus);
    ui::ApplyCellMenuState(Editor().UpdateCellMenu(ui::CellMenuOwnerOf(kind)), kind, menus);
    return menus;
  };
  // An empty cell hides the sub-device items and the edit items.
  core::WindowMenus menus = menusOf(WindowKind::CellDefinition);
  // In an empty cell, Cell item 13 (the item that opens a new conveyor panel below) is hidden, as
  // is Delete.
  QVERIFY(!menus.Cell[13].Visible);
  QVERIFY(!menus.CellEdit[core::menu::kCellDelete].Visible);

  Install(core::kind::kCorvin, 0);
  m_cell->SubDevices[0] = core::SubDevice{sub::kConveyor, {1, 0, 0, 0, 0, 0}, {}};
  Editor().RefreshCellGrid();
  // On the conveyor's second row the captions name the conveyor; Edit is shown and Clear All is
  // hidden.
  Editor().SetCurrentRow(2);  // second row of the conveyor
  menus = menusOf(WindowKind::CellDefinition);
  QVERIFY(menus.Cell[13].Visible);
  QVERIFY(!menus.Cell[10].Visible);
  QVERIFY(!menus.Cell[16].Enabled);
  QCOMPARE(menus.CellEdit[core::menu::kCellDelete].Caption, std::string("&Delete Conveyor 1"));
  QCOMPARE(menus.CellEdit[core::menu::kCellEdit].Caption, std::string("&Edit Conveyor 1"));
  QVERIFY(menus.CellEdit[core::menu::kCellEdit].Visible);
  QVERIFY(!menus.CellEdit[core::menu::kCellClearAll].Visible);
  // A device row offers Delete only; the subroutine windows show the same pair.
  Editor().SetCurrentRow(0);
  menus = menusOf(WindowKind::Subroutine);
  QCOMPARE(menus.CellEdit[core::menu::kCellDelete].Caption, std::string("&Delete CORVIN"));
  QVERIFY(menus.CellEdit[core::menu::kCellDelete].Visible);
  QVERIFY(!menus.CellEdit[core::menu::kCellEdit].Visible);
  // A CNC window may add every kind, and keeps its own "&Delete" item.
  menus = menusOf(WindowKind::Cnc);
  // From a CNC window, items 16 and 7 are enabled, which is not the case for the cell-definition
  // window with a conveyor selected.
  QVERIFY(menus.Cell[16].Enabled);
  QVERIFY(menus.Cell[7].Enabled);
  QVERIFY(menus.CellEdit[core::menu::kCellDelete].Visible);
  QCOMPARE(menus.CellEdit[core::menu::kCellDelete].Caption, std::string("&Delete CORVIN"));
}

void CellDefinitionViewTest::editItemsActOnTheSelectedEntry() {
  Install(core::kind::kCorvin, 0);
  Install(core::kind::kOsprane, 1);
  m_cell->SubDevices[0] = core::SubDevice{sub::kConveyor, {1, 0, 0, 0, 0, 0}, {}};
  m_cell->SubDevices.push_back(core::SubDevice{sub::kDigitalSensor, {2, 0, 0, 0, 0, 0}, {}});
  Editor().RefreshCellGrid();
  // Rows run CORVIN, OSPRANE, then the conveyor's three rows (2–4), then the sensor (5).
  Editor().SetCurrentRow(4);  // the conveyor's last row
  // The prompt's Yes answer lets the delete go ahead, and only the question is recorded.
  QVERIFY(ui::RunCellEditMenuItem(Editor(), core::menu::kCellDelete));
  m_view->Refresh();
  QCOMPARE(m_prompts.Shown, QStringList{"Are you sure that you want to delete Conveyor 1"});
  QCOMPARE(Column(0), (QStringList{"CORVIN", "OSPRANE", "Digital Sensor 1"}));

  m_prompts.Shown.clear();
  // Clear All removes every sub-device and keeps both devices.
  QVERIFY(ui::RunCellEditMenuItem(Editor(), core::menu::kCellClearAll));
  m_view->Refresh();
  QCOMPARE(m_prompts.Shown, QStringList{"Are you sure you want to delete all sub-devices"});
  QCOMPARE(Column(0), (QStringList{"CORVIN", "OSPRANE"}));
  // "&Edit" on a device row opens nothing.
  QVERIFY(!ui::RunCellEditMenuItem(Editor(), core::menu::kCellEdit));
}

void CellDefinitionViewTest::addressDialogAddsACorvinAtTheChosenAddress() {
  Install(core::kind::kCorvin, 0);
  QWidget mainWindow;
  mainWindow.setGeometry(100, 100, 900, 600);
  ui::QtAddressChooser chooser(*m_cell, &mainWindow);

  QString title;
  bool firstEnabled = true, thirdEnabled = false, cancelShown = false;
  // Button 0 is disabled because address 0 is taken. Button 2 picks address 2, which shows as "USB
  // Device 3" and names the new robot "CORVIN 2".
  OnModal([&](QDialog* dialog) {
    title = dialog->windowTitle();
    auto* dlg = static_cast<ui::AddressDialog*>(dialog);
    firstEnabled = dlg->DeviceButton(0)->isEnabled();  // taken by the first Corvin
    thirdEnabled = dlg->DeviceButton(2)->isEnabled();
    cancelShown = ButtonOf(dialog, "Cancel")->isVisible();
    QTest::mouseClick(dlg->DeviceButton(2), Qt::LeftButton);
    ButtonOf(dialog, "OK")->click();
  });
  // Item 0 adds a Corvin through the chooser, and returns true once OK is pressed.
  QVERIFY(ui::RunCellMenuItem(Editor(), 0, chooser));
  m_view->Refresh();
  QCOMPARE(title, QStringLiteral("Device Address Selection"));
  QVERIFY(!firstEnabled);
  QVERIFY(thirdEnabled);
  QVERIFY(cancelShown);
  QCOMPARE(Column(0), (QStringList{"CORVIN", "CORVIN 2"}));
  QCOMPARE(Column(1), (QStringList{"USB Device 1", "USB Device 3"}));

  // "Cancel" adds nothing.
  OnModal([&](QDialog* dialog) {
    // Cancel after picking an address returns false and adds no row.
    static_cast<ui::AddressDialog*>(dialog)->DeviceButton(4)->click();
    ButtonOf(dialog, "Cancel")->click();
  });
  QVERIFY(!ui::RunCellMenuItem(Editor(), 0, chooser));
  QCOMPARE(Column(0).size(), 2);
}

void CellDefinitionViewTest::addressDialogWithEveryAddressTakenNeverOpens() {
  // Addresses 0 to 7 fill every slot. The eighth install leaves no address free.
  for (std::int16_t a = 0; a < 8; ++a) Install(core::kind::kCorvin, a);
  ui::QtAddressChooser chooser(*m_cell, nullptr);
  bool opened = false;
  OnModal([&](QDialog* dialog) {
    opened = true;
    dialog->reject();
  });
  // With no free address, the chooser shows the limit message and opens no dialog. The unused poll
  // dies in cleanup.
  QVERIFY(!ui::RunCellMenuItem(Editor(), 0, chooser));
  QVERIFY(!opened);
  QCOMPARE(m_prompts.Shown, QStringList{"Unable to load more than 8 devices"});
  QCOMPARE(Column(0).size(), 8);
}

void CellDefinitionViewTest::conveyorPanelWiresStartToACorvinLine() {
  Install(core::kind::kCorvin, 0);
  Install(core::kind::kOsprane, 1);
  QString caption;
  QStringList devices, serialDevices, startLines;
  bool linesOffWhenNotConnected = false, noCloseBox = false;
  OnModal([&](QDialog* dialog) {
    auto* panel = static_cast<ui::SubDevicePanelDialog*>(dialog);
    caption = dialog->windowTitle();
    // The panel has no close box in its title bar, so OK and Cancel are the only ways out.
    noCloseBox = !(dialog->windowFlags() & Qt::WindowCloseButtonHint);
    devices = Items(panel->DeviceBox(0));
    serialDevices = Items(panel->DeviceBox(3));
    linesOffWhenNotConnected = !panel->LineBox(0)->isEnabled();
    // Lines stay disabled while "Not Connected" is chosen. Choosing CORVIN offers eight lines, and
    // line "2" becomes "Output 2".
    Choose(panel->DeviceBox(0), "CORVIN");
    startLines = Items(panel->LineBox(0));
    Choose(panel->LineBox(0), "2");
    ButtonOf(dialog, "OK")->click();
  });
  QVERIFY(ui::RunCellMenuItem(Editor(), 13, m_noAddress));
  m_view->Refresh();
  QCOMPARE(caption, QStringLiteral("Conveyor 1"));
  QVERIFY(noCloseBox);
  QCOMPARE(devices, (QStringList{"Not Connected", "CORVIN", "OSPRANE"}));
  // The serial box offers the Corvin only as "(Corvin not available)".
  QCOMPARE(serialDevices, (QStringList{"Not Connected", "(Corvin not available)", "OSPRANE"}));
  QVERIFY(linesOffWhenNotConnected);
  QCOMPARE(startLines, (QStringList{"1", "2", "3", "4", "5", "6", "7", "8"}));
  QCOMPARE(Column(0), (QStringList{"CORVIN", "OSPRANE", "Conveyor 1", "", ""}));
  QCOMPARE(Column(1)[2], QStringLiteral("Start From CORVIN Output 2"));

  // The serial latch cannot be a Corvin: the choice moves on to the Osprane,
  // and a serial conveyor shows one row.
  Editor().SetCurrentRow(3);
  m_view->Refresh();
  QString serialShown;
  OnModal([&](QDialog* dialog) {
    auto* panel = static_cast<ui::SubDevicePanelDialog*>(dialog);
    // Choosing the unavailable entry moves the choice on to the Osprane.
    Choose(panel->DeviceBox(3), "(Corvin not available)");
    serialShown = panel->DeviceBox(3)->currentText();
    ButtonOf(dialog, "OK")->click();
  });
  QTest::keyClick(m_view.get(), Qt::Key_Return);
  QCOMPARE(serialShown, QStringLiteral("OSPRANE"));
  // A serial conveyor shows a single row after the devices.
  QCOMPARE(Column(1).mid(2), (QStringList{"Serial From OSPRANE Latched Output 1"}));
}

void CellDefinitionViewTest::cancelRestoresEveryChangedSlot() {
  Install(core::kind::kCorvin, 0);
  Install(core::kind::kOsprane, 1);
  m_cell->SubDevices[0] = core::SubDevice{sub::kAnalogSensor, {1, 0, 0, 0, 0, 0}, {3, 0, 0, 0, 0, 0}};
  // Line index 3 on the Corvin sensor reads "Analog Input 4". The conveyor's Increment is on
  // device 2, the Osprane, at "Output 3".
  m_cell->SubDevices.push_back(core::SubDevice{sub::kConveyor, {1, 1, 2, 0, 0, 0}, {0, 1, 2, 0, 0, 0}});
  Editor().RefreshCellGrid();
  m_view->Refresh();
  const QStringList before = Column(1);
  QCOMPARE(before.mid(2),
           (QStringList{"Start From CORVIN Output 1", "Stop From CORVIN Output 2",
                        "Increment From OSPRANE Output 3", "Output to CORVIN Analog Input 4"}));

  // The sensor's line list follows the device: four analog inputs on a Corvin,
  // two on an Osprane.
  QStringList osprLines;
  OnModal([&](QDialog* dialog) {
    auto* panel = static_cast<ui::SubDevicePanelDialog*>(dialog);
    Choose(panel->DeviceBox(0), "OSPRANE");
    osprLines = Items(panel->LineBox(0));
    ButtonOf(dialog, "Cancel")->click();
  });
  // Row 5 is the sensor. A click to select it, then a double-click, opens its panel.
  const QPoint sensorRow = m_view->visualRect(m_view->model()->index(5, 0)).center();
  QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, sensorRow);
  QTest::mouseDClick(m_view->viewport(), Qt::LeftButton, {}, sensorRow);
  // Switching the sensor to the Osprane cuts its line list from four to two.
  QCOMPARE(osprLines, (QStringList{"1", "2"}));
  QCOMPARE(Column(1), before);

  // Three slots of the conveyor changed, then "Cancel".
  OnModal([&](QDialog* dialog) {
    auto* panel = static_cast<ui::SubDevicePanelDialog*>(dialog);
    Choose(panel->DeviceBox(0), "Not Connected");
    Choose(panel->LineBox(1), "7");
    Choose(panel->DeviceBox(2), "CORVIN");
    ButtonOf(dialog, "Cancel")->click();
  });
  // Changes to three slots, then Cancel, must leave every row as it was and show no message. Enter
  // opens the panel, as Return does.
  Editor().SetCurrentRow(4);  // the conveyor's last row
  m_view->Refresh();
  QTest::keyClick(m_view.get(), Qt::Key_Enter);
  QCOMPARE(Column(1), before);
  QVERIFY(m_prompts.Shown.isEmpty());
}

void CellDefinitionViewTest::panelLeftUnwiredRemovesTheSubDevice() {
  Install(core::kind::kCorvin, 0);
  bool opened = false;
  OnModal([&](QDialog* dialog) {
    opened = true;
    ButtonOf(dialog, "OK")->click();
  });
  // A new conveyor accepted with nothing wired is removed again, and its slot goes back to kFree.
  ui::RunCellMenuItem(Editor(), 13, m_noAddress);
  m_view->Refresh();
  QVERIFY(opened);
  QCOMPARE(Column(0), QStringList{"CORVIN"});
  QCOMPARE(m_cell->SubDevices[0].Kind, sub::kFree);

  // An existing conveyor whose only wire is removed goes too.
  m_cell->SubDevices[0] = core::SubDevice{sub::kConveyor, {0, 1, 0, 0, 0, 0}, {}};
  Editor().RefreshCellGrid();
  Editor().SetCurrentRow(2);
  m_view->Refresh();
  QSignalSpy changed(m_view.get(), &ui::CellDefinitionView::CellChanged);
  OnModal([&](QDialog* dialog) {
    Choose(static_cast<ui::SubDevicePanelDialog*>(dialog)->DeviceBox(1), "Not Connected");
    ButtonOf(dialog, "OK")->click();
  });
  // EditCurrent opens the panel for the current row directly.
  m_view->EditCurrent();
  QCOMPARE(Column(0), QStringList{"CORVIN"});
  // The removal emits CellChanged exactly once.
  QCOMPARE(changed.count(), 1);
}

void CellDefinitionViewTest::digitalGaugePanelStaysOpenUntilItsWiringIsUsable() {
  Install(core::kind::kCorvin, 0);
  bool openAfterOk = false, closedAfterSecondOk = false;
  OnModal([&](QDialog* dialog) {
    auto* panel = static_cast<ui::SubDevicePanelDialog*>(dialog);
    Choose(panel->DeviceBox(0), "CORVIN");
    Choose(panel->DeviceBox(1), "CORVIN");  // Start and Read both on line 1
    Choose(panel->DeviceBox(2), "CORVIN");
    ButtonOf(dialog, "OK")->click();
    openAfterOk = dialog->isVisible();
    Choose(panel->LineBox(1), "2");
    ButtonOf(dialog, "OK")->click();
    closedAfterSecondOk = !dialog->isVisible();
    // Rejected by hand so a failed check does not leave the panel waiting for the watchdog.
    if (!closedAfterSecondOk) dialog->reject();
  });
  // Item 17 adds a width gauge, which shows as three rows.
  QVERIFY(ui::RunCellMenuItem(Editor(), 17, m_noAddress));
  m_view->Refresh();
  QVERIFY(openAfterOk);
  QVERIFY(closedAfterSecondOk);
  QCOMPARE(m_prompts.Shown, QStringList{"Start and Read must be connected to different outputs"});
  QCOMPARE(Column(0).mid(1), (QStringList{"Width Gauge 1", "", ""}));
  QCOMPARE(Column(1)[2], QStringLiteral("Read From CORVIN Output 2"));
}

void CellDefinitionViewTest::screenshots() {
  Install(core::kind::kCorvin, 0);
  Install(core::kind::kOsprane, 2);
  Install(core::kind::kQuarnMill, 5);
  auto& subs = m_cell->SubDevices;
  // The five slots are replaced wholesale so the screenshots show one sub-device of each kind.
  subs.assign(5, core::SubDevice{});
  subs[0] = core::SubDevice{sub::kConveyor, {1, 1, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0}};
  subs[1] = core::SubDevice{sub::kDispenser, {1, 1, 0, 0, 0, 0}, {2, 3, 0, 0, 0, 0}};
  subs[2] = core::SubDevice{sub::kDigitalWidthGauge, {3, 3, 3, 0, 0, 0}, {4, 5, 2, 0, 0, 0}};
  subs[3] = core::SubDevice{sub::kDigitalSensor, {2, 0, 0, 0, 0, 0}, {6, 0, 0, 0, 0, 0}};
  subs[4] = core::SubDevice{sub::kAnalogSensor, {1, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}};
  Editor().RefreshCellGrid();
  Editor().SetCurrentRow(4);
  m_view->resize(560, 420);
  m_view->Refresh();
  // The grid is painted before it is grabbed.
  QCoreApplication::processEvents();
  // The pictures go into a TempFolder, which is removed at the end unless TESKA_KEEP_TEST_FILES is
  // set.
  const testing::TempFolder shots;
  const QString gridPath = QString::fromStdString(shots.File("cell-definition.png").string());
  QVERIFY(m_view->grab().save(gridPath));

  const QString panelPath = QString::fromStdString(shots.File("conveyor-panel.png").string());
  bool saved = false;
  OnModal([&](QDialog* dialog) {
    // The short wait lets the dialog paint before it is grabbed.
    QTest::qWait(50);
    saved = dialog->grab().save(panelPath);
    ButtonOf(dialog, "Cancel")->click();
  });
  Editor().SetCurrentRow(4);
  m_view->EditCurrent();
  QVERIFY(saved);
  // The saved grid picture must hold more than 1000 bytes.
  QVERIFY(QFileInfo(gridPath).size() > 1000);

  const QString addressPath = QString::fromStdString(shots.File("address-dialog.png").string());
  ui::QtAddressChooser chooser(*m_cell, m_view.get());
  OnModal([&](QDialog* dialog) {
    QTest::qWait(50);
    saved = dialog->grab().save(addressPath);
    dialog->reject();
  });
  // ChooseAddress is called directly so that the address dialog opens, with the view as its
  // parent.
  chooser.ChooseAddress(core::kind::kCorvin);
  QVERIFY(saved);
}

QTEST_MAIN(CellDefinitionViewTest)
#include "CellDefinitionViewTest.moc"
