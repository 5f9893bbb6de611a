// The XYZ window on the desktop: the robot's Cartesian pose in one read-only
// row (X, Y, Z, "Elev", "Rot'n", "Grip") under a "C&alibration" menu that is
// enabled only while the robot is online.
#pragma once

#include <QWidget>

class QAction;
class QTableWidget;

namespace teska::core {
class Prompts;
class Workcell;
}  // namespace teska::core
namespace teska::robots {
class RobotProgramEditor;
class XyzWindowModel;
}  // namespace teska::robots

namespace teska::ui {

class XyzWindow : public QWidget {
  Q_OBJECT

 public:
  XyzWindow(robots::XyzWindowModel& model, core::Workcell& cell, core::Prompts& prompts,
            QWidget* parent = nullptr);
  ~XyzWindow() override;

  QTableWidget* Grid() const { return m_grid; }
  QAction* CalibrationAction() const { return m_calibration; }
  // Shows the model's texts and the calibration item's state.
  void Refresh();

 private:
  robots::XyzWindowModel& m_model;
  core::Workcell& m_cell;
  core::Prompts& m_prompts;
  QTableWidget* m_grid = nullptr;
  QAction* m_calibration = nullptr;
};

// The robot window's "&XYZ" item: loads the robot's XYZ window (the main window
// shows it), or brings it forward when it is open.
void OpenXyzWindow(robots::RobotProgramEditor& robot);

}  // namespace teska::ui
