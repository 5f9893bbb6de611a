// The ASCII import into a CNC window: the letter-address rules, the carried
// program unit, comments, what a failed import leaves, and the round trip
// with the export, which then simulates and compiles.
#include "import/AsciiImport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>

#include "cell/ProjectFiles.h"
#include "cnc/CncProgramEditor.h"
#include "cnc/CncTransferArea.h"
#include "cnc/MillCompiler.h"
#include "cnc/MillSimulation.h"
#include "core/DeviceKinds.h"
#include "core/Progress.h"
#include "core/Workcell.h"
#include "import/ImportJob.h"
#include "session/DomainWindows.h"
#include "support/TempFolder.h"

namespace teska::imports {
namespace {

using testing::TempFolder;

class AsciiImportTest : public ::testing::Test {
 protected:
  // area is declared before mill, so it exists when the editor is built over it; the failed-import
  // test checks that area's blocks stay empty.
  AsciiImportTest() : folder("teska-ascii"), mill({&area}) {}

  // Each import overwrites the same part.txt, in binary mode so that "\r\n" and bare "\r" reach
  // the reader unchanged. The other four options are left empty.
  ImportOutcome Import(cnc::CncProgramEditor& window, const std::string& text) {
    const std::filesystem::path file = folder.File("part.txt");
    std::ofstream(file, std::ios::binary) << text;
    return ImportIntoWindow(window, {file.string(), {}, {}, {}, {}}, progress);
  }
  ImportOutcome Import(const std::string& text) { return Import(mill, text); }
  // Rows count from 1: row 1 is the unit move the import puts in front of the blocks.
  const cnc::CncBlock& Row(int r) const { return mill.Block(r); }

