// The cell's hardware as a TESKA run sees it: connection states from the arm
// controllers and the CNC machines, online and offline, teach mode, the stops,
// the peripherals' halt and the input lines, all through the USB I/O layer.
#pragma once

#include "language/ExecutionServices.h"

namespace teska::core {
class Workcell;
}
namespace teska::hardware {
class IoLayer;
}

namespace teska::session {

class Peripherals;

class HardwareDevices : public language::ExecutionDevices {
 public:
  HardwareDevices(core::Workcell& cell, hardware::IoLayer& io) : m_cell(&cell), m_io(&io) {}
  // The peripheral operations the halts use; the session connects them once
  // the run's tables exist.
  void ConnectPeripherals(Peripherals& peripherals) { m_peripherals = &peripherals; }

  bool RobotConnected(int robotSlot) override;
  bool CncConnected(int cncSlot) override;
  void SetRobotOffline(int robotSlot) override;
  void SetCncOffline(int cncSlot) override;
  void SetRobotOnline(int robotSlot) override;
  void SetCncOnline(int cncSlot) override;
  void SetTeachMode(int robotSlot, int mode) override;
  std::optional<bool> EmergencyStop() override;
  void StopAllDevices(bool runActive) override;
  void HaltPeripherals() override;
  std::optional<int> ReadInput(int device, int line) override;
  std::optional<int> ReadAnalog(int device, int line) override;
  // The state of an output line (0..7) as the device's latch reads back.
  std::optional<int> ReadOutput(int device, int line);

 private:
  int RobotEntry(int slot) const;
  int CncEntry(int slot) const;
  bool Answers(int device);

  core::Workcell* m_cell;
  hardware::IoLayer* m_io;
  Peripherals* m_peripherals = nullptr;
};

}  // namespace teska::session
