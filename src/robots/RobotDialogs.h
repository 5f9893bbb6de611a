// The robot dialogs as the robot windows open them: Manual Control before a
// robot goes online, the arm-jam and zeroing dialogs, the motor power prompt.
// The desktop shows them; a session without windows answers them itself.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace teska::core {
struct LinkSettings;
class Prompts;
class Workcell;
}  // namespace teska::core
namespace teska::hardware {
class IoLayer;
}

namespace teska::robots {

class RobotProgramEditor;

// The Manual Control dialog's logic: one slider per axis 0..4 that drives the
// axis, an arrow at the current line's value, OK and Cancel.
class ManualControl {
 public:
  static constexpr int kAxes = 5;
  static constexpr std::string_view kText =
      "The robot is about to go online.\n"
      "To avoid possible collisions move the axes near to their desired positions, as indicated by the "
      "arrows, using the slider controls.\n"
      "The feedback display and graphics will change after this procedure is finished.";

  explicit ManualControl(RobotProgramEditor& robot);

  std::string RobotName() const;
  std::string Caption() const;
  int Maximum(int axis) const;
  // The current line's value of the axis: where the arrow points.
  int Target(int axis) const;
  int Slider(int axis) const { return m_sliders.at(static_cast<std::size_t>(axis)); }
  bool Armed() const { return m_armed; }
  bool Closed() const { return m_closed; }

  // Opening: each slider takes the robot's actual value and the commanded
  // value is set to it, so the robot does not move; then the sliders drive.
  void Open();
  // A slider moved: Keyboard teaching, the axis commanded there and sent.
  void MoveSlider(int axis, int value);
  // The panel tick: the sliders follow the commanded values; the dialog
  // closes when the robot reports a jam or zeroing or is no longer online.
  void Refresh();
  void Ok();
  // The robot is set offline.
  void Cancel();

 private:
  RobotProgramEditor& m_robot;
  std::array<int, kAxes> m_sliders{};
  bool m_armed = false;
  bool m_closed = false;
};

// Commands of an arm's command register.
namespace armcommand {
inline constexpr std::uint8_t kRegister = 80;
inline constexpr std::uint8_t kDisableJams = 2;
inline constexpr std::uint8_t kEnableJams = 4;
inline constexpr std::uint8_t kStopJog = 46;
inline constexpr std::uint8_t kStartZeroing = 48;
inline constexpr std::uint8_t kReleaseJam = 50;
}  // namespace armcommand

// Status entry 27: the arm's motor power (0 = off).
inline constexpr std::size_t kMotorPowerEntry = 27;

// What the jam and zeroing dialogs share: the robot they were opened for, its
// jog buttons (a command while held, the stop when released) and the end.
class JogDialog {
 public:
  explicit JogDialog(RobotProgramEditor& robot) : m_robot(robot) {}
  virtual ~JogDialog() = default;
  JogDialog(const JogDialog&) = delete;
  JogDialog& operator=(const JogDialog&) = delete;

  std::string RobotName() const;
  virtual int ButtonCount() const = 0;
  virtual std::string_view ButtonCaption(int button) const = 0;
  virtual std::uint8_t JogCommand(int button) const = 0;
  // A button went down (mouse or key): its jog is sent once; a button already
  // held is released first. Nothing once the buttons are disabled.
  void Press(int button);
  // The held button went up: the stop is sent. Nothing when none is held.
  void Release();
  int HeldButton() const { return m_held; }
  bool ButtonsEnabled() const { return m_enabled; }
  bool Closed() const { return m_closed; }
  // The dialog's 500 ms refresh.
  virtual void Refresh() = 0;
  // The dialog went away: a held jog is stopped and the robot window may
  // open a dialog again.
  void Close();

 protected:
  bool Online() const;
  std::int16_t Mode() const;
  void Command(std::uint8_t value);
  void RequestNewPosition();

