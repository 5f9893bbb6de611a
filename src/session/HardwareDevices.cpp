#include "session/HardwareDevices.h"

#include "core/DeviceKinds.h"
#include "core/Workcell.h"
#include "hardware/IoLayer.h"
#include "hardware/RobotStatus.h"

namespace teska::session {
namespace {

int EntryOf(const std::vector<core::DeviceRecord>& table, int slot) {
  if (slot < 0 || slot >= static_cast<int>(table.size())) return -1;
  const core::DeviceRecord& r = table[static_cast<std::size_t>(slot)];
  return r.Free == 0 ? r.EntryIndex : -1;
}

// Connection slots of the peripherals that the halt uses.
constexpr int kConveyorStop = 1;
constexpr int kConveyorLatch = 3;
constexpr int kGaugeOpen = 0;
// The serial latch's stop sequence.
constexpr std::uint8_t kLatchEscape = 27;
constexpr std::uint8_t kLatchStop = 254;
// The command that tells a CNC machine a run has taken it online.
constexpr std::int16_t kCncCommandRegister = 80;
constexpr std::int16_t kCncRunOnline = 52;

}  // namespace

int HardwareDevices::RobotEntry(int slot) const { return EntryOf(m_cell->Robots, slot); }
int HardwareDevices::CncEntry(int slot) const { return EntryOf(m_cell->CncMachines, slot); }

bool HardwareDevices::Answers(int device) {
  if (device < 0) return false;
  hardware::RobotStatus status{};
  m_io->ReadRobotStatus(static_cast<std::int16_t>(device), status);
  return status[hardware::status::kConnection] != 0;
}

bool HardwareDevices::RobotConnected(int robotSlot) { return Answers(RobotEntry(robotSlot)); }
bool HardwareDevices::CncConnected(int cncSlot) { return Answers(CncEntry(cncSlot)); }

void HardwareDevices::SetRobotOffline(int robotSlot) {
  if (const int e = RobotEntry(robotSlot); e >= 0) m_io->SetRobotOffline(static_cast<std::int16_t>(e));
}

void HardwareDevices::SetCncOffline(int cncSlot) {
  if (const int e = CncEntry(cncSlot); e >= 0) m_io->SetRobotOffline(static_cast<std::int16_t>(e));
}

void HardwareDevices::SetRobotOnline(int robotSlot) {
  if (const int e = RobotEntry(robotSlot); e >= 0) m_io->SetRobotOnline(static_cast<std::int16_t>(e));
}

void HardwareDevices::SetCncOnline(int cncSlot) {
  if (const int e = CncEntry(cncSlot); e >= 0) {
    m_io->SetRobotOnline(static_cast<std::int16_t>(e));
    m_io->SendCncCommand(static_cast<std::int16_t>(e), kCncCommandRegister, kCncRunOnline);
  }
}

void HardwareDevices::SetTeachMode(int robotSlot, int mode) {
  if (const int e = RobotEntry(robotSlot); e >= 0) {
    m_io->SetTeachMode(static_cast<std::int16_t>(e), static_cast<std::int16_t>(mode));
  }
}

// The I/O layer stops every machine, holds the arms and asks whether to go on.
std::optional<bool> HardwareDevices::EmergencyStop() { return m_io->EmergencyStop(); }

void HardwareDevices::StopAllDevices(bool runActive) { m_io->StopDevices(runActive); }

bool HardwareDevices::PulseSlot(int subDevice, int slot) {
  if (!m_cell->IsConnected(subDevice, slot)) return false;
  const core::SubDevice& d = m_cell->SubDevices[static_cast<std::size_t>(subDevice)];
  const auto s = static_cast<std::size_t>(slot);
  m_io->PulseDeviceOutput(static_cast<std::int16_t>(d.ConnDevice[s] - 1), d.ConnLine[s], 1, 1);
  return true;
}

bool HardwareDevices::WriteLatch(int subDevice, int slot, std::uint8_t first, std::uint8_t second) {
  if (!m_cell->IsConnected(subDevice, slot)) return false;
  const core::SubDevice& d = m_cell->SubDevices[static_cast<std::size_t>(subDevice)];
  const auto s = static_cast<std::size_t>(slot);
  const auto device = static_cast<std::int16_t>(d.ConnDevice[s] - 1);
  m_io->WriteSerialLatch(device, d.ConnLine[s], first);
  m_io->WriteSerialLatch(device, d.ConnLine[s], second);
  return true;
}

// Every conveyor and index table is halted (a pulse on Stop, else the serial
// latch's stop bytes) and every analog gauge opened, without messages.
void HardwareDevices::HaltPeripherals() {
  for (std::size_t i = 0; i < m_cell->SubDevices.size(); ++i) {
    const int index = static_cast<int>(i);
    switch (m_cell->SubDevices[i].Kind) {
      case core::subkind::kConveyor:
      case core::subkind::kIndexTable:
        if (!PulseSlot(index, kConveyorStop)) WriteLatch(index, kConveyorLatch, kLatchEscape, kLatchStop);
        break;
      case core::subkind::kAnalogWidthGauge:
      case core::subkind::kAnalogHeightGauge: PulseSlot(index, kGaugeOpen); break;
      default: break;
    }
  }
}

std::optional<int> HardwareDevices::ReadInput(int device, int line) {
  if (line < 0 || line > 7 || !Answers(device)) return std::nullopt;
  hardware::DeviceInputs inputs{};
  m_io->ReadDeviceInputs(static_cast<std::int16_t>(device), inputs);
  return inputs[static_cast<std::size_t>(line)] != 0 ? 1 : 0;
}

std::optional<int> HardwareDevices::ReadAnalog(int device, int line) {
  if (line < 0 || line > 7 || !Answers(device)) return std::nullopt;
  hardware::DeviceInputs inputs{};
  m_io->ReadDeviceInputs(static_cast<std::int16_t>(device), inputs);
  return inputs[static_cast<std::size_t>(16 + line)];
}

}  // namespace teska::session
