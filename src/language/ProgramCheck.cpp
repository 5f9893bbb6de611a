/*
 * Checks a program before it runs. CheckProgram first resets per-run state: call depths, loop
 * variables, serial receive buffers, each in-use thread's RunState and Phase, and every line's
 * Target. It then rebuilds the status list and walks every in-use subroutine's lines in order with
 * one Checker, stopping at the first failing line. The Checker checks each field by the kind its
 * statement's description gives, then makes a statement-specific check. Several checks write
 * resolved values back into the line (Target, Field2, Field4, Field5) or into the tables, so the
 * lines change as the check goes. FileFinder::Find looks program files up on disk, and
 * ExecutionServices::Missing names the first unset service.
 */
#include "language/ProgramCheck.h"

#include <cmath>
#include <filesystem>
#include <optional>
#include <vector>

#include "core/Numbers.h"
#include "core/Paths.h"
#include "core/Text.h"
#include "core/Workcell.h"
#include "language/ExecutionServices.h"
#include "language/RunTables.h"
#include "language/RunTimeLines.h"

namespace teska::language {
namespace {

using Failure = std::optional<std::string>;

constexpr const char* kFlagOrCounterRange = "Range 1 To 99";
constexpr const char* kPortRange = "Range 1 To 4";
constexpr const char* kLoopLetter = "Must Be A-Z";
constexpr const char* kNotNumeric = "Must Be Numeric";

// Anything that is not free, one of the two CNC kinds or an expander counts as a robot, so an
// unlisted kind value passes as a robot here.
bool IsRobotKind(std::int16_t kind) {
  return kind != core::kind::kFree && kind != core::kind::kQuarnMill && kind != core::kind::kQuarnLathe &&
         kind != core::kind::kExpander;
}

bool IsCncKind(std::int16_t kind) {
  return kind == core::kind::kQuarnMill || kind == core::kind::kQuarnLathe;
}

// m_sub and m_lineNumber are set by Check and read by Resolve, NextFollows and Parallel, so those
// helpers only make sense while Check is running.
class Checker {
 public:
  Checker(core::Workcell& cell, RunTimeLines& lines, RunTables& tables, const ExecutionServices& services)
      : m_cell(cell), m_lines(lines), m_tables(tables), m_services(services) {}

  // Returns the first failure found: a statement whose description does not run, then fields
  // 1..kMaxFields in order, then the statement's own check, which is reached only when every field
  // passed.
  Failure Check(std::size_t sub, int lineNumber) {
    m_sub = sub;
    m_lineNumber = lineNumber;
    StatementLine& line = m_lines.Line(sub, lineNumber);
    const Stmt statement = StmtOf(line);
    const StatementInfo& info = Describe(statement);
    if (!info.Runs) return "Unknown Command";
    for (int k = 1; k <= kMaxFields; ++k) {
      if (auto f = CheckField(line, info.Kind(k), line.Field(k))) return f;
    }
    switch (statement) {
      case Stmt::For: return NextFollows(line);
      case Stmt::Move: return Move(line);
      case Stmt::CalibrateWidthGauge:
        return OnlyDigital(line.Field1, core::subkind::kDigitalWidthGauge,
                           "May only calibrate digital width gauges");
      case Stmt::CalibrateHeightGauge:
        return OnlyDigital(line.Field1, core::subkind::kDigitalHeightGauge,
                           "May only calibrate digital height gauges");
      case Stmt::StartLogFile: return LogCell(line);
      default: return std::nullopt;
    }
  }

 private:
  // One field by what it is, in field order. Conveyor, index table and
  // dispenser numbers are not looked up here.
  Failure CheckField(StatementLine& line, FieldKind kind, const std::string& field) const {
    switch (kind) {
      case FieldKind::Flag: return Numbered(field, kFlagCount, kFlagOrCounterRange);
      case FieldKind::Counter: return Numbered(field, kCounterCount, kFlagOrCounterRange);
      case FieldKind::Port: return Numbered(field, kSerialPortCount, kPortRange);
      case FieldKind::Operand: return Numeric(field);
      case FieldKind::LoopLetter: return LoopSlot(field) ? std::nullopt : Failure(kLoopLetter);
      case FieldKind::LoopBound:
        // Numeric but rejected by ToInt16 gives the range text, so the bound can be stored as a
        // 16-bit value at run time.
        if (!core::IsNumeric(field)) return kNotNumeric;
        if (!core::ToInt16(core::Val(field))) return "Range -32768 To 32767";
        return std::nullopt;
      case FieldKind::Label:
      case FieldKind::IfLabel: return Resolve(line, field);
      case FieldKind::Subroutine: return Parallel(line);
      case FieldKind::ProgramFile: return ProgramFile(field);
      case FieldKind::Robot: return Robot(field) ? std::nullopt : Failure("Device not defined");
      case FieldKind::CncMachine: return Cnc(field) ? std::nullopt : Failure("Device not defined");
      case FieldKind::Device: return AnyDevice(field);
      case FieldKind::Axis: {
        // Must be a whole number from 0 to 8: "8" passes, while "2.5" and "9" fail.
        const double axis = core::Val(field);
        if (!core::IsNumeric(field) || axis != std::floor(axis) || axis < 0 || axis > 8)
          return "Axis not valid";
        return std::nullopt;
      }
      case FieldKind::DigitalSensor:
        return SubDeviceExists(field, core::subkind::kDigitalSensor, "Digital Sensor ");
      case FieldKind::AnalogSensor:
        return SubDeviceExists(field, core::subkind::kAnalogSensor, "Analog Sensor ");
      case FieldKind::WidthGauge:
        return SubDeviceExists(field, core::subkind::kAnalogWidthGauge, "Width gauge ");
      case FieldKind::HeightGauge:
        return SubDeviceExists(field, core::subkind::kAnalogHeightGauge, "Height gauge ");
      default: return std::nullopt;
    }
  }

