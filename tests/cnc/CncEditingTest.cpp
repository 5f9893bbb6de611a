/*
 * Tests CncProgramEditor on mill and lathe programs: the default row, how typed cells are parsed,
 * clamped, scaled by the row's unit and shown, locale independence, comments and the edit lock. It
 * also covers row deletion, cut and paste through a clipboard shared by all editors, the Paste,
 * Copy, Get and append commands that go through a CncTransferArea, undo and redo limits,
 * fixed-column text export, printing and typed listings. The fixture registers the editor windows
 * with its transfer area and builds a Workcell from that factory. Install then fetches the editor
 * that installing a machine creates, through the device's TableIndex into CncWindows.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "cnc/CncGrid.h"
#include "cnc/CncProgramEditor.h"
#include "cnc/CncTransferArea.h"
#include "core/BinaryIo.h"
#include "core/Cp1252.h"
#include "core/KeystrokeSink.h"
#include "core/Numbers.h"
#include "core/Printer.h"
#include "core/Workcell.h"
#include "support/ScriptedPrompts.h"
#include "support/TempFolder.h"

using namespace teska;
using namespace teska::cnc;

namespace {

// Mill columns: N G X Y Z I J F S T D M ;   Lathe: N G X Z I K F S T D M ;
constexpr int kG = 2, kX = 3, kMillY = 4, kMillT = 10, kMillM = 12, kMillComment = 13;
// Column numbers are 1-based and follow the layouts above. Column 1 is N on both machines, and the
// last column is the comment.
constexpr int kLatheZ = 4, kLatheT = 9;

class CncEditingTest : public ::testing::Test {
 protected:
  // m_area is declared before m_cell, so it is built before the factory made here hands its
  // address to the registered windows.
  CncEditingTest() : m_cell({}, Factory()) {}

  core::WindowFactory Factory() {
    core::WindowFactory factory;
    RegisterWindows(factory, {&m_area, nullptr, nullptr});
    return factory;
  }
  // The install must succeed. dynamic_cast on a reference throws std::bad_cast if the window in
  // that slot is not a CncProgramEditor.
  CncProgramEditor& Install(std::int16_t kind) {
    int entry = -1;
    EXPECT_TRUE(m_cell.InstallDevice(kind, entry));
    const auto slot = static_cast<std::size_t>(m_cell.Devices[static_cast<std::size_t>(entry)].TableIndex);
    return dynamic_cast<CncProgramEditor&>(*m_cell.CncWindows.at(slot));
  }
  std::vector<std::string> Row(const CncProgramEditor& e, int row) {
    std::vector<std::string> cells;
    for (int c = 1; c <= e.ColumnCount(); ++c) cells.push_back(e.CellText(row, c));
    return cells;
  }
  // A program of rows whose G codes are 1..n and comments "c1".."cn".
  void Fill(CncProgramEditor& e, int n) {
    for (int i = 1; i <= n; ++i) {
      if (i > 1) e.InsertAfterCurrent();
      e.EnterCell(i, kG, std::to_string(i));
      e.EnterCell(i, e.ColumnCount(), " c" + std::to_string(i) + " ");
    }
  }
  std::vector<std::string> Comments(const CncProgramEditor& e) {
    std::vector<std::string> out;
    for (int r = 1; r <= e.RowCount(); ++r) out.push_back(e.Comment(r));
    return out;
  }

  CncTransferArea m_area;
  core::Workcell m_cell;
};

// A new mill row leaves X to J empty. A lathe row starts with X and Z at Home. The columns also
// give their captions, ";" for the comment and K for the lathe's sixth column.
TEST_F(CncEditingTest, NewProgramsShowTheirDefaultRow) {
  CncProgramEditor& mill = Install(core::kind::kQuarnMill);
  EXPECT_EQ(Row(mill, 1),
            (std::vector<std::string>{"1", "", "", "", "", "", "", "6", "8", "1.00", "1", "", ""}));
  CncProgramEditor& lathe = Install(core::kind::kQuarnLathe);
  EXPECT_EQ(Row(lathe, 1),
            (std::vector<std::string>{"1", "", "Home", "Home", "", "", "6", "8", "1", "1", "", ""}));
  EXPECT_EQ(ColumnCaption(mill.Columns()[kMillComment - 1]), ";");
  EXPECT_EQ(ColumnCaption(lathe.Columns()[5]), "K");
}

// Lengths are stored as 16-bit counts scaled by the row's unit. 1.5 mm is stored as 200, about
// 133.3 per mm. Under G70 those 200 counts show as 0.06 in, and 1 in is stored as 25.4 × 133.3 ≈
// 3387.
TEST_F(CncEditingTest, CellEntryScalesByTheBlocksUnit) {
  CncProgramEditor& e = Install(core::kind::kQuarnMill);
  e.InsertAfterCurrent();  // row 2
  e.EnterCell(2, kX, "1.5");
  EXPECT_EQ(e.Block(2).X, 200);
  EXPECT_EQ(e.CellText(2, kX), "1.50");
  // EnterCell returns false for an ordinary cell. Only the unit change below returns true, meaning
  // every row must be redrawn.
  EXPECT_FALSE(e.EnterCell(2, kMillY, "2"));
  EXPECT_TRUE(e.EnterCell(1, kG, "70"));  // inches from row 1 on: the whole grid redraws
  EXPECT_EQ(e.CellText(1, kG), "70");
  EXPECT_EQ(e.CellText(2, kX), "0.06");
  e.EnterCell(2, kX, "1");
  EXPECT_EQ(e.Block(2).X, 3387);
  EXPECT_TRUE(e.EnterCell(1, kG, "1"));  // no longer G70: back to millimetres
  EXPECT_FLOAT_EQ(e.Block(2).UnitScale, kMillimetreScale);
  EXPECT_TRUE(e.Modified());

  struct Case {
    int Column;
    const char* Text;
    std::int16_t CncBlock::*Field;
    std::int16_t Stored;
    const char* Shown;
  };
  // T is clamped to 0.075–8 mm, X saturates at the 16-bit limits (32767 shows as 245.75), G rounds
  // half to even, and text that is not a number stores -1, which shows as an empty cell.
  const Case cases[] = {
      {kMillT, "20", &CncBlock::T, 1066, "8.00"},    // a tool is at most 8 mm
      {kMillT, "0.01", &CncBlock::T, 10, "0.08"},    // and at least 0.075 mm
      {kMillT, "x", &CncBlock::T, -1, ""},           // non-numeric empties the field
      {kX, "99999", &CncBlock::X, 32767, "245.75"},  // clamped to 16 bits
      {kX, "-99999", &CncBlock::X, -32768, "-245.76"},
      {kX, "home", &CncBlock::X, -1, ""},  // the mill has no Home entry
      {kG, "2.5", &CncBlock::G, 2, "02"},  // halves to even
      {kG, "G1", &CncBlock::G, -1, ""},
      {kMillM, "3", &CncBlock::M, 3, "03"},
  };
  for (const Case& c : cases) {
    e.EnterCell(2, c.Column, c.Text);
    // A pointer to member picks the CncBlock field each case checks.
    EXPECT_EQ(e.Block(2).*c.Field, c.Stored) << c.Text;
    EXPECT_EQ(e.CellText(2, c.Column), c.Shown) << c.Text;
  }
}

// A desktop in German or French sets a decimal comma for the C library; the
// grid still reads and shows "." (and nothing on the way throws).
TEST_F(CncEditingTest, NumbersKeepTheirPointUnderADecimalCommaLocale) {
  // Points the C library at the test's own locale files. The test skips when the German locale
  // cannot be loaded.
  setenv("LOCPATH", TESKA_TEST_LOCALES, 1);
  const std::string before = std::setlocale(LC_NUMERIC, nullptr);
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) {
    unsetenv("LOCPATH");
    GTEST_SKIP() << "no de_DE locale to test with";
  }
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  CncProgramEditor& e = Install(core::kind::kQuarnMill);
  e.InsertAfterCurrent();
  e.EnterCell(2, kX, "1.5");
  const std::int16_t stored = e.Block(2).X;
  const std::string shown = e.CellText(2, kX);
  const std::string tool = e.CellText(1, kMillT);
  const std::string exported = e.ExportText();
  const std::string general = core::Str(2.5);
  // The results are kept in locals and the locale is put back before any EXPECT, so a failure
  // cannot leave later tests under a decimal comma.
  std::setlocale(LC_NUMERIC, before.c_str());
  unsetenv("LOCPATH");
  EXPECT_EQ(stored, 200);
  EXPECT_EQ(shown, "1.50");
  EXPECT_EQ(tool, "1.00");
  EXPECT_NE(exported.find("X1.50"), std::string::npos) << exported;
  // core::Str keeps a leading space in front of a positive number.
  EXPECT_EQ(general, " 2.5");
}

// A block with a scale that is neither unit gets the millimetre scale back on its next entry, even
// when the entry itself is rejected.
TEST_F(CncEditingTest, LatheEntryTakesHomeAndRepairsAStrayScale) {
  CncProgramEditor& e = Install(core::kind::kQuarnLathe);
  CncProgram p = e.Program();
  p.Blocks[0].UnitScale = 0.5F;
  e.SetProgram(p);
  e.EnterCell(1, kX, "abc");
  EXPECT_EQ(e.Block(1).X, -1);
  EXPECT_FLOAT_EQ(e.Block(1).UnitScale, kMillimetreScale);
  // Leading spaces are ignored, and "h" is enough to enter Home.
  e.EnterCell(1, kX, " h");
  EXPECT_EQ(e.CellText(1, kX), "Home");
  e.EnterCell(1, kLatheZ, "-2.25");
  EXPECT_EQ(e.CellText(1, kLatheZ), "-2.25");
  e.EnterCell(1, kLatheT, "3");  // a tool number, not a length
  EXPECT_EQ(e.Block(1).T, 3);
  e.EnterCell(1, kG, "65");
  // After G65 the X cell holds the call's parameter and shows as a whole number, not a length.
  e.EnterCell(1, kX, "4");  // the parameter of a call shows whole
  EXPECT_EQ(e.CellText(1, kX), "4");
}

TEST_F(CncEditingTest, CommentsAndEditLock) {
  CncProgramEditor& e = Install(core::kind::kQuarnMill);
  e.EnterCell(1, kMillComment, "  rough  ");
  e.EnterCell(1, kMillComment, "finish");
  EXPECT_EQ(e.Comment(1), "finish");
  // Two entries: the second comment replaced the first in place. The other entry is the empty
  // comment at index 0, which blocks use to mean they have no comment.
  EXPECT_EQ(e.Program().Comments.size(), 2u);  // overwritten, not appended
  e.EditLock = true;
  // While EditLock is set EnterCell refuses the edit and the block keeps its empty G of -1.
  EXPECT_FALSE(e.EnterCell(1, kG, "1"));
  EXPECT_EQ(e.Block(1).G, -1);
}

// Removing every row leaves one fresh NewProgramBlock instead of an empty program, and the program
// Settings survive both Delete and Cut.
TEST_F(CncEditingTest, DeletingOrCuttingEveryRowLeavesANewRowAndKeepsTheSettings) {
  CncProgramEditor& e = Install(core::kind::kQuarnMill);
  CncProgram p = e.Program();
  p.Settings.BlankX = 1234;
  e.SetProgram(p);
  e.EnterCell(1, kX, "5");
  e.Delete();
  EXPECT_EQ(e.RowCount(), 1);
  EXPECT_EQ(e.Block(1), NewProgramBlock(core::kind::kQuarnMill));
  EXPECT_EQ(e.Program().Settings.BlankX, 1234);

  Fill(e, 3);
  for (int r = 1; r <= 3; ++r) e.SetSelected(r, true);
  e.Cut();
  EXPECT_EQ(e.RowCount(), 1);
  EXPECT_EQ(e.Block(1), NewProgramBlock(core::kind::kQuarnMill));
  EXPECT_TRUE(e.ClipboardHasBlocks());
  EXPECT_EQ(e.Program().Settings.BlankX, 1234);
}

// Cut removes only the selected rows and keeps each row's comment with it. It moves the cursor to
// row 2 and clears the selection.
TEST_F(CncEditingTest, CutAndPasteMoveSelectedRowsWithTheirComments) {
  CncProgramEditor& e = Install(core::kind::kQuarnMill);
  Fill(e, 5);
  e.SetSelected(2, true);
  e.SetSelected(4, true);
  e.SetCurrentRow(5);
  e.Cut();
  EXPECT_EQ(Comments(e), (std::vector<std::string>{"c1", "c3", "c5"}));
  EXPECT_EQ(e.CurrentRow(), 2);
  EXPECT_FALSE(e.HasSelection());

  e.SetSelected(3, true);  // Paste clears the selection
  e.SetCurrentRow(1);
  // The cut rows go in above the current row 1, in their original order, and the cursor ends on
  // row 2.
  e.Paste();
  EXPECT_EQ(Comments(e), (std::vector<std::string>{"c2", "c4", "c1", "c3", "c5"}));
  EXPECT_EQ(e.CurrentRow(), 2);
  EXPECT_FALSE(e.HasSelection());

  // The clipboard is shared: another window pastes the same blocks.
  CncProgramEditor& other = Install(core::kind::kQuarnMill);
  EXPECT_TRUE(other.ClipboardHasBlocks());
  other.Paste();
  // The second editor's new program has one row with no comment, and the pasted rows go above it.
  EXPECT_EQ(Comments(other), (std::vector<std::string>{"c2", "c4", ""}));

  // Copy leaves the program alone; a cut past the end puts the cursor on the last row.
  e.SetSelected(5, true);
  e.Copy();
  EXPECT_EQ(e.RowCount(), 5);
  e.Cut();
  // Cutting the last of five rows leaves four, so the cursor moves to the new last row.
  EXPECT_EQ(e.CurrentRow(), 4);
  e.Paste();
  EXPECT_EQ(e.Comment(e.CurrentRow()), "c5");
}

// A G70 block rescales the rows after it. Cutting it returns row 2 to millimetres, and pasting it
// back above switches that row to inches again.
TEST_F(CncEditingTest, PastedG70SwitchesTheRowsBelowToInches) {
  CncProgramEditor& e = Install(core::kind::kQuarnMill);
  Fill(e, 2);
  e.EnterCell(1, kG, "70");
  e.SetSelected(1, true);
  e.Cut();
  EXPECT_FLOAT_EQ(e.Block(1).UnitScale, kMillimetreScale);
  e.SetCurrentRow(1);
  e.Paste();
  EXPECT_FLOAT_EQ(e.Block(2).UnitScale, kInchScale);
}

TEST_F(CncEditingTest, PasteCommandNumbersACallAndEndsTheProgram) {
  CncProgramEditor& e = Install(core::kind::kQuarnMill);
  Fill(e, 3);
  e.EnterCell(2, kG, "28");
  e.EnterCell(3, kG, "28");
  CncBlock call = EmptyBlock();
  call.G = 65;
  // The transfer area holds one G65 call whose comment sits at index 1, with index 0 left as the
  // empty comment.
  m_area.Blocks = {call};
  m_area.Comments = {"", "call"};
  m_area.Blocks[0].CommentIndex = 1;
  e.SetCurrentRow(1);
  e.RunCommand("Paste");
  ASSERT_EQ(e.RowCount(), 5);
  EXPECT_EQ(e.CellText(1, kX), "3");
  EXPECT_EQ(e.Comment(1), "call");
  // The program had no end block, so Paste added an M02 row after the others, which gives five
  // rows.
  EXPECT_EQ(e.Block(5).M, 2);
  EXPECT_EQ(e.CurrentRow(), 2);
  EXPECT_TRUE(e.Modified());
  // With an end block already present, the second Paste adds only the call. "append" puts it after
  // the last row, as row 7.
  e.RunCommand("Paste");  // an end block exists now
  EXPECT_EQ(e.RowCount(), 6);
  e.RunCommand("append");
  EXPECT_EQ(e.Comment(7), "call");
}

// Copy stores only the comments that are not empty in the transfer area, plus the empty one at
// index 0. Get still returns each comment to its row, and the blank row 2 stays blank.
TEST_F(CncEditingTest, CopyAndGetCarryAProgramBetweenWindows) {
  CncProgramEditor& from = Install(core::kind::kQuarnLathe);
  Fill(from, 3);
  from.EnterCell(2, from.ColumnCount(), "");
  CncProgram p = from.Program();
  p.Settings.StockRadius() = 1500;
  from.SetProgram(p);
  from.RunCommand("Copy");
  EXPECT_EQ(m_area.Settings.StockRadius, 1500);
  EXPECT_EQ(m_area.Comments, (std::vector<std::string>{"", "c1", "c3"}));

  CncProgramEditor& to = Install(core::kind::kQuarnLathe);
  to.RunCommand("Get");
  EXPECT_EQ(to.RowCount(), 3);
  EXPECT_EQ(Comments(to), (std::vector<std::string>{"c1", "", "c3"}));
  EXPECT_EQ(to.Program().Settings.StockRadius(), 1500);
  EXPECT_TRUE(to.Modified());
  // Get is one undoable step. Undo brings back the new program's single row.
  to.Undo();
  EXPECT_EQ(to.RowCount(), 1);
}

TEST_F(CncEditingTest, UndoAndRedoWalkEveryEditBackAndForth) {
  CncProgramEditor& e = Install(core::kind::kQuarnMill);
  EXPECT_FALSE(e.CanUndo());
  // An undone cut selects its rows again; the comparison leaves the marks out.
  const auto unmarked = [](std::vector<CncBlock> blocks) {
    for (CncBlock& b : blocks) b.Selected = 0;
    return blocks;
  };
  // states[i] is the program after i edits, with states[0] the untouched new program.
  std::vector<CncProgram> states{e.Program()};
  const auto step = [&](auto edit) {
    edit();
    states.push_back(e.Program());
  };
  step([&] { e.EnterCell(1, kX, "2"); });
  step([&] { e.InsertAfterCurrent(); });
  step([&] { e.EnterCell(2, kMillComment, "two"); });
  step([&] { e.EnterCell(1, kG, "70"); });
  step([&] { e.Insert(); });
  step([&] {
    e.SetSelected(1, true);
    e.SetSelected(3, true);
    e.Cut();
  });
  step([&] { e.Paste(); });
  step([&] { e.Delete(); });
  step([&] { e.ClearProgram(); });
  // Undo walks back through every state to the first, then CanUndo turns false. Comments are
  // checked on row 1 through each state's own CommentOf.
  for (std::size_t i = states.size() - 1; i > 0; --i) {
    ASSERT_TRUE(e.CanUndo());
    e.Undo();
    EXPECT_EQ(unmarked(e.Program().Blocks), unmarked(states[i - 1].Blocks)) << i;
    EXPECT_EQ(e.Comment(1), states[i - 1].CommentOf(states[i - 1].Blocks[0])) << i;
  }
  EXPECT_FALSE(e.CanUndo());
  for (std::size_t i = 1; i < states.size(); ++i) {
    e.Redo();
    EXPECT_EQ(unmarked(e.Program().Blocks), unmarked(states[i].Blocks)) << i;
  }
  EXPECT_FALSE(e.CanRedo());
  e.Undo();
  e.EnterCell(1, kG, "1");  // a new edit forgets what could be redone
  EXPECT_FALSE(e.CanRedo());

  // Loading a program starts a new history; the history is kept to its depth.
  e.SetProgram(CncProgram::New(core::kind::kQuarnMill));
  EXPECT_FALSE(e.CanUndo());
  // kUndoDepth + 5 edits, of which only the last kUndoDepth can be undone. That stops at the state
  // after edit 4, which the G column shows as "04".
  for (std::size_t i = 0; i < kUndoDepth + 5; ++i) e.EnterCell(1, kG, std::to_string(i));
  std::size_t undone = 0;
  while (e.CanUndo()) {
    e.Undo();
    ++undone;
  }
  EXPECT_EQ(undone, kUndoDepth);
  EXPECT_EQ(e.CellText(1, kG), "04");

  // A large program keeps fewer steps, but always the last one.
  CncProgram big = CncProgram::New(core::kind::kQuarnMill);
  // Each snapshot of this program takes more than a third of kUndoBytes, so of the five edits only
  // two can be undone.
  big.Blocks.resize(kUndoBytes / sizeof(CncBlock) / 3 + 1);
  e.SetProgram(big);
  for (int i = 0; i < 5; ++i) e.EnterCell(1, kG, std::to_string(i));
  undone = 0;
  while (e.CanUndo()) {
    e.Undo();
    ++undone;
  }
  EXPECT_EQ(undone, 2u);
}

TEST_F(CncEditingTest, ExportPutsEachCellAtItsColumn) {
  CncProgramEditor& mill = Install(core::kind::kQuarnMill);
  mill.EnterCell(1, kMillComment, "start");
  mill.InsertAfterCurrent();
  mill.EnterCell(2, kG, "1");
  mill.EnterCell(2, kX, "-123.45");
  mill.EnterCell(2, kMillY, "1");
  // Each field starts at its own column and rows end in CRLF. On row 1 the first 58 characters are
  // N1 and spaces, which puts F at column 59.
  EXPECT_EQ(mill.ExportText(), "N1" + std::string(56, ' ') + "F6  S8 T1.00  D1" + std::string(9, ' ') +
                                   ";start\r\nN2      G01   X-123.45 Y1.00\r\n");

  // A field that runs past the next column's start pushes that column to a new line.
  mill.EnterCell(1, 8, "12345");
  EXPECT_EQ(mill.ExportText().substr(0, mill.ExportText().find("N2")),
            "N1" + std::string(56, ' ') + "F12345\r\n" + std::string(62, ' ') + "S8 T1.00  D1" +
                std::string(9, ' ') + ";start\r\n");
}

TEST_F(CncEditingTest, ExportAsksForTheFileAndWritesTheText) {
  CncProgramEditor& e = Install(core::kind::kQuarnMill);
  e.EnterCell(1, kMillComment, "Fr\xC3\xA4se");  // UTF-8 in memory, the code page in the file
  teska::testing::TempFolder dir;
  const auto path = dir.File("part.txt");
  teska::testing::ScriptedPrompts prompts;
  // The first answer cancels the prompt, so ExportToFile returns false and creates no file. The
  // second gives the path.
  prompts.ExpectInput("ASCII File Export For QUARN MILL", std::nullopt)
      .ExpectInput("ASCII File Export For QUARN MILL", path.string());
  EXPECT_FALSE(e.ExportToFile(prompts));
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(e.ExportToFile(prompts));
  EXPECT_TRUE(prompts.Done());
  const core::Bytes bytes = core::ReadWholeFile(path);
  const std::string text(bytes.begin(), bytes.end());
  // The file holds the export text converted from UTF-8 to code page 1252, so ä is the single byte
  // E4.
  EXPECT_EQ(text, core::Utf8ToCp1252(e.ExportText()));
  EXPECT_NE(text.find(";Fr\xE4se\r\n"), std::string::npos);

  // The window command writes the same text into the file open for it.
  core::BinaryWriter out;
  // The "export" command writes to the writer open in m_cell.File. The file is reset straight
  // after, so it never points at the local writer once the test ends.
  m_cell.File = {nullptr, &out, "x.txt", core::kFileVersion};
  e.RunCommand("export");
  m_cell.File = {};
  EXPECT_EQ(std::string(out.Data().begin(), out.Data().end()), text);
}

// Records printed text line by line. Print pads the current line with spaces to the 1-based column
// and wraps bold text in asterisks.
struct RecordedPrinter : core::Printer {
  std::vector<std::string> Lines{""};
  bool IsBold = false;
  void Print(int column, std::string_view text) override {
    std::string& line = Lines.back();
    if (line.size() < static_cast<std::size_t>(column - 1))
      line.resize(static_cast<std::size_t>(column - 1), ' ');
    line += IsBold ? "*" + std::string(text) + "*" : std::string(text);
  }
  void EndLine() override { Lines.emplace_back(); }
  void SetBold(bool on) override { IsBold = on; }
  bool Bold() const override { return IsBold; }
  void SetUnderline(bool) override {}
  void NewPage() override {}
  void EndJob() override {}
};

TEST_F(CncEditingTest, PrintShiftsTheColumnsByTheMargin) {
  CncProgramEditor& e = Install(core::kind::kQuarnLathe);
  m_cell.PrinterIndent = 3;
  m_cell.CncMachines.at(static_cast<std::size_t>(e.Slot())).FileName = "/p/a.ncl";
  e.EnterCell(1, e.ColumnCount(), "end");
  RecordedPrinter printer;
  e.Print(printer);
  // The lines are the initial empty line, the bold machine name with the file, a third line, the
  // first row, and the empty line after the last EndLine.
  ASSERT_EQ(printer.Lines.size(), 5u);
  EXPECT_EQ(printer.Lines[0], "");
  EXPECT_EQ(printer.Lines[1], "  *QUARN LATHE* /p/a.ncl");
  // PrinterIndent 3 shifts every column right: N1 starts at column 4, and the comment at column
  // 91.
  EXPECT_EQ(printer.Lines[3].substr(0, 31), "   N1            XHome     ZHom");
  EXPECT_EQ(printer.Lines[3].substr(90), "end");
}

// Keeps text as typed and writes keys in braces, Tab and Enter by name and any other key as
// "^{Enter}".
struct RecordedKeys : core::KeystrokeSink {
  std::string Typed;
  void TypeText(std::string_view text) override { Typed += text; }
  void PressKey(core::Key key) override {
    Typed += key == core::Key::Tab ? "{Tab}" : key == core::Key::Enter ? "{Enter}" : "^{Enter}";
  }
};

TEST_F(CncEditingTest, TypedCopyIsLiteralTextAndKeys) {
  CncProgramEditor& e = Install(core::kind::kQuarnLathe);
  m_cell.CncMachines.at(static_cast<std::size_t>(e.Slot())).FileName = "/p/a.ncl";
  e.EnterCell(1, e.ColumnCount(), "{Enter}+x");
  RecordedKeys keys;
  e.TypeListing(keys);
  // The header and then each row are typed with Tab between cells, so empty cells give repeated
  // tabs and each line ends with Enter. The comment "{Enter}+x" reaches TypeText as literal text,
  // and the listing closes with ^{Enter}.
  EXPECT_EQ(
      keys.Typed,
      "QUARN LATHE /p/a.ncl{Enter}N1{Tab}{Tab}XHome{Tab}ZHome{Tab}{Tab}{Tab}F6{Tab}S8{Tab}T1{Tab}D1{Tab}{Tab}"
      "{Enter}+x{Enter}^{Enter}");
}

}  // namespace
