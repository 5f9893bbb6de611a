#include "cell/SubDevicePanel.h"

#include "core/Prompts.h"

namespace teska::cell {
namespace {

namespace sub = core::subkind;

std::vector<PanelFrame> FramesOf(std::int16_t k) {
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
    default: return {8, 8, 2, 8};
  }
}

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
  m_copy = Record();
  m_caption = cell.SubDeviceName(index);
  m_frames = FramesOf(Record().Kind);
}

int SubDevicePanel::Number() const {
  const std::string tail = m_caption.size() >= 2 ? m_caption.substr(m_caption.size() - 2) : m_caption;
  int n = 0;
  for (char c : tail)
    if (c >= '0' && c <= '9') n = n * 10 + (c - '0');
  return n;
}

std::vector<int> SubDevicePanel::UsedDevices() const {
  std::vector<int> used;
  for (std::size_t i = 0; i < m_cell->Devices.size(); ++i)
    if (m_cell->Devices[i].Kind != core::kind::kFree) used.push_back(static_cast<int>(i));
  return used;
}

std::vector<int> SubDevicePanel::Conveyors() const {
  std::vector<int> conveyors;
  for (std::size_t i = 0; i < m_cell->SubDevices.size(); ++i)
    if (m_cell->SubDevices[i].Kind == sub::kConveyor) conveyors.push_back(static_cast<int>(i));
  return conveyors;
}

std::vector<std::string> SubDevicePanel::DeviceList(const PanelFrame& frame) const {
  std::vector<std::string> list;
  if (frame.ConveyorChoice) {
    for (int c : Conveyors()) list.push_back(m_cell->SubDeviceName(c));
    return list;
  }
  list.emplace_back("Not Connected");
  for (int d : UsedDevices()) {
    const auto& e = m_cell->Devices[static_cast<std::size_t>(d)];
    list.push_back(frame.Serial && e.Kind == core::kind::kCorvin ? "(Corvin not available)" : e.Name);
  }
  return list;
}

int SubDevicePanel::SelectedDevice(const PanelFrame& frame) const {
  const std::int16_t stored = Record().ConnDevice[static_cast<std::size_t>(frame.Slot)];
  if (frame.ConveyorChoice) return stored;  // the conveyor's number is its list index
  const auto used = UsedDevices();
  for (std::size_t i = 0; i < used.size(); ++i)
    if (used[i] + 1 == stored) return static_cast<int>(i) + 1;
  return 0;
}

void SubDevicePanel::ChooseDevice(const PanelFrame& frame, int listIndex) {
  auto& conn = Record().ConnDevice[static_cast<std::size_t>(frame.Slot)];
  if (frame.ConveyorChoice) {
    if (listIndex >= 0 && listIndex < static_cast<int>(Conveyors().size()))
      conn = static_cast<std::int16_t>(listIndex);
    return;
  }
  const auto used = UsedDevices();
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
    ChooseDevice(frame, listIndex + 1);
    return;
  }
  conn = static_cast<std::int16_t>(device + 1);
  // A device that has reported its controller shows exactly its lines: a stored
  // line it does not have becomes the line 1 the list shows. Against a device
  // that has not reported, the stored line is kept until a line is chosen.
  auto& line = Record().ConnLine[static_cast<std::size_t>(frame.Slot)];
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
  if (frame.ConveyorChoice || !m_cell->IsConnected(m_index, frame.Slot)) return 0;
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
  if (listIndex < 0 || listIndex >= LineCount(frame)) return;
  Record().ConnLine[static_cast<std::size_t>(frame.Slot)] = static_cast<std::int16_t>(listIndex);
}

std::string SubDevicePanel::DigitalGaugeCheck() const {
  const auto& r = Record();
  if (r.Kind != sub::kDigitalWidthGauge && r.Kind != sub::kDigitalHeightGauge) return {};
  if (!m_cell->IsConnected(m_index, 0)) return "Start must be connected";
  if (!m_cell->IsConnected(m_index, 1)) return "Read must be connected";
  if (!m_cell->IsConnected(m_index, 2)) return "Out must be connected";
  if (r.ConnDevice[0] == r.ConnDevice[1] && r.ConnLine[0] == r.ConnLine[1]) {
    return "Start and Read must be connected to different outputs";
  }
  if (r.ConnDevice[1] != r.ConnDevice[2]) return "Read and Out must be connected to the same device";
  return {};
}

bool SubDevicePanel::Ok() {
  const std::string problem = DigitalGaugeCheck();
  if (problem.empty()) return true;
  if (auto* prompts = m_cell->Services().prompts) prompts->Message(problem);
  return false;
}

void SubDevicePanel::Cancel() { Record() = m_copy; }

}  // namespace teska::cell
