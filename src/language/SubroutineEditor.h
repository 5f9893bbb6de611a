// The headless model of a TESKA subroutine window: the lines of one subroutine,
// the grid's current cell, typing abbreviations into the statement column, the
// statement entry that follows, line editing and the window's commands. The Qt
// view draws it; tests drive it directly.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/WindowModel.h"
#include "language/StatementTable.h"

namespace teska::core {
struct WindowFactory;
class Printer;
class KeystrokeSink;
class Prompts;
}  // namespace teska::core

namespace teska::language {

class StatementEntry;
class RunTimeLines;

// A key pressed in the grid, as far as the grid's rules tell keys apart.
struct GridKey {
  enum class Code { Home, End, Enter, Character, Other };
  Code Kind = Code::Other;
  char Character = 0;  // for Code::Character: the printable character typed
  bool AutoRepeat = false;
};

// What the subroutine windows need from outside; any part may be missing.
struct EditorServices {
  core::Printer* Printer = nullptr;
  core::KeystrokeSink* Keystrokes = nullptr;
  // Shows the statement entry dialog modally. The dialog calls
  // StatementEntry::Accept on Enter and stays open while it fails; returns true
  // when the statement was accepted, false when cancelled.
  std::function<bool(StatementEntry&, core::Prompts&)> EntryDialog;
  // The run-time line table that "Copy" fills for the program check.
  RunTimeLines* RunTime = nullptr;
};

class SubroutineEditor : public core::WindowModel {
 public:
  static constexpr int kLabelColumn = 0;
  static constexpr int kStatementColumn = 1;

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
  // A copy of the lines for the program check and the run.
  std::vector<StatementLine> CopyLines() const { return m_lines; }

  // Window rectangle as four percentages of the main window's inner area.
  std::array<std::int16_t, 4> Placement{};

  void SetServices(const EditorServices* services) { m_services = services; }
  const EditorServices* Services() const { return m_services; }
  // Called after every change the grid has to show.
  std::function<void()> Changed;
  // Lines from `from` on moved by `delta` (Insert +1, Delete -1, Clear minus
  // the old count): what is kept by line number (breakpoints) moves with them.
  std::function<void(int from, int delta)> LinesShifted;

  // --- The grid -----------------------------------------------------------
  int CurrentRow() const { return m_row; }
  int CurrentColumn() const { return m_column; }
  // Moves the current cell (kept inside the grid); ends an abbreviation being typed.
  void SetCurrentCell(int row, int column);
  // What a cell shows: the label, or the statement text (the abbreviation while
  // it is being typed).
  std::string CellText(int row, int column) const;
  // True while an abbreviation is being typed into the statement column.
  bool Typing() const { return !m_typed.empty(); }
  // The label column's edit; refused (false) while Edit Lock is ticked.
  bool SetLabel(int row, std::string label);
  // A key in the grid's current cell; keys of the label column are the view's.
  void PressKey(const GridKey& key);
  // The statement cell's edit ends (the cell is left, Escape): a single letter
  // typed so far is cleared.
  void EndStatementEdit();

  // Opens the statement entry for statement at the current row: a new statement,
  // or the line's own statement with its fields when editing.
  void EnterStatement(int statement, bool editing);

  // --- Line editing (each marks the project modified) -----------------------
  bool AutoLineNumber = false;
  // While ticked, the lines cannot be changed from the window: no cell edit, no
  // statement entry, no insert, delete or clear (the window's commands too).
  // Reading the lines from a file still replaces them.
  bool EditLock = false;
  void InsertLine();
  void DeleteLine();
  void ClearLines();
  void AppendLine();
  // Numbered labels become 1, 2, 3 …; a named label takes a number's place;
  // an empty label takes none.
  void Renumber();

  // Undo and redo of the window's edits (labels, statements entered or
  // emptied, insert, delete, clear), kept per window; reading the lines from a
  // file starts a new history. Refused while Edit Lock is ticked.
  bool CanUndo() const { return !m_undo.empty(); }
  bool CanRedo() const { return !m_redo.empty(); }
  void Undo();
  void Redo();

  // --- Window commands ------------------------------------------------------
  void RunCommand(std::string_view word) override;
  // The subroutine's name: its record's name, or the caption outside a workcell.
  std::string Name() const;

 protected:
  void OnLoad() override;
  void OnUnload() override;

 private:
  StatementLine& Current() { return m_lines.at(static_cast<std::size_t>(m_row - 1)); }
  void MarkModified();
  void EmptyLine(StatementLine& line);
  void Notify();
  struct Snapshot {
    std::vector<StatementLine> Lines;
    int Row = 1;
    int Column = kStatementColumn;
  };
  // Keeps the lines as they are before an edit; drops what could be redone.
  void Remember();
  void Remember(Snapshot snapshot);
  Snapshot Take() const { return {m_lines, m_row, m_column}; }
  void Restore(Snapshot snapshot);
  void ForgetHistory();

  std::vector<StatementLine> m_lines;
  const EditorServices* m_services = nullptr;
  int m_row = 1;
  int m_column = kStatementColumn;
  std::string m_typed;
  // The Enter that closed a dialog opened with Enter must not reach the grid
  // as a new Enter (a held key repeats).
  bool m_swallowEnter = false;
  // The typed letter that emptied the line took the undo step of the
  // statement entry it opens.
  bool m_stepTaken = false;
  std::vector<Snapshot> m_undo;
  std::vector<Snapshot> m_redo;
};

// The most edits a subroutine window can undo.
inline constexpr std::size_t kSubroutineUndoDepth = 200;

// Makes the factory create a SubroutineEditor for every subroutine window; the
// editors use services when given (it must outlive them).
void RegisterWindows(core::WindowFactory& factory, const EditorServices* services = nullptr);

}  // namespace teska::language
