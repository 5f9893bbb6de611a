/*
 * Drives USB I/O modules, and the controllers attached to them, for the channels of a workcell.
 * InitialiseUsb lists the modules, and SetUpModule sets each one's ports, reads its identity code
 * to file its name under a device number in m_found, and times it with SpeedTest; BindChannel
 * later gives a channel the module name found at its address. Transfer opens the named module for
 * each single port access and closes it again; the register, latch, input and output methods are
 * built from sequences of W and R calls on a channel. A failed access goes to HardwareFault, which
 * stops devices, sets m_online to 0 and clears every channel's module name before showing its
 * message.
 */
#include "hardware/IoLayer.h"

#include <cstring>
#include <utility>

#include "core/Clock.h"
#include "core/DeviceKinds.h"
#include "core/EventPump.h"
#include "core/MachineDriver.h"
#include "core/Prompts.h"
#include "core/Workcell.h"
#include "hardware/CncMachineLink.h"

namespace teska::hardware {

namespace {

constexpr std::string_view kInitTitle = "   InitialiseUSB   ";
constexpr std::string_view kOutTitle = "Sub Out   Module_DLL_Fake";
constexpr std::string_view kInpTitle = "Sub Inp   Module_DLL_Fake";
constexpr std::string_view kSpeedOutTitle = "Sub Out Module_USB";
constexpr std::string_view kSpeedInpTitle = "Sub Inp Module_USB";
// One pass is 50 write/read pairs, a hundred accesses, so the passes counted in 1000 ms are
// reported as hectocycles.
constexpr int kSpeedTestMs = 1000;
constexpr int kAccessesPerPass = 50;
// Guards the speed test against a clock that does not move.
constexpr int kMaxSpeedPasses = 100000;

// Identity switch codes of device numbers 1..8. Device 8's code is ours: the
// first seven follow one-cold then two-cold patterns and 0x90 is the next one.
constexpr std::array<std::uint8_t, 8> kIdentityCodes = {0xE0, 0xD0, 0xB0, 0x70, 0xC0, 0xA0, 0x60, 0x90};

// Bit(3) is 8.
constexpr std::uint8_t Bit(int line) { return static_cast<std::uint8_t>(1U << line); }

}  // namespace

// Only the upper four bits count. For example, 0xB5 gives 0xB0, found at index 2, which is device
// 3. A code that is not in the table gives 0.
int DeviceNumberOfIdentity(std::uint8_t port2) {
  const auto code = static_cast<std::uint8_t>(port2 & 0xF0U);
  for (std::size_t i = 0; i < kIdentityCodes.size(); ++i) {
    if (kIdentityCodes[i] == code) return static_cast<int>(i) + 1;
  }
  return 0;
}

// Out-of-range numbers give 0, which matches no table entry.
std::uint8_t IdentityOfDeviceNumber(int number) {
  if (number < 1 || number > 8) return 0;
  return kIdentityCodes[static_cast<std::size_t>(number - 1)];
}

IoLayer::IoLayer(IoServices services) : m_services(services) {}

// Null for a channel outside 0..kChannelCount-1; callers treat that as nothing to do.
IoLayer::Channel* IoLayer::ChannelOf(std::int16_t device) {
  if (device < 0 || device >= kChannelCount) return nullptr;
  return &m_channels[static_cast<std::size_t>(device)];
}

// Without a prompts service the message is dropped.
void IoLayer::Show(std::string_view text, std::string_view title) {
  if (m_services.prompts)
    m_services.prompts->MessageBox(text, title, core::MsgButtons::Ok, core::MsgIcon::Exclamation);
}

// --- Start-up ----------------------------------------------------------------

void IoLayer::InitialiseUsb() {
  // Reset first, so a module missing this time keeps no name from an earlier set-up.
  m_online = 0;
  m_found = {};
  // Without the library the program runs offline without a word, as it
  // always has when the library file is missing.
  UsbModuleLibrary* lib = m_services.library;
  if (lib == nullptr) return;

  // Value-initialised, so if the library writes nothing, list[0] is 0 and the offline message
  // follows.
  std::array<char, kModuleListLength> list{};
  lib->QuickUsbFindModules(list.data(), kModuleListLength);
  if (list[0] == '\0') {
    Show("Cannot find any USB modules\n\nTESKA will be run OFFLINE ", kInitTitle);
    return;
  }
  std::size_t pos = 0;
  // Names are separated by '\0' and the list ends at an empty name. For example, "A\0B\0\0" yields
  // A then B. strnlen keeps each read inside the buffer.
  while (pos < list.size() && list[pos] != '\0') {
    const std::size_t len = strnlen(list.data() + pos, list.size() - pos);
    const std::string name(list.data() + pos, len);
    pos += len + 1;
    // The first module that fails ends the listing; its fault message has already been shown.
    if (!SetUpModule(name)) return;
  }
}

bool IoLayer::SetUpModule(const std::string& name) {
  UsbModuleLibrary& lib = *m_services.library;
  UsbHandle h = 0;
  if (lib.QuickUsbOpen(h, name.c_str()) == 0) {
    HardwareFault("Cannot open device:" + name, kInitTitle);
    return false;
  }
  if (lib.QuickUsbWriteSetting(h, kSettingWordWide, 0) == 0) {
    lib.QuickUsbClose(h);
    HardwareFault("Cannot write WORDWIDE setting", kInitTitle);
    return false;
  }
  const std::uint8_t zero = 0;
  // The identity is read from port 2, whose upper four bits are the ones DeviceNumberOfIdentity
  // keeps.
  lib.QuickUsbWritePortDir(h, 0, 0xFF);
  lib.QuickUsbWritePort(h, 0, &zero, 1);
  lib.QuickUsbWritePortDir(h, 1, 0x00);
  lib.QuickUsbWritePortDir(h, 2, 0x0F);
  lib.QuickUsbWritePort(h, 2, &zero, 1);
  lib.QuickUsbWritePortDir(h, 3, 0xFF);
  lib.QuickUsbWritePort(h, 3, &zero, 1);
  std::uint8_t port2 = 0;
  std::uint16_t length = 1;
  lib.QuickUsbReadPort(h, 2, &port2, &length);
  // Closed before the speed test, which opens the module again for every access.
  lib.QuickUsbClose(h);
  const int number = DeviceNumberOfIdentity(port2);
  // A module with an unknown identity is still timed and announced with Dev No = 0, but is not
  // filed in m_found, so no channel can bind to it.
  if (number > 0) m_found[static_cast<std::size_t>(number - 1)] = name;

  const int passes = SpeedTest(name);
  // -1 means an access failed and HardwareFault has already reported it.
  if (passes < 0) return false;
  m_lastSpeed = passes;
  Show(name + "  is connected. \n\nDev No = " + std::to_string(number) +
           "\n\nSpeed = " + std::to_string(passes) + " hectocycles",
       "   USB Initialising   ");
  // Set after each module that passes, so one good module is enough to leave the layer marked
  // online.
  m_online = -1;
  return true;
}

int IoLayer::SpeedTest(const std::string& name) {
  // With no clock the test reports 0 passes and the module still counts as connected.
  if (m_services.clock == nullptr) return 0;
  const std::int64_t start = m_services.clock->MonotonicMs();
  int passes = 0;
  while (m_services.clock->MonotonicMs() - start < kSpeedTestMs && passes < kMaxSpeedPasses) {
    for (int i = 0; i < kAccessesPerPass; ++i) {
      if (!SpeedAccess(name, Direction::Out) || !SpeedAccess(name, Direction::In)) return -1;
    }
    ++passes;
  }
  return passes;
}

// Each access opens the module, writes port 0 or reads port 1, then closes it, as Transfer does.
// Only the open and close results are checked.
bool IoLayer::SpeedAccess(const std::string& name, Direction dir) {
  UsbModuleLibrary& lib = *m_services.library;
  const std::string_view title = dir == Direction::Out ? kSpeedOutTitle : kSpeedInpTitle;
  UsbHandle h = 0;
  if (lib.QuickUsbOpen(h, name.c_str()) == 0) {
    HardwareFault("Cannot open device  ", title);
    return false;
  }
  std::uint8_t value = 0;
  std::uint16_t length = 1;
  if (dir == Direction::Out) {
    lib.QuickUsbWritePort(h, 0, &value, 1);
  } else {
    lib.QuickUsbReadPort(h, 1, &value, &length);
  }
  if (lib.QuickUsbClose(h) == 0) {
    HardwareFault(
        dir == Direction::Out ? std::string("Cannot close device  ") : "Cannot close device:" + name, title);
    return false;
  }
  return true;
}

void IoLayer::BindChannel(std::int16_t channel, std::int16_t kind, std::int16_t address) {
  Channel* ch = ChannelOf(channel);
  if (ch == nullptr) return;
  // A new device on the channel starts from a clean record; the same device
  // bound again (a CNC machine set up anew) keeps its state.
  if (ch->Kind != kind) *ch = Channel{};
  ch->Kind = kind;
  // Cleared before the online and free checks, so an offline or free binding leaves the channel
  // with no module.
  ch->ModuleName.clear();
  if (!IsOnline() || kind == core::kind::kFree) return;
  if (address < 0 || address >= kModuleSlots) {
    HardwareFault("Device Address Error", kOutTitle);
    return;
  }
  // The address indexes m_found from 0 while device numbers start at 1, so address 0 takes device
  // 1's module.
  ch->ModuleName = m_found[static_cast<std::size_t>(address)];
}

// --- Ports and registers -------------------------------------------------------

bool IoLayer::Transfer(std::int16_t channel, std::uint8_t port, std::uint8_t* value, Direction dir) {
  if (!IsOnline()) return false;
  const std::string_view title = dir == Direction::Out ? kOutTitle : kInpTitle;
  // Zeroes the caller's value, so a failed read yields 0, and counts the failure before reporting
  // it.
  const auto fail = [&](const std::string& text) {
    *value = 0;
    ++m_failedTransfers;
    HardwareFault(text, title);
    return false;
  };
  const Channel* ch = ChannelOf(channel);
  if (ch == nullptr || ch->ModuleName.empty()) return fail("Invalid device name");
  UsbModuleLibrary& lib = *m_services.library;
  UsbHandle h = 0;
  if (lib.QuickUsbOpen(h, ch->ModuleName.c_str()) == 0) {
    return fail((dir == Direction::Out ? "Cannot open device:" : "Cannot open device:  ") + ch->ModuleName);
  }
  std::uint16_t length = 1;
  const bool ok = dir == Direction::Out ? lib.QuickUsbWritePort(h, port, value, 1) != 0
                                        : lib.QuickUsbReadPort(h, port, value, &length) != 0;
  // The close result is not checked here, unlike in SpeedAccess.
  lib.QuickUsbClose(h);
  if (!ok) return fail(dir == Direction::Out ? "Out failed" : "Inp failed");
  return true;
}

void IoLayer::WriteDevicePort(std::int16_t channel, std::uint8_t port, std::uint8_t value) {
  Transfer(channel, port, &value, Direction::Out);
}

std::uint8_t IoLayer::ReadDevicePort(std::int16_t channel, std::uint8_t port) {
  std::uint8_t value = 0;
  // A failed read also returns 0, which cannot be told apart from a real 0.
  return Transfer(channel, port, &value, Direction::In) ? value : 0;
}

// The call order is fixed. WriteOspraneByte runs the same sequence without the last call.
void IoLayer::WriteRegister(std::int16_t channel, std::uint8_t reg, std::uint8_t value) {
  W(channel, 2, 0);
  W(channel, 3, reg);
  W(channel, 0, value);
  W(channel, 2, 4);
  W(channel, 2, 0);
}

// Unlike WriteRegister, this sequence starts without the W(channel, 2, 0) call.
std::uint8_t IoLayer::ReadRegister(std::int16_t channel, std::uint8_t reg) {
  W(channel, 3, reg);
  W(channel, 2, 5);
  W(channel, 2, 1);
  return R(channel);
}

// Called before each block of Osprane register access in the input, output and pulse methods.
void IoLayer::SelectOspraneBank(std::int16_t channel) {
  W(channel, 3, 254);
  W(channel, 2, 6);
  W(channel, 2, 0);
}

// --- Lines -----------------------------------------------------------------------

void IoLayer::WriteCorvinLatch(std::int16_t channel, std::uint8_t latch) {
  // Sends the whole eight-line latch, so callers change OutputLatch first and then write all of
  // it.
  W(channel, 2, 0);
  W(channel, 0, latch);
  W(channel, 3, 135);
  W(channel, 3, 7);
}

void IoLayer::WriteOspraneByte(std::int16_t channel, std::uint8_t reg, std::uint8_t value) {
  W(channel, 2, 0);
  W(channel, 3, reg);
  W(channel, 0, value);
  W(channel, 2, 4);
}

// Fills p[0..7] with the input lines, p[16..17] with analog values, p[18..19] (Corvin only) with
// second readings, and p[24] with the Corvin latch or Osprane register 35. When offline, or for
// other kinds, p is left as it was.
void IoLayer::ReadDeviceInputs(std::int16_t device, DeviceInputs& p) {
  Channel* ch = ChannelOf(device);
  if (!IsOnline() || ch == nullptr) return;
  std::uint8_t input = 0;
  if (ch->Kind == core::kind::kCorvin) {
    // k takes the values 6 and 7, giving slots j = 0 and 1; 17*k is 102 or 119.
    for (int k = 6; k <= 7; ++k) {
      const auto j = static_cast<std::size_t>(k - 6);
      W(device, 2, 0);
      W(device, 0, static_cast<std::uint8_t>(17 * k));
      W(device, 3, 6);
      W(device, 3, 134);
      W(device, 3, 6);
      W(device, 3, 135);
      // The current output latch goes back out inside each round, so the outputs keep their state
      // while the inputs are read.
      W(device, 0, ch->OutputLatch);
      W(device, 3, 7);
      W(device, 2, 1);
      W(device, 3, 129);
      // The channel also keeps its own copy of each first reading in LastAnalog.
      ch->LastAnalog[j] = R(device);
      p[16 + j] = R(device);
      W(device, 3, 128);
      p[18 + j] = R(device);
      W(device, 3, 0);
    }
    W(device, 3, 131);
    input = R(device);
    W(device, 3, 0);
    p[24] = ch->OutputLatch;
  } else if (ch->Kind == core::kind::kOsprane) {
    SelectOspraneBank(device);
    p[24] = ReadRegister(device, 35);
    for (int k = 0; k <= 1; ++k) {
      const std::uint8_t low = ReadRegister(device, static_cast<std::uint8_t>(140 + 2 * k));
      const std::uint8_t high = ReadRegister(device, static_cast<std::uint8_t>(141 + 2 * k));
      p[static_cast<std::size_t>(16 + k)] =
          static_cast<std::int16_t>(high * 255 + low);  // 255: the controller's scale
    }
    W(device, 3, 198);
    W(device, 2, 6);
    W(device, 2, 0);
    W(device, 2, 5);
    W(device, 2, 1);
    input = R(device);
  } else {
    return;
  }
  // For example, input 0x05 sets p[0] and p[2] to 1 and the other six to 0.
  for (int n = 0; n < 8; ++n) p[static_cast<std::size_t>(n)] = (input & Bit(n)) != 0 ? 1 : 0;
}

void IoLayer::SetDeviceOutput(std::int16_t device, int line, int value) {
  Channel* ch = ChannelOf(device);
  if (!IsOnline() || ch == nullptr || line < 0 || line > 7) return;
  const int v = value != 0 ? 1 : 0;
  if (ch->Kind == core::kind::kCorvin) {
    // The line's bit is set or cleared in the latch, and then the whole latch is written.
    ch->OutputLatch = v != 0 ? static_cast<std::uint8_t>(ch->OutputLatch | Bit(line))
                             : static_cast<std::uint8_t>(ch->OutputLatch & ~Bit(line));
    WriteCorvinLatch(device, ch->OutputLatch);
  } else if (ch->Kind == core::kind::kOsprane) {
    SelectOspraneBank(device);
    WriteRegister(device, 81, static_cast<std::uint8_t>(24 + 2 * line - 16 * v));
  }
}

void IoLayer::PulseDeviceOutput(std::int16_t device, int line, std::int16_t count, std::int16_t time) {
  Channel* ch = ChannelOf(device);
  if (!IsOnline() || ch == nullptr || line < 0 || line > 7) return;
  // The controller kind comes from the channel's status record, not from its Kind field as in the
  // other methods.
  const std::int16_t controller = ch->Record[status::kControllerKind];
  if (controller == core::kind::kCorvin) {
    // i runs from 0 to count inclusive, so count 2 gives three pulses. Each pulse toggles the
    // line, pumps events, then toggles it back. The loop also stops once IsOnline is false.
    for (int i = 0; i <= count && IsOnline(); ++i) {
      ch->OutputLatch = static_cast<std::uint8_t>(ch->OutputLatch ^ Bit(line));
      WriteCorvinLatch(device, ch->OutputLatch);
      if (m_services.events) m_services.events->PumpEvents();
      W(device, 2, 0);
      W(device, 2, 0);
      ch->OutputLatch = static_cast<std::uint8_t>(ch->OutputLatch ^ Bit(line));
      WriteCorvinLatch(device, ch->OutputLatch);
    }
  } else if (controller == core::kind::kOsprane) {
    // Split into low and high bytes for registers 92..95. For example, count 300 gives 44 and 1.
    const auto c = static_cast<std::uint16_t>(count);
    const auto t = static_cast<std::uint16_t>(time);
    SelectOspraneBank(device);
    WriteOspraneByte(device, 92, static_cast<std::uint8_t>(c & 0xFFU));
    WriteOspraneByte(device, 93, static_cast<std::uint8_t>(c >> 8));
    WriteOspraneByte(device, 94, static_cast<std::uint8_t>(t & 0xFFU));
    WriteOspraneByte(device, 95, static_cast<std::uint8_t>(t >> 8));
    W(device, 2, 0);
    W(device, 3, 81);
    W(device, 0, static_cast<std::uint8_t>(40 + 2 * line));
    W(device, 2, 4);
    W(device, 2, 0);
  }
}

// Corvin only; anything else returns 0. Each of the 24 rounds takes readLine low, then high, so
// OutputLatch ends with that bit set.
std::int32_t IoLayer::ReadGaugeValue(std::int16_t device, int readLine, int /*outLine*/) {
  Channel* ch = ChannelOf(device);
  if (!IsOnline() || ch == nullptr || ch->Kind != core::kind::kCorvin || readLine < 0 || readLine > 7)
    return 0;
  std::int32_t sum = 0;
  for (int i = 0; i < 24; ++i) {
    W(device, 2, 1);
    W(device, 3, 131);
    R(device);
    ch->OutputLatch = static_cast<std::uint8_t>(ch->OutputLatch & ~Bit(readLine));
    WriteCorvinLatch(device, ch->OutputLatch);
    W(device, 2, 1);
    W(device, 3, 131);
    R(device);
    W(device, 3, 0);
    ch->OutputLatch = static_cast<std::uint8_t>(ch->OutputLatch | Bit(readLine));
    WriteCorvinLatch(device, ch->OutputLatch);
    W(device, 2, 1);
    W(device, 3, 131);
    const std::uint8_t sample = R(device);
    W(device, 3, 0);
    // The gauge's data line is input line 0; the other lines (among them the
    // gauge's own Out line) must not leak into the value.
    if (i < 16) sum += static_cast<std::int32_t>(sample & 1U) << (15 - i);
  }
  // The result is always in -65536..-1. Sixteen ones give 65535 - 65536 = -1, and sixteen zeros
  // give -65536.
  return sum - 65536;
}

void IoLayer::SendCncCommand(std::int16_t channel, std::int16_t reg, std::int16_t value) {
  Channel* ch = ChannelOf(channel);
  if (!IsOnline() || ch == nullptr) return;
  // Mills and lathes go to the machines service; other kinds go to SendRobotCommand, with reg and
  // value cut to 8 bits.
  if (ch->Kind == core::kind::kQuarnMill || ch->Kind == core::kind::kQuarnLathe) {
    if (m_services.machines) m_services.machines->SendMachineCommand(channel, reg, value);
    return;
  }
  // An arm takes the command on its register bus; one without a module (a
  // Kelvarn, which has no controller here) is skipped rather than failing.
  if (ch->ModuleName.empty()) return;
  SendRobotCommand(channel, static_cast<std::uint8_t>(reg), static_cast<std::uint8_t>(value));
}

void IoLayer::WriteSerialLatch(std::int16_t device, int line, std::uint8_t value) {
  if (device < 0 || device >= kChannelCount || line < 0 || line > 7) return;
  // Stored even when offline, so LastSerialLatch returns it; the listener hears the value only
  // when online with a module.
  m_serialLatch[static_cast<std::size_t>(device)][static_cast<std::size_t>(line)] = value;
  if (m_latchListener && IsOnline() && !m_channels[static_cast<std::size_t>(device)].ModuleName.empty())
    m_latchListener(device, line, value);
}

std::uint8_t IoLayer::LastSerialLatch(std::int16_t device, int line) const {
  if (device < 0 || device >= kChannelCount || line < 0 || line > 7) return 0;
  return m_serialLatch[static_cast<std::size_t>(device)][static_cast<std::size_t>(line)];
}

// --- Execution stops -------------------------------------------------------------

bool IoLayer::EmergencyStop() {
  // The order is: flag the stop, send 80 8 to Osprane and Kelvarn devices, hold each Corvin, then
  // ask. The flag is cleared on every path before returning.
  if (m_services.driver) m_services.driver->setemerstop();
  if (m_cell) {
    for (std::size_t d = 0; d < m_cell->Devices.size(); ++d) {
      const std::int16_t k = m_cell->Devices[d].Kind;
      if (k == core::kind::kOsprane || k == core::kind::kKelvarn1 || k == core::kind::kKelvarn2 ||
          k == core::kind::kOspranePlus) {
        SendCncCommand(static_cast<std::int16_t>(d), 80, 8);
      }
    }
  }
  // A Corvin has no stop command: hold each where it stands while the
  // question is open.
  for (std::int16_t d = 0; d < kChannelCount; ++d) {
    if (m_channels[static_cast<std::size_t>(d)].Kind == core::kind::kCorvin) HoldCorvin(d);
  }
  // With no prompts service the answer is No, so every channel is set offline.
  const core::Answer answer =
      m_services.prompts ? m_services.prompts->MessageBox("Emergency stop, Continue execution?", "TESKA",
                                                          core::MsgButtons::YesNo, core::MsgIcon::Question)
                         : core::Answer::No;
  bool carryOn = false;
  if (answer == core::Answer::Yes) {
    carryOn = true;
    if (m_cell && m_cell->CurrentRobot >= 0 &&
        m_cell->CurrentRobot < static_cast<int>(m_cell->Robots.size())) {
      const core::DeviceRecord& robot = m_cell->Robots[static_cast<std::size_t>(m_cell->CurrentRobot)];
      // A negative EntryIndex turns into a very large size_t and fails the size check below.
      const auto entry = static_cast<std::size_t>(robot.EntryIndex);
      if (robot.Free == 0 && (robot.Kind == core::kind::kOsprane || robot.Kind == core::kind::kOspranePlus) &&
          entry < m_cell->Devices.size() && m_cell->Devices[entry].RunMode != 0) {
        // Sent only if the robot is an Osprane kind whose device entry is in run mode: 80 46, then
        // 80 6.
        SendRobotCommand(robot.EntryIndex, 80, 46);
        SendRobotCommand(robot.EntryIndex, 80, 6);
      }
    }
  } else {
    for (std::int16_t d = 0; d < kChannelCount; ++d) SetRobotOffline(d);
  }
  if (m_services.driver) m_services.driver->clearEmerstop();
  return carryOn;
}

void IoLayer::StopAllDevices() {
  // Read before stopping, so EndExecution runs only if a run was in progress.
  const bool running = m_services.run != nullptr && m_services.run->ExecutionRunning();
  StopDevices(running);
  if (running) m_services.run->EndExecution();
}

void IoLayer::StopDevices(bool executionRunning) {
  if (m_cell == nullptr) return;
  for (const core::DeviceRecord& r : m_cell->CncMachines) {
    if (r.Free != 0 || r.EntryIndex < 0 || r.EntryIndex >= static_cast<int>(m_cell->Devices.size())) continue;
    RobotStatus s{};
    // The stored record is the starting point that ReadRobotStatus fills in.
    if (const Channel* ch = ChannelOf(r.EntryIndex))
      std::copy(ch->Record.begin(), ch->Record.end(), s.begin());
    ReadRobotStatus(r.EntryIndex, s);
    if ((s[status::kFlags] & cncflag::kExecuting) != 0) {
      // Sent only to machines whose status flags say they are executing.
      SendCncCommand(r.EntryIndex, 80, 4);
      // The CNC window that streams the file sees 0 and closes it.
      m_cell->Devices[static_cast<std::size_t>(r.EntryIndex)].TransferFile = 0;
    }
  }
  if (!executionRunning) return;
  for (std::size_t d = 0; d < m_cell->Devices.size(); ++d) {
    const std::int16_t k = m_cell->Devices[d].Kind;
    const Channel* ch = ChannelOf(static_cast<std::int16_t>(d));
    // An arm whose address has no module cannot be reached; its stop is not a
    // port failure.
    if ((k == core::kind::kOsprane || k == core::kind::kOspranePlus) && ch != nullptr &&
        !ch->ModuleName.empty()) {
      SendRobotCommand(static_cast<std::int16_t>(d), 80, 46);
    }
  }
  // Cleared only when a run was in progress; otherwise the method returns earlier.
  for (core::DeviceEntry& e : m_cell->Devices) e.RunMode = 0;
}

void IoLayer::HardwareFault(std::string_view text, std::string_view title) {
  // A failure while stopping for an earlier one is covered by that message.
  if (m_inFault) return;
  m_inFault = true;
  if (IsOnline()) {
    // Stop what can still be reached and end a run, then leave the hardware
    // alone. Every Osprane takes a stop command that needs no read. A Corvin
    // has none: holding it would mean sending it what was read from a port
    // that has just failed, so it keeps the last target it was given.
    const bool running = m_services.run != nullptr && m_services.run->ExecutionRunning();
    StopDevices(true);
    if (running) m_services.run->EndExecution();
    for (std::int16_t d = 0; d < kChannelCount; ++d) SetRobotOffline(d);
  }
  // Set even when already offline, so every path leaves the layer offline with no module names.
  m_online = 0;
  for (Channel& ch : m_channels) ch.ModuleName.clear();
  m_inFault = false;
  // Shown last, after the layer is offline and the guard is released, so a fault raised while the
  // message is open is handled in full.
  Show(std::string(text) + "\n\n" + std::string(kContinuesOffline), title);
}

}  // namespace teska::hardware
