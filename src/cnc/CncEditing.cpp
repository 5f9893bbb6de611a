// The grid side of the CNC program window: cell texts and entry, the row
// selection, the Edit menu (insert, delete, cut, copy, paste), the blocks the
// wizards and importers hand over, and the undo history of all of these.
#include <algorithm>
#include <cmath>
#include <utility>

#include "cnc/CncGrid.h"
#include "cnc/CncProgramEditor.h"
#include "cnc/CncTransferArea.h"
#include "core/DeviceKinds.h"
#include "core/Numbers.h"
#include "core/Text.h"
#include "core/Workcell.h"

namespace teska::cnc {

namespace {

// The blocks with their comments moved into a fresh compact list.
void CompactComments(const std::vector<CncBlock>& in, const CncProgram& from, std::vector<CncBlock>& out,
                     std::vector<std::string>& comments) {
  // Slot 0 of the new list is an empty placeholder, and each block with a non-empty comment takes
  // the next index, so indices follow block order; for three blocks where only the second has a
  // comment the list is {"", text} and the indices are 0, 1, 0.
  out = in;
  comments.assign(1, std::string());
  for (std::size_t i = 0; i < in.size(); ++i) {
    const std::string& text = from.CommentOf(in[i]);
    if (text.empty()) {
      out[i].CommentIndex = 0;
    } else {
      comments.push_back(text);
      out[i].CommentIndex = static_cast<std::int32_t>(comments.size() - 1);
    }
  }
}

const std::string& CommentAt(const std::vector<std::string>& comments, std::int32_t index) {
  static const std::string kNone;
  // Index 0 means no comment, and any index outside the list also reads as the shared empty string
  // instead of indexing past the end.
  if (index < 1 || static_cast<std::size_t>(index) >= comments.size()) return kNone;
  return comments[static_cast<std::size_t>(index)];
}

}  // namespace

// --- Grid --------------------------------------------------------------------------------

bool CncProgramEditor::IsLathe() const { return MachineKind() == core::kind::kQuarnLathe; }

const std::vector<CncColumn>& CncProgramEditor::Columns() const { return GridColumns(MachineKind()); }

std::string CncProgramEditor::CellText(int row, int column) const {
  // Rows and columns count from 1; anything outside the grid shows empty.
  if (row < 1 || row > RowCount() || column < 1 || column > ColumnCount()) return {};
  const CncColumn c = Columns()[static_cast<std::size_t>(column - 1)];
  if (c == CncColumn::N) return std::to_string(row);
  if (c == CncColumn::Comment) return Comment(row);
  return BlockCellText(Block(row), c, IsLathe());
}

bool CncProgramEditor::EnterCell(int row, int column, std::string_view text) {
  // A locked editor, an out-of-range cell and the N column are refused before Remember, so a
  // refused entry leaves no undo step.
  if (EditLock || row < 1 || row > RowCount() || column < 1 || column > ColumnCount()) return false;
  const CncColumn c = Columns()[static_cast<std::size_t>(column - 1)];
  if (c == CncColumn::N) return false;
  Remember();
  CncBlock& block = m_program.Blocks[static_cast<std::size_t>(row - 1)];
  bool whole = false;
  if (c == CncColumn::Comment) {
    const std::string trimmed(core::Trim(text));
    // A block without a comment that is given none keeps its list untouched.
    if (!trimmed.empty() || block.CommentIndex != 0) m_program.SetComment(block, trimmed);
  } else {
    const std::int16_t oldG = block.G;
    EnterBlockCell(block, c, text, IsLathe());
    if (c == CncColumn::G) {
      const auto units = [](std::int16_t g) { return g == 70 || g == 71; };
      // Both the old and the new code are checked, so removing a G70 rescales the rows below it as
      // much as adding one does.
      if (units(oldG) || units(block.G)) {
        RecomputeUnitScales(m_program.Blocks);
        whole = true;
      }
    }
  }
  Edited();
  return whole;
}

// --- Selection ---------------------------------------------------------------------------

void CncProgramEditor::SetSelected(int row, bool on) {
  if (row < 1 || row > RowCount()) return;
  // A selected block holds -1 and an unselected one 0; HasSelection only tests for non-zero.
  m_program.Blocks[static_cast<std::size_t>(row - 1)].Selected = on ? -1 : 0;
}

void CncProgramEditor::ClearSelection() {
  for (CncBlock& b : m_program.Blocks) b.Selected = 0;
}

bool CncProgramEditor::HasSelection() const {
  return std::any_of(m_program.Blocks.begin(), m_program.Blocks.end(),
                     [](const CncBlock& b) { return b.Selected; });
}

// --- Edits -------------------------------------------------------------------------------

void CncProgramEditor::Remember() {
  // Any new edit drops the redo history.
  m_redo.clear();
  m_undo.push_back(Take());
  // The size is an estimate: the blocks' bytes plus each comment's length and string object.
  const auto bytes = [](const Snapshot& s) {
    std::size_t n = s.Program.Blocks.size() * sizeof(CncBlock);
    for (const std::string& c : s.Program.Comments) n += c.size() + sizeof(std::string);
    return n;
  };
  std::size_t total = 0;
  for (const Snapshot& s : m_undo) total += bytes(s);
  // The oldest snapshots go first while the history has too many entries or too many bytes, but
  // the newest one always stays, even when it alone is over the byte limit.
  while (m_undo.size() > 1 && (m_undo.size() > kUndoDepth || total > kUndoBytes)) {
    total -= bytes(m_undo.front());
    m_undo.erase(m_undo.begin());
  }
}

void CncProgramEditor::Edited() {
  m_modified = true;
  m_fresh = false;
}

CncProgramEditor::Snapshot CncProgramEditor::Take() const { return {m_program, m_currentRow}; }

void CncProgramEditor::Restore(Snapshot snapshot) {
  m_program = std::move(snapshot.Program);
  // The restored row is clamped because the restored program may be shorter than the row number it
  // was saved with.
  m_currentRow = std::clamp(snapshot.CurrentRow, 1, RowCount());
  Edited();
}

void CncProgramEditor::Undo() {
  if (m_undo.empty()) return;
  // The current state goes onto the other history first, so Undo and Redo can alternate
  // indefinitely; Redo mirrors this.
  m_redo.push_back(Take());
  Snapshot s = std::move(m_undo.back());
  m_undo.pop_back();
  Restore(std::move(s));
}

void CncProgramEditor::Redo() {
  if (m_redo.empty()) return;
  m_undo.push_back(Take());
  Snapshot s = std::move(m_redo.back());
  m_redo.pop_back();
  Restore(std::move(s));
}

void CncProgramEditor::InsertBlocks(int beforeRow, const std::vector<CncBlock>& blocks,
                                    const std::vector<std::string>& comments) {
  // Comments are looked up in the caller's list and added to the program's own through SetComment,
  // so foreign indices never enter the program; selection is cleared on each copy.
  std::vector<CncBlock> copies = blocks;
  for (CncBlock& b : copies) {
    b.Selected = 0;
    const std::string& text = CommentAt(comments, b.CommentIndex);
    b.CommentIndex = 0;
    if (!text.empty()) m_program.SetComment(b, text);
  }
  // beforeRow 1 inserts at the front and RowCount() + 1 appends; values outside are clamped.
  // Callers handle Remember, unit scales and Edited themselves.
  const auto at = m_program.Blocks.begin() + std::clamp(beforeRow - 1, 0, RowCount());
  m_program.Blocks.insert(at, copies.begin(), copies.end());
}

void CncProgramEditor::KeepOneBlock() {
  // The program never has zero rows: emptying it leaves one new block of the machine's kind.
  m_program.Blocks.assign(1, NewProgramBlock(MachineKind()));
  m_currentRow = 1;
}

void CncProgramEditor::Insert() {
  Remember();
  // The new empty block takes the current row's number and pushes the current block down.
  InsertBlocks(m_currentRow, {EmptyBlock()}, {});
  RecomputeUnitScales(m_program.Blocks);
  Edited();
}

void CncProgramEditor::InsertAfterCurrent() {
  Remember();
  InsertBlocks(m_currentRow + 1, {EmptyBlock()}, {});
  RecomputeUnitScales(m_program.Blocks);
  // With row 4 of 4 current, the block goes in as row 5 and row 5 becomes current.
  m_currentRow = std::min(m_currentRow + 1, RowCount());
  Edited();
}

void CncProgramEditor::Delete() {
  Remember();
  // Deleting the only row replaces it rather than leaving an empty program.
  if (RowCount() <= 1) {
    KeepOneBlock();
  } else {
    m_program.Blocks.erase(m_program.Blocks.begin() + (m_currentRow - 1));
    RecomputeUnitScales(m_program.Blocks);
    // The current row keeps its number, which now shows the following block, or the last row when
    // the deleted one was last.
    m_currentRow = std::min(m_currentRow, RowCount());
  }
  Edited();
}

void CncProgramEditor::ClearProgram() {
  Remember();
  // Blocks, pens and settings come from a new program of the same kind.
  const CncProgram fresh = CncProgram::New(MachineKind());
  m_program.Blocks = fresh.Blocks;
  m_program.Pens = fresh.Pens;
  m_program.Settings = fresh.Settings;
  m_currentRow = 1;
  Edited();
}

// Copy and Cut with no row selected leave the clipboard as it is (their menu
// items are disabled then, but their keys are not).
void CncProgramEditor::Copy() {
  // Copy leaves the program untouched, so it records no undo step; slot 0 of the clipboard
  // comments is the empty placeholder.
  if (!HasSelection()) return;
  CncTransferArea& area = *m_transfer;
  area.ClipboardBlocks.clear();
  area.ClipboardComments.assign(1, std::string());
  for (const CncBlock& b : m_program.Blocks) {
    if (!b.Selected) continue;
    CncBlock copy = b;
    copy.Selected = 0;
    copy.CommentIndex = 0;
    const std::string& text = m_program.CommentOf(b);
    if (!text.empty()) {
      area.ClipboardComments.push_back(text);
      copy.CommentIndex = static_cast<std::int32_t>(area.ClipboardComments.size() - 1);
    }
    area.ClipboardBlocks.push_back(copy);
  }
}

void CncProgramEditor::Cut() {
  if (!HasSelection()) return;
  // Remember runs before Copy and the removal, so one Undo brings back every cut row.
  Remember();
  Copy();
  int firstRemoved = 0;
  std::vector<CncBlock> kept;
  for (std::size_t i = 0; i < m_program.Blocks.size(); ++i) {
    if (m_program.Blocks[i].Selected) {
      // firstRemoved is the 1-based row of the first selected block; the current row moves there,
      // or to the last row when the cut reached the end.
      if (firstRemoved == 0) firstRemoved = static_cast<int>(i + 1);
    } else {
      kept.push_back(m_program.Blocks[i]);
    }
  }
  m_program.Blocks = std::move(kept);
  if (m_program.Blocks.empty()) {
    KeepOneBlock();
  } else {
    RecomputeUnitScales(m_program.Blocks);
    m_currentRow = std::min(firstRemoved, RowCount());
  }
  Edited();
}

bool CncProgramEditor::ClipboardHasBlocks() const { return !m_transfer->ClipboardBlocks.empty(); }

void CncProgramEditor::Paste() {
  const CncTransferArea& area = *m_transfer;
  if (area.ClipboardBlocks.empty()) return;
  Remember();
  // Existing selection is cleared so only rows chosen afterwards count as selected; the pasted
  // copies arrive unselected.
  ClearSelection();
  InsertBlocks(m_currentRow, area.ClipboardBlocks, area.ClipboardComments);
  RecomputeUnitScales(m_program.Blocks);
  // The current row ends on the last pasted block: with row 3 current, pasting two blocks places
  // them at rows 3 and 4 and row 4 becomes current.
  m_currentRow += static_cast<int>(area.ClipboardBlocks.size()) - 1;
  Edited();
}

// --- Exchange with the transfer area -----------------------------------------------------

void CncProgramEditor::CopyOut(bool blocks) {
  CncTransferArea& area = *m_transfer;
  area.Pens = m_program.Pens;
  area.Settings.Fill(m_program.Settings, MachineKind());
  // Comments are compacted so the transfer area's indices refer to its own list.
  if (blocks) CompactComments(m_program.Blocks, m_program, area.Blocks, area.Comments);
}

void CncProgramEditor::GetIn(bool blocks) {
  const CncTransferArea& area = *m_transfer;
  // Only replacing the blocks records an undo step; a change of pens or settings alone marks the
  // program edited without one.
  if (blocks) Remember();
  const bool changed =
      m_program.Pens != area.Pens || !(m_program.Settings == area.Settings.ProgramSettings(MachineKind()));
  m_program.Pens = area.Pens;
  m_program.Settings = area.Settings.ProgramSettings(MachineKind());
  // New pen colours or a new blank size from the simulation are edits too.
  if (!blocks && changed) Edited();
  if (blocks) {
    m_program.Blocks.clear();
    // The comment list is reset to its placeholder before the incoming blocks re-add theirs; an
    // empty transfer area still leaves one block.
    m_program.Comments.assign(1, std::string());
    InsertBlocks(1, area.Blocks, area.Comments);
    if (m_program.Blocks.empty()) m_program.Blocks.assign(1, NewProgramBlock(MachineKind()));
    m_currentRow = 1;
    // The program taken in replaces the window's: it is not saved yet.
    Edited();
  }
  m_fresh = false;
}

void CncProgramEditor::PasteCommand() {
  const CncTransferArea& area = *m_transfer;
  if (area.Blocks.empty()) return;
  Remember();
  CncBlock b = area.Blocks.front();
  // A G65 call gets the next subroutine number, the count of G28 blocks plus one, divided by the
  // block's scale so the X cell shows that whole number; with two subroutines it shows 3. A scale
  // of 0 falls back to millimetres.
  if (b.G == 65) {
    const auto subroutines = std::count_if(m_program.Blocks.begin(), m_program.Blocks.end(),
                                           [](const CncBlock& k) { return k.G == 28; });
    const float scale = b.UnitScale > 0 ? b.UnitScale : kMillimetreScale;
    const double x = core::RoundHalfEven(static_cast<double>(subroutines + 1) / static_cast<double>(scale));
    b.X = static_cast<std::int16_t>(std::clamp(x, -32768.0, 32767.0));
    const bool ended = std::any_of(m_program.Blocks.begin(), m_program.Blocks.end(),
                                   [](const CncBlock& k) { return k.M == 2; });
    // A program without any M02 gets one appended at its end.
    if (!ended) {
      CncBlock end = EmptyBlock();
      end.M = 2;
      m_program.Blocks.push_back(end);
    }
  }
  InsertBlocks(m_currentRow, {b}, area.Comments);
  // The current row moves down one, so it still shows the block that was current before the
  // insert.
  m_currentRow = std::min(m_currentRow + 1, RowCount());
  RecomputeUnitScales(m_program.Blocks);
  Edited();
}

void CncProgramEditor::AppendCommand() {
  const CncTransferArea& area = *m_transfer;
  if (area.Blocks.empty()) return;
  Remember();
  // The block goes after the last row and the current row stays where it was.
  InsertBlocks(RowCount() + 1, {area.Blocks.front()}, area.Comments);
  Edited();
}

}  // namespace teska::cnc