  RobotProgramEditor& m_robot;
  int m_held = -1;
  bool m_enabled = true;
  bool m_closed = false;
};

// The Osprane's ten jog buttons: axes 0, 1, 2, the wrist elevation and rotation.
class OspraneJogDialog : public JogDialog {
 public:
  static constexpr int kButtons = 10;
  static constexpr std::array<std::string_view, kButtons> kCaptions = {
      "0 (-ve)", "0 (+ve)",    "1 (-ve)",    "1 (+ve)",    "2 (-ve)",
      "2 (+ve)", "Elev (-ve)", "Elev (+ve)", "Rotn (-ve)", "Rotn (+ve)"};
  using JogDialog::JogDialog;
  int ButtonCount() const override { return kButtons; }
  std::string_view ButtonCaption(int button) const override;
  // 2b + 10 for the axis buttons, 2b + 22 for the wrist buttons.
  std::uint8_t JogCommand(int button) const override;
};

// The Osprane reports a jam (mode 253): OK releases it and has the window send
// its position again; the dialog goes when the robot leaves the jam or
// goes offline.
class ArmJamDialog : public OspraneJogDialog {
 public:
  static constexpr std::string_view kText =
      "The Osprane robot is jammed. Move the arm to a safe position, using either the pendant or "
      "buttons above, and then press OK.";
  static constexpr int kAxisLabels = 5;
  using OspraneJogDialog::OspraneJogDialog;
  std::string Caption() const { return RobotName() + " JAMMED"; }
  // "Axis n is jammed" shows while bit n of the jam word is set. Nothing
  // reports which axes are jammed yet, so the word stays 0.
  static std::string AxisLabel(int axis) { return "Axis " + std::to_string(axis) + " is jammed"; }
  bool AxisJammed(int axis) const { return axis >= 0 && axis < kAxisLabels && ((JamWord >> axis) & 1) != 0; }
  std::uint16_t JamWord = 0;
  void Ok();
  void Refresh() override;
};

// The Osprane has lost its zero (mode 255): ZERO starts the zeroing run and
// disables the buttons; when the robot reports another mode the window is
// asked for its position again.
class OspraneZeroingDialog : public OspraneJogDialog {
 public:
  static constexpr std::string_view kText =
      "The Osprane robot requires zeroing. Move the arm to a safe position, using either the pendant or "
      "buttons above, and then press ZERO.";
  static constexpr std::string_view kPictureNote = "This is usually a safe configuration";
  // The space bar operates the focused jog button.
  static constexpr int kSpaceKey = 32;
  using OspraneJogDialog::OspraneJogDialog;
  std::string Caption() const { return RobotName() + " ZEROING"; }
  void Zero();
  void Refresh() override;
};

// The motor power prompt of the Kelvarn zeroing: it goes when the arm reports
// power or is no longer online.
class PowerOnPrompt {
 public:
  static constexpr std::string_view kText = "Switch the Motor and Pneumatics Power ON";
  explicit PowerOnPrompt(RobotProgramEditor& robot) : m_robot(robot) {}
  std::string Caption() const;
  bool Closed() const { return m_closed; }
  void Refresh();

 private:
  RobotProgramEditor& m_robot;
  bool m_closed = false;
};

// Zeroing of any other arm (mode 255): each of axes 1 and 2 is moved near an
// endstop and zeroed in the direction chosen for it, kept in teska.ini.
class KelvarnZeroingDialog : public JogDialog {
 public:
  static constexpr std::string_view kCaption = "KELVARN ZEROING";
  static constexpr std::string_view kText =
      "The Kelvarn robot requires zeroing. Move each axis near to an endstop, using either the pendant "
      "or buttons above, and then press ZERO.";
  static constexpr int kButtons = 4;
  // Buttons 0, 1 move axis 1, buttons 2, 3 axis 2.
  static constexpr std::array<std::string_view, 2> kMoveCaptions = {"Move (-ve)", "Move (+ve)"};
  static constexpr std::array<std::string_view, 2> kZeroCaptions = {"Zero (-ve)", "Zero (+ve)"};

