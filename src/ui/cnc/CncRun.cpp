/*
 * Builds the CNC window's Run menu, drives one window's control from the tick gate, and shows
 * machine prompts as non-modal message boxes. The menu looks its control up through the hooks each
 * time an item is used, so a replaced control is picked up without rebuilding the menu. The ticker
 * registers one gate callback when it is built and binds to the control it finds then. It binds
 * again whenever the lookup returns a different shared pointer; binding installs the caption and
 * grid callbacks, and the destructor takes them off again. The prompts keep one box per prompt
 * kind and device, held by guarded pointers that go null once a box is deleted.
 */
#include "ui/cnc/CncRun.h"

#include <QAction>
#include <QKeySequence>
#include <QMessageBox>
#include <QTableView>

#include "cnc/CncProgramEditor.h"
#include "hardware/RobotStatus.h"
#include "platform/QtText.h"
#include "ui/TickGate.h"
#include "ui/cnc/CncView.h"

namespace teska::ui {

using platform::Q;
namespace conn = hardware::connection;

// --- Run menu --------------------------------------------------------------------------

QMenu* BuildCncRunMenu(cnc::CncProgramEditor& editor, const CncRunMenuHooks& hooks, QWidget* parent) {
  // The device name is read once, from the control found when the menu is built; with no control
  // the items read "Toggle  &Online/Offline" and "&Start  Sequence".
  cnc::CncWindowControl* first = hooks.Control ? hooks.Control() : nullptr;
  const std::string name = first ? first->DeviceName() : std::string();
  // Whether the Draw item exists is fixed here: a lathe editor gets none, draw stays null, and
  // every lambda below tests it before use.
  const bool lathe = editor.IsLathe();
  auto* run = new QMenu(QStringLiteral("&Run"), parent);
  QAction* online =
      run->addAction(Q("Toggle " + name + " &Online/Offline"), QKeySequence(Qt::CTRL | Qt::Key_O));
  online->setCheckable(true);
  QAction* start = run->addAction(Q("&Start " + name + " Sequence"), QKeySequence(Qt::Key_F5));
  QAction* draw = nullptr;
  if (!lathe) {
    run->addSeparator();
    draw = run->addAction(QStringLiteral("&Draw"), QKeySequence(Qt::SHIFT | Qt::Key_F5));
  }
  const auto control = hooks.Control;
  // Returns kNotConnected when there is no hook or the hook yields null, so each state check below
  // treats a missing control as not connected.
  const auto connection = [control] {
    cnc::CncWindowControl* c = control ? control() : nullptr;
    return c ? c->Connection() : conn::kNotConnected;
  };
  QObject::connect(run, &QMenu::aboutToShow, run, [connection, online, draw] {
    const std::int16_t state = connection();
    online->setChecked(state == conn::kOnline);
    online->setEnabled(state != conn::kNotConnected);
    if (draw) draw->setEnabled(state == conn::kOnline);
  });
  // Re-enabling on close lets the shortcuts fire while the menu is shut; the handlers then check
  // the state themselves.
  QObject::connect(run, &QMenu::aboutToHide, run, [online, draw] {
    online->setEnabled(true);
    if (draw) draw->setEnabled(true);
  });
  QObject::connect(online, &QAction::triggered, run, [control, online, connection] {
    // Triggering a checkable action flips its check mark; this puts it back to the current state,
    // and the next opening shows the state after the toggle.
    online->setChecked(connection() == conn::kOnline);
    if (cnc::CncWindowControl* c = control ? control() : nullptr) c->ToggleOnline();
  });
  // Builds one handler per mode; AfterStart runs only when Start was called, not when there is no
  // control or Draw was refused.
  const auto startWith = [control, after = hooks.AfterStart](bool drawing) {
    return [control, after, drawing] {
      cnc::CncWindowControl* c = control ? control() : nullptr;
      if (c == nullptr) return;
      // Draw is for an online mill only, also from its shortcut.
      if (drawing && c->Connection() != conn::kOnline) return;
      c->Start(drawing);
      if (after) after();
    };
  };
  QObject::connect(start, &QAction::triggered, run, startWith(false));
  if (draw) QObject::connect(draw, &QAction::triggered, run, startWith(true));
  return run;
}

// --- Ticker ------------------------------------------------------------------------------

CncWindowTicker::CncWindowTicker(std::function<std::shared_ptr<cnc::CncWindowControl>()> control,
                                 TickGate* gate, QTableView* grid, std::function<void()> captionChanged,
                                 QObject* parent)
    : QObject(parent),
      m_control(std::move(control)),
      m_gate(gate),
      m_grid(grid),
      m_captionChanged(std::move(captionChanged)) {
  // With no gate nothing ticks this window and m_tickId stays 0; the id is kept for Remove in the
  // destructor.
  if (m_gate) m_tickId = m_gate->Add(cnc::CncWindowControl::kTickMs, [this] { Tick(); });
  if (const auto c = m_control()) Bind(c);
}

// The callbacks installed by Bind capture this, so they are cleared on a control that still lives
// before the ticker goes.
CncWindowTicker::~CncWindowTicker() {
  if (m_gate) m_gate->Remove(m_tickId);
  if (const auto bound = m_bound.lock()) {
    bound->DrivenByView = false;
    bound->CaptionChanged = nullptr;
    bound->GridChanged = nullptr;
  }
}

void CncWindowTicker::Bind(const std::shared_ptr<cnc::CncWindowControl>& control) {
  m_bound = control;
  control->DrivenByView = true;
  cnc::CncWindowControl* raw = control.get();
  control->CaptionChanged = [this] {
    if (m_captionChanged) m_captionChanged();
  };
  // The control is captured as a raw pointer: a shared_ptr stored in the control's own callback
  // would keep the control alive through itself.
  control->GridChanged = [this, raw] { ShowGrid(*raw); };
}

void CncWindowTicker::Tick() {
  const auto control = m_control();
  if (!control) {
    // Dropping the binding makes the next control the lookup returns get bound afresh.
    m_bound.reset();
    return;
  }
  // A replaced control is bound before its first tick, so its caption and grid callbacks reach
  // this ticker.
  if (control != m_bound.lock()) Bind(control);
  control->Tick();
  // The status line is fed on every tick; SetMachineStatus returns early when nothing changed, and
  // an empty text hides the line.
  if (auto* view = qobject_cast<CncView*>(m_grid.data())) view->SetMachineStatus(Q(control->PositionText()));
}

void CncWindowTicker::ShowGrid(const cnc::CncWindowControl& control) {
  if (!m_grid) return;
  m_grid->setSelectionBehavior(control.WholeRowHighlight() ? QAbstractItemView::SelectRows
                                                           : QAbstractItemView::SelectItems);
  if (auto* view = qobject_cast<CncView*>(m_grid.data())) view->Refresh();
}

// --- Prompts -------------------------------------------------------------------------------

QtCncPrompts::~QtCncPrompts() {
  // The map holds guarded pointers, so boxes already deleted after being closed read as null, and
  // deleting null does nothing.
  for (auto& [key, box] : m_open) delete box.data();
}

QMessageBox* QtCncPrompts::Find(cnc::CncPromptKind prompt, int device) const {
  const auto it = m_open.find({prompt, device});
  return it == m_open.end() ? nullptr : it->second.data();
}

void QtCncPrompts::Show(cnc::CncPromptKind prompt, int device, const cnc::CncPromptText& text) {
  // A second Show for the same prompt and device only raises the existing box; its caption and
  // text stay those of the first call.
  QMessageBox* box = Find(prompt, device);
  if (box == nullptr) {
    box =
        new QMessageBox(QMessageBox::NoIcon, Q(text.Caption), Q(text.Text), QMessageBox::NoButton, m_parent);
    box->setWindowModality(Qt::NonModal);
    box->setAttribute(Qt::WA_ShowWithoutActivating);
    // Closing deletes the box, which turns its guarded pointer in the map to null.
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The prompt goes away by itself once the machine no longer asks for it.
    box->setWindowFlag(Qt::WindowCloseButtonHint, false);
    m_open[{prompt, device}] = box;
    box->show();
  }
  box->raise();
}

void QtCncPrompts::Close(cnc::CncPromptKind prompt, int device) {
  const auto it = m_open.find({prompt, device});
  if (it == m_open.end()) return;
  // The entry is erased even when the box is already gone, so a later Show builds a new box.
  if (QMessageBox* box = it->second.data()) box->close();
  m_open.erase(it);
}

}  // namespace teska::ui
