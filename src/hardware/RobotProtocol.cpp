// The arm controllers' protocol on top of the I/O layer: status reads of the
// Corvin and Osprane, targets and commands, and the offline simulation.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/DeviceKinds.h"
#include "core/Numbers.h"
#include "hardware/CncMachineLink.h"
#include "hardware/IoLayer.h"

namespace teska::hardware {

namespace {

using S = std::int16_t;

// Limited to [lo, hi], the lower bound tested first.
int Limit(int v, int lo, int hi) {
  // Returns lo whenever v < lo, even when lo > hi: Limit(5, 10, 3) gives 10, where LimitUpperFirst
  // gives 3.
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}
// Limited to [lo, hi], the upper bound tested first (they differ when lo > hi).
int LimitUpperFirst(int v, int lo, int hi) {
  if (v > hi) return hi;
  if (v < lo) return lo;
  return v;
}
int Round(double v) { return static_cast<int>(core::RoundHalfEven(v)); }
// FloorHalf rounds toward negative infinity, unlike integer division: FloorHalf(-3) is -2, where
// -3 / 2 is -1.
int FloorHalf(int v) { return static_cast<int>(std::floor(v / 2.0)); }
// ToS and ToByte saturate instead of wrapping, so a byte of 300 becomes 255 and a byte of -5
// becomes 0.
S ToS(int v) { return static_cast<S>(std::clamp(v, -32768, 32767)); }
std::uint8_t ToByte(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }
// Teach modes 5 and 6 are the ones in which pendant readings become targets.
bool PendantMode(int mode) { return mode == 5 || mode == 6; }
// Pendant channel scaled to an axis range: integer part of value / 4095 * range.
int Scale(int value, int range) { return static_cast<int>(std::floor(value / 4095.0 * range)); }

// Turns the pendant's wrist readings b and c into wrist targets on the Corvin's 0..255 scale. g
// and h are bounded so that their sum stays within 140..370. b is kept in a band that narrows as g
// and h differ, and c is bounded on whichever side of 127 b lies. Mode 5 writes g and h as entries
// 3 and 4 and derives 6 and 7 as ReadCorvin derives 16 and 17. Mode 6 writes f and e as 6 and 7
// and works 3 and 4 back from them.
void CorvinWrist(RobotStatus& s, int b, int c, int mode) {
  const int g = Limit(b, 140 - c, 370 - c);
  const int h = Limit(c, 140 - g, 370 - g);
  const double x = std::abs(g - h) / 2.0;
  const int lower = std::max(Round(x), 70);
  const int upper = std::min(Round(255 - x), 185);
  // Example with b 200 and c 100: g is 200, h is 100, x is 50 and the band is 70..185, so b
  // becomes 185. Since b > 127, e is limited to -56..156 and stays 100. Mode 5 then writes 200,
  // 100, 150, 178; mode 6 writes 157, 213, 185, 100.
  b = LimitUpperFirst(b, lower, upper);
  int low = 0;
  int high = 0;
  if (b > 127) {
    low = h + c - 256;
    high = c - g + 256;
  } else {
    low = c - g;
    high = h + c;
  }
  const int e = Limit(c, low, high);
  const int f = b;
  if (mode == 5) {
    s[3] = ToS(g);
    s[4] = ToS(h);
    s[6] = ToS(std::max(FloorHalf(g + h), 0));
    s[7] = ToS(FloorHalf(g - h + 256));
  } else {
    s[3] = ToS(std::clamp(f + e - 128, 0, 255));
    s[4] = ToS(std::clamp(f - e + 128, 0, 255));
    s[6] = ToS(f);
    s[7] = ToS(e);
  }
}

// The same scheme on the Osprane's 0..1600 scale, with 800 as the midpoint. Unlike the Corvin,
// entries 3 and 4 always get f and g, which are recomputed from d and e in mode 6. Mode 5's
// derived values are not held at zero or above.
void OspraneWrist(RobotStatus& s, int d, int e, int mode) {
  int f = Limit(d, 640 - e, 2560 - e);
  int g = Limit(e, 640 - f, 2560 - f);
  const double x = std::abs(f - g) / 2.0;
  const int lower = std::max(Round(x), 320);
  const int upper = std::min(Round(1600 - x), 1280);
  d = LimitUpperFirst(d, lower, upper);
  int low = 0;
  int high = 0;
  if (d > 799) {
    low = e + g - 1600;
    high = e - f + 1600;
  } else {
    low = e - f;
    high = e + g;
  }
  e = Limit(e, low, high);
  if (mode == 5) {
    d = FloorHalf(f + g);
    e = FloorHalf(f - g + 1600);
  } else {
    f = std::clamp(d + e - 800, 0, 1600);
    g = std::clamp(d - e + 800, 0, 1600);
  }
  s[3] = ToS(f);
  s[4] = ToS(g);
  s[6] = ToS(d);
  s[7] = ToS(e);
}

// A block whose connection entry reads not connected or offline gets its positions from the
// simulation instead of the controller.
bool Simulated(const RobotStatus& s) {
  return s[status::kConnection] == connection::kNotConnected ||
         s[status::kConnection] == connection::kOffline;
}

}  // namespace

void IoLayer::ReadRobotStatus(std::int16_t device, RobotStatus& s) { ReadArm(device, s, true); }

void IoLayer::SimulateRobotStatus(std::int16_t device, RobotStatus& s) {
  // Turns an online entry into not connected so that Simulated() picks the simulation, and the
  // caller's block keeps that change; an offline entry stays offline.
  if (s[status::kConnection] == connection::kOnline) s[status::kConnection] = connection::kNotConnected;
  ReadArm(device, s, false);
}

bool IoLayer::ControllerReachable(std::int16_t device) const {
  // The device number is also the channel index, so only 0..7 can be reachable, and only while
  // modules answer and the channel is bound to a module.
  if (!IsOnline() || device < 0 || device >= kChannelCount) return false;
  return !m_channels[static_cast<std::size_t>(device)].ModuleName.empty();
}

void IoLayer::ReadArm(std::int16_t device, RobotStatus& s, bool readController) {
  Channel* ch = ChannelOf(device);
  // With no channel, or a kind that is neither an arm nor a CNC machine, the block is left
  // untouched and no listener is told.
  if (ch == nullptr) return;
  const std::int16_t kind = ch->Kind;
  const bool arm =
      kind == core::kind::kCorvin || kind == core::kind::kOsprane || kind == core::kind::kOspranePlus;
  const bool cnc = kind == core::kind::kQuarnMill || kind == core::kind::kQuarnLathe;
  if (!arm && !cnc) return;
  // Once a hardware fault has taken the program offline (before or during
  // this read) nothing answers any more.
  const auto lostIfOffline = [&] {
    if (!IsOnline() && s[status::kConnection] == connection::kOnline)
      s[status::kConnection] = connection::kNotConnected;
  };
  if (cnc) {
    // A CNC channel has no simulation, so SimulateRobotStatus leaves its block as it is; the
    // machine link fills the block only while online.
    if (!readController) return;
    if (IsOnline() && m_services.machines) m_services.machines->ReadMachineStatus(device, s);
    lostIfOffline();
    return;
  }

  if (kind == core::kind::kCorvin) {
    if (readController && IsOnline()) ReadCorvin(device, s);
    lostIfOffline();
    // With divisor 6, each poll covers a sixth of the remaining distance (see Simulate).
    if (Simulated(s)) Simulate(device, s, 6);
    // Set whether the values were read or simulated: entries 0 and 2 must be within 3 counts of
    // their actuals, and 1, 3 and 4 within 4. The gripper and the derived wrist pair are not
    // compared.
    s[status::kFlags] = std::abs(s[0] - s[10]) < 4 && std::abs(s[1] - s[11]) < 5 &&
                                std::abs(s[2] - s[12]) < 4 && std::abs(s[3] - s[13]) < 5 &&
                                std::abs(s[4] - s[14]) < 5
                            ? 1
                            : 0;
  } else {
    // The Osprane on its slide has no controller protocol, but its runs are
    // simulated like the Osprane's.
    if (readController && kind == core::kind::kOsprane && IsOnline()) ReadOsprane(device, s);
    lostIfOffline();
    // Only a simulated Osprane sets the in-position flag here, and it needs all eight actuals to
    // equal their targets exactly; a controller read takes the flag from register 39.
    if (Simulated(s)) {
      Simulate(device, s, 20);
      bool reached = true;
      for (std::size_t i = 0; i < 8; ++i)
        reached = reached && s[status::kActual + i] == s[status::kTarget + i];
      s[status::kFlags] = reached ? 1 : 0;
    }
  }
  if (m_gripperListener) {
    const S gripper = s[status::kGripperActual];
    // The Corvin's gripper reads closed above 9; the Osprane's reads closed at any nonzero value.
    m_gripperListener(device, kind == core::kind::kCorvin ? gripper > 9 : gripper != 0);
  }
}

void IoLayer::ReadCorvin(std::int16_t device, RobotStatus& s) {
  // Dereferenced unchecked: both callers have already found the channel.
  Channel& ch = *ChannelOf(device);
  // The teach mode comes from the channel record set by SetTeachMode, not from the block being
  // filled.
  const S mode = ch.Record[status::kMode];
  s[status::kControllerKind] = core::kind::kCorvin;
  s[status::kMode] = mode;
  // The read puts the output latch back as it stands: a status poll never
  // changes an output, whatever the teach mode.
  const std::uint8_t a = ch.OutputLatch;
  // Only not connected becomes online. An offline block is still read from the ports, but ReadArm
  // then overwrites its positions with the simulation.
  if (s[status::kConnection] == connection::kNotConnected) s[status::kConnection] = connection::kOnline;
  int b = 0;
  int c = 0;
  // Each of the six axes goes through the same port sequence and ends with a read of port 1 into
  // actual entry 10 + i. Port 0 carries 17 times the axis index, then the output latch again.
  for (int i = 0; i < 6; ++i) {
    const auto ui = static_cast<std::size_t>(i);
    W(device, 2, 0);
    W(device, 0, static_cast<std::uint8_t>(17 * i));
    W(device, 3, 6);
    W(device, 3, 134);
    W(device, 3, 6);
    W(device, 3, 135);
    W(device, 0, a);
    W(device, 3, 7);
    W(device, 2, 1);
    W(device, 3, 129);
    s[10 + ui] = R(device);
    // The pendant bit is read with the first axis only, and it then governs the other five.
    if (i == 0) {
      W(device, 3, 130);
      s[status::kPendant] = (R(device) & 0x04U) != 0 ? 1 : 0;
    }
    if (s[status::kPendant] == 1) {
      W(device, 3, 128);
      const std::uint8_t v = R(device);
      // In pendant modes, axes 0, 1, 2 and 5 take the pendant reading directly as their target;
      // the readings for 3 and 4 are kept as b and c for CorvinWrist.
      if ((i <= 2 || i == 5) && PendantMode(mode)) s[ui] = v;
      if (i == 3) b = v;
      if (i == 4) c = v;
    }
    W(device, 3, 0);
  }
  // Derived wrist values: actuals of 150 and 100 give 125 and floor(306 / 2) = 153.
  s[16] = ToS(FloorHalf(s[13] + s[14]));
  s[17] = ToS(FloorHalf(s[13] - s[14] + 256));
  if (s[status::kPendant] == 1 && PendantMode(mode)) CorvinWrist(s, b, c, mode);
}

void IoLayer::ReadOsprane(std::int16_t device, RobotStatus& s) {
  Channel& ch = *ChannelOf(device);
  S mode = ch.Record[status::kMode];
  s[status::kControllerKind] = core::kind::kOsprane;
  s[status::kMode] = mode;
  if (s[status::kConnection] == connection::kNotConnected) s[status::kConnection] = connection::kOnline;
  SelectOspraneBank(device);
  for (int i = 0; i < 6; ++i) {
    // Each axis is a low and high register pair. The high byte is capped at 50, 1024 is taken off,
    // and the result never goes below 0: low 10 and high 5 give 10 + 1280 - 1024 = 266.
    const int low = ReadRegister(device, static_cast<std::uint8_t>(112 + 2 * i));
    const int high = std::min<int>(ReadRegister(device, static_cast<std::uint8_t>(113 + 2 * i)), 50);
    s[static_cast<std::size_t>(10 + i)] = ToS(std::max(low + 256 * high - 1024, 0));
  }
  // Per-axis ceilings on the actuals: 9000, 5500, then 1600 for both wrist motors.
  s[10] = std::min<S>(s[10], 9000);
  s[11] = std::min<S>(s[11], 5500);
  if (s[12] > 9550) s[12] = 9950;  // 9950, as the controller has always been read
  s[13] = std::min<S>(s[13], 1600);
  s[14] = std::min<S>(s[14], 1600);
  s[16] = ToS(FloorHalf(s[13] + s[14]));
  s[17] = ToS(FloorHalf(s[13] - s[14] + 1600));
  // Bit 4 of register 122 gives the gripper's actual state as 0 or 1.
  s[15] = (ReadRegister(device, 122) & 0x10U) != 0 ? 1 : 0;

  const auto channel = [&](int k) {
    const int low = ReadRegister(device, static_cast<std::uint8_t>(128 + 2 * k));
    const int high = ReadRegister(device, static_cast<std::uint8_t>(129 + 2 * k));
    return high * 255 + low;  // 255: the controller's scale
  };
  const int ch1 = channel(1);
  const int ch2 = channel(2);
  // The pendant counts as present when channel 1 or channel 2 reaches 100.
  s[status::kPendant] = (ch1 >= 100 || ch2 > 99) ? 1 : 0;
  if (s[status::kPendant] == 1 && PendantMode(mode)) {
    const int ch0 = channel(0);
    const int ch3 = channel(3);
    const int ch4 = channel(4);
    const int ch5 = channel(5);
    // Pendant channels are scaled to each axis' range. The gripper scales to 0, 1 or 2, reaching 2
    // only at 4095, and the wrist pair goes through OspraneWrist.
    s[0] = ToS(Scale(ch0, 9000));
    s[1] = ToS(Scale(ch1, 5500));
    s[2] = ToS(Scale(ch2, 9500));
    s[5] = ToS(Scale(ch5, 2));
    OspraneWrist(s, Scale(ch3, 1600), Scale(ch4, 1600), mode);
  }
  // Mode 4 makes every target equal to its actual value, the derived wrist pair included.
  if (mode == 4) {
    for (std::size_t i = 0; i < 8; ++i) s[i] = s[10 + i];
  }
  const std::uint8_t v = ReadRegister(device, 39);
  // The arm is in position only when all five low bits of register 39 are set. In modes 0 and 255,
  // the mode itself is then taken from bit 7 of the same register.
  s[status::kFlags] = (v & 0x1FU) == 0x1FU ? 1 : 0;
  if (mode == 0 || mode == 255) {
    mode = (v & 0x80U) != 0 ? 255 : 0;
    s[status::kMode] = mode;
  }
  // Entries 26..29 are cleared on every Osprane read.
  for (std::size_t i = 26; i <= 29; ++i) s[i] = 0;
}

void IoLayer::Simulate(std::int16_t device, RobotStatus& s, int divisor) {
  // Targets and actuals come from the channel record, not from the block, and the stepped result
  // goes only into the block. The record moves on only when the caller stores the block back with
  // StoreRobotStatus.
  const Channel& ch = *ChannelOf(device);
  for (std::size_t i = 0; i < 8; ++i) {
    const int target = ch.Record[i];
    const int actual = ch.Record[10 + i];
    int diff = actual - target;
    // The last stretch is covered one count per poll.
    if (diff > 0 && diff < divisor) diff = divisor;
    if (diff < 0 && diff > -divisor) diff = -divisor;
    s[i] = ToS(target);
    // Integer division truncates. With divisor 6, actual 100 and target 40 give a diff of 60 and a
    // new actual of 90. A diff of 3 is raised to 6 and moves the actual by one.
    s[10 + i] = ToS(actual - diff / divisor);
  }
  // The gripper's actual follows its target at once, overwriting the stepped value of entry 15.
  s[15] = s[5];
}

void IoLayer::HoldCorvin(std::int16_t device) {
  Channel* ch = ChannelOf(device);
  if (ch == nullptr) return;
  // The block starts as the kept record, so the read and the send see its mode and connection.
  // SendRobotTargets also needs the connection to be online; ReadCorvin turns not connected into
  // online, so an offline record sends nothing.
  RobotStatus s{};
  std::copy(ch->Record.begin(), ch->Record.end(), s.begin());
  if (IsOnline() && !ch->ModuleName.empty()) {
    // The failure counter before the read; comparing it after the read tells whether any transfer
    // failed during it.
    const int failedBefore = m_failedTransfers;
    ReadCorvin(device, s);
    // Only what was read whole and well becomes a target.
    if (m_failedTransfers == failedBefore) {
      for (std::size_t i = 0; i < 6; ++i) s[i] = s[10 + i];
      SendRobotTargets(device, s);
    }
  }
  // The simulation holds too: its targets become where the arm stands.
  for (std::size_t i = 0; i < 8; ++i) ch->Record[i] = ch->Record[10 + i];
}

void IoLayer::StoreRobotStatus(std::int16_t device, const RobotStatus& s) {
  // Only the first 30 entries are kept; entry 30 of the block is not stored.
  if (Channel* ch = ChannelOf(device)) std::copy_n(s.begin(), kChannelRecordSize, ch->Record.begin());
}

void IoLayer::SendRobotTargets(std::int16_t device, const RobotStatus& s) {
  Channel* ch = ChannelOf(device);
  // Nothing is sent while offline, without a channel, or unless the block itself says online.
  if (!IsOnline() || ch == nullptr || s[status::kConnection] != connection::kOnline) return;
  const S mode = s[status::kMode];
  // The Corvin is picked by the block's controller kind, but the Osprane branch needs a channel of
  // kind Osprane.
  if (s[status::kControllerKind] == core::kind::kCorvin) {
    W(device, 2, 0);
    // In mode 0 only port 2 is cleared. Otherwise each target byte is clamped to 0..255 and framed
    // by selecting 128 + axis on port 3, then the axis number.
    if (mode > 0) {
      for (int i = 0; i < 6; ++i) {
        W(device, 3, static_cast<std::uint8_t>(128 + i));
        W(device, 0, ToByte(s[static_cast<std::size_t>(i)]));
        W(device, 3, static_cast<std::uint8_t>(i));
      }
    }
  } else if (ch->Kind == core::kind::kOsprane && mode != 0 && mode != 4 && mode != 255) {
    for (int i = 0; i < 5; ++i) {
      // Each of the five axes goes as two registers: the low byte at 96 + 2i and the high byte
      // plus 4 at 97 + 2i. Each is latched by raising port 2 to 4 and clearing it again. For
      // example, 1000 goes as 232 and 7, and negative targets go as 0.
      const int v = std::max<int>(s[static_cast<std::size_t>(i)], 0);
      W(device, 2, 0);
      W(device, 3, static_cast<std::uint8_t>(96 + 2 * i));
      W(device, 0, static_cast<std::uint8_t>(v % 256));
      W(device, 2, 4);
      W(device, 2, 0);
      W(device, 3, static_cast<std::uint8_t>(97 + 2 * i));
      W(device, 0, ToByte(v / 256 + 4));
      W(device, 2, 4);
    }
    W(device, 2, 0);
    W(device, 3, 106);
    // The gripper target goes to register 106 as 16 times its value, so 2 becomes 32.
    W(device, 0, ToByte(s[5] * 16));
    W(device, 2, 4);
    W(device, 2, 0);
  }
}

void IoLayer::SendWaistTarget(std::int16_t device, const RobotStatus& s) {
  Channel* ch = ChannelOf(device);
  // Only the waist, axis 0, and only for a Corvin; unlike SendRobotTargets, it does not check the
  // block's connection entry.
  if (!IsOnline() || ch == nullptr || ch->Kind != core::kind::kCorvin) return;
  W(device, 2, 0);
  if (s[status::kMode] > 0) {
    W(device, 3, 128);
    W(device, 0, ToByte(s[0]));
    W(device, 3, 0);
  }
}

void IoLayer::SendRobotCommand(std::int16_t device, std::uint8_t reg, std::uint8_t value) {
  // The value is placed on port 0 before the register is selected on port 3, then latched with the
  // same 4-then-0 pulse on port 2 as the Osprane targets.
  if (!IsOnline() || ChannelOf(device) == nullptr) return;
  W(device, 0, value);
  W(device, 2, 0);
  W(device, 3, reg);
  W(device, 2, 4);
  W(device, 2, 0);
}

void IoLayer::SetTeachMode(std::int16_t device, std::int16_t mode) {
  // This and the two setters below change only the kept record and use no port; ReadCorvin and
  // ReadOsprane take their mode from it.
  if (Channel* ch = ChannelOf(device)) ch->Record[status::kMode] = mode;
}

void IoLayer::SetRobotOnline(std::int16_t device) {
  if (Channel* ch = ChannelOf(device)) ch->Record[status::kConnection] = connection::kOnline;
}

void IoLayer::SetRobotOffline(std::int16_t device) {
  if (Channel* ch = ChannelOf(device)) ch->Record[status::kConnection] = connection::kOffline;
}

}  // namespace teska::hardware
