/*
 * Connects a TESKA run and the robot windows to the workcell's device windows and hardware. A
 * robot slot is resolved to its window's RobotProgramEditor, and that editor's commands ("Send",
 * "Copy") do the work behind motion, position lookup and the stop of all execution. Loading a CNC
 * program makes the read file current on the workcell through a scoped guard while the CNC
 * window's load command runs. Sending a CNC program hands the simulated machine one generated
 * transfer block. Printing goes line by line to the listing printer.
 */
#include "session/RunServices.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "cnc/CncProgramEditor.h"
#include "core/BinaryIo.h"
#include "core/DeviceKinds.h"
#include "core/Errors.h"
#include "core/Paths.h"
#include "core/Printer.h"
#include "core/Workcell.h"
#include "hardware/IoLayer.h"
#include "hardware/SimulatedMachine.h"
#include "language/Interpreter.h"
#include "robots/RobotControl.h"
#include "robots/RobotProgramEditor.h"

namespace teska::session {

namespace {

// Returns null for a slot outside RobotWindows, or when the window there is not a robot program
// editor; every robot service below goes through this check first.
robots::RobotProgramEditor* RobotEditor(core::Workcell& cell, int robotSlot) {
  const auto slot = static_cast<std::size_t>(robotSlot);
  if (robotSlot < 0 || slot >= cell.RobotWindows.size()) return nullptr;
  return dynamic_cast<robots::RobotProgramEditor*>(cell.RobotWindows[slot].get());
}

// The device file's header: a three-letter tag and a 16-bit version.
constexpr std::size_t kHeaderBytes = 5;

// Makes a file current for the windows while it lives.
class CurrentFileScope {
 public:
  // Saves the workcell's current file and puts the reader, path and version in its place; the
  // reader must outlive the scope, which Load ensures by declaring it first.
  CurrentFileScope(core::Workcell& cell, core::BinaryReader& reader, std::string path, std::int16_t version)
      : m_cell(cell), m_saved(cell.File) {
    cell.File = {&reader, nullptr, std::move(path), version};
  }
  // Restores the saved file on every exit, including when the window's load throws, so a failed
  // load leaves the earlier current file in place; copying is deleted so the restore happens once.
  ~CurrentFileScope() { m_cell.File = m_saved; }
  CurrentFileScope(const CurrentFileScope&) = delete;
  CurrentFileScope& operator=(const CurrentFileScope&) = delete;

