// The robot dialogs on the desktop: Manual Control (five sliders, an arrow at
// the current line's value above each), the arm-jam and the zeroing dialogs
// with their jog buttons that drive an axis only while pressed.
#pragma once

#include <QPointer>

#include "robots/RobotDialogs.h"

class QWidget;

namespace teska::ui {

class QtRobotDialogs : public robots::RobotDialogs {
 public:
  explicit QtRobotDialogs(QWidget* parent) : m_parent(parent) {}
  void RunManualControl(robots::ManualControl& dialog) override;
  void OpenJamDialog(robots::RobotProgramEditor& robot) override;
  void OpenZeroingDialog(robots::RobotProgramEditor& robot) override;

 private:
  void OpenJogDialog(robots::RobotProgramEditor& robot, bool jam);
  QPointer<QWidget> m_parent;
};

}  // namespace teska::ui
