// The mill interpreter: calls, loops, incremental clamps, the datum shift,
// the nesting bounds, and the engraving of text through a hand-built font.
#include "cnc/MillInterpreter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cnc/MillTestSupport.h"
#include "support/TempFolder.h"

using namespace teska;
namespace fs = std::filesystem;
using teska::testing::MillProgram;
using teska::testing::MillRow;

namespace {

// Steps a program from block 1 as a consumer does, returning each block the
// interpreter stopped on, until the end, M02 or a failure (0 at the end).
struct Walk {
  std::vector<int> Blocks;
  cnc::MillMessageList Messages;
};

// Starts at row 1 and, after each Step, resumes at the row after the block it returned. Blocks the
// interpreter runs internally (calls, returns, loop ends, G90/G91) therefore never appear in
// Blocks. The message list is handed over before the first step, so anything raised while stepping
// lands in Messages.
Walk WalkProgram(cnc::MillInterpreter& interpreter, int limit = 1000) {
  Walk walk;
  interpreter.SetMessages(&walk.Messages);
  int pointer = 1;
  // The limit keeps a test from hanging on a program that never reaches its end; each pass spends
  // one from it.
  while (pointer <= interpreter.RowCount() && limit-- > 0) {
    const int block = interpreter.Step(pointer);
    // Running past the last row is not a stopping block, so nothing is recorded for it.
    if (interpreter.RanOffEnd()) break;
    walk.Blocks.push_back(block);
    // A returned 0 is a failure and M02 ends the program; either way that value is the walk's last
    // entry.
    if (block == 0 || interpreter.Modal().M == 2) break;
    pointer = block + 1;
  }
  return walk;
}

// Answers the engrave question in place of a person: it counts the questions, keeps the length
// limit and default of the latest one, and gives back whatever Answer holds.
class ScriptedText : public cnc::EngraveTextSource {
 public:
  std::optional<std::string> AskText(int maxLength, std::string_view defaultText) override {
    ++Asked;
    MaxLength = maxLength;
    Default = defaultText;
    return Answer;
  }
  std::optional<std::string> Answer;
  int Asked = 0;
  int MaxLength = 0;
  std::string Default;
};

}  // namespace

TEST(MillInterpreterTest, CallsReturnAfterTheirCallAndLoopsRepeatTheirBody) {
  const auto program = MillProgram({
      {.G = 0, .X = 10},
      {.G = 65, .X = 2},
      {.G = 1, .X = 20},
      {.M = 2},
      {.G = 28, .X = 1},
      {.G = 1, .X = 50},
      {.G = 5},
      {.G = 28, .X = 2},
      {.G = 1, .X = 30, .Y = 5},
      {.G = 5},
  });
  cnc::MillInterpreter interpreter(program);
  const Walk walk = WalkProgram(interpreter);
  // Step(1) returns 1. Step(2) calls subroutine 2 and stops on its move, row 9. Step(10) meets the
  // G05, returns to the row after the call and stops on row 3. Step(4) is the M02.
  EXPECT_EQ(walk.Blocks, (std::vector<int>{1, 9, 3, 4}));
  // Row 9 left X at 30 mm, but row 3 then fed to 20 mm, which is 2667 counts; row 9's 5 mm of Y is
  // 667.
  EXPECT_EQ(interpreter.Position(), (cnc::MillPoint{2667, 667, 0}));
  EXPECT_TRUE(walk.Messages.Messages.empty());
  // Rows 1, 2, 9, 10, 3 and 4: the call and the return count as executed even though Step never
  // stops on them.
  EXPECT_EQ(interpreter.BlocksExecuted(), 6);

  for (const bool counted : {true, false}) {
    const auto loop = MillProgram({
        {.G = 91},
        counted ? MillRow{.G = 73, .X = 3} : MillRow{.G = 73},
        {.G = 1, .X = 1},
        {.G = 6},
        {.G = 90},
        {.M = 2},
    });
    cnc::MillInterpreter loops(loop);
    const Walk w = WalkProgram(loops);
    // With a count of three the walk stops on row 3 once per pass, and the final G06 falls through
    // the G90 to the M02. A G73 without X runs its body once.
    EXPECT_EQ(w.Blocks, counted ? (std::vector<int>{3, 3, 3, 6}) : (std::vector<int>{3, 6}));
    // Three incremental 1 mm moves make 3 mm, 400 counts; one makes 133.
    EXPECT_EQ(loops.Modal().X, counted ? 400 : 133);
    EXPECT_FALSE(loops.Incremental());
    // Counted: G91, G73, three G01 and three G06, G90 and M02 make 10. Uncounted: one G01 and one
    // G06 make 6.
    EXPECT_EQ(loops.BlocksExecuted(), counted ? 10 : 6);
  }
}

