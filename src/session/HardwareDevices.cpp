#include "session/HardwareDevices.h"

#include "core/Workcell.h"
#include "hardware/IoLayer.h"
#include "hardware/RobotStatus.h"
#include "robots/RobotControl.h"
#include "robots/RobotProgramEditor.h"
#include "session/Peripherals.h"
#include "session/RunServices.h"

namespace teska::session {
namespace {

int EntryOf(const std::vector<core::DeviceRecord>& table, int slot) {
  if (slot < 0 || slot >= static_cast<int>(table.size())) return -1;
  const core::DeviceRecord& r = table[static_cast<std::size_t>(slot)];
  return r.Free == 0 ? r.EntryIndex : -1;
}

// The command that tells a CNC machine a run has taken it online.
constexpr std::int16_t kCncCommandRegister = 80;
constexpr std::int16_t kCncRunOnline = 52;

}  // namespace

int HardwareDevices::RobotEntry(int slot) const { return EntryOf(m_cell->Robots, slot); }
int HardwareDevices::CncEntry(int slot) const { return EntryOf(m_cell->CncMachines, slot); }

bool HardwareDevices::Answers(int device) {
  // A line wired to an arm without a module reads as not connected; reading
  // it would be a port fault that takes the whole program offline.
  if (!ChannelReachable(*m_io, static_cast<std::int16_t>(device))) return false;
  hardware::RobotStatus status{};
  m_io->ReadRobotStatus(static_cast<std::int16_t>(device), status);
  return status[hardware::status::kConnection] != 0;
}

bool HardwareDevices::RobotConnected(int robotSlot) { return Answers(RobotEntry(robotSlot)); }
bool HardwareDevices::CncConnected(int cncSlot) { return Answers(CncEntry(cncSlot)); }

// The robot's window keeps the status block its ticks store in the channel:
// the window sets its robot offline and online, so both agree.
void HardwareDevices::SetRobotOffline(int robotSlot) {
  if (robots::RobotControl* control = RobotControlOf(*m_cell, robotSlot)) {
    control->SetOffline();
  } else if (const int e = RobotEntry(robotSlot); e >= 0) {
    m_io->SetRobotOffline(static_cast<std::int16_t>(e));
  }
}

void HardwareDevices::SetCncOffline(int cncSlot) {
  if (const int e = CncEntry(cncSlot); e >= 0) m_io->SetRobotOffline(static_cast<std::int16_t>(e));
}

// The window is told "Online": the go-online procedure, with Manual Control
// when the arm stands away from the current line.
void HardwareDevices::SetRobotOnline(int robotSlot) {
  if (robots::RobotControl* control = RobotControlOf(*m_cell, robotSlot)) {
    control->GoOnline();
  } else if (const int e = RobotEntry(robotSlot); e >= 0) {
    m_io->SetRobotOnline(static_cast<std::int16_t>(e));
  }
}

void HardwareDevices::SetCncOnline(int cncSlot) {
  if (const int e = CncEntry(cncSlot); e >= 0) {
    m_io->SetRobotOnline(static_cast<std::int16_t>(e));
    m_io->SendCncCommand(static_cast<std::int16_t>(e), kCncCommandRegister, kCncRunOnline);
  }
}

void HardwareDevices::SetTeachMode(int robotSlot, int mode) {
  if (RobotControlOf(*m_cell, robotSlot) != nullptr) {
    auto& editor =
        dynamic_cast<robots::RobotProgramEditor&>(*m_cell->RobotWindows[static_cast<std::size_t>(robotSlot)]);
    editor.SetTeachMode(static_cast<std::int16_t>(mode));
  } else if (const int e = RobotEntry(robotSlot); e >= 0) {
    m_io->SetTeachMode(static_cast<std::int16_t>(e), static_cast<std::int16_t>(mode));
  }
}

// The I/O layer stops every machine, holds the arms and asks whether to go on.
std::optional<bool> HardwareDevices::EmergencyStop() { return m_io->EmergencyStop(); }

void HardwareDevices::StopAllDevices(bool runActive) { m_io->StopDevices(runActive); }

// Every conveyor and index table is halted and every analog gauge opened,
// without messages.
void HardwareDevices::HaltPeripherals() {
  if (m_peripherals) m_peripherals->HaltAll();
}

std::optional<int> HardwareDevices::ReadInput(int device, int line) {
  if (line < 0 || line > 7 || !Answers(device)) return std::nullopt;
  hardware::DeviceInputs inputs{};
  m_io->ReadDeviceInputs(static_cast<std::int16_t>(device), inputs);
  return inputs[static_cast<std::size_t>(line)] != 0 ? 1 : 0;
}

std::optional<int> HardwareDevices::ReadOutput(int device, int line) {
  if (line < 0 || line > 7 || !Answers(device)) return std::nullopt;
  hardware::DeviceInputs inputs{};
  m_io->ReadDeviceInputs(static_cast<std::int16_t>(device), inputs);
  constexpr std::size_t kOutputLatch = 24;
  return (inputs[kOutputLatch] >> line) & 1;
}

std::optional<int> HardwareDevices::ReadAnalog(int device, int line) {
  if (line < 0 || line > 7 || !Answers(device)) return std::nullopt;
  hardware::DeviceInputs inputs{};
  m_io->ReadDeviceInputs(static_cast<std::int16_t>(device), inputs);
  return inputs[static_cast<std::size_t>(16 + line)];
}

}  // namespace teska::session
