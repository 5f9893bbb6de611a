// The headless model of a CNC program window, shared by the mill and the lathe:
// the part program with its pens and settings, the current row and the modified
// flag. It reads and writes the CNC program section through the window command
// channel ("Load", "LoadOld", "DummyLoad", "Save").
#pragma once

#include <cstdint>
#include <string_view>

#include "cnc/CncProgram.h"
#include "core/BinaryIo.h"
#include "core/WindowModel.h"

namespace teska::core {
struct WindowFactory;
}

namespace teska::cnc {

struct CncTransferArea;

class CncProgramEditor : public core::WindowModel {
 public:
  CncProgramEditor();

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

  // The program-wide exchange areas; not owned, may be null until the owner of
  // the windows sets it.
  CncTransferArea* TransferArea() const { return m_transfer; }
  void SetTransferArea(CncTransferArea* area) { m_transfer = area; }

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

  CncProgram m_program;
  int m_currentRow = 1;
  bool m_modified = false;
  // True while the window holds the untouched new program, which is rebuilt
  // for the machine's kind when the window is loaded for its record.
  bool m_fresh = true;
  CncTransferArea* m_transfer = nullptr;
};

// Makes the factory create a CncProgramEditor for every CNC window, each handed
// the program-wide transfer area (which must outlive the windows).
void RegisterWindows(core::WindowFactory& factory, CncTransferArea* transferArea = nullptr);

}  // namespace teska::cnc
