// What the workcell model tells the I/O layer when devices come and go.
#pragma once

#include <cstdint>

namespace teska::core {

class DeviceChannels {
 public:
  virtual ~DeviceChannels() = default;
  // Records the kind (0 when the device is removed) and address of device index
  // channel 0..7.
  virtual void BindChannel(std::int16_t channel, std::int16_t kind, std::int16_t address) = 0;
  // The arm's teach mode, which decides whether a status read may touch the
  // device's output lines; told whenever a robot is bound or its mode changes.
  virtual void SetTeachMode(std::int16_t channel, std::int16_t mode) = 0;
};

}  // namespace teska::core
