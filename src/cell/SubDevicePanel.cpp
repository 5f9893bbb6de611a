/*
 * Backs the peripheral panel for one sub-device of a workcell, editing the workcell's SubDevices
 * record in place. The constructor snapshots that record for Cancel, builds the frames for the
 * record's kind and counts the sub-device's number within its kind. Each frame reads and writes
 * one slot of ConnDevice and ConnLine through the device list and line list methods. The number of
 * lines offered comes from the device's reported controller kind, or from its own kind before it
 * reports. Buttons and the live field work only after Connect supplies the operations, clock and
 * event pump; Press runs one button at a time.
 */
#include "cell/SubDevicePanel.h"

#include <algorithm>
#include <cmath>

#include "core/Clock.h"
#include "core/EventPump.h"
#include "core/Numbers.h"
#include "core/Prompts.h"

namespace teska::cell {
namespace {

namespace sub = core::subkind;

// Frame positions equal their slots in every list here, so ConnDevice[Slot] and ConnLine[Slot]
// line up with the frame order.
std::vector<PanelFrame> FramesOf(std::int16_t k) {
  // Conveyors and index tables share this frame; Serial makes the device list and ChooseDevice
  // refuse a Corvin here.
  const PanelFrame serial{3, "Serial Connected To:", "Latched Output", LineKind::LatchedOutput, false, true};
  switch (k) {
    case sub::kConveyor:
      return {{0, "Start Connected To:", "Digital Output", LineKind::DigitalOutput},
              {1, "Stop Connected To:", "Digital Output", LineKind::DigitalOutput},
              {2, "Increment Connected To:", "Digital Output", LineKind::DigitalOutput},
              serial};
    case sub::kIndexTable:
      return {{0, "Start Connected To:", "Digital Output", LineKind::DigitalOutput},
              {1, "Stop Connected To:", "Digital Output", LineKind::DigitalOutput},
              {2, "Increment Connected To:", "Digital Output", LineKind::DigitalOutput},
              serial,
              {4, "Output of Zero Sensor Connected To:", "Digital Input", LineKind::DigitalInput}};
    case sub::kDispenser:
      return {{0, "Start Connected To:", "Digital Output", LineKind::DigitalOutput},
              {1, "Free Connected To:", "Digital Input", LineKind::DigitalInput},
              {2, "Mounted on:", "", LineKind::DigitalOutput, true}};
    case sub::kAnalogWidthGauge:
      return {{0, "Open Connected To:", "Digital Output", LineKind::DigitalOutput},
              {1, "Close Connected To:", "Digital Output", LineKind::DigitalOutput},
              {2, "Potentiometer Connected To:", "Analog Input", LineKind::AnalogInput}};
    case sub::kAnalogHeightGauge:
      return {{0, "Up Connected To:", "Digital Output", LineKind::DigitalOutput},
              {1, "Down Connected To:", "Digital Output", LineKind::DigitalOutput},
              {2, "Potentiometer Connected To:", "Analog Input", LineKind::AnalogInput}};
    case sub::kDigitalWidthGauge:
    case sub::kDigitalHeightGauge:
      return {{0, "Start Connected To:", "Digital Output", LineKind::DigitalOutput},
              {1, "Read Connected To:", "Digital Output", LineKind::DigitalOutput},
              {2, "Out Connected To:", "Digital Input", LineKind::DigitalInput}};
    case sub::kDigitalSensor: return {{0, "Output Connected To:", "Digital Input", LineKind::DigitalInput}};
    case sub::kAnalogSensor: return {{0, "Output Connected To:", "Analog Input", LineKind::AnalogInput}};
    // Any other kind gets no frames, so its panel edits no wiring.
    default: return {};
  }
}

}  // namespace

std::int16_t DeviceLineCounts::Of(LineKind kind) const {
  switch (kind) {
    case LineKind::LatchedOutput: return LatchedOutputs;
    case LineKind::DigitalOutput: return DigitalOutputs;
    case LineKind::AnalogInput: return AnalogInputs;
    case LineKind::DigitalInput: return DigitalInputs;
  }
  // Reached only for a value outside the four enumerators.
  return 0;
}

DeviceLineCounts LineCountsOfReportedKind(std::int16_t reported) {
  switch (reported) {
    case 2:
    case 258:
    case 514:
    case 770: return {8, 8, 4, 8};
    case 9:
    case 10: return {8, 8, 0, 8};
    case 11:
    case 267: return {16, 16, 8, 16};
    // Reported kinds not listed get the same counts as a default-built DeviceLineCounts.
    default: return {8, 8, 2, 8};
  }
}

// Device kinds other than the four listed pass through unchanged, so LineCountsOfReportedKind
// gives them its default counts unless the value matches a listed case.
std::int16_t ExpectedReportedKind(std::int16_t deviceKind) {
  switch (deviceKind) {
    case core::kind::kCorvin: return 2;
    case core::kind::kQuarnMill: return 9;
    case core::kind::kQuarnLathe: return 10;
    case core::kind::kExpander: return 11;
    default: return deviceKind;  // Osprane and the others offer the default lines
  }
}

SubDevicePanel::SubDevicePanel(core::Workcell& cell, int index, ReportedKind reportedKind)
    : m_cell(&cell), m_index(index), m_reportedKind(std::move(reportedKind)) {
  // The snapshot is taken once, so Cancel undoes every edit made while the panel is open.
  m_copy = Record();
  m_caption = cell.SubDeviceName(index);
  m_frames = FramesOf(Record().Kind);
  // The number within the kind, counted as the caption counts it.
  const std::int16_t group = core::SubDeviceCountGroup(Record().Kind);
  // The count includes this sub-device itself, so m_number starts at 1. For example, with
  // sub-devices [conveyor, sensor, conveyor], the panel at index 2 gets m_number 2.
  for (int i = 0; i <= index; ++i) {
    const std::int16_t k = cell.SubDevices[static_cast<std::size_t>(i)].Kind;
    if (k != sub::kFree && core::SubDeviceCountGroup(k) == group) ++m_number;
  }
}

void SubDevicePanel::Connect(PanelOperations& operations, core::Clock& clock, core::EventPump& events) {
  m_ops = &operations;
  m_clock = &clock;
  m_events = &events;
}

// Indices come in ascending order, and the device at used[i] shows at list position i + 1, after
// "Not Connected".
std::vector<int> SubDevicePanel::UsedDevices() const {
  std::vector<int> used;
  for (std::size_t i = 0; i < m_cell->Devices.size(); ++i)
    if (m_cell->Devices[i].Kind != core::kind::kFree) used.push_back(static_cast<int>(i));
  return used;
}

// A dispenser's "Mounted on:" slot stores a position in this list (0-based), not a device index
// plus one.
std::vector<int> SubDevicePanel::Conveyors() const {
  std::vector<int> conveyors;
  for (std::size_t i = 0; i < m_cell->SubDevices.size(); ++i)
    if (m_cell->SubDevices[i].Kind == sub::kConveyor) conveyors.push_back(static_cast<int>(i));
  return conveyors;
}

std::vector<std::string> SubDevicePanel::DeviceList(const PanelFrame& frame) const {
  std::vector<std::string> list;
  // The conveyor list has no "Not Connected" entry, so list index and stored value coincide.
  if (frame.ConveyorChoice) {
    for (int c : Conveyors()) list.push_back(m_cell->SubDeviceName(c));
    return list;
  }
  list.emplace_back("Not Connected");
  for (int d : UsedDevices()) {
    const auto& e = m_cell->Devices[static_cast<std::size_t>(d)];
    // A Corvin keeps its place on a serial frame, shown as a placeholder, so list positions still
    // match UsedDevices.
    list.push_back(frame.Serial && e.Kind == core::kind::kCorvin ? "(Corvin not available)" : e.Name);
  }
  return list;
}

int SubDevicePanel::SelectedDevice(const PanelFrame& frame) const {
  const std::int16_t stored = Record().ConnDevice[static_cast<std::size_t>(frame.Slot)];
  if (frame.ConveyorChoice) return stored;  // the conveyor's number is its list index
  const auto used = UsedDevices();
  // The stored value is the device index + 1. With used = [0, 2], a stored 3 matches i = 1 and
  // gives list index 2. A stored device that is now free, or a stored 0, shows as "Not Connected".
  for (std::size_t i = 0; i < used.size(); ++i)
    if (used[i] + 1 == stored) return static_cast<int>(i) + 1;
  return 0;
}

void SubDevicePanel::ChooseDevice(const PanelFrame& frame, int listIndex) {
  auto& conn = Record().ConnDevice[static_cast<std::size_t>(frame.Slot)];
  if (frame.ConveyorChoice) {
    // An out-of-range pick leaves the stored conveyor unchanged.
    if (listIndex >= 0 && listIndex < static_cast<int>(Conveyors().size()))
      conn = static_cast<std::int16_t>(listIndex);
    return;
  }
  const auto used = UsedDevices();
  // Index 0 ("Not Connected") and any index past the list disconnect the slot.
  if (listIndex <= 0 || listIndex > static_cast<int>(used.size())) {
    conn = 0;
    return;
  }
  int device = used[static_cast<std::size_t>(listIndex - 1)];
  if (frame.Serial && m_cell->Devices[static_cast<std::size_t>(device)].Kind == core::kind::kCorvin) {
    // The choice moves on to the next device, or back to "Not Connected".
    if (listIndex >= static_cast<int>(used.size())) {
      conn = 0;
      return;
    }
    // Picking a Corvin on the serial frame selects the next list entry instead. At the last entry
    // the slot is disconnected instead.
    ChooseDevice(frame, listIndex + 1);
    return;
  }
  // The stored value is the device index + 1, so 0 keeps meaning "Not Connected".
  conn = static_cast<std::int16_t>(device + 1);
  // A device that has reported its controller shows exactly its lines: a stored
  // line it does not have becomes the line 1 the list shows. Against a device
  // that has not reported, the stored line is kept until a line is chosen.
  auto& line = Record().ConnLine[static_cast<std::size_t>(frame.Slot)];
  // LineCount is taken after conn is set, so the bound is the newly chosen device's count.
  if (m_reportedKind && m_reportedKind(device) && line >= LineCount(frame)) line = 0;
}

DeviceLineCounts SubDevicePanel::CountsOf(int deviceIndex) const {
  std::optional<std::int16_t> reported;
  if (m_reportedKind) reported = m_reportedKind(deviceIndex);
  // A device that has not reported its controller yet offers the lines of its own kind.
  if (!reported) reported = ExpectedReportedKind(m_cell->Devices[static_cast<std::size_t>(deviceIndex)].Kind);
  return LineCountsOfReportedKind(*reported);
}

int SubDevicePanel::LineCount(const PanelFrame& frame) const {
  // Conveyor frames and unconnected slots offer no lines, which disables the line list.
  if (frame.ConveyorChoice || !m_cell->IsConnected(m_index, frame.Slot)) return 0;
  // Converts the stored device index + 1 back to a device index.
  const int device = Record().ConnDevice[static_cast<std::size_t>(frame.Slot)] - 1;
  return CountsOf(device).Of(frame.Lines);
}

std::vector<std::string> SubDevicePanel::LineList(const PanelFrame& frame) const {
  std::vector<std::string> lines;
  for (int i = 1; i <= LineCount(frame); ++i) lines.push_back(std::to_string(i));
  return lines;
}

bool SubDevicePanel::LineListEnabled(const PanelFrame& frame) const { return LineCount(frame) > 0; }

int SubDevicePanel::SelectedLine(const PanelFrame& frame) const {
  const int count = LineCount(frame);
  const int stored = Record().ConnLine[static_cast<std::size_t>(frame.Slot)];
  return stored >= 0 && stored < count ? stored : 0;
}

void SubDevicePanel::ChooseLine(const PanelFrame& frame, int listIndex) {
  // Out-of-range picks are ignored and the stored line stays.
  if (listIndex < 0 || listIndex >= LineCount(frame)) return;
  Record().ConnLine[static_cast<std::size_t>(frame.Slot)] = static_cast<std::int16_t>(listIndex);
}

std::string SubDevicePanel::DigitalGaugeCheck() const {
  const auto& r = Record();
  if (r.Kind != sub::kDigitalWidthGauge && r.Kind != sub::kDigitalHeightGauge) return {};
  // Slot 0 is Start, 1 is Read and 2 is Out. The checks run in this order and only the first
  // failure is reported.
  if (!m_cell->IsConnected(m_index, 0)) return "Start must be connected";
  if (!m_cell->IsConnected(m_index, 1)) return "Read must be connected";
  if (!m_cell->IsConnected(m_index, 2)) return "Out must be connected";
  // Start and Read may share a device only on different lines.
  if (r.ConnDevice[0] == r.ConnDevice[1] && r.ConnLine[0] == r.ConnLine[1]) {
    return "Start and Read must be connected to different outputs";
  }
  if (r.ConnDevice[1] != r.ConnDevice[2]) return "Read and Out must be connected to the same device";
  return {};
}

bool SubDevicePanel::Ok() {
  const std::string problem = DigitalGaugeCheck();
  if (problem.empty()) return true;
  // Without a prompts service the failure is still returned, just not shown.
  if (auto* prompts = m_cell->Services().prompts) prompts->Message(problem);
  return false;
}

// Copies the whole record back, kind included, not only the connection slots.
void SubDevicePanel::Cancel() { Record() = m_copy; }

// --- Buttons and live fields ------------------------------------------------------

GaugeKind SubDevicePanel::Gauge() const {
  const std::int16_t k = Record().Kind;
  // Every kind other than the two height gauges, non-gauges included, counts as Width.
  return k == sub::kAnalogHeightGauge || k == sub::kDigitalHeightGauge ? GaugeKind::Height : GaugeKind::Width;
}

bool SubDevicePanel::DigitalGauge() const {
  return Record().Kind == sub::kDigitalWidthGauge || Record().Kind == sub::kDigitalHeightGauge;
}

std::vector<PanelButton> SubDevicePanel::Buttons() const {
  using B = PanelButton;
  switch (Record().Kind) {
    case sub::kConveyor: return {B::Start, B::Stop, B::Increment};
    case sub::kIndexTable: return {B::Start, B::Stop, B::Increment, B::Zero};
    case sub::kDispenser: return {B::Dispense};
    case sub::kAnalogWidthGauge:
    case sub::kAnalogHeightGauge: return {B::Gauge};
    case sub::kDigitalWidthGauge:
    case sub::kDigitalHeightGauge: return {B::Calibrate, B::Gauge};
    default: return {};
  }
}

// The slot of the input shown live: 4 is the index table's zero sensor, 1 the dispenser's Free, 2
// a gauge's potentiometer, 0 a sensor's output.
int SubDevicePanel::LiveFrame() const {
  int slot = -1;
  switch (Record().Kind) {
    case sub::kIndexTable: slot = 4; break;
    case sub::kDispenser: slot = 1; break;
    case sub::kAnalogWidthGauge:
    case sub::kAnalogHeightGauge: slot = 2; break;
    case sub::kDigitalSensor:
    case sub::kAnalogSensor: slot = 0; break;
    default: return -1;
  }
  // The slot is looked up among the frames rather than used as an index, giving -1 when no frame
  // has it.
  for (std::size_t i = 0; i < m_frames.size(); ++i)
    if (m_frames[i].Slot == slot) return static_cast<int>(i);
  return -1;
}

std::string SubDevicePanel::LiveText() {
  const int frame = LiveFrame();
  if (frame < 0) return {};
  const PanelFrame& f = m_frames[static_cast<std::size_t>(frame)];
  // Without operations, or with the slot unconnected, nothing is read.
  if (!m_ops || !m_cell->IsConnected(m_index, f.Slot)) return "Not Connected";
  const auto s = static_cast<std::size_t>(f.Slot);
  const int device = Record().ConnDevice[s] - 1;
  // The line the list shows (a stored line the device lacks shows as line 1).
  const int line = SelectedLine(f);
  if (f.Lines == LineKind::AnalogInput) {
    const auto value = m_ops->ReadAnalog(device, line);
    return value ? std::to_string(*value) : std::string("Not Connected");
  }
  const auto input = m_ops->ReadInput(device, line);
  if (!input) return "Not Connected";
  // Any input value other than 1 shows as OFF.
  return *input == 1 ? "ON" : "OFF";
}

bool SubDevicePanel::HasStrokeField() const { return DigitalGauge(); }

bool SubDevicePanel::HasResultField() const {
  const std::int16_t k = Record().Kind;
  return DigitalGauge() || k == sub::kAnalogWidthGauge || k == sub::kAnalogHeightGauge;
}

std::string SubDevicePanel::StoredStroke() {
  // The gauge is addressed by m_number and the gauge kind. Panels that are not digital gauges, or
  // have no operations, show an empty box.
  return m_ops && DigitalGauge() ? core::FormatNumber(m_ops->GaugeStroke(m_number, Gauge()), "0.0") : "";
}

std::string SubDevicePanel::StoredReading() {
  return m_ops && DigitalGauge() ? core::FormatNumber(m_ops->GaugeReading(m_number, Gauge()), "0.0") : "";
}

void SubDevicePanel::WaitMs(int ms) {
  constexpr int kSliceMs = 20;
  const std::int64_t start = m_clock->MonotonicMs();
  // The wait is measured on the monotonic clock, with events pumped every 20 ms slice, so the UI
  // keeps running. The wait can overrun ms by up to one slice.
  while (m_clock->MonotonicMs() - start < ms) {
    m_events->PumpEvents();
    m_clock->SleepMs(kSliceMs);
  }
}

PanelOutcome SubDevicePanel::Press(PanelButton button) {
  // Without Connect, or while another press is still running, the outcome is the default: Done
  // false and FocusFrame -1.
  if (!m_ops || !m_clock || !m_events || m_busy) return {};
  // The destructor runs on every return path, so m_busy and the prompts' busy state are cleared
  // even when Increment or DigitalGaugeRead returns early after SetBusy(true). Events pumped
  // during a wait can reach Press again, and m_busy turns that second press into a no-op.
  struct BusyScope {
    SubDevicePanel& Panel;
    explicit BusyScope(SubDevicePanel& p) : Panel(p) { Panel.m_busy = true; }
    ~BusyScope() {
      Panel.m_busy = false;
      if (auto* prompts = Panel.Prompts()) prompts->SetBusy(false);
    }
  } scope(*this);
  const bool table = Record().Kind == sub::kIndexTable;
  PanelOutcome out;
  switch (button) {
    case PanelButton::Start:
      // The record's kind picks the index table or conveyor operation, using the same m_number
      // either way.
      out.Done = table ? m_ops->StartIndexTable(m_number) : m_ops->StartConveyor(m_number);
      break;
    case PanelButton::Stop:
      out.Done = table ? m_ops->HaltIndexTable(m_number) : m_ops->HaltConveyor(m_number, true);
      break;
    case PanelButton::Increment: out = Increment(); break;
    // Zero does anything only on an index table.
    case PanelButton::Zero: out.Done = table && m_ops->HomeIndexTable(m_number); break;
    case PanelButton::Dispense: out.Done = m_ops->Dispense(m_number); break;
    case PanelButton::Gauge: out = DigitalGauge() ? DigitalGaugeRead(false) : AnalogGauge(); break;
    case PanelButton::Calibrate:
      if (DigitalGauge()) out = DigitalGaugeRead(true);
      break;
  }
  return out;
}

PanelOutcome SubDevicePanel::Increment() {
  const bool table = Record().Kind == sub::kIndexTable;
  PanelOutcome out;
  // Without a prompts service no distance can be asked, so nothing moves.
  if (!Prompts()) return out;
  const auto answer = table ? Prompts()->InputBox("Degrees to Rotate", "Increment Index Table", "")
                            : Prompts()->InputBox("Distance (In MM)", "Increment Conveyor", "");
  if (!answer) return out;
  const double amount = core::Val(*answer);
  // A cancelled box, a zero or a non-finite amount moves nothing. Negative amounts are passed on
  // as they are.
  if (amount == 0 || !std::isfinite(amount)) return out;
  // Busy is set only once the move is known to run; BusyScope clears it.
  Prompts()->SetBusy(true);
  out.Done = table ? m_ops->TurnIndexTable(m_number, amount, false) : m_ops->MoveConveyor(m_number, amount);
  return out;
}

PanelOutcome SubDevicePanel::AnalogGauge() {
  constexpr int kCloseFrame = 1;
  constexpr int kPotentiometerFrame = 2;
  PanelOutcome out;
  const GaugeKind gauge = Gauge();
  // A failed close puts the focus on frame 1 (Close, or Down for a height gauge), and the wait is
  // skipped.
  if (!m_ops->CloseGauge(m_number, gauge)) {
    out.FocusFrame = kCloseFrame;
    return out;
  }
  if (Prompts()) Prompts()->SetBusy(true);
  // The wait lets the gauge close: 5 s for width and 8 s for height.
  WaitMs(gauge == GaugeKind::Width ? 5000 : 8000);
  if (Prompts()) Prompts()->SetBusy(false);
  const double v = m_ops->ReadGaugePotentiometer(m_number, gauge);
  // kNoGaugeValue (9999) marks a failed read, after which Result stays unset.
  const bool read = v != kNoGaugeValue;
  if (read) out.Result = core::FormatNumber(v, "0");
  // The gauge is released even when nothing could be read: a failed reading
  // never leaves it clamped on the part.
  const bool opened = m_ops->OpenGauge(m_number, gauge, true);
  // A failed read focuses the potentiometer frame. When the read worked but the open failed, frame
  // 0 (Open or Up) gets the focus.
  if (!read) {
    out.FocusFrame = kPotentiometerFrame;
  } else if (!opened) {
    out.FocusFrame = 0;
  }
  out.Done = read && opened;
  return out;
}

PanelOutcome SubDevicePanel::DigitalGaugeRead(bool calibrate) {
  constexpr int kPollMs = 8000;
  constexpr int kSliceMs = 20;
  PanelOutcome out;
  // The wiring checks run first and show their own message.
  if (!Ok()) return out;
  const GaugeKind gauge = Gauge();
  if (Prompts()) Prompts()->SetBusy(true);
  // Returning here leaves busy set until BusyScope clears it.
  if (!m_ops->StartDigitalGaugeRead(m_number, gauge)) return out;
  std::optional<int> count;
  const std::int64_t start = m_clock->MonotonicMs();
  // The loop polls for at most 8 s. NotAnswering ends it at once, while OutOn and BadFrame keep
  // polling with events pumped between samples.
  while (!count && m_clock->MonotonicMs() - start < kPollMs) {
    const DigitalGaugeSample sample = m_ops->SampleDigitalGauge(m_index);
    // The sample is asked for by sub-device index (m_index), not by m_number.
    if (sample.What == DigitalGaugeSample::State::NotAnswering) break;
    if (sample.What == DigitalGaugeSample::State::Count) {
      count = sample.Value;
      break;
    }
    m_events->PumpEvents();
    m_clock->SleepMs(kSliceMs);
  }
  if (Prompts()) Prompts()->SetBusy(false);
  if (!count) {
    if (Prompts()) Prompts()->Message("Error Reading Gauge - Check connections", "");
    return out;
  }
  // A count of 1000 gives 50.3 mm.
  const double mm = *count * kMmPerGaugeCount;
  if (calibrate) {
    m_ops->SetGaugeStroke(m_number, gauge, mm);
    out.Stroke = core::FormatNumber(mm, "0.0");
  } else {
    // The reading is the stored stroke minus the measured mm, floored at 0. For example, stroke
    // 50.3 and count 600 give 50.3 - 30.18 = 20.12, shown as "20.1".
    const double reading = std::max(0.0, m_ops->GaugeStroke(m_number, gauge) - mm);
    m_ops->SetGaugeReading(m_number, gauge, reading);
    out.Result = core::FormatNumber(reading, "0.0");
  }
  out.Done = true;
  return out;
}

}  // namespace teska::cell
