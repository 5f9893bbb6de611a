// One running TESKA, assembled once for the desktop program and once for the
// command line: the settings file, the workcell with its windows' models, the
// cell's hardware (USB backend, I/O layer, simulated machines), the statement
// table and the TESKA run with every service it uses. The program around it
// hands it the outside interfaces; everything inside is connected here and
// nowhere else, and nothing a production object needs is left null.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "cnc/CncTransferArea.h"
#include "core/IniFile.h"
#include "hardware/CellHardware.h"
#include "language/SubroutineEditor.h"

namespace teska::core {
class Clock;
class EventPump;
class KeystrokeSink;
class Printer;
class Prompts;
class RandomSource;
class Workcell;
class WorkcellHost;
struct StartupEnvironment;
}  // namespace teska::core

namespace teska::language {
class FileFinder;
class Interpreter;
}  // namespace teska::language

namespace teska::session {

class HardwareDevices;
class CellRobotPrograms;
class PrinterOfRuns;
class MemoryTrace;
class NoLogLink;
class Peripherals;
class PeripheralStatements;
class SteppedRobotMotion;
class SimulatedCncPrograms;

// The outside world as the program around the session offers it. Each must
// outlive the session.
struct SessionServices {
  core::Prompts& Prompts;
  core::Clock& Clock;
  core::Printer& Printer;
  core::KeystrokeSink& Keystrokes;
  // Lets the windows answer inside long loops; NoOtherEvents without windows.
  core::EventPump& Events;
  // Shows and closes the views of the windows the workcell loads.
  core::WorkcellHost& Host;
};

struct SessionOptions {
  // Holds teska.ini (and the demo, help and font files).
  std::filesystem::path ProgramFolder;
  // Replaces the USB backend named in teska.ini (automated runs).
  std::optional<hardware::UsbBackend> Backend;
  // The statement entry dialog of the subroutine windows; the command line
  // edits nothing and has none.
  std::function<bool(language::StatementEntry&, core::Prompts&)> EntryDialog;
  // The fractions of the simulated readings; null: the session's own, seeded
  // from the system. Must outlive the session.
  core::RandomSource* Random = nullptr;
};

class Session {
 public:
  Session(SessionServices services, SessionOptions options);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Start-up: finds the USB modules (or settles on running offline), builds
  // the statement table.
  void StartHardware();
  // Start-up: the settings of teska.ini, the demo files, the colour and font
  // tables.
  void LoadStartupSettings(const core::StartupEnvironment& env);

  core::IniFile& Ini() { return m_ini; }
  core::Workcell& Cell() { return *m_cell; }
  core::Prompts& Prompts() { return m_services.Prompts; }
  core::Clock& Clock() { return m_services.Clock; }
  cnc::CncTransferArea& TransferArea() { return m_transferArea; }
  hardware::CellHardware& Hardware() { return *m_hardware; }
  hardware::IoLayer& Io() { return m_hardware->Io(); }
  language::Interpreter& Run() { return *m_run; }
  // The peripheral operations of the run and of the peripheral panels.
  session::Peripherals& Peripherals() { return *m_peripherals; }
  // The trace of the last run, until a trace window takes it.
  const MemoryTrace& Trace() const { return *m_trace; }

 private:
  // The I/O layer ends the run through this when a port fails.
  class RunLink : public hardware::RunControl {
   public:
    explicit RunLink(Session& session) : m_session(session) {}
    bool ExecutionRunning() const override;
    void EndExecution() override;

   private:
    Session& m_session;
  };

  SessionServices m_services;
  core::IniFile m_ini;
  cnc::CncTransferArea m_transferArea;
  language::EditorServices m_editors;
  RunLink m_runLink{*this};
  std::unique_ptr<hardware::CellHardware> m_hardware;
  std::unique_ptr<core::Workcell> m_cell;
  std::unique_ptr<HardwareDevices> m_devices;
  std::unique_ptr<CellRobotPrograms> m_robotPrograms;
  std::unique_ptr<PrinterOfRuns> m_printer;
  std::unique_ptr<MemoryTrace> m_trace;
  std::unique_ptr<NoLogLink> m_logLink;
  std::unique_ptr<language::FileFinder> m_files;
  std::unique_ptr<core::RandomSource> m_ownRandom;
  // The run goes before anything it points into; what points into the run
  // follows it and goes first.
  std::unique_ptr<language::Interpreter> m_run;
  std::unique_ptr<session::Peripherals> m_peripherals;
  std::unique_ptr<SteppedRobotMotion> m_robotMotion;
  std::unique_ptr<SimulatedCncPrograms> m_cncPrograms;
  std::unique_ptr<PeripheralStatements> m_statements;
};

// The USB backend an environment word names (TESKA_USB_BACKEND), or nullopt.
std::optional<hardware::UsbBackend> BackendFromEnvironment(const char* word);

}  // namespace teska::session
