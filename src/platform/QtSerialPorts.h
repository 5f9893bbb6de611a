// The serial ports of the RS232 statements through QSerialPort: port n is
// the device teska.ini names under [Rs232] as "Port<n>" (/dev/ttyS<n-1>
// when it names none).
#pragma once

#include <functional>
#include <string>

#include "core/SerialPort.h"

namespace teska::platform {

class QtSerialPorts : public core::SerialPorts {
 public:
  // deviceOf: the device path of port n, or empty for the default.
  explicit QtSerialPorts(std::function<std::string(int)> deviceOf) : m_deviceOf(std::move(deviceOf)) {}
  std::unique_ptr<core::SerialPort> Create(int port) override;
  // The device of port n as it would be opened.
  std::string DeviceOf(int port) const;

 private:
  std::function<std::string(int)> m_deviceOf;
};

}  // namespace teska::platform
