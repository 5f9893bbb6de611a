/*
 * Reads and writes a robot's calibration offsets and gripper settings in its teska.ini section,
 * copies them between that form and the robot's view settings, and drives the calibration dialog.
 * The dialog model starts from the calibration held in the view settings and sends slider values
 * to the arm as target counts. On each refresh it adopts the arm's reported counts of the first
 * three joints as the new offsets. Every change goes through Store, which updates the view
 * settings and redraws. Ok also writes the ini keys, while Cancel and a robot that is not online
 * restore the remembered calibration. Once the dialog is closed, Refresh, MoveSlider, Ok and
 * Cancel do nothing.
 */
#include "robots/RobotCalibration.h"

#include <algorithm>
#include <limits>
#include <string>

#include "core/DeviceKinds.h"
#include "core/IniFile.h"
#include "core/Prompts.h"
#include "core/Workcell.h"
#include "hardware/IoLayer.h"
#include "robots/RobotControl.h"
#include "robots/RobotProgramEditor.h"
#include "robots/XyzData.h"

namespace teska::robots {

namespace {

// Gives def when there is no ini, and also when the value read lies outside lower..upper. For
// example, a GL of 0 or 1200 yields the model's default gripper length rather than a clamped one.
int ReadKey(const core::IniFile* ini, const std::string& section, const char* key, int def, int lower,
            int upper) {
  if (!ini) return def;
  const std::int32_t v = ini->ReadInt(section, key, def);
  return v >= lower && v <= upper ? static_cast<int>(v) : def;
}

// These bounds keep the offsets within int16, so the narrowing casts in StoreCalibration do not
// wrap.
constexpr int kMin16 = std::numeric_limits<std::int16_t>::min();
constexpr int kMax16 = std::numeric_limits<std::int16_t>::max();

}  // namespace

// Each key is checked on its own, so one unusable key falls back to its default without affecting
// the others. The gripper type defaults to 0, the first in the list, whatever the kind.
CalibrationSettings ReadCalibrationSettings(const core::IniFile* ini, const std::string& section,
                                            std::int16_t kind) {
  const ArmCalibration def = DefaultCalibration(kind);
  CalibrationSettings s;
  s.Arm.F0 = ReadKey(ini, section, "f0", def.F0, kMin16, kMax16);
  s.Arm.F1 = ReadKey(ini, section, "f1", def.F1, kMin16, kMax16);
  s.Arm.F2 = ReadKey(ini, section, "f2", def.F2, kMin16, kMax16);
  s.Arm.GripLength = ReadKey(ini, section, "GL", def.GripLength, kMinGripLength, kMaxGripLength);
  s.GripType = ReadKey(ini, section, "GT", 0, 0, kGripperTypes - 1);
  return s;
}

// Writes every field unconditionally, so OK stores the values even when nothing changed.
void WriteCalibrationSettings(core::IniFile& ini, const std::string& section,
                              const CalibrationSettings& settings) {
  ini.WriteText(section, "F0", std::to_string(settings.Arm.F0));
  ini.WriteText(section, "F1", std::to_string(settings.Arm.F1));
  ini.WriteText(section, "F2", std::to_string(settings.Arm.F2));
  ini.WriteText(section, "GL", std::to_string(settings.Arm.GripLength));
  ini.WriteText(section, "Gt", std::to_string(settings.GripType));
}

// Values reaching here come from keys checked against 16-bit limits, from int16 status counts or
// from lengths clamped to 1..1000, so narrowing to int16 keeps them intact.
void StoreCalibration(core::RobotViewSettings& view, const CalibrationSettings& settings) {
  view.Calib[0] = static_cast<std::int16_t>(settings.Arm.F0);
  view.Calib[1] = static_cast<std::int16_t>(settings.Arm.F1);
  view.Calib[2] = static_cast<std::int16_t>(settings.Arm.F2);
  view.GripLength = static_cast<std::int16_t>(settings.Arm.GripLength);
  view.GripType = static_cast<std::int16_t>(settings.GripType);
}

// The reverse of StoreCalibration: widens the int16 fields back to int.
CalibrationSettings CalibrationOf(const core::RobotViewSettings& view) {
  CalibrationSettings s;
  s.Arm = {view.Calib[0], view.Calib[1], view.Calib[2], view.GripLength};
  s.GripType = view.GripType;
  return s;
}

// Does nothing for a slot missing from either the device list or the view list. A null ini pointer
// stores the model's defaults.
void LoadRobotCalibration(core::Workcell& cell, int slot) {
  if (slot < 0 || slot >= static_cast<int>(cell.Robots.size()) ||
      slot >= static_cast<int>(cell.RobotViews.size()))
    return;
  const core::DeviceRecord& record = cell.Robots[static_cast<std::size_t>(slot)];
  StoreCalibration(cell.RobotViews[static_cast<std::size_t>(slot)],
                   ReadCalibrationSettings(cell.Services().ini, record.Name, record.Kind));
}

}  // namespace teska::robots

