// The headless model of a robot window: the robot's position program (its lines
// and labels), the current line and column, and the feedback row. It reads and
// writes the robot program section through the window command channel.
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "core/BinaryIo.h"
#include "core/WindowModel.h"
#include "robots/RobotLine.h"

namespace teska::core {
struct DeviceRecord;
struct WindowFactory;
}  // namespace teska::core

namespace teska::robots {

class RobotProgramEditor : public core::WindowModel {
 public:
  RobotProgramEditor();

  // Lines 1..count are elements 0..count-1; a program always has a line.
  const std::vector<RobotLine>& Lines() const { return m_lines; }
  int LineCount() const { return static_cast<int>(m_lines.size()); }
  // Line n, numbered from 1 as in the grid.
  const RobotLine& Line(int n) const { return m_lines.at(static_cast<std::size_t>(n - 1)); }
  // Replaces the program; an empty list leaves one new line. Line 1 becomes
  // current.
  void SetLines(std::vector<RobotLine> lines);

  // The current line (1..LineCount) is the position the robot is sent to.
  int CurrentLine() const { return m_currentLine; }
  void SetCurrentLine(int n);
  // 0 is the label column, 1..9 the value columns.
  int CurrentColumn() const { return m_currentColumn; }
  void SetCurrentColumn(int column);

  // Numeric labels become the ordinal of their line among the labelled lines;
  // names keep their text but take a number too; empty labels are skipped.
  void Renumber();

  // The feedback row under the grid: the last reported position of value
  // columns 1..8 in display units (counts divided by the column's scale).
  const std::array<double, 8>& Feedback() const { return m_feedback; }
  // Set when the robot should be sent the current line again; the online
  // control clears it once it has done so.
  bool NewPositionRequested = false;

  // "Load" and "Save" work on the workcell's current file.
  void RunCommand(std::string_view word) override;
  // Reads a section; the program is replaced only when the whole section was
  // read, so a damaged one throws core::FileFormatError and changes nothing.
  void LoadSection(core::BinaryReader& in);
  void SaveSection(core::BinaryWriter& out) const;

 protected:
  void OnUnload() override;

 private:
  // The robot's record in the workcell, or null for a window outside a cell.
  const core::DeviceRecord* Record() const;
  void RebuildFeedback();

  std::vector<RobotLine> m_lines;
  int m_currentLine = 1;
  int m_currentColumn = 1;
  std::array<double, 8> m_feedback{};
};

// Makes the factory create a RobotProgramEditor for every robot window.
void RegisterWindows(core::WindowFactory& factory);

}  // namespace teska::robots
