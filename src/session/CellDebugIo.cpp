/*
 * Answers the debugger's questions about the cell's inputs and outputs. Sensor numbers are
 * resolved through the run tables and sub-device wiring to a device and line, which
 * HardwareDevices then reads. Device inputs and outputs are read through HardwareDevices, while
 * outputs are written through the hardware's I/O layer.
 */
#include "session/CellDebugIo.h"

#include "core/DeviceKinds.h"
#include "core/Workcell.h"
#include "hardware/CellHardware.h"
#include "hardware/IoLayer.h"
#include "language/RunTables.h"
#include "session/HardwareDevices.h"

namespace teska::session {

CellDebugIo::CellDebugIo(core::Workcell& cell, hardware::CellHardware& hardware, HardwareDevices& devices,
                         language::RunTables& tables)
    : m_cell(cell), m_hardware(hardware), m_devices(devices), m_tables(tables) {}

std::optional<std::pair<int, int>> CellDebugIo::SensorWire(bool digital, int n) const {
  const auto& sensors = digital ? m_tables.DigitalSensors : m_tables.AnalogSensors;
  // Sensor numbers start at 1, so n = 1 reads entry 0 of the table and n = 0 is rejected.
  if (n < 1 || static_cast<std::size_t>(n) > sensors.size()) return std::nullopt;
  constexpr int kSensorSlot = 0;
  const int sub = sensors[static_cast<std::size_t>(n - 1)].SubDevice;
  // An unconnected sub-device yields no wire, so the sensor reads as no value rather than 0.
  if (!m_cell.IsConnected(sub, kSensorSlot)) return std::nullopt;
  const core::SubDevice& d = m_cell.SubDevices[static_cast<std::size_t>(sub)];
  // The stored device number is 1-based and is returned 0-based. The line is returned as stored,
  // which is why the sensor reads below pass it on without subtracting 1.
  return std::pair{d.ConnDevice[kSensorSlot] - 1, static_cast<int>(d.ConnLine[kSensorSlot])};
}

std::optional<int> CellDebugIo::DigitalSensor(int n) {
  const auto wire = SensorWire(true, n);
  return wire ? m_devices.ReadInput(wire->first, wire->second) : std::nullopt;
}

std::optional<int> CellDebugIo::AnalogSensor(int n) {
  const auto wire = SensorWire(false, n);
  return wire ? m_devices.ReadAnalog(wire->first, wire->second) : std::nullopt;
}

// The debugger's lines are numbered from 1, so they are shifted down by one before reading.
std::optional<int> CellDebugIo::Input(int device, int line) { return m_devices.ReadInput(device, line - 1); }

std::optional<int> CellDebugIo::Output(int device, int line) {
  return m_devices.ReadOutput(device, line - 1);
}

// Lines are numbered from 1, as in the output statements.
void CellDebugIo::WriteOutput(int device, int line, int value) {
  // Device numbers outside the I/O channels are ignored without a message.
  if (device < 0 || device >= hardware::kChannelCount) return;
  m_hardware.Io().SetDeviceOutput(static_cast<std::int16_t>(device), line - 1, value);
}

// Outputs of the simulated cell, or of a program offline, drive nothing real.
bool CellDebugIo::RealDevice(int device) const {
  // A cell with peripherals attached counts as simulated, so only a cell without peripherals whose
  // I/O is online drives real devices.
  return m_hardware.Peripherals() == nullptr && m_hardware.Io().IsOnline() && device >= 0 &&
         device < hardware::kChannelCount;
}

std::vector<std::string> CellDebugIo::LineNames() const {
  std::vector<std::string> names;
  for (std::size_t d = 0; d < m_cell.Devices.size(); ++d) {
    const std::int16_t kind = m_cell.Devices[d].Kind;
    // Only these three device kinds get line names. The name still uses the device's position in
    // Devices, so skipped kinds leave gaps in the numbering.
    if (kind != core::kind::kCorvin && kind != core::kind::kOsprane && kind != core::kind::kOspranePlus)
      continue;
    for (const char* direction : {" In ", " Out "}) {
      // Each robot gives 16 names. For example, device 2 gives "Device 2 In 1" to "Device 2 In 8",
      // then "Device 2 Out 1" to "Device 2 Out 8".
      for (int line = 1; line <= 8; ++line)
        names.push_back("Device " + std::to_string(d) + direction + std::to_string(line));
    }
  }
  return names;
}

}  // namespace teska::session
