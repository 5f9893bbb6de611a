// "Teska Execution": the small modal window that is open while a program runs.
// Its buttons end, pause and emergency-stop the run, its menus reach the other
// windows (which the modal window keeps the user from clicking); what the
// buttons do is the run controller's business, told through signals.
#pragma once

#include <QDialog>
#include <functional>

class QAction;
class QMenu;
class QMenuBar;
class QPushButton;

namespace teska::core {
class Workcell;
}

namespace teska::ui {

class ExecutionWindow : public QDialog {
  Q_OBJECT

 public:
  static constexpr const char* kObjectName = "TeskaExecution";

  // tag says what runs: "0" a TESKA program, "1" a single device program.
  ExecutionWindow(core::Workcell& cell, QString tag, QWidget* parent = nullptr);

  const QString& Tag() const { return m_tag; }
  bool FirstActivationDone() const { return m_activated; }
  // "Pause" while running, "Continue" while paused.
  void SetPaused(bool paused);
  void SetEmergencyStopEnabled(bool enabled);
  // Whether a trace window exists ("Show Teska Trace" is enabled then).
  std::function<bool()> TraceExists;
  // Closes the window at the end of the run; the user cannot close it.
  void CloseAtRunEnd();

  QPushButton* EndButton() const { return m_end; }
  QPushButton* PauseButton() const { return m_pause; }
  QPushButton* EmergencyStopButton() const { return m_emergencyStop; }
  QMenu* OptionsMenu() const { return m_options; }
  QMenu* WindowMenu() const { return m_window; }
  // A further menu after Window (the run's Debug menu).
  QMenu* AddMenu(const QString& title);
  QMenu* DebugMenu() const { return m_debug; }

  // True for the execution window: the activities that tick under it as their
  // modal window name it with this.
  static bool IsExecutionWindow(const QWidget* widget);

 signals:
  // The window was activated for the first time: the run's timer may start.
  void FirstActivated();
  void EndClicked();
  void PauseClicked();
  void ContinueClicked();
  void EmergencyStopClicked();
  // An Options item, by its index in the shared Options menu (0..4).
  void OptionsItemClicked(int index);
  void ShowAllClicked();
  void ArrangeClicked();
  void ShowDeviceClicked(int entry);
  void ShowSubroutineClicked(int slot);
  void ShowTraceClicked();

 protected:
  // QWidget
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // QDialog
  void reject() override;

 private:
  void BuildMenus(QMenuBar* bar);
  void RefreshOptions();
  // The Show Robot and Show Teska items, from the devices and subroutines in use.
  void BuildShowItems();
  void FirstActivation();

  core::Workcell& m_cell;
  QString m_tag;
  QPushButton* m_end = nullptr;
  QPushButton* m_pause = nullptr;
  QPushButton* m_emergencyStop = nullptr;
  QMenu* m_options = nullptr;
  QMenu* m_window = nullptr;
  QMenu* m_debug = nullptr;
  QMenuBar* m_bar = nullptr;
  QMenu* m_showRobot = nullptr;
  QMenu* m_showTeska = nullptr;
  QAction* m_showTrace = nullptr;
  bool m_paused = false;
  bool m_activated = false;
  bool m_closingAtRunEnd = false;
};

// "Main &1", "Feed &B": a subroutine's item in Show Teska, numbered in
// hexadecimal from 1.
QString ShowTeskaCaption(int slot, const std::string& name);

}  // namespace teska::ui
