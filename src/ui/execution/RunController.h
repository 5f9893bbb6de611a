// Runs TESKA programs for the main window: owns the interpreter, opens the
// execution window for the length of a run, ticks the run every 100 ms through
// the tick gate, and keeps the subroutine windows' captions and grid styles in
// step with the run.
#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

#include "core/WindowModel.h"
#include "language/Interpreter.h"
#include "ui/TickGate.h"

class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QWidget;

namespace teska::core {
class Clock;
class Workcell;
}  // namespace teska::core

namespace teska::ui {

class ExecutionWindow;
class MainWindow;
class WatchWindow;

// What a run needs from the main window around it; any callback may be empty.
struct RunHost {
  // Parent of the execution window, which is placed over its top-right corner.
  QWidget* Parent = nullptr;
  // Holds the program windows (MDI children over the workcell's window models).
  QMdiArea* Mdi = nullptr;
  TickGate* Gate = nullptr;
  // The shared Options menu handler, by item index.
  std::function<void(int index)> OptionsMenu;
  // Window › "&Arrange" of the program windows.
  std::function<void()> Arrange;
};

class RunController : public QObject {
  Q_OBJECT

 public:
  static constexpr int kTickMs = 100;

  // The run belongs to the session, which outlives this controller.
  RunController(language::Interpreter& run, RunHost host, QObject* parent = nullptr);
  ~RunController() override;

  language::Interpreter& Interpreter() { return m_run; }
  ExecutionWindow* Window() const { return m_window; }

  // Run › "&Start" (singleStep false) and "Single Step": checks the program and,
  // when it passed, opens the execution window. False when the check failed
  // (its error window has been shown) or a run is going on.
  bool Start(bool singleStep = false);
  // The execution window's buttons.
  void End();
  void Pause();
  void Continue();
  void EmergencyStop();
  // One tick of the run's timer, through the gate; true when it ran (a held or
  // refused tick does not).
  bool Tick();
  // Runs before every tick of a run (the status window's live rows).
  std::function<void()> BeforeTick;
  // Whether the run's 100 ms timer is switched on (from the first activation of
  // the execution window until a pause or the end).
  bool TimerActive() const { return m_timerActive; }

  // Redraws a subroutine window: caption and grid style.
  void RefreshSubroutine(int subroutine);

  // The execution window's Debug menu: the watch window, and the threads the
  // debugger holds going on (all of them, or one statement of the one that
  // stopped last).
  void OpenWatch();
  WatchWindow* Watch() const;
  void ContinueHeld();
  void StepHeld();
  // Run › "Run to C&ursor": starts the run, which stops before the cursor line.
  bool StartToCursor(int subroutine, int line);
  // Draws every subroutine grid in its style again, after the program colours
  // changed: the run's styles during a run, else the active one selected.
  void RestyleGrids();

 signals:
  void RunStarted();
  void RunEnded();
  void SubroutineChanged(int subroutine);
  // The program check failed on this line; the error window follows.
  void CheckFailedAt(int subroutine, int line);
  void StatusListRebuilt();

 private:
  // Hears the interpreter; its calls come from inside Start, ticks and End.
  class Observer : public language::ExecutionObserver {
   public:
    explicit Observer(RunController& controller) : m_controller(controller) {}
    void SubroutineChanged(int subroutine) override;
    void FocusLine(int subroutine, int line) override;
    void StatusListRebuilt() override;
    void RunEnded() override;

   private:
    RunController& m_controller;
  };

  // Hears the debugger: a thread stopped, breakpoints or forces changed.
  class DebugObserver : public language::DebugListener {
   public:
    explicit DebugObserver(RunController& controller) : m_controller(controller) {}
    void BreakReached(const language::BreakHit& hit) override;
    void DebugStateChanged() override;

   private:
    RunController& m_controller;
  };

  void BuildDebugMenu();
  void RefreshWatch();
  void RepaintGrids();
  void HandleRunEnded();
  void FocusLine(int subroutine, int line);

  void OpenWindow();
  void WindowActivated();
  void SetTimerActive(bool active);
  void RunTick();
  void CloseWindow();
  QMdiSubWindow* ChildOf(const core::WindowModel* model) const;
  QMdiSubWindow* ChildOfKind(core::WindowKind kind) const;
  // The TESKA cue card's window, among the cue cards.
  QMdiSubWindow* TeskaCueCard() const;
  void BringToFront(QMdiSubWindow* child) const;
  void ShowAll() const;
  // Outside a run, the active subroutine window shows its current cell in the
  // selected style and the other subroutine windows are idle.
  void ChildActivated(QMdiSubWindow* child);
  int SubroutineOf(const QMdiSubWindow* child) const;
  void StyleGrid(QMdiSubWindow* child, language::GridStyle style);

  language::Interpreter& m_run;
  core::Workcell& m_cell;
  RunHost m_host;
  std::unique_ptr<TickGate> m_ownGate;
  // The main window's gate may go before this controller when both are its children.
  QPointer<TickGate> m_gate;
  Observer m_observer{*this};
  DebugObserver m_debugObserver{*this};
  QPointer<WatchWindow> m_watch;
  QStringList m_watchNames;
  QPointer<ExecutionWindow> m_window;
  TickGate::Id m_tickId = 0;
  bool m_timerActive = false;
  // The subroutine window drawn selected outside a run.
  QPointer<QMdiSubWindow> m_selected;
  // Set once a run has drawn the grids: the next activation draws them all.
  bool m_restyleAll = false;
};

// A subroutine window's Run menu: "&Start" (F5) and "Single Step" (F8).
QMenu* CreateRunMenu(RunController& run, QWidget* parent = nullptr);

// Creates the run controller of the main window over its session's run and
// wires it to its MDI area, tick gate and shared menus. The controller is a
// child of the window and goes with it; the window ends any run before it
// closes.
RunController* AttachRunController(MainWindow& main);

}  // namespace teska::ui
