#include "robots/RobotCalibration.h"

#include <limits>
#include <string>

#include "core/IniFile.h"
#include "core/Workcell.h"

namespace teska::robots {

namespace {

int ReadKey(const core::IniFile* ini, const std::string& section, const char* key, int def, int lower,
            int upper) {
  if (!ini) return def;
  const std::int32_t v = ini->ReadInt(section, key, def);
  return v >= lower && v <= upper ? static_cast<int>(v) : def;
}

constexpr int kMin16 = std::numeric_limits<std::int16_t>::min();
constexpr int kMax16 = std::numeric_limits<std::int16_t>::max();

}  // namespace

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

void WriteCalibrationSettings(core::IniFile& ini, const std::string& section,
                              const CalibrationSettings& settings) {
  ini.WriteText(section, "F0", std::to_string(settings.Arm.F0));
  ini.WriteText(section, "F1", std::to_string(settings.Arm.F1));
  ini.WriteText(section, "F2", std::to_string(settings.Arm.F2));
  ini.WriteText(section, "GL", std::to_string(settings.Arm.GripLength));
  ini.WriteText(section, "Gt", std::to_string(settings.GripType));
}

void StoreCalibration(core::RobotViewSettings& view, const CalibrationSettings& settings) {
  view.Calib[0] = static_cast<std::int16_t>(settings.Arm.F0);
  view.Calib[1] = static_cast<std::int16_t>(settings.Arm.F1);
  view.Calib[2] = static_cast<std::int16_t>(settings.Arm.F2);
  view.GripLength = static_cast<std::int16_t>(settings.Arm.GripLength);
  view.GripType = static_cast<std::int16_t>(settings.GripType);
}

CalibrationSettings CalibrationOf(const core::RobotViewSettings& view) {
  CalibrationSettings s;
  s.Arm = {view.Calib[0], view.Calib[1], view.Calib[2], view.GripLength};
  s.GripType = view.GripType;
  return s;
}

void LoadRobotCalibration(core::Workcell& cell, int slot) {
  if (slot < 0 || slot >= static_cast<int>(cell.Robots.size()) ||
      slot >= static_cast<int>(cell.RobotViews.size()))
    return;
  const core::DeviceRecord& record = cell.Robots[static_cast<std::size_t>(slot)];
  StoreCalibration(cell.RobotViews[static_cast<std::size_t>(slot)],
                   ReadCalibrationSettings(cell.Services().ini, record.Name, record.Kind));
}

}  // namespace teska::robots
