// The cell's I/O layer: finds the USB I/O modules at start-up, binds each
// device of the cell to one, and offers port, register and line operations,
// the arm controllers' protocol (status, targets, commands, and the offline
// simulation that stands in for an arm that does not answer), the emergency
// stop and the stop of every device. One object, owned by the application.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/DeviceChannels.h"
#include "hardware/RobotStatus.h"
#include "hardware/UsbModuleLibrary.h"

namespace teska::core {
class Clock;
class EventPump;
class MachineDriver;
class Prompts;
class Workcell;
}  // namespace teska::core

namespace teska::hardware {

class CncMachineLink;

inline constexpr int kChannelCount = 8;
inline constexpr int kModuleSlots = 8;
// Input array of ReadDeviceInputs: lines 0..7, analog 16..19, output latch 24.
using DeviceInputs = std::array<std::int16_t, 26>;
// Replaces "TESKA will close" in the hardware failure messages: a failure stops
// the devices and takes the program offline instead of ending it.
inline constexpr std::string_view kContinuesOffline = "TESKA will continue OFFLINE";

// What the stop operations need from program execution; the session connects
// the TESKA run to it.
class RunControl {
 public:
  virtual ~RunControl() = default;
  virtual bool ExecutionRunning() const = 0;
  // Ends the run at once, the devices having been stopped already: clears the
  // running flag and resets what the run showed (running subroutine captions,
  // robot grids, the peripheral run states).
  virtual void EndExecution() = 0;
};

struct IoServices {
  UsbModuleLibrary* library = nullptr;  // null: the module library is missing
  core::Prompts* prompts = nullptr;
  core::Clock* clock = nullptr;
  core::MachineDriver* driver = nullptr;
  CncMachineLink* machines = nullptr;
  // The program's run; null where no program runs (a bench set-up of the layer).
  RunControl* run = nullptr;
  // Lets other events run inside the pulse loop of a Corvin output; null where
  // there are none.
  core::EventPump* events = nullptr;
};

class IoLayer : public core::DeviceChannels {
 public:
  struct Channel {
    std::int16_t Kind = 0;
    std::string ModuleName;
    std::uint8_t OutputLatch = 0;
    std::array<std::int16_t, kChannelRecordSize> Record{};
    // Corvin: the last value read of analog channels 6 and 7.
    std::array<std::uint8_t, 2> LastAnalog{};
  };

  explicit IoLayer(IoServices services);

  // The workcell whose devices the stop operations reach; may stay unset.
  void AttachWorkcell(core::Workcell* cell) { m_cell = cell; }
  // Told after every status read of an arm whether its gripper reads closed,
  // so the arm graphics can colour it.
  void SetGripperListener(std::function<void(std::int16_t device, bool closed)> listener) {
    m_gripperListener = std::move(listener);
  }

  // --- Start-up and binding ---
  void InitialiseUsb();
  // -1 while modules answer, 0 when the program runs offline.
  std::int16_t Online() const { return m_online; }
  bool IsOnline() const { return m_online != 0; }
  // Slot = device number - 1; empty when no module has that number.
  const std::string& FoundModule(int slot) const { return m_found.at(static_cast<std::size_t>(slot)); }
  // The passes of the speed test of the last module set up.
  int LastSpeed() const { return m_lastSpeed; }
  void BindChannel(std::int16_t channel, std::int16_t kind, std::int16_t address) override;
  void SetTeachMode(std::int16_t device, std::int16_t mode) override;
  const Channel& ChannelAt(int channel) const { return m_channels.at(static_cast<std::size_t>(channel)); }

  // --- Ports and registers ---
  void WriteDevicePort(std::int16_t channel, std::uint8_t port, std::uint8_t value);
  std::uint8_t ReadDevicePort(std::int16_t channel, std::uint8_t port);
  void WriteRegister(std::int16_t channel, std::uint8_t reg, std::uint8_t value);
  std::uint8_t ReadRegister(std::int16_t channel, std::uint8_t reg);
  void SelectOspraneBank(std::int16_t channel);

  // --- Lines ---
  void ReadDeviceInputs(std::int16_t device, DeviceInputs& p);
  void SetDeviceOutput(std::int16_t device, int line, int value);
  void PulseDeviceOutput(std::int16_t device, int line, std::int16_t count, std::int16_t time);
  // The gauge's 16 bits less 65536 (so the 16-bit pattern is the gauge's);
  // 0 when offline or not a Corvin.
  std::int32_t ReadGaugeValue(std::int16_t device, int readLine, int outLine);
  void SendCncCommand(std::int16_t channel, std::int16_t reg, std::int16_t value);
  // A byte for a serial-driven conveyor or index table. The latch line's
  // encoding is not settled, so the byte is only remembered and, when online
  // and the device has a module, handed to the latch listener (the simulated
  // cell's latches).
  void WriteSerialLatch(std::int16_t device, int line, std::uint8_t value);
  void SetSerialLatchListener(
      std::function<void(std::int16_t device, int line, std::uint8_t value)> listener) {
    m_latchListener = std::move(listener);
  }
  std::uint8_t LastSerialLatch(std::int16_t device, int line) const;

