/*
 * Carries out the cell operations behind the peripheral statements, working against the workcell's
 * sub-device list, the I/O layer and the run tables. A statement names a sub-device by kind and
 * number: Find turns that into a list index, WireOf turns one of its connection slots into a
 * device channel and line, and Pulse, Latch or the input reads then act on that wire. Index-table
 * positions and gauge readings and strokes live in run-table entries, which GaugeOf and TableOf
 * add on first use. Failures go through Report, which keeps the last message for TakeLastMessage
 * and shows it when prompts exist. Input from a device that is unreachable, not online, or taken
 * offline mid-read comes back empty, and several readers then substitute a simulated random value.
 */
#include "session/Peripherals.h"

#include <algorithm>
#include <cmath>

#include "core/Clock.h"
#include "core/DeviceKinds.h"
#include "core/EventPump.h"
#include "core/Numbers.h"
#include "core/Prompts.h"
#include "core/RandomSource.h"
#include "core/Workcell.h"
#include "language/RunTables.h"

namespace teska::session {
namespace {

// Connection slots.
constexpr int kStart = 0;
// Slot numbers are reused between kinds, so a slot index only has meaning together with the
// sub-device kind it is read from.
constexpr int kStop = 1;
constexpr int kIncrement = 2;
constexpr int kSerialLatch = 3;
constexpr int kZeroSensor = 4;
// Dispenser slots: the conveyor slot's device field names the conveyor to start rather than a wire
// to drive.
constexpr int kDispenserStart = 0;
constexpr int kDispenserFree = 1;
constexpr int kDispenserConveyor = 2;
constexpr int kGaugeOpen = 0;
constexpr int kGaugeClose = 1;
constexpr int kPotentiometer = 2;
// Digital gauge slots: start is pulsed, read is held high for the read, and out is polled for
// readiness and then read as a value.
constexpr int kDigitalStart = 0;
constexpr int kDigitalRead = 1;
constexpr int kDigitalOut = 2;
constexpr int kSensor = 0;

// The serial latch's sequences: an escape byte, then the order.
constexpr std::uint8_t kLatchEscape = 27;
// Each order goes out as a second byte after kLatchEscape; a conveyor or table move sends the
// escape byte then two size bytes instead.
constexpr std::uint8_t kLatchStart = 255;
constexpr std::uint8_t kLatchStop = 254;
// Added to a table turn's high byte; since a size is at most kMaxSteps (32767), the high byte is
// at most 127 and never reaches this bit by itself.
constexpr std::uint8_t kLatchReverse = 128;

// A longer conveyor move is cut to this length before being turned into pulses.
constexpr double kMaxConveyorMm = 1400.0;
// For example 100 mm gives 1090 pulses, and 2000 mm is cut to 1400 mm, giving 15260 pulses.
constexpr double kPulsesPerMm = 10.9;
constexpr std::int16_t kConveyorPulseWidth = 25;
constexpr int kStepsPerDegree = 8;
constexpr std::int16_t kTablePulseWidth = 60;
// Only used to estimate how many seconds a latched table turn takes; it drives nothing.
constexpr double kLatchStepsPerSecond = 120.0;
constexpr double kHomeNudgeDegrees = 20.0;
// A step count travels as 15 bits on the latch and as a 16-bit pulse count.
constexpr int kMaxSteps = 32767;

// How long a digital gauge has, after its start pulse, to raise its out line.
constexpr std::int64_t kWidthGaugeStartMs = 2000;
constexpr std::int64_t kHeightGaugeStartMs = 10000;
constexpr int kGaugePollMs = 10;
constexpr const char* kGaugeError = "Error Reading Gauge - Check connections";

// Both gauge groups are looked up through their analog kind; IsDigitalGauge then checks the found
// entry's stored kind.
std::int16_t GaugeGroup(GaugeKind gauge) {
  return gauge == GaugeKind::Width ? core::subkind::kAnalogWidthGauge : core::subkind::kAnalogHeightGauge;
}

// Corvin and Expander controllers report analog input in 0..255; every other controller kind is
// taken as 0..4095.
bool SmallRange(std::int16_t controller) {
  return controller == core::kind::kCorvin || controller == core::kind::kExpander;
}

}  // namespace

// A channel outside 0..kChannelCount-1 is never reachable; a Corvin or Osprane channel also needs
// a module name, while other kinds need nothing more.
bool ChannelReachable(const hardware::IoLayer& io, std::int16_t device) {
  if (device < 0 || device >= hardware::kChannelCount) return false;
  const hardware::IoLayer::Channel& ch = io.ChannelAt(device);
  const bool arm = ch.Kind == core::kind::kCorvin || ch.Kind == core::kind::kOsprane;
  return !arm || !ch.ModuleName.empty();
}

// The width adds a 0.1 mm offset and may go negative; the height is clamped at 0.
double WidthFromCount(double stroke, int count) { return stroke - count * kMmPerGaugeCount + 0.1; }
double HeightFromCount(double stroke, int count) { return std::max(0.0, stroke - count * kMmPerGaugeCount); }
double StrokeFromCount(int count) { return count * kMmPerGaugeCount; }

// Only references are kept, so every service passed in must outlive this object.
Peripherals::Peripherals(core::Workcell& cell, hardware::IoLayer& io, language::RunTables& tables,
                         core::Clock& clock, core::EventPump& events, core::RandomSource& random)
    : m_cell(cell), m_io(io), m_tables(tables), m_clock(clock), m_events(events), m_random(random) {}

// --- Helpers -------------------------------------------------------------------

int Peripherals::Find(int n, std::int16_t subKind) const {
  // Any number below 1, or an index from FindSubDevice at or past the end of the list, becomes -1,
  // the value every caller tests for.
  const int found = m_cell.FindSubDevice(n, subKind);
  return n >= 1 && found < static_cast<int>(m_cell.SubDevices.size()) ? found : -1;
}

// Gives nullopt for an unconnected slot, so callers treat a missing wire and an undefined wire
// alike.
std::optional<Peripherals::Wire> Peripherals::WireOf(int subDevice, int slot) const {
  if (!m_cell.IsConnected(subDevice, slot)) return std::nullopt;
  const core::SubDevice& d = m_cell.SubDevices[static_cast<std::size_t>(subDevice)];
  const auto s = static_cast<std::size_t>(slot);
  // The stored device number is one-based; the wire carries the zero-based channel the I/O layer
  // uses.
  return Wire{static_cast<std::int16_t>(d.ConnDevice[s] - 1), d.ConnLine[s]};
}

// Reads the status only of a reachable channel and accepts it only when its connection field
// reports online.
std::optional<hardware::RobotStatus> Peripherals::Answering(std::int16_t device) {
  if (!ChannelReachable(m_io, device)) return std::nullopt;
  hardware::RobotStatus status{};
  m_io.ReadRobotStatus(device, status);
  if (status[hardware::status::kConnection] != hardware::connection::kOnline) return std::nullopt;
  return status;
}

// The online check after the read is separate from Answering's, since the port can drop between
// the two.
std::optional<hardware::DeviceInputs> Peripherals::InputsOf(std::int16_t device) {
  if (!Answering(device)) return std::nullopt;
  hardware::DeviceInputs inputs{};
  m_io.ReadDeviceInputs(device, inputs);
  // A port that failed during the read has taken the program offline: what
  // came back is nothing to act on.
  if (!m_io.IsOnline()) return std::nullopt;
  return inputs;
}

std::optional<int> Peripherals::DigitalInput(const Wire& wire) {
  if (wire.Line < 0 || wire.Line > 7) return std::nullopt;
  const auto inputs = InputsOf(wire.Device);
  if (!inputs) return std::nullopt;
  return (*inputs)[static_cast<std::size_t>(wire.Line)] == 1 ? 1 : 0;
}

std::optional<int> Peripherals::AnalogInput(const Wire& wire) {
  if (wire.Line < 0 || wire.Line > 7) return std::nullopt;
  const auto inputs = InputsOf(wire.Device);
  if (!inputs) return std::nullopt;
  // Analog values follow the digital ones in the inputs array, from index 16.
  return (*inputs)[16 + static_cast<std::size_t>(wire.Line)];
}

// The status stays zero-filled when the channel cannot be reached, and the range is then decided
// from that zeroed kind field.
int Peripherals::ControllerRange(std::int16_t device) {
  hardware::RobotStatus status{};
  if (ChannelReachable(m_io, device)) m_io.ReadRobotStatus(device, status);
  return SmallRange(status[hardware::status::kControllerKind]) ? 255 : 4095;
}

// True only means the slot is wired; the I/O call's own outcome is not checked.
bool Peripherals::Pulse(int subDevice, int slot, std::int16_t count, std::int16_t width) {
  const auto wire = WireOf(subDevice, slot);
  if (!wire) return false;
  m_io.PulseDeviceOutput(wire->Device, wire->Line, count, width);
  return true;
}

// Bytes go out one at a time in list order, and the observer, when set, sees each byte right after
// it is written.
bool Peripherals::Latch(int subDevice, std::initializer_list<std::uint8_t> bytes) {
  const auto wire = WireOf(subDevice, kSerialLatch);
  if (!wire) return false;
  for (const std::uint8_t b : bytes) {
    m_io.WriteSerialLatch(wire->Device, wire->Line, b);
    if (m_latchObserver) m_latchObserver(wire->Device, wire->Line, b);
  }
  return true;
}

// The message is kept even with no prompts service, so a caller can still fetch it through
// TakeLastMessage.
void Peripherals::Report(const std::string& text, const char* title) {
  m_lastMessage = text;
  if (core::Prompts* prompts = m_cell.Services().prompts) {
    prompts->MessageBox(text, title, core::MsgButtons::Ok, core::MsgIcon::None);
  }
}

// Returns the last message once and clears it, so a second call gives an empty string.
std::string Peripherals::TakeLastMessage() { return std::exchange(m_lastMessage, {}); }

std::string Peripherals::Name(std::int16_t subKind, int n) const {
  return std::string(core::SubDeviceBaseName(subKind)) + core::Str(n);
}

// A value in 0..scale: for example scale 4096 with a fraction of 0.5 gives 2048.
int Peripherals::Simulated(double scale) {
  return static_cast<int>(core::RoundHalfEven(scale * m_random.NextFraction()));
}

// The run-time entry of a sub-device. The entries are rebuilt with the status
// list; one missing (the cell changed since) is added with its initial state.
language::GaugeEntry* Peripherals::GaugeOf(int n, GaugeKind gauge) {
  // The pointer points into the table's vector; a later lookup that appends an entry may move the
  // vector, so use it before the next GaugeOf call.
  const int index = GaugeIndex(n, gauge);
  if (index < 0) return nullptr;
  auto& entries = gauge == GaugeKind::Width ? m_tables.WidthGauges : m_tables.HeightGauges;
  const auto it = std::find_if(entries.begin(), entries.end(),
                               [index](const language::GaugeEntry& e) { return e.SubDevice == index; });
  if (it != entries.end()) return &*it;
  language::GaugeEntry added;
  added.SubDevice = index;
  // A gauge added here takes whether it is digital from the cell's current sub-device kind.
  added.Digital = IsDigitalGauge(n, gauge);
  entries.push_back(added);
  return &entries.back();
}

// Same scheme as GaugeOf, with the same rule on the returned pointer; a new entry keeps its
// default position.
language::IndexTableEntry* Peripherals::TableOf(int n) {
  const int index = Find(n, core::subkind::kIndexTable);
  if (index < 0) return nullptr;
  auto& entries = m_tables.IndexTables;
  const auto it = std::find_if(entries.begin(), entries.end(),
                               [index](const language::IndexTableEntry& e) { return e.SubDevice == index; });
  if (it != entries.end()) return &*it;
  language::IndexTableEntry added;
  added.SubDevice = index;
  entries.push_back(added);
  return &entries.back();
}

// --- Conveyors -------------------------------------------------------------------

bool Peripherals::StartLine(int n, std::int16_t subKind) {
  // A table starts through here too, so its kind is passed in and used in every message.
  const int d = Find(n, subKind);
  if (d < 0) {
    Report(Name(subKind, n) + " not defined");
    return false;
  }
  // A wired start line wins over the latch, but both being wired is refused with a message rather
  // than guessed between.
  if (m_cell.IsConnected(d, kStart)) {
    if (m_cell.IsConnected(d, kSerialLatch)) {
      Report(Name(subKind, n) + " Start and Serial connected");
      return false;
    }
    return Pulse(d, kStart, 1, 1);
  }
  // With no start line, the latch is tried; Latch fails only when that slot is unconnected too.
  if (Latch(d, {kLatchEscape, kLatchStart})) return true;
  Report(Name(subKind, n) + " start line not connected");
  return false;
}

// Unlike StartLine, no conflict is checked: the stop pulse is preferred and the latch is the
// fallback; report set to false keeps HaltAll silent.
bool Peripherals::HaltLine(int n, std::int16_t subKind, bool report) {
  const int d = Find(n, subKind);
  if (d < 0) {
    if (report) Report(Name(subKind, n) + " not defined");
    return false;
  }
  if (Pulse(d, kStop, 1, 1)) return true;
  if (Latch(d, {kLatchEscape, kLatchStop})) return true;
  if (report) Report(Name(subKind, n) + " stop line not connected");
  return false;
}

bool Peripherals::StartConveyor(int n) { return StartLine(n, core::subkind::kConveyor); }

bool Peripherals::HaltConveyor(int n, bool report) { return HaltLine(n, core::subkind::kConveyor, report); }

// Done means pulses went out on the increment line; Latched means the size went to the serial
// latch; Failed comes with a reported message.
ConveyorMove Peripherals::MoveConveyor(int n, double mm) {
  constexpr std::int16_t kind = core::subkind::kConveyor;
  const int d = Find(n, kind);
  if (d < 0) {
    Report(Name(kind, n) + " not defined");
    return ConveyorMove::Failed;
  }
  const double limited = std::min(mm, kMaxConveyorMm);
  // A negative distance rounds to a negative count and is raised to 0 pulses.
  const int pulses = std::max(0, static_cast<int>(core::RoundHalfEven(limited * kPulsesPerMm)));
  if (m_cell.IsConnected(d, kIncrement)) {
    if (m_cell.IsConnected(d, kSerialLatch)) {
      Report(Name(kind, n) + " Increment and Serial connected");
      return ConveyorMove::Failed;
    }
    // No distance, no pulse: the I/O layer would still give a Corvin line one.
    if (pulses > 0) Pulse(d, kIncrement, static_cast<std::int16_t>(pulses), kConveyorPulseWidth);
    return ConveyorMove::Done;
  }
  // The count goes out high byte first: 1090 pulses send 4 and then 66 (4*256+66).
  if (Latch(d,
            {kLatchEscape, static_cast<std::uint8_t>(pulses / 256), static_cast<std::uint8_t>(pulses % 256)}))
    return ConveyorMove::Latched;
  Report(Name(kind, n) + " increment line not connected");
  return ConveyorMove::Failed;
}

// --- Index tables ------------------------------------------------------------------

bool Peripherals::StartIndexTable(int n) {
  // Position -1 marks the angle as unknown; a started or halted table no longer sits at a known
  // angle.
  if (auto* t = TableOf(n)) t->Position = -1.0F;
  return StartLine(n, core::subkind::kIndexTable);
}

bool Peripherals::HaltIndexTable(int n) {
  if (auto* t = TableOf(n)) t->Position = -1.0F;
  return HaltLine(n, core::subkind::kIndexTable, true);
}

double Peripherals::IndexTablePosition(int n) {
  const auto* t = TableOf(n);
  return t ? t->Position : -1.0;
}

// Returns the expected turn time in whole seconds for a latched turn, 0 for a pulsed one, and
// nullopt on failure after a report.
std::optional<int> Peripherals::TurnIndexTable(int n, double degrees, bool absolute) {
  constexpr std::int16_t kind = core::subkind::kIndexTable;
  language::IndexTableEntry* table = TableOf(n);
  if (table == nullptr) {
    Report(Name(kind, n) + " not defined");
    return std::nullopt;
  }
  const int d = table->SubDevice;
  double steps = 0;
  if (absolute) {
    // An absolute turn is sized from the stored angle: from 90 to 45 degrees gives (45-90)*8 =
    // -360 steps, and 45 becomes the new position.
    steps = (degrees - table->Position) * kStepsPerDegree;
    table->Position = static_cast<float>(degrees);
  } else {
    steps = degrees * kStepsPerDegree;
    if (table->Position >= 0) {
      // Kept within 0..360 so that a turn backwards never reads as unknown.
      double position = std::fmod(table->Position + degrees, 360.0);
      // For example position 10 turned by -30 gives fmod(-20, 360) = -20, corrected to 340; an
      // unknown position stays unknown.
      if (position < 0) position += 360.0;
      table->Position = static_cast<float>(position);
    }
  }
  // Clamped to ±kMaxSteps so the size fits both the pulse count and the latch's 15 bits.
  const int count = std::clamp(static_cast<int>(core::RoundHalfEven(steps)), -kMaxSteps, kMaxSteps);
  if (m_cell.IsConnected(d, kIncrement)) {
    if (m_cell.IsConnected(d, kSerialLatch)) {
      Report(Name(kind, n) + " Increment and Serial connected");
      return std::nullopt;
    }
    // Pulses carry only the size, with no direction, so -360 and 360 steps send the same 360
    // pulses.
    if (count != 0) Pulse(d, kIncrement, static_cast<std::int16_t>(std::abs(count)), kTablePulseWidth);
    return 0;
  }
  if (m_cell.IsConnected(d, kSerialLatch)) {
    // A turn backwards (or none) is sent as its size with the direction bit.
    const int size = std::abs(count);
    // For -360 steps: size 360, high byte 360/256 = 1 plus 128 gives 129, low byte 104.
    const auto high = static_cast<std::uint8_t>(size / 256 + (count <= 0 ? kLatchReverse : 0));
    Latch(d, {kLatchEscape, high, static_cast<std::uint8_t>(size % 256)});
    // Seconds at kLatchStepsPerSecond: 360 steps give 3.
    return static_cast<int>(core::RoundHalfEven(size / kLatchStepsPerSecond));
  }
  Report(Name(kind, n) + " increment line not connected");
  return std::nullopt;
}

bool Peripherals::HomeIndexTable(int n) {
  language::IndexTableEntry* table = TableOf(n);
  // A table known to stand exactly at 0 is not homed again and the call returns false.
  if (table != nullptr && table->Position == 0.0F) return false;
  if (table != nullptr) {
    // Standing on the zero mark, the table first moves off it.
    if (const auto wire = WireOf(table->SubDevice, kZeroSensor)) {
      const auto input = DigitalInput(*wire);
      // An input other than 1 means the table sits on the zero mark, matching IndexTableAtZero.
      if (input && *input != 1) TurnIndexTable(n, kHomeNudgeDegrees, false);
    }
  }
  // A table that could not be started is not on its way to zero.
  if (!StartIndexTable(n)) return false;
  // StartIndexTable has just set the position to unknown; it is then set to 0 so later absolute
  // turns count from the home mark.
  if (auto* t = TableOf(n)) t->Position = 0.0F;
  return true;
}

bool Peripherals::IndexTableAtZero(int n) {
  const int d = Find(n, core::subkind::kIndexTable);
  const auto wire = d < 0 ? std::nullopt : WireOf(d, kZeroSensor);
  if (!wire) return false;
  const auto input = DigitalInput(*wire);
  // A zero sensor that is unwired or not answering reads as not at zero.
  return input && *input != 1;
}

// --- Dispensers ----------------------------------------------------------------------

bool Peripherals::Dispense(int n) {
  const int d = Find(n, core::subkind::kDispenser);
  if (d < 0) {
    Report("Dispenser" + core::Str(n) + " not defined");
    return false;
  }
  // The dispenser's conveyor slot holds a zero-based device field, turned into the one-based
  // conveyor number StartConveyor expects.
  const int conveyor = m_cell.SubDevices[static_cast<std::size_t>(d)].ConnDevice[kDispenserConveyor] + 1;
  // No part is dropped onto a conveyor that did not start.
  if (!StartConveyor(conveyor)) return false;
  // The result reflects only the conveyor start; the dispenser's start pulse outcome is not
  // returned.
  Pulse(d, kDispenserStart, 1, 1);
  return true;
}

bool Peripherals::DispenserBusy(int n) {
  const int d = Find(n, core::subkind::kDispenser);
  if (d < 0) {
    Report("Dispenser" + core::Str(n) + " Not Defined");
    return false;
  }
  const auto wire = WireOf(d, kDispenserFree);
  if (!wire) return false;
  const auto input = DigitalInput(*wire);
  // A free line reading 1 counts as busy; an unwired or unanswering line counts as not busy.
  return input && *input == 1;
}

// --- Gauges ------------------------------------------------------------------------------

int Peripherals::GaugeIndex(int n, GaugeKind gauge) const { return Find(n, GaugeGroup(gauge)); }

bool Peripherals::IsDigitalGauge(int n, GaugeKind gauge) const {
  const int d = GaugeIndex(n, gauge);
  if (d < 0) return false;
  // A sub-device found through the group's analog kind is digital when its stored kind is one of
  // the two digital gauge kinds.
  const std::int16_t k = m_cell.SubDevices[static_cast<std::size_t>(d)].Kind;
  return k == core::subkind::kDigitalWidthGauge || k == core::subkind::kDigitalHeightGauge;
}

// With no such gauge the reading is 0 and the stroke is kInitialStroke, so callers always get a
// number.
double Peripherals::GaugeReading(int n, GaugeKind gauge) {
  const auto* g = GaugeOf(n, gauge);
  return g ? g->Reading : 0.0;
}

double Peripherals::GaugeStroke(int n, GaugeKind gauge) {
  const auto* g = GaugeOf(n, gauge);
  return g ? g->Stroke : language::kInitialStroke;
}

void Peripherals::SetGaugeReading(int n, GaugeKind gauge, double mm) {
  if (auto* g = GaugeOf(n, gauge)) g->Reading = static_cast<float>(mm);
}

void Peripherals::SetGaugeStroke(int n, GaugeKind gauge, double mm) {
  if (auto* g = GaugeOf(n, gauge)) g->Stroke = static_cast<float>(mm);
}

// Closing works for both analog and digital gauges; only the close slot is pulsed.
bool Peripherals::CloseGauge(int n, GaugeKind gauge) {
  const std::int16_t kind = GaugeGroup(gauge);
  const int d = Find(n, kind);
  if (d < 0) {
    Report(Name(kind, n) + " not defined");
    return false;
  }
  if (Pulse(d, kGaugeClose, 1, 1)) return true;
  Report(Name(kind, n) + " close line not connected");
  return false;
}

bool Peripherals::OpenGauge(int n, GaugeKind gauge, bool report) {
  const std::int16_t kind = GaugeGroup(gauge);
  const int d = Find(n, kind);
  if (d < 0) {
    if (report) Report(Name(kind, n) + " not defined");
    return false;
  }
  // A digital gauge has no open line, so it returns false without a message even when report is
  // set.
  if (IsDigitalGauge(n, gauge)) return false;
  if (Pulse(d, kGaugeOpen, 1, 1)) return true;
  if (report) Report(Name(kind, n) + " open line not connected");
  return false;
}

double Peripherals::ReadGaugePotentiometer(int n, GaugeKind gauge) {
  const std::int16_t kind = GaugeGroup(gauge);
  const int d = Find(n, kind);
  if (d < 0) {
    Report(Name(kind, n) + " not defined");
    return kNoGaugeReading;
  }
  if (IsDigitalGauge(n, gauge)) {
    // A digital gauge has no potentiometer: a width is simulated over its range plus one, a height
    // over its stroke.
    if (gauge == GaugeKind::Width) return Simulated(GaugeRange(n, gauge) + 1);
    return Simulated(GaugeStroke(n, gauge));
  }
  const auto wire = WireOf(d, kPotentiometer);
  if (!wire) {
    Report(Name(kind, n) + " potentiometer not connected");
    return kNoGaugeReading;
  }
  // A wired potentiometer on a device that does not answer gives a simulated value rather than
  // kNoGaugeReading.
  if (const auto value = AnalogInput(*wire)) return *value;
  return Simulated(GaugeRange(n, gauge) + 1);
}

// A digital gauge's range is its stroke rounded; an analog one takes its potentiometer
// controller's range, and no gauge or no wire gives 0.
int Peripherals::GaugeRange(int n, GaugeKind gauge) {
  const int d = GaugeIndex(n, gauge);
  if (d < 0) return 0;
  if (IsDigitalGauge(n, gauge)) return static_cast<int>(core::RoundHalfEven(GaugeStroke(n, gauge)));
  const auto wire = WireOf(d, kPotentiometer);
  return wire ? ControllerRange(wire->Device) : 0;
}

// The three wires are checked in order start, read, out, and the first one missing is the one
// reported.
bool Peripherals::StartDigitalGaugeRead(int n, GaugeKind gauge) {
  const std::int16_t kind = GaugeGroup(gauge);
  const int d = Find(n, kind);
  if (d < 0) {
    Report(Name(kind, n) + " not defined");
    return false;
  }
  const auto start = WireOf(d, kDigitalStart);
  if (!start) {
    Report(Name(kind, n) + " Start not connected");
    return false;
  }
  const auto read = WireOf(d, kDigitalRead);
  if (!read) {
    Report(Name(kind, n) + " Read not connected");
    return false;
  }
  const auto out = WireOf(d, kDigitalOut);
  if (!out) {
    Report(Name(kind, n) + " Out not connected");
    return false;
  }
  // A panel pressed while the statement waits for the same gauge (or the
  // other way round) does not start a second read.
  if (m_polling) return false;
  m_polling = true;
  // Read is held high, then start is raised and dropped to give the gauge a single start edge.
  m_io.SetDeviceOutput(read->Device, read->Line, 1);
  m_io.SetDeviceOutput(start->Device, start->Line, 1);
  m_io.SetDeviceOutput(start->Device, start->Line, 0);

  core::Prompts* prompts = m_cell.Services().prompts;
  // The width gauge gets 2000 ms to raise its out line, the height gauge 10000 ms.
  const std::int64_t limit = gauge == GaugeKind::Width ? kWidthGaugeStartMs : kHeightGaugeStartMs;
  const std::int64_t began = m_clock.MonotonicMs();
  bool started = false;
  for (;;) {
    const auto input = DigitalInput(*out);
    if (!input) break;  // the device does not answer: no reading, no message here
    if (*input == 1) {
      started = true;
      break;
    }
    // On timeout the busy state is cleared before the error is shown, so the message box is not
    // shown as busy.
    if (m_clock.MonotonicMs() - began >= limit) {
      if (prompts) prompts->SetBusy(false);
      Report(kGaugeError, "");
      break;
    }
    // Events are pumped between polls so the interface keeps running, which is why the m_polling
    // guard exists.
    m_events.PumpEvents();
    m_clock.SleepMs(kGaugePollMs);
  }
  // Reached on every way out of the loop, so a later read can start again.
  m_polling = false;
  return started;
}

// Returns the 12-bit count, kGaugeNotReady while the out line is still high, or kGaugeBadFrame for
// a missing wire, a silent device or a bad word.
int Peripherals::ReadDigitalGauge(int subDevice) {
  const auto read = WireOf(subDevice, kDigitalRead);
  const auto out = WireOf(subDevice, kDigitalOut);
  if (!read || !out) return kGaugeBadFrame;
  const auto input = DigitalInput(*out);
  // A gauge whose device does not answer gives no count: taking 0 would make
  // a full-stroke reading (or a zero stroke) out of nothing.
  if (!input) return kGaugeBadFrame;
  if (*input == 1) return kGaugeNotReady;
  const auto w = static_cast<std::uint16_t>(m_io.ReadGaugeValue(out->Device, read->Line, out->Line));
  // A port that failed during the value read leaves nothing to trust, as in InputsOf.
  if (!m_io.IsOnline()) return kGaugeBadFrame;
  constexpr std::uint16_t kFrame = 0xA000;
  // A word with every bit of the frame mask set gives its low 12 bits as the count; any other word
  // is a bad frame.
  if ((w & kFrame) == kFrame) return w & 0x0FFF;
  return kGaugeBadFrame;
}

// --- Sensors ---------------------------------------------------------------------------

int Peripherals::AnalogSensorRange(int n) {
  // With no sensor or no wire, the wider 0..4095 range is assumed.
  const int d = Find(n, core::subkind::kAnalogSensor);
  const auto wire = d < 0 ? std::nullopt : WireOf(d, kSensor);
  return wire ? ControllerRange(wire->Device) : 4095;
}

int Peripherals::ReadDigitalSensor(int n) {
  // A sensor the debugger forces reads its forced value.
  if (const auto it = m_tables.ForcedDigitalSensors.find(n); it != m_tables.ForcedDigitalSensors.end())
    return it->second;
  const int d = Find(n, core::subkind::kDigitalSensor);
  const auto wire = d < 0 ? std::nullopt : WireOf(d, kSensor);
  // An undefined, unwired or silent digital sensor reads 1.
  if (!wire) return 1;
  return DigitalInput(*wire).value_or(1);
}

int Peripherals::ReadAnalogSensor(int n) {
  if (const auto it = m_tables.ForcedAnalogSensors.find(n); it != m_tables.ForcedAnalogSensors.end())
    return it->second;
  const int d = Find(n, core::subkind::kAnalogSensor);
  const auto wire = d < 0 ? std::nullopt : WireOf(d, kSensor);
  // An unwired analog sensor reads 0, while a wired one on a silent device reads a simulated value
  // over its range plus one.
  if (!wire) return 0;
  if (const auto value = AnalogInput(*wire)) return *value;
  return Simulated(AnalogSensorRange(n) + 1);
}

// --- The whole cell ------------------------------------------------------------------

void Peripherals::HaltAll() {
  // Sub-devices are numbered per kind in list order, so counting while walking the list rebuilds
  // each one's number.
  int conveyors = 0;
  int tables = 0;
  int widths = 0;
  int heights = 0;
  for (const core::SubDevice& d : m_cell.SubDevices) {
    switch (d.Kind) {
      case core::subkind::kConveyor: HaltConveyor(++conveyors, false); break;
      case core::subkind::kIndexTable:
        // The position is reset directly and HaltLine called with report off, so halting all shows
        // no messages.
        if (auto* t = TableOf(++tables)) t->Position = -1.0F;
        HaltLine(tables, core::subkind::kIndexTable, false);
        break;
      case core::subkind::kAnalogWidthGauge: OpenGauge(++widths, GaugeKind::Width, false); break;
      // Digital gauges are only counted, never opened, so the analog gauges after them in the list
      // keep their right numbers.
      case core::subkind::kDigitalWidthGauge: ++widths; break;
      case core::subkind::kAnalogHeightGauge: OpenGauge(++heights, GaugeKind::Height, false); break;
      case core::subkind::kDigitalHeightGauge: ++heights; break;
      default: break;
    }
  }
}

}  // namespace teska::session
