/*
 * Builds the modal run window: a menu bar with Options, Window and any menu added later, plus End,
 * Pause and Emergency Stop buttons whose clicks become signals for whatever drives the run. The
 * Options items mirror the shared Options menu by index and take their ticks from the workcell
 * each time the menu opens. The Show Robot and Show Teska submenus are filled on the first
 * activation, which comes from a WindowActivate event or from a zero-delay timer after showing,
 * whichever runs first. Escape reaches reject(), which clicks Emergency Stop while it is enabled;
 * close requests are ignored unless CloseAtRunEnd set its flag first.
 */
#include "ui/execution/ExecutionWindow.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "core/WindowMenus.h"
#include "core/Workcell.h"
#include "platform/QtText.h"

namespace teska::ui {

using platform::Q;

namespace {

// The Options items in the order of the shared Options menu, whose handler gets
// the same index.
constexpr const char* kOptionCaptions[] = {"Show Device &Graphics", "Show &Workcell Status",
                                           "Show Teska Cue Card", "Show CNC Mill Cue Card",
                                           "Show CNC Lathe Cue Card"};

}  // namespace

QString ShowTeskaCaption(int slot, const std::string& name) {
  // The hexadecimal digit after "&" becomes the item's mnemonic: slot 0 named "Main" gives "Main
  // &1", and slot 10 named "Feed" gives number(11, 16) = "b", upper-cased to "Feed &B".
  return Q(name) + QStringLiteral(" &") + QString::number(slot + 1, 16).toUpper();
}

ExecutionWindow::ExecutionWindow(core::Workcell& cell, QString tag, QWidget* parent)
    : QDialog(parent), m_cell(cell), m_tag(std::move(tag)) {
  // IsExecutionWindow compares against this name, and the tick rule set up by the run controller
  // relies on that to let the run tick under this modal window.
  setObjectName(QString::fromLatin1(kObjectName));
  // A fixed dialog border without a close box: the run ends through "End".
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  // Application-modal input blocks every other window, which is why the menus here reach them.
  setWindowModality(Qt::ApplicationModal);
  setWindowTitle(QStringLiteral("Teska Execution"));

  auto* layout = new QVBoxLayout(this);
  // The window takes its layout's size hint and cannot be resized by the user.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  auto* bar = new QMenuBar(this);
  // Kept so AddMenu can append further menus after Options and Window.
  m_bar = bar;
  layout->setMenuBar(bar);
  BuildMenus(bar);

  auto* buttons = new QHBoxLayout;
  m_end = new QPushButton(QStringLiteral("End"), this);
  m_pause = new QPushButton(QStringLiteral("Pause"), this);
  m_emergencyStop = new QPushButton(QStringLiteral("Emergency Stop"), this);
  for (QPushButton* b : {m_end, m_pause, m_emergencyStop}) {
    // Without this, a focused End or Pause would become the default button and take Enter from
    // Emergency Stop.
    b->setAutoDefault(false);
    b->setMinimumWidth(110);
    buttons->addWidget(b);
  }
  // Emergency Stop is the default and the cancel button: Enter and Escape
  // both reach it at once.
  m_emergencyStop->setDefault(true);
  // Starts disabled; the controller enables it from the run's state, and reject() checks it too,
  // so Escape does nothing while it is off.
  m_emergencyStop->setEnabled(false);
  layout->addLayout(buttons);

  connect(m_end, &QPushButton::clicked, this, &ExecutionWindow::EndClicked);
  // The choice rests on m_paused, which only SetPaused changes; a click does not relabel the
  // button itself.
  connect(m_pause, &QPushButton::clicked, this, [this] {
    if (m_paused) {
      emit ContinueClicked();
    } else {
      emit PauseClicked();
    }
  });
  connect(m_emergencyStop, &QPushButton::clicked, this, &ExecutionWindow::EmergencyStopClicked);
}

QMenu* ExecutionWindow::AddMenu(const QString& title) {
  // Each call replaces m_debug, so DebugMenu returns the last menu added.
  m_debug = m_bar->addMenu(title);
  return m_debug;
}

bool ExecutionWindow::IsExecutionWindow(const QWidget* widget) {
  return widget && widget->objectName() == QLatin1String(kObjectName);
}

void ExecutionWindow::BuildMenus(QMenuBar* bar) {
  m_options = bar->addMenu(QStringLiteral("&Options"));
  for (int i = 0; i < static_cast<int>(std::size(kOptionCaptions)); ++i) {
    QAction* item = m_options->addAction(QString::fromLatin1(kOptionCaptions[i]));
    item->setCheckable(true);
    // The captured i is the item's index in kOptionCaptions, the same index the shared Options
    // handler expects.
    connect(item, &QAction::triggered, this, [this, i] { emit OptionsItemClicked(i); });
  }
  // Refreshing on open means Qt's own toggle of a checkable item on a click is overwritten by the
  // workcell's state the next time the menu is shown.
  connect(m_options, &QMenu::aboutToShow, this, &ExecutionWindow::RefreshOptions);

  m_window = bar->addMenu(QStringLiteral("&Window"));
  connect(m_window->addAction(QStringLiteral("&Show All")), &QAction::triggered, this,
          &ExecutionWindow::ShowAllClicked);
  connect(m_window->addAction(QStringLiteral("&Arrange")), &QAction::triggered, this,
          &ExecutionWindow::ArrangeClicked);
  m_showRobot = m_window->addMenu(QStringLiteral("Show &Robot"));
  m_showTeska = m_window->addMenu(QStringLiteral("Show &Teska"));
  m_showTrace = m_window->addAction(QStringLiteral("Show Teska Trace"));
  connect(m_showTrace, &QAction::triggered, this, &ExecutionWindow::ShowTraceClicked);
  connect(m_window, &QMenu::aboutToShow, this,
          [this] { m_showTrace->setEnabled(TraceExists && TraceExists()); });
  // These stay disabled until BuildShowItems runs on the first activation.
  m_showRobot->setEnabled(false);
  m_showTeska->setEnabled(false);
  m_showTrace->setEnabled(false);
}

// Ticks and enables follow the shared Options menu's rules.
void ExecutionWindow::RefreshOptions() {
  // A fresh shared menu description is built and its flags set from the cell; items pair up by
  // position, and the loop stops at the shorter list.
  core::WindowMenus shared = core::BuildWindowMenus(core::WindowKind::Subroutine);
  core::RefreshOptionsMenu(m_cell, shared);
  const QList<QAction*> items = m_options->actions();
  for (int i = 0; i < items.size() && i < static_cast<int>(shared.Options.size()); ++i) {
    items[i]->setChecked(shared.Options[static_cast<std::size_t>(i)].Checked);
    items[i]->setEnabled(shared.Options[static_cast<std::size_t>(i)].Enabled);
  }
}

void ExecutionWindow::BuildShowItems() {
  m_showRobot->clear();
  for (std::size_t e = 0; e < m_cell.Devices.size(); ++e) {
    // Devices whose Kind is 0 get no item; the emitted entry is the device's index in Devices, not
    // its position in the menu.
    if (m_cell.Devices[e].Kind == 0) continue;
    const int entry = static_cast<int>(e);
    QAction* item = m_showRobot->addAction(Q(m_cell.DeviceMenuCaption(entry)));
    connect(item, &QAction::triggered, this, [this, entry] { emit ShowDeviceClicked(entry); });
  }
  // A submenu with no items is disabled rather than shown empty.
  m_showRobot->setEnabled(!m_showRobot->isEmpty());

  m_showTeska->clear();
  for (std::size_t i = 0; i < m_cell.Subroutines.size(); ++i) {
    // Slots with InUse 0 are skipped, so the hexadecimal numbers in the captions can have gaps.
    if (m_cell.Subroutines[i].InUse == 0) continue;
    const int slot = static_cast<int>(i);
    QAction* item = m_showTeska->addAction(ShowTeskaCaption(slot, m_cell.Subroutines[i].Name));
    connect(item, &QAction::triggered, this, [this, slot] { emit ShowSubroutineClicked(slot); });
  }
  m_showTeska->setEnabled(!m_showTeska->isEmpty());
}

void ExecutionWindow::SetPaused(bool paused) {
  m_paused = paused;
  // The flag decides which signal the next click on this button emits.
  m_pause->setText(paused ? QStringLiteral("Continue") : QStringLiteral("Pause"));
}

void ExecutionWindow::SetEmergencyStopEnabled(bool enabled) { m_emergencyStop->setEnabled(enabled); }

void ExecutionWindow::FirstActivation() {
  // Runs once, and only while visible: a WindowActivate before showing, or a timer firing after
  // hiding, returns without setting m_activated.
  if (m_activated || !isVisible()) return;
  m_activated = true;
  setWindowTitle(QStringLiteral("Teska Execution"));
  BuildShowItems();
  // The run controller connects this to start its tick.
  emit FirstActivated();
}

bool ExecutionWindow::event(QEvent* event) {
  // Only observed: the event still goes to QDialog, and the result is QDialog's.
  if (event->type() == QEvent::WindowActivate) FirstActivation();
  return QDialog::event(event);
}

void ExecutionWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A platform that never activates windows (offscreen, some window
  // managers) would leave the run without its timer: the first pass of the
  // event loop after showing counts as the activation then.
  QTimer::singleShot(0, this, &ExecutionWindow::FirstActivation);
}

void ExecutionWindow::CloseAtRunEnd() {
  m_closingAtRunEnd = true;
  // With the flag set, reject() does nothing and close events pass, so the window goes away
  // without Emergency Stop being clicked.
  accept();
}

// QDialog would turn a close request into reject(), which is Emergency Stop
// here: a window without a close box just stays open.
void ExecutionWindow::closeEvent(QCloseEvent* event) {
  if (m_closingAtRunEnd) {
    event->accept();
  } else {
    event->ignore();
  }
}

void ExecutionWindow::reject() {
  // Escape and any other reject() path click the button, so an emergency stop always arrives as
  // EmergencyStopClicked.
  if (!m_closingAtRunEnd && m_emergencyStop->isEnabled()) m_emergencyStop->click();
}

}  // namespace teska::ui
