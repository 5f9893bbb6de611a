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
#include "core/SerialPort.h"
#include "hardware/CellHardware.h"
#include "language/SubroutineEditor.h"
#include "robots/RobotProgramEditor.h"
#include "session/CncWindows.h"
#include "session/MqttLink.h"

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

namespace teska::robots {
class RobotDialogs;
}

namespace teska::session {

class HardwareDevices;
class CellDebugIo;
class CellRobotPrograms;
class PrinterOfRuns;
class Autosave;
class CsvLog;
class LogStatements;
class SerialStatements;
class StatusLink;
class TraceFileOnDisk;
class TraceLog;
class Peripherals;
class PeripheralStatements;
class CellRobotRun;
class WindowRobotMotion;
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
  // The serial ports of the RS232 statements; null: a program without any
  // (each port fails to open and says so). Must outlive the session.
  core::SerialPorts* Serial = nullptr;
  // The status link's broker (host, port) in place of teska.ini's; prefix and
  // credentials stay teska.ini's.
  std::optional<std::pair<std::string, int>> LinkBroker;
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
  // The recovery copy of unsaved changes, beside teska.ini.
  Autosave& Recovery() { return *m_autosave; }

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
  // The execution trace: the trace window's model and the trace file.
  TraceLog& Trace() { return *m_trace; }
  // The status link of counters and flags ("InitLink", the 250 ms beat).
  StatusLink& Status() { return *m_statusLink; }
  // The broker of the link (teska.ini's [Link], or the one the command line
  // named). Setting it writes [Link] and puts a link to the new broker in
  // place; the status link's directions are then opened again by the caller.
  const MqttSettings& LinkBroker() const { return m_broker; }
  void SetLinkBroker(const MqttSettings& settings);
  // The printer the program prints on.
  core::Printer& Printer() { return m_services.Printer; }
  const TraceLog& Trace() const { return *m_trace; }

  // The dialogs the robot windows open; the session's own answer them
  // without windows until the desktop gives its own (null: back to those).
  void SetRobotDialogs(robots::RobotDialogs* dialogs);
  // Ticks the robot windows whose views do not tick them, each when its
  // interval has passed on the session's clock. A MOve waiting for its arm
  // does this on every tick of the run; a loop without runs calls it itself.
  void TickRobotWindows();

  // The machine side of the CNC windows: each loaded window's control, the
  // hooks of Run › Start and Draw, and the door, power and pause prompts.
  CncWindows& CncControls() { return *m_cncWindows; }
  cnc::CncWindowControl* CncControl(int cncSlot) { return m_cncWindows->Control(cncSlot); }
  std::shared_ptr<cnc::CncWindowControl> SharedCncControl(int cncSlot) {
    return m_cncWindows->Shared(cncSlot);
  }
  CncStartHooks& CncHooks() { return *m_cncHooks; }
  // What the CNC windows and the machines' control panels use.
  const cnc::CncMachineServices& CncServices() const { return m_cncServices; }
  HeadlessCncPrompts& HeadlessMachinePrompts() { return m_headlessCncPrompts; }
  // The desktop's prompt windows; null: back to the headless ones.
  void SetCncPrompts(cnc::CncMachinePrompts* prompts);
  // Ticks the CNC windows whose views do not tick them, each when its 500 ms
  // have passed on the session's clock.
  void TickCncWindows();
  // The robot windows and the CNC windows, as a loop without views needs.
  void TickDeviceWindows();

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
  // What every robot window drives its arm with; the windows point into it.
  robots::RobotWindowServices m_robotServices;
  std::unique_ptr<robots::RobotDialogs> m_headlessRobotDialogs;
  std::unique_ptr<CellRobotRun> m_robotRun;
  std::unique_ptr<core::Workcell> m_cell;
  // The CNC windows' controls point into these and go before them.
  HeadlessCncPrompts m_headlessCncPrompts;
  std::unique_ptr<CncStartHooks> m_cncHooks;
  cnc::CncMachineServices m_cncServices;
  std::unique_ptr<CncWindows> m_cncWindows;
  std::unique_ptr<HardwareDevices> m_devices;
  std::unique_ptr<CellDebugIo> m_debugIo;
  std::unique_ptr<CellRobotPrograms> m_robotPrograms;
  std::unique_ptr<PrinterOfRuns> m_printer;
  std::unique_ptr<TraceFileOnDisk> m_traceFile;
  std::unique_ptr<TraceLog> m_trace;
  std::unique_ptr<CsvLog> m_logLink;
  std::unique_ptr<language::FileFinder> m_files;
  std::unique_ptr<core::RandomSource> m_ownRandom;
  // The run goes before anything it points into; what points into the run
  // follows it and goes first.
  std::unique_ptr<language::Interpreter> m_run;
  std::unique_ptr<session::Peripherals> m_peripherals;
  std::unique_ptr<WindowRobotMotion> m_robotMotion;
  std::unique_ptr<SimulatedCncPrograms> m_cncPrograms;
  std::unique_ptr<PeripheralStatements> m_statements;
  std::unique_ptr<core::SerialPorts> m_noSerialPorts;
  std::unique_ptr<SerialStatements> m_serialStatements;
  std::unique_ptr<LogStatements> m_logStatements;
  std::unique_ptr<Autosave> m_autosave;
  MqttSettings m_broker;
  std::unique_ptr<StatusLinkTransport> m_statusTransport;
  std::unique_ptr<StatusLink> m_statusLink;
};

// The USB backend an environment word names (TESKA_USB_BACKEND), or nullopt.
std::optional<hardware::UsbBackend> BackendFromEnvironment(const char* word);

}  // namespace teska::session