TEST(MillInterpreterTest, MisplacedStructureStopsWithItsMessage) {
  // In the recursion case the G65 on row 4 calls subroutine 1 from inside itself, so the calls
  // pile up until the bound names row 4. The last case is one G73 more than kMillMaxNesting.
  const struct {
    std::vector<MillRow> Rows;
    std::string Message;
  } cases[] = {
      {{{.G = 0, .X = 1}, {.G = 5}}, "Subroutine Not Called"},
      {{{.G = 6}}, "Not In Loop"},
      {{{.G = 0, .X = 1}, {.G = 28, .X = 1}, {.G = 5}}, "Start-Subroutine Should Not be called"},
      {{{.G = 65, .X = 9}, {.M = 2}, {.G = 28, .X = 1}, {.G = 5}}, "Subroutine Not Defined"},
      // A subroutine calling itself.
      {{{.G = 65, .X = 1}, {.M = 2}, {.G = 28, .X = 1}, {.G = 65, .X = 1}, {.G = 5}},
       "Subroutine calls nested too deeply in line 4"},
      {std::vector<MillRow>(cnc::kMillMaxNesting + 1, MillRow{.G = 73, .X = 1}),
       "Loops nested too deeply in line 257"},
  };
  // Each case must stop with a returned 0, the same text as Failure, and that text as the only
  // message.
  for (const auto& c : cases) {
    const auto program = MillProgram(c.Rows);
    cnc::MillInterpreter interpreter(program);
    const Walk walk = WalkProgram(interpreter);
    ASSERT_FALSE(walk.Blocks.empty());
    EXPECT_EQ(walk.Blocks.back(), 0) << c.Message;
    EXPECT_EQ(interpreter.Failure(), c.Message);
    EXPECT_EQ(walk.Messages.Messages, std::vector<std::string>{c.Message});
  }
}

TEST(MillInterpreterTest, IncrementalMovesClampAtTheLimitsWithAMessageBeyondTheSilentBand) {
  // 203.3 mm is 27107 counts, 14 past the 27093 limit, so it is clamped quietly; 205 mm is clamped
  // with the message. Below zero, 0.1 mm is quiet and 1 mm is not. 10 less 2.5 mm stays in range
  // at 1000 counts.
  const struct {
    double Start;
    double Move;
    int X;
    bool Message;
  } cases[] = {
      {0, -0.1, 0, false},      {0, -1, 0, true},
      {200, 3.3, 27093, false},  // 27107 counts: within 16 of the limit
      {200, 5, 27093, true},    {10, -2.5, 1000, false},
  };
  for (const auto& c : cases) {
    const auto program = MillProgram({{.G = 0, .X = c.Start}, {.G = 91}, {.G = 1, .X = c.Move}, {.M = 2}});
    cnc::MillInterpreter interpreter(program);
    const Walk walk = WalkProgram(interpreter);
    EXPECT_EQ(interpreter.Position().X, c.X) << c.Start << " + " << c.Move;
    EXPECT_EQ(walk.Messages.Messages,
              c.Message ? std::vector<std::string>{"Data clamped in line 3"} : std::vector<std::string>{})
        << c.Start << " + " << c.Move;
  }
}

TEST(MillInterpreterTest, DatumShiftMovesEveryLaterPositionAndDrillingKeepsZ) {
  const auto program = MillProgram({
      {.G = 92, .X = 10, .Z = 1},
      {.G = 0, .X = 0, .Y = 5, .Z = 2},
      {.G = 81, .X = 20, .Z = -3},
      {.M = 2},
  });
  cnc::MillInterpreter interpreter(program);
  const Walk walk = WalkProgram(interpreter);
  // The G92 only shifts the datum, so Step(1) runs it and stops on the G00 at row 2.
  EXPECT_EQ(walk.Blocks, (std::vector<int>{2, 3, 4}));
  // The 10 mm X shift (1333) is added to the drill's 20 mm (2667), and the 1 mm Z shift (133) to
  // the G00's 2 mm (267). The G81 leaves Z where the G00 put it.
  EXPECT_EQ(interpreter.Position(), (cnc::MillPoint{1333 + 2667, 667, 133 + 267}));
  EXPECT_EQ(interpreter.DrillDepth(), 400);
}

