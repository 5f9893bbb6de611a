/*
 * Drives the subroutine editor of a workcell through key presses, commands and its line-editing
 * calls, with every outside service replaced by a recorder. A printer logs printed pieces, a
 * keystroke sink logs typed text and keys, prompts follow a script, and the entry dialog records
 * which statement opened and fills its boxes from the test's own list. The fixture builds a
 * workcell holding only Main and clears its modified flag, so each test can see whether an edit
 * set it. The tests cover abbreviation typing, accepting and cancelling entries, undo and redo,
 * the edit lock, automatic line numbers, adding and removing subroutines, listings, and the copy,
 * save and load commands.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/BinaryIo.h"
#include "core/DeviceKinds.h"
#include "core/IniFile.h"
#include "core/KeystrokeSink.h"
#include "core/Printer.h"
#include "core/Workcell.h"
#include "language/RunTimeLines.h"
#include "language/StatementEntry.h"
#include "language/SubroutineEditor.h"
#include "language/SubroutineOperations.h"
#include "support/ScriptedPrompts.h"
#include "support/TempFolder.h"

using namespace teska;
using namespace teska::language;
using teska::testing::ScriptedPrompts;

namespace {

// Records what was printed as lines of "column:text" pieces; "*" marks bold
// underline.
class RecordingPrinter : public core::Printer {
 public:
  // Joins the pieces of one printed line with single spaces, each prefixed by its column and by a
  // star while underline is on; for example, column 5 underlined "Main" gives "5:*Main". Bold is
  // kept only as state and never appears in the text.
  void Print(int column, std::string_view text) override {
    m_line += (m_line.empty() ? "" : " ") + std::to_string(column) + ":" + (m_underline ? "*" : "") +
              std::string(text);
  }
  // An EndLine with no Print before it stores an empty string, which is where the four leading
  // blank lines of the listing expectation come from.
  void EndLine() override {
    Lines.push_back(m_line);
    m_line.clear();
  }
  void SetBold(bool on) override { m_bold = on; }
  // Returns the stored state, so the listing test can check that the printer's bold setting is put
  // back after the heading.
  bool Bold() const override { return m_bold; }
  void SetUnderline(bool on) override { m_underline = on; }
  void NewPage() override {}
  void EndJob() override {}
  std::vector<std::string> Lines;

 private:
  std::string m_line;
  bool m_bold = false;
  bool m_underline = false;
};

class RecordingKeys : public core::KeystrokeSink {
 public:
  // Brackets typed text so that text and keys can be told apart in one string; any key other than
  // Tab and Enter is logged as Ctrl+Enter.
  void TypeText(std::string_view text) override { Sequence += "[" + std::string(text) + "]"; }
  void PressKey(core::Key key) override {
    Sequence += key == core::Key::Tab ? "<Tab>" : key == core::Key::Enter ? "<Enter>" : "<Ctrl+Enter>";
  }
  std::string Sequence;
};

// The third value is false, so this is an ordinary press; only the held-Enter check builds a key
// with it set to true.
GridKey Char(char c) { return {GridKey::Code::Character, c, false}; }
GridKey Key(GridKey::Code code) { return {code, 0, false}; }

// Sets only the label, the statement index and the display text; the fields stay empty, so tests
// fill Field1 themselves where a statement needs it.
StatementLine Numbered(std::string label, Stmt statement = Stmt::Empty, std::string text = {}) {
  StatementLine line;
  line.Label = std::move(label);
  line.Statement = StatementIndex(statement);
  line.Text = std::move(text);
  return line;
}

// Collects labels in row order, so renumbering results can be compared as one vector.
std::vector<std::string> Labels(const SubroutineEditor& editor) {
  std::vector<std::string> labels;
  for (const auto& line : editor.Lines()) labels.push_back(line.Label);
  return labels;
}

class SubroutineEditingTest : public ::testing::Test {
 protected:
  // Members are built in declaration order and cell comes last, so the prompts, printer, keys and
  // services already exist when the workcell is constructed with pointers to them.
  SubroutineEditingTest() : cell(Services(), Factory()) {
    cell.ResizeSubroutines(1);
    cell.EnsureMainSubroutine();
    // Resets the flag after setup, so the accepting test can show that an edit sets it.
    cell.ProjectModified = false;
  }
  core::WorkcellServices Services() {
    core::WorkcellServices s;
    s.prompts = &prompts;
    return s;
  }
  core::WindowFactory Factory() {
    services.Printer = &printer;
    services.Keystrokes = &keys;
    // The dialog stands in for the user: it records what opened and answers
    // with the scripted boxes, or cancels when there are none.
    services.EntryDialog = [this](StatementEntry& entry, core::Prompts& p) {
      // Records the statement and whether an existing line is being edited before answering, so
      // cancelled entries are counted too.
      opened.push_back(entry.Statement());
      openedEditing.push_back(entry.Editing());
      // With no scripted boxes the dialog answers false, which the editor treats as a cancel.
      if (dialogBoxes.empty()) return false;
      // Box k is filled from dialogBoxes[k], starting at 0; the result of Accept, which checks the
      // entry with the prompts, becomes the dialog's answer.
      for (std::size_t k = 0; k < dialogBoxes.size(); ++k) entry.SetBox(static_cast<int>(k), dialogBoxes[k]);
      return entry.Accept(p);
    };
    core::WindowFactory factory;
    // Passing the services pointer gives every subroutine window created by this factory the same
    // recorders and dialog.
    RegisterWindows(factory, &services);
    return factory;
  }
  // Slot 0 is Main, and the registered factory makes each slot a SubroutineEditor, so the cast
  // holds.
  SubroutineEditor& Main() { return static_cast<SubroutineEditor&>(*cell.SubroutineWindows[0]); }
  void Type(const std::string& keysTyped) {
    // Each character is a separate key press, so "WA" is two presses on the current cell.
    for (char c : keysTyped) Main().PressKey(Char(c));
  }

  ScriptedPrompts prompts;
  RecordingPrinter printer;
  RecordingKeys keys;
  EditorServices services;
  std::vector<int> opened;
  std::vector<bool> openedEditing;
  std::vector<std::string> dialogBoxes;
  core::Workcell cell;
};

}  // namespace

TEST_F(SubroutineEditingTest, TypingTwoLettersLooksTheAbbreviationUp) {
  SubroutineEditor& editor = Main();
  Type("w");
  EXPECT_TRUE(editor.Typing());
  EXPECT_EQ(editor.CellText(1, SubroutineEditor::kStatementColumn), "w");
  // The second letter completes the two-letter key and opens the dialog; it cancels because no
  // boxes are scripted.
  Type("a");
  EXPECT_EQ(opened, std::vector<int>{StatementIndex(Stmt::Wait)}) << "wa opens the WAit dialog";
  EXPECT_FALSE(editor.Typing());
  EXPECT_EQ(editor.LineCount(), 1) << "a cancelled new statement leaves an empty line";
  EXPECT_EQ(StmtOf(editor.Line(1)), Stmt::Empty);

  Type("WZ");
  EXPECT_EQ(opened.size(), 1U) << "WZ is no key";
  EXPECT_EQ(editor.CellText(1, SubroutineEditor::kStatementColumn), "");

  Type("W");
  editor.EndStatementEdit();
  EXPECT_EQ(editor.CellText(1, SubroutineEditor::kStatementColumn), "") << "a single letter is cleared";

  // A digit does not start typing, and Enter on a row that holds no statement opens no dialog.
  editor.PressKey(Char('5'));
  EXPECT_FALSE(editor.Typing()) << "only letters start an abbreviation";
  editor.PressKey(Key(GridKey::Code::Enter));
  EXPECT_EQ(opened.size(), 1U) << "Enter on an empty row opens nothing";
}

TEST_F(SubroutineEditingTest, AcceptingFillsTheLineAndAppendsARowEditingKeepsItOnCancel) {
  SubroutineEditor& editor = Main();
  dialogBoxes = {"5"};
  // The single box "5" lets the WAit entry be accepted on the only row, which is also the last
  // row.
  Type("WA");
  ASSERT_EQ(editor.LineCount(), 2) << "accepting on the last row appends a row";
  EXPECT_EQ(StmtOf(editor.Line(1)), Stmt::Wait);
  EXPECT_EQ(editor.Line(1).Field1, "5");
  // Compares only the first 14 characters, so the check holds whatever follows the visible words.
  EXPECT_EQ(editor.Line(1).Text.substr(0, 14), "WAIT 5 SECONDS");
  EXPECT_EQ(editor.CurrentRow(), 1) << "the cursor returns to its row";
  EXPECT_TRUE(cell.ProjectModified);

  // Enter on the filled row edits it; cancelling keeps the statement.
  dialogBoxes.clear();
  editor.PressKey(Key(GridKey::Code::Enter));
  EXPECT_EQ(openedEditing.back(), true);
  EXPECT_EQ(StmtOf(editor.Line(1)), Stmt::Wait);
  EXPECT_EQ(editor.Line(1).Field1, "5");
  // A held Enter that closed the dialog does not open it again.
  editor.PressKey({GridKey::Code::Enter, 0, true});
  // The first acceptance and the cancelled edit make two openings; the held press adds none.
  EXPECT_EQ(opened.size(), 2U);

  dialogBoxes = {"7"};
  editor.PressKey(Key(GridKey::Code::Enter));
  EXPECT_EQ(editor.Line(1).Field1, "7");
  EXPECT_EQ(editor.LineCount(), 2) << "editing above the last row appends nothing";

  // A missing sub-device cancels; the edited line stays as it was.
  StatementLine conveyor = Numbered("", Stmt::StartConveyor, "START CONVEYOR 1");
  conveyor.Field1 = "1";
  // The trailing empty row keeps the conveyor line above the last row.
  editor.SetLines({conveyor, {}});
  // The workcell has no conveyors, so this message is expected; Done confirms it was shown and the
  // line is left as it was.
  prompts.Expect("No Conveyors Defined");
  editor.PressKey(Key(GridKey::Code::Enter));
  EXPECT_EQ(editor.Line(1), conveyor);
  EXPECT_TRUE(prompts.Done());
}

TEST_F(SubroutineEditingTest, UndoAndRedoRestoreTheExactLinesAfterEachKindOfEdit) {
  SubroutineEditor& editor = Main();
  // Ends with an empty row, like every editor's lines, so the new-statement edit on row 3 appends
  // a row.
  const std::vector<StatementLine> start = {Numbered("10", Stmt::Wait, "WAIT 5 SECONDS"), Numbered("20"), {}};
  editor.SetLines(start);
  EXPECT_FALSE(editor.CanUndo()) << "reading the lines starts a new history";
  // The one box "7" serves both the new statement and the edit of row 1 until the fourth edit
  // clears it.
  dialogBoxes = {"7"};
  // Each edit must change the lines; its result is stored in states, so states[i] is the lines
  // after edit i, and states[0] is the start.
  const std::vector<std::pair<std::string, std::function<void()>>> edits = {
      {"label", [&] { editor.SetLabel(2, "start"); }},
      {"new statement", [&] { editor.SetCurrentCell(3, 1), Type("WA"); }},
      {"statement edited", [&] { editor.SetCurrentCell(1, 1), editor.PressKey(Key(GridKey::Code::Enter)); }},
      {"line emptied by a letter, entry cancelled",
       [&] {
         // Typing a letter on the filled row 1 empties it, and the cancelled entry leaves it
         // empty, which still counts as one step.
         dialogBoxes.clear();
         editor.SetCurrentCell(1, 1);
         Type("WA");
       }},
      {"insert", [&] { editor.InsertLine(); }},
      {"delete", [&] { editor.SetCurrentCell(2, 1), editor.DeleteLine(); }},
      {"clear", [&] { editor.ClearLines(); }},
  };
  std::vector<std::vector<StatementLine>> states{editor.Lines()};
  for (const auto& [name, edit] : edits) {
    edit();
    ASSERT_NE(editor.Lines(), states.back()) << name << " changed nothing";
    states.push_back(editor.Lines());
  }
  // Back through every edit, then forward again, each step exact.
  for (std::size_t i = states.size() - 1; i > 0; --i) {
    ASSERT_TRUE(editor.CanUndo()) << edits[i - 1].first;
    editor.Undo();
    EXPECT_EQ(editor.Lines(), states[i - 1]) << "undo " << edits[i - 1].first;
  }
  EXPECT_FALSE(editor.CanUndo());
  // Redo then walks forward through the same snapshots in order.
  for (std::size_t i = 1; i < states.size(); ++i) {
    editor.Redo();
    EXPECT_EQ(editor.Lines(), states[i]) << "redo " << edits[i - 1].first;
  }
  EXPECT_FALSE(editor.CanRedo());

  // A new edit drops the redo; the lock refuses both; a cancelled edit of a
  // line is no step.
  editor.Undo();
  editor.InsertLine();
  EXPECT_FALSE(editor.CanRedo());
  // Under the lock, Undo leaves the lines unchanged.
  editor.EditLock = true;
  const auto locked = editor.Lines();
  editor.Undo();
  EXPECT_EQ(editor.Lines(), locked);
  editor.EditLock = false;
  // SetLines starts a fresh history, so the cancelled Enter afterwards leaves nothing to undo.
  editor.SetLines(start);
  editor.SetCurrentCell(1, 1);
  editor.PressKey(Key(GridKey::Code::Enter));  // cancelled
  EXPECT_FALSE(editor.CanUndo());
}

TEST_F(SubroutineEditingTest, EditLockRefusesCellEdits) {
  SubroutineEditor& editor = Main();
  editor.SetLines({Numbered("10", Stmt::Wait, "WAIT 5 SECONDS"), {}});
  editor.EditLock = true;
  // SetLabel reports refusal with false and leaves the label as it was.
  EXPECT_FALSE(editor.SetLabel(1, "20"));
  // Neither the typed abbreviation nor Enter opens a dialog while locked.
  Type("WA");
  editor.PressKey(Key(GridKey::Code::Enter));
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(editor.Line(1).Label, "10");
  EXPECT_EQ(editor.Line(1).Text, "WAIT 5 SECONDS");
  editor.EditLock = false;
  EXPECT_TRUE(editor.SetLabel(1, "20"));
  EXPECT_EQ(editor.Line(1).Label, "20");
}

TEST_F(SubroutineEditingTest, EditLockRefusesEveryChangeToTheLines) {
  SubroutineEditor& editor = Main();
  const std::vector<StatementLine> lines = {Numbered("10", Stmt::Wait, "WAIT 5 SECONDS"), Numbered("20"), {}};
  // Covers the direct calls and the command words in several letter cases, so the lock is checked
  // on every path.
  const std::vector<std::pair<std::string, std::function<void()>>> changes = {
      {"Insert (Ctrl+I)", [&] { editor.InsertLine(); }},
      {"Delete (Ctrl+D)", [&] { editor.DeleteLine(); }},
      {"Clear", [&] { editor.ClearLines(); }},
      {"command insert", [&] { editor.RunCommand("insert"); }},
      {"command Delete", [&] { editor.RunCommand("Delete"); }},
      {"command CLEAR", [&] { editor.RunCommand("CLEAR"); }},
      {"statement entry", [&] { editor.EnterStatement(static_cast<int>(Stmt::Wait), true); }},
  };
  for (const auto& [name, change] : changes) {
    // Unlocks before resetting the lines and the modified flag, so each change starts from the
    // same three rows and only the change itself runs locked.
    editor.EditLock = false;
    editor.SetLines(lines);
    editor.SetCurrentCell(1, SubroutineEditor::kStatementColumn);
    cell.ProjectModified = false;
    editor.EditLock = true;
    change();
    EXPECT_EQ(editor.Lines(), lines) << name;
    EXPECT_FALSE(cell.ProjectModified) << name;
    EXPECT_TRUE(opened.empty()) << name;
  }
  // An abbreviation begun before the lock is not completed under it.
  editor.EditLock = false;
  // Row 3 is the trailing empty row; "W" starts typing there before the lock is set.
  editor.SetCurrentCell(3, SubroutineEditor::kStatementColumn);
  Type("W");
  editor.EditLock = true;
  Type("A");
  EXPECT_TRUE(opened.empty());
  EXPECT_FALSE(editor.Typing());
  // Unlocked, the same keys work again.
  editor.EditLock = false;
  editor.SetCurrentCell(1, SubroutineEditor::kStatementColumn);
  // Deleting row 1 of the three rows leaves two, which shows the lock no longer applies.
  editor.DeleteLine();
  EXPECT_EQ(editor.LineCount(), 2);
}

TEST_F(SubroutineEditingTest, LineEditingWithAutoLineNumbers) {
  SubroutineEditor& editor = Main();
  editor.AutoLineNumber = true;
  // Mixes numbered labels, a name and empty labels to show how each behaves when renumbering.
  editor.SetLines({Numbered("1"), Numbered("loop"), Numbered(""), Numbered("3"), Numbered("")});

  editor.SetCurrentCell(1, SubroutineEditor::kStatementColumn);
  // Numbered labels after the insert point step up by one; for example, "3" moves to row 5 and
  // becomes "4".
  editor.InsertLine();
  EXPECT_EQ(Labels(editor), (std::vector<std::string>{"1", "2", "loop", "", "4", ""}))
      << "numbered labels renumber, a name keeps its place, an empty label takes none";
  EXPECT_EQ(editor.CurrentRow(), 1);

  // After the insert there are six rows, and row 6 is the trailing empty one.
  editor.SetCurrentCell(6, SubroutineEditor::kStatementColumn);
  editor.DeleteLine();
  EXPECT_EQ(editor.LineCount(), 6) << "Delete does nothing on the last row";

  editor.SetCurrentCell(2, SubroutineEditor::kStatementColumn);
  // Removing row 2 steps the numbers back down, so "4" becomes "3" again.
  editor.DeleteLine();
  EXPECT_EQ(Labels(editor), (std::vector<std::string>{"1", "loop", "", "3", ""}));
  EXPECT_EQ(editor.CurrentRow(), 2);

  dialogBoxes = {"1"};
  // Row 5 is the last row, so accepting there appends row 6, which gets the next number "4".
  editor.SetCurrentCell(5, SubroutineEditor::kStatementColumn);
  Type("WA");
  EXPECT_EQ(editor.Line(6).Label, "4") << "an appended row is numbered";

  // Clearing leaves one row, and with auto numbering it is labelled "1".
  editor.ClearLines();
  EXPECT_EQ(Labels(editor), std::vector<std::string>{"1"});

  editor.AutoLineNumber = false;
  editor.SetLines({Numbered("7"), Numbered("9")});
  // With the flag off, the new row goes above "7" with an empty label and no label changes.
  editor.RunCommand("insert");
  EXPECT_EQ(Labels(editor), (std::vector<std::string>{"", "7", "9"}))
      << "without auto numbers nothing renumbers";
}

TEST_F(SubroutineEditingTest, AutoLineNumberStartsFromTheSettings) {
  const teska::testing::TempFolder folder;
  core::IniFile ini(folder.File("teska.ini"));
  // The value "-1" under Options/Auto is expected to turn automatic numbering on for a window
  // loaded after the ini file is attached.
  ini.WriteText("Options", "Auto", "-1");
  cell.Services().ini = &ini;
  cell.ResizeSubroutines(2);
  cell.LoadWindow(*cell.SubroutineWindows[1]);
  EXPECT_TRUE(static_cast<SubroutineEditor&>(*cell.SubroutineWindows[1]).AutoLineNumber);
  EXPECT_FALSE(Main().AutoLineNumber) << "Main was loaded before, with no settings: off";
}

TEST_F(SubroutineEditingTest, AddRenameRemoveAndCloseSubroutines) {
  // Surrounding spaces are trimmed, so "  Feed " is stored as "Feed"; the new slot is marked in
  // use with -1.
  prompts.ExpectInput("Name", std::string("  Feed "));
  const int feed = AddSubroutine(cell, prompts);
  ASSERT_EQ(feed, 1);
  EXPECT_EQ(cell.Subroutines[1].Name, "Feed");
  EXPECT_EQ(cell.Subroutines[1].InUse, -1);
  EXPECT_TRUE(cell.SubroutineWindows[1]->Loaded());
  EXPECT_EQ(cell.SubroutineWindows[1]->Caption, "Feed");

  // Uniqueness ignores case, so "FEED" is refused with a message, while a blank name or a
  // cancelled input fails without one.
  prompts.ExpectInput("Name", std::string("FEED")).Expect("Name must be unique");
  EXPECT_EQ(AddSubroutine(cell, prompts), -1);
  prompts.ExpectInput("Name", std::string("   "));
  EXPECT_EQ(AddSubroutine(cell, prompts), -1);
  prompts.ExpectInput("Name", std::nullopt);
  EXPECT_EQ(AddSubroutine(cell, prompts), -1);
  EXPECT_EQ(cell.Subroutines.size(), 2U);

  // A subroutine may take its own name in another case; taking Main's name is refused.
  prompts.ExpectInput("Name", std::string("feed"));
  EXPECT_TRUE(RenameSubroutine(cell, feed, prompts)) << "its own name in another case";
  EXPECT_EQ(cell.SubroutineWindows[1]->Caption, "feed");
  prompts.ExpectInput("Name", std::string("MAIN")).Expect("Name must be unique");
  EXPECT_FALSE(RenameSubroutine(cell, feed, prompts));
  EXPECT_FALSE(RenameSubroutine(cell, 0, prompts)) << "Main is never renamed";

  // Closing Main is refused with a message, and a No answer to the delete question keeps feed.
  prompts.Expect("Main can't be deleted");
  EXPECT_FALSE(UserClosesSubroutineWindow(cell, 0, prompts));
  prompts.Expect("Are you sure that you want to delete feed", core::Answer::No);
  EXPECT_FALSE(UserClosesSubroutineWindow(cell, feed, prompts));
  // Makes feed the current subroutine, so the test can see removal move the current one back to
  // Main.
  cell.CurrentSubroutine = 1;
  prompts.Expect("Are you sure that you want to delete feed", core::Answer::Yes);
  EXPECT_TRUE(RemoveSubroutine(cell, feed, prompts));
  EXPECT_EQ(cell.Subroutines[1].InUse, 0);
  EXPECT_FALSE(cell.SubroutineWindows[1]->Loaded());
  EXPECT_EQ(cell.CurrentSubroutine, 0);

  prompts.ExpectInput("Name", std::string("Feed"));
  // Removal only marks the slot free, so the next add takes slot 1 and the count stays 2.
  EXPECT_EQ(AddSubroutine(cell, prompts), 1) << "the freed slot is reused";
  EXPECT_EQ(cell.Subroutines.size(), 2U);
  EXPECT_TRUE(prompts.Done());
}

TEST_F(SubroutineEditingTest, PrintAndWritePrintListings) {
  // An indent of 5 puts every label at column 5; the statement text appears at column 17, or at 22
  // on the "a+b" row.
  cell.PrinterIndent = 5;
  StatementLine ifLine = Numbered("10", Stmt::IfFlag, "IF FLAG 1 IS ON THEN");
  ifLine.Field1 = "1";
  StatementLine tricky = Numbered("a+b", Stmt::DisplayMessage, "DISPLAY MESSAGE {%^~+()}");
  Main().SetLines({ifLine, tricky, Numbered("", Stmt::EndIf, "END IF"), {}});
  // Bold is on before printing, so the check after the listing shows the heading's change was
  // undone.
  printer.SetBold(true);

  Main().RunCommand("Print");
  EXPECT_EQ(printer.Lines,
            (std::vector<std::string>{"", "", "", "", "5:*Main", "5:10 17:IF FLAG 1 IS ON THEN",
                                      "5:a+b 22:DISPLAY MESSAGE {%^~+()}", "5: 17:END IF", "5: 17:"}));
  EXPECT_TRUE(printer.Bold()) << "bold is restored after the heading";

  // Sends the same lines as keystrokes: the heading is followed by Enter, the label and text are
  // separated by Tab (two on the "a+b" row), and braces become parentheses, so "{%^~+()}" is typed
  // as "(%^~+())"; the job ends with Ctrl+Enter.
  Main().RunCommand("WRITEPRINT");
  EXPECT_EQ(keys.Sequence,
            "[Main]<Enter>"
            "[10]<Tab>[IF FLAG 1 IS ON THEN]<Enter>"
            "[a+b]<Tab><Tab>[DISPLAY MESSAGE (%^~+())]<Enter>"
            "<Tab>[END IF]<Enter>"
            "<Tab><Enter>"
            "<Ctrl+Enter>")
      << "texts are typed literally; only Tab, Enter and Ctrl+Enter are keys";
}

TEST_F(SubroutineEditingTest, CopySaveAndLoadCommands) {
  RunTimeLines runTime;
  // Set before AddSubroutine, so the Feed window gets the run-time lines through the shared
  // services.
  services.RunTime = &runTime;
  prompts.ExpectInput("Name", std::string("Feed"));
  const int feed = AddSubroutine(cell, prompts);
  auto& feedEditor = static_cast<SubroutineEditor&>(*cell.SubroutineWindows[static_cast<std::size_t>(feed)]);
  feedEditor.SetLines({Numbered("1", Stmt::Wait, "WAIT 1 SECONDS"), {}});
  // Copy stores feed's lines as run-time column 1, its slot index, giving two columns.
  feedEditor.RunCommand("copy");
  ASSERT_EQ(runTime.SubroutineCount(), 2U);
  EXPECT_EQ(runTime.Column(1), feedEditor.Lines());
  const std::vector<StatementLine> copied = feedEditor.Lines();
  Main().SetLines(copied);

  core::BinaryWriter writer;
  // Save writes through the cell's writer; the pointer is cleared afterwards because writer is a
  // local and the cell outlives it.
  cell.File.Writer = &writer;
  Main().RunCommand("Save");
  cell.File.Writer = nullptr;
  // Clearing Main before Load shows that the lines come back from the saved bytes and not from the
  // editor.
  Main().Clear();
  const core::Bytes bytes = writer.Take();
  core::BinaryReader reader(bytes, "test");
  cell.File.Reader = &reader;
  Main().RunCommand("Load");
  cell.File.Reader = nullptr;
  EXPECT_EQ(Main().Lines(), copied);

  int refreshed = 0;
  // Counts grid refreshes: "Resize" triggers one, and the unknown word triggers none.
  Main().Changed = [&] { ++refreshed; };
  Main().RunCommand("Resize");
  Main().RunCommand("NoSuchWord");
  EXPECT_EQ(refreshed, 1) << "known words refresh the grid, unknown ones do nothing";
}
