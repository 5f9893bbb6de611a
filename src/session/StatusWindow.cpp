#include "session/StatusWindow.h"

#include "core/Numbers.h"
#include "core/Workcell.h"
#include "language/ExecutionServices.h"
#include "language/RunTables.h"

namespace teska::session {
namespace {

using language::kNoRow;

// The device and line of a connected slot, read when the device answers.
std::optional<int> ReadSlot(const core::Workcell& cell, language::ExecutionDevices& devices, int subDevice,
                            int slot, bool analog) {
  if (!cell.IsConnected(subDevice, slot)) return std::nullopt;
  const core::SubDevice& s = cell.SubDevices[static_cast<std::size_t>(subDevice)];
  const int device = s.ConnDevice[static_cast<std::size_t>(slot)] - 1;
  const int line = s.ConnLine[static_cast<std::size_t>(slot)];
  return analog ? devices.ReadAnalog(device, line) : devices.ReadInput(device, line);
}

const char* OnOff(std::optional<int> input) {
  if (!input) return "Not Connected";
  return *input == 1 ? "ON" : "OFF";
}

std::string Position(double degrees) {
  std::string s = core::Str(degrees);
  if (!s.empty() && s.front() == ' ') s.erase(0, 1);
  return s;
}

void RefreshGauges(const core::Workcell& cell, language::ExecutionDevices& devices,
                   std::vector<language::GaugeEntry>& gauges, language::StatusList& status) {
  constexpr int kOutOrPotentiometer = 2;
  for (const language::GaugeEntry& g : gauges) {
    if (g.StatusRow == kNoRow) continue;
    if (g.Digital) {
      status.SetValue(g.StatusRow, cell.IsConnected(g.SubDevice, kOutOrPotentiometer)
                                       ? core::FormatNumber(g.Reading, "0.0")
                                       : std::string("Not Connected"));
      status.SetValue(g.StatusRow + 1, core::FormatNumber(g.Stroke, "0.0"));
    } else {
      const auto raw = ReadSlot(cell, devices, g.SubDevice, kOutOrPotentiometer, true);
      status.SetValue(g.StatusRow, raw ? std::to_string(*raw) : std::string("Not Connected"));
      status.SetValue(g.StatusRow + 1, core::FormatNumber(g.Reading, "0.0"));
    }
  }
}

}  // namespace

void RefreshLiveStatusRows(const core::Workcell& cell, language::RunTables& tables,
                           language::ExecutionDevices& devices) {
  language::StatusList& status = tables.Status;
  constexpr int kSensorSlot = 0;
  for (language::PeripheralEntry& s : tables.DigitalSensors) {
    const auto input = ReadSlot(cell, devices, s.SubDevice, kSensorSlot, false);
    s.State = static_cast<std::int16_t>(input.value_or(0));
    status.SetValue(s.StatusRow, OnOff(input));
  }
  for (language::PeripheralEntry& s : tables.AnalogSensors) {
    const auto value = ReadSlot(cell, devices, s.SubDevice, kSensorSlot, true);
    s.State = static_cast<std::int16_t>(value.value_or(0));
    status.SetValue(s.StatusRow, value ? std::to_string(*value) : std::string("Not Connected"));
  }
  constexpr int kZeroSensor = 4;
  for (language::IndexTableEntry& t : tables.IndexTables) {
    const auto input = ReadSlot(cell, devices, t.SubDevice, kZeroSensor, false);
    t.Running = input && *input == 1;
    status.SetValue(t.StatusRow, OnOff(input));
    status.SetValue(t.StatusRow + 1, t.Position < 0 ? std::string("Uninitialised") : Position(t.Position));
  }
  RefreshGauges(cell, devices, tables.WidthGauges, status);
  RefreshGauges(cell, devices, tables.HeightGauges, status);
  constexpr int kFreeInput = 1;
  for (language::PeripheralEntry& d : tables.Dispensers) {
    const auto input = ReadSlot(cell, devices, d.SubDevice, kFreeInput, false);
    d.State = static_cast<std::int16_t>(input.value_or(0));
    status.SetValue(d.StatusRow, OnOff(input));
  }
}

StatusWindow::StatusWindow(language::RunTables& tables, language::ExecutionDevices& devices)
    : core::WindowModel(core::WindowKind::Status), m_tables(tables), m_devices(devices) {
  Caption = "Workcell Status";
}

void StatusWindow::Refresh() {
  if (Cell() == nullptr) return;
  RefreshLiveStatusRows(*Cell(), m_tables, m_devices);
}

void StatusWindow::RunCommand(std::string_view word) {
  // "Print" is accepted and prints nothing.
  if (core::SameWord(word, "Resize") && Resized) Resized();
}

}  // namespace teska::session