  // A flag, counter or port number: an integer 1..count.
  static Failure Numbered(const std::string& field, int count, const char* message) {
    // The range text given by the caller is the failure whenever TableNumber rejects the field for
    // this count.
    return TableNumber(field, count) ? std::nullopt : Failure(message);
  }

  // A counter operand: any number; the arithmetic clamps the result.
  static Failure Numeric(const std::string& field) {
    return core::IsNumeric(field) ? std::nullopt : Failure(kNotNumeric);
  }

  // The entry of `Devices` a device field names, when it exists.
  std::optional<int> Device(const std::string& field) const {
    // Device fields are 0-based indexes into Devices. With 5 entries, "4" gives 4, while "5", "-1"
    // and "1.5" give nothing.
    if (!core::IsNumeric(field)) return std::nullopt;
    const double v = core::Val(field);
    if (v != std::floor(v) || v < 0 || v >= static_cast<double>(m_cell.Devices.size())) return std::nullopt;
    return static_cast<int>(v);
  }

  Failure AnyDevice(const std::string& field) const {
    const auto e = Device(field);
    if (!e || m_cell.Devices[static_cast<std::size_t>(*e)].Kind == core::kind::kFree)
      return "Device not defined";
    return std::nullopt;
  }

  // The `Robots` slot of a robot device field.
  std::optional<int> Robot(const std::string& field) const {
    // Returns the Robots slot from the entry's TableIndex, not the device index. The slot must lie
    // inside Robots and its Free must be 0.
    const auto e = Device(field);
    if (!e) return std::nullopt;
    const core::DeviceEntry& entry = m_cell.Devices[static_cast<std::size_t>(*e)];
    if (!IsRobotKind(entry.Kind)) return std::nullopt;
    if (entry.TableIndex < 0 || static_cast<std::size_t>(entry.TableIndex) >= m_cell.Robots.size() ||
        m_cell.Robots[static_cast<std::size_t>(entry.TableIndex)].Free != 0) {
      return std::nullopt;
    }
    return entry.TableIndex;
  }

  bool Cnc(const std::string& field) const {
    const auto e = Device(field);
    return e && IsCncKind(m_cell.Devices[static_cast<std::size_t>(*e)].Kind);
  }

  // The sub-device that F1 names among the sub-devices counted with kind.
  std::optional<int> FindNumbered(const std::string& field, std::int16_t subKind) const {
    // A field that does not convert to Int32 is looked up as number 0; a result at or past the end
    // of SubDevices means not found.
    const int found = m_cell.FindSubDevice(core::ToInt32(core::Val(field)).value_or(0), subKind);
    if (found >= static_cast<int>(m_cell.SubDevices.size())) return std::nullopt;
    return found;
  }

  Failure SubDeviceExists(const std::string& field, std::int16_t subKind, const char* name) const {
    if (FindNumbered(field, subKind)) return std::nullopt;
    // For example, field "3" on a digital sensor gives "Digital Sensor 3 not defined".
    return name + field + " not defined";
  }

  // Width and height gauges are counted analog and digital together; only a
  // digital one can be calibrated.
  Failure OnlyDigital(const std::string& field, std::int16_t digitalKind, const char* notDigital) const {
    // A gauge number that finds nothing passes here; only a found gauge whose kind is not the
    // digital one fails.
    const auto found = FindNumbered(field, digitalKind);
    if (found && m_cell.SubDevices[static_cast<std::size_t>(*found)].Kind != digitalKind) return notDigital;
    return std::nullopt;
  }

