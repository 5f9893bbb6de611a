/*
 * Simulates the cell's peripherals behind simulated USB modules: conveyors, index tables,
 * dispensers, sensors and gauges. The program therefore sees their lines as it would see the
 * hardware. The object registers as the modules' line listener. Output changes, pulse trains and
 * serial latch bytes are counted per module, and they change a sub-device's state when they reach
 * one of its output slots or its latch line. Before each event or observation, Sync matches the
 * state list to the workcell's sub-devices and Advance moves belts and tables on by the time since
 * the last call. Input samples then drive the module's input and analog lines from that state.
 */
#include "hardware/SimulatedCell.h"

#include <algorithm>
#include <cmath>

#include "core/Clock.h"
#include "core/DeviceKinds.h"
#include "core/Numbers.h"
#include "core/Workcell.h"
#include "hardware/IoLayer.h"
#include "hardware/SimulatedUsbModules.h"

namespace teska::hardware {

namespace {

using namespace simcell;
namespace sk = core::subkind;

// NaN marks a line with no pending change; it never compares equal, so pending == now cannot match
// it.
constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

// Connection slots.
constexpr int kStart = 0;
// Slot numbers index ConnDevice and ConnLine, and one number means different things per kind: 1 is
// a conveyor's stop line but a dispenser's free line.
constexpr int kStop = 1;
constexpr int kIncrement = 2;
constexpr int kLatch = 3;
constexpr int kZeroSensor = 4;
constexpr int kDispenserFree = 1;
constexpr int kDispenserConveyor = 2;
constexpr int kGaugeOpen = 0;
constexpr int kGaugeClose = 1;
constexpr int kGaugeInput = 2;
constexpr int kDigitalGaugeRead = 1;
constexpr int kSensorInput = 0;

double Wrap(double steps) {
  // fmod keeps the sign of its argument, so a negative result is raised by one turn: -3 becomes
  // kTableSteps - 3.
  steps = std::fmod(steps, kTableSteps);
  return steps < 0 ? steps + kTableSteps : steps;
}

}  // namespace

SimulatedCell::SimulatedCell(SimulatedUsbModules& modules, const core::Clock& clock)
    : m_modules(modules), m_clock(clock) {
  // From here on the modules call back into this object; the destructor removes the pointer again
  // so they never reach a destroyed cell.
  m_modules.SetLineListener(this);
}

SimulatedCell::~SimulatedCell() { m_modules.SetLineListener(nullptr); }

// The run's own time (the clock its waits use), counted on past midnight.
// Looking at it never moves a clock that steps when read.
double SimulatedCell::Now() const {
  const double seconds = m_clock.SecondsSinceMidnight();
  // A drop of more than twelve hours is taken as midnight passing: a last reading of 86000 and a
  // new one of 50 give 86450. The day count and last reading change even in this const call.
  if (seconds + 43200.0 < m_lastClock) m_days += 1.0;
  m_lastClock = seconds;
  return seconds + 86400.0 * m_days;
}

LineTraffic& SimulatedCell::TrafficAt(int module) {
  const auto m = static_cast<std::size_t>(module);
  // Grows the traffic and pending lists together, with new pending slots marked as none;
  // references taken earlier may be invalidated by the growth.
  if (m >= m_traffic.size()) {
    m_traffic.resize(m + 1);
    std::array<double, 8> none{};
    none.fill(kNone);
    m_pendingChange.resize(m + 1, none);
  }
  return m_traffic[m];
}

const LineTraffic& SimulatedCell::Traffic(int module) const {
  static const LineTraffic kEmpty;
  // An unknown module reads as a shared empty record, and the list does not grow.
  if (module < 0 || static_cast<std::size_t>(module) >= m_traffic.size()) return kEmpty;
  return m_traffic[static_cast<std::size_t>(module)];
}

void SimulatedCell::ClearTraffic() {
  m_traffic.clear();
  m_pendingChange.clear();
}

int SimulatedCell::ModuleOfDevice(int device) const {
  if (m_cell == nullptr || device < 0 || static_cast<std::size_t>(device) >= m_cell->Devices.size())
    return -1;
  const core::DeviceEntry& e = m_cell->Devices[static_cast<std::size_t>(device)];
  // A free entry or an address outside 0..7 has no module. Otherwise address 0 is device number 1,
  // and that number's identity code picks the simulated module.
  if (e.Kind == core::kind::kFree || e.Address < 0 || e.Address >= kModuleSlots) return -1;
  return m_modules.ModuleWithIdentity(IdentityOfDeviceNumber(e.Address + 1));
}

std::vector<DeviceTraffic> SimulatedCell::TrafficByDevice() const {
  std::vector<DeviceTraffic> out;
  std::vector<int> seen;
  if (m_cell == nullptr) return out;
  for (std::size_t d = 0; d < m_cell->Devices.size(); ++d) {
    const int module = ModuleOfDevice(static_cast<int>(d));
    // Each module is listed once, under the first device bound to it. The pointers point into the
    // traffic list and do not survive ClearTraffic or a later growth in TrafficAt.
    if (module < 0 || std::find(seen.begin(), seen.end(), module) != seen.end()) continue;
    seen.push_back(module);
    out.push_back({static_cast<int>(d), &Traffic(module)});
  }
  return out;
}

int SimulatedCell::ModuleOfSlot(const core::SubDevice& d, int slot) const {
  const auto s = static_cast<std::size_t>(slot);
  // ConnDevice holds 1-based device numbers; 0 or less means the slot is unwired.
  if (d.ConnDevice[s] <= 0) return -1;
  return ModuleOfDevice(d.ConnDevice[s] - 1);
}

bool SimulatedCell::IsOutputSlot(std::int16_t kind, int slot) const {
  switch (kind) {
    case sk::kConveyor:
    case sk::kIndexTable: return slot == kStart || slot == kStop || slot == kIncrement;
    case sk::kDispenser: return slot == kStart;
    case sk::kAnalogWidthGauge:
    case sk::kAnalogHeightGauge: return slot == kGaugeOpen || slot == kGaugeClose;
    case sk::kDigitalWidthGauge:
    case sk::kDigitalHeightGauge: return slot == kStart || slot == kDigitalGaugeRead;
    default: return false;
  }
}

void SimulatedCell::Sync() {
  if (m_cell == nullptr) return;
  // The state list always has one entry per sub-device; when it shrinks, the last entries are
  // dropped.
  m_state.resize(m_cell->SubDevices.size());
  for (std::size_t i = 0; i < m_state.size(); ++i) {
    // A slot that now holds another kind starts afresh.
    if (m_state[i].Kind != m_cell->SubDevices[i].Kind) {
      m_state[i] = Peripheral{};
      m_state[i].Kind = m_cell->SubDevices[i].Kind;
    }
  }
}

void SimulatedCell::Update() {
  Sync();
  Advance(Now());
}

void SimulatedCell::Advance(double now) {
  // The first call only sets the reference time, and a clock that goes back gives no movement.
  const double dt = m_started ? std::max(now - m_last, 0.0) : 0.0;
  m_started = true;
  m_last = now;
  if (dt <= 0.0) return;
  for (Peripheral& p : m_state) {
    if (p.Kind == sk::kConveyor) {
      double move = 0.0;
      // A running conveyor moves without limit; a stopped one works off the distance queued by
      // latch move commands.
      if (p.Running) {
        move = kConveyorSpeed * dt;
      } else if (p.MoveLeft > 0.0) {
        move = std::min(p.MoveLeft, kConveyorSpeed * dt);
        p.MoveLeft -= move;
      }
      p.Travel += move;
      // A part leaves the belt once the belt has travelled more than kBeltLength since the part
      // was dropped.
      std::erase_if(p.Parts, [&](double at) { return p.Travel - at > kBeltLength; });
    } else if (p.Kind == sk::kIndexTable) {
      // Running means homing: the table turns forward only and stops exactly at the zero mark
      // instead of overshooting.
      if (p.Running) {
        const double toZero = kTableSteps - p.Steps;
        const double turn = kTableHomingSpeed * dt;
        if (turn >= toZero) {
          p.Steps = 0.0;
          p.Running = false;
        } else {
          p.Steps += turn;
        }
      } else if (p.MoveLeft != 0.0) {
        // Otherwise a queued latch move turns in its own direction at latch speed, wrapping past
        // the zero mark.
        const double turn = std::min(std::abs(p.MoveLeft), kTableLatchSpeed * dt);
        const double signedTurn = p.MoveLeft > 0 ? turn : -turn;
        p.MoveLeft -= signedTurn;
        p.Steps = Wrap(p.Steps + signedTurn);
      }
    }
  }
}

// --- Lines ------------------------------------------------------------------------

void SimulatedCell::OutputChanged(int module, int line, bool on) {
  const double now = Now();
  LineTraffic& t = TrafficAt(module);
  double& pending = m_pendingChange[static_cast<std::size_t>(module)][static_cast<std::size_t>(line & 7)];
  if (pending == now) {
    // Back at the instant it was set: the earlier change was half a pulse.
    --t.Changes[static_cast<std::size_t>(line & 7)];
    ++t.Pulses[static_cast<std::size_t>(line & 7)];
    pending = kNone;
  } else {
    ++t.Changes[static_cast<std::size_t>(line & 7)];
    pending = now;
  }
  // Only a rising edge reaches the peripherals, each edge counting as one pulse, and only slots
  // 0..2 are scanned.
  if (!on || m_cell == nullptr) return;
  Sync();
  Advance(now);
  for (std::size_t i = 0; i < m_state.size(); ++i) {
    const core::SubDevice& d = m_cell->SubDevices[i];
    for (int slot = 0; slot < 3; ++slot) {
      if (IsOutputSlot(d.Kind, slot) && d.ConnLine[static_cast<std::size_t>(slot)] == line &&
          ModuleOfSlot(d, slot) == module)
        Rising(static_cast<int>(i), slot, 1, now);
    }
  }
}

void SimulatedCell::OutputPulsed(int module, int line, int count) {
  const double now = Now();
  // Pulses are counted before the checks; the peripherals see them only when a cell is attached
  // and the count is positive.
  TrafficAt(module).Pulses[static_cast<std::size_t>(line & 7)] += count;
  if (m_cell == nullptr || count <= 0) return;
  Sync();
  Advance(now);
  for (std::size_t i = 0; i < m_state.size(); ++i) {
    const core::SubDevice& d = m_cell->SubDevices[i];
    for (int slot = 0; slot < 3; ++slot) {
      if (IsOutputSlot(d.Kind, slot) && d.ConnLine[static_cast<std::size_t>(slot)] == line &&
          ModuleOfSlot(d, slot) == module)
        Rising(static_cast<int>(i), slot, count, now);
    }
  }
}

void SimulatedCell::Rising(int index, int slot, int count, double now) {
  Peripheral& p = m_state[static_cast<std::size_t>(index)];
  const core::SubDevice& d = m_cell->SubDevices[static_cast<std::size_t>(index)];
  switch (p.Kind) {
    case sk::kConveyor:
      // Start sets the belt running. Stop also cancels any distance the latch has queued.
      // Increment pulses move the belt at once by count / kPulsesPerMm.
      if (slot == kStart) p.Running = true;
      if (slot == kStop) {
        p.Running = false;
        p.MoveLeft = 0.0;
      }
      if (slot == kIncrement) p.Travel += count / kPulsesPerMm;
      break;
    case sk::kIndexTable:
      // At the zero mark the homing run is over before it starts.
      if (slot == kStart) p.Running = p.Steps != 0.0;
      if (slot == kStop) {
        p.Running = false;
        p.MoveLeft = 0.0;
      }
      // Increment pulses turn the table forward one step each, wrapped.
      if (slot == kIncrement) p.Steps = Wrap(p.Steps + count);
      break;
    case sk::kDispenser: {
      // Edges are ignored while the dispenser is busy; once an edge is accepted, the dispenser
      // stays busy for kDispenseSeconds even if no part can drop.
      if (now < p.BusyUntil) break;
      p.BusyUntil = now + kDispenseSeconds;
      // The conveyor slot's ConnDevice is taken as the conveyor's number less one.
      const int conveyor = m_cell->FindSubDevice(d.ConnDevice[kDispenserConveyor] + 1, sk::kConveyor);
      if (conveyor < 0 || static_cast<std::size_t>(conveyor) >= m_state.size()) break;
      Peripheral& c = m_state[static_cast<std::size_t>(conveyor)];
      // A part still lying where it would drop keeps the next one in.
      const bool spotTaken = std::any_of(c.Parts.begin(), c.Parts.end(),
                                         [&](double put) { return c.Travel - put < kPartLength; });
      if (spotTaken) break;
      // A part is recorded as the belt travel at its drop, so its position on the belt is Travel
      // minus that value.
      c.Parts.push_back(c.Travel);
      ++p.Count;
      break;
    }
    case sk::kAnalogWidthGauge:
    case sk::kAnalogHeightGauge:
      // Each close measures one more part; closing a gauge that is already closed does not count
      // again.
      if (slot == kGaugeClose && !p.Closed) {
        p.Closed = true;
        ++p.Count;
      }
      if (slot == kGaugeOpen) p.Closed = false;
      break;
    case sk::kDigitalWidthGauge:
    case sk::kDigitalHeightGauge:
      if (slot == kStart) {
        ++p.Count;
        const double offset = p.Kind == sk::kDigitalWidthGauge ? 0.1 : 0.0;
        const double counts =
            core::RoundHalfEven((kGaugeStroke - PartSize(p.Count) + offset) / kGaugeCountMm);
        p.Frame =
            static_cast<std::uint16_t>(0xA000U | static_cast<unsigned>(std::clamp(counts, 0.0, 4095.0)));
        p.BusyUntil = now + kGaugeMeasureSeconds;
        p.FrameBit = 0;
        p.DataBit = false;
        p.Clocking = true;
      } else if (slot == kDigitalGaugeRead && p.Clocking && now >= p.BusyUntil) {
        // Read pulses before the measuring time ends are ignored. Each later pulse puts the next
        // frame bit on the data line, most significant first; bits 16..23 read as 0, and then the
        // frame starts again.
        for (int i = 0; i < count; ++i) {
          p.DataBit = p.FrameBit < 16 && ((p.Frame >> (15 - p.FrameBit)) & 1U) != 0;
          p.FrameBit = (p.FrameBit + 1) % 24;
        }
      }
      break;
    default: break;
  }
}

void SimulatedCell::SerialLatchWritten(std::int16_t device, int line, std::uint8_t value) {
  const int module = ModuleOfDevice(device);
  // A device without a module gets no traffic and no effect; a module being found also means a
  // workcell is attached.
  if (module < 0) return;
  TrafficAt(module).LatchBytes.push_back(value);
  Sync();
  Advance(Now());
  for (std::size_t i = 0; i < m_state.size(); ++i) {
    const core::SubDevice& d = m_cell->SubDevices[i];
    if ((d.Kind == sk::kConveyor || d.Kind == sk::kIndexTable) && d.ConnLine[kLatch] == line &&
        ModuleOfSlot(d, kLatch) == module)
      LatchByte(static_cast<int>(i), value);
  }
}

void SimulatedCell::LatchByte(int index, std::uint8_t value) {
  Peripheral& p = m_state[static_cast<std::size_t>(index)];
  std::vector<std::uint8_t>& frame = p.LatchFrame;
  if (frame.empty() && value != kLatchEscape) return;  // out of step: wait for the next command
  frame.push_back(value);
  // Escape followed by run or stop is a complete command. Any other second byte waits for a third,
  // and the three bytes make a move.
  if (frame.size() == 2 && (frame[1] == kLatchRun || frame[1] == kLatchStop)) {
    if (frame[1] == kLatchRun) {
      // Run always starts a conveyor, but starts a table only away from zero, where the table then
      // homes.
      p.Running = p.Kind == sk::kConveyor || p.Steps != 0.0;
    } else {
      p.Running = false;
      p.MoveLeft = 0.0;
    }
    frame.clear();
  } else if (frame.size() == 3) {
    if (p.Kind == sk::kConveyor) {
      // A conveyor move is a 16-bit pulse count, high byte first, queued as millimetres.
      p.MoveLeft += (frame[1] * 256 + frame[2]) / kPulsesPerMm;
    } else {
      const int steps = (frame[1] & 0x7F) * 256 + frame[2];
      // A table move takes bit 7 of the second byte as the sign: 0x81 0x10 queues 272 steps
      // backwards.
      p.MoveLeft += (frame[1] & 0x80) != 0 ? -steps : steps;
    }
    frame.clear();
  }
}

// --- Inputs -----------------------------------------------------------------------

void SimulatedCell::InputsSampled(int module, bool digital) {
  // Only digital samples count as input reads, but every sample brings the state up to date and
  // drives the lines again.
  if (digital) ++TrafficAt(module).InputReads;
  if (m_cell == nullptr) return;
  Sync();
  const double now = Now();
  Advance(now);
  DriveInputs(module, now);
}

void SimulatedCell::DriveInputs(int module, double now) {
  SimulatedController* controller = m_modules.Controller(module);
  if (controller == nullptr) return;
  std::uint8_t driven = 0;
  std::uint8_t levels = 0;
  // Collects the lines this pass drives and their levels. Two peripherals on one line leave it on
  // if either drives it on, and lines outside 0..7 are ignored.
  const auto drive = [&](int line, bool on) {
    if (line < 0 || line > 7) return;
    const auto bit = static_cast<std::uint8_t>(1U << line);
    driven = static_cast<std::uint8_t>(driven | bit);
    if (on) levels = static_cast<std::uint8_t>(levels | bit);
  };
  const auto analog = [&](int line, int value) {
    if (line >= 0 && line <= 1) controller->DriveAnalogInput(line, value);
  };
  const int range = AnalogRange(module);
  for (std::size_t i = 0; i < m_state.size(); ++i) {
    const Peripheral& p = m_state[i];
    const core::SubDevice& d = m_cell->SubDevices[i];
    const auto wired = [&](int slot) { return ModuleOfSlot(d, slot) == module; };
    const auto lineOf = [&](int slot) {
      return static_cast<int>(d.ConnLine[static_cast<std::size_t>(slot)]);
    };
    switch (p.Kind) {
      case sk::kIndexTable:
        // The zero sensor line is on away from the zero mark and off within half a step of it.
        if (wired(kZeroSensor)) drive(lineOf(kZeroSensor), !(p.Steps < 0.5 || p.Steps > kTableSteps - 0.5));
        break;
      case sk::kDispenser:
        // The free line is on while the dispenser is busy.
        if (wired(kDispenserFree)) drive(lineOf(kDispenserFree), now < p.BusyUntil);
        break;
      case sk::kDigitalSensor:
        if (wired(kSensorInput)) drive(lineOf(kSensorInput), SensorSees(static_cast<int>(i)));
        break;
      case sk::kAnalogSensor:
        if (wired(kSensorInput))
          analog(lineOf(kSensorInput), p.AnalogValue >= 0 ? p.AnalogValue : (range + 1) / 2);
        break;
      case sk::kAnalogWidthGauge:
      case sk::kAnalogHeightGauge:
        if (wired(kGaugeInput)) {
          // A closed analog gauge reads the part size as a share of the stroke; an open one reads
          // the full range.
          analog(lineOf(kGaugeInput),
                 p.Closed ? static_cast<int>(core::RoundHalfEven(PartSize(p.Count) / kGaugeStroke * range))
                          : range);
        }
        break;
      case sk::kDigitalWidthGauge:
      case sk::kDigitalHeightGauge:
        if (wired(kGaugeInput)) drive(lineOf(kGaugeInput), now < p.BusyUntil);
        // The frame comes in on input line 0 of the device the Read line is on.
        if (p.Clocking && wired(kDigitalGaugeRead)) drive(0, p.DataBit);
        break;
      default: break;
    }
  }
  // A line the cell drove before and no longer drives (its sensor was
  // unwired) falls back to off.
  const auto m = static_cast<std::size_t>(module);
  if (m >= m_driven.size()) m_driven.resize(m + 1, 0);
  const auto released = static_cast<std::uint8_t>(m_driven[m] & ~driven);
  m_driven[m] = driven;
  for (int line = 0; line < 8; ++line) {
    const auto bit = static_cast<std::uint8_t>(1U << line);
    // Driven lines are set to their level on every sample; released lines, which are never in the
    // driven set, are set off just once.
    if ((driven & bit) != 0) controller->DriveInputLine(line, (levels & bit) != 0);
    if ((released & bit) != 0) controller->DriveInputLine(line, false);
  }
}

bool SimulatedCell::SensorSees(int index) {
  // The sensor's 1-based number among the digital sensors, counted up to and including itself.
  int ordinal = 0;
  for (int i = 0; i <= index; ++i) {
    if (m_cell->SubDevices[static_cast<std::size_t>(i)].Kind == sk::kDigitalSensor) ++ordinal;
  }
  int conveyors = 0;
  while (m_cell->FindSubDevice(conveyors + 1, sk::kConveyor) < static_cast<int>(m_state.size())) ++conveyors;
  if (conveyors == 0) return false;
  // Sensors take the conveyors in turn, each round one kSensorSpacing further along: with two
  // conveyors, sensor 3 sits on conveyor 1 at twice the spacing.
  const int number = (ordinal - 1) % conveyors + 1;
  const double at = kSensorSpacing * (1 + (ordinal - 1) / conveyors);
  const Peripheral& c = m_state[static_cast<std::size_t>(m_cell->FindSubDevice(number, sk::kConveyor))];
  bool dispenserFed = false;
  for (const core::SubDevice& d : m_cell->SubDevices) {
    if (d.Kind == sk::kDispenser && d.ConnDevice[kDispenserConveyor] + 1 == number) dispenserFed = true;
  }
  // Without a dispenser feeding that conveyor, parts are taken to lie every kHandFedPitch from the
  // sensor on. The sensor sees the first kPartLength of each pitch.
  if (!dispenserFed) {
    const double x = c.Travel - at;
    return x >= 0.0 && std::fmod(x, kHandFedPitch) < kPartLength;
  }
  // With a dispenser, the sensor sees a part only while a dropped part lies within kPartLength
  // past the sensor.
  return std::any_of(c.Parts.begin(), c.Parts.end(), [&](double put) {
    const double position = c.Travel - put;
    return position >= at && position < at + kPartLength;
  });
}

int SimulatedCell::AnalogRange(int module) const {
  // 12-bit inputs for a simulated Osprane controller, 8-bit for any other.
  return dynamic_cast<const SimulatedOsprane*>(m_modules.Controller(module)) != nullptr ? 4095 : 255;
}

double SimulatedCell::PartSize(int n) const {
  // Part sizes cycle through the list in order, with n counting from 1: with three sizes, part 4
  // has the first size. With no list, or no part yet, the full stroke is used.
  if (m_partSizes.empty() || n <= 0) return kGaugeStroke;
  return m_partSizes[static_cast<std::size_t>(n - 1) % m_partSizes.size()];
}

// --- Observation ------------------------------------------------------------------

const SimulatedCell::Peripheral* SimulatedCell::At(int subDevice) {
  // Brings the state up to the run clock first; the pointer stays valid only until the state list
  // is next resized.
  Update();
  if (subDevice < 0 || static_cast<std::size_t>(subDevice) >= m_state.size()) return nullptr;
  return &m_state[static_cast<std::size_t>(subDevice)];
}

double SimulatedCell::ConveyorTravel(int subDevice) {
  const Peripheral* p = At(subDevice);
  return p ? p->Travel : 0.0;
}

double SimulatedCell::IndexTableDegrees(int subDevice) {
  const Peripheral* p = At(subDevice);
  // Eight steps per degree.
  return p ? p->Steps / 8.0 : 0.0;
}

bool SimulatedCell::DigitalSensorOn(int subDevice) {
  const Peripheral* p = At(subDevice);
  // Only a digital sensor can read on; every other kind reads off.
  return p != nullptr && p->Kind == sk::kDigitalSensor && SensorSees(subDevice);
}

void SimulatedCell::SetAnalogSensorValue(int subDevice, int raw) {
  // Sync comes first so that a sub-device just added has a slot; a negative value brings back the
  // mid-range default.
  Sync();
  if (subDevice >= 0 && static_cast<std::size_t>(subDevice) < m_state.size())
    m_state[static_cast<std::size_t>(subDevice)].AnalogValue = raw;
}

}  // namespace teska::hardware
