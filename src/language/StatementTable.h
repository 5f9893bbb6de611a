// The TESKA statement table: the 62 statement templates parsed into keys, word
// groups and field codes, plus the stored form of one subroutine line.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace teska::language {

// Statement indexes run 0..62; 0 is the empty line. The index is also the
// statement's help topic number and is stored in project files.
inline constexpr int kStatementCount = 63;
// What FindStatement answers when no key matches.
inline constexpr int kStatementNotFound = 63;

// The statements by name, each named after its template text. The values are
// the statement indexes and cannot change.
enum class Stmt : std::int16_t {
  Empty = 0,  // the empty line
  WaitUntilDigitalSensor = 1,
  Wait = 2,
  Print = 3,
  Remark = 4,
  Move = 5,
  StartProgram = 6,
  ContinueProgram = 7,
  IfAnalogSensor = 8,
  JogX = 9,
  JogY = 10,
  JogZ = 11,
  WriteToRs232 = 12,
  OutputToRs232 = 13,
  FlushRs232 = 14,
  StartConveyor = 15,
  HaltConveyor = 16,
  MoveConveyor = 17,
  StartIndexTable = 18,
  HaltIndexTable = 19,
  MoveIndexTable = 20,
  GaugeWidth = 21,
  GaugeHeight = 22,
  For = 23,
  Next = 24,
  GotoSubroutine = 25,  // a call: Goto Subroutine <a08> names a label
  ReturnFromSubroutine = 26,
  StartParallelSubroutine = 27,
  EndParallelSubroutine = 28,
  SetFlag = 29,
  ResetFlag = 30,
  WaitUntilFlag = 31,
  ResetCounter = 32,
  Counter = 33,  // COunter <n02> <+> <n02>: counter arithmetic
  IfCounter = 34,
  IfWidthGauge = 35,
  IfHeightGauge = 36,
  DispensePart = 37,
  IfProgramPaused = 38,
  IfProgramEnded = 39,
  WaitUntilProgramPaused = 40,
  WaitUntilProgramEnded = 41,
  IfDigitalSensor = 42,
  IfAxis = 43,
  Goto = 44,
  SetOutput = 45,
  ResetOutput = 46,
  IfFlag = 47,
  IfRs232 = 48,
  CopyCounter = 49,
  CopyFlag = 50,
  IncrementIndexTable = 51,
  DisplayMessage = 52,
  Trace = 53,
  AddCounter = 54,
  ConfigureRs232 = 55,
  Else = 56,
  EndIf = 57,
  StartLogFile = 58,
  Log = 59,  // LOg <=> <n02> to column <n02>
  LogFeedback = 60,
  CalibrateWidthGauge = 61,
  CalibrateHeightGauge = 62,
};

// Conversions at the boundary of the stored index. A value outside 0..62 keeps
// its number and matches no name.
constexpr Stmt ToStmt(int statement) { return static_cast<Stmt>(statement); }
constexpr std::int16_t StatementIndex(Stmt statement) { return static_cast<std::int16_t>(statement); }

// Field codes: 1..99 numeric (width + 1), 100..199 text (100 + width), 666..670
// list fields, 999 a plain two-digit text box.
inline constexpr int kFieldDevice = 666;
inline constexpr int kFieldOnOff = 667;
inline constexpr int kFieldOperation = 668;
inline constexpr int kFieldRelation = 669;
inline constexpr int kFieldFile = 670;
inline constexpr int kFieldOther = 999;

inline constexpr int kMaxFields = 5;
inline constexpr int kWordGroups = 6;
// Word groups are 30-character texts; a longer group is cut there.
inline constexpr std::size_t kWordGroupWidth = 30;

bool IsNumericField(int code);
bool IsTextField(int code);
bool IsListField(int code);
// Fields the user types into a text box: numeric, text and code 999.
bool IsTypedField(int code);

struct StatementTemplate {
  std::string Key;  // two capitals, empty for the empty line
  // Word group k is the upper-cased literal text in front of field k; the group
  // after the last field holds the trailing text.
  std::array<std::string, kWordGroups> Words;
  // Code of field k; 0 means there is no field k.
  std::array<int, kWordGroups> FieldCodes{};

  int FieldCount() const;
};

using StatementTable = std::array<StatementTemplate, kStatementCount>;

// The template text of a statement index ("" for 0 and for indexes out of range).
std::string_view TemplateText(int statement);
inline std::string_view TemplateText(Stmt statement) { return TemplateText(static_cast<int>(statement)); }

// Parses the 62 template texts into a table.
StatementTable BuildStatementTable();
// The table every part of the program shares: built on first use, never changed.
const StatementTable& Statements();

// The statement whose key matches the typed abbreviation without regard to case;
// kStatementNotFound when none does. The empty line has no key and is never found.
int FindStatement(const StatementTable& table, std::string_view typed);

