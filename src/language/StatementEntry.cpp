#include "language/StatementEntry.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <system_error>

#include "core/DeviceKinds.h"
#include "core/Numbers.h"
#include "core/Prompts.h"
#include "core/Text.h"
#include "core/Workcell.h"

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

std::string TrimTrailing(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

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

int AsIndex(const std::string& text) {
  const auto v = core::ToInt32(core::Val(text));
  return v ? static_cast<int>(*v) : -1;
}

bool IsRobotKind(std::int16_t kind) {
  return kind != 0 && kind != kQuarnMill && kind != kQuarnLathe && kind != kExpander;
}

enum class DeviceSet { None, Robots, Cnc, All };

DeviceSet DeviceSetOf(int statement) {
  switch (statement) {
    case 5: case 43: case 60: return DeviceSet::Robots;
    case 6: case 7: case 9: case 10: case 11: case 38: case 39: case 40: case 41: return DeviceSet::Cnc;
    case 45: case 46: return DeviceSet::All;
    default: return DeviceSet::None;
  }
}

// What a sub-device statement needs when the dialog opens.
enum class SingleRule { FillIn, FocusNext, AcceptAtOnce };
struct SubDeviceNeed {
  std::int16_t Kind;
  const char* Message;
  SingleRule Single;
};

const SubDeviceNeed* SubDeviceNeedOf(int statement) {
  static const SubDeviceNeed kSensor{subkind::kDigitalSensor, "No Digital Sensors Defined", SingleRule::FillIn};
  static const SubDeviceNeed kAnalog{subkind::kAnalogSensor, "No Analog Sensors Defined", SingleRule::FocusNext};
  static const SubDeviceNeed kConveyor{subkind::kConveyor, "No Conveyors Defined", SingleRule::AcceptAtOnce};
  static const SubDeviceNeed kConveyorMove{subkind::kConveyor, "No Conveyors Defined", SingleRule::FocusNext};
  static const SubDeviceNeed kTable{subkind::kIndexTable, "No Index Tables Defined", SingleRule::AcceptAtOnce};
  static const SubDeviceNeed kTableMove{subkind::kIndexTable, "No Index Tables Defined", SingleRule::FocusNext};
  static const SubDeviceNeed kWidth{subkind::kAnalogWidthGauge, "No Width Gauges Defined", SingleRule::AcceptAtOnce};
  static const SubDeviceNeed kWidthIf{subkind::kAnalogWidthGauge, "No Width Gauges Defined", SingleRule::FocusNext};
  static const SubDeviceNeed kHeight{subkind::kAnalogHeightGauge, "No Height Gauges Defined",
                                     SingleRule::AcceptAtOnce};
  static const SubDeviceNeed kHeightIf{subkind::kAnalogHeightGauge, "No Height Gauges Defined",
                                       SingleRule::FocusNext};
  static const SubDeviceNeed kDispenser{subkind::kDispenser, "No Dispensers Defined", SingleRule::AcceptAtOnce};
  switch (statement) {
    case 1: case 42: return &kSensor;
    case 8: return &kAnalog;
    case 15: case 16: return &kConveyor;
    case 17: return &kConveyorMove;
    case 18: case 19: return &kTable;
    case 20: case 51: return &kTableMove;
    case 21: case 61: return &kWidth;
    case 35: return &kWidthIf;
    case 22: case 62: return &kHeight;
    case 36: return &kHeightIf;
    case 37: return &kDispenser;
    default: return nullptr;
  }
}

// The device of an analog input slot decides its resolution: 8 bits on a
// Corvin controller or an expander, 12 bits elsewhere.
int AnalogRangeOf(const core::Workcell& cell, const core::SubDevice& sub, int slot) {
  const int device = sub.ConnDevice[static_cast<std::size_t>(slot)] - 1;
  if (device < 0 || device >= static_cast<int>(cell.Devices.size())) return -1;
  const std::int16_t kind = cell.Devices[static_cast<std::size_t>(device)].Kind;
  return kind == kCorvin || kind == kExpander ? 255 : 4095;
}

bool IsDigitalGauge(const core::Workcell& cell, int n, bool width) {
  const int index = cell.FindSubDevice(n, width ? subkind::kAnalogWidthGauge : subkind::kAnalogHeightGauge);
  if (index < 0 || index >= static_cast<int>(cell.SubDevices.size())) return false;
  const std::int16_t kind = cell.SubDevices[static_cast<std::size_t>(index)].Kind;
  return kind == subkind::kDigitalWidthGauge || kind == subkind::kDigitalHeightGauge;
}

}  // namespace

