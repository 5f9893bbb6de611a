/*
 * Builds the "About" entries for the devices of machine kinds the driver knows, asking the driver
 * for each one's identity. The identity's fixed-width character fields are cut at their first NUL
 * and converted from Cp1252 to UTF-8 before they go into the texts.
 */
#include "core/AboutDevices.h"

#include <cstdio>

#include "core/Cp1252.h"
#include "core/DeviceKinds.h"
#include "core/Workcell.h"

namespace teska::core {
namespace {

template <std::size_t N>
std::string Text(const std::array<char, N>& chars) {
  // Fixed-width fields: a shorter text ends at its first NUL.
  std::string_view text(chars.data(), N);
  // When there is no NUL, find returns npos and the whole field of N characters is kept.
  text = text.substr(0, text.find('\0'));
  return Cp1252ToUtf8(text);
}

}  // namespace

std::string IdentityText(const CncIdentity& id) {
  char checksum[8];
  std::snprintf(checksum, sizeof checksum, "%X", static_cast<unsigned>(id.Checksum));
  // The three lines are separated by carriage returns.
  return "EPROM Version " + Text(id.EpromVersion) + " " + Text(id.Extra) + "\rChecksum " + checksum + "\r" +
         Text(id.Description);
}

std::vector<AboutDevice> AboutDevices(const Workcell& cell, MachineDriver& driver) {
  std::vector<AboutDevice> out;
  // The device's index in the cell is the number the driver is asked with.
  for (std::size_t i = 0; i < cell.Devices.size(); ++i) {
    const DeviceEntry& e = cell.Devices[i];
    switch (e.Kind) {
      case kind::kOsprane:
      case kind::kQuarnMill:
      case kind::kQuarnLathe:
      case kind::kKelvarn1:
      case kind::kKelvarn2:
      // Kinds not listed here get no entry.
      case kind::kOspranePlus: break;
      default: continue;
    }
    CncIdentity id;
    driver.readId(static_cast<std::int16_t>(i), id);
    const std::string version = Text(id.EpromVersion);
    out.push_back({"About " + e.Name, version == "????" ? "EPROM Version " + version : IdentityText(id)});
  }
  return out;
}

}  // namespace teska::core