TEST(MillInterpreterTest, PositionsBeyondSixteenBitsAreAnOverflow) {
  // A 200 mm datum plus a 200 mm move is 400 mm, 53333 counts, past the largest signed 16-bit
  // value, 32767.
  const auto program = MillProgram({{.G = 92, .X = 200}, {.G = 0, .X = 200}, {.M = 2}});
  cnc::MillInterpreter interpreter(program);
  const Walk walk = WalkProgram(interpreter);
  EXPECT_EQ(interpreter.Failure(), "An error has occured Overflow");
}

TEST(MillInterpreterTest, ABlockLimitStopsLoopsThatWouldRunForHours) {
  // Three nested loops of 200 passes would run the innermost body 8,000,000 times.
  const auto program = MillProgram({
      {.G = 73, .X = 200},
      {.G = 73, .X = 200},
      {.G = 73, .X = 200},
      {.G = 6},
      {.G = 6},
      {.G = 6},
      {.M = 2},
  });
  cnc::MillInterpreter interpreter(program);
  interpreter.SetBlockLimit(100000);
  WalkProgram(interpreter);
  EXPECT_EQ(interpreter.Failure(), "Run stopped after 100000 blocks");
}

class MillEngraveTest : public ::testing::Test {
 protected:
  void SetUp() override { font.SetBytes(teska::testing::TentFontBytes()); }

  // The font belongs to the fixture, which outlives each interpreter built here, so the font
  // pointer stays valid for the whole test.
  cnc::MillInterpreter Interpreter(const cnc::CncProgram& program) {
    cnc::MillInterpreter interpreter(program);
    interpreter.SetFont(&font);
    return interpreter;
  }

  cnc::StrokeFont font;
};

TEST_F(MillEngraveTest, TextIsCutCentredOnThePointScaledToItsWidthAtTheDepthOfCut) {
  const auto program = MillProgram({
      {.G = 0, .X = 100, .Y = 50, .Z = 2},
      {.G = 99, .X = 40, .Z = 0.5, .Comment = " AB "},
      {.G = 1, .X = 120},
      {.M = 2},
  });
  cnc::MillInterpreter interpreter = Interpreter(program);
  cnc::MillMessageList messages;
  interpreter.SetMessages(&messages);
  // The G00 to 100, 50 and 2 mm is 13333, 6667 and 267 counts.
  ASSERT_EQ(interpreter.Step(1), 1);
  // The G99 first rapids (code 0) to the start of the text at the G00's height, and Step reports
  // the G99's own row.
  ASSERT_EQ(interpreter.Step(2), 2);
  EXPECT_EQ(interpreter.Modal().Code, 0);
  // Width 18 font units to 5333 counts; the same scale in y; 9 entries, the
  // last not cut.
  EXPECT_DOUBLE_EQ(interpreter.ScaleX(), 5333.0 / 18);
  EXPECT_DOUBLE_EQ(interpreter.ScaleY(), 5333.0 / 18);
  // 13333 less half of 5333 gives the left edge, 10666. 7852 is 6667 plus 1185, which is four font
  // units at 5333/18 counts each.
  EXPECT_EQ(interpreter.Position(), (cnc::MillPoint{10666, 7852, 267}));
  std::vector<cnc::MillPoint> cut;
  std::vector<int> codes;
  for (int k = 0; k < 8; ++k) {
    // While text is being cut, Step keeps returning the G99's row whatever pointer is passed, and
    // each call makes one move of the glyph path.
    ASSERT_EQ(interpreter.Step(3), 2);
    ASSERT_TRUE(interpreter.Engraving());
    cut.push_back(interpreter.Position());
    codes.push_back(interpreter.Modal().Code);
  }
  // Each run of 1s is cut at depth; the two 0s lift the tool and carry it across to the next
  // stroke.
  EXPECT_EQ(codes, (std::vector<int>{1, 1, 1, 0, 0, 1, 1, 1}));
  EXPECT_EQ(cut.front(), (cnc::MillPoint{10666, 7852, 267 + 67}));
  // From the start, four units right (1185) and eight down (2370).
  EXPECT_EQ(cut[1], (cnc::MillPoint{11851, 5482, 267 + 67}));
  // 10666 plus the 5333 width, less one count from rounding.
  EXPECT_EQ(cut.back(), (cnc::MillPoint{15999, 7852, 267 + 67}));
  EXPECT_EQ(cut[3].Z, 267);
  // Then back up to the height before the text, and on with the program.
  ASSERT_EQ(interpreter.Step(3), 2);
  EXPECT_FALSE(interpreter.Engraving());
  EXPECT_EQ(interpreter.Modal().Code, 0);
  EXPECT_EQ(interpreter.Position().Z, 267);
  // Only now does pointer 3 take effect, and row 3's G01 runs from the modal point, not from the
  // text's end.
  ASSERT_EQ(interpreter.Step(3), 3);
  // X 120 mm is 16000 counts. Y is back at row 1's 6667, so the text left the modal point
  // unchanged.
  EXPECT_EQ(interpreter.Position(), (cnc::MillPoint{16000, 6667, 267}));
  EXPECT_TRUE(messages.Messages.empty());
  // Rows 1, 2 and 3 only: the text's moves are not counted as blocks.
  EXPECT_EQ(interpreter.BlocksExecuted(), 3);
}

