/*
 * Drives the dialog that enters or edits one program statement. The constructor takes the
 * statement's template, pre-fills the boxes from an edited line and builds the device, on/off and
 * operation lists. Open decides whether the dialog is needed at all, and it may fill a lone
 * sub-device and accept at once. Accept writes list selections back into the boxes as numbers,
 * trims them, runs Check, and on success renders the statement text. Check validates each field by
 * its kind and then applies the statement's own rules, stopping at the first failure and naming
 * the box to focus; several checks also rewrite box text.
 */
#include "language/StatementEntry.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <system_error>

#include "core/DeviceKinds.h"
#include "core/Numbers.h"
#include "core/Prompts.h"
#include "core/Text.h"
#include "core/Workcell.h"
#include "language/RunTables.h"

namespace teska::language {

namespace {

using core::kind::kCorvin;
using core::kind::kExpander;
using core::kind::kKelvarn1;
using core::kind::kKelvarn2;
using core::kind::kOsprane;
using core::kind::kOspranePlus;
using core::kind::kQuarnLathe;
using core::kind::kQuarnMill;
namespace subkind = core::subkind;

// Each char goes through unsigned char, since std::toupper on a negative char value is undefined.
std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

using core::SameText;

// "Range -200 To 200": the bounds as numbers are written, without the blank
// that Str puts in front of a positive number.
std::string Bound(double v) {
  std::string text = core::Str(v);
  if (!text.empty() && text.front() == ' ') text.erase(0, 1);
  return text;
}

// Returns the box's numeric value as an int, or -1 when ToInt32 gives no value; callers treat -1
// as no index.
int AsIndex(const std::string& text) {
  const auto v = core::ToInt32(core::Val(text));
  return v ? static_cast<int>(*v) : -1;
}

// Any non-zero kind except the mill, the lathe and the expander counts as a robot.
bool IsRobotKind(std::int16_t kind) {
  return kind != 0 && kind != kQuarnMill && kind != kQuarnLathe && kind != kExpander;
}

enum class DeviceSet { None, Robots, Cnc, All };

// The devices the device field (always field 1) offers.
DeviceSet DeviceSetOf(Stmt statement) {
  switch (Describe(statement).Kind(1)) {
    case FieldKind::Robot: return DeviceSet::Robots;
    case FieldKind::CncMachine: return DeviceSet::Cnc;
    case FieldKind::Device: return DeviceSet::All;
    default: return DeviceSet::None;
  }
}

// What a sub-device statement (its sub-device is always field 1) needs when
// the dialog opens.
enum class SingleRule { FillIn, FocusNext, AcceptAtOnce };
struct SubDeviceNeed {
  std::int16_t Kind = 0;
  const char* Message = nullptr;
  SingleRule Single = SingleRule::FillIn;
};

// The sub-device kind a field names, counted with its kind group; 0 when the
// field names no sub-device.
std::int16_t SubDeviceKindOf(FieldKind kind) {
  switch (kind) {
    case FieldKind::DigitalSensor: return subkind::kDigitalSensor;
    case FieldKind::AnalogSensor: return subkind::kAnalogSensor;
    case FieldKind::Conveyor: return subkind::kConveyor;
    case FieldKind::IndexTable: return subkind::kIndexTable;
    case FieldKind::Dispenser: return subkind::kDispenser;
    case FieldKind::WidthGauge: return subkind::kAnalogWidthGauge;
    case FieldKind::HeightGauge: return subkind::kAnalogHeightGauge;
    default: return 0;
  }
}

// There is no need for statements whose first field is not a sub-device. A digital sensor
// statement, for example, gets "No Digital Sensors Defined" and the digital sensor kind.
std::optional<SubDeviceNeed> SubDeviceNeedOf(Stmt statement) {
  const StatementInfo& info = Describe(statement);
  SubDeviceNeed need;
  switch (info.Kind(1)) {
    case FieldKind::DigitalSensor: need.Message = "No Digital Sensors Defined"; break;
    case FieldKind::AnalogSensor: need.Message = "No Analog Sensors Defined"; break;
    case FieldKind::Conveyor: need.Message = "No Conveyors Defined"; break;
    case FieldKind::IndexTable: need.Message = "No Index Tables Defined"; break;
    case FieldKind::Dispenser: need.Message = "No Dispensers Defined"; break;
    case FieldKind::WidthGauge: need.Message = "No Width Gauges Defined"; break;
    case FieldKind::HeightGauge: need.Message = "No Height Gauges Defined"; break;
    default: return std::nullopt;
  }
  need.Kind = SubDeviceKindOf(info.Kind(1));
  // With the only sub-device filled in, a statement with nothing else to enter
  // is done; otherwise the next box takes the focus, unless a list stands there.
  const int next = Statements()[static_cast<std::size_t>(statement)].FieldCodes[1];
  if (next == 0) {
    need.Single = SingleRule::AcceptAtOnce;
  } else if (IsListField(next)) {
    need.Single = SingleRule::FillIn;
  } else {
    need.Single = SingleRule::FocusNext;
  }
  return need;
}

// The device of an analog input slot decides its resolution: 8 bits on a
// Corvin controller or an expander, 12 bits elsewhere.
int AnalogRangeOf(const core::Workcell& cell, const core::SubDevice& sub, int slot) {
  // ConnDevice is 1-based, so 0 (not connected) or an unknown device gives -1, which callers
  // replace with their own default.
  const int device = sub.ConnDevice[static_cast<std::size_t>(slot)] - 1;
  if (device < 0 || device >= static_cast<int>(cell.Devices.size())) return -1;
  const std::int16_t kind = cell.Devices[static_cast<std::size_t>(device)].Kind;
  return kind == kCorvin || kind == kExpander ? 255 : 4095;
}

// The gauge is found by number under the analog kind, and its stored kind then tells whether it is
// the digital variant.
bool IsDigitalGauge(const core::Workcell& cell, int n, bool width) {
  const int index = cell.FindSubDevice(n, width ? subkind::kAnalogWidthGauge : subkind::kAnalogHeightGauge);
  if (index < 0 || index >= static_cast<int>(cell.SubDevices.size())) return false;
  const std::int16_t kind = cell.SubDevices[static_cast<std::size_t>(index)].Kind;
  return kind == subkind::kDigitalWidthGauge || kind == subkind::kDigitalHeightGauge;
}

}  // namespace

// Returns empty text when nothing is selected (-1) or the index lies past the items.
std::string EntryList::SelectedText() const {
  if (Selected < 0 || Selected >= static_cast<int>(Items.size())) return {};
  return Items[static_cast<std::size_t>(Selected)];
}

// Counts the sub-devices in the same count group as subKind, not just that exact kind, and skips
// empty slots (kind 0). The count is the upper bound that sub-device number fields are checked
// against.
int CountSubDevices(const core::Workcell& cell, std::int16_t subKind) {
  const std::int16_t group = core::SubDeviceCountGroup(subKind);
  return static_cast<int>(std::count_if(cell.SubDevices.begin(), cell.SubDevices.end(), [&](const auto& sub) {
    return sub.Kind != 0 && core::SubDeviceCountGroup(sub.Kind) == group;
  }));
}

// The lambdas keep a pointer to cell, so the ranges hold only while the cell lives. GaugeRange
// gives 0 for an unknown gauge and 95 for a digital one. Otherwise it gives 255 or 4095 from the
// device on slot 2, or 0 when that is unwired. AnalogSensorRange uses the slot 0 device, and 4095
// when either is not found.
PeripheralRanges DefaultRanges(const core::Workcell& cell) {
  const core::Workcell* c = &cell;
  PeripheralRanges ranges;
  ranges.GaugeRange = [c](int n, bool width) {
    const int index = c->FindSubDevice(n, width ? subkind::kAnalogWidthGauge : subkind::kAnalogHeightGauge);
    if (index < 0 || index >= static_cast<int>(c->SubDevices.size())) return 0;
    if (IsDigitalGauge(*c, n, width)) return 95;  // the stroke of a gauge not yet calibrated
    return std::max(0, AnalogRangeOf(*c, c->SubDevices[static_cast<std::size_t>(index)], 2));
  };
  ranges.AnalogSensorRange = [c](int n) {
    const int index = c->FindSubDevice(n, subkind::kAnalogSensor);
    if (index < 0 || index >= static_cast<int>(c->SubDevices.size())) return 4095;
    const int range = AnalogRangeOf(*c, c->SubDevices[static_cast<std::size_t>(index)], 0);
    return range < 0 ? 4095 : range;
  };
  return ranges;
}

// The statement index is clamped into the table, so an out-of-range Stmt opens the first or last
// template instead of reading past it.
StatementEntry::StatementEntry(const core::Workcell& cell, Stmt statement, const StatementLine* editing)
    : m_cell(&cell),
      m_statement(std::clamp(static_cast<int>(statement), 0, kStatementCount - 1)),
      m_editing(editing != nullptr),
      m_template(&Statements()[static_cast<std::size_t>(m_statement)]) {
  Ranges = DefaultRanges(cell);
  std::error_code ec;
  // A failure leaves CurrentFolder empty instead of throwing; Start Program uses it for file names
  // given without a folder.
  CurrentFolder = std::filesystem::current_path(ec);
  for (int k = 0; k < kEntryBoxes; ++k) {
    m_labels[static_cast<std::size_t>(k)] =
        core::TrimTrailingBlanks(m_template->Words[static_cast<std::size_t>(k)]);
  }
  // Only an edited line pre-fills the boxes. A new statement starts empty, and Preselect then
  // takes each list's first entry.
  if (editing) {
    for (int k = 0; k < kMaxFields; ++k) m_boxes[static_cast<std::size_t>(k)] = editing->Field(k + 1);
  }
  FillLists();
}

bool StatementEntry::BoxShown(int k) const { return FieldCode(k) != 0; }

// Boxes outside 0..kEntryBoxes-1 read as code 0, which means not shown.
int StatementEntry::FieldCode(int k) const {
  if (k < 0 || k >= kEntryBoxes) return 0;
  return m_template->FieldCodes[static_cast<std::size_t>(k)];
}

// A list box is sized by its longest entry, a numeric field of code c by c + 1 eights, a text
// field by c - 99 eights, and anything else by two.
std::string StatementEntry::BoxWidthSample(int k) const {
  const int code = FieldCode(k);
  if (const EntryList* list = ListAt(k)) return list->WidthSample;
  if (IsNumericField(code)) return std::string(static_cast<std::size_t>(code + 1), '8');
  if (IsTextField(code)) return std::string(static_cast<std::size_t>(code - 99), '8');
  return "88";
}

// A list that is not shown never matches, so its Tag cannot claim a box.
const EntryList* StatementEntry::ListAt(int k) const {
  for (const EntryList* list : {&m_device, &m_onOff, &m_operation}) {
    if (list->Shown && list->Tag == k) return list;
  }
  return nullptr;
}

EntryList* StatementEntry::ListAt(int k) {
  return const_cast<EntryList*>(static_cast<const StatementEntry*>(this)->ListAt(k));
}

// Each list is tied to its box by Tag, and the device list always sits in box 0. The device Values
// are indexes in the cell, so the box stores an index, not a name.
void StatementEntry::FillLists() {
  const Stmt s = ToStmt(m_statement);
  const StatementInfo& info = Describe(s);
  for (int k = 0; k < kEntryBoxes; ++k) {
    const int code = FieldCode(k);
    if (code == kFieldDevice) {
      m_device.Shown = true;
      m_device.Tag = 0;
      const DeviceSet set = DeviceSetOf(s);
      for (std::size_t i = 0; i < m_cell->Devices.size(); ++i) {
        const core::DeviceEntry& device = m_cell->Devices[i];
        // Empty device slots (kind 0) never appear, and the statement's device set filters the
        // rest; Robots, for example, leaves out the mill, the lathe and the expander.
        const bool cnc = device.Kind == kQuarnMill || device.Kind == kQuarnLathe;
        const bool take = device.Kind != 0 && (set == DeviceSet::All || (set == DeviceSet::Cnc && cnc) ||
                                               (set == DeviceSet::Robots && IsRobotKind(device.Kind)));
        if (!take) continue;
        m_device.Items.push_back(device.Name);
        m_device.Values.push_back(static_cast<int>(i));
        if (device.Name.size() > m_device.WidthSample.size()) m_device.WidthSample = device.Name;
      }
      Preselect(m_device, m_boxes[0]);
    } else if (code == kFieldOnOff) {
      m_onOff.Shown = true;
      m_onOff.Tag = k;
      // The list reads RESET/SET for a flag-state field and OFF/ON otherwise. Either way the box
      // stores 0 or 1 by position.
      const bool flag = info.Kind(k + 1) == FieldKind::SetReset;
      m_onOff.Items = flag ? std::vector<std::string>{"RESET", "SET"} : std::vector<std::string>{"OFF", "ON"};
      m_onOff.Values = {0, 1};
      m_onOff.WidthSample = flag ? "RESET" : "OFF";
      Preselect(m_onOff, m_boxes[static_cast<std::size_t>(k)]);
    } else if (code == kFieldOperation || code == kFieldRelation) {
      m_operation.Shown = true;
      m_operation.Tag = k;
      if (info.Kind(k + 1) == FieldKind::LogSource) {
        m_operation.Items = {"Flag",         "Counter",        "Width Gauge",
                             "Height Gauge", "Digital Sensor", "Analog Sensor"};
        m_operation.WidthSample = "Digital Sensor";
      } else if (info.Kind(k + 1) == FieldKind::Comparison) {
        m_operation.Items = {"EQUALS", "<", ">"};
        m_operation.WidthSample = "EQUALS";
      } else {
        m_operation.Items = {"PLUS", "MINUS", "EQUALS"};
        m_operation.WidthSample = "EQUALS";
      }
      for (int i = 0; i < static_cast<int>(m_operation.Items.size()); ++i) m_operation.Values.push_back(i);
      Preselect(m_operation, m_boxes[static_cast<std::size_t>(k)]);
    }
  }
}

// The entry whose value the pre-filled field holds; the first entry when the
// field is empty or names none, so that an accepted list never stands for
// nothing.
void StatementEntry::Preselect(EntryList& list, const std::string& value) {
  // A box holding "2" selects the entry whose value is 2. "x", or a number no entry has, keeps
  // entry 0, and an empty list gives -1.
  list.Selected = list.Items.empty() ? -1 : 0;
  if (!core::IsNumeric(value)) return;
  const auto it = std::find(list.Values.begin(), list.Values.end(), AsIndex(value));
  if (it != list.Values.end()) list.Selected = static_cast<int>(it - list.Values.begin());
}

StatementEntry::Opening StatementEntry::Open(core::Prompts& prompts) {
  m_focus = 0;
  // A statement with no boxes is accepted at once; if Check rejects it, the dialog opens to show
  // why.
  if (m_template->FieldCount() == 0) return Accept(prompts) ? Opening::AcceptedAtOnce : Opening::ShowDialog;

  // With no sub-device of the needed kind, the statement cannot be entered, and with exactly one,
  // its number 1 is filled in. If an immediate accept fails, the flow goes on and the dialog opens
  // with the box filled.
  if (const std::optional<SubDeviceNeed> need = SubDeviceNeedOf(ToStmt(m_statement))) {
    const int count = CountSubDevices(*m_cell, need->Kind);
    if (count == 0) {
      prompts.Message(need->Message);
      return Opening::Cancelled;
    }
    if (count == 1) {
      m_boxes[0] = "1";
      if (need->Single == SingleRule::FocusNext) m_focus = 1;
      if (need->Single == SingleRule::AcceptAtOnce && Accept(prompts)) return Opening::AcceptedAtOnce;
    }
  }

  // Device statements need at least one matching device. A CNC statement with only the device box
  // and a single CNC device is accepted without showing the dialog.
  const DeviceSet set = DeviceSetOf(ToStmt(m_statement));
  if (set != DeviceSet::None) {
    if (m_device.Items.empty()) {
      prompts.Message(set == DeviceSet::Robots ? "No Robots Defined"
                      : set == DeviceSet::Cnc  ? "No CNC Devices Defined"
                                               : "No Devices");
      return Opening::Cancelled;
    }
    const bool onlyDevice = m_template->FieldCount() == 1;
    if (set == DeviceSet::Cnc && onlyDevice && m_device.Items.size() == 1 && Accept(prompts)) {
      return Opening::AcceptedAtOnce;
    }
  }
  return Opening::ShowDialog;
}

bool StatementEntry::Accept(core::Prompts& prompts) {
  // Before checking, list selections go back into their boxes as numbers: the device's cell index,
  // or the position in the on/off or operation list.
  if (m_device.Shown && m_device.Selected >= 0) {
    m_boxes[0] = std::to_string(m_device.Values[static_cast<std::size_t>(m_device.Selected)]);
  }
  for (const EntryList* list : {&m_onOff, &m_operation}) {
    if (list->Shown && list->Selected >= 0)
      m_boxes[static_cast<std::size_t>(list->Tag)] = std::to_string(list->Selected);
  }
  // Only shown boxes are trimmed, so hidden boxes keep what the edited line held.
  for (int k = 0; k < kEntryBoxes; ++k) {
    std::string& box = m_boxes[static_cast<std::size_t>(k)];
    if (BoxShown(k)) box = std::string(core::TrimBlanks(box));
  }

  // On failure the focus moves to the box that Check named, and the error window opens with this
  // statement's help topic. Any rewriting done before the failure stays in the boxes.
  const Failure failure = Check();
  if (!failure.Message.empty()) {
    m_focus = failure.Box;
    prompts.ErrorWindow(failure.Message, HelpTopic());
    return false;
  }

  // Boxes with a list render their selected text, and the others their box text.
  std::array<std::string, kEntryBoxes> shown;
  for (int k = 0; k < kEntryBoxes; ++k) {
    if (const EntryList* list = ListAt(k)) shown[static_cast<std::size_t>(k)] = list->SelectedText();
  }
  m_text = RenderStatement(Statements(), m_statement, m_boxes, shown);
  return true;
}

// Returns the first kMaxFields boxes as the last Accept checked and rewrote them.
std::array<std::string, kMaxFields> StatementEntry::Fields() const {
  std::array<std::string, kMaxFields> fields;
  for (int k = 0; k < kMaxFields; ++k)
    fields[static_cast<std::size_t>(k)] = m_boxes[static_cast<std::size_t>(k)];
  return fields;
}

// --- Checks ----------------------------------------------------------------

StatementEntry::Failure StatementEntry::CheckRange(int k, double lo, double hi) const {
  // With lo 1 and hi 99, a box of "150" gives "Range 1 To 99" and "abc" gives "Must Be Numeric".
  // The failing box k comes back for focusing.
  const std::string& box = m_boxes[static_cast<std::size_t>(k)];
  if (!core::IsNumeric(box)) return {k, "Must Be Numeric"};
  const double v = core::Val(box);
  if (v < lo || v > hi) return {k, "Range " + Bound(lo) + " To " + Bound(hi)};
  return {};
}

StatementEntry::Failure StatementEntry::CheckName(int k) const {
  if (m_boxes[static_cast<std::size_t>(k)].empty()) return {k, "Must Give Name"};
  return {};
}

// Upper-cases the box in place, so a valid "b" is stored as "B".
StatementEntry::Failure StatementEntry::CheckLetter(int k) {
  std::string& box = m_boxes[static_cast<std::size_t>(k)];
  box = Upper(box);
  if (box.size() != 1 || box[0] < 'A' || box[0] > 'Z') return {k, "Must Be A-Z"};
  return {};
}

// Runs checks in order and stops at the first that fails.
#define TESKA_CHECK(expr)                           \
  do {                                              \
    Failure failure_ = (expr);                      \
    if (!failure_.Message.empty()) return failure_; \
  } while (false)

// The fields in order by what they are, then what the statement adds.
StatementEntry::Failure StatementEntry::Check() {
  // Field checks run first, in box order, so a failing field is reported before any rule of the
  // statement.
  const Stmt statement = ToStmt(m_statement);
  const StatementInfo& info = Describe(statement);
  for (int k = 0; k < kMaxFields; ++k) TESKA_CHECK(CheckField(k, info.Fields[static_cast<std::size_t>(k)]));

  auto& b = m_boxes;
  switch (statement) {
    case Stmt::Print:
    case Stmt::Remark:
      // No check applies here; an empty text is replaced by a single dot instead of failing.
      if (b[0].empty()) b[0] = ".";
      return {};
    case Stmt::Move: {
      // Only robot devices may Move, and a device index outside the cell fails on box 0.
      // Single-letter positions are upper-cased as loop variables, and a second position that
      // equals the first, ignoring case, is cleared.
      const int device = AsIndex(b[0]);
      const bool robot = device >= 0 && device < static_cast<int>(m_cell->Devices.size()) &&
                         IsRobotKind(m_cell->Devices[static_cast<std::size_t>(device)].Kind);
      if (!robot) return {0, "Command Not Valid For This Device"};
      TESKA_CHECK(CheckName(1));
      if (b[1].size() == 1) b[1] = Upper(b[1]);  // a loop variable
      if (b[2].size() == 1) b[2] = Upper(b[2]);
      if (SameText(b[1], b[2])) b[2].clear();
      return {};
    }
    case Stmt::StartProgram: return CheckStartProgram();
    // The end value must lie between the start value in box 1 and 32767; a start of 10, for
    // example, allows 10..32767.
    case Stmt::For: return CheckRange(2, core::Val(b[1]), 32767);
    case Stmt::IfWidthGauge: return CheckGaugeLimits(AsIndex(b[0]), true, false);
    case Stmt::IfHeightGauge: return CheckGaugeLimits(AsIndex(b[0]), false, false);
    case Stmt::IfAnalogSensor: return CheckGaugeLimits(AsIndex(b[0]), false, true);
    case Stmt::IfAxis: return CheckIfAxis();
    case Stmt::ConfigureRs232:
      // An empty settings box takes the default settings instead of failing.
      if (b[1].empty()) b[1] = "9600,N,8,1";
      return {};
    default: return {};
  }
}

// Box k by the kind of its field. Device fields need no check here: their
// list offers only the devices the statement takes.
StatementEntry::Failure StatementEntry::CheckField(int k, const FieldInfo& field) {
  // Sub-device numbers are checked against the current count, so with two index tables only 1 and
  // 2 pass. Other kinds use the field's own range when it has one and otherwise pass unchecked.
  switch (field.Kind) {
    case FieldKind::Flag: return CheckRange(k, 1, kFlagCount);
    case FieldKind::Counter: return CheckRange(k, 1, kCounterCount);
    case FieldKind::Port: return CheckRange(k, 1, kSerialPortCount);
    case FieldKind::LoopLetter: return CheckLetter(k);
    case FieldKind::Label:
    case FieldKind::Subroutine:
    case FieldKind::SerialText:
    case FieldKind::LogTopic: return CheckName(k);
    // Dispense Part takes its number as typed.
    case FieldKind::Dispenser: return {};
    case FieldKind::DigitalSensor:
    case FieldKind::AnalogSensor:
    case FieldKind::Conveyor:
    case FieldKind::IndexTable:
    case FieldKind::WidthGauge:
    case FieldKind::HeightGauge:
      return CheckRange(k, 1, CountSubDevices(*m_cell, SubDeviceKindOf(field.Kind)));
    default: return field.HasRange() ? CheckRange(k, field.Lo, field.Hi) : Failure{};
  }
}

// n is the gauge or sensor number from box 0. Box 1 must lie in 0..r and box 2 in box1..r; a
// digital gauge not yet calibrated, for example, gives r = 95. Gauge limits are then rewritten
// with pattern "0.0" for a digital gauge and "0" otherwise, while sensor limits stay as typed.
StatementEntry::Failure StatementEntry::CheckGaugeLimits(int n, bool width, bool sensor) {
  // Without a range function, an analog sensor falls back to 4095 and a gauge to 0, which then
  // lets only 0 pass.
  const double r = sensor ? (Ranges.AnalogSensorRange ? Ranges.AnalogSensorRange(n) : 4095)
                          : (Ranges.GaugeRange ? Ranges.GaugeRange(n, width) : 0);
  TESKA_CHECK(CheckRange(1, 0, r));
  TESKA_CHECK(CheckRange(2, core::Val(m_boxes[1]), r));
  if (!sensor) {
    const char* pattern = IsDigitalGauge(*m_cell, n, width) ? "0.0" : "0";
    for (int k : {1, 2})
      m_boxes[static_cast<std::size_t>(k)] =
          core::FormatNumber(core::Val(m_boxes[static_cast<std::size_t>(k)]), pattern);
  }
  return {};
}

StatementEntry::Failure StatementEntry::CheckIfAxis() {
  const int device = AsIndex(m_boxes[0]);
  const std::int16_t kind = device >= 0 && device < static_cast<int>(m_cell->Devices.size())
                                ? m_cell->Devices[static_cast<std::size_t>(device)].Kind
                                : std::int16_t{0};
  // These are the limits for boxes 2 and 3, picked by the axis in box 1 after it is rounded to a
  // whole number.
  static constexpr std::array<double, 6> kOspraneLimits{9000, 5500, 9950, 1600, 1600, 1};
  static constexpr std::array<double, 6> kKelvarnLimits{0, 6600, 7900, 1250, 1, 1};
  double m = 0;
  // A Corvin takes axes 0..5 with a flat limit of 255. An Osprane takes axes 0..5 and a Kelvarn
  // 1..5, and both look up their limit by axis, so the axis must pass its range before it indexes
  // the table. Other devices cannot use this statement.
  if (kind == kCorvin) {
    TESKA_CHECK(CheckRange(1, 0, 5));
    m = 255;
  } else if (kind == kOsprane || kind == kOspranePlus) {
    TESKA_CHECK(CheckRange(1, 0, 5));
    m = kOspraneLimits[static_cast<std::size_t>(core::RoundHalfEven(core::Val(m_boxes[1])))];
  } else if (kind == kKelvarn1 || kind == kKelvarn2) {
    TESKA_CHECK(CheckRange(1, 1, 5));
    m = kKelvarnLimits[static_cast<std::size_t>(core::RoundHalfEven(core::Val(m_boxes[1])))];
  } else {
    return {0, "Command Not Valid For This Device"};
  }
  // Box 3 must not be below box 2, as in the gauge checks.
  TESKA_CHECK(CheckRange(2, 0, m));
  return CheckRange(3, core::Val(m_boxes[2]), m);
}

// The file is looked up as the program builds every file name: the exact name
// first, then a name that differs only in letter case.
StatementEntry::Failure StatementEntry::CheckStartProgram() {
  // For a lathe, "parts\gear" becomes parts/GEAR.NCL under the relative folder parts, while
  // "gear.txt" with no slash becomes CurrentFolder/GEAR.TXT. The box holds the built path even
  // when the file is not found.
  TESKA_CHECK(CheckName(1));
  std::string name = m_boxes[1];
  std::replace(name.begin(), name.end(), '\\', '/');
  const int device = AsIndex(m_boxes[0]);
  const std::int16_t kind = device >= 0 && device < static_cast<int>(m_cell->Devices.size())
                                ? m_cell->Devices[static_cast<std::size_t>(device)].Kind
                                : std::int16_t{0};
  std::filesystem::path path(name);
  std::string file = path.filename().string();
  if (file.find('.') == std::string::npos) file += kind == kQuarnLathe ? ".ncl" : ".ncm";
  // Folders keep their case here: only the file's own name is upper-cased.
  file = Upper(file);
  std::filesystem::path folder = name.find('/') == std::string::npos ? CurrentFolder : path.parent_path();
  const std::filesystem::path full = folder / file;
  m_boxes[1] = full.string();

  std::error_code ec;
  // Errors from is_regular_file or from the directory scan count as not found, and the scan ends
  // at the first iterator error.
  if (std::filesystem::is_regular_file(full, ec)) return {};
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (SameText(it->path().filename().string(), file) && it->is_regular_file(ec)) return {};
  }
  return {1, "File Not Found"};
}

#undef TESKA_CHECK

}  // namespace teska::language