  // Resolves a jump label of the line's subroutine into its Target; an empty
  // label leaves NoTarget (an IF block).
  Failure Resolve(StatementLine& line, const std::string& label) const {
    // The first matching row wins, stored 1-based: a label found in the third row sets Target 3.
    if (label.empty()) return std::nullopt;
    const auto& column = m_lines.Column(m_sub);
    for (std::size_t i = 0; i < column.size(); ++i) {
      if (core::SameWord(column[i].Label, label)) {
        line.Target = static_cast<std::int16_t>(i + 1);
        return std::nullopt;
      }
    }
    return "Failed to find line " + label;
  }

  Failure NextFollows(const StatementLine& line) const {
    const auto& column = m_lines.Column(m_sub);
    // The scan starts at index m_lineNumber, the row after the FOR in 0-based terms, so a NEXT
    // above the FOR does not count.
    for (std::size_t i = static_cast<std::size_t>(m_lineNumber); i < column.size(); ++i) {
      if (StmtOf(column[i]) == Stmt::Next && core::SameWord(column[i].Field1, line.Field1))
        return std::nullopt;
    }
    return "For without Next";
  }

  Failure Parallel(StatementLine& line) const {
    // Takes the first in-use subroutine with the name. Field2 is given that subroutine's index
    // before the recursion test, so it is written even when that test fails.
    for (std::size_t j = 0; j < m_cell.Subroutines.size(); ++j) {
      const core::SubroutineRecord& s = m_cell.Subroutines[j];
      if (s.InUse == 0 || !core::SameWord(s.Name, line.Field1)) continue;
      if (StmtOf(line) == Stmt::StartParallelSubroutine) {
        line.Field2 = core::Str(static_cast<double>(j));
        if (j == m_sub) return "Recursion not supported";
      } else {
        line.Field2 = std::to_string(j);
      }
      return std::nullopt;
    }
    return "Parallel subroutine not defined";
  }

  // A position starts at a line with a non-empty name and runs up to the next named line. The
  // check writes the first line of the start position into Field4 and the last line of the finish
  // position into Field5.
  Failure Move(StatementLine& line) const {
    const auto slot = Robot(line.Field1);
    if (!slot) return "Device not defined";
    RobotPrograms& programs = *m_services.robotPrograms;
    const std::vector<std::string> names = programs.PositionNames(*slot);
    const int n = static_cast<int>(names.size());
    auto named = [&names](int l) { return !names[static_cast<std::size_t>(l - 1)].empty(); };
    // The line on which the count of named lines reaches value.
    auto numbered = [&](double value) -> std::optional<int> {
      int count = 0;
      for (int l = 1; l <= n; ++l) {
        if (named(l) && ++count == value) return l;
      }
      return std::nullopt;
    };
    auto byName = [&](const std::string& name) -> std::optional<int> {
      if (name.empty()) return std::nullopt;
      for (int l = 1; l <= n; ++l) {
        if (named(l) && core::SameWord(names[static_cast<std::size_t>(l - 1)], name)) return l;
      }
      return std::nullopt;
    };
    // The last line of the position that starts at line l.
    auto endOf = [&](int l) {
      for (int k = l + 1; k <= n; ++k) {
        if (named(k)) return k - 1;
      }
      return n;
    };

    const std::string from = line.Field2;
    const std::string to = line.Field3;
    std::optional<int> start;
    if (core::IsNumeric(from)) {
      start = numbered(core::Val(from));
      if (!start) return "Failed to find line " + from;
    } else if (from.size() != 1) {
      start = byName(from);
      if (!start) return "Failed to find line " + from;
    }
    // A one-letter start is a loop variable, resolved when the line runs.
    line.Field4 = start ? std::to_string(*start) : from;

    if (core::IsNumeric(to)) {
      const auto c = numbered(core::Val(to));
      if (!c) return "Failed to find line " + to;
      // The finish may not come before the start. With a loop-letter start the order cannot be
      // known yet and is not checked.
      if (start && *c < *start) return "Start > Fin";
      // Field5 holds the last line of the finish position. With names ["A","","B","",""], a finish
      // of "1" gives endOf(1) = 2.
      line.Field5 = std::to_string(endOf(*c));
    } else if (to.size() == 1) {
      line.Field5 = to;
    } else if (!to.empty()) {
      const auto b = byName(to);
      if (!b) return "Failed to find line " + to;
      if (start && *b < *start) return "Start > Finish";
      line.Field5 = std::to_string(endOf(*b));
    } else {
      // Through the one position; with a loop-variable start that is known only at run time.
      line.Field5 = start ? std::to_string(endOf(*start)) : from;
    }
    return std::nullopt;
  }

  Failure ProgramFile(const std::string& field) const {
    std::string name = field;
    // Only the file's own name decides: a dot in a folder's name is no extension.
    if (core::FileNamePart(name).find('.') == std::string::npos) name += ".ncm";
    FileFinder& files = *m_services.files;
    switch (files.Find(name)) {
      case FileLookup::Found: return std::nullopt;
      case FileLookup::NotFound: return "File not found";
      case FileLookup::BadName: return "Bad file name";
    }
    // Reached only if Find returns a value outside the three handled cases.
    return "Bad file name";
  }