std::string EntryList::SelectedText() const {
  if (Selected < 0 || Selected >= static_cast<int>(Items.size())) return {};
  return Items[static_cast<std::size_t>(Selected)];
}

int CountSubDevices(const core::Workcell& cell, std::int16_t subKind) {
  const std::int16_t group = core::SubDeviceCountGroup(subKind);
  return static_cast<int>(std::count_if(cell.SubDevices.begin(), cell.SubDevices.end(), [&](const auto& sub) {
    return sub.Kind != 0 && core::SubDeviceCountGroup(sub.Kind) == group;
  }));
}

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

StatementEntry::StatementEntry(const core::Workcell& cell, int statement, const StatementLine* editing)
    : m_cell(&cell),
      m_statement(std::clamp(statement, 0, kStatementCount - 1)),
      m_editing(editing != nullptr),
      m_template(&Statements()[static_cast<std::size_t>(m_statement)]) {
  Ranges = DefaultRanges(cell);
  std::error_code ec;
  CurrentFolder = std::filesystem::current_path(ec);
  for (int k = 0; k < kEntryBoxes; ++k) m_labels[static_cast<std::size_t>(k)] = TrimTrailing(m_template->Words[static_cast<std::size_t>(k)]);
  if (editing) {
    for (int k = 0; k < kMaxFields; ++k) m_boxes[static_cast<std::size_t>(k)] = editing->Field(k + 1);
  }
  FillLists();
}

bool StatementEntry::BoxShown(int k) const { return FieldCode(k) != 0; }

int StatementEntry::FieldCode(int k) const {
  if (k < 0 || k >= kEntryBoxes) return 0;
  return m_template->FieldCodes[static_cast<std::size_t>(k)];
}

std::string StatementEntry::BoxWidthSample(int k) const {
  const int code = FieldCode(k);
  if (const EntryList* list = ListAt(k)) return list->WidthSample;
  if (IsNumericField(code)) return std::string(static_cast<std::size_t>(code + 1), '8');
  if (IsTextField(code)) return std::string(static_cast<std::size_t>(code - 99), '8');
  return "88";
}

const EntryList* StatementEntry::ListAt(int k) const {
  for (const EntryList* list : {&m_device, &m_onOff, &m_operation}) {
    if (list->Shown && list->Tag == k) return list;
  }
  return nullptr;
}

EntryList* StatementEntry::ListAt(int k) {
  return const_cast<EntryList*>(static_cast<const StatementEntry*>(this)->ListAt(k));
}

