// The headless model of a robot window: the robot's position program (its lines
// and labels), the current line and column with the column's value limits, the
// wrist coupling, the edit operations, the feedback row, the published copy the
// interpreter reads, and the robot's status block. It reads and writes the robot
// program section through the window command channel; its RobotControl drives
// the arm.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/BinaryIo.h"
#include "core/LinkTransport.h"
#include "core/WindowModel.h"
#include "hardware/RobotStatus.h"
#include "robots/RobotColumns.h"
#include "robots/RobotLine.h"
#include "robots/TeachRecording.h"

namespace teska::core {
class Clock;
class IniFile;
class KeystrokeSink;
class Printer;
class Prompts;
struct DeviceEntry;
struct DeviceRecord;
struct WindowFactory;
}  // namespace teska::core
namespace teska::hardware {
class IoLayer;
}

namespace teska::robots {

class RobotControl;
class RobotDialogs;
class RobotLinks;

// Teach mode codes of a robot's `TeachMode`.
namespace teach {
inline constexpr std::int16_t kKeyboard = 1;
inline constexpr std::int16_t kLeadByNose = 2;
inline constexpr std::int16_t kLeadByNoseSlow = 3;
inline constexpr std::int16_t kPendant = 4;
inline constexpr std::int16_t kSimulator = 5;
inline constexpr std::int16_t kSimulatorCombined = 6;
inline constexpr std::int16_t kBrisquel = 8;
inline constexpr std::int16_t kBrisquelCombined = 9;
inline constexpr std::int16_t kJammed = 253;
inline constexpr std::int16_t kHeld = 254;
inline constexpr std::int16_t kNeedsZeroing = 255;
}  // namespace teach

// What the program around a robot window lets it stop.
class RobotRunLink {
 public:
  virtual ~RobotRunLink() = default;
  // All execution in the system stops: a TESKA run ends, every robot's run
  // state becomes 0, every Osprane is sent its stop and the published robot
  // programs are discarded.
  virtual void StopAllExecution() = 0;
  // True while a TESKA run is going: every robot grid shows the running style.
  virtual bool TeskaRunning() const { return false; }
};

// The services of every robot window, set once by the session. The window
// works without them (a bare editor in tests): it then drives no arm.
struct RobotWindowServices {
  hardware::IoLayer* Io = nullptr;
  core::Clock* Clock = nullptr;
  RobotDialogs* Dialogs = nullptr;
  RobotRunLink* Run = nullptr;
  core::Printer* Printer = nullptr;
  core::KeystrokeSink* Keystrokes = nullptr;
  // teska.ini, where the Kelvarn zeroing directions are kept.
  core::IniFile* Ini = nullptr;
  // Each window's own link to other programs (unset: the window has none).
  std::function<std::unique_ptr<core::LinkTransport>()> MakeLink;
};

class RobotProgramEditor : public core::WindowModel {
 public:
  explicit RobotProgramEditor(const RobotWindowServices* services = nullptr);
  ~RobotProgramEditor() override;

  // --- The program -----------------------------------------------------------
  // Lines 1..count are elements 0..count-1; a program always has a line.
  const std::vector<RobotLine>& Lines() const { return m_lines; }
  int LineCount() const { return static_cast<int>(m_lines.size()); }
  // Line n, numbered from 1 as in the grid.
  const RobotLine& Line(int n) const { return m_lines.at(static_cast<std::size_t>(n - 1)); }
  const RobotLine& CurrentLineValues() const { return Line(m_currentLine); }
  // Replaces the program; an empty list leaves one new line. Line 1 becomes
  // current.
  void SetLines(std::vector<RobotLine> lines);

  // The current line (1..LineCount) is the position the robot is sent to.
  int CurrentLine() const { return m_currentLine; }
  void SetCurrentLine(int n);
  // 0 is the label column, 1..9 the value columns.
  int CurrentColumn() const { return m_currentColumn; }
  void SetCurrentColumn(int column);
  // The user moves the grid's current cell: the change of the current cell is
  // processed (limits, commanded position, renumbering on a new line).
  void SelectCell(int line, int column);

  // Numeric labels become the ordinal of their line among the labelled lines;
  // names keep their text but take a number too; empty labels are skipped.
  void Renumber();

  // --- Model and limits ----------------------------------------------------
  // The robot's device kind and arm model (nullopt: a kind without a window).
  std::int16_t DeviceKind() const;
  std::optional<ArmModel> Model() const;
  // The device-list index of the robot, or -1 outside a cell.
  int DeviceIndex() const;
  std::string DeviceName() const;
  // The limits of the current column as last computed; nullopt for a column
  // without limits (the scroll bar is hidden there).
  const std::optional<Limits>& CurrentLimits() const { return m_limits; }
  void RecomputeLimits();

  // --- Editing ---------------------------------------------------------------
  bool EditLocked = false;
  // New lines get a number (Insert, Clear, a new window); from teska.ini
  // "Options", "Auto".
  bool AutoNumber = true;
  // A value typed, scrolled or jogged into the current cell: clamped to the
  // limits, the wrist coupled, the line made the commanded position and sent.
  // Nothing changes while Edit Locked is ticked. fromUser: the teach mode
  // switches to Keyboard first.
  void SetCurrentValue(int value, bool fromUser = true);
  // Text typed into a label cell.
  void SetLabel(int line, std::string label);
  // The text a value cell's editor may keep: false when it must be cleared.
  bool AcceptsEditText(std::string_view text) const;
  // The scroll bar's value for the current cell (the value times the column's
  // display scale), and its limits the same way.
  int ScrollValue() const;
  void Insert();
  void Delete();
  void Clear();
  // "Send": the current line becomes the commanded position.
  void Send();

