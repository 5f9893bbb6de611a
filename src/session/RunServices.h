// What a TESKA run uses beside the devices, as the session connects it: the
// robot windows' programs, the printer and, until the trace window exists, a
// trace kept in memory.
#pragma once

#include <string>
#include <vector>

#include "language/ExecutionServices.h"
#include "robots/RobotProgramEditor.h"
#include "session/PeripheralStatements.h"

namespace teska::core {
class Printer;
class Workcell;
}  // namespace teska::core
namespace teska::hardware {
class IoLayer;
class SimulatedMachine;
}  // namespace teska::hardware
namespace teska::robots {
class RobotControl;
}
namespace teska::language {
class Interpreter;
}

namespace teska::session {

// The robot window's "Copy": the position names of the robot's published
// program, looked up and then discarded.
class CellRobotPrograms : public language::RobotPrograms {
 public:
  explicit CellRobotPrograms(core::Workcell& cell) : m_cell(cell) {}
  std::vector<std::string> PositionNames(int robotSlot) override;

 private:
  core::Workcell& m_cell;
};

// "MOve" through the robot windows: the window's current line becomes the
// start line and it is told "Send"; its control then drives the arm line by
// line, online or in the simulation, and clears the device's RunMode at the
// end line. Windows without a view of their own are ticked here on the run's
// clock while the statement waits.
class WindowRobotMotion : public RobotMotion {
 public:
  explicit WindowRobotMotion(core::Workcell& cell) : m_cell(cell) {}
  std::optional<std::string> Send(int robotSlot, int line) override;
  void Follow(int robotSlot) override;

 private:
  core::Workcell& m_cell;
};

// Ticks every robot window whose view does not, when its interval has passed
// on the clock (the command line and tests have no views).
void TickRobotWindows(core::Workcell& cell);
// The control of a robot slot's window, or null.
robots::RobotControl* RobotControlOf(core::Workcell& cell, int robotSlot);

// A robot window's stop of all execution: the TESKA run ends; every robot's
// run state becomes 0, every Osprane that answers is sent its stop, and the
// published robot programs are discarded.
class CellRobotRun : public robots::RobotRunLink {
 public:
  CellRobotRun(core::Workcell& cell, hardware::IoLayer& io) : m_cell(cell), m_io(io) {}
  void Connect(language::Interpreter& run) { m_run = &run; }
  void StopAllExecution() override;
  bool TeskaRunning() const override;

 private:
  core::Workcell& m_cell;
  hardware::IoLayer& m_io;
  language::Interpreter* m_run = nullptr;
};

// "Start <l> Program" until the mill and lathe compilers exist: the program
// file is loaded into the machine's CNC window as a device file is (its tag
// must be the machine's), and the simulated machine, the only one this
// program drives, is handed one first block holding a block marker for each
// block of the program, which starts its program run. The statement asks for it only once the machine reports
// itself connected.
class SimulatedCncPrograms : public CncPrograms {
 public:
  SimulatedCncPrograms(core::Workcell& cell, hardware::SimulatedMachine& machines)
      : m_cell(cell), m_machines(machines) {}
  bool Load(int cncSlot, const std::string& fileName) override;
  bool Send(int cncSlot) override;

 private:
  core::Workcell& m_cell;
  hardware::SimulatedMachine& m_machines;
};

// "PRint" lines on the listing printer, one line each; the page is finished
// when the run ends.
class PrinterOfRuns : public language::RunPrinter {
 public:
  explicit PrinterOfRuns(core::Printer& printer) : m_printer(printer) {}
  void PrintLine(const std::string& text) override;
  void FinishPage() override;

 private:
  core::Printer& m_printer;
};

}  // namespace teska::session