 private:
  core::Workcell& m_cell;
  core::CurrentFile m_saved;
};

}  // namespace

// A window that exists but has not loaded a program gives null, so callers treat it like a missing
// robot.
robots::RobotControl* RobotControlOf(core::Workcell& cell, int robotSlot) {
  robots::RobotProgramEditor* editor = RobotEditor(cell, robotSlot);
  return editor && editor->Loaded() ? editor->Control() : nullptr;
}

void TickRobotWindows(core::Workcell& cell) {
  // Slots whose Free is nonzero are skipped, and a control its view drives is left to that view;
  // TickIfDue itself decides whether the interval has passed.
  for (std::size_t slot = 0; slot < cell.Robots.size(); ++slot) {
    if (cell.Robots[slot].Free != 0) continue;
    robots::RobotControl* control = RobotControlOf(cell, static_cast<int>(slot));
    if (control && !control->DrivenByView) control->TickIfDue();
  }
}

// Fails with a message when the slot has no robot editor or the editor has no control; otherwise
// the line is made current before "Send" so motion starts from it, and nullopt means it was sent.
std::optional<std::string> WindowRobotMotion::Send(int robotSlot, int line) {
  robots::RobotProgramEditor* editor = RobotEditor(m_cell, robotSlot);
  if (editor == nullptr) return "Device not defined";
  if (editor->Control() == nullptr) return editor->DeviceName() + " has no robot window to move it";
  editor->SetCurrentLine(line);
  editor->RunCommand("Send");
  return std::nullopt;
}

// The slot is ignored: every robot window without a view is ticked while the statement waits.
void WindowRobotMotion::Follow(int /*robotSlot*/) { TickRobotWindows(m_cell); }

bool CellRobotRun::TeskaRunning() const { return m_run != nullptr && m_run->Running(); }

// The run is ended first; then each robot slot in use has its device's RunMode cleared, when its
// entry index lies within Devices.
void CellRobotRun::StopAllExecution() {
  if (m_run && m_run->Running()) m_run->EndRun();
  for (std::size_t slot = 0; slot < m_cell.Robots.size(); ++slot) {
    const core::DeviceRecord& robot = m_cell.Robots[slot];
    if (robot.Free != 0) continue;
    const auto entry = static_cast<std::size_t>(robot.EntryIndex);
    if (entry < m_cell.Devices.size()) m_cell.Devices[entry].RunMode = 0;
    // Only the two Osprane kinds get the stop command, and only when their controller is
    // reachable, so an arm that does not answer is skipped.
    if ((robot.Kind == core::kind::kOsprane || robot.Kind == core::kind::kOspranePlus) &&
        m_io.ControllerReachable(robot.EntryIndex)) {
      m_io.SendRobotCommand(robot.EntryIndex, 80, 46);
    }
    // Any program the window has published is dropped as well.
    if (robots::RobotProgramEditor* editor = RobotEditor(m_cell, static_cast<int>(slot)))
      editor->DiscardPublished();
  }
}

// Returns false on a bad slot, a file that is not found, a file too short for the header, a wrong
// tag or version, or any TeskaError while reading or loading; returns true only after the window's
// load command has run.
bool SimulatedCncPrograms::Load(int cncSlot, const std::string& fileName) {
  const auto slot = static_cast<std::size_t>(cncSlot);
  if (cncSlot < 0 || slot >= m_cell.CncWindows.size() || slot >= m_cell.CncMachines.size()) return false;
  const auto path = core::FindFileIgnoringCase(core::ToNativeSeparators(fileName));
  if (!path) return false;
  try {
    const core::Bytes data = core::ReadWholeFile(*path);
    if (data.size() < kHeaderBytes) return false;
    std::string tag;
    // The tag is compared without case: the three leading bytes are upper-cased before they are
    // matched against the tag for the machine's kind.
    for (std::size_t i = 0; i < 3; ++i) tag.push_back(static_cast<char>(std::toupper(data[i])));
    // The version is little-endian: bytes 3 and 4 holding 0x02 and 0x01 give 0x0102, which is 258.
    const auto version = static_cast<std::int16_t>(data[3] | (data[4] << 8));
    if (tag != core::ProgramFileTag(m_cell.CncMachines[slot].Kind)) return false;
    if (version != core::kFileVersion && version != core::kOldFileVersion) return false;
    core::BinaryReader reader(data, path->string());
    std::array<std::uint8_t, kHeaderBytes> header{};
    // The reader starts at the file's first byte, so the header is read off here and the window's
    // load begins just after it.
    reader.ReadBytes(header.data(), header.size());
    // The old version is loaded with "LoadOld"; the scope's destructor restores the previous
    // current file once the command returns.
    CurrentFileScope scope(m_cell, reader, path->string(), version);
    // The window reads its whole section before it takes any of it.
    m_cell.CncWindows[slot]->RunCommand(version == core::kOldFileVersion ? "LoadOld" : "Load");
  } catch (const core::TeskaError&) {
    return false;
  }
  return true;
}

// Fails only for a bad or free machine slot; a missing window, or one that is not a CNC editor,
// still sends a program with a single row.
bool SimulatedCncPrograms::Send(int cncSlot) {
  const auto slot = static_cast<std::size_t>(cncSlot);
  if (cncSlot < 0 || slot >= m_cell.CncMachines.size() || m_cell.CncMachines[slot].Free != 0) return false;
  // A well-formed program the machine can run: a block marker for each block
  // of the loaded program (as many as one transfer block holds), no moves.
  std::array<std::uint8_t, core::kTransferBlockSize> block{};
  const auto* window = slot < m_cell.CncWindows.size() ? m_cell.CncWindows[slot].get() : nullptr;
  const auto* editor = dynamic_cast<const cnc::CncProgramEditor*>(window);
  // Rows are clamped to at least 1, and to the number of four-byte entries that fit after the
  // leading byte while leaving room for the closing byte.
  const int rows =
      std::clamp(editor ? editor->RowCount() : 1, 1, static_cast<int>((core::kTransferBlockSize - 2) / 4));
  // Layout: one leading byte, then four bytes per row with the row numbered from 1, then the
  // closing byte; with 3 rows the entries fill bytes 1 to 12 and the closing byte goes at 13.
  std::size_t at = 0;
  block[at++] = 192;
  for (int n = 1; n <= rows; ++n) {
    for (const std::uint8_t b :
         {std::uint8_t{224}, std::uint8_t{16}, static_cast<std::uint8_t>(n), std::uint8_t{0}})
      block[at++] = b;
  }
  block[at] = 255;
  m_machines.setbuffer(m_cell.CncMachines[slot].EntryIndex, block, 1);
  return true;
}

// An unknown slot gives an empty list; otherwise "Copy" publishes the program, one label is taken
// per published line in order, and the publication is then discarded.
std::vector<std::string> CellRobotPrograms::PositionNames(int robotSlot) {
  robots::RobotProgramEditor* editor = RobotEditor(m_cell, robotSlot);
  if (editor == nullptr) return {};
  editor->RunCommand("Copy");
  std::vector<std::string> names;
  if (const auto& published = editor->Published()) {
    names.reserve(published->size());
    for (const robots::RobotLine& line : *published) names.push_back(line.label);
  }
  editor->DiscardPublished();
  return names;
}

// Each text becomes one finished printer line.
void PrinterOfRuns::PrintLine(const std::string& text) {
  m_printer.Print(1, text);
  m_printer.EndLine();
}

// Ending the printer job finishes the page.
void PrinterOfRuns::FinishPage() { m_printer.EndJob(); }

}  // namespace teska::session