  // --- Status and feedback ---------------------------------------------------
  // The robot's status block: entries 0..8 are the commanded values.
  hardware::RobotStatus Status{};
  // The feedback row under the grid: the last reported position of value
  // columns 1..8 in display units (counts divided by the column's scale).
  const std::array<double, 8>& Feedback() const { return m_feedback; }
  // The feedback row's last column: the time of its last refresh.
  const std::string& FeedbackTime() const { return m_feedbackTime; }
  // Set when the robot should be sent the current line again; the online
  // control clears it once it has done so.
  bool NewPositionRequested = false;

  // --- The published copy ----------------------------------------------------
  // "Copy": the lines as the interpreter and the Cartesian window see them.
  void Publish() { m_published = m_lines; }
  void DiscardPublished() { m_published.reset(); }
  const std::optional<std::vector<RobotLine>>& Published() const { return m_published; }
  // The Cartesian window's solution written into line n (1-based) of the
  // copy; false when the copy has no such line.
  bool SetPublishedLine(int n, const RobotLine& line) {
    if (!m_published || n < 1 || n > static_cast<int>(m_published->size())) return false;
    (*m_published)[static_cast<std::size_t>(n - 1)] = line;
    return true;
  }

  // --- Recording ---------------------------------------------------------------
  // The Brisquel recording of this window; the timer of the window is stopped
  // while its recording window waits for the first press.
  TeachRecording& Recording() { return m_recording; }
  const TeachRecording& Recording() const { return m_recording; }
  bool TimerStopped = false;
  // The recording window's button: starts the recording (the timer runs) or
  // ends it.
  void PressRecordingButton();
  // The recording window closes (its button, a full buffer): the timer stops,
  // Keyboard teaching, and "EndTele" to this window, which appends what was
  // recorded to the program (its first line labelled "Tele_<n>", so that a run
  // plays it back) and starts the timer again.
  void CloseRecording();

  // --- Commands --------------------------------------------------------------
  // "Load", "Save", "Copy", "inverse", "Send", "Insert", "Delete", "Clear",
  // "Print", "WritePrint", "Online", "NewPos", "InitTele", "EndTele" and
  // "Link" (the link options; OK opens the three links again).
  void RunCommand(std::string_view word) override;
  // Reads a section; the program is replaced only when the whole section was
  // read, so a damaged one throws core::FileFormatError and changes nothing.
  void LoadSection(core::BinaryReader& in);
  void SaveSection(core::BinaryWriter& out) const;
  // The printed listing ("Print") and the typed copy ("WritePrint").
  void Print(core::Printer& printer) const;
  void TypeListing(core::KeystrokeSink& keys) const;

  // The online control of the arm; null for a window without services or for
  // a robot kind the window does not serve.
  // The window's links to other programs; null without services.
  RobotLinks* Links() { return m_links.get(); }
  RobotControl* Control() { return m_control.get(); }
  const RobotControl* Control() const { return m_control.get(); }
  const RobotWindowServices* Services() const { return m_services; }

  // --- For the robot's control -------------------------------------------------
  // The robot's record and device-list entry in the workcell, or null.
  core::DeviceRecord* Record();
  const core::DeviceRecord* Record() const;
  core::DeviceEntry* Entry();
  // Returns to Keyboard teaching (with its exceptions in the Lead by Nose
  // modes and during the pendant's insert handshake).
  void SwitchToKeyboard();
  // Makes the teach mode `mode`, tells the I/O layer and the status block.
  void SetTeachMode(std::int16_t mode);
  // The change of the current cell: clamp and couple (not while Edit
  // Locked), limits, commanded position sent, and a modified project.
  void ProcessChange(bool recomputeLimits);
  // Replaces the current line's values 0..8 (the program follows the arm).
  void ReplaceCurrentValues(const std::array<std::int16_t, 9>& values);
  // Copies the current line into the commanded entries and sends them.
  void SendCommanded();
  // Shows the robot's last reported position; true when any value changed.
  bool RefreshFeedback(const std::string& timeOfDay);
  void MarkModified();

 protected:
  void OnLoad() override;
  void OnUnload() override;

 private:
  void RebuildFeedback();
  void StartingLine();
  void AppendRecording();

  const RobotWindowServices* m_services;
  std::unique_ptr<RobotControl> m_control;
  std::unique_ptr<RobotLinks> m_links;
  std::vector<RobotLine> m_lines;
  int m_currentLine = 1;
  int m_currentColumn = 1;
  std::optional<Limits> m_limits;
  std::array<double, 8> m_feedback{};
  std::string m_feedbackTime;
  std::optional<std::vector<RobotLine>> m_published;
  TeachRecording m_recording;
};

// Makes the factory create a RobotProgramEditor for every robot window; the
// services, when given, must outlive the factory's windows.
void RegisterWindows(core::WindowFactory& factory, const RobotWindowServices* services = nullptr);

}  // namespace teska::robots
