/*
 * Drives an interpreter run from the UI. Start asks the interpreter to begin, opens an
 * ExecutionWindow and registers a tick activity with the gate, inactive until the window's first
 * activation; each tick then advances the interpreter and refreshes the watch window. The
 * interpreter reports back through two nested observers: subroutine and line changes restyle the
 * MDI grids, and breakpoints raise the subroutine's window. HandleRunEnded removes the tick,
 * closes the window later and raises the Teska cue card. While no run is active, the controller
 * follows MDI activation to draw the activated subroutine grid Selected and the previous one Idle.
 */
#include "ui/execution/RunController.h"

#include <QAbstractItemView>
#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>

#include "core/Clock.h"
#include "core/CueCard.h"
#include "core/WindowMenus.h"
#include "core/Workcell.h"
#include "platform/QtText.h"
#include "session/Session.h"
#include "ui/MainWindow.h"
#include "ui/MdiChild.h"
#include "ui/MenuCommands.h"
#include "ui/execution/ExecutionWindow.h"
#include "ui/execution/GridStyles.h"
#include "ui/execution/WatchWindow.h"

namespace teska::ui {

using platform::Q;

// --- Observer ---------------------------------------------------------------

void RunController::Observer::SubroutineChanged(int subroutine) {
  // The grid is restyled before the signal, so listeners see it already drawn.
  m_controller.RefreshSubroutine(subroutine);
  emit m_controller.SubroutineChanged(subroutine);
}

void RunController::Observer::FocusLine(int subroutine, int line) {
  m_controller.FocusLine(subroutine, line);
}

void RunController::Observer::StatusListRebuilt() { emit m_controller.StatusListRebuilt(); }

void RunController::Observer::RunEnded() { m_controller.HandleRunEnded(); }

void RunController::DebugObserver::BreakReached(const language::BreakHit& hit) {
  // Out-of-range subroutines, negative ones included after the cast, skip the raise but still
  // refresh the watch.
  const auto i = static_cast<std::size_t>(hit.Subroutine);
  core::Workcell& cell = m_controller.m_cell;
  if (i < cell.SubroutineWindows.size())
    m_controller.BringToFront(m_controller.ChildOf(cell.SubroutineWindows[i].get()));
  m_controller.RefreshWatch();
}

void RunController::DebugObserver::DebugStateChanged() { m_controller.RepaintGrids(); }

// --- RunController ------------------------------------------------------------

RunController::RunController(language::Interpreter& run, RunHost host, QObject* parent)
    : QObject(parent),
      m_run(run),
      m_cell(run.Cell()),
      m_host(std::move(host)),
      m_ownGate(m_host.Gate ? nullptr : std::make_unique<TickGate>()),
      m_gate(m_host.Gate ? m_host.Gate : m_ownGate.get()) {
  // Both observers are cleared again in the destructor, so the interpreter is left with no pointer
  // into a destroyed controller.
  m_run.SetObserver(&m_observer);
  m_run.Debug().SetListener(&m_debugObserver);
  // Each executed line shows the last value it read or wrote.
  m_run.Debug().SetTrackLines(true);
  // Activation of a child window drives the Selected and Idle grid styles through ChildActivated.
  if (m_host.Mdi) connect(m_host.Mdi, &QMdiArea::subWindowActivated, this, &RunController::ChildActivated);
}

RunController::~RunController() {
  m_run.SetObserver(nullptr);
  m_run.Debug().SetListener(nullptr);
  // Removing the activity keeps the gate from calling RunTick on a destroyed controller.
  if (m_gate && m_tickId) m_gate->Remove(m_tickId);
  delete m_window;
}

bool RunController::Start(bool singleStep) {
  // Refuses a second start while running, while a window still exists, or with no gate; if
  // StartRun fails, no window is opened.
  if (m_run.Running() || m_window || !m_gate) return false;
  if (!m_run.StartRun(singleStep)) return false;
  OpenWindow();
  emit RunStarted();
  return true;
}

void RunController::OpenWindow() {
  m_window = new ExecutionWindow(m_cell, QStringLiteral("0"), m_host.Parent);
  // Queried each time the window's Window menu opens.
  m_window->TraceExists = [this] { return ChildOfKind(core::WindowKind::Trace) != nullptr; };
  // Initial state only; RunTick copies it again before every tick.
  m_window->SetEmergencyStopEnabled(m_run.EmergencyStopEnabled());
  connect(m_window, &ExecutionWindow::FirstActivated, this, &RunController::WindowActivated);
  connect(m_window, &ExecutionWindow::EndClicked, this, &RunController::End);
  connect(m_window, &ExecutionWindow::PauseClicked, this, &RunController::Pause);
  connect(m_window, &ExecutionWindow::ContinueClicked, this, &RunController::Continue);
  connect(m_window, &ExecutionWindow::EmergencyStopClicked, this, &RunController::EmergencyStop);
  connect(m_window, &ExecutionWindow::OptionsItemClicked, this, [this](int index) {
    if (m_host.OptionsMenu) m_host.OptionsMenu(index);
  });
  connect(m_window, &ExecutionWindow::ShowAllClicked, this, &RunController::ShowAll);
  connect(m_window, &ExecutionWindow::ArrangeClicked, this, [this] {
    if (m_host.Arrange) {
      m_host.Arrange();
    } else if (m_host.Mdi) {
      m_host.Mdi->cascadeSubWindows();
    }
  });
  connect(m_window, &ExecutionWindow::ShowDeviceClicked, this,
          [this](int entry) { BringToFront(ChildOf(m_cell.DeviceWindow(entry))); });
  connect(m_window, &ExecutionWindow::ShowSubroutineClicked, this, [this](int slot) {
    const auto i = static_cast<std::size_t>(slot);
    if (i < m_cell.SubroutineWindows.size()) BringToFront(ChildOf(m_cell.SubroutineWindows[i].get()));
  });
  connect(m_window, &ExecutionWindow::ShowTraceClicked, this,
          [this] { BringToFront(ChildOfKind(core::WindowKind::Trace)); });
  BuildDebugMenu();

  // The run ticks under its own modal window and under nothing else: a message
  // box or question holds it until it closes.
  TickRules rules;
  // The tick fires only while the modal widget is the execution window, so any other modal box
  // holds the run.
  rules.RunsUnder = [](QWidget* modal) { return ExecutionWindow::IsExecutionWindow(modal); };
  m_tickId = m_gate->Add(
      kTickMs, [this] { RunTick(); }, rules);
  // WindowActivated switches it on once the window's FirstActivated arrives.
  SetTimerActive(false);  // until the window is first activated

  // Over the top-right corner of the main window, clear of the program windows
  // that usually sit on the left.
  if (QWidget* parent = m_host.Parent) {
    m_window->adjustSize();
    // adjustSize fixes the width first: with a parent 1000 pixels wide and a window 300 wide, the
    // corner is at (676, 48) in parent coordinates, mapped to the screen.
    const QPoint corner = parent->mapToGlobal(QPoint(parent->width() - m_window->width() - 24, 48));
    m_window->move(corner);
  }
  m_window->show();
}

void RunController::WindowActivated() {
  if (QMdiSubWindow* status = ChildOfKind(core::WindowKind::Status)) status->raise();
  if (QMdiSubWindow* cueCard = TeskaCueCard()) cueCard->lower();
  // A run paused before the first activation keeps its tick off.
  SetTimerActive(!m_run.Paused());
}

void RunController::SetTimerActive(bool active) {
  // The flag is true only when asked for and a tick activity is registered.
  m_timerActive = active && m_gate && m_tickId != 0;
  if (m_gate && m_tickId) m_gate->SetActive(m_tickId, m_timerActive);
}

// Reports what the gate's Fire returns, and false when there is no gate or tick activity.
bool RunController::Tick() { return m_gate && m_tickId != 0 && m_gate->Fire(m_tickId); }

void RunController::RunTick() {
  // A tick that arrives after the run stopped does nothing.
  if (!m_run.Running()) return;
  if (m_window) m_window->SetEmergencyStopEnabled(m_run.EmergencyStopEnabled());
  // Optional hook called before each interpreter step.
  if (BeforeTick) BeforeTick();
  m_run.Tick();
  RefreshWatch();
}

void RunController::BuildDebugMenu() {
  QMenu* debug = m_window->AddMenu(QStringLiteral("&Debug"));
  QAction* watch = debug->addAction(QStringLiteral("&Watch..."));
  watch->setShortcut(QKeySequence(QStringLiteral("Ctrl+W")));
  connect(watch, &QAction::triggered, this, &RunController::OpenWatch);
  QAction* pauseAll = debug->addAction(QStringLiteral("Pause &All at a Breakpoint"));
  pauseAll->setCheckable(true);
  pauseAll->setChecked(m_run.Debug().PauseAll());
  connect(pauseAll, &QAction::toggled, this, [this](bool on) { m_run.Debug().SetPauseAll(on); });
  debug->addSeparator();
  QAction* go = debug->addAction(QStringLiteral("&Continue"));
  go->setShortcut(QKeySequence(Qt::Key_F5));
  connect(go, &QAction::triggered, this, &RunController::ContinueHeld);
  QAction* step = debug->addAction(QStringLiteral("&Step"));
  step->setShortcut(QKeySequence(Qt::Key_F10));
  connect(step, &QAction::triggered, this, &RunController::StepHeld);
  // Enabled states are recomputed only when the menu opens, so the F5 and F10 shortcuts follow the
  // state of the last opening; Continue also serves a paused run, and Step needs a held thread.
  connect(debug, &QMenu::aboutToShow, this, [this, go, step] {
    const bool held = m_run.Debug().AnyHeld();
    go->setEnabled(held || m_run.Paused());
    step->setEnabled(held);
  });
}

WatchWindow* RunController::Watch() const { return m_watch; }

void RunController::OpenWatch() {
  if (!m_window) return;
  if (!m_watch) {
    // Created on first use only, parented to the execution window and placed just below its frame
    // with an 8-pixel gap.
    m_watch = new WatchWindow(m_run.Debug(), m_watchNames, m_window);
    m_watch->move(m_window->pos() + QPoint(0, m_window->frameGeometry().height() + 8));
  }
  RefreshWatch();
  m_watch->show();
  m_watch->raise();
}

void RunController::RefreshWatch() {
  if (!m_watch) return;
  QString state = QStringLiteral("Running");
  const int stopped = m_run.Debug().LastStopped();
  if (m_run.Paused()) {
    state = QStringLiteral("Paused");
  } else if (stopped >= 0 && m_run.Debug().Holds(stopped) &&
             m_cell.Subroutines[static_cast<std::size_t>(stopped)].RunState != 0) {
    state = QStringLiteral("%1 stopped before line %2")
                .arg(Q(m_cell.Subroutines[static_cast<std::size_t>(stopped)].Name))
                .arg(m_run.CurrentLine(stopped));
  }
  m_watch->SetState(state);
  m_watch->Refresh();
}

void RunController::ContinueHeld() {
  if (!m_run.Running()) return;
  // Releases every held thread and also lifts a whole-run pause, since the menu offers Continue in
  // either case.
  m_run.Debug().ContinueAll();
  if (m_run.Paused()) Continue();
  RefreshWatch();
}

void RunController::StepHeld() {
  if (!m_run.Running()) return;
  language::Debugger& debug = m_run.Debug();
  int thread = debug.LastStopped();
  // Prefers the last stopped thread if it is still held and running, otherwise the lowest-indexed
  // subroutine that is; with none, nothing steps.
  if (thread < 0 || !debug.Holds(thread) ||
      m_cell.Subroutines[static_cast<std::size_t>(thread)].RunState == 0) {
    thread = -1;
    for (std::size_t i = 0; i < m_cell.Subroutines.size() && thread < 0; ++i) {
      if (m_cell.Subroutines[i].RunState != 0 && debug.Holds(static_cast<int>(i)))
        thread = static_cast<int>(i);
    }
  }
  if (thread >= 0) debug.Step(thread);
}

bool RunController::StartToCursor(int subroutine, int line) {
  if (!Start(false)) return false;
  // Set right after Start, while the tick is still inactive until the window's first activation.
  m_run.Debug().RunToLine(subroutine, line);
  return true;
}

void RunController::RepaintGrids() {
  if (!m_host.Mdi) return;
  // Only subroutine windows are repainted, so their grids redraw with the new debug state.
  for (QMdiSubWindow* window : m_host.Mdi->subWindowList()) {
    if (SubroutineOf(window) < 0) continue;
    if (auto* grid = qobject_cast<QAbstractItemView*>(window->widget())) grid->viewport()->update();
  }
}

void RunController::End() {
  if (m_run.Running()) {
    m_run.EndRun();
  } else {
    // With no run active, End still removes the tick and closes the window.
    HandleRunEnded();
  }
}

void RunController::Pause() {
  if (!m_run.Running()) return;
  m_run.Pause();
  SetTimerActive(false);
  if (m_window) m_window->SetPaused(true);
}

void RunController::Continue() {
  if (!m_run.Running()) return;
  m_run.Continue();
  SetTimerActive(m_window && m_window->FirstActivationDone());
  if (m_window) m_window->SetPaused(false);
}

void RunController::EmergencyStop() {
  // Ignored while the interpreter reports it disabled, matching the button's state.
  if (!m_run.EmergencyStopEnabled()) return;
  m_run.EmergencyStop();
}

void RunController::HandleRunEnded() {
  if (m_gate && m_tickId) m_gate->Remove(m_tickId);  // may be this very tick's activity: the gate allows it
  m_tickId = 0;
  m_timerActive = false;
  CloseWindow();
  // Raised after the window is gone, at the end of every run.
  BringToFront(TeskaCueCard());
  emit RunEnded();
}

void RunController::CloseWindow() {
  if (!m_window) return;
  ExecutionWindow* window = m_window;
  // Cleared before closing, so re-entrant calls find no window and a new Start is not refused.
  m_window = nullptr;
  window->CloseAtRunEnd();
  // Later: the run may end from inside one of the window's own button clicks.
  window->deleteLater();
}

void RunController::RefreshSubroutine(int subroutine) {
  const auto i = static_cast<std::size_t>(subroutine);
  // Out-of-range or empty slots are ignored.
  if (i >= m_cell.SubroutineWindows.size() || !m_cell.SubroutineWindows[i]) return;
  const core::WindowModel& model = *m_cell.SubroutineWindows[i];
  QMdiSubWindow* child = ChildOf(&model);
  if (!child) return;
  // An MdiChild builds its own caption; other windows take the model's caption directly.
  if (auto* mdiChild = qobject_cast<MdiChild*>(child)) {
    mdiChild->RefreshCaption();
  } else {
    child->setWindowTitle(Q(model.Caption));
  }
  if (auto* grid = qobject_cast<QAbstractItemView*>(child->widget())) {
    ApplyGridStyle(*grid, m_cell, m_run.Style(subroutine), m_run.CurrentLine(subroutine));
    grid->viewport()->update();  // the values shown at the ends of the executed lines
    // The run drew this grid: which one shows the selection is no longer known.
    m_restyleAll = true;
  }
}

void RunController::FocusLine(int subroutine, int line) {
  const auto i = static_cast<std::size_t>(subroutine);
  if (i < m_cell.SubroutineWindows.size()) {
    if (QMdiSubWindow* child = ChildOf(m_cell.SubroutineWindows[i].get())) {
      if (child->isMinimized()) child->showNormal();
      // Unlike BringToFront, this activates the window and moves the keyboard focus to it; Mdi is
      // set here because ChildOf found a window.
      m_host.Mdi->setActiveSubWindow(child);
      if (QWidget* content = child->widget()) content->setFocus();
    }
  }
  RefreshSubroutine(subroutine);
  // Emitted even when no window shows the subroutine.
  emit CheckFailedAt(subroutine, line);
}

QMdiSubWindow* RunController::ChildOf(const core::WindowModel* model) const {
  if (!model || !m_host.Mdi) return nullptr;
  for (QMdiSubWindow* window : m_host.Mdi->subWindowList()) {
    auto* child = qobject_cast<MdiChild*>(window);
    // Matched by model address, not by caption or slot.
    if (child && &child->Model() == model) return child;
  }
  return nullptr;
}

QMdiSubWindow* RunController::ChildOfKind(core::WindowKind kind) const {
  if (!m_host.Mdi) return nullptr;
  for (QMdiSubWindow* window : m_host.Mdi->subWindowList()) {
    auto* child = qobject_cast<MdiChild*>(window);
    if (child && child->Model().Kind() == kind) return child;
  }
  return nullptr;
}

QMdiSubWindow* RunController::TeskaCueCard() const {
  if (!m_host.Mdi) return nullptr;
  for (QMdiSubWindow* window : m_host.Mdi->subWindowList()) {
    auto* child = qobject_cast<MdiChild*>(window);
    const auto* card = child ? dynamic_cast<const core::CueCard*>(&child->Model()) : nullptr;
    // Only the cue card whose Role is "TeskaCue" counts; the first match wins.
    if (card && card->Role() == "TeskaCue") return child;
  }
  return nullptr;
}

// Raised without activation: the execution window keeps the focus.
void RunController::BringToFront(QMdiSubWindow* child) const {
  if (!child) return;
  if (child->isMinimized()) child->showNormal();
  child->raise();
}

void RunController::ShowAll() const {
  if (!m_host.Mdi) return;
  for (QMdiSubWindow* window : m_host.Mdi->subWindowList()) {
    if (window->isMinimized()) window->showNormal();
  }
  // Minimized windows are restored first so the tiling includes them.
  m_host.Mdi->tileSubWindows();
}

int RunController::SubroutineOf(const QMdiSubWindow* child) const {
  const auto* mdiChild = qobject_cast<const MdiChild*>(child);
  if (!mdiChild || mdiChild->Model().Kind() != core::WindowKind::Subroutine) return -1;
  const int slot = mdiChild->Model().Slot();
  const auto i = static_cast<std::size_t>(slot);
  // The cell must still hold this very model in that slot; a window whose slot now holds another
  // model gives -1.
  return i < m_cell.SubroutineWindows.size() && m_cell.SubroutineWindows[i].get() == &mdiChild->Model() ? slot
                                                                                                        : -1;
}

void RunController::StyleGrid(QMdiSubWindow* child, language::GridStyle style) {
  if (!child || SubroutineOf(child) < 0) return;
  if (auto* grid = qobject_cast<QAbstractItemView*>(child->widget()))
    ApplyGridStyle(*grid, m_cell, style, grid->currentIndex().row() + 1);
}

void RunController::ChildActivated(QMdiSubWindow* child) {
  // The main window losing the focus to a dialog clears the active child; the
  // last one keeps its style then.
  if (!child || !m_host.Mdi || m_run.Running() || SubroutineOf(child) < 0) return;
  // Only the grid losing the selection and the one gaining it change: a grid
  // is drawn idle from the start (a project of many subroutines opens without
  // redrawing every grid at every activation).
  if (m_restyleAll) {
    m_selected = child;
    RestyleGrids();
    return;
  }
  // StyleGrid ignores a null m_selected, so the first activation only styles the new child.
  if (m_selected != child) StyleGrid(m_selected, language::GridStyle::Idle);
  m_selected = child;
  StyleGrid(child, language::GridStyle::Selected);
}

void RunController::RestyleGrids() {
  if (!m_host.Mdi) return;
  // The flag stays set while a run is active, so the next activation restyles every grid again.
  m_restyleAll = m_run.Running();
  for (QMdiSubWindow* window : m_host.Mdi->subWindowList()) {
    const int subroutine = SubroutineOf(window);
    if (subroutine < 0) continue;
    if (m_run.Running()) {
      if (auto* grid = qobject_cast<QAbstractItemView*>(window->widget()))
        ApplyGridStyle(*grid, m_cell, m_run.Style(subroutine), m_run.CurrentLine(subroutine));
    } else {
      // With no run, only the remembered selected window is drawn Selected; all others go back to
      // Idle.
      StyleGrid(window, window == m_selected ? language::GridStyle::Selected : language::GridStyle::Idle);
    }
  }
}

QMenu* CreateRunMenu(RunController& run, QWidget* parent) {
  auto* menu = new QMenu(QStringLiteral("&Run"), parent);
  QAction* start = menu->addAction(QStringLiteral("&Start"));
  start->setShortcut(QKeySequence(Qt::Key_F5));
  // The result of Start is dropped: during a run, F5 does nothing here.
  QObject::connect(start, &QAction::triggered, &run, [&run] { run.Start(false); });
  QAction* singleStep = menu->addAction(QStringLiteral("Single Step"));
  singleStep->setShortcut(QKeySequence(Qt::Key_F8));
  QObject::connect(singleStep, &QAction::triggered, &run, [&run] { run.Start(true); });
  return menu;
}

RunController* AttachRunController(MainWindow& main) {
  RunHost host;
  host.Parent = &main;
  host.Mdi = main.Mdi();
  // The main window's gate is used, so the controller makes none of its own.
  host.Gate = &main.Gate();
  host.OptionsMenu = [&main](int index) { main.Commands().OptionsMenu(index); };
  host.Arrange = [&main] { main.Commands().WindowMenu(core::menu::kArrange); };
  // Parented to the main window, which deletes it.
  return new RunController(main.Session().Run(), std::move(host), &main);
}

}  // namespace teska::ui