// The display text of a statement. fieldValues[k] is the stored value of field k
// (used for typed fields), shownTexts[k] the text the list of a list field shows
// for its value (a device name, "ON", "PLUS", ...). Missing elements count as
// empty. The text may end in blanks; they mean nothing.
std::string RenderStatement(const StatementTable& table, int statement,
                            std::span<const std::string> fieldValues,
                            std::span<const std::string> shownTexts);

// No resolved jump target.
inline constexpr std::int16_t NoTarget = 9999;

struct StatementLine {
  std::string Label;
  std::string Text;
  std::int16_t Statement = 0;
  std::string Field1, Field2, Field3, Field4, Field5;
  std::int16_t Target = NoTarget;
  int Indent = 0;  // block depth, kept in memory only

  // Field n (1..5); n outside that range is a programming error.
  std::string& Field(int n);
  const std::string& Field(int n) const;

  friend bool operator==(const StatementLine&, const StatementLine&) = default;
};

constexpr Stmt StmtOf(const StatementLine& line) { return ToStmt(line.Statement); }

// What a statement's fields are, as the entry dialog, the program check, the
// interpreter and the status list tell them apart.
enum class FieldKind : std::uint8_t {
  None,            // the template has no such field
  Number,          // a plain number: seconds, millimetres, degrees, limits, rows, columns, output lines
  Operand,         // a counter operand or comparison value: any 16-bit number
  LoopBound,       // a FOr bound: a 16-bit number
  Axis,            // a robot axis
  Text,            // free text, may be empty: printed text, remarks, messages
  SerialText,      // text written to or expected from an RS232 port; must be given
  SerialSettings,  // the settings of an RS232 port
  LogTopic,        // the spreadsheet a log goes to (application|topic); must be given
  ProgramFile,     // a CNC program file
  Flag,            // a flag number
  Counter,         // a counter number
  Port,            // an RS232 port number
  LoopLetter,      // a loop variable A..Z
  Label,           // a line label of the same subroutine; must be given
  IfLabel,         // the goto field of an IF: a label, or empty to open an IF block
  Subroutine,      // the name of a subroutine run in parallel
  Position,        // a robot position: its name, its number or a loop letter
  Robot,           // device field: robots only
  CncMachine,      // device field: CNC machines only
  Device,          // device field: any device
  DigitalSensor,
  AnalogSensor,
  Conveyor,
  IndexTable,
  Dispenser,
  WidthGauge,
  HeightGauge,
  OnOff,       // list: OFF, ON
  SetReset,    // list: RESET, SET (the state of a flag)
  Operation,   // list: PLUS, MINUS, EQUALS
  Comparison,  // list: EQUALS, <, >
  LogSource,   // list: what a log entry records (Flag, Counter, ...)
};

struct FieldInfo {
  FieldKind Kind = FieldKind::None;
  // The range the entry dialog holds a number to; Lo > Hi when the kind gives
  // the range (flags, counters, ports, sub-devices) or the statement decides.
  int Lo = 0;
  int Hi = -1;

  constexpr FieldInfo(FieldKind kind = FieldKind::None, int lo = 0, int hi = -1)
      : Kind(kind), Lo(lo), Hi(hi) {}
  constexpr bool HasRange() const { return Lo <= Hi; }
};

struct StatementInfo {
  // Field n (1..5) is Fields[n - 1].
  std::array<FieldInfo, kMaxFields> Fields{};
  // False for a statement the program check refuses ("Unknown Command"); it
  // adds nothing to the status list either.
  bool Runs = true;

  constexpr FieldKind Kind(int n) const {
    return n >= 1 && n <= kMaxFields ? Fields[static_cast<std::size_t>(n - 1)].Kind : FieldKind::None;
  }
  constexpr int FieldCount() const {
    int count = 0;
    for (const FieldInfo& f : Fields) count += f.Kind != FieldKind::None ? 1 : 0;
    return count;
  }
};

