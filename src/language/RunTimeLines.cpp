/*
 * Keeps a per-subroutine copy of statement lines and fills it from the subroutine windows.
 * CopyAllSubroutines sizes the table to the subroutine table and copies the lines of each in-use
 * editor window, leaving every other column empty.
 */
#include "language/RunTimeLines.h"

#include "core/Workcell.h"
#include "language/SubroutineEditor.h"

namespace teska::language {

void RunTimeLines::Resize(std::size_t subroutineCount) { m_columns.resize(subroutineCount); }

void RunTimeLines::SetColumn(std::size_t subroutine, std::span<const StatementLine> lines) {
  // Writing past the end grows the table, and the columns in the gap stay empty.
  if (subroutine >= m_columns.size()) m_columns.resize(subroutine + 1);
  m_columns[subroutine].assign(lines.begin(), lines.end());
}

int RunTimeLines::RowCount(std::size_t subroutine) const {
  return subroutine < m_columns.size() ? static_cast<int>(m_columns[subroutine].size()) : 0;
}

// n is 1-based. at throws for n outside 1..RowCount, including 0, and for an unknown subroutine.
StatementLine& RunTimeLines::Line(std::size_t subroutine, int n) {
  return m_columns.at(subroutine).at(static_cast<std::size_t>(n - 1));
}

const StatementLine& RunTimeLines::Line(std::size_t subroutine, int n) const {
  return m_columns.at(subroutine).at(static_cast<std::size_t>(n - 1));
}

void CopyEditorLines(const SubroutineEditor& editor, std::size_t subroutine, RunTimeLines& lines) {
  lines.SetColumn(subroutine, editor.Lines());
}

void CopyAllSubroutines(const core::Workcell& cell, RunTimeLines& lines) {
  lines.Resize(cell.Subroutines.size());
  for (std::size_t i = 0; i < cell.Subroutines.size(); ++i) {
    // A missing window, or one that is not a SubroutineEditor, counts as no editor.
    const auto* editor = i < cell.SubroutineWindows.size()
                             ? dynamic_cast<const SubroutineEditor*>(cell.SubroutineWindows[i].get())
                             : nullptr;
    if (cell.Subroutines[i].InUse != 0 && editor) {
      CopyEditorLines(*editor, i, lines);
    } else {
      lines.Column(i).clear();
    }
  }
}

}  // namespace teska::language
