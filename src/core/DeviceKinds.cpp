/*
 * Maps device and sub-device kind codes to their family, display base name and program-file tag,
 * and to the group that shares a name or count. Codes without a case give None or an empty name.
 */
#include "core/DeviceKinds.h"

namespace teska::core {

DeviceFamily FamilyOf(std::int16_t k) {
  switch (k) {
    case kind::kCorvin:
    case kind::kOsprane:
    case kind::kKelvarn1:
    case kind::kKelvarn2:
    case kind::kOspranePlus: return DeviceFamily::Robot;
    case kind::kQuarnMill:
    case kind::kQuarnLathe: return DeviceFamily::Cnc;
    case kind::kExpander: return DeviceFamily::Expander;
    // Free entries and codes without a device, such as 1 or 4..8, come here.
    default: return DeviceFamily::None;
  }
}

std::string_view DeviceBaseName(std::int16_t k) {
  switch (k) {
    case kind::kCorvin: return "CORVIN";
    case kind::kOsprane: return "OSPRANE";
    case kind::kQuarnMill: return "QUARN MILL";
    case kind::kQuarnLathe: return "QUARN LATHE";
    case kind::kExpander: return "EXPANDER";
    case kind::kKelvarn1: return "KELVARN I EC";
    case kind::kKelvarn2: return "KELVARN II EC";
    case kind::kOspranePlus: return "OSPRANE+";
    default: return "";
  }
}

std::int16_t NameCounterGroup(std::int16_t k) { return k == kind::kOspranePlus ? kind::kOsprane : k; }

std::string_view ProgramFileTag(std::int16_t k) {
  switch (k) {
    case kind::kCorvin: return "COR";
    case kind::kOsprane: return "OSP";
    case kind::kQuarnMill: return "NCM";
    case kind::kQuarnLathe: return "NCL";
    case kind::kKelvarn1: return "KE3";
    case kind::kKelvarn2: return "KE4";
    case kind::kOspranePlus: return "OSS";
    // The expander has no program file, so it falls here along with free entries.
    default: return "";
  }
}

std::int16_t KindOfCellMenuItem(int item) {
  // Items 0..9 give codes 2..11, so item 7 gives 9, the mill; item 10 skips 12 and 13 and gives
  // 14. Items outside 0..10 are passed through the same sum.
  return item == 10 ? kind::kOspranePlus : static_cast<std::int16_t>(item + 2);
}

std::string_view SubDeviceBaseName(std::int16_t s) {
  switch (s) {
    case subkind::kConveyor: return "Conveyor";
    case subkind::kIndexTable: return "Index Table";
    case subkind::kDispenser: return "Dispenser";
    case subkind::kAnalogWidthGauge:
    case subkind::kDigitalWidthGauge: return "Width Gauge";
    case subkind::kAnalogHeightGauge:
    case subkind::kDigitalHeightGauge: return "Height Gauge";
    case subkind::kDigitalSensor: return "Digital Sensor";
    case subkind::kAnalogSensor: return "Analog Sensor";
    default: return "";
  }
}

std::int16_t SubDeviceCountGroup(std::int16_t s) {
  if (s == subkind::kDigitalWidthGauge) return subkind::kAnalogWidthGauge;
  if (s == subkind::kDigitalHeightGauge) return subkind::kAnalogHeightGauge;
  // Any other code, free included, is its own group.
  return s;
}

}  // namespace teska::core
