// The run-time line table: a copy of every subroutine's lines, taken before a
// run. The program check writes resolved targets and indexes into it and the
// interpreter reads only it, so edits made in the windows during a run never
// reach the running program.
#pragma once

#include <span>
#include <vector>

#include "language/StatementTable.h"

namespace teska::core {
class Workcell;
}

namespace teska::language {

class SubroutineEditor;

class RunTimeLines {
 public:
  // One column per subroutine slot; columns of new slots are empty.
  void Resize(std::size_t subroutineCount);
  std::size_t SubroutineCount() const { return m_columns.size(); }

  void SetColumn(std::size_t subroutine, std::span<const StatementLine> lines);
  // Lines 1..RowCount of a subroutine are elements 0..RowCount-1.
  std::vector<StatementLine>& Column(std::size_t subroutine) { return m_columns.at(subroutine); }
  const std::vector<StatementLine>& Column(std::size_t subroutine) const { return m_columns.at(subroutine); }
  int RowCount(std::size_t subroutine) const;
  // Line n (1-based) of a subroutine.
  StatementLine& Line(std::size_t subroutine, int n);
  const StatementLine& Line(std::size_t subroutine, int n) const;

 private:
  std::vector<std::vector<StatementLine>> m_columns;
};

// The subroutine window's "Copy": its lines into the subroutine's column.
void CopyEditorLines(const SubroutineEditor& editor, std::size_t subroutine, RunTimeLines& lines);

// Sizes the table to the subroutine table and copies every in-use subroutine
// window; a slot that is free or has no editor gets an empty column.
void CopyAllSubroutines(const core::Workcell& cell, RunTimeLines& lines);

}  // namespace teska::language
