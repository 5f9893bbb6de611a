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
};

}  // namespace teska::core
