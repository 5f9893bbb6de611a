// A peripheral panel without its window: one frame per connection slot with a
// device list and a line list, edited in place with a working copy that
// "Cancel" restores; the live field of the wired input; and the buttons that
// try the peripheral (start, stop, increment, zero, dispense, gauge,
// calibrate) through the peripheral operations.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/Workcell.h"

namespace teska::core {
class Clock;
class EventPump;
}  // namespace teska::core

namespace teska::cell {

enum class LineKind { LatchedOutput, DigitalOutput, AnalogInput, DigitalInput };

// Lines a device offers, by the controller kind it reports.
struct DeviceLineCounts {
  std::int16_t LatchedOutputs = 8;
  std::int16_t DigitalOutputs = 8;
  std::int16_t AnalogInputs = 2;
  std::int16_t DigitalInputs = 8;
  std::int16_t Of(LineKind kind) const;
};
DeviceLineCounts LineCountsOfReportedKind(std::int16_t reportedKind);
// The controller kind a device of this kind reports once it answers.
std::int16_t ExpectedReportedKind(std::int16_t deviceKind);

struct PanelFrame {
  int Slot = 0;
  std::string Caption;    // "Start Connected To:"
  std::string LineLabel;  // "Digital Output"
  LineKind Lines = LineKind::DigitalOutput;
  bool ConveyorChoice = false;  // the dispenser's "Mounted on:" list
  bool Serial = false;          // a Corvin cannot drive the serial latch
};

enum class GaugeKind { Width, Height };

// One look at a digital gauge's lines while the panel waits for its value.
struct DigitalGaugeSample {
  enum class State {
    NotAnswering,  // the Out device does not answer: waiting ends
    OutOn,         // the gauge still signals Out: keep waiting
    BadFrame,      // the clocked-in word is no value: keep waiting
    Count,         // Value holds the count
  };
  State What = State::NotAnswering;
  int Value = 0;
};

// What the panels' buttons and live fields ask of the cell. n is the
// sub-device's number within its kind (width gauges analog and digital
// counted together, height gauges likewise); the operations show their own
// "Execution" messages.
class PanelOperations {
 public:
  virtual ~PanelOperations() = default;
  virtual bool StartConveyor(int n) = 0;
  virtual bool HaltConveyor(int n, bool report) = 0;
  virtual bool MoveConveyor(int n, double mm) = 0;
  virtual bool StartIndexTable(int n) = 0;
  virtual bool HaltIndexTable(int n) = 0;
  virtual bool TurnIndexTable(int n, double degrees, bool absolute) = 0;
  virtual bool HomeIndexTable(int n) = 0;
  virtual bool Dispense(int n) = 0;
  virtual bool CloseGauge(int n, GaugeKind gauge) = 0;
  virtual bool OpenGauge(int n, GaugeKind gauge, bool report) = 0;
  // 9999 when there is nothing to read (a message has been shown).
  virtual double ReadGaugePotentiometer(int n, GaugeKind gauge) = 0;
  virtual bool StartDigitalGaugeRead(int n, GaugeKind gauge) = 0;
  virtual DigitalGaugeSample SampleDigitalGauge(int subDevice) = 0;
  virtual double GaugeStroke(int n, GaugeKind gauge) = 0;
  virtual double GaugeReading(int n, GaugeKind gauge) = 0;
  virtual void SetGaugeStroke(int n, GaugeKind gauge, double mm) = 0;
  virtual void SetGaugeReading(int n, GaugeKind gauge, double mm) = 0;
  // An input line (0/1) or an analog input of a device whose status says it
  // answers (entry 22 non-zero); nullopt otherwise.
  virtual std::optional<int> ReadInput(int device, int line) = 0;
  virtual std::optional<int> ReadAnalog(int device, int line) = 0;
};

// The buttons a panel shows, by its kind.
enum class PanelButton { Start, Stop, Increment, Zero, Dispense, Gauge, Calibrate };

// What a button did: the frame whose device list takes the focus after a
// failure, and the texts of the "Result" and "Stroke" boxes when they changed.
struct PanelOutcome {
  bool Done = false;
  int FocusFrame = -1;
  std::optional<std::string> Result;
  std::optional<std::string> Stroke;
};

inline constexpr double kNoGaugeValue = 9999.0;
inline constexpr double kMmPerGaugeCount = 0.0503;

class SubDevicePanel {
 public:
  // reportedKind gives the controller kind a device index reports (status
  // entry 20), or nullopt while it has not reported one.
  using ReportedKind = std::function<std::optional<std::int16_t>(int deviceIndex)>;

