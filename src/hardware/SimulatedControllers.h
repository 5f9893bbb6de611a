// The arm controllers of the simulated cell, as they look from a USB module's
// 8-bit bus: the Corvin latches bytes with bit 7 of the address port and
// answers on the data-in port while read-enable is set; the Osprane is a bank
// of registers behind read and write strobes on the control port. Both move
// their axes toward the targets they were sent, one step per status poll.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace teska::hardware {

// The four port bytes of a module as last written.
struct BusLines {
  std::array<std::uint8_t, 4> Ports{};
};

// What is wired to a controller's lines: it is told of every output change and
// pulse train, and is asked to bring the inputs up to date before the
// controller answers a read of them. Module is the number the listener was
// given with the controller.
class LineListener {
 public:
  virtual ~LineListener() = default;
  virtual void OutputChanged(int module, int line, bool on) = 0;
  // A train of pulses the controller makes by itself (count of them at once).
  virtual void OutputPulsed(int module, int line, int count) = 0;
  // digital: the input byte is read; else an analog input.
  virtual void InputsSampled(int module, bool digital) = 0;
};

class SimulatedController {
 public:
  virtual ~SimulatedController() = default;
  // Called after each write to port `port`; before holds the ports as they were.
  virtual void PortWritten(const BusLines& before, const BusLines& now, int port) = 0;
  // The byte on the data-in port (port 1).
  virtual std::uint8_t DataIn(const BusLines& now) = 0;
  // Moves every axis one step toward its target.
  virtual void Step() = 0;

  // Input lines 0..7 set by hand (a test bench): a line set so stays so,
  // whatever the peripherals wired to it drive.
  void SetInputLine(int line, bool on);
  void SetInputs(std::uint8_t inputs) {
    m_inputs = inputs;
    m_forced = 0xFF;
  }
  // What the peripherals of the simulated cell drive on a line; it shows where
  // the line was not set by hand.
  void DriveInputLine(int line, bool on);
  // The same for analog input 0 or 1 (a value in the controller's range).
  virtual void DriveAnalogInput(int input, int value) = 0;
  std::uint8_t Inputs() const;
  // A digital gauge whose clock is output line clockLine and whose data line is
  // input line 0: each rising clock edge puts the next bit of value (most
  // significant first) on the data line; after 24 clocks it starts over.
  void AttachGauge(int clockLine, std::uint16_t value);
  void DetachGauge() { m_gaugeAttached = false; }
  // What is wired to the lines; null for nothing.
  void Listen(LineListener* listener, int module) {
    m_listener = listener;
    m_module = module;
  }

 protected:
  // Called with the output lines before and after every change, so the gauge
  // can see its clock edges.
  void OutputsChanged(std::uint8_t before, std::uint8_t after);
  void OutputPulsed(int line, int count) {
    if (m_listener != nullptr) m_listener->OutputPulsed(m_module, line, count);
  }
  void InputsSampled(bool digital) {
    if (m_listener != nullptr) m_listener->InputsSampled(m_module, digital);
  }

 private:
  LineListener* m_listener = nullptr;
  int m_module = -1;
  std::uint8_t m_inputs = 0;
  std::uint8_t m_forced = 0;
  std::uint8_t m_driven = 0;
  bool m_gaugeAttached = false;
  int m_gaugeClock = 0;
  std::uint16_t m_gaugeValue = 0;
  int m_gaugeEdges = 0;
  bool m_gaugeBit = false;
};

class SimulatedCorvin : public SimulatedController {
 public:
  // Counts per poll an axis moves toward its target.
  static constexpr int kStep = 6;

  SimulatedCorvin();
  void PortWritten(const BusLines& before, const BusLines& now, int port) override;
  std::uint8_t DataIn(const BusLines& now) override;
  void Step() override;

