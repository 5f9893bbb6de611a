/*
 * Keeps one subroutine's lines as a grid model with a current cell, and turns typed letters, Enter
 * and window commands into changes to those lines. PressKey collects letters in m_typed and looks
 * up a two-character abbreviation. A match goes to EnterStatement, which opens a StatementEntry
 * through the prompts, or through the EntryDialog service when a dialog is needed, and copies its
 * fields into the current line. Every edit first stores a Snapshot with Remember, which clears the
 * redo stack; Undo and Redo move snapshots between the two stacks and Restore rebuilds the
 * indents. Changes set the workcell's ProjectModified flag and call Changed, and line inserts and
 * deletes are reported through LinesShifted.
 */
#include "language/SubroutineEditor.h"

#include <algorithm>
#include <memory>
#include <sstream>
#include <utility>

#include "core/IniFile.h"
#include "core/Numbers.h"
#include "core/Prompts.h"
#include "core/Workcell.h"
#include "language/RunTimeLines.h"
#include "language/StatementEntry.h"
#include "language/SubroutineListing.h"
#include "language/SubroutineSection.h"

namespace teska::language {

namespace {

// Only ASCII letters count, so PressKey starts an abbreviation only on a letter; digits or
// punctuation typed into an idle statement cell are ignored.
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

// Starting with one line keeps Current() and every clamp against LineCount() valid, since
// std::clamp needs the low bound not above the high bound.
SubroutineEditor::SubroutineEditor() : core::WindowModel(core::WindowKind::Subroutine), m_lines(1) {}

void SubroutineEditor::SetLines(std::vector<StatementLine> lines) {
  // An empty list is turned into one empty line, which keeps the at-least-one-line rule that
  // Current() and the clamps depend on.
  if (lines.empty()) lines.resize(1);
  m_lines = std::move(lines);
  ComputeIndents(m_lines);
  // The row is pulled into the new range and the column is kept; for example, row 7 with 3 new
  // lines becomes row 3.
  m_row = std::clamp(m_row, 1, LineCount());
  m_typed.clear();
  // The old snapshots describe the replaced lines, so an undo after a load would bring back
  // content from before it.
  ForgetHistory();
}

void SubroutineEditor::Clear() {
  // Unlike ClearLines, this takes no undo step, leaves the column as it is, does not mark the
  // project and does not notify.
  m_lines.assign(1, StatementLine{});
  m_row = 1;
  m_typed.clear();
  ForgetHistory();
}

// --- Undo and redo ------------------------------------------------------------

void SubroutineEditor::ForgetHistory() {
  m_undo.clear();
  m_redo.clear();
}

// Snapshots the lines, row and column as they are now, before the caller changes them.
void SubroutineEditor::Remember() { Remember(Take()); }

void SubroutineEditor::Remember(Snapshot snapshot) {
  m_redo.clear();
  m_undo.push_back(std::move(snapshot));
  // Once the depth is passed, the oldest entry is dropped: the 201st edit discards the first one.
  if (m_undo.size() > kSubroutineUndoDepth) m_undo.erase(m_undo.begin());
}

void SubroutineEditor::Restore(Snapshot snapshot) {
  m_lines = std::move(snapshot.Lines);
  // Guards the at-least-one-line rule for a snapshot that holds no lines.
  if (m_lines.empty()) m_lines.resize(1);
  ComputeIndents(m_lines);
  m_row = std::clamp(snapshot.Row, 1, LineCount());
  m_column = snapshot.Column;
  MarkModified();
  Notify();
}

void SubroutineEditor::Undo() {
  if (EditLock || m_undo.empty()) return;
  m_typed.clear();
  // The present state goes onto the redo stack before the restore, so that Redo can return to it;
  // Restore itself marks the project modified and notifies.
  m_redo.push_back(Take());
  Snapshot snapshot = std::move(m_undo.back());
  m_undo.pop_back();
  Restore(std::move(snapshot));
}

void SubroutineEditor::Redo() {
  if (EditLock || m_redo.empty()) return;
  m_typed.clear();
  m_undo.push_back(Take());
  Snapshot snapshot = std::move(m_redo.back());
  m_redo.pop_back();
  Restore(std::move(snapshot));
}

std::string SubroutineEditor::Name() const {
  const core::Workcell* cell = Cell();
  // A missing workcell or a slot outside the records falls back to the window caption.
  if (cell && Slot() >= 0 && Slot() < static_cast<int>(cell->Subroutines.size())) {
    return cell->Subroutines[static_cast<std::size_t>(Slot())].Name;
  }
  return Caption;
}

void SubroutineEditor::OnLoad() {
  const core::Workcell* cell = Cell();
  const core::IniFile* ini = cell ? cell->Services().ini : nullptr;
  // Automatic line numbering is on only when the ini file exists and its Options/Auto value is
  // nonzero.
  AutoLineNumber = ini && ini->ReadInt("Options", "Auto", 0) != 0;
}

// Closing a window discards what it held, as unloading a form does.
void SubroutineEditor::OnUnload() {
  Clear();
  Placement = {};
  EditLock = false;
}

void SubroutineEditor::MarkModified() {
  if (Cell()) Cell()->ProjectModified = true;
}

void SubroutineEditor::Notify() {
  if (Changed) Changed();
}

void SubroutineEditor::EmptyLine(StatementLine& line) {
  // The label survives and everything else returns to defaults; a line labelled "10" keeps "10"
  // but loses its statement, fields and text.
  std::string label = std::move(line.Label);
  line = StatementLine{};
  line.Label = std::move(label);
}

// --- The grid ---------------------------------------------------------------

void SubroutineEditor::SetCurrentCell(int row, int column) {
  row = std::clamp(row, 1, LineCount());
  // Any column other than the label column is taken as the statement column.
  column = column == kLabelColumn ? kLabelColumn : kStatementColumn;
  // Staying on the same cell keeps a pending abbreviation; a move ends it first, while m_row still
  // names the row being typed into.
  if (row == m_row && column == m_column) return;
  EndStatementEdit();
  m_row = row;
  m_column = column;
}

std::string SubroutineEditor::CellText(int row, int column) const {
  if (row < 1 || row > LineCount()) return {};
  if (column == kLabelColumn) return Line(row).Label;
  // The abbreviation replaces the statement text only on the current row.
  if (Typing() && row == m_row) return m_typed;
  return Line(row).Text;
}

bool SubroutineEditor::SetLabel(int row, std::string label) {
  if (EditLock || row < 1 || row > LineCount()) return false;
  StatementLine& line = m_lines[static_cast<std::size_t>(row - 1)];
  // Setting the same label reports success without taking an undo step or marking the project.
  if (line.Label == label) return true;
  Remember();
  line.Label = std::move(label);
  MarkModified();
  Notify();
  return true;
}

void SubroutineEditor::EndStatementEdit() {
  if (!Typing()) return;
  // A single letter is no abbreviation: the cell stays empty.
  m_typed.clear();
  // The line emptied by the first letter stays empty, and that undo step stays on its own, so the
  // next entry records its own step.
  m_stepTaken = false;
  Notify();
}

void SubroutineEditor::PressKey(const GridKey& key) {
  // Only an auto-repeated Enter right after a dialog opened with Enter is dropped; any other key
  // clears the flag.
  const bool swallow = m_swallowEnter && key.Kind == GridKey::Code::Enter && key.AutoRepeat;
  m_swallowEnter = false;
  if (swallow) return;

  // Home and End work in both columns, and SetCurrentCell ends any abbreviation.
  if (key.Kind == GridKey::Code::Home || key.Kind == GridKey::Code::End) {
    SetCurrentCell(key.Kind == GridKey::Code::Home ? 1 : LineCount(), m_column);
    Notify();
    return;
  }
  if (m_column != kStatementColumn) return;

  if (Typing()) {
    // Any key that is not a character ends the abbreviation and is not otherwise acted on, Enter
    // included.
    if (key.Kind != GridKey::Code::Character) {
      EndStatementEdit();
      return;
    }
    if (EditLock) {
      EndStatementEdit();
      return;
    }
    m_typed += key.Character;
    // The second character does not need to be a letter; after 'a' then 'b', the text "ab" is
    // looked up, and m_typed is cleared either way.
    if (m_typed.size() < 2) return;
    const int statement = FindStatement(Statements(), m_typed);
    m_typed.clear();
    if (statement == kStatementNotFound) {
      // The line stays empty, and the emptying stays a separate undo step.
      m_stepTaken = false;
      Notify();
      return;
    }
    EnterStatement(statement, false);
    return;
  }

  if (EditLock) return;
  if (key.Kind == GridKey::Code::Enter) {
    // Enter on a line without statement text does nothing; otherwise the line's own statement
    // reopens with its fields.
    if (Current().Text.empty()) return;
    EnterStatement(Current().Statement, true);
    m_swallowEnter = true;
    return;
  }
  if (key.Kind == GridKey::Code::Character && IsLetter(key.Character)) {
    // The letter replaces what the cell held: the line is empty until a
    // statement is accepted on it. Undo brings the old line back, whatever
    // the statement entry that follows ends with.
    Remember();
    // Tells EnterStatement that this snapshot already covers the statement that follows.
    m_stepTaken = true;
    EmptyLine(Current());
    MarkModified();
    m_typed.assign(1, key.Character);
    Notify();
  }
}

void SubroutineEditor::EnterStatement(int statement, bool editing) {
  core::Workcell* cell = Cell();
  // Index 0 and indexes from kStatementCount on are refused.
  if (EditLock || !cell || statement <= 0 || statement >= kStatementCount) return;
  std::ostringstream discard;
  core::HeadlessPrompts fallback(discard);
  // Without a prompts service, a HeadlessPrompts writes its messages into a stream that is then
  // thrown away.
  core::Prompts& prompts = cell->Services().prompts ? *cell->Services().prompts : fallback;

  const int row = m_row;
  const int column = m_column;
  // An accepted statement is one undo step; when its first letter emptied
  // the line that step was taken already.
  Snapshot before = Take();
  // The exchange clears the flag in every case, but only a new statement uses it; an edit opened
  // by Enter always records its own step.
  const bool stepTaken = std::exchange(m_stepTaken, false) && !editing;
  // When editing, the entry starts from the current line's statement and fields; a new statement
  // starts from nothing.
  StatementEntry entry(*cell, ToStmt(statement), editing ? &Current() : nullptr);
  bool accepted = false;
  switch (entry.Open(prompts)) {
    case StatementEntry::Opening::AcceptedAtOnce: accepted = true; break;
    case StatementEntry::Opening::Cancelled: break;
    case StatementEntry::Opening::ShowDialog:
      // A dialog counts as accepted only when the EntryDialog service exists and returns true;
      // without it, the result is the same as a cancel.
      accepted = m_services && m_services->EntryDialog && m_services->EntryDialog(entry, prompts);
      break;
  }

  // The saved row is clamped against the current count before Current() is taken.
  m_row = std::clamp(row, 1, LineCount());
  StatementLine& line = Current();
  if (accepted) {
    if (!stepTaken) Remember(std::move(before));
    line.Statement = static_cast<std::int16_t>(statement);
    const auto fields = entry.Fields();
    // Line fields are numbered from 1, and the entry's array from 0.
    for (int n = 1; n <= kMaxFields; ++n) line.Field(n) = fields[static_cast<std::size_t>(n - 1)];
    line.Text = entry.Text();
    MarkModified();
    // Filling the last row adds a new empty row, numbered when AutoLineNumber is on, so an empty
    // row stays at the end.
    if (m_row == LineCount()) AppendLine();
  } else if (!editing) {
    // A cancelled new statement leaves the line emptied except for its label.
    EmptyLine(line);
  }
  // A cancelled edit of an existing line keeps the line as it was.
  ComputeIndents(m_lines);
  m_row = std::clamp(row, 1, LineCount());
  m_column = column;
  Notify();
}

// --- Line editing -------------------------------------------------------------

void SubroutineEditor::InsertLine() {
  if (EditLock) return;
  m_typed.clear();
  Remember();
  // The empty line goes above the current row, and m_row now names the new line.
  m_lines.insert(m_lines.begin() + (m_row - 1), StatementLine{});
  if (AutoLineNumber) {
    // "0" is numeric, so Renumber gives the new line its place number.
    Current().Label = "0";
    Renumber();
  }
  ComputeIndents(m_lines);
  MarkModified();
  if (LinesShifted) LinesShifted(m_row, 1);
  Notify();
}

void SubroutineEditor::DeleteLine() {
  if (EditLock) return;
  m_typed.clear();
  // The last row cannot be deleted, so at least one line always remains; m_typed is cleared even
  // then.
  if (m_row >= LineCount()) return;
  Remember();
  m_lines.erase(m_lines.begin() + (m_row - 1));
  if (AutoLineNumber) Renumber();
  ComputeIndents(m_lines);
  MarkModified();
  if (LinesShifted) LinesShifted(m_row, -1);
  Notify();
}

void SubroutineEditor::ClearLines() {
  if (EditLock) return;
  Remember();
  // The shift uses the old count before the lines are replaced; 5 lines report (1, -5).
  if (LinesShifted) LinesShifted(1, -LineCount());
  m_lines.assign(1, StatementLine{});
  m_row = 1;
  m_typed.clear();
  if (AutoLineNumber) m_lines[0].Label = "1";
  MarkModified();
  Notify();
}

// Takes no undo step and does not notify; the caller does both.
void SubroutineEditor::AppendLine() {
  m_lines.emplace_back();
  if (AutoLineNumber) {
    m_lines.back().Label = "0";
    Renumber();
  }
  MarkModified();
}

void SubroutineEditor::Renumber() {
  // Every non-empty label advances n, and only numeric ones take it; labels "7", "", "LOOP", "3"
  // become "1", "", "LOOP", "3".
  int n = 1;
  for (StatementLine& line : m_lines) {
    if (line.Label.empty()) continue;
    if (core::IsNumeric(line.Label)) line.Label = std::to_string(n);
    ++n;
  }
}

// --- Window commands ------------------------------------------------------------

void SubroutineEditor::RunCommand(std::string_view word) {
  using core::SameWord;
  core::Workcell* cell = Cell();
  if (SameWord(word, "Insert")) {
    InsertLine();
  } else if (SameWord(word, "Delete")) {
    DeleteLine();
  } else if (SameWord(word, "Clear")) {
    ClearLines();
  } else if (SameWord(word, "Copy")) {
    if (m_services && m_services->RunTime)
      CopyEditorLines(*this, static_cast<std::size_t>(Slot()), *m_services->RunTime);
  } else if (SameWord(word, "Save")) {
    // Load goes through SetLines, so Edit Lock does not block it and a new history starts.
    if (cell && cell->File.Writer) WriteLinesBlock(*cell->File.Writer, m_lines);
  } else if (SameWord(word, "Load")) {
    if (cell && cell->File.Reader) SetLines(ReadLinesBlock(*cell->File.Reader));
  } else if (SameWord(word, "Print")) {
    if (m_services && m_services->Printer) {
      // The listing places text by each line's depth, so the depths are brought up to date first.
      ComputeIndents(m_lines);
      // Outside a workcell the margin is 5.
      PrintSubroutine(*m_services->Printer, cell ? cell->PrinterIndent : 5, Name(), m_lines);
    }
  } else if (SameWord(word, "WritePrint")) {
    if (m_services && m_services->Keystrokes) {
      ComputeIndents(m_lines);
      TypeSubroutine(*m_services->Keystrokes, Name(), m_lines);
    }
  } else if (!SameWord(word, "Resize")) {
    // An unknown word does not notify.
    return;  // not a word of this window
  }
  // "Resize" only asks the view to lay itself out again, which a refresh does.
  Notify();
}

void RegisterWindows(core::WindowFactory& factory, const EditorServices* services) {
  // Every editor this factory creates shares the same services pointer, and the window kind is
  // ignored.
  factory.Subroutine = [services](core::WindowKind) {
    auto editor = std::make_unique<SubroutineEditor>();
    editor->SetServices(services);
    return editor;
  };
}

}  // namespace teska::language
