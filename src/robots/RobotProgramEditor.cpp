/*
 * Keeps a robot's position program in memory and ties it to the robot's slot in the workcell,
 * looking the slot's record up through Cell() and Slot() on each use instead of holding it. Edits
 * go through the current cell: setting a value, selecting a cell, deleting or clearing ends in
 * ProcessChange, which clamps to the column's limits, couples the wrist columns, copies the
 * current line into Status entries 0..8 and hands them to the I/O layer. OnLoad creates the
 * RobotControl and RobotLinks only when services and a served arm model exist, so every path that
 * drives hardware checks those pointers first. Commands arrive as words through RunCommand, and
 * file sections go through ReadRobotSection and WriteRobotSection.
 */
#include "robots/RobotProgramEditor.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/DeviceKinds.h"
#include "core/IniFile.h"
#include "core/Numbers.h"
#include "core/Prompts.h"
#include "core/Workcell.h"
#include "hardware/IoLayer.h"
#include "robots/RobotCalibration.h"
#include "robots/RobotControl.h"
#include "robots/RobotDialogs.h"
#include "robots/RobotLinks.h"
#include "robots/RobotSection.h"

namespace teska::robots {

namespace {

// Saturates a value into the 16-bit range the program stores instead of wrapping it: 40000 becomes
// 32767 and -40000 becomes -32768.
std::int16_t ToS(long v) { return static_cast<std::int16_t>(std::clamp<long>(v, -32768, 32767)); }

}  // namespace

// Starts with one empty line, so m_currentLine 1 names an element before any program is loaded.
RobotProgramEditor::RobotProgramEditor(const RobotWindowServices* services)
    : core::WindowModel(core::WindowKind::Robot), m_services(services), m_lines(1) {}

RobotProgramEditor::~RobotProgramEditor() = default;

// --- Workcell links ----------------------------------------------------------------

core::DeviceRecord* RobotProgramEditor::Record() {
  // A missing cell or a slot index outside Robots gives null, and every caller below treats null
  // as no robot.
  if (!Cell() || Slot() < 0 || Slot() >= static_cast<int>(Cell()->Robots.size())) return nullptr;
  return &Cell()->Robots[static_cast<std::size_t>(Slot())];
}

const core::DeviceRecord* RobotProgramEditor::Record() const {
  // Shares the lookup with the non-const overload; the const_cast only lets the same bounds checks
  // run, and the result goes back as const.
  return const_cast<RobotProgramEditor*>(this)->Record();
}

core::DeviceEntry* RobotProgramEditor::Entry() {
  core::DeviceRecord* record = Record();
  // An entry exists only for a record whose Free is 0 and whose EntryIndex lies inside Devices;
  // every other case gives null.
  if (!record || record->Free != 0 || record->EntryIndex < 0 ||
      record->EntryIndex >= static_cast<int>(Cell()->Devices.size()))
    return nullptr;
  return &Cell()->Devices[static_cast<std::size_t>(record->EntryIndex)];
}

std::int16_t RobotProgramEditor::DeviceKind() const {
  const core::DeviceRecord* record = Record();
  return record ? record->Kind : std::int16_t{0};
}

std::optional<ArmModel> RobotProgramEditor::Model() const { return ModelOfKind(DeviceKind()); }

int RobotProgramEditor::DeviceIndex() const {
  const core::DeviceRecord* record = Record();
  // Same rule as Entry: -1 unless Free is 0, and callers use -1 to skip every I/O layer call.
  return record && record->Free == 0 ? record->EntryIndex : -1;
}

std::string RobotProgramEditor::DeviceName() const {
  const core::DeviceRecord* record = Record();
  return record ? record->Name : std::string();
}

void RobotProgramEditor::MarkModified() {
  if (Cell()) Cell()->ProjectModified = true;
}

// --- Lines and the current cell -------------------------------------------------------

void RobotProgramEditor::SetLines(std::vector<RobotLine> lines) {
  // Keeps the rule that a program has at least one line, which m_currentLine and the Line
  // accessors depend on.
  if (lines.empty()) lines.resize(1);
  m_lines = std::move(lines);
  m_currentLine = 1;
  // Limits depend on the values of the new current line, so they are computed again here.
  RecomputeLimits();
}

// On a five-line program, 0 becomes 1 and 99 becomes 5.
void RobotProgramEditor::SetCurrentLine(int n) { m_currentLine = std::clamp(n, 1, LineCount()); }

void RobotProgramEditor::SetCurrentColumn(int column) {
  // Column 0 is the label column; anything above kValueColumns becomes the last value column.
  m_currentColumn = std::clamp(column, 0, kValueColumns);
}

void RobotProgramEditor::SelectCell(int line, int column) {
  const bool lineChanged = std::clamp(line, 1, LineCount()) != m_currentLine;
  SetCurrentLine(line);
  SetCurrentColumn(column);
  // Leaving a line returns to Keyboard teaching, within SwitchToKeyboard's exceptions, and tidies
  // the numbering before the new cell is processed.
  if (lineChanged) {
    SwitchToKeyboard();
    Renumber();
  }
  ProcessChange(true);
}

// Numeric labels become their ordinal among the non-empty labels, and names advance the counter
// unchanged: labels "7", "", "Home", "3" become "1", "", "Home", "3".
void RobotProgramEditor::Renumber() {
  int counter = 1;
  for (RobotLine& line : m_lines) {
    if (line.label.empty()) continue;
    if (core::IsNumeric(line.label)) line.label = std::to_string(counter);
    ++counter;
  }
}

void RobotProgramEditor::RecomputeLimits() {
  const auto model = Model();
  // With no served arm model there are no limits; otherwise they depend on the model, the current
  // column and the current line's other values.
  m_limits = model ? ColumnLimits(*model, m_currentColumn, CurrentLineValues().values) : std::nullopt;
}

// --- Editing --------------------------------------------------------------------------

void RobotProgramEditor::SwitchToKeyboard() {
  core::DeviceRecord* record = Record();
  // Returning early when already in Keyboard mode also spares the control a needless
  // TeachModeChanged.
  if (!record || record->TeachMode == teach::kKeyboard) return;
  const std::int16_t mode = record->TeachMode;
  const bool leadByNose = mode == teach::kLeadByNose || mode == teach::kLeadByNoseSlow;
  const auto model = Model();
  // In the lead-by-nose modes, the gripper column, and for an Osprane the speed column, can be
  // edited without leaving the mode.
  if (leadByNose && (m_currentColumn == column::kGripper ||
                     (model && IsOsprane(*model) && m_currentColumn == column::kSpeed)))
    return;
  // The pendant's insert handshake keeps the mode it started in.
  if (Status[29] != 0) return;
  // Jams, holds and zeroing are the robot's to end.
  if (mode >= teach::kJammed) return;
  SetTeachMode(teach::kKeyboard);
}

void RobotProgramEditor::SetTeachMode(std::int16_t mode) {
  core::DeviceRecord* record = Record();
  if (!record) return;
  record->TeachMode = mode;
  // Brisquel recording gives the I/O layer the Simulator mode it records in.
  std::int16_t ioMode = mode;
  if (mode == teach::kBrisquel) ioMode = teach::kSimulator;
  if (mode == teach::kBrisquelCombined) ioMode = teach::kSimulatorCombined;
  // Codes from kJammed upward are stored in the record only; the status block and the I/O layer
  // keep the last mode below them.
  if (mode < teach::kJammed) {
    Status[hardware::status::kMode] = ioMode;
    if (m_services && m_services->Io && DeviceIndex() >= 0)
      m_services->Io->SetTeachMode(static_cast<std::int16_t>(DeviceIndex()), ioMode);
  }
  // The control is told of every change, including the codes kept from the I/O layer.
  if (m_control) m_control->TeachModeChanged();
}

void RobotProgramEditor::SetCurrentValue(int value, bool fromUser) {
  // Column 0 holds the label, not a value.
  if (m_currentColumn < 1 || m_currentColumn > kValueColumns) return;
  if (EditLocked) return;
  // Calls with fromUser false write the value and keep the current teach mode.
  if (fromUser) SwitchToKeyboard();
  // Columns count from 1 and values from 0, so column 1 writes values[0]; the value is saturated
  // here and clamped to the limits in ProcessChange.
  m_lines[static_cast<std::size_t>(m_currentLine - 1)].values[static_cast<std::size_t>(m_currentColumn - 1)] =
      ToS(value);
  ProcessChange(false);
}

void RobotProgramEditor::SetLabel(int line, std::string label) {
  if (EditLocked || line < 1 || line > LineCount()) return;
  m_lines[static_cast<std::size_t>(line - 1)].label = std::move(label);
  MarkModified();
}

bool RobotProgramEditor::AcceptsEditText(std::string_view text) const {
  const auto model = Model();
  return !model || !EditTextTooLong(*model, text);
}

int RobotProgramEditor::ScrollValue() const {
  if (m_currentColumn < 1 || m_currentColumn > kValueColumns) return 0;
  const double value = CurrentLineValues().values[static_cast<std::size_t>(m_currentColumn - 1)];
  const core::DeviceRecord* record = Record();
  const double scale = record ? record->AxisScale[static_cast<std::size_t>(m_currentColumn - 1)] : 1.0;
  // A value of 1500 with scale 0.1 gives 150; a zero scale counts as 1, and halves round to even,
  // so 2.5 gives 2.
  return static_cast<int>(core::RoundHalfEven(value * (scale != 0.0 ? scale : 1.0)));
}

void RobotProgramEditor::ProcessChange(bool recomputeLimits) {
  RobotLine& line = m_lines[static_cast<std::size_t>(m_currentLine - 1)];
  const auto model = Model();
  // Clamping and coupling are skipped while Edit Locked, for an unserved model and in the label
  // column, yet the line is still sent and the project marked modified.
  if (!EditLocked && model && m_currentColumn >= 1 && m_currentColumn <= kValueColumns) {
    if (m_limits) {
      std::int16_t& v = line.values[static_cast<std::size_t>(m_currentColumn - 1)];
      // The upper bound is raised to Lower when it falls below it, so std::clamp always gets an
      // ordered range; with Lower 100 and Upper 50 every value becomes 100.
      v = ToS(std::clamp<int>(v, m_limits->Lower, std::max(m_limits->Lower, m_limits->Upper)));
    }
    // A change in a wrist column goes through WristFromMotors and a change in elevation or
    // rotation through MotorsFromWrist, both on the whole line's values.
    if (m_currentColumn == column::kLeftWrist || m_currentColumn == column::kRightWrist)
      WristFromMotors(*model, line.values);
    if (m_currentColumn == column::kElevation || m_currentColumn == column::kRotation)
      MotorsFromWrist(*model, line.values);
  }
  // Recomputed after clamping and coupling, so the limits see the line's final values.
  if (recomputeLimits) RecomputeLimits();
  SendCommanded();
  MarkModified();
}

void RobotProgramEditor::SendCommanded() {
  const RobotLine& line = CurrentLineValues();
  // Only the first nine values are commanded; the tenth stays in the program.
  for (std::size_t i = 0; i < 9; ++i) Status[i] = line.values[i];
  // Status is filled even without a device or control, so a bare editor still holds the commanded
  // position; sending needs both.
  if (m_services && m_services->Io && DeviceIndex() >= 0 && m_control)
    m_services->Io->SendRobotTargets(static_cast<std::int16_t>(DeviceIndex()), Status);
}

void RobotProgramEditor::ReplaceCurrentValues(const std::array<std::int16_t, 9>& values) {
  RobotLine& line = m_lines[static_cast<std::size_t>(m_currentLine - 1)];
  std::copy(values.begin(), values.end(), line.values.begin());
  MarkModified();
}

void RobotProgramEditor::Insert() {
  if (EditLocked) return;
  RobotLine line = CurrentLineValues();
  const std::int16_t connection = Status[hardware::status::kConnection];
  // Online, the new line takes the arm's position instead of the current line's values: the
  // reported entries 10..18 in the lead-by-nose and pendant modes, the commanded entries 0..8
  // otherwise.
  if (connection == hardware::connection::kOnline) {
    const core::DeviceRecord* record = Record();
    const std::int16_t mode = record ? record->TeachMode : teach::kKeyboard;
    const bool actual =
        mode == teach::kLeadByNose || mode == teach::kLeadByNoseSlow || mode == teach::kPendant;
    for (std::size_t i = 0; i < 9; ++i) line.values[i] = Status[(actual ? 10 : 0) + i];
  }
  // "0" is numeric, so Renumber below replaces it with the line's ordinal.
  if (AutoNumber) line.label = "0";
  // The copy goes in before the current line; incrementing the index keeps the same line current,
  // now one row lower.
  m_lines.insert(m_lines.begin() + (m_currentLine - 1), std::move(line));
  ++m_currentLine;
  Renumber();
  MarkModified();
}

void RobotProgramEditor::Delete() {
  if (EditLocked) return;
  if (LineCount() > 1) {
    m_lines.erase(m_lines.begin() + (m_currentLine - 1));
    m_currentLine = std::max(1, m_currentLine - 1);
    Renumber();
    MarkModified();
  }
  // Runs even when the only line could not be deleted, so the commanded position is sent again.
  ProcessChange(true);
}

void RobotProgramEditor::Clear() {
  if (EditLocked) return;
  RobotLine kept = CurrentLineValues();
  // The current line survives as the whole program.
  m_lines.assign(1, std::move(kept));
  m_currentLine = 1;
  if (AutoNumber) {
    // With AutoNumber the label is set outright; otherwise Renumber turns a numeric label into "1"
    // and keeps a name.
    m_lines[0].label = "1";
  } else {
    Renumber();
  }
  MarkModified();
  ProcessChange(true);
}

void RobotProgramEditor::Send() {
  // Unlike ProcessChange, the line is sent as it stands, without clamping or coupling, and the
  // project is not marked modified.
  RecomputeLimits();
  SendCommanded();
  Renumber();
}

bool RobotProgramEditor::RefreshFeedback(const std::string& timeOfDay) {
  bool changed = false;
  core::DeviceRecord* record = Record();
  if (record) {
    for (std::size_t i = 0; i < 9; ++i) {
      // Entries 10..18 of the status block are the reported counts; ShownCounts holds what was
      // last shown, so the return value reports only real changes.
      record->AxisCounts[i] = Status[10 + i];
      if (record->AxisCounts[i] != record->ShownCounts[i]) {
        record->ShownCounts[i] = record->AxisCounts[i];
        changed = true;
      }
    }
    // The row is rebuilt on every refresh, changed or not, and the time is stored even without a
    // robot.
    RebuildFeedback();
  }
  m_feedbackTime = timeOfDay;
  return changed;
}

void RobotProgramEditor::RebuildFeedback() {
  m_feedback = {};
  const core::DeviceRecord* record = Record();
  if (!record) return;
  // Only the first eight axes are shown; the ninth count is stored but not displayed.
  for (std::size_t i = 0; i < m_feedback.size(); ++i) {
    // A slot that never held a robot has no scales yet; show raw counts there.
    const float scale = record->AxisScale[i];
    m_feedback[i] = record->AxisCounts[i] / (scale != 0.0F ? static_cast<double>(scale) : 1.0);
  }
}

// --- Commands --------------------------------------------------------------------------

void RobotProgramEditor::RunCommand(std::string_view word) {
  using core::SameWord;
  if (SameWord(word, "Load")) {
    core::BinaryReader* in = Cell() ? Cell()->File.Reader : nullptr;
    // A Load or Save without the cell's file open is a caller error and throws instead of doing
    // nothing.
    if (!in) throw std::logic_error("robot window Load without a file open for reading");
    LoadSection(*in);
  } else if (SameWord(word, "Save")) {
    core::BinaryWriter* out = Cell() ? Cell()->File.Writer : nullptr;
    if (!out) throw std::logic_error("robot window Save without a file open for writing");
    SaveSection(*out);
  } else if (SameWord(word, "Copy")) {
    Publish();
  } else if (SameWord(word, "inverse")) {
    // Copies the published copy's current line, such as a solution written by SetPublishedLine,
    // back into the program; with no such line it only sends.
    if (m_published && m_currentLine <= static_cast<int>(m_published->size())) {
      const RobotLine& from = (*m_published)[static_cast<std::size_t>(m_currentLine - 1)];
      m_lines[static_cast<std::size_t>(m_currentLine - 1)].values = from.values;
      MarkModified();
    }
    Send();
  } else if (SameWord(word, "Send")) {
    Send();
    // Sends first, then calls StartFrom on the control when there is one.
    if (m_control) m_control->StartFrom();
  } else if (SameWord(word, "Insert")) {
    Insert();
  } else if (SameWord(word, "Delete")) {
    Delete();
  } else if (SameWord(word, "Clear")) {
    Clear();
  } else if (SameWord(word, "Print")) {
    if (m_services && m_services->Printer) Print(*m_services->Printer);
  } else if (SameWord(word, "WritePrint")) {
    if (m_services && m_services->Keystrokes) TypeListing(*m_services->Keystrokes);
  } else if (SameWord(word, "Online")) {
    if (m_control) m_control->GoOnline();
  } else if (SameWord(word, "NewPos")) {
    NewPositionRequested = true;
  } else if (SameWord(word, "Link")) {
    core::DeviceRecord* record = Record();
    // The links reopen only when the dialog reports true after editing the record's Link.
    if (record && m_links && m_services && m_services->Dialogs &&
        m_services->Dialogs->EditLinkOptions(*this, record->Link))
      m_links->OpenAll();
  } else if (SameWord(word, "InitTele")) {
    // The timer stays stopped until the recording window's first press.
    TimerStopped = true;
    m_recording.SetUp();
    if (m_services && m_services->Dialogs) m_services->Dialogs->OpenRecording(*this);
  } else if (SameWord(word, "EndTele")) {
    // Appends the recorded lines, then lets the timer run again.
    AppendRecording();
    TimerStopped = false;
  }
}

void RobotProgramEditor::PressRecordingButton() {
  // Press returning true means the recording has started; otherwise a press on an active recording
  // ends it.
  if (m_recording.Press()) {
    TimerStopped = false;
  } else if (m_recording.Current() != TeachRecording::State::Idle) {
    CloseRecording();
  }
}

void RobotProgramEditor::CloseRecording() {
  if (m_recording.Current() == TeachRecording::State::Idle) return;
  TimerStopped = true;
  m_recording.Close();
  // Keyboard mode is set before EndTele appends, and EndTele is what starts the timer again.
  SetTeachMode(teach::kKeyboard);
  RunCommand("EndTele");
}

void RobotProgramEditor::AppendRecording() {
  // An empty recording adds nothing.
  if (m_recording.Count() == 0) return;
  int number = 1;
  for (const RobotLine& line : m_lines) {
    // Each label containing "Tele_" counts as an earlier recording: with two such labels the new
    // one is numbered 3.
    if (line.label.find("Tele_") != std::string::npos) ++number;
  }
  // The current line's values[8] is passed to RecordedLines as the speed of the recorded lines.
  const std::int16_t speed = CurrentLineValues().values[8];
  std::vector<RobotLine> recorded = RecordedLines(m_recording, number, speed);
  m_lines.insert(m_lines.end(), std::make_move_iterator(recorded.begin()),
                 std::make_move_iterator(recorded.end()));
  MarkModified();
}

void RobotProgramEditor::LoadSection(core::BinaryReader& in) {
  // ReadRobotSection throws on a damaged section before returning, so SetLines only ever receives
  // a whole program.
  SetLines(ReadRobotSection(in));
  RebuildFeedback();
  NewPositionRequested = true;
}

void RobotProgramEditor::SaveSection(core::BinaryWriter& out) const { WriteRobotSection(out, m_lines); }

// --- Life ------------------------------------------------------------------------------

void RobotProgramEditor::OnLoad() {
  // The Cartesian calibration of every robot kind, from its teska.ini section.
  if (Cell()) LoadRobotCalibration(*Cell(), Slot());
  const auto model = Model();
  if (!model) {
    // The window serves Corvin and Osprane arms only. Other robots are kept in
    // the cell and their programs are read and written, but nothing drives them.
    const core::DeviceRecord* record = Record();
    // The message appears only for a slot whose Free is 0 and when the cell offers prompts.
    if (record && record->Free == 0 && Cell() && Cell()->Services().prompts) {
      Cell()->Services().prompts->Message(record->Name +
                                          " has no robot window: only Corvin and Osprane robots are "
                                          "taught and run here");
    }
    return;
  }
  // The control needs both the I/O layer and the clock; without either the window edits but never
  // drives the arm.
  if (m_services && m_services->Io && m_services->Clock)
    m_control = std::make_unique<RobotControl>(*this, *m_services);
  if (m_services && !m_links) {
    // Created once per window; the transport is null when the services have no MakeLink.
    m_links = std::make_unique<RobotLinks>(*this, m_services->MakeLink ? m_services->MakeLink() : nullptr,
                                           Cell() ? Cell()->Services().prompts : nullptr);
  }
  // The I/O layer learns the robot's teach mode, which lets it drive the arm.
  if (const core::DeviceRecord* record = Record(); record && record->Free == 0)
    SetTeachMode(record->TeachMode);
  // StartingLine dereferences the model, so it runs only after the check above.
  StartingLine();
}

// A new window's one line: numbered when automatic numbering is on, the values
// from the robot's settings (Corvin, Osprane) unless the robot reports its
// position.
void RobotProgramEditor::StartingLine() {
  const auto model = Model();
  const core::IniFile* ini = Cell() ? Cell()->Services().ini : nullptr;
  // Automatic numbering stays on when the ini has no "Options", "Auto" key.
  if (ini) AutoNumber = ini->ReadInt("Options", "Auto", 1) != 0;
  RobotLine line;
  line.label = AutoNumber ? "1" : "";
  // Defaults come from the ini section named after the robot, keys Default0, Default1 and so on.
  const std::string section = DeviceName();
  auto key = [](int i) { return "Default" + std::to_string(i); };
  // Corvin defaults are 120+i for values 0..7, so Default3 defaults to 123; values 8 and 9 are not
  // set here.
  if (*model == ArmModel::Corvin) {
    for (int i = 0; i < 8; ++i)
      line.values[static_cast<std::size_t>(i)] = ToS(ini ? ini->ReadInt(section, key(i), 120 + i) : 120 + i);
  } else {
    // Values 0, 1, 2 and 5 come from the ini; values 3, 4, 6 and 7 are fixed at 800, value 8 at 3
    // and value 9 at 0.
    line.values = {ToS(ini ? ini->ReadInt(section, key(0), 4500) : 4500),
                   ToS(ini ? ini->ReadInt(section, key(1), 3000) : 3000),
                   ToS(ini ? ini->ReadInt(section, key(2), 3100) : 3100),
                   800,
                   800,
                   ToS(ini ? ini->ReadInt(section, key(5), 0) : 0),
                   800,
                   800,
                   3,
                   0};
  }
  const std::int16_t device = static_cast<std::int16_t>(DeviceIndex());
  // The controller is asked only when a control exists; its reported counts replace the defaults
  // unless it reports not connected or an Osprane needs zeroing.
  if (m_control && device >= 0 && m_services->Io->ControllerReachable(device)) {
    hardware::RobotStatus s{};
    m_services->Io->ReadRobotStatus(device, s);
    const bool reporting = s[hardware::status::kConnection] != hardware::connection::kNotConnected;
    const bool zeroing = IsOsprane(*model) && s[hardware::status::kMode] == teach::kNeedsZeroing;
    if (reporting && !zeroing) {
      for (std::size_t i = 0; i < 9; ++i) line.values[i] = s[10 + i];
    }
  }
  m_lines.assign(1, std::move(line));
  m_currentLine = 1;
  RecomputeLimits();
  // The new window commands its first line; its first tick sends it.
  for (std::size_t i = 0; i < 9; ++i) Status[i] = m_lines[0].values[i];
}

// Closing a window discards what it held, as unloading a form does.
void RobotProgramEditor::OnUnload() {
  // The jog is stopped before the control is destroyed; everything else returns to a new window's
  // state, with one empty line so a program still has a line.
  if (m_control) m_control->StopJog(JogStop::Offline);
  m_control.reset();
  m_links.reset();
  m_lines.assign(1, RobotLine{});
  m_currentLine = 1;
  m_currentColumn = 1;
  m_limits.reset();
  m_feedback = {};
  m_published.reset();
  Status = {};
  NewPositionRequested = false;
}

void RegisterWindows(core::WindowFactory& factory, const RobotWindowServices* services) {
  // Every robot window gets the same services pointer, whatever kind the factory passes.
  factory.Robot = [services](core::WindowKind) { return std::make_unique<RobotProgramEditor>(services); };
}

}  // namespace teska::robots
