// The online control of one robot window: its timer tick (poll the arm, follow
// the teach mode, keep caption and feedback current, send the commanded
// position, run the program), the run states with the gripper dwell, going
// online and offline, Start and Single Step, and jogging from the keypad with
// the safeguards that keep an arm from moving once the key is no longer held.
#pragma once

#include <cstdint>
#include <string>

#include "hardware/RobotStatus.h"

namespace teska::hardware {
class IoLayer;
}

namespace teska::robots {

class RobotProgramEditor;
struct RobotWindowServices;

// Why a jog ended.
enum class JogStop {
  Released,     // the key or button was let go
  OtherKey,     // another key came while the jog was held
  FocusLost,    // the window lost the focus
  ModalOpened,  // a modal window opened
  TeachMode,    // the teach mode changed
  Offline,      // the robot went offline or lost its connection
  NotHeld,      // no "still held" signal within kHoldTimeoutMs
  Execution,    // the program started running
};

class RobotControl {
 public:
  static constexpr int kIdleTickMs = 200;
  static constexpr int kJogTickMs = 50;
  static constexpr double kGripperDwellSeconds = 3.0;
  // A jog ends when no "still held" signal came for this long.
  static constexpr int kHoldTimeoutMs = 500;
  // Going online opens Manual Control beyond this many counts' difference.
  static constexpr int kManualControlCounts = 10;

  RobotControl(RobotProgramEditor& editor, const RobotWindowServices& services);

  // --- The timer -----------------------------------------------------------
  void Tick();
  // 200 ms, or 50 ms while a value is stepped by a held key.
  int TickIntervalMs() const;
  // Ticks when the interval has passed on the clock since the last tick; the
  // session drives windows without a view this way. True when it ticked.
  bool TickIfDue();
  // Set while a view's own timer drives the ticks.
  bool DrivenByView = false;
  int Ticks() const { return m_ticks; }

  // --- Execution -------------------------------------------------------------
  // The device's run state (its `RunMode`) and end line (`RunLine`).
  int RunState() const;
  int EndLine() const;
  // True while the gripper dwell holds the program on its line.
  bool Dwelling() const { return m_dwelling; }
  // Start (F5) and Single Step (F8) of the Run menu; refused (false) for a
  // program of fewer than two lines.
  bool Start(bool singleStep);
  // The line made current by a move of the interpreter ("Send"): execution
  // starts from it with no dwell owed.
  void StartFrom();

  // --- Connection ------------------------------------------------------------
  std::int16_t Connection() const;
  // The Run menu's Online item: offline → online runs the go-online procedure;
  // online → offline stops all execution first. Not connected: nothing.
  void ToggleOnline();
  // The go-online procedure ("Online" command, and the toggle).
  void GoOnline();
  // Sets the robot offline without stopping anything else (a run choosing
  // how it runs): a jog stops first.
  void SetOffline();
  // True when the axes 0..4 of the commanded or actual position differ from
  // the current line by more than kManualControlCounts (the Osprane on its
  // slide never).
  bool ManualControlNeeded() const;

  // --- Caption ---------------------------------------------------------------
  const std::string& Caption() const { return m_caption; }
  std::string ComputeCaption() const;

  // --- Jogging ---------------------------------------------------------------
  // A keypad "+" or "-" press (never an auto-repeat): starts a jog of the
  // current column's axis. False when nothing is jogged (label column, Edit
  // Locked, a Corvin's column 9 online).
  bool JogPress(bool plus, bool ctrl);
  // The key or button is still held (an auto-repeat, or the view's poll).
  void JogStillHeld();
  // The key was released.
  void JogRelease() { StopJog(JogStop::Released); }
  // Ends a jog; a hardware jog is stopped at the controller: an Osprane gets
  // its stop command, a Corvin its reported position as its target.
  void StopJog(JogStop reason);
  // The jog's own timer: stops the jog after kHoldTimeoutMs without a signal.
  void WatchJog();
  bool Jogging() const { return m_jog.Active; }
  bool HardwareJog() const { return m_jog.Active && m_jog.Hardware; }
  JogStop LastJogStop() const { return m_lastJogStop; }
  // Called by the editor whenever the teach mode changes.
  void TeachModeChanged();

  // Dialog state: a jam or zeroing dialog is open for this robot.
  bool DialogOpen = false;

 private:
  struct Jog {
    bool Active = false;
    bool Hardware = false;
    bool Plus = true;
    int Step = 10;
    int Column = 1;
    std::int64_t LastHeldMs = 0;
    // The teach mode switch the jog itself makes is not a reason to stop it.
    bool Switching = false;
  };

  hardware::IoLayer& Io() const;
  std::int16_t Device() const;
  std::int64_t NowMs() const;
  double NowSeconds() const;
  void PollArm();
  void AdoptChannelChanges();
  void Execute();
  void FinishLine();
  void Advance();
  void FollowArm();
  void UpdateCaption();
  void SendNewPosition();
  void StopAtController(int column);
  void RepeatJogStep();

  RobotProgramEditor& m_editor;
  const RobotWindowServices& m_services;
  mutable double m_elapsed = 0.0;
  mutable double m_lastClock = 0.0;
  mutable bool m_clockRead = false;
  std::string m_caption;
  int m_ticks = 0;
  std::int64_t m_lastTickMs = 0;
  bool m_ticked = false;
  int m_lastLine = 0;
  int m_lastColumn = -1;
  // What the tick stored in the channel record last (entries 21, 22), to see
  // changes others made since.
  std::int16_t m_storedMode = 0;
  std::int16_t m_storedConnection = 0;
  bool m_stored = false;
  // Execution.
  bool m_streaming = false;
  bool m_dwelling = false;
  double m_dwellEnds = 0.0;
  std::int16_t m_previousGripper = 0;
  std::int16_t m_currentGripper = 0;
  bool m_gripperKnown = false;
  bool m_asking = false;
  // Jogging.
  Jog m_jog;
  JogStop m_lastJogStop = JogStop::Released;
};

}  // namespace teska::robots
