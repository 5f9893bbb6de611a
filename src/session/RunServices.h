// What a TESKA run uses beside the devices, as the session connects it: the
// robot windows' programs, the printer and, until the trace window exists, a
// trace kept in memory.
#pragma once

#include <string>
#include <vector>

#include "language/ExecutionServices.h"

namespace teska::core {
class Printer;
class Workcell;
}  // namespace teska::core

namespace teska::session {

// The robot window's "Copy": the position names of the robot's program lines.
class CellRobotPrograms : public language::RobotPrograms {
 public:
  explicit CellRobotPrograms(core::Workcell& cell) : m_cell(cell) {}
  std::vector<std::string> PositionNames(int robotSlot) override;

 private:
  core::Workcell& m_cell;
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