  TempFolder folder;
  cnc::CncTransferArea area;
  cnc::CncProgramEditor mill;
  core::RecordingProgress progress;
};

TEST_F(AsciiImportTest, ABlockBecomesAMoveAfterTheUnitMove) {
  const ImportOutcome out = Import("N10 G01 X10.00 Y5.00 F3\r\n");
  ASSERT_EQ(out.Outcome, ImportOutcome::Result::Done) << out.Message;
  EXPECT_EQ(progress.Title, "ASCII File Import");
  EXPECT_EQ(out.Report.Format, "ASCII");
  EXPECT_EQ(out.Report.Units, "assumed mm");
  ASSERT_EQ(mill.RowCount(), 3);
  EXPECT_EQ(Row(1).G, 71);
  EXPECT_EQ(mill.Comment(1), "Metric");
  EXPECT_EQ(Row(2).G, 1);
  // Ten millimetres gives 1333 counts and five gives 667, so one millimetre is about 133.3 counts.
  EXPECT_EQ(Row(2).X, 1333);
  EXPECT_EQ(Row(2).Y, 667);
  EXPECT_EQ(Row(2).F, 3);
  EXPECT_EQ(Row(2).S, -1);
  // The program ends with the move started at the end of the text: only the
  // program unit.
  cnc::CncBlock end;
  end.UnitScale = cnc::kMillimetreScale;
  EXPECT_EQ(Row(3), end);
  EXPECT_TRUE(mill.Modified());
  EXPECT_EQ(out.ProgramPath, folder.File("part.NCM").string());
}

TEST_F(AsciiImportTest, TheWordsOfTheTable) {
  const ImportOutcome out = Import(
      "N1 G01 X1.000 P7\n"
      "N2 G70 X1.000 T0.04\n"
      "N3 X1.000 F12 M\n"
      "N4 G71 X1 Y1\n"
      "Y2 X3 S5 D2\n"
      "N5 G00 XHome YHome Z0\n"
      "N6; Drill hole\n");
  ASSERT_EQ(out.Outcome, ImportOutcome::Result::Done) << out.Message;
  // N1 is row 2; row 1 is the unit move. P7 on this line is skipped and reported.
  EXPECT_EQ(Row(2).X, 133);
  // G70 makes its own block and the later ones inches.
  EXPECT_EQ(Row(3).G, 70);
  // In inches, X1.000 becomes 3387 counts, 25.4 times the 133 of one millimetre, and T0.04 becomes
  // 135.
  EXPECT_EQ(Row(3).X, 3387);
  EXPECT_EQ(Row(3).T, 135);
  EXPECT_EQ(Row(3).UnitScale, cnc::kInchScale);
  EXPECT_EQ(Row(4).X, 3387);
  EXPECT_EQ(Row(4).UnitScale, cnc::kInchScale);
  // A word not written stays empty: the G code is not carried over.
  EXPECT_EQ(Row(4).G, -1);
  // F12 in inches is stored as 9 and reported as an issue at place 3.
  EXPECT_EQ(Row(4).F, 9);
  EXPECT_EQ(Row(4).M, -1);
  // A line without "N" adds to the block before it.
  EXPECT_EQ(Row(5).X, 400);
  EXPECT_EQ(Row(5).Y, 267);
  EXPECT_EQ(Row(5).S, 5);
  EXPECT_EQ(Row(5).D, 2);
  EXPECT_EQ(Row(5).UnitScale, cnc::kMillimetreScale);
  EXPECT_EQ(Row(6).X, cnc::kHome);
  EXPECT_EQ(Row(6).Y, cnc::kHome);
  EXPECT_EQ(Row(6).Z, 0);
  EXPECT_EQ(mill.Comment(7), " Drill hole");
  EXPECT_EQ(out.Report.Units, "inch");
  // Six blocks were counted, N1 to N6; the line without "N" is not counted as its own block.
  EXPECT_EQ(out.Report.Converted.at("block"), 6);
  ASSERT_EQ(out.Report.Issues.size(), 2U);
  EXPECT_EQ(out.Report.Issues[0].Kind, "P");
  EXPECT_EQ(out.Report.Issues[0].Action, ImportReport::What::Skipped);
  EXPECT_EQ(out.Report.Issues[0].Places, std::vector<long long>{1});
  EXPECT_EQ(out.Report.Issues[1].Kind, "F");
  EXPECT_EQ(out.Report.Issues[1].Places, std::vector<long long>{3});
}

TEST_F(AsciiImportTest, CommentsEndAtEitherLineEnd) {
  // Each pass replaces the whole program, so every pass has four rows: the unit move, two blocks
  // and the end move.
  for (const std::string eol : {"\r\n", "\n", "\r"}) {
    ASSERT_EQ(Import("N1 G00 ;first" + eol + "N2 G01 X1 ;second" + eol).Outcome, ImportOutcome::Result::Done);
    ASSERT_EQ(mill.RowCount(), 4);
    EXPECT_EQ(mill.Comment(2), "first");
    EXPECT_EQ(Row(3).X, 133);
    EXPECT_EQ(mill.Comment(3), "second");
  }
}

TEST_F(AsciiImportTest, AFailedImportLeavesTheProgramAsItWas) {
  ASSERT_EQ(Import("N1 G01 X7\n").Outcome, ImportOutcome::Result::Done);
  const cnc::CncProgram before = mill.Program();
  struct Case {
    std::string Text;
    std::string Message;
  };
  // The explicit length keeps the zero byte and the two bytes after it in the last case; a plain
  // C-string constructor would stop at the zero.
  const Case cases[] = {
      {"N1 G01 X1\nN2 G01 X1.2.3\n", "Line 2: \"1.2.3\" is not a number"},
      {"N1 G01 X1\nN2 G99999\n", "Line 2: G99999 is beyond what a block holds"},
      {"N1 G01 X99999999\n", "Line 1: X99999999 is beyond what a block holds"},
      {std::string("N1 G00\nN2 \0\x01\x02", 13), "Line 2: the file is not text"},
  };
  for (const Case& c : cases) {
    const ImportOutcome out = Import(c.Text);
    EXPECT_EQ(out.Outcome, ImportOutcome::Result::Failed);
    EXPECT_EQ(out.Message, c.Message);
    EXPECT_EQ(mill.Program(), before);
    // The transfer area is still empty after each failure.
    EXPECT_TRUE(area.Blocks.empty());
  }
  const ImportOutcome missing =
      ImportIntoWindow(mill, {folder.File("none.txt").string(), {}, {}, {}, {}}, progress);
  EXPECT_EQ(missing.Outcome, ImportOutcome::Result::Unreadable);
  const ImportOutcome folderItself =
      ImportIntoWindow(mill, {folder.Path().string(), {}, {}, {}, {}}, progress);
  EXPECT_EQ(folderItself.Outcome, ImportOutcome::Result::Unreadable);
  EXPECT_EQ(mill.Program(), before);
  // Text of no known format is refused before anything changes.
  EXPECT_EQ(Import("hello\n").Message, "Unknown format");
  EXPECT_EQ(mill.Program(), before);
}

TEST_F(AsciiImportTest, TextWithoutBlocksGivesANewProgram) {
  // The reader on its own: an empty text gives the unit move and the end move.
  cnc::CncTransferArea own;
  core::NullProgress none;
  // The reader is driven here without a window: Start and Finish surround ReadAscii, and the
  // blocks land in a local transfer area.
  ImportPipeline pipeline(Machine::Mill, own, none);
  pipeline.Start(kAsciiTitle, "empty.txt", false);
  std::string message;
  ASSERT_TRUE(ReadAscii("", pipeline, Machine::Mill, message));
  ASSERT_TRUE(pipeline.Finish());
  ASSERT_EQ(own.Blocks.size(), 2U);
  EXPECT_EQ(own.Blocks[0].G, 71);
  EXPECT_EQ(own.Blocks[1].G, -1);
  // Through the window: the settings and pens of a new program replace the
  // window's own.
  mill.EnterCell(1, 3, "50");
  cnc::CncProgram changed = mill.Program();
  changed.Settings.BlankX = 100;
  changed.Pens.resize(3);
  mill.SetProgram(changed);
  ASSERT_EQ(Import("N1 G00 ;nothing else\n").Outcome, ImportOutcome::Result::Done);
  // After the import, the settings and pens are the mill defaults, not the changed values set
  // above.
  EXPECT_EQ(mill.Program().Settings, cnc::DefaultSettings(core::kind::kQuarnMill));
  EXPECT_EQ(mill.Program().Pens, cnc::DefaultPens(core::kind::kQuarnMill));
  EXPECT_EQ(Row(1).G, 71);
  EXPECT_EQ(mill.Comment(2), "nothing else");
}

// The demonstration plate (outline, a round pocket of four arcs, holes and
// engraving) exported and imported again.
class AsciiRoundTripTest : public AsciiImportTest {
 protected:
  void SetUp() override {
    core::HeadlessPrompts prompts(std::cerr);
    core::Workcell cell({.prompts = &prompts}, session::DomainWindowFactory());
    cell::ProjectFiles files(cell);
    ASSERT_TRUE(files.ReadFile(std::string(TESKA_SOURCE_DIR) + "/data/demo/Plate.ncm"));
    const auto* editor = dynamic_cast<const cnc::CncProgramEditor*>(cell.DeviceWindow(0));
    ASSERT_NE(editor, nullptr);
    original = editor->Program();
    exported = editor->ExportText();
  }

