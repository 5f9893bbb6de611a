/*
 * Checks that SendWindowCommand matches a word against the table of words for the window's kind,
 * ignoring case, and runs it under the table's spelling through RunCommand, while the window's
 * Command field still holds the text as sent. A word not in the table runs nothing, and Command is
 * empty after every call. BroadcastResize sends Resize to loaded windows, except robot graphics
 * and not during start-up.
 */
#include "core/WindowCommands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace teska::core;

namespace {

// Records the words it is asked to run and what its command text held then.
struct RecordingWindow : WindowModel {
  // Takes the kind of window, which decides what table of words SendWindowCommand uses.
  explicit RecordingWindow(WindowKind kind) : WindowModel(kind) {}
  std::vector<std::string> Ran;
  std::vector<std::string> CommandDuringRun;
  void RunCommand(std::string_view word) override {
    Ran.emplace_back(word);
    // Command is read during the run, to show it still holds the sent text at that point.
    CommandDuringRun.push_back(Command);
  }
};

}  // namespace

TEST(WindowCommandsTest, WordsRunWithoutRegardToCaseAndTheCommandTextIsClearedAfterwards) {
  RecordingWindow window(WindowKind::Subroutine);
  SendWindowCommand(window, "save");
  SendWindowCommand(window, "WRITEPRINT");
  // The words reach RunCommand in the table's spelling, whatever the case they were sent in.
  EXPECT_EQ(window.Ran, (std::vector<std::string>{"Save", "WritePrint"}));
  EXPECT_EQ(window.CommandDuringRun, (std::vector<std::string>{"save", "WRITEPRINT"}));
  EXPECT_EQ(window.Command, "");
}

TEST(WindowCommandsTest, AWordTheWindowDoesNotKnowDoesNothing) {
  struct Case {
    WindowKind Kind;
    const char* Word;
  };
  // "Exe" is a graphics word, "Send" a robot word, "InitLink" the service window's.
  for (const Case c : {Case{WindowKind::Subroutine, "Exe"}, Case{WindowKind::Cnc, "Send"},
                       Case{WindowKind::CellDefinition, "InitLink"},
                       Case{WindowKind::RobotGraphics, "Resize"}, Case{WindowKind::Status, ""}}) {
    RecordingWindow window(c.Kind);
    // Each word here belongs to another kind's table, or is empty, so nothing is run.
    SendWindowCommand(window, c.Word);
    EXPECT_TRUE(window.Ran.empty()) << c.Word;
    // Command ends empty even when no word ran.
    EXPECT_EQ(window.Command, "");
  }
}

TEST(WindowCommandsTest, EveryKindAcceptsTheWordsOfItsTable) {
  struct Case {
    WindowKind Kind;
    std::vector<std::string_view> Words;
  };
  const std::vector<Case> cases = {
      {WindowKind::CellDefinition, {"Save", "Load", "Print", "WritePrint", "Resize"}},
      {WindowKind::Robot,
       {"Online", "Link", "InitTele", "EndTele", "NewPos", "Print", "WritePrint", "Send", "Copy", "inverse",
        "Insert", "Delete", "Clear", "Resize", "Save", "Load"}},
      {WindowKind::Cnc,
       {"GetRem", "Paste", "Append", "Export", "Print", "WritePrint", "Insert", "Delete", "Clear", "Resize",
        "CopyD", "Copy", "GetD", "Get", "Save", "DummyLoad", "Load", "LoadOld"}},
      {WindowKind::Subroutine,
       {"Print", "WritePrint", "Copy", "Insert", "Delete", "Clear", "Resize", "Save", "Load"}},
      {WindowKind::Status, {"Print", "Resize"}},
      {WindowKind::CncGraphics, {"Exe"}},
      {WindowKind::Service, {"InitLink", "Link"}},
      {WindowKind::Trace, {"Resize"}},
      {WindowKind::CueCard, {"Resize"}},
      {WindowKind::RobotXyz, {"Resize"}},
      {WindowKind::Expander, {"Resize"}},
      {WindowKind::RobotGraphics, {}},
  };
  for (const Case& c : cases) {
    const auto accepted = AcceptedCommands(c.Kind);
    // The lists are compared as vectors, so the words must also come in the table's order.
    EXPECT_EQ(std::vector<std::string_view>(accepted.begin(), accepted.end()), c.Words);
  }
  // "Copy" and "CopyD" differ: the exact word decides, not a prefix.
  EXPECT_EQ(AcceptedCommand(WindowKind::Cnc, "copyd"), "CopyD");
  // A prefix alone is not accepted, and the empty result stands for no match.
  EXPECT_EQ(AcceptedCommand(WindowKind::Cnc, "cop"), "");
}

TEST(WindowCommandsTest, ResizeGoesToLoadedWindowsExceptRobotGraphicsAndNotWhileStartingUp) {
  RecordingWindow sub(WindowKind::Subroutine), graphics(WindowKind::RobotGraphics), unloaded(WindowKind::Cnc),
      cue(WindowKind::CueCard);
  // Load marks a window as loaded; unloaded is never loaded, so the broadcast skips it.
  sub.Load();
  graphics.Load();
  cue.Load();
  std::vector<WindowModel*> windows = {&sub, &graphics, &unloaded, &cue};
  // Passing true, the start-up case, sends no Resize to any window.
  BroadcastResize(true, windows);
  EXPECT_TRUE(sub.Ran.empty());
  BroadcastResize(false, windows);
  EXPECT_EQ(sub.Ran, std::vector<std::string>{"Resize"});
  EXPECT_EQ(cue.Ran, std::vector<std::string>{"Resize"});
  // Robot graphics is skipped, though loaded; its table has no words either.
  EXPECT_TRUE(graphics.Ran.empty());
  EXPECT_TRUE(unloaded.Ran.empty());
}
