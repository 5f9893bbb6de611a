// Puts the cell's hardware layer together from teska.ini: which backend serves
// the USB module library (none, or the simulated modules) and what the
// simulated cell is made of, the CNC machine driver and the I/O layer on top.
// The application owns one; the workcell's services point into it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hardware/IoLayer.h"
#include "hardware/SimulatedCell.h"
#include "hardware/SimulatedMachine.h"
#include "hardware/SimulatedUsbModules.h"

namespace teska::core {
class EventPump;
class IniFile;
class Prompts;
class Clock;
class Workcell;
}  // namespace teska::core

namespace teska::hardware {

// teska.ini, section "System".
inline constexpr std::string_view kIniSection = "System";
// "none" (the module library finds no module: the program says so once and runs
// offline), "simulated" (simulated modules behind the library), or "absent"
// (no module library at all: offline without a word).
inline constexpr std::string_view kBackendKey = "UsbBackend";
// The simulated modules as "<device number>:<controller>" items separated by
// commas; the controller is Corvin, Osprane or None.
inline constexpr std::string_view kModulesKey = "SimulatedModules";
inline constexpr std::string_view kDefaultModules = "1:Corvin,2:Osprane";

enum class UsbBackend { None, Simulated, Absent };
// The backend a settings word names; nullopt for a word that names none.
std::optional<UsbBackend> ParseUsbBackend(std::string_view word);

struct SimulatedModuleEntry {
  int DeviceNumber = 1;  // 1..8, read from the identity switches
  ControllerKind Controller = ControllerKind::None;
  bool operator==(const SimulatedModuleEntry&) const = default;
};

struct UsbSettings {
  UsbBackend Backend = UsbBackend::None;
  std::vector<SimulatedModuleEntry> Modules;
  // Items of the settings that could not be read; they are left out.
  std::vector<std::string> Ignored;
};

std::vector<SimulatedModuleEntry> ParseSimulatedModules(std::string_view text,
                                                        std::vector<std::string>& ignored);
UsbSettings ReadUsbSettings(const core::IniFile& ini);
// The simulated modules of the settings, named "QUSB-0", "QUSB-1", … in order.
std::unique_ptr<SimulatedUsbModules> MakeSimulatedModules(const std::vector<SimulatedModuleEntry>& modules);

class CellHardware {
 public:
  CellHardware(UsbSettings settings, core::Prompts& prompts, core::Clock& clock, RunControl& run,
               core::EventPump& events);

  // Start-up: warns once about any item of the settings that was left out,
  // then finds the USB modules (or settles on running offline).
  void Initialise();

  // Points the workcell's channel and driver services here and lets the stop
  // operations reach the cell's devices.
  void Attach(core::Workcell& cell);

  // What the robot windows do every 200 ms: read each arm's status and keep
  // it in the I/O layer's channel record (which tells the line operations the
  // controller that answers). Where no robot window polls (the command line),
  // the run's loop calls this.
  void PollArms();

  IoLayer& Io() { return *m_io; }
  SimulatedMachine& Machines() { return m_machines; }
  // The module library, or null with the "absent" backend.
  UsbModuleLibrary* Library() { return m_library.get(); }
  // The simulated modules, or null with the "none" backend.
  SimulatedUsbModules* Simulated() { return m_simulated; }
  // The peripherals behind the simulated modules' lines, or null when the
  // modules are not simulated.
  SimulatedCell* Peripherals() { return m_cell.get(); }

 private:
  UsbSettings m_settings;
  core::Prompts& m_prompts;
  std::unique_ptr<UsbModuleLibrary> m_library;
  SimulatedUsbModules* m_simulated = nullptr;
  SimulatedMachine m_machines;
  std::unique_ptr<SimulatedCell> m_cell;
  std::unique_ptr<IoLayer> m_io;
  core::Workcell* m_workcell = nullptr;
};

}  // namespace teska::hardware