  cnc::CncProgram original;
  std::string exported;
};

TEST_F(AsciiRoundTripTest, TheExportImportsBackToItsBlocks) {
  const ImportOutcome out = Import(exported);
  ASSERT_EQ(out.Outcome, ImportOutcome::Result::Done) << out.Message;
  EXPECT_TRUE(out.Report.Issues.empty());
  const cnc::CncProgram& imported = mill.Program();
  // The unit move first; the last block holds no coordinates, so the end
  // move repeats it and is not added.
  ASSERT_EQ(original.Blocks.back().X, -1);
  ASSERT_EQ(imported.Blocks.size(), original.Blocks.size() + 1);
  EXPECT_EQ(imported.Blocks.front().G, 71);
  for (std::size_t r = 0; r < original.Blocks.size(); ++r) {
    cnc::CncBlock want = original.Blocks[r];
    cnc::CncBlock got = imported.Blocks[r + 1];
    // Comment indices may differ between the programs, so the comment texts are compared and the
    // indices are then zeroed.
    EXPECT_EQ(imported.CommentOf(got), original.CommentOf(want)) << "row " << r + 1;
    want.CommentIndex = got.CommentIndex = 0;
    // The pen is not written; every length is shown to 0.01 mm.
    want.PenIndex = got.PenIndex = -1;
    for (auto field : {&cnc::CncBlock::X, &cnc::CncBlock::Y, &cnc::CncBlock::Z, &cnc::CncBlock::I,
                       &cnc::CncBlock::J, &cnc::CncBlock::T}) {
      // The export writes lengths to 0.01 mm, so a difference of one count is allowed; the value
      // is then copied across so the equality check below covers only the other fields.
      EXPECT_NEAR(got.*field, want.*field, 1) << "row " << r + 1;
      got.*field = want.*field;
    }
    EXPECT_EQ(got, want) << "row " << r + 1;
  }
}

TEST_F(AsciiRoundTripTest, TheImportedArcsSimulateAndCompileAndOnlyInTheirOwnTurn) {
  ASSERT_EQ(Import(exported).Outcome, ImportOutcome::Result::Done);
  const std::filesystem::path fonts = std::string(TESKA_SOURCE_DIR) + "/data";
  {
    cnc::MillSimulation simulation(mill.Program(), {.FontFolder = fonts, .KeepSegments = false});
    EXPECT_TRUE(simulation.Run()) << simulation.Failure();
    const cnc::MillCompileResult compiled = cnc::CompileMill(mill.Program(), {.FontFolder = fonts});
    EXPECT_TRUE(compiled.Ok) << compiled.Failure;
  }
  // The same arcs turned the other way do not resolve.
  std::string turned = exported;
  // Each "G02" becomes "G03" in place, so the next search starts at the same spot without finding
  // it again.
  for (std::size_t at = turned.find("G02"); at != std::string::npos; at = turned.find("G02", at))
    turned[at + 2] = '3';
  ASSERT_EQ(Import(turned).Outcome, ImportOutcome::Result::Done);
  cnc::MillSimulation simulation(mill.Program(), {.FontFolder = fonts, .KeepSegments = false});
  EXPECT_FALSE(simulation.Run());
  EXPECT_EQ(simulation.Failure(), "Not Possible to draw arc");
}

TEST(AsciiLatheTest, ALatheProgramComesBackWithHomeAndItsToolNumber) {
  TempFolder folder("teska-ascii-lathe");
  core::HeadlessPrompts prompts(std::cerr);
  core::Workcell cell({.prompts = &prompts}, session::DomainWindowFactory());
  // A new cell is created with address 0 pending, so the installed lathe's window is device window
  // 0.
  cell.OperatingLevel = 1;
  cell.NewCell();
  cell.PendingAddress = 0;
  int entry = -1;
  ASSERT_TRUE(cell.InstallDevice(core::kind::kQuarnLathe, entry));
  auto& lathe = dynamic_cast<cnc::CncProgramEditor&>(*cell.DeviceWindow(0));
  ASSERT_TRUE(lathe.IsLathe());
  lathe.InsertAfterCurrent();
  // Program row 2 is the second block, so it is original.Blocks[1]; after the import it is row 3,
  // behind the unit move.
  lathe.EnterCell(2, 2, "1");
  lathe.EnterCell(2, 3, "12.5");
  lathe.EnterCell(2, 4, "-20");
  lathe.EnterCell(2, 9, "3");
  const cnc::CncProgram original = lathe.Program();
  const std::filesystem::path file = folder.File("turn.txt");
  std::ofstream(file, std::ios::binary) << lathe.ExportText();
  core::NullProgress progress;
  const ImportOutcome out = ImportIntoWindow(lathe, {file.string(), {}, {}, {}, {}}, progress);
  ASSERT_EQ(out.Outcome, ImportOutcome::Result::Done) << out.Message;
  EXPECT_EQ(out.ProgramPath, folder.File("turn.NCL").string());
  // The four rows are the unit move, the two original blocks and the end move.
  ASSERT_EQ(lathe.RowCount(), 4);
  EXPECT_EQ(lathe.Block(2), original.Blocks[0]);
  EXPECT_EQ(lathe.Block(3), original.Blocks[1]);
  EXPECT_EQ(lathe.Block(3).T, 3);
}

}  // namespace
}  // namespace teska::imports
