/*
 * Builds the whole session in one constructor, in the order the parts depend on each other:
 * settings and hardware first, then the workcell with its window factory, the CNC windows, the
 * run's services and the interpreter, and last the statement handlers, the autosave and the status
 * link. Parts are wired by pointers and references into members built before them. Lambdas that
 * capture this read members when called, so later changes such as a new broker reach them. The
 * tick methods drive windows that have no view, and the setters swap desktop dialogs and prompts
 * in, falling back to the headless ones on null.
 */
#include "session/Session.h"

#include <stdexcept>

#include "core/RandomSource.h"
#include "core/Settings.h"
#include "core/Workcell.h"
#include "language/Interpreter.h"
#include "language/StatementTable.h"
#include "robots/RobotDialogs.h"
#include "robots/RobotLinks.h"
#include "session/Autosave.h"
#include "session/CellDebugIo.h"
#include "session/CsvLog.h"
#include "session/DomainWindows.h"
#include "session/HardwareDevices.h"
#include "session/LogStatements.h"
#include "session/MqttLink.h"
#include "session/PeripheralStatements.h"
#include "session/Peripherals.h"
#include "session/RunServices.h"
#include "session/SerialStatements.h"
#include "session/StatusLink.h"
#include "session/TraceLog.h"

namespace teska::session {

namespace {

// The override replaces the backend from teska.ini and drops any ignored entry that starts with
// the backend key followed by "=", so that entry is not reported; rfind at position 0 acts as a
// starts-with test.
hardware::UsbSettings UsbSettingsOf(const core::IniFile& ini, std::optional<hardware::UsbBackend> backend) {
  hardware::UsbSettings settings = hardware::ReadUsbSettings(ini);
  if (backend) {
    settings.Backend = *backend;
    // The overridden word is not the settings' fault.
    std::erase_if(settings.Ignored, [](const std::string& item) {
      return item.rfind(std::string(hardware::kBackendKey) + "=", 0) == 0;
    });
  }
  return settings;
}

}  // namespace

// Both RunLink methods check m_run, because the hardware receives this link before the interpreter
// exists.
bool Session::RunLink::ExecutionRunning() const { return m_session.m_run && m_session.m_run->Running(); }

void Session::RunLink::EndExecution() {
  if (m_session.m_run) m_session.m_run->EndRunAfterHardwareStop();
}

Session::Session(SessionServices services, SessionOptions options)
    : m_services(services), m_ini(options.ProgramFolder / "teska.ini") {
  m_editors.Printer = &m_services.Printer;
  m_editors.Keystrokes = &m_services.Keystrokes;
  m_editors.EntryDialog = std::move(options.EntryDialog);

  // The hardware is built before the workcell and attached to it once the workcell exists.
  m_hardware =
      std::make_unique<hardware::CellHardware>(UsbSettingsOf(m_ini, options.Backend), m_services.Prompts,
                                               m_services.Clock, m_runLink, m_services.Events);

  m_robotServices.Io = &m_hardware->Io();
  m_robotServices.Clock = &m_services.Clock;
  m_robotServices.Printer = &m_services.Printer;
  m_robotServices.Keystrokes = &m_services.Keystrokes;
  m_robotServices.Ini = &m_ini;
  // Each robot window's links go to the broker of the moment.
  m_robotServices.MakeLink = [this] { return MakeStatusLinkTransport(m_broker); };
  m_headlessRobotDialogs = std::make_unique<robots::HeadlessRobotDialogs>(m_services.Prompts);
  m_robotServices.Dialogs = m_headlessRobotDialogs.get();

  core::WorkcellServices cellServices;
  cellServices.prompts = &m_services.Prompts;
  cellServices.ini = &m_ini;
  cellServices.host = &m_services.Host;
  m_cell = std::make_unique<core::Workcell>(
      cellServices, DomainWindowFactory({&m_transferArea, &m_editors, &m_robotServices}));
  // Attach needs the workcell, and the workcell needs the window factory and the services filled
  // in above.
  m_hardware->Attach(*m_cell);
  m_robotRun = std::make_unique<CellRobotRun>(*m_cell, m_hardware->Io());
  // The robot services get the run link only now, because CellRobotRun needs both the workcell and
  // its I/O layer.
  m_robotServices.Run = m_robotRun.get();

  // The lambda is only called later; it reaches m_cncWindows, which is built below.
  m_cncHooks = std::make_unique<CncStartHooks>(*m_cell, [this](int slot) { return CncControl(slot); });
  m_cncServices.Io = &m_hardware->Io();
  m_cncServices.Driver = &m_hardware->Machines();
  m_cncServices.Prompts = &m_services.Prompts;
  m_cncServices.Clock = &m_services.Clock;
  m_cncServices.MachinePrompts = &m_headlessCncPrompts;
  m_cncServices.Hooks = m_cncHooks.get();
  m_cncWindows = std::make_unique<CncWindows>(*m_cell, m_cncServices);

  m_devices = std::make_unique<HardwareDevices>(*m_cell, m_hardware->Io());
  m_robotPrograms = std::make_unique<CellRobotPrograms>(*m_cell);
  m_printer = std::make_unique<PrinterOfRuns>(m_services.Printer);
  m_traceFile = std::make_unique<TraceFileOnDisk>(options.ProgramFolder / kTraceFileName);
  m_trace = std::make_unique<TraceLog>(m_services.Clock, *m_traceFile);
  m_trace->SetCell(m_cell.get());
  // The log's sheets are CSV files in the project's folder (the program's
  // until a project has a file).
  m_logLink = std::make_unique<CsvLog>([this, folder = options.ProgramFolder] {
    // A project file "C:/jobs/a.tsk" gives the folder "C:/jobs"; a bare "a.tsk" has no parent
    // path, so the program folder is used. The folder is worked out again on each call.
    const std::filesystem::path project(m_cell->ProjectFileName);
    return project.has_parent_path() ? project.parent_path() : folder;
  });
  m_files = std::make_unique<language::FileFinder>();

  language::ExecutionServices run;
  run.devices = m_devices.get();
  run.robotPrograms = m_robotPrograms.get();
  run.logLink = m_logLink.get();
  run.printer = m_printer.get();
  run.trace = m_trace.get();
  run.files = m_files.get();
  // The interpreter is made only once all its services exist; Connect then lets a robot window's
  // stop end the run.
  m_run = std::make_unique<language::Interpreter>(*m_cell, m_services.Clock, run);
  m_robotRun->Connect(*m_run);

  // A random source given in the options is used as it is; otherwise the session owns one seeded
  // from the system.
  core::RandomSource* random = options.Random;
  if (random == nullptr) {
    m_ownRandom = std::make_unique<core::SystemRandomSource>();
    random = m_ownRandom.get();
  }
  // The peripherals read and write the run's tables, so they come after the interpreter; the
  // devices are connected to them only after that.
  m_peripherals = std::make_unique<session::Peripherals>(*m_cell, m_hardware->Io(), m_run->Tables(),
                                                         m_services.Clock, m_services.Events, *random);
  m_devices->ConnectPeripherals(*m_peripherals);
  m_debugIo = std::make_unique<CellDebugIo>(*m_cell, *m_hardware, *m_devices, m_run->Tables());
  m_run->Debug().SetCell(m_debugIo.get());
  // The trace's gauge readings come from the peripherals, with width choosing GaugeKind::Width and
  // otherwise Height.
  m_trace->GaugeReading = [this](int gauge, bool width) -> std::optional<double> {
    return m_peripherals->GaugeReading(gauge, width ? GaugeKind::Width : GaugeKind::Height);
  };
  m_robotMotion = std::make_unique<WindowRobotMotion>(*m_cell);
  m_cncPrograms = std::make_unique<SimulatedCncPrograms>(*m_cell, m_hardware->Machines());
  PeripheralStatementServices statements;
  statements.Operations = m_peripherals.get();
  statements.Io = &m_hardware->Io();
  statements.Programs = m_robotPrograms.get();
  statements.Motion = m_robotMotion.get();
  statements.Cnc = m_cncPrograms.get();
  statements.Events = &m_services.Events;
  m_statements = std::make_unique<PeripheralStatements>(*m_run, statements);
  // Registers the peripheral statement handlers on the run; the serial and log statements register
  // theirs in the same way below.
  m_statements->Install();
  // Without serial ports in the options, a NoSerialPorts is used, so the RS232 statements always
  // have a port source to ask.
  core::SerialPorts* serial = options.Serial;
  if (serial == nullptr) {
    m_noSerialPorts = std::make_unique<core::NoSerialPorts>();
    serial = m_noSerialPorts.get();
  }
  m_serialStatements = std::make_unique<SerialStatements>(*m_run, *serial);
  m_serialStatements->Install();
  m_logStatements =
      std::make_unique<LogStatements>(*m_run, *m_logLink, *m_peripherals, m_hardware->Io(), m_services.Clock);
  m_logStatements->Install();
  // The link of teska.ini's [Link]: off (and saying so) without a broker.
  m_broker = ReadMqttSettings(m_ini);
  // A broker from the options replaces only the host and port read from teska.ini.
  if (options.LinkBroker) {
    m_broker.Host = options.LinkBroker->first;
    m_broker.Port = options.LinkBroker->second;
  }
  m_autosave = std::make_unique<Autosave>(*m_cell, options.ProgramFolder, m_services.Clock);
  m_statusTransport = MakeStatusLinkTransport(m_broker);
  m_statusLink =
      std::make_unique<StatusLink>(m_cell->Link, m_run->Tables(), *m_statusTransport, m_services.Prompts);
  // Each row the log writes goes out on the link too, while it is on: the
  // row's cells as one CSV line, item "R<row>" of the sheet's topic.
  m_logLink->Written = [this](const std::string& topic, int row, const std::vector<std::string>& cells) {
    // A row becomes one CSV line with its trailing CR and LF removed; row 7 of a sheet goes out as
    // item "R7" under that sheet's topic.
    std::string line = WriteCsv({cells});
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    m_statusLink->Publish(topic, "R" + std::to_string(row), line);
  };
}

// The setting is written to teska.ini first; the status link is moved onto the new transport
// before the move into m_statusTransport destroys the old one.
void Session::SetLinkBroker(const MqttSettings& settings) {
  WriteMqttSettings(m_ini, settings);
  m_broker = settings;
  std::unique_ptr<StatusLinkTransport> transport = MakeStatusLinkTransport(m_broker);
  m_statusLink->SetTransport(*transport);
  m_statusTransport = std::move(transport);
  // The robot windows' links go to the new broker too.
  for (const auto& window : m_cell->RobotWindows) {
    auto* robot = dynamic_cast<robots::RobotProgramEditor*>(window.get());
    if (robot != nullptr && robot->Links() != nullptr)
      robot->Links()->SetTransport(MakeStatusLinkTransport(m_broker));
  }
}

// The robot windows point into the robot services, which are declared before
// the workcell and so outlive it.
Session::~Session() = default;

// Null returns the robot windows to the headless dialogs.
void Session::SetRobotDialogs(robots::RobotDialogs* dialogs) {
  m_robotServices.Dialogs = dialogs != nullptr ? dialogs : m_headlessRobotDialogs.get();
}

void Session::TickRobotWindows() { session::TickRobotWindows(*m_cell); }

// Null returns the CNC windows to the headless prompts.
void Session::SetCncPrompts(cnc::CncMachinePrompts* prompts) {
  m_cncServices.MachinePrompts = prompts != nullptr ? prompts : &m_headlessCncPrompts;
}

void Session::TickCncWindows() { m_cncWindows->Tick(); }

// Robot windows are ticked first, then CNC windows.
void Session::TickDeviceWindows() {
  TickRobotWindows();
  TickCncWindows();
}

// The hardware is initialised before the statement table is built.
void Session::StartHardware() {
  m_hardware->Initialise();
  language::Statements();  // built once, before any project is read
}

void Session::LoadStartupSettings(const core::StartupEnvironment& env) {
  core::LoadStartupSettings(*m_cell, m_ini, env, m_services.Prompts);
}

// A null word, such as one from an unset environment variable, gives nullopt; otherwise the result
// is whatever ParseUsbBackend makes of the word.
std::optional<hardware::UsbBackend> BackendFromEnvironment(const char* word) {
  if (word == nullptr) return std::nullopt;
  return hardware::ParseUsbBackend(word);
}

}  // namespace teska::session
