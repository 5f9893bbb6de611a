// The machine-facing side of one CNC program window: the 500 ms tick that
// reads the machine's status, keeps the caption current, follows the executing
// block, raises the door, power and pause prompts and streams a compiled
// program in 256-byte blocks; the Run menu's online toggle and Start and Draw
// with their checks. It is bound to a CNC slot of the workcell and finds the
// slot's window and device on every call, so a window replaced by a project
// load is picked up.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/MachineDriver.h"
#include "hardware/RobotStatus.h"

namespace teska::core {
class Clock;
class Prompts;
class Workcell;
}  // namespace teska::core
namespace teska::hardware {
class IoLayer;
}

namespace teska::cnc {

class CncProgramEditor;

// The three small prompts a machine's status raises.
enum class CncPromptKind { Door, Power, Pause };

// Caption and text of a prompt for a machine of the given kind.
struct CncPromptText {
  std::string Caption;
  std::string Text;
};
CncPromptText PromptTextOf(CncPromptKind prompt, bool lathe, const std::string& deviceName);

// The door, power and pause prompts. Show is called on every tick whose status
// asks for the prompt (an open prompt is only raised again); Close when the
// status no longer asks for it.
class CncMachinePrompts {
 public:
  virtual ~CncMachinePrompts() = default;
  virtual void Show(CncPromptKind prompt, int device, const CncPromptText& text) = 0;
  virtual void Close(CncPromptKind prompt, int device) = 0;
};

// What Start and Draw hand on to the rest of the program.
class CncRunHooks {
 public:
  virtual ~CncRunHooks() = default;
  // Saves the window's program to its own file through the file saver; false
  // when it was not saved (the dialog cancelled).
  virtual bool SaveProgram(CncProgramEditor& window) = 0;
  // The graphical simulation window of the machine kind: restored, focused
  // and sent "Exe".
  virtual void OpenSimulation(int cncSlot, bool lathe) = 0;
  // Compiles the program if needed and starts sending it (draw: the drawing
  // program of the mill). False when nothing was sent.
  virtual bool SendProgram(int cncSlot, bool draw) = 0;
  // The machine's control panel, after a program was sent.
  virtual void ShowControlPanel(int cncSlot) = 0;
};

// The open transfer file of a machine: the compiled program from its offset on,
// read 256 bytes at a time, the last block padded with zeros.
class CncTransferFile {
 public:
  // The compiled program that starts at byte offset (0-based) of the file,
  // read into memory up to its own end byte, so that the file may change
  // while the machine is fed. Null when the file cannot be read or the bytes
  // there are not a whole compiled program of the machine's kind: nothing is
  // sent then.
  static std::unique_ptr<CncTransferFile> Open(const std::filesystem::path& path, std::uint64_t offset,
                                               bool lathe);
  bool AtEnd() const { return m_position >= m_bytes.size(); }
  // The next block, the last one filled up with zeros.
  std::optional<std::array<std::uint8_t, core::kTransferBlockSize>> NextBlock();
  std::size_t Size() const { return m_bytes.size(); }

 private:
  std::vector<std::uint8_t> m_bytes;
  std::size_t m_position = 0;
};

// Everything a CNC window's control uses; none may be null. The controls keep
// a reference, so a service replaced here (the desktop's prompts) reaches them.
struct CncMachineServices {
  hardware::IoLayer* Io = nullptr;
  core::MachineDriver* Driver = nullptr;
  core::Prompts* Prompts = nullptr;
  core::Clock* Clock = nullptr;
  CncMachinePrompts* MachinePrompts = nullptr;
  CncRunHooks* Hooks = nullptr;
};

// The state texts of the caption.
std::string StateText(std::int16_t connection);

// The machine's position from its status (entries 11..13, counts of
// 0.0075 mm) as the window's status line shows it, in millimetres to three
// places: "X 24.000 Y -1.500 Z 0.000 mm", the lathe without Y.
std::string MachinePositionText(const hardware::RobotStatus& status, bool lathe);

class CncWindowControl {
 public:
  static constexpr int kTickMs = 500;
  // Idle ticks after which an open transfer of a machine that no longer runs
  // is closed.
  static constexpr int kIdleTicks = 10;

  CncWindowControl(core::Workcell& cell, int cncSlot, const CncMachineServices& services);
  ~CncWindowControl();
  CncWindowControl(const CncWindowControl&) = delete;
  CncWindowControl& operator=(const CncWindowControl&) = delete;

  int Slot() const { return m_slot; }
  // The window of the slot, or null when the slot holds no loaded CNC window.
  CncProgramEditor* Window() const;
  // The device index of the slot's machine, or -1.
  int Device() const;
  bool IsLathe() const;
  // The machine's device name, empty when the slot holds none.
  std::string DeviceName() const;

  // --- The timer -------------------------------------------------------------
  void Tick();
  // Ticks when kTickMs have passed on the clock since the last tick; the
  // session drives windows without a view this way. True when it ticked.
  bool TickIfDue();
  // Set while a view's own timer drives the ticks.
  bool DrivenByView = false;
  int Ticks() const { return m_ticks; }
  // Told when the caption text changed, and when the tick moved the current
  // row or changed the highlight style.
  std::function<void()> CaptionChanged;
  std::function<void()> GridChanged;

  // --- What the last tick saw --------------------------------------------------
  // The machine's connection now (a fresh status read): 0 not connected,
  // 1 online, 2 offline.
  std::int16_t Connection() const;
  const hardware::RobotStatus& LastStatus() const { return m_status; }
  // Whole rows are highlighted while the machine executes, single cells else.
  bool WholeRowHighlight() const { return m_wholeRows; }
  // The machine's position for the window's status line while it is online
  // (MachinePositionText), empty otherwise.
  const std::string& PositionText() const { return m_positionText; }

  // --- Run menu ----------------------------------------------------------------
  // "Toggle <name> &Online/Offline": a connected machine goes online or offline.
  void ToggleOnline();
  enum class StartOutcome { NotSaved, Simulation, AlreadyExecuting, Sent, SendFailed, Nothing };
  // "&Start <name> Sequence" (draw false) and the mill's "&Draw" (draw true).
  StartOutcome Start(bool draw);

  // --- Transfer ------------------------------------------------------------------
  // Starts streaming a compiled program: the first block goes to the machine
  // with the first flag, the file stays open and the device's TransferFile
  // records it. False (nothing sent) when the file cannot be read.
  bool BeginTransfer(const std::filesystem::path& path, std::uint64_t offset);
  // Closes the open transfer, if any; TransferFile becomes 0.
  void CloseTransfer();
  bool Transferring() const;

 private:
  std::string FilePath() const;
  void ReadStatus();
  void UpdateCaption(const std::string& stateText);
  void Stream(bool online, bool executing);
  void Send(const std::array<std::uint8_t, core::kTransferBlockSize>& block, std::int16_t first);

  core::Workcell& m_cell;
  int m_slot;
  const CncMachineServices& m_services;
  hardware::RobotStatus m_status{};
  std::unique_ptr<CncTransferFile> m_transfer;
  int m_idleTicks = 0;
  bool m_wasExecuting = false;
  bool m_wholeRows = false;
  std::string m_positionText;
  int m_ticks = 0;
  std::int64_t m_lastTickMs = 0;
  bool m_ticked = false;
};

}  // namespace teska::cnc
