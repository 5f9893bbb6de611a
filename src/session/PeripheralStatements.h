// The TESKA statements that touch the cell: conveyors, index tables,
// dispensers, gauges, sensors, output lines, robot moves and CNC machines.
// Each runs as phases on the run's clock, so other threads go on while a
// conveyor moves, a table turns or an arm travels; the session installs them
// into its interpreter.
#pragma once

#include <optional>
#include <string>

namespace teska::core {
class Clock;
class EventPump;
}  // namespace teska::core
namespace teska::hardware {
class IoLayer;
}
namespace teska::language {
class Interpreter;
class RobotPrograms;
struct StepContext;
struct StepOutcome;
}  // namespace teska::language

namespace teska::session {

class Peripherals;

// The robot window's side of "MOve": the move starts at a line and the window
// drives the arm from its own timer up to the device's `RunLine`, then clears
// its `RunMode`.
class RobotMotion {
 public:
  virtual ~RobotMotion() = default;
  // The window's current line becomes `line` and it is told "Send". Returns a
  // message when the move cannot be made (the statement fails with it).
  virtual std::optional<std::string> Send(int robotSlot, int line) = 0;
  // Called at every tick while the statement waits for the move; a window
  // that follows its arm on its own timer has nothing to do here.
  virtual void Follow(int /*robotSlot*/) {}
};

// The CNC window's side of "Start <l> Program".
class CncPrograms {
 public:
  virtual ~CncPrograms() = default;
  // Loads the program file into the machine's window (by the file's tag);
  // false when it does not load.
  virtual bool Load(int cncSlot, const std::string& fileName) = 0;
  // Compiles the window's program and sends it to the machine (the mill in
  // run mode, the lathe); false when that fails.
  virtual bool Send(int cncSlot) = 0;
};

struct PeripheralStatementServices {
  Peripherals* Operations = nullptr;
  hardware::IoLayer* Io = nullptr;
  language::RobotPrograms* Programs = nullptr;
  RobotMotion* Motion = nullptr;
  CncPrograms* Cnc = nullptr;
  core::EventPump* Events = nullptr;
};

class PeripheralStatements {
 public:
  // Every service must be given; one left out throws std::invalid_argument.
  PeripheralStatements(language::Interpreter& run, PeripheralStatementServices services);
  PeripheralStatements(const PeripheralStatements&) = delete;
  PeripheralStatements& operator=(const PeripheralStatements&) = delete;

  // Installs the handlers of every peripheral and device statement.
  void Install();

  // How long a started CNC machine has to report its program running.
  static constexpr double kCncStartSeconds = 30.0;

 private:
  using Step = language::StepContext;
  using Outcome = language::StepOutcome;

  Outcome Failed();
  bool Offline() const;
  double Now() const;
  void StartTimer(Step& step, double seconds);
  bool TimerPassed(const Step& step) const;

  Outcome StartConveyor(Step& step);
  Outcome HaltConveyor(Step& step);
  Outcome MoveConveyor(Step& step);
  Outcome StartIndexTable(Step& step);
  Outcome HaltIndexTable(Step& step);
  Outcome MoveIndexTable(Step& step);
  Outcome IncrementIndexTable(Step& step);
  Outcome DispensePart(Step& step);
  Outcome Gauge(Step& step, bool width);
  Outcome Calibrate(Step& step, bool width);
  // The digital gauge's read: its phases until a count has come (nullopt, and
  // count set), else what the statement does meanwhile (wait or fail).
  std::optional<Outcome> DigitalGaugeCount(Step& step, bool width, int& count);
  Outcome IfGauge(Step& step, bool width);
  Outcome WaitUntilDigitalSensor(Step& step);
  Outcome IfDigitalSensor(Step& step);
  Outcome IfAnalogSensor(Step& step);
  Outcome SetOutput(Step& step, int value);
  Outcome IfAxis(Step& step);
  Outcome Move(Step& step);
  Outcome StartProgram(Step& step);
  Outcome ContinueProgram(Step& step);
  Outcome WaitForProgram(Step& step, bool paused);
  Outcome IfProgram(Step& step, bool paused);
  Outcome Jog(Step& step, int axis);

  // A CNC machine's status flags when it reports itself connected.
  std::optional<int> CncFlags(int device);
  std::optional<std::string> StartCnc(int device, const std::string& field);

  language::Interpreter& m_run;
  PeripheralStatementServices m_services;
  bool m_startingCnc = false;
};

}  // namespace teska::session
