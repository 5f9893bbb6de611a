// The physical side of the simulated cell: the conveyors, index tables,
// dispensers, gauges and sensors of the cell definition, wired behind the
// simulated modules' lines, and the traffic the controllers see on those
// lines. Time comes from the program's clock only (its seconds since
// midnight, as the run's waits), so a run on a simulated clock behaves the
// same every time.
//
// How the peripherals behave (one rule each, kept simple):
// - A conveyor moves 1/10.9 mm per pulse on Increment; a rising edge on Start
//   runs it at 18 mm/s until a rising edge on Stop. Its serial latch takes
//   27,255 (run), 27,254 (stop) and 27,hi,lo (move hi*256+lo pulses at 18 mm/s).
// - Parts: a conveyor with a dispenser mounted on it carries the parts that
//   dispenser puts at its start (belt position 0); one without is fed by hand,
//   a part every 150 mm of belt. A part is 50 mm long and falls off at 1400 mm.
// - Digital sensor k (counted in its kind) watches conveyor ((k-1) mod C) + 1 of
//   the C conveyors, at 200 mm * (1 + (k-1) div C) from the belt's start, and
//   reads 1 while a part is in front of it; with no conveyor it reads 0.
// - An index table turns one step (1/8 degree) per Increment pulse. A rising
//   edge on Start makes it run forward at 30 degrees/s to its zero mark, where
//   it stops (a homing run); Stop halts it. Its serial latch is the conveyor's,
//   a move being hi*256+lo steps at 120 steps/s, backwards when bit 7 of hi is
//   set. The zero sensor reads 0 at the zero mark and 1 elsewhere.
// - A dispenser's Start puts a part on its conveyor (unless the last one
//   still lies within a part's length of the start) and makes its Free input
//   read 1 for 1.5 s; a Start while it is busy is ignored.
// - An analog gauge closes on the next part (from a repeating list of part
//   sizes) at a rising edge on Close/Down and opens at one on Open/Up; its
//   potentiometer reads size / 95 mm of the input's range when closed and the
//   whole range when open (range 255 on a Corvin, 4095 on an Osprane).
// - A digital gauge starts measuring the next part at a rising edge on Start:
//   Out reads 1 for 0.3 s, then 0; each rising edge on Read after that puts the
//   next bit of the frame 0xA000 | count (most significant first, 16 bits then
//   8 clocks of 0) on input line 0 of the Read line's device, count being what
//   an uncalibrated 95 mm gauge counts at 0.0503 mm per count.
// - An analog sensor reads half its range unless a test sets its value.
// An input line or analog input set by hand on the controller (a test bench)
// keeps its value: the peripherals drive only the others.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#include "hardware/SimulatedControllers.h"

namespace teska::core {
class Clock;
class Workcell;
struct SubDevice;
}  // namespace teska::core

namespace teska::hardware {

class SimulatedUsbModules;

namespace simcell {
inline constexpr double kPulsesPerMm = 10.9;
inline constexpr double kConveyorSpeed = 18.0;  // mm/s
inline constexpr double kBeltLength = 1400.0;
inline constexpr double kPartLength = 50.0;
inline constexpr double kHandFedPitch = 150.0;
inline constexpr double kSensorSpacing = 200.0;
inline constexpr int kTableSteps = 2880;            // 8 per degree
inline constexpr double kTableHomingSpeed = 240.0;  // steps/s
inline constexpr double kTableLatchSpeed = 120.0;   // steps/s
inline constexpr double kDispenseSeconds = 1.5;
inline constexpr double kGaugeMeasureSeconds = 0.3;
inline constexpr double kGaugeStroke = 95.0;  // mm
inline constexpr double kGaugeCountMm = 0.0503;
inline constexpr std::uint8_t kLatchEscape = 27;
inline constexpr std::uint8_t kLatchRun = 255;
inline constexpr std::uint8_t kLatchStop = 254;
}  // namespace simcell

// What one module's controller has seen on its lines. A level that goes back
// at the same simulated instant it was set (a Corvin pulse, a gauge clock) is
// a pulse, not two changes.
struct LineTraffic {
  std::array<std::int64_t, 8> Pulses{};
  std::array<std::int64_t, 8> Changes{};
  std::int64_t InputReads = 0;
  // The serial-latch bytes handed to the module, in order.
  std::vector<std::uint8_t> LatchBytes;
};

// The traffic of one device of the cell (index into Devices).
struct DeviceTraffic {
  int Device = 0;
  const LineTraffic* Traffic = nullptr;
};

class SimulatedCell : public LineListener {
 public:
  struct Peripheral {
    std::int16_t Kind = 0;
    double Travel = 0.0;  // conveyor: mm of belt moved
    double Steps = 0.0;   // index table: 0 <= steps < 2880
    bool Running = false;
    double MoveLeft = 0.0;      // serial-latch move still to go (mm, or signed steps)
    std::vector<double> Parts;  // conveyor: Travel at which each part was put on
    double BusyUntil = -std::numeric_limits<double>::infinity();
    int Count = 0;  // gauges: parts measured; dispensers: parts put on the belt
    bool Closed = false;
    std::uint16_t Frame = 0;
    int FrameBit = 0;
    bool Clocking = false;
    bool DataBit = false;
    int AnalogValue = -1;  // analog sensor: -1 reads half the range
    std::vector<std::uint8_t> LatchFrame;
  };