  Failure LogCell(const StatementLine& line) const {
    const std::string topic = line.Field1;
    // Field2 "7" asks for item "R7C1" and sets LogRow to 7. LogRow is stored even when the check
    // then fails.
    const std::string item = "R" + line.Field2 + "C1";
    m_tables.LogRow = core::ToInt32(core::Val(line.Field2)).value_or(0);
    LogLink& link = *m_services.logLink;
    const LinkAnswer answer = link.Request(topic, item);
    // Carriage returns split the link's error, topic and item into separate lines of the message.
    if (!answer.Ok) return answer.Error + "\rTopic : " + topic + "\rItem : " + item;
    const std::string_view text = core::TrimBlanks(answer.Text);
    // The cell counts as clear only when the answer, after TrimBlanks, is non-empty and starts
    // with a carriage return.
    if (text.empty() || text.front() != '\r') return "Cell " + item + " Not Clear";
    return std::nullopt;
  }

  core::Workcell& m_cell;
  RunTimeLines& m_lines;
  RunTables& m_tables;
  const ExecutionServices& m_services;
  std::size_t m_sub = 0;
  int m_lineNumber = 0;
};

}  // namespace

// Names the first null service in this fixed order and returns empty when all are set. The
// Interpreter constructor throws std::invalid_argument when a service is left out.
std::string ExecutionServices::Missing() const {
  if (devices == nullptr) return "devices";
  if (robotPrograms == nullptr) return "robot programs";
  if (logLink == nullptr) return "log link";
  if (printer == nullptr) return "printer";
  if (trace == nullptr) return "trace";
  if (files == nullptr) return "file lookup";
  return {};
}

FileLookup FileFinder::Find(const std::string& name) {
  namespace fs = std::filesystem;
  // Backslashes become forward slashes before the path is built. An empty name, or one holding a
  // NUL, is a bad name.
  std::string native = name;
  for (char& c : native) {
    if (c == '\\') c = '/';
  }
  if (native.empty() || native.find('\0') != std::string::npos) return FileLookup::BadName;
  std::error_code ec;
  const fs::path path(native);
  if (fs::is_regular_file(path, ec)) return FileLookup::Found;
  // Only "no such file" and "not a directory" errors go on to the folder scan; any other error
  // makes the name bad.
  if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory) {
    return FileLookup::BadName;
  }
  // Names built by the program may differ in case from the file on disk.
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  // Looks for a regular file of the same name by SameWord in the parent folder, or in "." when the
  // path has none. An error opening or stepping the folder ends the scan with NotFound.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (core::SameWord(it->path().filename().string(), path.filename().string()) && it->is_regular_file(ec)) {
      return FileLookup::Found;
    }
  }
  return FileLookup::NotFound;
}

CheckResult CheckProgram(core::Workcell& cell, RunTimeLines& lines, RunTables& tables,
                         const ExecutionServices& services, bool runActive) {
  // These resets happen before any line is checked, so they hold even when the check then fails.
  for (auto& s : cell.Subroutines) s.CallDepth = 0;
  for (auto& v : tables.LoopVariables) {
    v.LoopLine = kNoLoop;
    v.Value = 0;
    v.EndValue = 0;
  }
  for (int port = 1; port <= kSerialPortCount; ++port)
    tables.SerialPorts[static_cast<std::size_t>(port)].Received.clear();
  RebuildStatusList(cell, lines, tables, runActive);
  // The lines only ever grow here, so every subroutine has a column before Column(i) is used
  // below.
  if (lines.SubroutineCount() < cell.Subroutines.size()) lines.Resize(cell.Subroutines.size());
  for (std::size_t i = 0; i < cell.Subroutines.size(); ++i) {
    core::SubroutineRecord& s = cell.Subroutines[i];
    if (s.InUse == 0) continue;
    s.RunState = 0;
    s.Phase = 0;
    // A line whose label field is now empty keeps NoTarget rather than a target left by an earlier
    // check.
    for (StatementLine& l : lines.Column(i)) l.Target = NoTarget;
  }

  Checker checker(cell, lines, tables, services);
  for (std::size_t i = 0; i < cell.Subroutines.size(); ++i) {
    if (cell.Subroutines[i].InUse == 0) continue;
    for (int n = 1; n <= lines.RowCount(i); ++n) {
      if (auto message = checker.Check(i, n)) {
        // Reports the subroutine, the 1-based line, the message and that line's statement; a
        // default result means every line passed.
        return {false, static_cast<int>(i), n, std::move(*message), lines.Line(i, n).Statement};
      }
    }
  }
  return {};
}

}  // namespace teska::language
