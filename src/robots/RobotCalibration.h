// A robot's Cartesian calibration: the offsets f0, f1, f2 and the Osprane's
// gripper length and type, kept in the robot's teska.ini section (the section
// named after the device) and held in its view settings while the cell runs.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "robots/Kinematics.h"

namespace teska::core {
class IniFile;
class Prompts;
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

// --- The calibration dialog ("Cartesian Calibration") -------------------------

struct SliderRange {
  int Lower = 0;
  int Upper = 0;
};
// The sliders of f0, f1, f2 by model, and their captions ("Axis 0", "Axis 1",
// "Axis 2"; a Kelvarn's "Axis 1", "Axis 2", "Wrist").
std::array<SliderRange, 3> CalibrationSliders(std::int16_t kind);
std::array<std::string_view, 3> CalibrationSliderCaptions(std::int16_t kind);
// "Move arm to make arm horizontal and point directly forward" (Kelvarn: "…
// point directly forward with wrist square").
std::string_view CalibrationInstruction(std::int16_t kind);
// "Corvin needs to be online", "Osprane needs to be online", "Kelvarn needs to
// be online".
std::string NeedsOnlineMessage(std::int16_t kind);

// The Osprane's grippers and the length each sets; "Custom" (the last) lets the
// length be typed.
inline constexpr std::array<std::string_view, kGripperTypes> kGripperNames = {
    "Standard 2 finger", "Parallel 2 finger", "Vacuum small cup", "Vacuum large cup", "Custom"};
inline constexpr std::array<int, kGripperTypes - 1> kGripperLengths = {117, 91, 70, 75};
inline constexpr int kCustomGripper = kGripperTypes - 1;

// The reference question of the "C&alibration" items: "OK to move to reference
// position"; Yes runs the dialog (runDialog, modal) and then sends "NewPos" to
// the robot window. Nothing happens while the robot is not online. Returns true
// when the dialog ran.
bool AskReferencePosition(core::Workcell& cell, int slot, core::Prompts& prompts,
                          const std::function<void()>& runDialog);

// The model of one robot's calibration dialog. Opening remembers the robot's
// calibration, sets the sliders to f0, f1, f2 and commands the arm to the
// reference pose. While it is open the dialog's refresh adopts the arm's
// reported counts of the first three joints as f0, f1, f2; a robot that is not
// online closes it with the old calibration restored.
class CalibrationDialogModel {
 public:
  CalibrationDialogModel(core::Workcell& cell, int slot);

  std::int16_t Kind() const { return m_kind; }
  const std::string& DeviceName() const { return m_name; }
  bool IsOsprane() const;
  // Sends the reference pose; false (nothing sent) when the robot has no
  // controller the window drives.
  bool Open();
  // The dialog's refresh: false when the dialog has closed (the robot is not
  // online: the message is shown and the calibration restored).
  bool Refresh(core::Prompts& prompts);
  bool Closed() const { return m_closed; }

  int Slider(int axis) const { return m_sliders.at(static_cast<std::size_t>(axis)); }
  // Moving a slider: the value (kept in the slider's range) drives its joint,
  // in Keyboard teaching.
  void MoveSlider(int axis, int value);

  int GripType() const { return m_settings.GripType; }
  int GripLength() const { return m_settings.Arm.GripLength; }
  bool GripLengthEditable() const { return m_settings.GripType == kCustomGripper; }
  void ChooseGripper(int type);
  // A typed length: kept in 1..1000; only for "Custom".
  void SetGripLength(int length);

  // "&OK": writes the keys and closes. "&Cancel": restores and closes.
  // "&Default": the sliders (and the Osprane's gripper) to the defaults.
  void Ok();
  void Cancel();
  void Default();

  // Called after the calibration changed (the arm drawings redraw).
  std::function<void()> Redraw;

 private:
  void Store();
  void SendTargets();

  core::Workcell& m_cell;
  int m_slot;
  std::int16_t m_kind = 0;
  std::string m_name;
  CalibrationSettings m_remembered;
  CalibrationSettings m_settings;
  std::array<int, 3> m_sliders{};
  int m_customLength = 117;
  bool m_closed = false;
};

}  // namespace teska::robots
