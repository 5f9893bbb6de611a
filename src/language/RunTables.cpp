/*
 * Keeps the run-time tables and the rows of the status window in step. RebuildStatusList scans the
 * run-time line table for the flags, counters, loop letters and ports that running statements use,
 * and gives each one a row. It then adds rows for every sensor, gauge, index table and dispenser
 * sub-device of the cell, and each entry remembers its row index. The setters and force calls
 * update a value and rewrite its row, while RefreshLiveRows reads wired device inputs into the
 * peripheral entries. Every write goes through StatusList::SetValue, so the setters and refresh
 * depend on the StatusRow indexes that the last rebuild assigned.
 */
#include "language/RunTables.h"

#include <cmath>
#include <set>

#include "core/Numbers.h"
#include "core/Workcell.h"
#include "language/ExecutionServices.h"
#include "language/RunTimeLines.h"

namespace teska::language {
namespace {

// core::Str puts a blank in front of a positive number; it is dropped here, so 45 shows as "45".
std::string NumberText(double v) {
  std::string s = core::Str(v);
  if (!s.empty() && s.front() == ' ') s.erase(0, 1);
  return s;
}

// A set flag holds -1 and a reset flag 0, but any non-zero value reads as "Set".
const char* FlagText(std::int16_t value) { return value != 0 ? "Set" : "Reset"; }

// The device and line a connection slot is wired to, when it is connected.
struct Wire {
  int Device;
  int Line;
};
// ConnDevice is stored 1-based, so the device index is one less. An unconnected slot gives no wire
// at all, and callers show that as "Not Connected".
std::optional<Wire> WireOf(const core::Workcell& cell, int subDevice, int slot) {
  if (!cell.IsConnected(subDevice, slot)) return std::nullopt;
  const core::SubDevice& s = cell.SubDevices[static_cast<std::size_t>(subDevice)];
  return Wire{s.ConnDevice[static_cast<std::size_t>(slot)] - 1, s.ConnLine[static_cast<std::size_t>(slot)]};
}

// There is no value when the slot is not wired; otherwise the result is whatever the device
// reports for that input line.
std::optional<int> ReadWiredInput(const core::Workcell& cell, ExecutionDevices& devices, int subDevice,
                                  int slot) {
  const auto wire = WireOf(cell, subDevice, slot);
  if (!wire) return std::nullopt;
  return devices.ReadInput(wire->Device, wire->Line);
}

// Only a reading of exactly 1 counts as ON; 0 or any other value shows OFF.
const char* OnOffText(std::optional<int> input) {
  if (!input) return "Not Connected";
  return *input == 1 ? "ON" : "OFF";
}

// Each gauge owns two consecutive rows, StatusRow and StatusRow + 1, laid out by
// RebuildStatusList. A digital gauge shows its stored Reading (when slot 2 is wired) and then its
// Stroke. An analog gauge shows the raw value read from slot 2 and then its Reading. Gauges still
// at kNoRow are skipped.
void RefreshGaugeRows(const core::Workcell& cell, ExecutionDevices& devices, std::vector<GaugeEntry>& gauges,
                      StatusList& status) {
  constexpr int kOutOrPotentiometer = 2;
  for (const GaugeEntry& g : gauges) {
    if (g.StatusRow == kNoRow) continue;
    if (g.Digital) {
      status.SetValue(g.StatusRow, cell.IsConnected(g.SubDevice, kOutOrPotentiometer)
                                       ? core::FormatNumber(g.Reading, "0.0")
                                       : std::string("Not Connected"));
      status.SetValue(g.StatusRow + 1, core::FormatNumber(g.Stroke, "0.0"));
    } else {
      const auto wire = WireOf(cell, g.SubDevice, kOutOrPotentiometer);
      const auto raw = wire ? devices.ReadAnalog(wire->Device, wire->Line) : std::nullopt;
      status.SetValue(g.StatusRow, raw ? std::to_string(*raw) : std::string("Not Connected"));
      status.SetValue(g.StatusRow + 1, core::FormatNumber(g.Reading, "0.0"));
    }
  }
}

}  // namespace

// The revision still increases, so a view redraws even when the list was already empty.
void StatusList::Clear() {
  m_rows.clear();
  ++m_revision;
}

// Returns the new row's index, which the caller keeps as its StatusRow; that index is valid only
// until the next Clear.
int StatusList::Add(std::string name, std::string value) {
  m_rows.push_back({std::move(name), std::move(value)});
  ++m_revision;
  return static_cast<int>(m_rows.size()) - 1;
}

// A negative row such as kNoRow, or a row past the end, is ignored, so entries without a row can
// go through the same calls. Writing identical text leaves the revision unchanged, so periodic
// refreshes cause no redraw.
bool StatusList::SetValue(int row, std::string_view value) {
  if (row < 0 || row >= RowCount()) return false;
  std::string& current = m_rows[static_cast<std::size_t>(row)].Value;
  if (current == value) return false;
  current = value;
  ++m_revision;
  return true;
}

// Flags.at throws std::out_of_range for n past 99. Index 0 is accepted but is no program flag.
// Setting stores -1.
void RunTables::SetFlag(int n, bool set) {
  FlagEntry& f = Flags.at(static_cast<std::size_t>(n));
  if (f.Forced) return;
  f.Value = set ? -1 : 0;
  Status.SetValue(f.StatusRow, FlagText(f.Value));
}

void RunTables::SetCounter(int n, std::int16_t value) {
  CounterEntry& c = Counters.at(static_cast<std::size_t>(n));
  if (c.Forced) return;
  c.Value = value;
  Status.SetValue(c.StatusRow, std::to_string(value));
}

// Unlike SetFlag, this writes even over an existing force, and the row carries the suffix, e.g.
// "Set (forced)".
void RunTables::ForceFlag(int n, bool set) {
  FlagEntry& f = Flags.at(static_cast<std::size_t>(n));
  f.Forced = true;
  f.Value = set ? -1 : 0;
  Status.SetValue(f.StatusRow, std::string(FlagText(f.Value)) + std::string(kForcedSuffix));
}

void RunTables::ForceCounter(int n, std::int16_t value) {
  CounterEntry& c = Counters.at(static_cast<std::size_t>(n));
  c.Forced = true;
  c.Value = value;
  Status.SetValue(c.StatusRow, std::to_string(value) + std::string(kForcedSuffix));
}

// The value stays; the program may change it again.
void RunTables::ReleaseFlag(int n) {
  FlagEntry& f = Flags.at(static_cast<std::size_t>(n));
  f.Forced = false;
  Status.SetValue(f.StatusRow, FlagText(f.Value));
}

void RunTables::ReleaseCounter(int n) {
  CounterEntry& c = Counters.at(static_cast<std::size_t>(n));
  c.Forced = false;
  Status.SetValue(c.StatusRow, std::to_string(c.Value));
}

// Sensor forces are simply forgotten, and their rows lose the suffix at the next RefreshLiveRows.
// Flags and counters are released one by one from 1 and keep the values they were forced to.
void RunTables::ReleaseForces() {
  ForcedDigitalSensors.clear();
  ForcedAnalogSensors.clear();
  for (int n = 1; n <= kFlagCount; ++n)
    if (Flags[static_cast<std::size_t>(n)].Forced) ReleaseFlag(n);
  for (int n = 1; n <= kCounterCount; ++n)
    if (Counters[static_cast<std::size_t>(n)].Forced) ReleaseCounter(n);
}

// slot is 0..26, with A..Z using 0..25; at throws outside the array. No force applies to loop
// variables.
void RunTables::SetLoopValue(int slot, std::int32_t value) {
  LoopVariable& v = LoopVariables.at(static_cast<std::size_t>(slot));
  v.Value = value;
  Status.SetValue(v.StatusRow, std::to_string(value));
}

// The text is kept so that a later rebuild seeds the port's new row with it.
void RunTables::SetReceived(int port, std::string text) {
  SerialPortEntry& p = SerialPorts.at(static_cast<std::size_t>(port));
  p.Received = std::move(text);
  Status.SetValue(p.StatusRow, p.Received);
}

void RunTables::RefreshLiveRows(const core::Workcell& cell, ExecutionDevices& devices) {
  // In the status window's order: sensors, index tables, gauges, dispensers.
  constexpr int kSensorSlot = 0;
  // The force maps are keyed by the 1-based sensor number while the tables are 0-based, so sensor
  // i is looked up as i + 1.
  const auto forced = [](const std::map<int, int>& forces, std::size_t index) -> std::optional<int> {
    const auto it = forces.find(static_cast<int>(index) + 1);
    if (it == forces.end()) return std::nullopt;
    return it->second;
  };
  for (std::size_t i = 0; i < DigitalSensors.size(); ++i) {
    PeripheralEntry& s = DigitalSensors[i];
    const auto input = ReadWiredInput(cell, devices, s.SubDevice, kSensorSlot);
    // State always takes the real reading, 0 when unwired; a force changes only the row text, e.g.
    // "ON (forced)".
    s.State = static_cast<std::int16_t>(input.value_or(0));
    if (const auto f = forced(ForcedDigitalSensors, i)) {
      Status.SetValue(s.StatusRow, std::string(OnOffText(*f)) + std::string(kForcedSuffix));
    } else {
      Status.SetValue(s.StatusRow, OnOffText(input));
    }
  }
  for (std::size_t i = 0; i < AnalogSensors.size(); ++i) {
    PeripheralEntry& s = AnalogSensors[i];
    const auto wire = WireOf(cell, s.SubDevice, kSensorSlot);
    const auto value = wire ? devices.ReadAnalog(wire->Device, wire->Line) : std::nullopt;
    s.State = static_cast<std::int16_t>(value.value_or(0));
    if (const auto f = forced(ForcedAnalogSensors, i)) {
      Status.SetValue(s.StatusRow, std::to_string(*f) + std::string(kForcedSuffix));
    } else {
      Status.SetValue(s.StatusRow, value ? std::to_string(*value) : std::string("Not Connected"));
    }
  }
  // Slot 4 of an index table is read, and only a reading of 1 marks the table as Running.
  constexpr int kZeroSensor = 4;
  for (IndexTableEntry& t : IndexTables) {
    const auto input = ReadWiredInput(cell, devices, t.SubDevice, kZeroSensor);
    t.Running = input && *input == 1;
    Status.SetValue(t.StatusRow, OnOffText(input));
    // Position starts at -1 (unknown) and shows "Uninitialised" until a value of 0 or more is
    // stored.
    Status.SetValue(t.StatusRow + 1, t.Position < 0 ? std::string("Uninitialised") : NumberText(t.Position));
  }
  RefreshGaugeRows(cell, devices, WidthGauges, Status);
  RefreshGaugeRows(cell, devices, HeightGauges, Status);
  // Dispensers report the input wired to their slot 1.
  constexpr int kFreeInput = 1;
  for (PeripheralEntry& d : Dispensers) {
    const auto input = ReadWiredInput(cell, devices, d.SubDevice, kFreeInput);
    d.State = static_cast<std::int16_t>(input.value_or(0));
    Status.SetValue(d.StatusRow, OnOffText(input));
  }
}

// Accepts only whole numbers in 1..count. With count 99, "12" gives 12, while "12.5", "0" and
// "100" give nothing, so such fields are skipped rather than reported.
std::optional<int> TableNumber(std::string_view field, int count) {
  if (!core::IsNumeric(field)) return std::nullopt;
  const double v = core::Val(field);
  if (v != std::floor(v) || v < 1 || v > count) return std::nullopt;
  return static_cast<int>(v);
}

// Takes exactly one letter: "b" and "B" both give slot 1, while "AB" or "1" give nothing. Slot 26
// is never produced here.
std::optional<int> LoopSlot(std::string_view field) {
  if (field.size() != 1) return std::nullopt;
  const char c = field.front();
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a';
  return std::nullopt;
}

// Operating level 1 gets no status list at all, and the tables keep whatever they held.
void RebuildStatusList(core::Workcell& cell, RunTimeLines& lines, RunTables& tables, bool runActive) {
  if (cell.OperatingLevel == 1) return;
  // Outside a run the program starts fresh, with zeroed values, stopped threads and a new copy of
  // the windows, so the scan sees the current edits. During a run the existing copy is scanned, so
  // the rows match what is running.
  if (!runActive) {
    for (auto& f : tables.Flags) f.Value = 0;
    for (auto& c : tables.Counters) c.Value = 0;
    for (auto& s : cell.Subroutines) s.RunState = 0;
    CopyAllSubroutines(cell, lines);
  }

  // std::set removes repeats and sorts, so Counter 3 used by five lines gets one row, and rows
  // appear in ascending number.
  std::set<int> counters, flags, loopSlots, ports;
  auto note = [](std::set<int>& into, std::optional<int> n) {
    if (n) into.insert(*n);
  };
  for (std::size_t sub = 0; sub < lines.SubroutineCount(); ++sub) {
    for (const StatementLine& l : lines.Column(sub)) {
      const StatementInfo& info = Describe(StmtOf(l));
      // Only statements that run are scanned, so a number that appears only in a non-running
      // statement gets no row.
      if (!info.Runs) continue;
      for (int k = 1; k <= kMaxFields; ++k) {
        const std::string& field = l.Field(k);
        switch (info.Kind(k)) {
          case FieldKind::Counter: note(counters, TableNumber(field, kCounterCount)); break;
          case FieldKind::Flag: note(flags, TableNumber(field, kFlagCount)); break;
          case FieldKind::LoopLetter: note(loopSlots, LoopSlot(field)); break;
          case FieldKind::Port: note(ports, TableNumber(field, kSerialPortCount)); break;
          default: break;
        }
      }
    }
  }

  StatusList& status = tables.Status;
  // Every old StatusRow goes back to kNoRow before new rows are added, so an entry the program no
  // longer uses stops writing into a row that now belongs to something else.
  status.Clear();
  for (auto& f : tables.Flags) f.StatusRow = kNoRow;
  for (auto& c : tables.Counters) c.StatusRow = kNoRow;
  for (auto& v : tables.LoopVariables) v.StatusRow = kNoRow;
  for (auto& p : tables.SerialPorts) p.StatusRow = kNoRow;

  for (int n : counters) {
    CounterEntry& c = tables.Counters[static_cast<std::size_t>(n)];
    // The row starts with the current value, which is 0 outside a run, and a forced counter keeps
    // its suffix across rebuilds. Str leaves a blank before a positive number, giving names such
    // as "Counter 5".
    c.StatusRow = status.Add("Counter" + core::Str(n),
                             std::to_string(c.Value) + std::string(c.Forced ? kForcedSuffix : ""));
  }
  for (int n : flags) {
    FlagEntry& f = tables.Flags[static_cast<std::size_t>(n)];
    f.StatusRow =
        status.Add("Flag" + core::Str(n), FlagText(f.Value) + std::string(f.Forced ? kForcedSuffix : ""));
  }
  for (int slot : loopSlots) {
    LoopVariable& v = tables.LoopVariables[static_cast<std::size_t>(slot)];
    // Slot 0 is named "Variable A" and slot 25 "Variable Z".
    v.StatusRow =
        status.Add(std::string("Variable ") + static_cast<char>('A' + slot), std::to_string(v.Value));
  }

  // The peripheral tables are rebuilt in the cell's sub-device order, each entry holding its
  // 0-based sub-device index. Their readings start at 0 until the next RefreshLiveRows.
  tables.WidthGauges.clear();
  tables.HeightGauges.clear();
  tables.IndexTables.clear();
  tables.Dispensers.clear();
  tables.DigitalSensors.clear();
  tables.AnalogSensors.clear();
  for (std::size_t i = 0; i < cell.SubDevices.size(); ++i) {
    const int index = static_cast<int>(i);
    switch (cell.SubDevices[i].Kind) {
      case core::subkind::kDigitalSensor: tables.DigitalSensors.push_back({index, 0, kNoRow}); break;
      case core::subkind::kAnalogSensor: tables.AnalogSensors.push_back({index, 0, kNoRow}); break;
      case core::subkind::kAnalogWidthGauge:
      case core::subkind::kDigitalWidthGauge:
        // Analog and digital kinds share one table; Digital records which one it is, and
        // RefreshGaugeRows shows the two differently.
        tables.WidthGauges.push_back({index, cell.SubDevices[i].Kind == core::subkind::kDigitalWidthGauge});
        break;
      case core::subkind::kAnalogHeightGauge:
      case core::subkind::kDigitalHeightGauge:
        tables.HeightGauges.push_back({index, cell.SubDevices[i].Kind == core::subkind::kDigitalHeightGauge});
        break;
      case core::subkind::kIndexTable: tables.IndexTables.push_back({index}); break;
      case core::subkind::kDispenser: tables.Dispensers.push_back({index, 0, kNoRow}); break;
      default: break;
    }
  }
  // Peripheral rows are numbered from 1 per kind, in sub-device order. They have no value until
  // RefreshLiveRows fills them.
  int n = 0;
  for (PeripheralEntry& s : tables.DigitalSensors)
    s.StatusRow = status.Add("Digital Sensor" + core::Str(++n));
  n = 0;
  for (PeripheralEntry& s : tables.AnalogSensors) s.StatusRow = status.Add("Analog Sensor" + core::Str(++n));
  // Each gauge takes two rows. The second is named "   Stroke" for a digital gauge and is blank
  // for an analog one. It is StatusRow + 1, which RefreshGaugeRows writes without storing it.
  auto addGauges = [&status](std::vector<GaugeEntry>& gauges, const std::string& name) {
    int number = 0;
    for (GaugeEntry& g : gauges) {
      g.StatusRow = status.Add(name + core::Str(++number));
      status.Add(g.Digital ? "   Stroke" : "");
    }
  };
  addGauges(tables.WidthGauges, "Width Gauge");
  addGauges(tables.HeightGauges, "Height Gauge");
  n = 0;
  // Index tables also take two rows: the zero-sensor state, then the position in the unnamed row
  // after it.
  for (IndexTableEntry& t : tables.IndexTables) {
    t.StatusRow = status.Add("Index Table" + core::Str(++n));
    status.Add("");
  }
  n = 0;
  for (PeripheralEntry& d : tables.Dispensers) d.StatusRow = status.Add("Dispenser" + core::Str(++n));
  // Ports come last, in ascending number, showing the last received text, which survives rebuilds.
  for (int port : ports) {
    SerialPortEntry& p = tables.SerialPorts[static_cast<std::size_t>(port)];
    p.StatusRow = status.Add("RS232 Port" + core::Str(port), p.Received);
  }
}

}  // namespace teska::language