TEST_F(MillEngraveTest, BlocksThatCannotBeEngravedStopWithTheirMessage) {
  // No Z means no depth, and neither X nor Y means no scale. No comment means no text. 240 mm wide
  // or 100 mm high cannot fit the table. With this font, a lone "I" scaled to 10 mm wide ends in
  // division by zero.
  const struct {
    MillRow Row;
    std::string Message;
  } cases[] = {
      {{.G = 99, .X = 40, .Comment = "AB"}, "Must specify depth of cut"},
      {{.G = 99, .Z = 0.5, .Comment = "AB"}, "Must specify scaling"},
      {{.G = 99, .X = 40, .Z = 0.5}, "No text to engrave in line 2"},
      {{.G = 99, .X = 240, .Z = 0.5, .Comment = "AB"}, "Text extends beyond mill limits"},
      {{.G = 99, .Y = 100, .Z = 0.5, .Comment = "AB"}, "Text extends beyond mill limits"},
      {{.G = 99, .X = 10, .Z = 0.5, .Comment = "I"}, "An error has occured Division by zero"},
  };
  for (const auto& c : cases) {
    const auto program = MillProgram({{.G = 0, .X = 100, .Y = 50}, c.Row, {.M = 2}});
    cnc::MillInterpreter interpreter = Interpreter(program);
    const Walk walk = WalkProgram(interpreter);
    // The G00 is returned, then the G99 fails with 0.
    EXPECT_EQ(walk.Blocks, (std::vector<int>{1, 0})) << c.Message;
    EXPECT_EQ(interpreter.Failure(), c.Message);
    EXPECT_EQ(walk.Messages.Messages, std::vector<std::string>{c.Message});
  }

  // Without a font file in the program folder.
  teska::testing::TempFolder folder("teska-engrave");
  // No font is set here, so the interpreter looks for one in the folder it is given.
  const auto program = MillProgram({{.G = 99, .X = 40, .Z = 0.5, .Comment = "AB"}});
  cnc::MillInterpreter interpreter(program);
  interpreter.SetFontFolder(folder.Path());
  WalkProgram(interpreter);
  EXPECT_EQ(interpreter.Failure(), "Unable to find " + (folder.Path() / "Teska3.fnt").string());
  // A damaged one.
  std::ofstream(folder.Path() / "Teska3.fnt", std::ios::binary) << "short";
  cnc::MillInterpreter damaged(program);
  damaged.SetFontFolder(folder.Path());
  WalkProgram(damaged);
  EXPECT_NE(damaged.Failure().find("is damaged"), std::string::npos) << damaged.Failure();
  // Found whatever the case of its name, as on the system the files come from.
  fs::remove(folder.Path() / "Teska3.fnt");
  const auto bytes = teska::testing::TentFontBytes();
  // These are the fixture font's bytes under an upper-case name.
  std::ofstream(folder.Path() / "TESKA3.FNT", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  cnc::MillInterpreter found(program);
  found.SetFontFolder(folder.Path());
  // The G99 is row 1, at the origin, so the font must load for the layout check to be reached.
  found.Step(1);
  // Read: the text centred on the origin then reaches beyond the table.
  EXPECT_EQ(found.Failure(), "Text extends beyond mill limits");
}

TEST_F(MillEngraveTest, TheEngraveQuestionGetsTheConfiguredDefaultAndRetryAsksAgain) {
  const auto program = MillProgram({
      {.G = 98, .X = 9, .Y = 3, .Z = 12, .Comment = "  SERIAL "},
      {.G = 0, .X = 100, .Y = 50},
      {.G = 99, .Y = 5, .Z = 0.5},
      {.M = 2},
  });
  ScriptedText text;
  text.Answer = " AB ";
  cnc::MillInterpreter interpreter = Interpreter(program);
  interpreter.SetTextSource(&text);
  const Walk walk = WalkProgram(interpreter);
  // With an answer the G99 cuts, and the walk goes on to the M02 on row 4.
  EXPECT_EQ(walk.Blocks.back(), 4);
  EXPECT_EQ(text.Asked, 1);
  // The question takes the G98's Z as its length limit and its comment, trimmed, as the default.
  EXPECT_EQ(text.MaxLength, 12);
  EXPECT_EQ(text.Default, "SERIAL");
  EXPECT_TRUE(interpreter.AskedForText());
  // Orientation 9 is taken as 1: only the height was given, so the width
  // follows it.
  EXPECT_DOUBLE_EQ(interpreter.ScaleY(), 667.0 / 8);
  EXPECT_DOUBLE_EQ(interpreter.ScaleX(), 667.0 / 8);

  // Retry asks for the text again even though the block has one.
  class RetryOnce : public cnc::MillMessageList {
   public:
    // Records each question and agrees to retry only the first time.
    bool Retry(std::string_view t) override {
      Messages.emplace_back(t);
      return Messages.size() == 1;
    }
  } retry;
  const auto wide =
      MillProgram({{.G = 0, .X = 100, .Y = 50}, {.G = 99, .X = 240, .Z = 0.5, .Comment = "AB"}});
  cnc::MillInterpreter again = Interpreter(wide);
  again.SetTextSource(&text);
  again.SetMessages(&retry);
  // Row 2's text is too wide, so the first failure is offered for retry. The retry asks the text
  // source, whose " AB " is just as wide, and the second refusal ends the block with 0.
  ASSERT_EQ(again.Step(1), 1);
  EXPECT_EQ(again.Step(2), 0);
  // One question here on top of the earlier one: the first attempt used the block's own "AB"
  // without asking.
  EXPECT_EQ(text.Asked, 2);
  EXPECT_EQ(retry.Messages.size(), 2U);
}

TEST_F(MillEngraveTest, LayOutTextScalesLikeG99ForTheImporter) {
  const auto program = MillProgram({{.M = 2}});
  cnc::MillInterpreter interpreter = Interpreter(program);
  // The tent font's "AB" is 18 by 8 units, so a width of 1800 with no height (-1) scales both ways
  // by 100, giving 800 high.
  const auto size = interpreter.LayOutText("AB", 1, 1, 1800, -1);
  ASSERT_TRUE(size);
  EXPECT_DOUBLE_EQ(size->Width, 1800);
  EXPECT_DOUBLE_EQ(size->Height, 800);
  // Upside down (3): both scales negative; turned (2): y negated again.
  ASSERT_TRUE(interpreter.LayOutText("AB", 1, 3, 1800, 400));
  EXPECT_DOUBLE_EQ(interpreter.ScaleX(), -100);
  EXPECT_DOUBLE_EQ(interpreter.ScaleY(), -50);
  // Turned text spans its 8 font units along the given width, so 800 gives 100.
  ASSERT_TRUE(interpreter.LayOutText("AB", 1, 2, 800, -1));
  EXPECT_DOUBLE_EQ(interpreter.ScaleX(), 100);
  EXPECT_DOUBLE_EQ(interpreter.ScaleY(), -100);
  // Orientation 5 with only a height gives 800 over 8 units, with X negated and Y not.
  ASSERT_TRUE(interpreter.LayOutText("AB", 1, 5, -1, 800));
  EXPECT_DOUBLE_EQ(interpreter.ScaleX(), -100);
  EXPECT_DOUBLE_EQ(interpreter.ScaleY(), 100);
}
