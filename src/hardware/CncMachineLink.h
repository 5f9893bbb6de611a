// How the I/O layer asks a CNC machine for its status and sends it commands.
// The machines are reached through their driver library, not the register bus,
// so this sits beside core::MachineDriver; SimulatedMachine implements both.
#pragma once

#include <cstdint>

#include "hardware/RobotStatus.h"

namespace teska::hardware {

class CncMachineLink {
 public:
  virtual ~CncMachineLink() = default;
  // Fills entries 10 to 13, 24 and 25 of the machine's status and sets entry 22 to
  // online when it was 0. False (status untouched) when no machine answers.
  virtual bool ReadMachineStatus(std::int16_t device, RobotStatus& status) = 0;
  // A command on register 80 or 81, or a value for one of the machine's
  // parameter registers.
  virtual void SendMachineCommand(std::int16_t device, std::int16_t reg, std::int16_t value) = 0;
};

}  // namespace teska::hardware
