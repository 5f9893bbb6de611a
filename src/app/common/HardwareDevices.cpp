/*
 * Turns cell slots into I/O-layer device numbers and forwards device commands and reads to the I/O
 * layer. A robot or CNC slot resolves through the workcell's Robots or CncMachines table to its
 * record's EntryIndex, and that index is the device number the I/O layer is given. Unresolved
 * slots become -1; commands skip them and the connection check refuses them. Reads check the
 * connection first, so each read makes two I/O calls.
 */
#include "app/common/HardwareDevices.h"

#include "core/Workcell.h"
#include "hardware/IoLayer.h"
#include "hardware/RobotStatus.h"

namespace teska::app {
namespace {

// Gives -1 for a slot outside the table or a free record (Free != 0). For example, slot 3 of a
// two-record table gives -1.
int EntryOf(const std::vector<core::DeviceRecord>& table, int slot) {
  if (slot < 0 || slot >= static_cast<int>(table.size())) return -1;
  const core::DeviceRecord& r = table[static_cast<std::size_t>(slot)];
  return r.Free == 0 ? r.EntryIndex : -1;
}

}  // namespace

int HardwareDevices::RobotEntry(int slot) const { return EntryOf(m_cell->Robots, slot); }
int HardwareDevices::CncEntry(int slot) const { return EntryOf(m_cell->CncMachines, slot); }

// A negative device, which is what an unresolved slot gives, is refused without an I/O call;
// otherwise a fresh status block is read on each call.
bool HardwareDevices::Answers(int device) {
  if (device < 0) return false;
  hardware::RobotStatus status{};
  m_io->ReadRobotStatus(static_cast<std::int16_t>(device), status);
  return status[hardware::status::kConnection] != 0;
}

bool HardwareDevices::RobotConnected(int robotSlot) { return Answers(RobotEntry(robotSlot)); }
bool HardwareDevices::CncConnected(int cncSlot) { return Answers(CncEntry(cncSlot)); }

void HardwareDevices::SetRobotOffline(int robotSlot) {
  // An unresolved slot is ignored without any report; the same holds for SetRobotOnline and
  // SetTeachMode.
  if (const int e = RobotEntry(robotSlot); e >= 0) m_io->SetRobotOffline(static_cast<std::int16_t>(e));
}

void HardwareDevices::SetRobotOnline(int robotSlot) {
  if (const int e = RobotEntry(robotSlot); e >= 0) m_io->SetRobotOnline(static_cast<std::int16_t>(e));
}

void HardwareDevices::SetTeachMode(int robotSlot, int mode) {
  if (const int e = RobotEntry(robotSlot); e >= 0) {
    m_io->SetTeachMode(static_cast<std::int16_t>(e), static_cast<std::int16_t>(mode));
  }
}

// The I/O layer stops every machine, holds the arms and asks whether to go on.
std::optional<bool> HardwareDevices::EmergencyStop() { return m_io->EmergencyStop(); }

void HardwareDevices::StopAllDevices(bool /*runActive*/) { m_io->StopAllDevices(); }

std::optional<int> HardwareDevices::ReadInput(int device, int line) {
  if (line < 0 || line > 7 || !Answers(device)) return std::nullopt;
  hardware::DeviceInputs inputs{};
  m_io->ReadDeviceInputs(static_cast<std::int16_t>(device), inputs);
  // Any non-zero digital input reads as 1.
  return inputs[static_cast<std::size_t>(line)] != 0 ? 1 : 0;
}

std::optional<int> HardwareDevices::ReadAnalog(int device, int line) {
  if (line < 0 || line > 7 || !Answers(device)) return std::nullopt;
  hardware::DeviceInputs inputs{};
  m_io->ReadDeviceInputs(static_cast<std::int16_t>(device), inputs);
  return inputs[static_cast<std::size_t>(16 + line)];
}

}  // namespace teska::app
