// What a TESKA run needs from the world around the interpreter: the devices,
// the robot programs, the spreadsheet link, the printer, the trace and the
// file lookup. Each base class does nothing (devices answer "not connected",
// the log cell is empty): that is what a run gets where nothing more is there,
// chosen explicitly where the run is assembled.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace teska::language {

// The devices of the cell as a run sees them. Slots are indexes into the
// workcell's `Robots` and `CncMachines` tables; device indexes into `Devices`.
class ExecutionDevices {
 public:
  virtual ~ExecutionDevices() = default;

  // Whether the device's status block reports it connected.
  virtual bool RobotConnected(int /*robotSlot*/) { return false; }
  virtual bool CncConnected(int /*cncSlot*/) { return false; }
  virtual void SetRobotOffline(int /*robotSlot*/) {}
  virtual void SetCncOffline(int /*cncSlot*/) {}
  // The robot window goes online for the run.
  virtual void SetRobotOnline(int /*robotSlot*/) {}
  // The machine's channel goes online and it is sent its start-of-run command.
  virtual void SetCncOnline(int /*cncSlot*/) {}
  virtual void SetTeachMode(int /*robotSlot*/, int /*mode*/) {}

  // Stops the hardware at once (online runs only). A device layer that asks
  // the user itself whether to go on returns the answer (true: continue);
  // nullopt leaves the question to the run.
  virtual std::optional<bool> EmergencyStop() { return std::nullopt; }
  // Stops every machine at the end of a run; runActive tells whether a run (not
  // just a check) was going on, which also stops the robots' programs.
  virtual void StopAllDevices(bool /*runActive*/) {}
  // Halts every conveyor and releases every gauge, without messages.
  virtual void HaltPeripherals() {}

  // A digital input line of a device (0 or 1), or nullopt when it does not answer.
  virtual std::optional<int> ReadInput(int /*device*/, int /*line*/) { return std::nullopt; }
  // The raw value of an analog input, or nullopt when the device does not answer.
  virtual std::optional<int> ReadAnalog(int /*device*/, int /*line*/) { return std::nullopt; }
};

// The robot window's "Copy": the position-name column of the robot's program,
// one entry per program line 1..n. An empty name continues the position above.
class RobotPrograms {
 public:
  virtual ~RobotPrograms() = default;
  virtual std::vector<std::string> PositionNames(int /*robotSlot*/) { return {}; }
};

// One request over the spreadsheet link.
struct LinkAnswer {
  bool Ok = true;
  std::string Text;   // the cell's content when Ok
  std::string Error;  // the link's error description when not Ok
};

// The log's spreadsheet: cells named "R<row>C<column>" under a topic
// ("application|sheet").
class LogLink {
 public:
  virtual ~LogLink() = default;
  // A cell's text followed by a line end ("\r\n" for an empty cell). Here:
  // every cell is empty.
  virtual LinkAnswer Request(const std::string& /*topic*/, const std::string& /*item*/) {
    return {true, "\r", {}};
  }
  // Writes a cell. Here: nothing is kept.
  virtual LinkAnswer Poke(const std::string& /*topic*/, const std::string& /*item*/,
                          const std::string& /*value*/) {
    return {true, {}, {}};
  }
};

// The default printer; printing errors are the printer's to ignore.
class RunPrinter {
 public:
  virtual ~RunPrinter() = default;
  virtual void PrintLine(const std::string& /*text*/) {}
  virtual void FinishPage() {}
};

// One line about to run, as the trace takes it.
struct TraceEntry {
  int Subroutine = 0;
  int Line = 0;
  int Statement = 0;
  std::string Field1;
  std::string Text;  // the line's display text
};

// What became of a trace write: written (or dropped quietly), tracing ended
// (its message has been shown), or the run must end (its message has been
// shown; Failure() holds it).
enum class TraceResult { Written, TracingEnded, EndRun };

// Where trace lines go while "TRace ON" is in force.
class TraceSink {
 public:
  virtual ~TraceSink() = default;
  // A run starts.
  virtual void Clear() {}
  virtual TraceResult Write(const TraceEntry& /*entry*/) { return TraceResult::Written; }
  virtual std::string Failure() const { return {}; }
};

// How a file name of a "Start Program" line was found.
enum class FileLookup { Found, NotFound, BadName };

class FileFinder {
 public:
  virtual ~FileFinder() = default;
  // Looks the name up on disk; "\" in the name is a path separator.
  virtual FileLookup Find(const std::string& name);
};

// The pieces a run uses. A run is given every one of them: the classes above
// are the deliberate "nothing here" choices, made where the run is assembled.
struct ExecutionServices {
  ExecutionDevices* devices = nullptr;
  RobotPrograms* robotPrograms = nullptr;
  LogLink* logLink = nullptr;
  RunPrinter* printer = nullptr;
  TraceSink* trace = nullptr;
  FileFinder* files = nullptr;

  // The name of the first service left out, or empty when none is.
  std::string Missing() const;
};

// The services of a run with nothing around it: devices that never answer,
// robots without programs, an empty log link, a printer and a trace that keep
// nothing, files looked up on disk. The language's own tests and benchmarks
// choose it; a test replaces the service it watches.
struct StandaloneRunServices {
  ExecutionDevices Devices;
  RobotPrograms Programs;
  LogLink Link;
  RunPrinter Printer;
  TraceSink Trace;
  FileFinder Files;

  ExecutionServices All() { return {&Devices, &Programs, &Link, &Printer, &Trace, &Files}; }
};

}  // namespace teska::language
