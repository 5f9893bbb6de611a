#include "robots/RobotProgramEditor.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/Numbers.h"
#include "core/Workcell.h"
#include "robots/RobotSection.h"

namespace teska::robots {

RobotProgramEditor::RobotProgramEditor() : core::WindowModel(core::WindowKind::Robot), m_lines(1) {}

void RobotProgramEditor::SetLines(std::vector<RobotLine> lines) {
  if (lines.empty()) lines.resize(1);
  m_lines = std::move(lines);
  m_currentLine = 1;
}

void RobotProgramEditor::SetCurrentLine(int n) { m_currentLine = std::clamp(n, 1, LineCount()); }

void RobotProgramEditor::SetCurrentColumn(int column) {
  m_currentColumn = std::clamp(column, 0, kValueColumns);
}

void RobotProgramEditor::Renumber() {
  int counter = 1;
  for (RobotLine& line : m_lines) {
    if (line.label.empty()) continue;
    if (core::IsNumeric(line.label)) line.label = std::to_string(counter);
    ++counter;
  }
}

void RobotProgramEditor::RunCommand(std::string_view word) {
  if (core::SameWord(word, "Load")) {
    core::BinaryReader* in = Cell() ? Cell()->File.Reader : nullptr;
    if (!in) throw std::logic_error("robot window Load without a file open for reading");
    LoadSection(*in);
  } else if (core::SameWord(word, "Save")) {
    core::BinaryWriter* out = Cell() ? Cell()->File.Writer : nullptr;
    if (!out) throw std::logic_error("robot window Save without a file open for writing");
    SaveSection(*out);
  }
}

void RobotProgramEditor::LoadSection(core::BinaryReader& in) {
  SetLines(ReadRobotSection(in));
  RebuildFeedback();
  NewPositionRequested = true;
}

void RobotProgramEditor::SaveSection(core::BinaryWriter& out) const { WriteRobotSection(out, m_lines); }

// Closing a window discards what it held, as unloading a form does.
void RobotProgramEditor::OnUnload() {
  m_lines.assign(1, RobotLine{});
  m_currentLine = 1;
  m_currentColumn = 1;
  m_feedback = {};
  NewPositionRequested = false;
}

const core::DeviceRecord* RobotProgramEditor::Record() const {
  if (!Cell() || Slot() < 0 || Slot() >= static_cast<int>(Cell()->Robots.size())) return nullptr;
  return &Cell()->Robots[static_cast<std::size_t>(Slot())];
}

void RobotProgramEditor::RebuildFeedback() {
  m_feedback = {};
  const core::DeviceRecord* record = Record();
  if (!record) return;
  for (std::size_t i = 0; i < m_feedback.size(); ++i) {
    // A slot that never held a robot has no scales yet; show raw counts there.
    const float scale = record->AxisScale[i];
    m_feedback[i] = record->AxisCounts[i] / (scale != 0.0F ? static_cast<double>(scale) : 1.0);
  }
}

void RegisterWindows(core::WindowFactory& factory) {
  factory.Robot = [](core::WindowKind) { return std::make_unique<RobotProgramEditor>(); };
}

}  // namespace teska::robots
