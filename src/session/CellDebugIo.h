// The cell as the debugger sees it: sensors read through their wiring, device
// input lines, and output lines written for a force or its release.
#pragma once

#include "language/Debugger.h"

namespace teska::core {
class Workcell;
}
namespace teska::hardware {
class CellHardware;
}
namespace teska::language {
struct RunTables;
}

namespace teska::session {

class HardwareDevices;

class CellDebugIo : public language::DebugCell {
 public:
  CellDebugIo(core::Workcell& cell, hardware::CellHardware& hardware, HardwareDevices& devices,
              language::RunTables& tables);

  std::optional<int> DigitalSensor(int n) override;
  std::optional<int> AnalogSensor(int n) override;
  std::optional<int> Input(int device, int line) override;
  std::optional<int> Output(int device, int line) override;
  void WriteOutput(int device, int line, int value) override;
  bool RealDevice(int device) const override;
  std::vector<std::string> LineNames() const override;

 private:
  // The device and line (0..7) sensor n of the kind is wired to.
  std::optional<std::pair<int, int>> SensorWire(bool digital, int n) const;

  core::Workcell& m_cell;
  hardware::CellHardware& m_hardware;
  HardwareDevices& m_devices;
  language::RunTables& m_tables;
};

}  // namespace teska::session
