// The wiring part of a peripheral panel: one frame per connection slot with a
// device list and a line list, edited in place with a working copy that
// "Cancel" restores. Live fields and the panels' action buttons build on it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/Workcell.h"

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

class SubDevicePanel {
 public:
  // reportedKind gives the controller kind a device index reports (status
  // entry 20), or nullopt while it has not reported one.
  using ReportedKind = std::function<std::optional<std::int16_t>(int deviceIndex)>;

  SubDevicePanel(core::Workcell& cell, int index, ReportedKind reportedKind = {});

  std::string Caption() const { return m_caption; }
  // The number the panel's buttons drive: the caption's last two characters.
  int Number() const;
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

 private:
  core::SubDevice& Record() { return m_cell->SubDevices[static_cast<std::size_t>(m_index)]; }
  const core::SubDevice& Record() const { return m_cell->SubDevices[static_cast<std::size_t>(m_index)]; }
  std::vector<int> UsedDevices() const;
  std::vector<int> Conveyors() const;
  DeviceLineCounts CountsOf(int deviceIndex) const;
  int LineCount(const PanelFrame& frame) const;

  core::Workcell* m_cell;
  int m_index;
  ReportedKind m_reportedKind;
  core::SubDevice m_copy;
  std::string m_caption;
  std::vector<PanelFrame> m_frames;
};

}  // namespace teska::cell