  SimulatedCell(SimulatedUsbModules& modules, const core::Clock& clock);
  ~SimulatedCell() override;
  SimulatedCell(const SimulatedCell&) = delete;
  SimulatedCell& operator=(const SimulatedCell&) = delete;

  // The cell whose sub-device wiring is looked up at every event, so a change
  // of the wiring takes effect at once.
  void Attach(const core::Workcell& cell) { m_cell = &cell; }

  // --- LineListener ---
  void OutputChanged(int module, int line, bool on) override;
  void OutputPulsed(int module, int line, int count) override;
  void InputsSampled(int module, bool digital) override;
  // A serial-latch byte the I/O layer hands to a device's module.
  void SerialLatchWritten(std::int16_t device, int line, std::uint8_t value);

  // --- Observation (sub-device index into SubDevices) ---
  // Brings every peripheral up to the clock's time.
  void Update();
  // The state of a sub-device, or null when there is none at the index.
  const Peripheral* At(int subDevice);
  double ConveyorTravel(int subDevice);
  double IndexTableDegrees(int subDevice);
  bool DigitalSensorOn(int subDevice);
  // The traffic of a module (by index in SimulatedUsbModules).
  const LineTraffic& Traffic(int module) const;
  // The traffic by device, in device order, one entry per module reached
  // (the first device on its address); valid until more traffic is recorded.
  std::vector<DeviceTraffic> TrafficByDevice() const;
  void ClearTraffic();
  // The module that a device's lines are on, or -1.
  int ModuleOfDevice(int device) const;

  // --- Settings ---
  // The sizes (mm) of the parts the gauges meet, in turn.
  void SetPartSizes(std::vector<double> sizes) { m_partSizes = std::move(sizes); }
  void SetAnalogSensorValue(int subDevice, int raw);

 private:
  double Now() const;
  void Sync();
  void Advance(double now);
  // The module a connection slot is wired to, or -1.
  int ModuleOfSlot(const core::SubDevice& d, int slot) const;
  bool IsOutputSlot(std::int16_t kind, int slot) const;
  void Rising(int index, int slot, int count, double now);
  void LatchByte(int index, std::uint8_t value);
  void DriveInputs(int module, double now);
  bool SensorSees(int index);
  int AnalogRange(int module) const;
  double PartSize(int n) const;
  LineTraffic& TrafficAt(int module);

  SimulatedUsbModules& m_modules;
  const core::Clock& m_clock;
  const core::Workcell* m_cell = nullptr;
  std::vector<Peripheral> m_state;
  std::vector<LineTraffic> m_traffic;
  // Per module and line: when a change was made that a change back at the
  // same instant would make a pulse (NaN: none).
  std::vector<std::array<double, 8>> m_pendingChange;
  // Per module: the input lines the cell drove at its last look.
  std::vector<std::uint8_t> m_driven;
  double m_last = 0.0;
  bool m_started = false;
  mutable double m_lastClock = 0.0;
  mutable double m_days = 0.0;
  std::vector<double> m_partSizes = {40.0, 40.4, 39.7, 40.2, 39.9};
};

}  // namespace teska::hardware
