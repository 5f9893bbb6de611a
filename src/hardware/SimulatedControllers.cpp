/*
 * Models two arm controllers on a module's 8-bit bus. Port writes are decoded into axis targets,
 * output lines, register values and commands, and data-in reads answer from that state. Reads of a
 * status channel or register step the axes toward their targets, so the arm moves once per poll.
 * The shared base merges hand-set and peripheral-driven input lines, can overlay a gauge's serial
 * bit on input 0, and reports each output change and pulse train to its listener. Before answering
 * an input read, a controller calls InputsSampled, so the cell can drive the lines for that same
 * read.
 */
#include "hardware/SimulatedControllers.h"

#include <algorithm>
#include <cstdlib>

namespace teska::hardware {

namespace {

constexpr std::uint8_t kReadEnable = 0x01;
constexpr std::uint8_t kLatchStrobe = 0x80;  // Corvin: bit 7 of the address port

// Never overshoots: actual 125, target 128, step 6 gives 128, and actual equal to target stays
// put.
int MoveToward(int actual, int target, int step) {
  if (actual < target) return std::min(actual + step, target);
  return std::max(actual - step, target);
}

}  // namespace

// --- SimulatedController ------------------------------------------------------

void SimulatedController::SetInputLine(int line, bool on) {
  const auto bit = static_cast<std::uint8_t>(1U << (line & 7));
  m_inputs = on ? static_cast<std::uint8_t>(m_inputs | bit) : static_cast<std::uint8_t>(m_inputs & ~bit);
  // Once set by hand, a line stays forced; DriveInputLine no longer shows on it.
  m_forced = static_cast<std::uint8_t>(m_forced | bit);
}

void SimulatedController::DriveInputLine(int line, bool on) {
  const auto bit = static_cast<std::uint8_t>(1U << (line & 7));
  m_driven = on ? static_cast<std::uint8_t>(m_driven | bit) : static_cast<std::uint8_t>(m_driven & ~bit);
}

std::uint8_t SimulatedController::Inputs() const {
  // Forced bits come from m_inputs and the rest from m_driven: with forced 0x01, inputs 0x01 and
  // driven 0x06, the result is 0x07.
  const auto lines = static_cast<std::uint8_t>((m_inputs & m_forced) | (m_driven & ~m_forced));
  if (!m_gaugeAttached) return lines;
  // An attached gauge owns bit 0, even over a hand-set line.
  return static_cast<std::uint8_t>((lines & 0xFEU) | (m_gaugeBit ? 1U : 0U));
}

void SimulatedController::AttachGauge(int clockLine, std::uint16_t value) {
  m_gaugeAttached = true;
  m_gaugeClock = clockLine & 7;
  m_gaugeValue = value;
  // Restarting the edge count makes the next rising clock edge give bit 15.
  m_gaugeEdges = 0;
  m_gaugeBit = false;
}

void SimulatedController::OutputsChanged(std::uint8_t before, std::uint8_t after) {
  if (m_listener != nullptr && before != after) {
    for (int line = 0; line < 8; ++line) {
      const auto bit = static_cast<std::uint8_t>(1U << line);
      // One call per line that differs, in line order 0 to 7.
      if (((before ^ after) & bit) != 0) m_listener->OutputChanged(m_module, line, (after & bit) != 0);
    }
  }
  if (!m_gaugeAttached) return;
  const auto bit = static_cast<std::uint8_t>(1U << m_gaugeClock);
  // Only a rising edge on the clock line moves the frame on.
  if ((before & bit) != 0 || (after & bit) == 0) return;
  // A frame is 16 data bits followed by 8 clocks of nothing.
  m_gaugeBit = m_gaugeEdges < 16 && ((m_gaugeValue >> (15 - m_gaugeEdges)) & 1U) != 0;
  m_gaugeEdges = (m_gaugeEdges + 1) % 24;
}

// --- SimulatedCorvin ------------------------------------------------------------

SimulatedCorvin::SimulatedCorvin() {
  // Axes start at mid-range 128, with their targets also at 128, so they stay still until a target
  // is latched; analog channels 6 and 7 start at 0.
  m_actual.fill(128);
  m_actual[6] = 0;
  m_actual[7] = 0;
  m_target.fill(128);
}

void SimulatedCorvin::PortWritten(const BusLines& before, const BusLines& now, int port) {
  if (port != 3) return;
  // A byte is latched on the falling edge of bit 7 of port 3.
  const bool falling = (before.Ports[3] & kLatchStrobe) != 0 && (now.Ports[3] & kLatchStrobe) == 0;
  // While read-enable is on the address port only selects what the controller
  // answers; nothing is latched.
  if (!falling || (now.Ports[2] & kReadEnable) != 0) return;
  const std::uint8_t data = now.Ports[0];
  // Address 0 to 5 sets an axis target, 6 the channel select, and 7 the output latch.
  const int address = now.Ports[3] & 0x07;
  if (address <= 5) {
    m_target[static_cast<std::size_t>(address)] = data;
  } else if (address == 6) {
    m_channelSelect = data;
  } else {
    const std::uint8_t old = m_outputLatch;
    m_outputLatch = data;
    OutputsChanged(old, data);
  }
}

std::uint8_t SimulatedCorvin::DataIn(const BusLines& now) {
  // Answers only while read-enable is set and bit 7 of port 3 is high; the case is chosen by the
  // low 7 bits.
  if ((now.Ports[2] & kReadEnable) == 0 || (now.Ports[3] & kLatchStrobe) == 0) return 0;
  switch (now.Ports[3] & 0x7F) {
    case 0: return m_pendant[SelectedChannel()];
    case 1:
      // Axis 0 is read first and once per poll: the arm moves on each one.
      if (SelectedChannel() == 0) Step();
      // The listener runs before m_actual is read, so a value driven now for analog channel 6 or 7
      // is the one returned.
      if (SelectedChannel() >= 6) InputsSampled(false);
      return m_actual[SelectedChannel()];
    case 2: return m_pendantPresent ? 0x04 : 0x00;
    // InputsSampled comes first so the lines the cell drives land in this read.
    case 3: InputsSampled(true); return Inputs();
    default: return 0;
  }
}

void SimulatedCorvin::DriveAnalogInput(int input, int value) {
  // The value is clamped to a byte; a hand-set input is left alone.
  if (!m_analogForced[static_cast<std::size_t>(input & 1)])
    SetActual(6 + (input & 1), static_cast<std::uint8_t>(std::clamp(value, 0, 255)));
}

void SimulatedCorvin::Step() {
  for (std::size_t i = 0; i < m_target.size(); ++i) {
    m_actual[i] = static_cast<std::uint8_t>(MoveToward(m_actual[i], m_target[i], kStep));
  }
}

// --- SimulatedOsprane -----------------------------------------------------------

namespace {
constexpr std::array<int, SimulatedOsprane::kAxes> kOspraneHome = {4500, 2750, 4750, 800, 800};
constexpr int kCountOffset = 1024;  // positions travel the bus offset by 1024 counts
constexpr std::uint8_t kWriteStrobe = 0x04;
constexpr std::uint8_t kSelectStrobe = 0x06;
constexpr std::uint8_t kReadStrobe = 0x05;
}  // namespace

SimulatedOsprane::SimulatedOsprane() {
  // Writing the target registers from the actual position keeps the arm at home until a target is
  // written.
  for (int i = 0; i < kAxes; ++i) SetActual(i, kOspraneHome[static_cast<std::size_t>(i)]);
  HoldPosition();
  // Register 106 below 16 reads as gripper open at the next Step.
  m_registers[106] = 0;
}

int SimulatedOsprane::Target(int axis) const {
  const auto low = m_registers.at(static_cast<std::size_t>(96 + 2 * axis));
  const auto high = m_registers.at(static_cast<std::size_t>(97 + 2 * axis));
  // Undoes the 1024 offset: actual 4500 is stored as 5524, so low is 148 and high is 21, and 148 +
  // 256 * 17 = 4500; the result is clamped at 0.
  return std::max(low + 256 * (high - 4), 0);
}

void SimulatedOsprane::HoldPosition() {
  for (int i = 0; i < kAxes; ++i) {
    const int v = Actual(i) + kCountOffset;
    m_registers[static_cast<std::size_t>(96 + 2 * i)] = static_cast<std::uint8_t>(v % 256);
    m_registers[static_cast<std::size_t>(97 + 2 * i)] = static_cast<std::uint8_t>(v / 256);
  }
}

void SimulatedOsprane::SetAnalog(int lowRegister, int value) {
  value = std::clamp(value, 0, 4095);
  // The controller counts 255 per high step, and the program reads it so.
  m_registers.at(static_cast<std::size_t>(lowRegister)) = static_cast<std::uint8_t>(value % 255);
  m_registers.at(static_cast<std::size_t>(lowRegister + 1)) = static_cast<std::uint8_t>(value / 255);
}

void SimulatedOsprane::DriveAnalogInput(int input, int value) {
  if (!m_analogForced[static_cast<std::size_t>(input & 1)]) SetAnalog(140 + 2 * (input & 1), value);
}

bool SimulatedOsprane::InPosition() const {
  for (int i = 0; i < kAxes; ++i) {
    if (Actual(i) != Target(i)) return false;
  }
  return true;
}

void SimulatedOsprane::PortWritten(const BusLines& before, const BusLines& now, int port) {
  // Only a change of port 2 acts, so writing the same strobe twice does nothing.
  if (port != 2 || before.Ports[2] == now.Ports[2]) return;
  const std::uint8_t reg = now.Ports[3];
  switch (now.Ports[2]) {
    case kWriteStrobe: RegisterWritten(reg, now.Ports[0]); break;
    case kSelectStrobe: m_bank = reg; break;
    case kReadStrobe: {
      // With the inputs bank selected, every read returns the digital input byte.
      if (m_bank == kBankInputs) {
        InputsSampled(true);
        m_dataOut = Inputs();
        break;
      }
      if (reg >= 140 && reg <= 143) InputsSampled(false);
      if (reg >= 112 && reg <= 121) {
        const int v = Actual((reg - 112) / 2) + kCountOffset;
        // Registers 112 and 113 are axis 0's offset position, the low byte on the even register
        // and the high byte on the odd one, capped at 255.
        m_dataOut = static_cast<std::uint8_t>((reg % 2 == 0) ? v % 256 : std::min(v / 256, 255));
      } else if (reg == 122) {
        m_dataOut = m_gripperClosed ? 0x10 : 0x00;
      } else if (reg == 123) {
        m_dataOut = kCountOffset / 256;
      } else if (reg == 35) {
        m_dataOut = m_outputs;
      } else if (reg == 39) {
        // The in-position register is read once per poll: the arm moves on each one.
        Step();
        // Returns 0x1F when every axis is at its target, plus 0x80 when zeroing is needed.
        m_dataOut = static_cast<std::uint8_t>((InPosition() ? 0x1FU : 0U) | (m_needsZeroing ? 0x80U : 0U));
      } else {
        m_dataOut = m_registers[reg];
      }
      break;
    }
    default: break;
  }
}

void SimulatedOsprane::RegisterWritten(std::uint8_t reg, std::uint8_t value) {
  m_registers[reg] = value;
  if (reg == 81) {
    const int line = (value / 2 - 4) % 8;  // 8 + 2n on, 24 + 2n off, 40 + 2n pulse
    const std::uint8_t old = m_outputs;
    const auto bit = static_cast<std::uint8_t>(1U << line);
    if (value >= 8 && value < 24) {
      m_outputs = static_cast<std::uint8_t>(m_outputs | bit);
    } else if (value >= 24 && value < 40) {
      m_outputs = static_cast<std::uint8_t>(m_outputs & ~bit);
    } else if (value >= 40 && value < 56) {
      // Registers 92 and 93 hold the pulse count. A pulse leaves m_outputs as it was, so the
      // OutputsChanged call below reports nothing for it.
      const int count = m_registers[92] + 256 * m_registers[93];
      m_pulses[static_cast<std::size_t>(line)] += count;
      if (count > 0) OutputPulsed(line, count);
    }
    OutputsChanged(old, m_outputs);
  } else if (reg == 80) {
    // Every command is logged. 8 halts and 6 resumes; 46 ends a jog and sets the targets to where
    // the arm is.
    m_commands.push_back(value);
    if (value == 8) m_halted = true;
    if (value == 6) m_halted = false;
    if (value == 46) {
      m_jogAxis = -1;
      HoldPosition();
    }
    // 4k + 10 and 4k + 12 jog axis k down or up until the stop command.
    if (value >= 10 && value <= 4 * (kAxes - 1) + 12 && value % 2 == 0) {
      m_jogAxis = (value - 10) / 4;
      m_jogUp = (value - 10) % 4 == 2;
    }
  }
}

std::uint8_t SimulatedOsprane::DataIn(const BusLines& /*now*/) { return m_dataOut; }

void SimulatedOsprane::Step() {
  // The gripper state is refreshed even while halted.
  m_gripperClosed = m_registers[106] >= 16;
  if (m_halted) return;
  if (m_jogAxis >= 0) {
    // A jog moves the actual position and keeps the target registers on it, so the arm stays where
    // the jog stopped.
    SetActual(m_jogAxis, std::clamp(Actual(m_jogAxis) + (m_jogUp ? kStep : -kStep), 0, 9950));
    HoldPosition();
    return;
  }
  for (int i = 0; i < kAxes; ++i) SetActual(i, MoveToward(Actual(i), Target(i), kStep));
}

}  // namespace teska::hardware
