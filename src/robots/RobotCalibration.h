// A robot's Cartesian calibration: the offsets f0, f1, f2 and the Osprane's
// gripper length and type, kept in the robot's teska.ini section (the section
// named after the device) and held in its view settings while the cell runs.
#pragma once

#include <cstdint>
#include <string>

#include "robots/Kinematics.h"

namespace teska::core {
class IniFile;
struct RobotViewSettings;
class Workcell;
}  // namespace teska::core

namespace teska::robots {

// The lengths of the grippers of the Osprane's gripper list, "Custom" (the last)
// having none of its own.
inline constexpr int kGripperTypes = 5;
inline constexpr int kMinGripLength = 1;
inline constexpr int kMaxGripLength = 1000;

// The calibration a robot's section gives: "f0", "f1", "f2", "GL", "GT", each
// missing or unusable key taking the model's default (a value outside 16 bits,
// a gripper length outside 1..1000 or a gripper type not in the list).
struct CalibrationSettings {
  ArmCalibration Arm;
  int GripType = 0;
};
CalibrationSettings ReadCalibrationSettings(const core::IniFile* ini, const std::string& section,
                                            std::int16_t kind);
// Writes "F0", "F1", "F2", "GL", "Gt" (the file's keys are not case-sensitive).
void WriteCalibrationSettings(core::IniFile& ini, const std::string& section,
                              const CalibrationSettings& settings);

// The robot's view settings and its calibration: Calib 0..2 are f0, f1, f2.
void StoreCalibration(core::RobotViewSettings& view, const CalibrationSettings& settings);
CalibrationSettings CalibrationOf(const core::RobotViewSettings& view);

// Reads the calibration of the robot in slot `slot` from teska.ini into its view
// settings; done when the robot window opens.
void LoadRobotCalibration(core::Workcell& cell, int slot);

}  // namespace teska::robots