  SubDevicePanel(core::Workcell& cell, int index, ReportedKind reportedKind = {});

  // The peripheral operations, clock and event pump the buttons use; a panel
  // without them only edits the wiring.
  void Connect(PanelOperations& operations, core::Clock& clock, core::EventPump& events);

  std::string Caption() const { return m_caption; }
  // The number the panel's buttons drive: the sub-device's own number within
  // its kind, whatever its caption ends in (Conveyor 100 is conveyor 100).
  int Number() const { return m_number; }
  std::int16_t Kind() const { return Record().Kind; }
  const std::vector<PanelFrame>& Frames() const { return m_frames; }

  // "Not Connected" followed by every used device (or the conveyors for the
  // dispenser's "Mounted on:" frame).
  std::vector<std::string> DeviceList(const PanelFrame& frame) const;
  int SelectedDevice(const PanelFrame& frame) const;
  void ChooseDevice(const PanelFrame& frame, int listIndex);

  // "1".."n" for the chosen device's lines of the frame's kind.
  std::vector<std::string> LineList(const PanelFrame& frame) const;
  bool LineListEnabled(const PanelFrame& frame) const;
  // The line shown: the stored one, or line 1 when the stored line is beyond
  // the device's count (shown only; the record keeps it until a line is chosen).
  int SelectedLine(const PanelFrame& frame) const;
  void ChooseLine(const PanelFrame& frame, int listIndex);

  // The checks a digital gauge panel runs before "OK", "Calibrate" and "Gauge":
  // the first failing message, or empty when the wiring is usable.
  std::string DigitalGaugeCheck() const;
  // "OK": false (with the message shown) when a digital gauge fails its checks.
  bool Ok();
  // "Cancel": every slot back to what it was when the panel opened.
  void Cancel();

  // --- Buttons and live fields ---
  std::vector<PanelButton> Buttons() const;
  // The frame whose input the live field shows, or -1 when the panel has none.
  int LiveFrame() const;
  // "ON", "OFF", the analog value, or "Not Connected".
  std::string LiveText();
  // The digital gauge's "Stroke" and "Result" boxes as the panel opens: the
  // stored stroke and reading, one decimal.
  bool HasStrokeField() const;
  bool HasResultField() const;
  std::string StoredStroke();
  std::string StoredReading();
  // Runs a button. Increment asks its distance first. While a button waits
  // (a gauge closing, a digital gauge read) the events go on and a second
  // press does nothing.
  PanelOutcome Press(PanelButton button);
  bool Busy() const { return m_busy; }

 private:
  core::SubDevice& Record() { return m_cell->SubDevices[static_cast<std::size_t>(m_index)]; }
  const core::SubDevice& Record() const { return m_cell->SubDevices[static_cast<std::size_t>(m_index)]; }
  std::vector<int> UsedDevices() const;
  std::vector<int> Conveyors() const;
  DeviceLineCounts CountsOf(int deviceIndex) const;
  int LineCount(const PanelFrame& frame) const;
  core::Prompts* Prompts() const { return m_cell->Services().prompts; }
  GaugeKind Gauge() const;
  bool DigitalGauge() const;
  PanelOutcome Increment();
  PanelOutcome AnalogGauge();
  PanelOutcome DigitalGaugeRead(bool calibrate);
  // Lets the events run for ms on the panel's clock.
  void WaitMs(int ms);

  core::Workcell* m_cell;
  PanelOperations* m_ops = nullptr;
  core::Clock* m_clock = nullptr;
  core::EventPump* m_events = nullptr;
  bool m_busy = false;
  int m_number = 0;
  int m_index;
  ReportedKind m_reportedKind;
  core::SubDevice m_copy;
  std::string m_caption;
  std::vector<PanelFrame> m_frames;
};

}  // namespace teska::cell
