// "About &Devices...": the identity each machine's driver reports, as the
// texts shown for it.
#pragma once

#include <string>
#include <vector>

#include "core/MachineDriver.h"

namespace teska::core {

class Workcell;

// "EPROM Version " + version + " " + the 8 characters, "Checksum " + the
// checksum in hexadecimal and the description, on three lines.
std::string IdentityText(const CncIdentity& id);

struct AboutDevice {
  std::string Title;  // "About " + device name
  std::string Text;
};

// One entry per device of a kind the driver knows (Osprane, Quarn Mill, Quarn
// Lathe, both Kelvarns, Osprane+), in device order. A machine whose version
// reads "????" shows only "EPROM Version ????".
std::vector<AboutDevice> AboutDevices(const Workcell& cell, MachineDriver& driver);

}  // namespace teska::core