  // --- Execution stops ---
  // True when the user chose to continue execution.
  bool EmergencyStop();
  // Abort, leaving online mode, a hardware fault: stops every device and, when
  // a program runs, ends the run.
  void StopAllDevices();
  // The device stops of StopAllDevices, at the end of a run (executionRunning)
  // or outside one: running CNC machines are aborted; a run also stops every
  // Osprane and Osprane+ and clears every device's run mode.
  void StopDevices(bool executionRunning);

  // --- Arm controllers ---
  void ReadRobotStatus(std::int16_t device, RobotStatus& status);
  // As ReadRobotStatus for an arm whose controller cannot be reached: the
  // simulation alone, whatever the connection entry says, and no port access.
  void SimulateRobotStatus(std::int16_t device, RobotStatus& status);
  // True when the device's controller is reached through a module.
  bool ControllerReachable(std::int16_t device) const;
  void StoreRobotStatus(std::int16_t device, const RobotStatus& status);
  void SendRobotTargets(std::int16_t device, const RobotStatus& status);
  void SendWaistTarget(std::int16_t device, const RobotStatus& status);
  void SendRobotCommand(std::int16_t device, std::uint8_t reg, std::uint8_t value);
  void SetRobotOnline(std::int16_t device);
  void SetRobotOffline(std::int16_t device);
  // Called by the robot and Cartesian windows; the controllers have no such
  // function, so they do nothing (the jog read-back answers 111 for any axis).
  void SnapToPosition(std::int16_t /*device*/) {}
  void SetAdcFilter(std::int16_t /*device*/, bool /*on*/) {}
  void AcknowledgePendantInsert(std::int16_t /*device*/) {}
  std::int16_t ReadJogAxis(std::int16_t /*device*/, int /*axis*/) const { return kJogReadBack; }
  static constexpr std::int16_t kJogReadBack = 111;

 private:
  enum class Direction { Out, In };

  Channel* ChannelOf(std::int16_t device);
  // One byte through the channel's module: open, transfer, close.
  bool Transfer(std::int16_t channel, std::uint8_t port, std::uint8_t* value, Direction dir);
  void W(std::int16_t channel, std::uint8_t port, std::uint8_t value) {
    WriteDevicePort(channel, port, value);
  }
  std::uint8_t R(std::int16_t channel) { return ReadDevicePort(channel, 1); }
  void WriteCorvinLatch(std::int16_t channel, std::uint8_t latch);
  void WriteOspraneByte(std::int16_t channel, std::uint8_t reg, std::uint8_t value);
  // Stops the devices, takes the program offline and shows the message with
  // its last line saying so.
  void HardwareFault(std::string_view text, std::string_view title);
  void Show(std::string_view text, std::string_view title);
  bool SetUpModule(const std::string& name);
  int SpeedTest(const std::string& name);
  bool SpeedAccess(const std::string& name, Direction dir);

  void ReadArm(std::int16_t device, RobotStatus& s, bool readController);
  void ReadCorvin(std::int16_t device, RobotStatus& s);
  void ReadOsprane(std::int16_t device, RobotStatus& s);
  void Simulate(std::int16_t device, RobotStatus& s, int divisor);
  void HoldCorvin(std::int16_t device);

  IoServices m_services;
  core::Workcell* m_cell = nullptr;
  std::function<void(std::int16_t, bool)> m_gripperListener;
  std::function<void(std::int16_t, int, std::uint8_t)> m_latchListener;
  std::int16_t m_online = 0;
  bool m_inFault = false;
  int m_failedTransfers = 0;
  int m_lastSpeed = 0;
  std::array<std::string, kModuleSlots> m_found;
  std::array<Channel, kChannelCount> m_channels;
  std::array<std::array<std::uint8_t, 8>, kChannelCount> m_serialLatch{};
};

// Device number 1..8 of a module from the high nibble of its port 2, or 0 when
// the switches show no known code.
int DeviceNumberOfIdentity(std::uint8_t port2);
// The identity code of device number 1..8.
std::uint8_t IdentityOfDeviceNumber(int number);

}  // namespace teska::hardware
