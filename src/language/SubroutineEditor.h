// The headless model of a TESKA subroutine window: the lines of one subroutine
// and the window's placement. The Qt view draws it; tests drive it directly.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/WindowModel.h"
#include "language/StatementTable.h"

namespace teska::core {
struct WindowFactory;
}

namespace teska::language {

class SubroutineEditor : public core::WindowModel {
 public:
  SubroutineEditor();

  // Lines 1..count are elements 0..count-1. An editor always holds at least one
  // line: the trailing empty row where the next statement is typed.
  const std::vector<StatementLine>& Lines() const { return m_lines; }
  int LineCount() const { return static_cast<int>(m_lines.size()); }
  // Line n, numbered from 1 as the user sees it.
  const StatementLine& Line(int n) const { return m_lines.at(static_cast<std::size_t>(n - 1)); }

  // Replaces every line and recomputes the block depths. An empty list leaves
  // the single empty line.
  void SetLines(std::vector<StatementLine> lines);
  // Back to a new editor's content: one empty line.
  void Clear();

  // Window rectangle as four percentages of the main window's inner area.
  std::array<std::int16_t, 4> Placement{};

 protected:
  void OnUnload() override;

 private:
  std::vector<StatementLine> m_lines;
};

// Makes the factory create a SubroutineEditor for every subroutine window.
void RegisterWindows(core::WindowFactory& factory);

}  // namespace teska::language
