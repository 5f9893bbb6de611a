/*
 * Adapts the session's peripheral operations to the cell's panel interface. Most calls pass
 * straight through, translating the panel's gauge kind to the session's and reducing richer
 * results to success flags. Input reads go to the I/O layer directly. They check, in turn, the
 * device index, that its channel is reachable, the status's connection entry, and that the port
 * stayed online during the read. They answer nullopt at the first check that fails.
 */
#include "session/PanelPeripherals.h"

#include "core/Workcell.h"
#include "hardware/IoLayer.h"
#include "session/Peripherals.h"

namespace teska::session {
namespace {

GaugeKind Of(cell::GaugeKind gauge) {
  // Any kind other than Width maps to Height.
  return gauge == cell::GaugeKind::Width ? GaugeKind::Width : GaugeKind::Height;
}

}  // namespace

bool PanelPeripherals::StartConveyor(int n) { return m_peripherals.StartConveyor(n); }
bool PanelPeripherals::HaltConveyor(int n, bool report) { return m_peripherals.HaltConveyor(n, report); }
bool PanelPeripherals::MoveConveyor(int n, double mm) {
  // Done and Latched both count as success.
  return m_peripherals.MoveConveyor(n, mm) != ConveyorMove::Failed;
}
bool PanelPeripherals::StartIndexTable(int n) { return m_peripherals.StartIndexTable(n); }
bool PanelPeripherals::HaltIndexTable(int n) { return m_peripherals.HaltIndexTable(n); }
bool PanelPeripherals::TurnIndexTable(int n, double degrees, bool absolute) {
  // Success means a turn time was returned.
  return m_peripherals.TurnIndexTable(n, degrees, absolute).has_value();
}
bool PanelPeripherals::HomeIndexTable(int n) { return m_peripherals.HomeIndexTable(n); }
bool PanelPeripherals::Dispense(int n) { return m_peripherals.Dispense(n); }
bool PanelPeripherals::CloseGauge(int n, cell::GaugeKind gauge) {
  return m_peripherals.CloseGauge(n, Of(gauge));
}
bool PanelPeripherals::OpenGauge(int n, cell::GaugeKind gauge, bool report) {
  return m_peripherals.OpenGauge(n, Of(gauge), report);
}
double PanelPeripherals::ReadGaugePotentiometer(int n, cell::GaugeKind gauge) {
  return m_peripherals.ReadGaugePotentiometer(n, Of(gauge));
}
bool PanelPeripherals::StartDigitalGaugeRead(int n, cell::GaugeKind gauge) {
  return m_peripherals.StartDigitalGaugeRead(n, Of(gauge));
}
double PanelPeripherals::GaugeStroke(int n, cell::GaugeKind gauge) {
  return m_peripherals.GaugeStroke(n, Of(gauge));
}
double PanelPeripherals::GaugeReading(int n, cell::GaugeKind gauge) {
  return m_peripherals.GaugeReading(n, Of(gauge));
}
void PanelPeripherals::SetGaugeStroke(int n, cell::GaugeKind gauge, double mm) {
  m_peripherals.SetGaugeStroke(n, Of(gauge), mm);
}
void PanelPeripherals::SetGaugeReading(int n, cell::GaugeKind gauge, double mm) {
  m_peripherals.SetGaugeReading(n, Of(gauge), mm);
}

std::optional<hardware::DeviceInputs> PanelPeripherals::InputsOf(int device) {
  // The device is an index into the cell's device list, which is also used as its I/O channel
  // number.
  if (device < 0 || device >= static_cast<int>(m_cell.Devices.size())) return std::nullopt;
  const auto d = static_cast<std::int16_t>(device);
  if (!ChannelReachable(m_io, d)) return std::nullopt;
  hardware::RobotStatus status{};
  m_io.ReadRobotStatus(d, status);
  // A device whose connection entry says it is not connected gives nullopt without its inputs
  // being read.
  if (status[hardware::status::kConnection] == hardware::connection::kNotConnected) return std::nullopt;
  hardware::DeviceInputs inputs{};
  m_io.ReadDeviceInputs(d, inputs);
  // Checked after the read, so values from a port that failed are never returned.
  if (!m_io.IsOnline()) return std::nullopt;
  return inputs;
}

std::optional<int> PanelPeripherals::ReadInput(int device, int line) {
  if (line < 0 || line > 7) return std::nullopt;
  const auto inputs = InputsOf(device);
  if (!inputs) return std::nullopt;
  return (*inputs)[static_cast<std::size_t>(line)] != 0 ? 1 : 0;
}

std::optional<int> PanelPeripherals::ReadAnalog(int device, int line) {
  if (line < 0 || line > 7) return std::nullopt;
  const auto inputs = InputsOf(device);
  if (!inputs) return std::nullopt;
  return (*inputs)[static_cast<std::size_t>(16 + line)];
}

cell::DigitalGaugeSample PanelPeripherals::SampleDigitalGauge(int subDevice) {
  using S = cell::DigitalGaugeSample::State;
  constexpr int kRead = 1;
  constexpr int kOut = 2;
  // A gauge whose output connection is not made counts as not answering.
  if (!m_cell.IsConnected(subDevice, kOut)) return {S::NotAnswering, 0};
  const core::SubDevice& g = m_cell.SubDevices[static_cast<std::size_t>(subDevice)];
  // ConnDevice is 1-based here, so subtracting 1 gives the device index that InputsOf takes.
  const int device = g.ConnDevice[kOut] - 1;
  const int outLine = g.ConnLine[kOut];
  const auto inputs = InputsOf(device);
  if (!inputs) return {S::NotAnswering, 0};
  // An output line reading 1 means the gauge output is on, and no count is read.
  if (outLine >= 0 && outLine < 8 && (*inputs)[static_cast<std::size_t>(outLine)] == 1) return {S::OutOn, 0};
  // Port failures during this read show up through IsOnline, which is checked next.
  const std::int32_t w = m_io.ReadGaugeValue(static_cast<std::int16_t>(device), g.ConnLine[kRead], outLine);
  if (!m_io.IsOnline()) return {S::NotAnswering, 0};
  constexpr std::int32_t kValidFrame = 0xA000;
  // Every bit of kValidFrame must be set for the frame to count; the count is then the low 12
  // bits, 0..4095.
  if ((w & kValidFrame) != kValidFrame) return {S::BadFrame, 0};
  return {S::Count, static_cast<int>(w & 4095)};
}

}  // namespace teska::session
