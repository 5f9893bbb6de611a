// The lathe interpreter: tool homes and changes, the end of the program, the
// non-modal codes, the datum, incremental clamping and the machine
// coordinates the compiler gets.
#include "cnc/LatheInterpreter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cnc/LatheTestSupport.h"

using namespace teska;
using namespace teska::cnc;
using teska::testing::kHomeMm;
using teska::testing::LatheCounts;
using teska::testing::LatheProgram;
using teska::testing::LatheRow;

namespace {

// The default lathe record supplies each tool's home X and Z in counts, against which the tests
// check simulated and compiled positions.
const core::LatheRecord kHomes = DefaultLatheRecord();

// Members are built in declaration order, so the program exists before the interpreter is
// constructed from it; the message list is attached afterwards through a pointer and must outlive
// the interpreter's use of it.
struct LatheRun {
  explicit LatheRun(const std::vector<LatheRow>& rows) : program(LatheProgram(rows)), interpreter(program) {
    interpreter.SetMessages(&messages);
  }
  // Steps from block 1 like a consumer, returning each step's answer.
  std::vector<int> Steps(int mode, int limit = 50) {
    std::vector<int> answers;
    int n = 1;
    // The limit stops an endless loop of answers, and RowCount keeps n inside the program.
    while (limit-- > 0 && n <= interpreter.RowCount()) {
      // Step answers with the block it finished, so the next call starts at r + 1; during a tool
      // change Step(2) answers 1, so block 2 is asked for again.
      const int r = interpreter.Step(n, mode);
      answers.push_back(r);
      // An answer of 0 or less means the run stopped, as the failure cases show, and no further
      // block is stepped.
      if (r <= 0) break;
      n = r + 1;
    }
    return answers;
  }
  CncProgram program;
  MillMessageList messages;
  LatheInterpreter interpreter;
};

TEST(LatheInterpreterTest, ResetTakesTheFirstBlocksToolAndItsHome) {
  // The first block only selects tool 2, so after reset the position is that tool's home, not
  // machine zero.
  LatheRun run({{.G = 0, .T = 2}, {.G = 0, .X = kHomeMm, .Z = 20}});
  EXPECT_EQ(run.interpreter.Step(1, kLatheSimulate), 1);
  EXPECT_EQ(run.interpreter.Tool(), 2);
  EXPECT_EQ(run.interpreter.Position(), (LathePoint{kHomes.ToolX(2), kHomes.ToolZ(2)}));
  EXPECT_EQ(run.interpreter.Step(2, kLatheSimulate), 2);
  EXPECT_EQ(run.interpreter.Position(), (LathePoint{kHomes.ToolX(2), LatheCounts(20)}));
}

TEST(LatheInterpreterTest, ToolChangeFirstTravelsToTheChangePosition) {
  // Both modes share the two-step tool change and differ only in where the old tool is sent.
  for (const int mode : {kLatheSimulate, kLatheCompile}) {
    LatheRun run({{.G = 1, .X = 10, .Z = 50, .T = 1}, {.X = 12, .T = 2}, {.Z = 40}});
    ASSERT_EQ(run.interpreter.Step(1, mode), 1);
    // The old tool rapids to its home (simulation) or machine zero (compiler).
    EXPECT_EQ(run.interpreter.Step(2, mode), 1);
    EXPECT_TRUE(run.interpreter.ChangingTool());
    EXPECT_EQ(run.interpreter.Modal().Code, 0);
    EXPECT_EQ(run.interpreter.Tool(), 1);
    // The compiler reports machine zero as the change position, while simulation uses tool 1's
    // home.
    const LathePoint change =
        mode == kLatheCompile ? LathePoint{} : LathePoint{kHomes.ToolX(1), kHomes.ToolZ(1)};
    EXPECT_EQ(run.interpreter.Position(), change);
    // Then the block runs with the new tool and the motion code it had.
    EXPECT_EQ(run.interpreter.Step(2, mode), 2);
    EXPECT_EQ(run.interpreter.Tool(), 2);
    EXPECT_EQ(run.interpreter.Modal().Code, 1);
    EXPECT_EQ(run.interpreter.Step(3, mode), 3);
    EXPECT_EQ(run.interpreter.Tool(), 2);
  }
}

TEST(LatheInterpreterTest, ToolOutsideTheTurretStops) {
  LatheRun run({{.G = 0, .X = 10, .Z = 20}, {.G = 0, .T = 5}});
  // T5 lies outside the turret, so block 2 answers 0 and the failure text comes from the
  // interpreter.
  EXPECT_EQ(run.Steps(kLatheSimulate), (std::vector<int>{1, 0}));
  EXPECT_EQ(run.interpreter.Failure(), "An error has occured Subscript out of range");
}

TEST(LatheInterpreterTest, ControlFlowAndItsMessages) {
  struct Case {
    const char* name;
    std::vector<LatheRow> rows;
    std::vector<int> answers;
    std::string failure;
  };
  // Each case lists only the first answers expected; longer runs are cut to that length before
  // comparing, which lets the 150-pass loop check just its repeated answers.
  const std::vector<Case> cases = {
      {"M02 ends", {{.G = 0, .X = 10, .Z = 20}, {.M = 2}, {.G = 0, .X = 5}}, {1, kLatheEnd}, ""},
      {"empty loop", {{.G = 0, .X = 10, .Z = 20}, {.G = 73, .X = 3}, {.G = 6}}, {1, 0}, "Empty loop"},
      {"loop of three", {{.G = 73, .X = 3}, {.G = 0, .X = 10}, {.G = 6}, {.M = 2}}, {2, 2, 2, kLatheEnd}, ""},
      {"end of subroutine outside one", {{.G = 5}}, {0}, "Subroutine Not Called"},
      {"recursive call",
       {{.G = 65, .X = 1}, {.M = 2}, {.G = 28, .X = 1}, {.G = 65, .X = 1}, {.G = 5}},
       {0},
       "Subroutine calls nested too deeply in line 4"},
      {"runs past 100 blocks",
       {{.G = 73, .X = 150}, {.G = 0, .X = 10}, {.G = 6}, {.M = 2}},
       std::vector<int>(150, 2),
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LatheRun run(c.rows);
    std::vector<int> answers = run.Steps(kLatheSimulate, 200);
    // Truncation only shortens answers; a run that stops early still fails the comparison.
    if (answers.size() > c.answers.size()) answers.resize(c.answers.size());
    EXPECT_EQ(answers, c.answers);
    EXPECT_EQ(run.interpreter.Failure(), c.failure);
  }
}

TEST(LatheInterpreterTest, DatumShiftsAddUpAndMoveTheTool) {
  // Two G92 blocks add their shifts: X gets 1 mm twice and Z gets 2 mm once, so the datum becomes
  // (2 × 1 mm, 2 mm).
  LatheRun run({{.G = 0, .X = 10, .Z = 20}, {.G = 92, .X = 1, .Z = 2}, {.G = 92, .X = 1}, {.G = 0, .Z = 30}});
  ASSERT_EQ(run.interpreter.Step(1, kLatheSimulate), 1);
  ASSERT_EQ(run.interpreter.Step(2, kLatheSimulate), 2);
  // While block 2 runs, G92 is the reported modal code, and the tool is moved by the shift.
  EXPECT_EQ(run.interpreter.Modal().Code, 92);
  EXPECT_EQ(run.interpreter.Position(),
            (LathePoint{LatheCounts(10) + LatheCounts(1), LatheCounts(20) + LatheCounts(2)}));
  ASSERT_EQ(run.interpreter.Step(3, kLatheSimulate), 3);
  EXPECT_EQ(run.interpreter.Datum(), (LathePoint{2 * LatheCounts(1), LatheCounts(2)}));
  // G92 does not stay: the next block moves with the code before it.
  ASSERT_EQ(run.interpreter.Step(4, kLatheSimulate), 4);
  // After the G92 blocks the motion code falls back to G0, and Z 30 is offset by the accumulated Z
  // shift.
  EXPECT_EQ(run.interpreter.Modal().Code, 0);
  EXPECT_EQ(run.interpreter.Position(),
            (LathePoint{LatheCounts(10) + 2 * LatheCounts(1), LatheCounts(30) + LatheCounts(2)}));
}

TEST(LatheInterpreterTest, IncrementalPositionsAreClamped) {
  struct Case {
    double x;
    double z;
    LathePoint modal;
    bool message;
  };
  // From X 1 mm, Z 70 mm.
  const std::vector<Case> cases = {
      {-1.1, 0, {0, LatheCounts(70)}, false},        // 13 counts below 0: silent
      {-2, 0, {0, LatheCounts(70)}, true},           // well below 0
      {0, 6.3, {LatheCounts(1), kLatheMaxZ}, true},  // past 76.2 mm
      {0, 1, {LatheCounts(1), LatheCounts(71)}, false},
  };
  for (const Case& c : cases) {
    // G91 turns the third block into a move relative to X 1 mm, Z 70 mm; Steps answers {1, 3}
    // because the G91 block is finished together with the move after it.
    LatheRun run({{.G = 0, .X = 1, .Z = 70}, {.G = 91}, {.G = 0, .X = c.x, .Z = c.z}});
    ASSERT_EQ(run.Steps(kLatheSimulate), (std::vector<int>{1, 3}));
    // The clamped value is checked per axis, and the failing input is printed with it.
    EXPECT_EQ(run.interpreter.Modal().X, c.modal.X) << c.x;
    EXPECT_EQ(run.interpreter.Modal().Z, c.modal.Z) << c.z;
    // Only a clamp by more than a small margin is reported; the -1.1 mm case is clamped to 0
    // without a message.
    EXPECT_EQ(run.messages.Messages,
              c.message ? std::vector<std::string>{"Data clamped in line 3"} : std::vector<std::string>{});
  }
}

// In compile mode a position is the tool's home minus the programmed value, so X 10, Z 20 give
// home X − 10 mm and home Z − 20 mm.
TEST(LatheInterpreterTest, CompileModeGivesMachineCoordinates) {
  LatheRun run({{.G = 0, .X = 10, .Z = 20}, {.G = 33, .X = 9, .Z = 8, .K = 1}, {.G = 0, .X = 80}});
  ASSERT_EQ(run.interpreter.Step(1, kLatheCompile), 1);
  EXPECT_EQ(run.interpreter.Position(),
            (LathePoint{kHomes.ToolX(1) - LatheCounts(10), kHomes.ToolZ(1) - LatheCounts(20)}));
  // A thread's Z is its length.
  ASSERT_EQ(run.interpreter.Step(2, kLatheCompile), 2);
  EXPECT_EQ(run.interpreter.Position(), (LathePoint{kHomes.ToolX(1) - LatheCounts(9), LatheCounts(8)}));
  EXPECT_EQ(run.interpreter.Modal().K, LatheCounts(1));
  // Beyond the tool's home.
  EXPECT_EQ(run.interpreter.Step(3, kLatheCompile), 0);
  EXPECT_EQ(run.interpreter.Failure(), "X maximum is 69.77");
}

TEST(LatheInterpreterTest, CompileModeRefusesZBeyondHome) {
  // Z 70 mm exceeds what tool 1's home allows in compile mode, so the first block already fails.
  LatheRun run({{.G = 0, .X = 10, .Z = 70}});
  EXPECT_EQ(run.interpreter.Step(1, kLatheCompile), 0);
  EXPECT_EQ(run.interpreter.Failure(), "Z maximum is 60.48");
}

}  // namespace
