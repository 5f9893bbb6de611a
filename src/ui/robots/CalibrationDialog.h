// The "Cartesian Calibration" dialog on the desktop: three sliders for f0, f1,
// f2, the Osprane's gripper list and length, "&OK", "&Cancel" and "&Default",
// refreshed from the arm twice a second.
#pragma once

class QWidget;

namespace teska::core {
class Prompts;
class Workcell;
}  // namespace teska::core

namespace teska::robots {
class CalibrationDialogModel;
}

namespace teska::ui {

// Runs the dialog modally; the robot windows' timers wait while it is open.
void RunCalibrationDialog(robots::CalibrationDialogModel& model, core::Prompts& prompts, QWidget* parent);

// The dialog of the robot in `slot`, the device windows' timers held meanwhile.
void RunRobotCalibration(core::Workcell& cell, int slot, core::Prompts& prompts, QWidget* parent);

// The "C&alibration" item of the XYZ window: the reference question, the
// dialog of the robot in `slot`, and "NewPos" to its window.
void CalibrateRobot(core::Workcell& cell, int slot, core::Prompts& prompts, QWidget* parent);

}  // namespace teska::ui
