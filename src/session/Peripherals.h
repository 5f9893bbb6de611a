// The peripheral operations: conveyors, index tables, dispensers, gauges and
// sensors driven and read through the I/O lines their sub-devices are wired
// to. The TESKA statements and the peripheral panels both use them; each takes
// the sub-device's number n within its kind (width gauges analog and digital
// counted together, height gauges likewise). Connection failures are shown in
// message boxes titled "Execution"; readings of devices that do not answer are
// simulated from one random source.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>

#include "hardware/IoLayer.h"

namespace teska::core {
class Clock;
class EventPump;
class RandomSource;
class Workcell;
}  // namespace teska::core
namespace teska::language {
struct RunTables;
struct GaugeEntry;
struct IndexTableEntry;
}  // namespace teska::language

namespace teska::session {

enum class GaugeKind { Width, Height };

// What MoveConveyor did.
enum class ConveyorMove {
  Failed,   // a message has been shown
  Done,     // the pulses have been given
  Latched,  // the serial latch was told the distance; the conveyor is still moving
};

// Whether a device's status can be read without the read being a port fault:
// an arm on the register bus needs a module at its address, a CNC machine
// answers through its driver.
bool ChannelReachable(const hardware::IoLayer& io, std::int16_t device);

// The digital gauge arithmetic, in millimetres.
inline constexpr double kMmPerGaugeCount = 0.0503;
double WidthFromCount(double stroke, int count);
double HeightFromCount(double stroke, int count);
double StrokeFromCount(int count);

// ReadDigitalGauge's answers that are no count.
inline constexpr int kGaugeBadFrame = 998;
inline constexpr int kGaugeNotReady = 999;
// ReadGaugePotentiometer's answer when there is nothing to read.
inline constexpr double kNoGaugeReading = 9999.0;

class Peripherals {
 public:
  Peripherals(core::Workcell& cell, hardware::IoLayer& io, language::RunTables& tables, core::Clock& clock,
              core::EventPump& events, core::RandomSource& random);

  // --- Conveyors ---
  bool StartConveyor(int n);
  bool HaltConveyor(int n, bool report);
  ConveyorMove MoveConveyor(int n, double mm);

  // --- Index tables ---
  bool StartIndexTable(int n);
  bool HaltIndexTable(int n);
  // Seconds the caller waits for the turn (0 after pulses), or nullopt when
  // it failed.
  std::optional<int> TurnIndexTable(int n, double degrees, bool absolute);
  // True when the table was started toward its zero; false when it stood at 0
  // already or could not be started.
  bool HomeIndexTable(int n);
  bool IndexTableAtZero(int n);
  // Degrees, or -1 when unknown.
  double IndexTablePosition(int n);

  // --- Dispensers ---
  bool Dispense(int n);
  bool DispenserBusy(int n);

  // --- Gauges ---
  bool CloseGauge(int n, GaugeKind gauge);
  bool OpenGauge(int n, GaugeKind gauge, bool report);
  double ReadGaugePotentiometer(int n, GaugeKind gauge);
  int GaugeRange(int n, GaugeKind gauge);
  // Starts a digital gauge and waits (letting other events run) until it
  // signals Out: at most 2 s for a width gauge, 10 s for a height gauge.
  bool StartDigitalGaugeRead(int n, GaugeKind gauge);
  // The count of a digital gauge (its sub-device index), or kGaugeBadFrame,
  // or kGaugeNotReady while Out is still on.
  int ReadDigitalGauge(int subDevice);
  // True when sub-device n of the gauge kind is a digital gauge.
  bool IsDigitalGauge(int n, GaugeKind gauge) const;
  // The sub-device index of gauge n, or -1.
  int GaugeIndex(int n, GaugeKind gauge) const;
  // The gauge's last reading and stroke (95 until calibrated).
  double GaugeReading(int n, GaugeKind gauge);
  double GaugeStroke(int n, GaugeKind gauge);
  void SetGaugeReading(int n, GaugeKind gauge, double mm);
  void SetGaugeStroke(int n, GaugeKind gauge, double mm);

  // --- Sensors ---
  int AnalogSensorRange(int n);
  int ReadDigitalSensor(int n);
  int ReadAnalogSensor(int n);

  // End and start of a run: every conveyor and index table halted and every
  // analog gauge opened, without messages.
  void HaltAll();

  // The text of the last message an operation showed; cleared by the call.
  std::string TakeLastMessage();

  // Told every byte written to a serial latch (device index, latch line,
  // byte); the I/O layer keeps only the last one of each line.
  using LatchObserver = std::function<void(std::int16_t device, int line, std::uint8_t value)>;
  void SetLatchObserver(LatchObserver observer) { m_latchObserver = std::move(observer); }

 private:
  struct Wire {
    std::int16_t Device;
    int Line;
  };

  int Find(int n, std::int16_t subKind) const;
  std::optional<Wire> WireOf(int subDevice, int slot) const;
  // The device's status when it answers (entry 22 is 1).
  std::optional<hardware::RobotStatus> Answering(std::int16_t device);
  std::optional<hardware::DeviceInputs> InputsOf(std::int16_t device);
  // One input line of a device that answers (digital 0/1, analog its value).
  std::optional<int> DigitalInput(const Wire& wire);
  std::optional<int> AnalogInput(const Wire& wire);
  int ControllerRange(std::int16_t device);
  bool Pulse(int subDevice, int slot, std::int16_t count, std::int16_t width);
  bool Latch(int subDevice, std::initializer_list<std::uint8_t> bytes);
  void Report(const std::string& text, const char* title = "Execution");
  bool StartLine(int n, std::int16_t subKind);
  bool HaltLine(int n, std::int16_t subKind, bool report);
  std::string Name(std::int16_t subKind, int n) const;
  int Simulated(double scale);
  language::GaugeEntry* GaugeOf(int n, GaugeKind gauge);
  language::IndexTableEntry* TableOf(int n);

  core::Workcell& m_cell;
  hardware::IoLayer& m_io;
  language::RunTables& m_tables;
  core::Clock& m_clock;
  core::EventPump& m_events;
  core::RandomSource& m_random;
  std::string m_lastMessage;
  LatchObserver m_latchObserver;
  bool m_polling = false;
};

}  // namespace teska::session