namespace detail {
constexpr std::array<StatementInfo, kStatementCount> MakeStatementInfo() {
  std::array<StatementInfo, kStatementCount> table{};
  auto set = [&table](Stmt s, std::initializer_list<FieldInfo> fields, bool runs = true) {
    StatementInfo& info = table[static_cast<std::size_t>(s)];
    std::size_t k = 0;
    for (const FieldInfo& f : fields) info.Fields[k++] = f;
    info.Runs = runs;
  };
  using enum FieldKind;
  set(Stmt::Empty, {});
  set(Stmt::WaitUntilDigitalSensor, {DigitalSensor, OnOff});
  set(Stmt::Wait, {{Number, 0, 99}});
  set(Stmt::Print, {Text});
  set(Stmt::Remark, {Text});
  set(Stmt::Move, {Robot, Position, Position});
  set(Stmt::StartProgram, {CncMachine, ProgramFile});
  set(Stmt::ContinueProgram, {CncMachine});
  set(Stmt::IfAnalogSensor, {AnalogSensor, Number, Number, IfLabel});
  set(Stmt::JogX, {CncMachine, {Number, -200, 200}});
  set(Stmt::JogY, {CncMachine, {Number, -100, 100}});
  set(Stmt::JogZ, {CncMachine, {Number, -75, 75}});
  set(Stmt::WriteToRs232, {Port, SerialText});
  set(Stmt::OutputToRs232, {Port, SerialText}, false);
  set(Stmt::FlushRs232, {Port});
  set(Stmt::StartConveyor, {Conveyor});
  set(Stmt::HaltConveyor, {Conveyor});
  set(Stmt::MoveConveyor, {Conveyor, {Number, 0, 10000}});
  set(Stmt::StartIndexTable, {IndexTable});
  set(Stmt::HaltIndexTable, {IndexTable});
  set(Stmt::MoveIndexTable, {IndexTable, {Number, 0, 360}});
  set(Stmt::GaugeWidth, {WidthGauge});
  set(Stmt::GaugeHeight, {HeightGauge});
  set(Stmt::For, {LoopLetter, {LoopBound, 0, 32767}, LoopBound});
  set(Stmt::Next, {LoopLetter});
  set(Stmt::GotoSubroutine, {Label});
  set(Stmt::ReturnFromSubroutine, {});
  set(Stmt::StartParallelSubroutine, {Subroutine});
  set(Stmt::EndParallelSubroutine, {Subroutine});
  set(Stmt::SetFlag, {Flag});
  set(Stmt::ResetFlag, {Flag});
  set(Stmt::WaitUntilFlag, {Flag, SetReset});
  set(Stmt::ResetCounter, {Counter});
  set(Stmt::Counter, {Counter, Operation, {Operand, -32768, 32767}});
  set(Stmt::IfCounter, {Counter, Comparison, {Operand, -32768, 32767}, IfLabel});
  set(Stmt::IfWidthGauge, {WidthGauge, Number, Number, IfLabel});
  set(Stmt::IfHeightGauge, {HeightGauge, Number, Number, IfLabel});
  set(Stmt::DispensePart, {Dispenser});
  set(Stmt::IfProgramPaused, {CncMachine, IfLabel});
  set(Stmt::IfProgramEnded, {CncMachine, IfLabel});
  set(Stmt::WaitUntilProgramPaused, {CncMachine});
  set(Stmt::WaitUntilProgramEnded, {CncMachine});
  set(Stmt::IfDigitalSensor, {DigitalSensor, OnOff, IfLabel});
  set(Stmt::IfAxis, {Robot, Axis, Number, Number, IfLabel});
  set(Stmt::Goto, {Label});
  set(Stmt::SetOutput, {Device, {Number, 1, 16}});
  set(Stmt::ResetOutput, {Device, {Number, 1, 16}});
  set(Stmt::IfFlag, {Flag, SetReset, IfLabel});
  set(Stmt::IfRs232, {Port, SerialText, IfLabel});
  set(Stmt::CopyCounter, {Counter, Counter});
  set(Stmt::CopyFlag, {Flag, Flag});
  set(Stmt::IncrementIndexTable, {IndexTable, {Number, 0, 360}});
  set(Stmt::DisplayMessage, {Text});
  set(Stmt::Trace, {OnOff});
  set(Stmt::AddCounter, {Counter, Counter});
  set(Stmt::ConfigureRs232, {Port, SerialSettings});
  set(Stmt::Else, {});
  set(Stmt::EndIf, {});
  set(Stmt::StartLogFile, {LogTopic, {Number, 1, 1024}});
  // LOg: the number of the flag, counter, gauge or sensor the list names, then the column.
  set(Stmt::Log, {LogSource, {Number, 1, 99}, {Number, 3, 1024}});
  set(Stmt::LogFeedback, {Robot, {Number, 3, 1024}});
  set(Stmt::CalibrateWidthGauge, {WidthGauge});
  set(Stmt::CalibrateHeightGauge, {HeightGauge});
  return table;
}
}  // namespace detail

// What the fields of every statement are, by statement index.
inline constexpr std::array<StatementInfo, kStatementCount> kStatementInfo = detail::MakeStatementInfo();

// The description of a statement; an index outside 0..62 has no fields and
// does not run.
const StatementInfo& Describe(Stmt statement);

// The goto field (1..5) of an IF statement, 0 for any other statement.
int GotoField(Stmt statement);
// True for an IF statement with an empty goto field: it opens an IF block.
bool OpensIfBlock(const StatementLine& line);

// Recomputes the block depth of every line of one subroutine.
void ComputeIndents(std::span<StatementLine> lines);

}  // namespace teska::language
