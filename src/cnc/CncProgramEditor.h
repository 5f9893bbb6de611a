// The headless model of a CNC program window, shared by the mill and the lathe:
// the part program with its pens and settings, the current row, the row
// selection and the modified flag; cell entry, the Edit menu with its undo
// history, and the window command channel (section load and save, the exchange
// with the transfer area, export, print and typed copy).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cnc/CncProgram.h"
#include "core/BinaryIo.h"
#include "core/WindowModel.h"

namespace teska::core {
struct WindowFactory;
class Printer;
class KeystrokeSink;
class Prompts;
class Workcell;
}  // namespace teska::core

namespace teska::cnc {

struct CncTransferArea;
enum class CncColumn;

// What every CNC window shares with the session; any may be null.
struct CncWindowServices {
  CncTransferArea* TransferArea = nullptr;  // the program-wide exchange areas
  core::Printer* Printer = nullptr;
  core::KeystrokeSink* Keystrokes = nullptr;
};

class CncProgramEditor : public core::WindowModel {
 public:
  explicit CncProgramEditor(const CncWindowServices& services = {});
  ~CncProgramEditor() override;

  // The machine kind of the window's record (Quarn Mill or Quarn Lathe); a
  // window outside a cell, or whose slot holds no lathe, is a mill.
  std::int16_t MachineKind() const;

  const CncProgram& Program() const { return m_program; }
  // Replaces the program; a program without blocks gets the new-program block.
  // Row 1 becomes current.
  void SetProgram(CncProgram program);
  int RowCount() const { return static_cast<int>(m_program.Blocks.size()); }
  // Block of row r, numbered from 1 as in the grid.
  const CncBlock& Block(int row) const { return m_program.Blocks.at(static_cast<std::size_t>(row - 1)); }
  const std::string& Comment(int row) const { return m_program.CommentOf(Block(row)); }

  int CurrentRow() const { return m_currentRow; }
  void SetCurrentRow(int row);
  bool Modified() const { return m_modified; }

  // A new program for the window's machine, as "Clear" makes it.
  void Clear();

  // The program-wide exchange areas; a window without them keeps its own.
  CncTransferArea* TransferArea() const { return m_transfer; }
  void SetTransferArea(CncTransferArea* area);
  void SetServices(const CncWindowServices& services);

  // --- The grid -------------------------------------------------------------
  bool IsLathe() const;
  // Columns of the machine's layout, from column 1 ("N") to the comment (";").
  const std::vector<CncColumn>& Columns() const;
  int ColumnCount() const { return static_cast<int>(Columns().size()); }
  // The text cell (row, column) shows; both from 1.
  std::string CellText(int row, int column) const;
  // Takes the edited text of a cell; refused (false) under the edit lock.
  // Returns true when the whole grid needs redrawing (the units changed).
  bool EnterCell(int row, int column, std::string_view text);
  // Edit > "&Edit Lock": the grid refuses cell edits while it is set.
  bool EditLock = false;
  // Called after every window command, which may have changed the program
  // under the window's view.
  std::function<void()> Changed;
  // Called on "Resize": the view takes the display settings again.
  std::function<void()> Resized;

  // Row selection for Cut and Copy (Shift keys); any unshifted key clears it.
  bool IsSelected(int row) const { return Block(row).Selected != 0; }
  void SetSelected(int row, bool on);
  void ClearSelection();
  bool HasSelection() const;

  // Edit menu and keys. Each edit can be undone.
  void Insert();              // an empty block at the current row
  void InsertAfterCurrent();  // Enter: an empty block after the current row, made current
  void Delete();              // the current row
  void ClearProgram();        // Edit > Clear: a new program, as an edit
  void Cut();
  void Copy();
  void Paste();
  bool ClipboardHasBlocks() const;

  // Undo and redo of every edit of this window (cell entry, insert, delete,
  // clear, cut, paste, and the blocks taken in by "Get", "Paste", "Append").
  bool CanUndo() const { return !m_undo.empty(); }
  bool CanRedo() const { return !m_redo.empty(); }
  void Undo();
  void Redo();

  // The export text: each row's non-empty cells at the layout's columns.
  std::string ExportText() const;
  // File > "&Export...": asks for the text file and writes the program there
  // through "Export". False when the user cancelled. A file that cannot be
  // written throws, and an existing file is then left as it was.
  bool ExportToFile(core::Prompts& prompts);
  // Writes the export text, in the Windows code page, to the file at path.
  void WriteExport(const std::string& path) const;
  void Print(core::Printer& printer) const;
  void TypeListing(core::KeystrokeSink& keys) const;

  // The section commands work on the workcell's current file; "DummyLoad" skips
  // the blocks in the layout of that file's version.
  void RunCommand(std::string_view word) override;
  // "Load": the current layout; every pen gets its default colour and an
  // unassigned depth again.
  void LoadSection(core::BinaryReader& in);
  // "LoadOld": the old layout; the stored pens are kept.
  void LoadOldSection(core::BinaryReader& in);
  // "DummyLoad": takes the pens (reset as by "Load") and the settings and
  // leaves the blocks as they are.
  void DummyLoadSection(core::BinaryReader& in, std::int16_t fileVersion);
  // "Save": writes the section and clears the modified flag.
  void SaveSection(core::BinaryWriter& out);

 protected:
  void OnLoad() override;
  void OnUnload() override;

 private:
  void ResetPens(CncProgram& program) const;
  // A snapshot of the blocks for undo, taken before each edit; drops the redo.
  void Remember();
  void Edited();
  void InsertBlocks(int beforeRow, const std::vector<CncBlock>& blocks,
                    const std::vector<std::string>& comments);
  // The program left when every block is gone: one new-program block, the
  // pens and settings kept.
  void KeepOneBlock();
  void PasteCommand();
  void AppendCommand();
  void CopyOut(bool blocks);
  void GetIn(bool blocks);
  std::string DeviceName() const;
  std::string FilePath() const;

  struct Snapshot {
    CncProgram Program;
    int CurrentRow = 1;
  };
  Snapshot Take() const;
  void Restore(Snapshot snapshot);

  CncProgram m_program;
  int m_currentRow = 1;
  bool m_modified = false;
  // True while the window holds the untouched new program, which is rebuilt
  // for the machine's kind when the window is loaded for its record.
  bool m_fresh = true;
  CncTransferArea* m_transfer = nullptr;
  std::unique_ptr<CncTransferArea> m_ownArea;
  core::Printer* m_printer = nullptr;
  core::KeystrokeSink* m_keys = nullptr;
  std::vector<Snapshot> m_undo;
  std::vector<Snapshot> m_redo;
};

// The most edits a window can undo, and the memory its history may hold: the
// history keeps whole programs, and an imported program can run to millions of
// blocks; the last edit can always be undone.
inline constexpr std::size_t kUndoDepth = 100;
inline constexpr std::size_t kUndoBytes = std::size_t{64} << 20;

// The loaded program window of a machine kind that a graphical execution
// follows: the current CNC device's when it is of that kind, else the first
// such window of the cell; null when there is none.
CncProgramEditor* FindCncWindow(core::Workcell& cell, std::int16_t machineKind);

// Makes the factory create a CncProgramEditor for every CNC window, each handed
// the session's services (which must outlive the windows).
void RegisterWindows(core::WindowFactory& factory, const CncWindowServices& services = {});

}  // namespace teska::cnc