void StatementEntry::FillLists() {
  const int s = m_statement;
  for (int k = 0; k < kEntryBoxes; ++k) {
    const int code = FieldCode(k);
    if (code == kFieldDevice) {
      m_device.Shown = true;
      m_device.Tag = 0;
      const DeviceSet set = DeviceSetOf(s);
      for (std::size_t i = 0; i < m_cell->Devices.size(); ++i) {
        const core::DeviceEntry& device = m_cell->Devices[i];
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
      const bool flag = s == 31 || s == 47;
      m_onOff.Items = flag ? std::vector<std::string>{"RESET", "SET"} : std::vector<std::string>{"OFF", "ON"};
      m_onOff.Values = {0, 1};
      m_onOff.WidthSample = flag ? "RESET" : "OFF";
      Preselect(m_onOff, m_boxes[static_cast<std::size_t>(k)]);
    } else if (code == kFieldOperation || code == kFieldRelation) {
      m_operation.Shown = true;
      m_operation.Tag = k;
      if (s == 59) {
        m_operation.Items = {"Flag", "Counter", "Width Gauge", "Height Gauge", "Digital Sensor", "Analog Sensor"};
        m_operation.WidthSample = "Digital Sensor";
      } else if (s == 34) {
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
  list.Selected = list.Items.empty() ? -1 : 0;
  if (!core::IsNumeric(value)) return;
  const auto it = std::find(list.Values.begin(), list.Values.end(), AsIndex(value));
  if (it != list.Values.end()) list.Selected = static_cast<int>(it - list.Values.begin());
}

StatementEntry::Opening StatementEntry::Open(core::Prompts& prompts) {
  m_focus = 0;
  if (m_template->FieldCount() == 0) return Accept(prompts) ? Opening::AcceptedAtOnce : Opening::ShowDialog;

  if (const SubDeviceNeed* need = SubDeviceNeedOf(m_statement)) {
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

  const DeviceSet set = DeviceSetOf(m_statement);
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
  if (m_device.Shown && m_device.Selected >= 0) {
    m_boxes[0] = std::to_string(m_device.Values[static_cast<std::size_t>(m_device.Selected)]);
  }
  for (const EntryList* list : {&m_onOff, &m_operation}) {
    if (list->Shown && list->Selected >= 0) m_boxes[static_cast<std::size_t>(list->Tag)] = std::to_string(list->Selected);
  }
  for (int k = 0; k < kEntryBoxes; ++k) {
    if (BoxShown(k)) m_boxes[static_cast<std::size_t>(k)] = Trim(m_boxes[static_cast<std::size_t>(k)]);
  }

  const Failure failure = Check();
  if (!failure.Message.empty()) {
    m_focus = failure.Box;
    prompts.ErrorWindow(failure.Message, HelpTopic());
    return false;
  }

  std::array<std::string, kEntryBoxes> shown;
  for (int k = 0; k < kEntryBoxes; ++k) {
    if (const EntryList* list = ListAt(k)) shown[static_cast<std::size_t>(k)] = list->SelectedText();
  }
  m_text = RenderStatement(Statements(), m_statement, m_boxes, shown);
  return true;
}

std::array<std::string, kMaxFields> StatementEntry::Fields() const {
  std::array<std::string, kMaxFields> fields;
  for (int k = 0; k < kMaxFields; ++k) fields[static_cast<std::size_t>(k)] = m_boxes[static_cast<std::size_t>(k)];
  return fields;
}

// --- Checks ----------------------------------------------------------------

StatementEntry::Failure StatementEntry::CheckRange(int k, double lo, double hi) const {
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

StatementEntry::Failure StatementEntry::Check() {
  auto& b = m_boxes;
  const auto count = [&](std::int16_t subKind) { return static_cast<double>(CountSubDevices(*m_cell, subKind)); };
  switch (m_statement) {
    case 2: return CheckRange(0, 0, 99);
    case 3: case 4:
      if (b[0].empty()) b[0] = ".";
      return {};
    case 5: {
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
    case 6: return CheckStartProgram();
    case 9: return CheckRange(1, -200, 200);
    case 10: return CheckRange(1, -100, 100);
    case 11: return CheckRange(1, -75, 75);
    case 12: case 13: case 48:
      TESKA_CHECK(CheckRange(0, 1, 4));
      return CheckName(1);
    case 14: return CheckRange(0, 1, 4);
    case 15: case 16: return CheckRange(0, 1, count(subkind::kConveyor));
    case 17:
      TESKA_CHECK(CheckRange(0, 1, count(subkind::kConveyor)));
      return CheckRange(1, 0, 10000);
    case 18: case 19: return CheckRange(0, 1, count(subkind::kIndexTable));
    case 20: case 51:
      TESKA_CHECK(CheckRange(0, 1, count(subkind::kIndexTable)));
      return CheckRange(1, 0, 360);
    case 21: case 61: return CheckRange(0, 1, count(subkind::kAnalogWidthGauge));
    case 22: case 62: return CheckRange(0, 1, count(subkind::kAnalogHeightGauge));
    case 23:
      TESKA_CHECK(CheckLetter(0));
      TESKA_CHECK(CheckRange(1, 0, 32767));
      return CheckRange(2, core::Val(b[1]), 32767);
    case 24: return CheckLetter(0);
    case 25: case 27: case 28: case 44: return CheckName(0);
    case 29: case 30: case 31: case 32: case 47: return CheckRange(0, 1, 99);
    case 33: case 34:
      TESKA_CHECK(CheckRange(0, 1, 99));
      return CheckRange(2, -32768, 32767);
    case 35: case 36: {
      const bool width = m_statement == 35;
      TESKA_CHECK(CheckRange(0, 1, count(width ? subkind::kAnalogWidthGauge : subkind::kAnalogHeightGauge)));
      return CheckGaugeLimits(AsIndex(b[0]), width, false);
    }
    case 1: case 42: return CheckRange(0, 1, count(subkind::kDigitalSensor));
    case 8:
      TESKA_CHECK(CheckRange(0, 1, count(subkind::kAnalogSensor)));
      return CheckGaugeLimits(AsIndex(b[0]), false, true);
    case 43: return CheckIfAxis();
    case 45: case 46: return CheckRange(1, 1, 16);
    case 49: case 50: case 54:
      TESKA_CHECK(CheckRange(0, 1, 99));
      return CheckRange(1, 1, 99);
    case 55:
      TESKA_CHECK(CheckRange(0, 1, 4));
      if (b[1].empty()) b[1] = "9600,N,8,1";
      return {};
    case 58:
      TESKA_CHECK(CheckName(0));
      return CheckRange(1, 1, 1024);
    case 59:
      TESKA_CHECK(CheckRange(1, 1, 99));
      return CheckRange(2, 3, 1024);
    case 60: return CheckRange(1, 3, 1024);
    default: return {};
  }
}

StatementEntry::Failure StatementEntry::CheckGaugeLimits(int n, bool width, bool sensor) {
  const double r = sensor ? (Ranges.AnalogSensorRange ? Ranges.AnalogSensorRange(n) : 4095)
                          : (Ranges.GaugeRange ? Ranges.GaugeRange(n, width) : 0);
  TESKA_CHECK(CheckRange(1, 0, r));
  TESKA_CHECK(CheckRange(2, core::Val(m_boxes[1]), r));
  if (!sensor) {
    const char* pattern = IsDigitalGauge(*m_cell, n, width) ? "0.0" : "0";
    for (int k : {1, 2}) m_boxes[static_cast<std::size_t>(k)] = core::FormatNumber(core::Val(m_boxes[static_cast<std::size_t>(k)]), pattern);
  }
  return {};
}

StatementEntry::Failure StatementEntry::CheckIfAxis() {
  const int device = AsIndex(m_boxes[0]);
  const std::int16_t kind = device >= 0 && device < static_cast<int>(m_cell->Devices.size())
                                ? m_cell->Devices[static_cast<std::size_t>(device)].Kind
                                : std::int16_t{0};
  static constexpr std::array<double, 6> kOspraneLimits{9000, 5500, 9950, 1600, 1600, 1};
  static constexpr std::array<double, 6> kKelvarnLimits{0, 6600, 7900, 1250, 1, 1};
  double m = 0;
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
  TESKA_CHECK(CheckRange(2, 0, m));
  return CheckRange(3, core::Val(m_boxes[2]), m);
}

// The file is looked up as the program builds every file name: the exact name
// first, then a name that differs only in letter case.
StatementEntry::Failure StatementEntry::CheckStartProgram() {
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
  if (std::filesystem::is_regular_file(full, ec)) return {};
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (SameText(it->path().filename().string(), file) && it->is_regular_file(ec)) return {};
  }
  return {1, "File Not Found"};
}

#undef TESKA_CHECK

}  // namespace teska::language
