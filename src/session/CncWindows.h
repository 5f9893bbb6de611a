// The CNC windows' machine side as the session connects it: one control per
// loaded CNC window, the prompts and Run-menu hooks they use, and the sending
// of a compiled program from the machine's program file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cnc/CncWindowControl.h"

namespace teska::cnc {
class EngraveTextSource;
}  // namespace teska::cnc

namespace teska::core {
struct DeviceRecord;
class Progress;
class Prompts;
class Workcell;
}  // namespace teska::core

namespace teska::session {

// The door, power and pause prompts without windows: which are open, and every
// prompt shown, in order.
class HeadlessCncPrompts : public cnc::CncMachinePrompts {
 public:
  struct Shown {
    cnc::CncPromptKind Prompt;
    int Device;
    std::string Caption;
    bool operator==(const Shown&) const = default;
  };
  void Show(cnc::CncPromptKind prompt, int device, const cnc::CncPromptText& text) override;
  void Close(cnc::CncPromptKind prompt, int device) override;
  bool IsOpen(cnc::CncPromptKind prompt, int device) const { return m_open.contains({prompt, device}); }
  // Each opening of a prompt (raising an open one is not counted).
  const std::vector<Shown>& Opened() const { return m_opened; }

 private:
  std::set<std::pair<cnc::CncPromptKind, int>> m_open;
  std::vector<Shown> m_opened;
};

// Run › Start and Draw: the program is saved through the device file saver,
// the graphical simulations and the control panels are told through the
// functions below (the desktop sets them; without them the request is only
// recorded), and a compiled program is sent from the program file.
class CncStartHooks : public cnc::CncRunHooks {
 public:
  // Compiles the slot's program into its open program file and returns the
  // offset it was appended at; false when it failed (the compiler showed why).
  using Compiler =
      std::function<bool(int cncSlot, bool draw, const std::filesystem::path& file, std::uint64_t& offset)>;

  CncStartHooks(core::Workcell& cell, std::function<cnc::CncWindowControl*(int)> controlOf);

  bool SaveProgram(cnc::CncProgramEditor& window) override;
  void OpenSimulation(int cncSlot, bool lathe) override;
  bool SendProgram(int cncSlot, bool draw) override;
  void ShowControlPanel(int cncSlot) override;

  std::function<void(int cncSlot, bool lathe)> Simulation;
  std::function<void(int cncSlot)> ControlPanel;
  // Compiles the window's program into the program file. A mill's copy is
  // appended and, unless the engraving dialog gave a text, recorded in its
  // cache word; a lathe's copy replaces the earlier one, with the sum of the
  // tool offsets it was compiled for, and a failed lathe compile drops it.
  Compiler Compile;
  // The compiler's progress window and the "Engrave" dialog, where a desktop
  // has them.
  core::Progress* Progress = nullptr;
  cnc::EngraveTextSource* TextSource = nullptr;

  // What was asked for while no function was set.
  std::vector<int> SimulationsAsked;
  std::vector<int> ControlPanelsAsked;

 private:
  bool CompileProgram(int cncSlot, bool draw, const std::filesystem::path& file, std::uint64_t& offset);
  bool LatheCopyFits(std::fstream& file, const core::DeviceRecord& record, std::uint32_t offset,
                     std::int32_t checksum);

  core::Workcell& m_cell;
  std::function<cnc::CncWindowControl*(int)> m_controlOf;
};

// The controls of the loaded CNC windows, by slot. A control lives as long as
// its window: a window replaced or unloaded gets a fresh control.
class CncWindows {
 public:
  CncWindows(core::Workcell& cell, const cnc::CncMachineServices& services)
      : m_cell(cell), m_services(services) {}
  // The control of a slot's loaded window, or null.
  cnc::CncWindowControl* Control(int cncSlot) { return Shared(cncSlot).get(); }
  // The same, for a holder that may outlive the window (a view's timer): it
  // keeps the control alive and sees when the slot has a new one.
  std::shared_ptr<cnc::CncWindowControl> Shared(int cncSlot);
  // Ticks every control whose view does not, each when its interval has passed.
  void Tick();

 private:
  struct Entry {
    const void* Window = nullptr;
    std::shared_ptr<cnc::CncWindowControl> Control;
  };
  core::Workcell& m_cell;
  const cnc::CncMachineServices& m_services;
  std::map<int, Entry> m_controls;
};

}  // namespace teska::session
