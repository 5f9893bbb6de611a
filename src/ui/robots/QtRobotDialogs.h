// The robot dialogs on the desktop: Manual Control (five sliders, an arrow at
// the current line's value above each), the arm-jam and the zeroing dialogs
// with their jog buttons that drive an axis only while pressed, and the
// recording window with its one button.
#pragma once

#include <QPointer>

#include "robots/RobotDialogs.h"

class QWidget;

namespace teska::core {
class Prompts;
}

namespace teska::ui {

class QtRobotDialogs : public robots::RobotDialogs {
 public:
  // prompts answers the arm-jam items of the zeroing dialog's service menu.
  explicit QtRobotDialogs(QWidget* parent, core::Prompts* prompts = nullptr)
      : m_parent(parent), m_prompts(prompts) {}
  void RunManualControl(robots::ManualControl& dialog) override;
  void OpenJamDialog(robots::RobotProgramEditor& robot) override;
  void OpenZeroingDialog(robots::RobotProgramEditor& robot) override;
  void OpenKelvarnZeroingDialog(robots::RobotProgramEditor& robot) override;
  void OpenRecording(robots::RobotProgramEditor& robot) override;
  bool EditLinkOptions(robots::RobotProgramEditor& robot, core::LinkSettings& settings) override;
  // The program was started with "/b": the zeroing dialog shows its Options menu.
  bool ServiceMenus = false;

 private:
  void OpenJogDialog(robots::RobotProgramEditor& robot, bool jam);
  QPointer<QWidget> m_parent;
  core::Prompts* m_prompts = nullptr;
};

}  // namespace teska::ui