// --- The calibration dialog ----------------------------------------------------------

namespace teska::robots {

namespace {

// Any kind that is neither an Osprane nor a Kelvarn, including kinds with no Cartesian solution,
// is handled as a Corvin for sliders, captions, messages and targets.
enum class Family { Corvin, Osprane, Kelvarn };

Family FamilyOfKind(std::int16_t kind) {
  if (kind == core::kind::kOsprane || kind == core::kind::kOspranePlus) return Family::Osprane;
  if (kind == core::kind::kKelvarn1 || kind == core::kind::kKelvarn2) return Family::Kelvarn;
  return Family::Corvin;
}

// Null when the slot is out of range or its window is not a robot program editor. Every caller
// checks for null before use.
RobotProgramEditor* RobotWindowOf(core::Workcell& cell, int slot) {
  if (slot < 0 || slot >= static_cast<int>(cell.RobotWindows.size())) return nullptr;
  return dynamic_cast<RobotProgramEditor*>(cell.RobotWindows[static_cast<std::size_t>(slot)].get());
}

}  // namespace

// For example, an Osprane f1 of 300 from teska.ini appears on its slider as 460, and that slider
// value is what the arm is sent to.
std::array<SliderRange, 3> CalibrationSliders(std::int16_t kind) {
  switch (FamilyOfKind(kind)) {
    case Family::Corvin: return {{{100, 156}, {0, 54}, {100, 156}}};
    case Family::Osprane: return {{{4000, 5000}, {460, 1460}, {4520, 5520}}};
    case Family::Kelvarn: break;
  }
  return {{{3000, 3600}, {3900, 4500}, {525, 725}}};
}

std::array<std::string_view, 3> CalibrationSliderCaptions(std::int16_t kind) {
  if (FamilyOfKind(kind) == Family::Kelvarn) return {"Axis 1", "Axis 2", "Wrist"};
  return {"Axis 0", "Axis 1", "Axis 2"};
}

std::string_view CalibrationInstruction(std::int16_t kind) {
  if (FamilyOfKind(kind) == Family::Kelvarn)
    return "Move arm to make arm point directly forward with wrist square";
  return "Move arm to make arm horizontal and point directly forward";
}

std::string NeedsOnlineMessage(std::int16_t kind) {
  switch (FamilyOfKind(kind)) {
    case Family::Corvin: return "Corvin needs to be online";
    case Family::Osprane: return "Osprane needs to be online";
    case Family::Kelvarn: break;
  }
  return "Kelvarn needs to be online";
}

// Returns false without asking when there is no robot window or the robot is offline. NewPos is
// sent only after runDialog returns.
bool AskReferencePosition(core::Workcell& cell, int slot, core::Prompts& prompts,
                          const std::function<void()>& runDialog) {
  RobotProgramEditor* robot = RobotWindowOf(cell, slot);
  if (!robot || !RobotOnline(cell, slot)) return false;
  if (prompts.MessageBox("OK to move to reference position", "TESKA", core::MsgButtons::YesNo,
                         core::MsgIcon::Question) != core::Answer::Yes)
    return false;
  if (runDialog) runDialog();
  robot->RunCommand("NewPos");
  return true;
}

// A slot outside Robots leaves kind 0 and an empty name. A slot outside RobotViews leaves default
// settings. In both cases the remembered and working calibrations start equal.
CalibrationDialogModel::CalibrationDialogModel(core::Workcell& cell, int slot) : m_cell(cell), m_slot(slot) {
  if (slot >= 0 && slot < static_cast<int>(cell.Robots.size())) {
    m_kind = cell.Robots[static_cast<std::size_t>(slot)].Kind;
    m_name = cell.Robots[static_cast<std::size_t>(slot)].Name;
  }
  if (slot >= 0 && slot < static_cast<int>(cell.RobotViews.size()))
    m_remembered = CalibrationOf(cell.RobotViews[static_cast<std::size_t>(slot)]);
  m_settings = m_remembered;
  // Seeds the Custom length from the current length, so choosing Custom at first keeps it.
  m_customLength = m_settings.Arm.GripLength;
  // A slider shows its value within its range; the reference pose the arm is
  // sent to is the sliders', so an offset from teska.ini outside the range
  // never reaches the arm.
  const auto ranges = CalibrationSliders(m_kind);
  const int f[3] = {m_settings.Arm.F0, m_settings.Arm.F1, m_settings.Arm.F2};
  // For example, a Corvin f0 of 90 puts slider 0 at 100.
  for (std::size_t i = 0; i < 3; ++i) m_sliders[i] = std::clamp(f[i], ranges[i].Lower, ranges[i].Upper);
}

bool CalibrationDialogModel::IsOsprane() const { return FamilyOfKind(m_kind) == Family::Osprane; }

// Writes the slider values into the first three status targets and family-specific fixed values
// into the following columns. When offline it returns true without sending, and leaves it to
// Refresh to show the message and restore the calibration.
bool CalibrationDialogModel::Open() {
  RobotProgramEditor* robot = RobotWindowOf(m_cell, m_slot);
  if (!robot || !robot->Control() || !robot->Services() || !robot->Services()->Io) return false;
  hardware::RobotStatus& s = robot->Status;
  for (std::size_t i = 0; i < 3; ++i) s[i] = static_cast<std::int16_t>(m_sliders[i]);
  switch (FamilyOfKind(m_kind)) {
    case Family::Corvin: s[3] = 128, s[4] = 128, s[5] = 0, s[6] = 128, s[7] = 128; break;
    case Family::Osprane: s[3] = 800, s[4] = 800, s[5] = 0, s[6] = 800, s[7] = 800, s[8] = 3; break;
    case Family::Kelvarn: s[3] = 1, s[4] = 0, s[5] = 3; break;
  }
  if (!RobotOnline(m_cell, m_slot)) return true;  // the first refresh closes the dialog
  SendTargets();
  return true;
}

// Sends the whole Status array as targets. Does nothing without services, an I/O layer or a device
// index.
void CalibrationDialogModel::SendTargets() {
  RobotProgramEditor* robot = RobotWindowOf(m_cell, m_slot);
  if (!robot || !robot->Services() || !robot->Services()->Io || robot->DeviceIndex() < 0) return;
  robot->Services()->Io->SendRobotTargets(static_cast<std::int16_t>(robot->DeviceIndex()), robot->Status);
}

// Reads the status first, so the online check and the adopted counts both come from this refresh.
// If the robot is unreachable or offline, the remembered calibration is stored back and the dialog
// closes.
bool CalibrationDialogModel::Refresh(core::Prompts& prompts) {
  if (m_closed) return false;
  RobotProgramEditor* robot = RobotWindowOf(m_cell, m_slot);
  const bool reachable =
      robot && robot->Control() && robot->Services() && robot->Services()->Io && robot->DeviceIndex() >= 0;
  if (reachable)
    robot->Services()->Io->ReadRobotStatus(static_cast<std::int16_t>(robot->DeviceIndex()), robot->Status);
  if (!reachable || !RobotOnline(m_cell, m_slot)) {
    prompts.Message(NeedsOnlineMessage(m_kind));
    m_settings = m_remembered;
    Store();
    m_closed = true;
    return false;
  }
  // Adopts the counts from kActual onward as f0..f2. For example, a reported 130 with f0 at 128
  // sets f0 to 130. Store runs only when some count differs, so an arm that has not moved causes
  // no redraw.
  int* f[3] = {&m_settings.Arm.F0, &m_settings.Arm.F1, &m_settings.Arm.F2};
  bool changed = false;
  for (std::size_t i = 0; i < 3; ++i) {
    const int actual = robot->Status[hardware::status::kActual + i];
    if (*f[i] != actual) {
      *f[i] = actual;
      changed = true;
    }
  }
  if (changed) Store();
  return true;
}

// The slider keeps the clamped value even when the robot is offline or has no controller, since
// only the send needs the robot. For example, a Kelvarn axis 2 set to 800 becomes 725. Keyboard
// teaching is set before the target is written.
void CalibrationDialogModel::MoveSlider(int axis, int value) {
  if (m_closed || axis < 0 || axis > 2) return;
  const SliderRange range = CalibrationSliders(m_kind)[static_cast<std::size_t>(axis)];
  value = std::clamp(value, range.Lower, range.Upper);
  m_sliders[static_cast<std::size_t>(axis)] = value;
  RobotProgramEditor* robot = RobotWindowOf(m_cell, m_slot);
  if (!robot || !robot->Control() || !RobotOnline(m_cell, m_slot)) return;
  if (const core::DeviceRecord* record = robot->Record(); record && record->TeachMode != teach::kKeyboard)
    robot->SetTeachMode(teach::kKeyboard);
  robot->Status[static_cast<std::size_t>(axis)] = static_cast<std::int16_t>(value);
  SendTargets();
}

// Types outside the list are ignored. Custom returns to the last length kept in m_customLength,
// not the preset just in use: after Vacuum small cup (70), choosing Custom gives back the earlier
// custom length.
void CalibrationDialogModel::ChooseGripper(int type) {
  if (type < 0 || type >= kGripperTypes) return;
  m_settings.GripType = type;
  m_settings.Arm.GripLength =
      type == kCustomGripper ? m_customLength : kGripperLengths[static_cast<std::size_t>(type)];
  Store();
}

// Ignored unless Custom is chosen. The clamped value also becomes the length Custom returns to
// later.
void CalibrationDialogModel::SetGripLength(int length) {
  if (!GripLengthEditable()) return;
  m_customLength = std::clamp(length, kMinGripLength, kMaxGripLength);
  m_settings.Arm.GripLength = m_customLength;
  Store();
}

// The keys go under the device name taken at construction. With no ini, only the view settings are
// updated.
void CalibrationDialogModel::Ok() {
  if (m_closed) return;
  if (core::IniFile* ini = m_cell.Services().ini) WriteCalibrationSettings(*ini, m_name, m_settings);
  Store();
  m_closed = true;
}

void CalibrationDialogModel::Cancel() {
  if (m_closed) return;
  m_settings = m_remembered;
  Store();
  m_closed = true;
}

// Goes through MoveSlider, so each default is clamped and drives the arm. The offsets themselves
// change only when a later Refresh reads the arm's counts. Only an Osprane's gripper is reset, to
// the first type.
void CalibrationDialogModel::Default() {
  const ArmCalibration def = DefaultCalibration(m_kind);
  const int f[3] = {def.F0, def.F1, def.F2};
  for (int i = 0; i < 3; ++i) MoveSlider(i, f[i]);
  if (IsOsprane()) ChooseGripper(0);
}

// The view settings are written before RedrawXyzData and the Redraw callback run. A slot outside
// RobotViews skips all three.
void CalibrationDialogModel::Store() {
  if (m_slot < 0 || m_slot >= static_cast<int>(m_cell.RobotViews.size())) return;
  StoreCalibration(m_cell.RobotViews[static_cast<std::size_t>(m_slot)], m_settings);
  RedrawXyzData(m_cell, m_slot);
  if (Redraw) Redraw();
}

}  // namespace teska::robots
