// The robot dialogs as the robot windows open them: Manual Control before a
// robot goes online, the arm-jam and zeroing dialogs, the motor power prompt.
// The desktop shows them; a session without windows answers them itself.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace teska::core {
class Prompts;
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

 private:
  core::Prompts& m_prompts;
};

}  // namespace teska::robots
