#include "session/RunServices.h"

#include "core/Printer.h"
#include "core/Workcell.h"
#include "robots/RobotProgramEditor.h"

namespace teska::session {

std::vector<std::string> CellRobotPrograms::PositionNames(int robotSlot) {
  const auto slot = static_cast<std::size_t>(robotSlot);
  if (robotSlot < 0 || slot >= m_cell.RobotWindows.size()) return {};
  const auto* editor = dynamic_cast<const robots::RobotProgramEditor*>(m_cell.RobotWindows[slot].get());
  if (editor == nullptr) return {};
  std::vector<std::string> names;
  names.reserve(editor->Lines().size());
  for (const robots::RobotLine& line : editor->Lines()) names.push_back(line.label);
  return names;
}

void PrinterOfRuns::PrintLine(const std::string& text) {
  m_printer.Print(1, text);
  m_printer.EndLine();
}

void PrinterOfRuns::FinishPage() { m_printer.EndJob(); }

void MemoryTrace::Write(int subroutine, int line, const std::string& text) {
  m_lines.push_back({subroutine, line, text});
}

}  // namespace teska::session
