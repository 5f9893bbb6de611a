// The run-time tables shared by every thread of a TESKA run: flags, counters,
// loop variables, serial ports, the peripheral tables and the status list the
// workcell status window shows. Owned by the interpreter.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace teska::core {
class Workcell;
}

namespace teska::language {

class RunTimeLines;
class ExecutionDevices;

inline constexpr int kFlagCount = 99;       // flags 1..99
inline constexpr int kCounterCount = 99;    // counters 1..99
inline constexpr int kLoopSlots = 27;       // letters A..Z use slots 0..25
inline constexpr int kSerialPortCount = 4;  // ports 1..4
inline constexpr int kNoRow = -1;           // an entry without a status row
inline constexpr std::int32_t kNoLoop = -1;
inline constexpr float kInitialStroke = 95.0F;

// A forced flag or counter keeps its forced value: the program's writes do
// not change it until the force is released.
struct FlagEntry {
  std::int16_t Value = 0;  // -1 set, 0 reset
  int StatusRow = kNoRow;
  bool Forced = false;
};

struct CounterEntry {
  std::int16_t Value = 0;
  int StatusRow = kNoRow;
  bool Forced = false;
};

// The status text of a forced value.
inline constexpr std::string_view kForcedSuffix = " (forced)";

// Values are 32-bit so that a loop running up to 32767 can step past its end.
struct LoopVariable {
  std::int32_t Value = 0;
  std::int32_t EndValue = 0;
  int StatusRow = kNoRow;
  std::int32_t LoopLine = kNoLoop;  // the line after the FOr; -1 = no active loop
};

struct SerialPortEntry {
  std::string Received;  // the last received text
  int StatusRow = kNoRow;
};

struct GaugeEntry {
  int SubDevice = 0;
  bool Digital = false;
  float Reading = 0.0F;
  float Stroke = kInitialStroke;
  int StatusRow = kNoRow;  // the second row follows it
};

struct IndexTableEntry {
  int SubDevice = 0;
  bool Running = false;
  float Position = -1.0F;  // degrees; -1 = unknown
  int StatusRow = kNoRow;  // the second row follows it
};

// Dispensers and sensors: their state and row.
struct PeripheralEntry {
  int SubDevice = 0;
  std::int16_t State = 0;
  int StatusRow = kNoRow;
};

struct StatusRow {
  std::string Name;
  std::string Value;
};

// The rows of the workcell status window. A row is rewritten only when its text
// changes; the revision tells a view that something changed.
class StatusList {
 public:
  void Clear();
  int Add(std::string name, std::string value = {});
  // False when the row does not exist or already shows the text.
  bool SetValue(int row, std::string_view value);
  const std::vector<StatusRow>& Rows() const { return m_rows; }
  int RowCount() const { return static_cast<int>(m_rows.size()); }
  std::uint64_t Revision() const { return m_revision; }

 private:
  std::vector<StatusRow> m_rows;
  std::uint64_t m_revision = 0;
};

struct RunTables {
  // Index 0 is unused so that flag n is Flags[n].
  std::array<FlagEntry, kFlagCount + 1> Flags{};
  std::array<CounterEntry, kCounterCount + 1> Counters{};
  std::array<LoopVariable, kLoopSlots> LoopVariables{};
  std::array<SerialPortEntry, kSerialPortCount + 1> SerialPorts{};
  std::vector<GaugeEntry> WidthGauges, HeightGauges;
  std::vector<IndexTableEntry> IndexTables;
  std::vector<PeripheralEntry> Dispensers, DigitalSensors, AnalogSensors;
  std::int32_t LogRow = 0;
  StatusList Status;
  // Sensors held at a value by the debugger: sensor number → value.
  std::map<int, int> ForcedDigitalSensors, ForcedAnalogSensors;

  // A forced flag or counter is left as it is.
  void SetFlag(int n, bool set);
  void SetCounter(int n, std::int16_t value);
  void ForceFlag(int n, bool set);
  void ForceCounter(int n, std::int16_t value);
  void ReleaseFlag(int n);
  void ReleaseCounter(int n);
  void ReleaseForces();
  void SetLoopValue(int slot, std::int32_t value);
  void SetReceived(int port, std::string text);
  // Rewrites the live rows from the devices, in the status window's order:
  // digital sensors ("ON", "OFF" or "Not Connected"), analog sensors (the
  // value or "Not Connected"), index tables, width gauges, height gauges,
  // dispensers. A row changes only when its text does.
  void RefreshLiveRows(const core::Workcell& cell, ExecutionDevices& devices);
};

// Flag, counter or port number n of a field, when it is an integer within 1..count.
std::optional<int> TableNumber(std::string_view field, int count);
// Loop-variable slot of a field holding one letter A..Z (either case).
std::optional<int> LoopSlot(std::string_view field);

// Builds the status list from the program in the run-time line table and the
// sub-devices of the cell. Outside a run it first zeroes every flag and counter,
// stops every thread marker and copies the subroutine windows into the table.
// In single-device operation there is no list and nothing is copied.
void RebuildStatusList(core::Workcell& cell, RunTimeLines& lines, RunTables& tables, bool runActive);

}  // namespace teska::language
