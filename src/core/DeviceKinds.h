// Device and sub-device kind codes, their base names and families.
#pragma once

#include <cstdint>
#include <string_view>

namespace teska::core {

namespace kind {
inline constexpr std::int16_t kFree = 0;
inline constexpr std::int16_t kCorvin = 2;
inline constexpr std::int16_t kOsprane = 3;
inline constexpr std::int16_t kQuarnMill = 9;
inline constexpr std::int16_t kQuarnLathe = 10;
inline constexpr std::int16_t kExpander = 11;
inline constexpr std::int16_t kKelvarn1 = 12;
inline constexpr std::int16_t kKelvarn2 = 13;
inline constexpr std::int16_t kOspranePlus = 14;
}  // namespace kind

namespace subkind {
inline constexpr std::int16_t kFree = 0;
inline constexpr std::int16_t kConveyor = 1;
inline constexpr std::int16_t kIndexTable = 2;
inline constexpr std::int16_t kDispenser = 3;
inline constexpr std::int16_t kAnalogWidthGauge = 4;
inline constexpr std::int16_t kAnalogHeightGauge = 5;
inline constexpr std::int16_t kDigitalSensor = 6;
inline constexpr std::int16_t kAnalogSensor = 7;
inline constexpr std::int16_t kDigitalWidthGauge = 8;
inline constexpr std::int16_t kDigitalHeightGauge = 9;
}  // namespace subkind

enum class DeviceFamily { None, Robot, Cnc, Expander };

DeviceFamily FamilyOf(std::int16_t kind);
// "CORVIN", "OSPRANE", … ; empty for a free entry or a code without a device.
std::string_view DeviceBaseName(std::int16_t kind);
// The group whose devices share one name counter (Osprane and Osprane+ share one).
std::int16_t NameCounterGroup(std::int16_t kind);
// "COR", "OSP", "NCM", … ; empty when the kind has no program file.
std::string_view ProgramFileTag(std::int16_t kind);
// Kind asked for by Cell-menu item 0..10: n + 2, item 10 asks for kind 14.
std::int16_t KindOfCellMenuItem(int item);

// "Conveyor", "Index Table", …, "Width Gauge" for both width gauges.
std::string_view SubDeviceBaseName(std::int16_t subKind);
// Width gauges (4, 8) count together, and so do height gauges (5, 9).
std::int16_t SubDeviceCountGroup(std::int16_t subKind);

}  // namespace teska::core