  void SetActual(int channel, std::uint8_t value) { m_actual.at(static_cast<std::size_t>(channel)) = value; }
  // Analog inputs 0 and 1 are the controller's channels 6 and 7; one set by
  // hand is no longer driven by the cell.
  void SetAnalogInput(int input, std::uint8_t value) {
    m_analogForced[static_cast<std::size_t>(input & 1)] = true;
    SetActual(6 + (input & 1), value);
  }
  void DriveAnalogInput(int input, int value) override;
  // Puts an axis somewhere by hand: it stays there.
  void PlaceAxis(int axis, std::uint8_t value) {
    SetActual(axis, value);
    m_target.at(static_cast<std::size_t>(axis)) = value;
  }
  std::uint8_t Actual(int channel) const { return m_actual.at(static_cast<std::size_t>(channel)); }
  std::uint8_t Target(int axis) const { return m_target.at(static_cast<std::size_t>(axis)); }
  std::uint8_t OutputLatch() const { return m_outputLatch; }
  std::uint8_t ChannelSelect() const { return m_channelSelect; }
  void SetPendant(bool present) { m_pendantPresent = present; }
  void SetPendantValue(int channel, std::uint8_t value) {
    m_pendant.at(static_cast<std::size_t>(channel)) = value;
  }

 private:
  std::size_t SelectedChannel() const { return m_channelSelect & 0x07U; }

  // Channels 0..5 are the axes, 6 and 7 the analog inputs.
  std::array<std::uint8_t, 8> m_actual{};
  std::array<std::uint8_t, 6> m_target{};
  std::array<std::uint8_t, 8> m_pendant{};
  std::uint8_t m_outputLatch = 0;
  std::uint8_t m_channelSelect = 0;
  bool m_pendantPresent = false;
  std::array<bool, 2> m_analogForced{};
};

class SimulatedOsprane : public SimulatedController {
 public:
  static constexpr int kAxes = 5;
  // Counts per poll an axis moves toward its target.
  static constexpr int kStep = 150;
  static constexpr std::uint8_t kBankRegisters = 254;
  static constexpr std::uint8_t kBankInputs = 198;

  SimulatedOsprane();
  void PortWritten(const BusLines& before, const BusLines& now, int port) override;
  std::uint8_t DataIn(const BusLines& now) override;
  void Step() override;

  void SetActual(int axis, int counts) { m_actual.at(static_cast<std::size_t>(axis)) = counts; }
  int Actual(int axis) const { return m_actual.at(static_cast<std::size_t>(axis)); }
  int Target(int axis) const;
  bool GripperClosed() const { return m_gripperClosed; }
  // Analog channel values 0..4095 on registers 128.. (pendant 0..5) and 140..
  // (analog inputs 0 and 1).
  void SetPendantChannel(int channel, int value) { SetAnalog(128 + 2 * channel, value); }
  void SetAnalogInput(int channel, int value) {
    m_analogForced[static_cast<std::size_t>(channel & 1)] = true;
    SetAnalog(140 + 2 * (channel & 1), value);
  }
  void DriveAnalogInput(int input, int value) override;
  void SetNeedsZeroing(bool needs) { m_needsZeroing = needs; }
  std::uint8_t Register(int reg) const { return m_registers.at(static_cast<std::size_t>(reg)); }
  std::uint8_t OutputLines() const { return m_outputs; }
  // Pulses given on each output line, and the commands seen on register 80.
  int PulsesOnLine(int line) const { return m_pulses.at(static_cast<std::size_t>(line)); }
  const std::vector<std::uint8_t>& Commands() const { return m_commands; }
  bool Halted() const { return m_halted; }
  // The axis a jog command moves until the stop command (46), or -1.
  int JoggingAxis() const { return m_jogAxis; }

 private:
  void SetAnalog(int lowRegister, int value);
  void RegisterWritten(std::uint8_t reg, std::uint8_t value);
  void HoldPosition();
  bool InPosition() const;

  std::array<std::uint8_t, 256> m_registers{};
  std::array<int, kAxes> m_actual{};
  std::array<int, 8> m_pulses{};
  std::vector<std::uint8_t> m_commands;
  std::uint8_t m_bank = 0;
  std::uint8_t m_dataOut = 0;
  std::uint8_t m_outputs = 0;
  bool m_gripperClosed = false;
  bool m_halted = false;
  bool m_needsZeroing = false;
  int m_jogAxis = -1;
  bool m_jogUp = true;
  std::array<bool, 2> m_analogForced{};
};

}  // namespace teska::hardware
