// The headless side of a program window: it owns the window's state, answers
// the window command channel and is loaded and unloaded with its window. A Qt
// view draws it; tests drive it directly.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace teska::core {

class Workcell;

// The program windows of the workcell tables, then the windows that exist once
// (the hidden service window, the status window, the graphics, trace and cue
// card windows); the kind decides which command words a window accepts.
enum class WindowKind {
  Robot,
  RobotXyz,
  Cnc,
  Expander,
  Subroutine,
  CellDefinition,
  Service,
  Status,
  CncGraphics,
  RobotGraphics,
  Trace,
  CueCard
};

class WindowModel {
 public:
  explicit WindowModel(WindowKind kind) : m_kind(kind) {}
  virtual ~WindowModel() = default;
  WindowModel(const WindowModel&) = delete;
  WindowModel& operator=(const WindowModel&) = delete;

  WindowKind Kind() const { return m_kind; }
  // Index of the window in its window table (the slot of its record).
  int Slot() const { return m_slot; }
  void SetSlot(int slot) { m_slot = slot; }

  // The workcell the window belongs to; set when the workcell creates it.
  Workcell* Cell() const { return m_cell; }
  void SetCell(Workcell* cell) { m_cell = cell; }

  bool Loaded() const { return m_loaded; }
  void Load();
  // Unloading discards what the window held, as closing a window does.
  void Unload();

  // Runs one command word of the window command channel. Words compare without
  // case; a word the window does not know does nothing.
  virtual void RunCommand(std::string_view /*word*/) {}

  std::string Caption;
  bool TimerEnabled = false;
  // The window command channel's text: empty except while a command runs
  // (SendWindowCommand sets and clears it).
  std::string Command;
  // Where the window sits, as stored in project files: left, top, width and
  // height in per cent of the main window's inner area; all zero when it is
  // minimised or maximised. The views write it before a save and apply it
  // after a load.
  std::array<std::int16_t, 4> SavedPlacement{};

 protected:
  virtual void OnLoad() {}
  virtual void OnUnload() {}

 private:
  WindowKind m_kind;
  int m_slot = 0;
  Workcell* m_cell = nullptr;
  bool m_loaded = false;
};

// Creates the window models of each table. Families whose windows are not built
// yet get a plain shell; each domain folder registers its own editors.
struct WindowFactory {
  std::function<std::unique_ptr<WindowModel>(WindowKind)> Robot, RobotXyz, Cnc, Expander, Subroutine,
      CellDefinition;

  std::unique_ptr<WindowModel> Create(WindowKind kind) const;
};

// Compares command words without case.
bool SameWord(std::string_view a, std::string_view b);

}  // namespace teska::core