  // The choices are read from "Zero1" and "Zero2" of the robot's section
  // (missing: positive).
  explicit KelvarnZeroingDialog(RobotProgramEditor& robot);
  int ButtonCount() const override { return kButtons; }
  std::string_view ButtonCaption(int button) const override;
  std::uint8_t JogCommand(int button) const override;
  // The zeroing direction of axis 1 or 2; fixed once ZERO was pressed.
  bool ZeroPositive(int axis) const { return axis == 1 ? m_positive1 : m_positive2; }
  void ChooseDirection(int axis, bool positive);
  // The command ZERO sends: 50 for axis 1 positive, else 48; 4 more for axis
  // 2 positive.
  std::uint8_t ZeroCommand() const;
  // Keeps the choices, sends the zeroing command, disables the buttons.
  void Zero();
  void Refresh() override;
  // The power prompt while one is shown.
  PowerOnPrompt* Prompt() { return m_prompt.get(); }
  // How often the power prompt was opened.
  int PromptsOpened() const { return m_promptsOpened; }

 private:
  bool m_positive1 = true;
  bool m_positive2 = true;
  std::unique_ptr<PowerOnPrompt> m_prompt;
  int m_promptsOpened = 0;
};

// The arm-jam options: jam detection on (enable) or off for every Osprane
// of the cell, with a message for each; an Osprane whose controller cannot be
// reached is sent nothing.
void SetArmJams(core::Workcell& cell, hardware::IoLayer& io, core::Prompts& prompts, bool enable);
// The same for one robot (the zeroing dialog's own menu).
void SetArmJams(RobotProgramEditor& robot, core::Prompts& prompts, bool enable);

class RobotDialogs {
 public:
  virtual ~RobotDialogs() = default;
  // Shows Manual Control modally; returns once it has closed.
  virtual void RunManualControl(ManualControl& dialog) = 0;
  // Opens the arm-jam (mode 253) or zeroing (mode 255) dialog of the robot;
  // the dialog polls the robot itself and ends by "NewPos" to its window. The
  // robot's control marks DialogOpen until the dialog closes.
  virtual void OpenJamDialog(RobotProgramEditor& robot) = 0;
  virtual void OpenZeroingDialog(RobotProgramEditor& robot) = 0;
  // Zeroing of an arm that is no Osprane.
  virtual void OpenKelvarnZeroingDialog(RobotProgramEditor& robot) = 0;
  // Shows the robot's recording window ("Brisquel"), modally for the user;
  // the robot window's timer keeps running under it. Its button calls the
  // robot's PressRecordingButton; it closes itself once the robot's recording
  // is no longer set up or running.
  virtual void OpenRecording(RobotProgramEditor& /*robot*/) {}
  // The robot's "Link Options": true when OK stored the settings, false when
  // they are as they were.
  virtual bool EditLinkOptions(RobotProgramEditor& /*robot*/, core::LinkSettings& /*settings*/) {
    return false;
  }
  // The device windows' timers stop while the go-online procedure runs.
  virtual void SuspendDeviceTimers(bool /*suspended*/) {}
};

// Without windows nobody can move an arm by hand: Manual Control says what it
// would have asked and answers Cancel (the robot stays offline); a jam or
// zeroing request is reported once and left to the desktop.
class HeadlessRobotDialogs : public RobotDialogs {
 public:
  explicit HeadlessRobotDialogs(core::Prompts& prompts) : m_prompts(prompts) {}
  void RunManualControl(ManualControl& dialog) override;
  void OpenJamDialog(RobotProgramEditor& robot) override;
  void OpenZeroingDialog(RobotProgramEditor& robot) override;
  void OpenKelvarnZeroingDialog(RobotProgramEditor& robot) override;

 private:
  core::Prompts& m_prompts;
};

}  // namespace teska::robots
