// What a TESKA run uses beside the devices, as the session connects it: the
// robot windows' programs, the printer and, until the trace window exists, a
// trace kept in memory.
#pragma once

#include <string>
#include <vector>

#include "language/ExecutionServices.h"
#include "session/PeripheralStatements.h"

namespace teska::core {
class Printer;
class Workcell;
}  // namespace teska::core
namespace teska::hardware {
class SimulatedMachine;
}
namespace teska::language {
class Interpreter;
}

namespace teska::session {

// The robot window's "Copy": the position names of the robot's program lines.
class CellRobotPrograms : public language::RobotPrograms {
 public:
  explicit CellRobotPrograms(core::Workcell& cell) : m_cell(cell) {}
  std::vector<std::string> PositionNames(int robotSlot) override;

 private:
  core::Workcell& m_cell;
};

// "MOve" until the robot windows drive their arms: the window's current line
// steps from the start line to the device's RunLine, one line a tick, and the
// move then ends (RunMode 0). Only offline runs, whose arms are simulated,
// move this way; an online move is refused rather than reported done while
// the arm stands still.
class SteppedRobotMotion : public RobotMotion {
 public:
  SteppedRobotMotion(core::Workcell& cell, const language::Interpreter& run) : m_cell(cell), m_run(run) {}
  std::optional<std::string> Send(int robotSlot, int line) override;
  void Follow(int robotSlot) override;

 private:
  core::Workcell& m_cell;
  const language::Interpreter& m_run;
};

// "Start <l> Program" until the mill and lathe compilers exist: the program
// file is loaded into the machine's CNC window as a device file is (its tag
// must be the machine's), and the simulated machine, the only one this
// program drives, is handed one empty first block, which starts its program
// run. The statement asks for it only once the machine reports itself
// connected.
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

// Keeps the trace lines of the last run in memory, where the command line and
// the tests read them, until a trace window and trace file take them.
class MemoryTrace : public language::TraceSink {
 public:
  struct Line {
    int Subroutine;
    int LineNumber;
    std::string Text;
    bool operator==(const Line&) const = default;
  };
  void Clear() override { m_lines.clear(); }
  void Write(int subroutine, int line, const std::string& text) override;
  const std::vector<Line>& Lines() const { return m_lines; }

 private:
  std::vector<Line> m_lines;
};

// No spreadsheet link is built yet: every cell of the log reads empty.
class NoLogLink : public language::LogLink {};

}  // namespace teska::session
