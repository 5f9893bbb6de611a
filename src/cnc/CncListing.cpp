// The CNC program as text: the ASCII export ("Export"), the printed listing
// ("Print") and the copy typed into another program ("WritePrint").
#include <optional>
#include <string>

#include "cnc/CncGrid.h"
#include "cnc/CncProgramEditor.h"
#include "core/BinaryIo.h"
#include "core/Cp1252.h"
#include "core/KeystrokeSink.h"
#include "core/Printer.h"
#include "core/Prompts.h"
#include "core/Workcell.h"

namespace teska::cnc {

namespace {

// The character column (from 1) each grid column starts at in the export.
int ExportColumn(bool lathe, int gridColumn) {
  // Starting columns per grid column from 1: thirteen for the mill, twelve for the lathe, matching
  // the layouts in GridColumns in order and length.
  static const int kMill[] = {1, 9, 15, 24, 33, 41, 50, 59, 63, 66, 73, 78, 84};
  static const int kLathe[] = {1, 9, 15, 25, 35, 45, 55, 65, 70, 76, 84, 90};
  return lathe ? kLathe[gridColumn - 1] : kMill[gridColumn - 1];
}

// Moves to a character column as the host's tab to a column does: a line that
// already passes it goes on at that column of a new line.
void TabTo(std::string& text, std::size_t& lineStart, int column) {
  const std::size_t want = static_cast<std::size_t>(column - 1);
  std::size_t length = text.size() - lineStart;
  if (length > want) {
    text += "\r\n";
    lineStart = text.size();
    length = 0;
  }
  text.append(want - length, ' ');
}

}  // namespace

std::string CncProgramEditor::DeviceName() const {
  const core::Workcell* cell = Cell();
  // Both names are empty when there is no cell or the slot is outside the machine list.
  if (cell && Slot() >= 0 && Slot() < static_cast<int>(cell->CncMachines.size()))
    return cell->CncMachines[static_cast<std::size_t>(Slot())].Name;
  return {};
}

std::string CncProgramEditor::FilePath() const {
  const core::Workcell* cell = Cell();
  if (cell && Slot() >= 0 && Slot() < static_cast<int>(cell->CncMachines.size()))
    return cell->CncMachines[static_cast<std::size_t>(Slot())].FileName;
  return {};
}

std::string CncProgramEditor::ExportText() const {
  const bool lathe = IsLathe();
  std::string text;
  for (int row = 1; row <= RowCount(); ++row) {
    std::size_t lineStart = text.size();
    for (int c = 1; c <= ColumnCount(); ++c) {
      const std::string cell = CellText(row, c);
      // Empty cells are skipped entirely, caption included; every row ends with CRLF, and the
      // comment column is written with the ";" caption.
      if (cell.empty()) continue;
      TabTo(text, lineStart, ExportColumn(lathe, c));
      text += ColumnCaption(Columns()[static_cast<std::size_t>(c - 1)]);
      text += cell;
    }
    text += "\r\n";
  }
  return text;
}

bool CncProgramEditor::ExportToFile(core::Prompts& prompts) {
  core::FileDialogRequest request;
  request.Title = "ASCII File Export For " + DeviceName();
  request.Filter = "ASCII|*.txt";
  request.DefaultExt = "TXT";
  const std::optional<std::string> path = prompts.SaveFile(request);
  if (!path || path->empty()) return false;
  WriteExport(*path);
  return true;
}

void CncProgramEditor::WriteExport(const std::string& path) const {
  // The export text is converted to Windows-1252 before it is written.
  core::WriteFileAtomically(path, core::Utf8ToCp1252(ExportText()));
}

void CncProgramEditor::Print(core::Printer& printer) const {
  const bool lathe = IsLathe();
  // Without a cell the margin is 5.
  const int margin = Cell() ? Cell()->PrinterIndent : 5;
  const std::string name = DeviceName();
  printer.EndLine();
  // The printer's bold state is saved and restored around the bold device name.
  const bool bold = printer.Bold();
  printer.SetBold(true);
  printer.Print(margin, name);
  printer.SetBold(false);
  printer.Print(margin + static_cast<int>(name.size()), " " + FilePath());
  printer.SetBold(bold);
  printer.EndLine();
  printer.EndLine();
  for (int row = 1; row <= RowCount(); ++row) {
    for (int c = 1; c <= ColumnCount(); ++c) {
      const std::string cell = CellText(row, c);
      if (cell.empty()) continue;
      const CncColumn column = Columns()[static_cast<std::size_t>(c - 1)];
      if (column == CncColumn::Comment) {
        // The comment is printed at a fixed offset past the margin, 82 on the mill and 88 on the
        // lathe, rather than at its export column.
        printer.Print(margin + (lathe ? 88 : 82), cell);
      } else {
        printer.Print(margin + ExportColumn(lathe, c), ColumnCaption(column) + cell);
      }
    }
    printer.EndLine();
  }
}

void CncProgramEditor::TypeListing(core::KeystrokeSink& keys) const {
  keys.TypeText(DeviceName() + " " + FilePath());
  keys.PressKey(core::Key::Enter);
  const int comment = ColumnCount();
  for (int row = 1; row <= RowCount(); ++row) {
    // Column 1 is N in both layouts, so each line starts with N and the row number.
    keys.TypeText("N" + CellText(row, 1));
    for (int c = 2; c < comment; ++c) {
      // A Tab goes out for every column even when its cell is empty, so the typed values stay in
      // step with the receiving program's columns.
      keys.PressKey(core::Key::Tab);
      const std::string cell = CellText(row, c);
      if (!cell.empty()) keys.TypeText(ColumnCaption(Columns()[static_cast<std::size_t>(c - 1)]) + cell);
    }
    keys.PressKey(core::Key::Tab);
    // The comment is typed without its caption; after each row the sink waits until its keys are
    // processed, and Ctrl+Enter follows the last row.
    keys.TypeText(CellText(row, comment));
    keys.PressKey(core::Key::Enter);
    keys.WaitUntilProcessed();
  }
  keys.PressKey(core::Key::CtrlEnter);
}

}  // namespace teska::cnc
