/*
 * Exercises CheckProgram, which checks a cell's program before a run and prepares copies of its
 * lines for the run. It resolves labels to line targets and parallel starts to subroutine indexes.
 * It turns robot positions into line ranges, and it tests device numbers, ranges, files and log
 * cells. It also resets the run-time tables and the thread states. The fixture hands the check a
 * fake position source and a scripted log link through its services. Results are read from the
 * CheckResult and from the resolved RunTimeLines, not from the editors.
 */
#include "language/ProgramCheck.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "RunFixture.h"
#include "language/RunTables.h"
#include "language/RunTimeLines.h"
#include "support/TempFolder.h"

using namespace teska;
using namespace teska::language;
using teska::testing::MakeLine;

namespace {

class Positions : public RobotPrograms {
 public:
  std::vector<std::string> Names;
  std::vector<std::string> PositionNames(int) override { return Names; }
};

// Records the topic and item of the last request and answers with whatever the test scripted.
class ScriptedLink : public LogLink {
 public:
  LinkAnswer Answer;
  std::string Topic, Item;
  LinkAnswer Request(const std::string& topic, const std::string& item) override {
    Topic = topic;
    Item = item;
    return Answer;
  }
};

class ProgramCheckTest : public teska::testing::RunFixture {
 public:
  // The fakes are installed on every call, so changes a case makes to positions or link are seen.
  CheckResult Check() {
    services.robotPrograms = &positions;
    services.logLink = &link;
    return CheckProgram(cell, lines, tables, services);
  }
  const StatementLine& Checked(std::size_t sub, int n) const { return lines.Line(sub, n); }

  Positions positions;
  ScriptedLink link;
  StandaloneRunServices standalone;
  ExecutionServices services = standalone.All();
  RunTimeLines lines;
  RunTables tables;
};

// One program that fails, and where and why.
struct FailCase {
  const char* Name;
  std::function<void(ProgramCheckTest&)> Build;
  std::string Message;
  // The defaults of 0 and 1 name Main's first line, which is where most cases fail.
  int Subroutine = 0;
  int Line = 1;
};

TEST_F(ProgramCheckTest, EachFailingStatementGivesItsMessageAtItsLine) {
  const std::vector<FailCase> cases = {
      {"unknown label", [](auto& t) { t.SetMain({MakeLine(Stmt::Goto, {"NOWHERE"})}); },
       "Failed to find line NOWHERE"},
      {"label of another subroutine",
       [](auto& t) {
         t.SetMain({MakeLine(Stmt::IfFlag, {"1", "1", "Other"})});
         t.AddSubroutine("Sub", {MakeLine(Stmt::Remark, {"x"}, "Other")});
       },
       "Failed to find line Other"},
      {"FOr whose NExt is in another subroutine",
       [](auto& t) {
         t.SetMain({MakeLine(Stmt::For, {"A", "1", "3"}), MakeLine(Stmt::Next, {"B"})});
         t.AddSubroutine("Sub", {MakeLine(Stmt::Next, {"A"})});
       },
       "For without Next"},
      {"NExt before its FOr",
       [](auto& t) {
         t.SetMain({MakeLine(Stmt::Next, {"A"}), MakeLine(Stmt::For, {"A", "1", "3"})});
       },
       "For without Next", 0, 2},
      {"parallel start of itself",
       [](auto& t) { t.SetMain({MakeLine(Stmt::StartParallelSubroutine, {"main"})}); },
       "Recursion not supported"},
      {"parallel start of no subroutine",
       [](auto& t) { t.SetMain({MakeLine(Stmt::StartParallelSubroutine, {"Nobody"})}); },
       "Parallel subroutine not defined"},
      {"parallel end of a free slot",
       [](auto& t) {
         t.AddSubroutine("Gone", {});
         // The slot still has its name but is marked free, so ending it fails as if it were never
         // defined.
         t.cell.Subroutines[1].InUse = 0;
         t.SetMain({MakeLine(Stmt::EndParallelSubroutine, {"Gone"})});
       },
       "Parallel subroutine not defined"},
      {"digital sensor missing",
       [](auto& t) {
         t.SetMain({MakeLine(Stmt::WaitUntilDigitalSensor, {"1", "1"})});
       },
       "Digital Sensor 1 not defined"},
      {"analog sensor missing",
       [](auto& t) {
         t.SetMain({MakeLine(Stmt::IfAnalogSensor, {"2", "0", "5", "L"})});
       },
       "Analog Sensor 2 not defined"},
      {"third width gauge of two",
       [](auto& t) {
         t.AddSubDevice(core::subkind::kAnalogWidthGauge);
         t.AddSubDevice(core::subkind::kDigitalWidthGauge);
         // Analog and digital width gauges share one numbering, so with two gauges number 3 does
         // not exist.
         t.SetMain({MakeLine(Stmt::GaugeWidth, {"3"})});
       },
       "Width gauge 3 not defined"},
      {"height gauge missing",
       [](auto& t) {
         t.SetMain({MakeLine(Stmt::IfHeightGauge, {"1", "0", "5", ""})});
       },
       "Height gauge 1 not defined"},
      {"calibrating an analog width gauge",
       [](auto& t) {
         t.AddSubDevice(core::subkind::kAnalogWidthGauge);
         t.AddSubDevice(core::subkind::kDigitalWidthGauge);
         // Width gauge 1 is the analog one because it was added first.
         t.SetMain({MakeLine(Stmt::CalibrateWidthGauge, {"1"})});
       },
       "May only calibrate digital width gauges"},
      {"calibrating an analog height gauge",
       [](auto& t) {
         t.AddSubDevice(core::subkind::kAnalogHeightGauge);
         t.SetMain({MakeLine(Stmt::CalibrateHeightGauge, {"1"})});
       },
       "May only calibrate digital height gauges"},
      {"MOve on a CNC machine",
       [](auto& t) {
         const int mill = t.InstallDevice(core::kind::kQuarnMill);
         // A mill is not a robot, so Move rejects it even though the device exists.
         t.SetMain({MakeLine(Stmt::Move, {std::to_string(mill), "1", ""})});
       },
       "Device not defined"},
      {"MOve on a device index past the list",
       [](auto& t) {
         t.SetMain({MakeLine(Stmt::Move, {"7", "1", ""})});
       },
       "Device not defined"},
      {"MOve to a missing position",
       [](auto& t) {
         t.InstallDevice(core::kind::kCorvin);
         t.positions.Names = {"HOME", "", "PICK"};
         // PLACE is not a position name, and the message treats it like a missing line label.
         t.SetMain({MakeLine(Stmt::Move, {"0", "HOME", "PLACE"})});
       },
       "Failed to find line PLACE"},
      {"MOve from position 3 to 1",
       [](auto& t) {
         t.InstallDevice(core::kind::kCorvin);
         t.positions.Names = {"A1", "B1", "C1"};
         // Numbered positions running backwards give "Start > Fin", while named ones give "Start >
         // Finish".
         t.SetMain({MakeLine(Stmt::Move, {"0", "3", "1"})});
       },
       "Start > Fin"},
      {"MOve from a named position to an earlier one",
       [](auto& t) {
         t.InstallDevice(core::kind::kCorvin);
         t.positions.Names = {"HOME", "PICK"};
         t.SetMain({MakeLine(Stmt::Move, {"0", "PICK", "HOME"})});
       },
       "Start > Finish"},
      {"If Axis with axis 9",
       [](auto& t) {
         t.InstallDevice(core::kind::kCorvin);
         t.SetMain({MakeLine(Stmt::IfAxis, {"0", "9", "0", "5", ""})});
       },
       "Axis not valid"},
      {"CNC statement on a robot",
       [](auto& t) {
         t.InstallDevice(core::kind::kCorvin);
         t.SetMain({MakeLine(Stmt::WaitUntilProgramEnded, {"0"})});
       },
       "Device not defined"},
      {"Start Program of a missing file",
       [](auto& t) {
         t.InstallDevice(core::kind::kQuarnMill);
         t.SetMain({MakeLine(Stmt::StartProgram, {"0", "/nonexistent/teska/part1"})});
       },
       "File not found"},
      {"log cell not clear",
       [](auto& t) {
         // The cell holds 42 once blanks and the carriage return are trimmed, so it is not clear.
         // The item R5C1 comes from row 5.
         t.link.Answer = {true, "  42\r", {}};
         t.SetMain({MakeLine(Stmt::StartLogFile, {"excel|sheet1", "5"})});
       },
       "Cell R5C1 Not Clear"},
      {"log link failing",
       [](auto& t) {
         // A failed request shows the link's error followed by the topic and item, with carriage
         // returns between them.
         t.link.Answer = {false, {}, "No foreign application responded"};
         t.SetMain({MakeLine(Stmt::StartLogFile, {"excel|sheet1", "5"})});
       },
       "No foreign application responded\rTopic : excel|sheet1\rItem : R5C1"},
      {"Output to Rs232 port",
       [](auto& t) {
         t.SetMain({MakeLine(Stmt::OutputToRs232, {"1", "text"})});
       },
       "Unknown Command"},
      {"statement index from a damaged file", [](auto& t) { t.SetMain({MakeLine(ToStmt(70))}); },
       "Unknown Command"},
      {"flag number past the table", [](auto& t) { t.SetMain({MakeLine(Stmt::SetFlag, {"100"})}); },
       "Range 1 To 99"},
      {"counter number 0",
       [](auto& t) {
         t.SetMain({MakeLine(Stmt::CopyCounter, {"1", "0"})});
       },
       "Range 1 To 99"},
      {"counter operand not a number",
       [](auto& t) {
         t.SetMain({MakeLine(Stmt::Counter, {"1", "0", "x"})});
       },
       "Must Be Numeric"},
      {"loop letter not a letter",
       [](auto& t) {
         t.SetMain({MakeLine(Stmt::For, {"1", "1", "3"}), MakeLine(Stmt::Next, {"1"})});
       },
       "Must Be A-Z"},
      {"loop end past 16 bits",
       [](auto& t) {
         // 40000 is beyond the 16-bit range the message names.
         t.SetMain({MakeLine(Stmt::For, {"A", "1", "40000"}), MakeLine(Stmt::Next, {"A"})});
       },
       "Range -32768 To 32767"},
      {"serial port 5", [](auto& t) { t.SetMain({MakeLine(Stmt::FlushRs232, {"5"})}); }, "Range 1 To 4"},
      {"output on a free device entry",
       [](auto& t) {
         t.SetMain({MakeLine(Stmt::SetOutput, {"0", "3"})});
       },
       "Device not defined"},
      {"first failure only, in subroutine order",
       [](auto& t) {
         t.SetMain({MakeLine(Stmt::Remark, {"ok"}), MakeLine(Stmt::Wait, {"1"}), MakeLine(Stmt::Goto, {"A"}),
                    MakeLine(Stmt::Goto, {"B"})});
         t.AddSubroutine("Sub", {MakeLine(Stmt::OutputToRs232)});
       },
       "Failed to find line A", 0, 3},
  };
  for (const FailCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ProgramCheckTest& t = *this;
    // A fresh cell for every case.
    t.cell.NewCell();
    t.cell.ResizeSubroutines(1);
    t.cell.EnsureMainSubroutine();
    t.positions.Names.clear();
    t.link.Answer = {};
    c.Build(t);
    const CheckResult result = Check();
    EXPECT_FALSE(result.Passed);
    EXPECT_EQ(result.Message, c.Message);
    EXPECT_EQ(result.Subroutine, c.Subroutine);
    EXPECT_EQ(result.Line, c.Line);
    // The help topic is always the failing line's statement, read from the checked copy.
    EXPECT_EQ(result.HelpTopic,
              lines.Line(static_cast<std::size_t>(result.Subroutine), result.Line).Statement);
  }
}

TEST_F(ProgramCheckTest, LabelsResolveToTheFirstMatchWithoutRegardToCase) {
  SetMain({MakeLine(Stmt::Goto, {"10"}), MakeLine(Stmt::Remark, {"a"}, "10"),
           MakeLine(Stmt::Remark, {"b"}, "10"), MakeLine(Stmt::GotoSubroutine, {"LOOP"}),
           MakeLine(Stmt::Remark, {"c"}, "Loop"), MakeLine(Stmt::IfFlag, {"1", "1", ""}),
           MakeLine(Stmt::EndIf)});
  const CheckResult result = Check();
  ASSERT_TRUE(result.Passed) << result.Message;
  EXPECT_EQ(Checked(0, 1).Target, 2);
  EXPECT_EQ(Checked(0, 4).Target, 5);
  EXPECT_EQ(Checked(0, 6).Target, NoTarget) << "an IF block keeps no target";
  EXPECT_EQ(Checked(0, 2).Target, NoTarget);
}

TEST_F(ProgramCheckTest, WritesParallelIndexesAndLeavesTheWindowsAlone) {
  SetMain({MakeLine(Stmt::StartParallelSubroutine, {"worker"}),
           MakeLine(Stmt::EndParallelSubroutine, {"WORKER"}), MakeLine(Stmt::For, {"A", "1", "2"}),
           MakeLine(Stmt::Next, {"B"}), MakeLine(Stmt::Next, {"a"})});
  AddSubroutine("Other", {});
  AddSubroutine("Worker", {MakeLine(Stmt::StartParallelSubroutine, {"Main"})});
  const CheckResult result = Check();
  ASSERT_TRUE(result.Passed) << result.Message;
  // Worker is slot 2 because Other took slot 1. The start stores " 2" with a leading blank while
  // the end stores "2", and Next a closes For A regardless of case.
  EXPECT_EQ(Checked(0, 1).Field2, " 2") << "a parallel start holds the index with a leading blank";
  EXPECT_EQ(Checked(0, 2).Field2, "2");
  EXPECT_EQ(Checked(2, 1).Field2, " 0") << "another subroutine may start Main";
  // The editor's own lines keep an empty Field2, since the check writes only to its copy.
  EXPECT_EQ(Editor(0).Line(1).Field2, "") << "the check works on the copy";
}

TEST_F(ProgramCheckTest, ResolvesRobotPositionsIntoFirstAndLastLines) {
  InstallDevice(core::kind::kCorvin);
  // Positions: HOME lines 1-2, PICK 3-5, PLACE 6.
  positions.Names = {"HOME", "", "PICK", "", "", "PLACE"};
  struct Case {
    std::string From, To, First, Last;
  };
  const std::vector<Case> cases = {
      {"HOME", "", "1", "2"}, {"pick", "PLACE", "3", "6"}, {"1", "2", "1", "5"}, {"2", "", "3", "5"},
      {"I", "", "I", "I"},    {"HOME", "J", "1", "J"},     {"I", "2", "I", "5"}, {"3", "3", "6", "6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.From + " to " + c.To);
    SetMain({MakeLine(Stmt::Move, {"0", c.From, c.To})});
    const CheckResult result = Check();
    ASSERT_TRUE(result.Passed) << result.Message;
    EXPECT_EQ(Checked(0, 1).Field4, c.First);
    EXPECT_EQ(Checked(0, 1).Field5, c.Last);
  }
}

TEST_F(ProgramCheckTest, SubDevicesCountAnalogAndDigitalGaugesTogether) {
  AddSubDevice(core::subkind::kAnalogWidthGauge);
  AddSubDevice(core::subkind::kDigitalWidthGauge);
  // Width gauge 2 is the digital one, so calibrating it passes.
  SetMain({MakeLine(Stmt::GaugeWidth, {"2"}), MakeLine(Stmt::CalibrateWidthGauge, {"2"})});
  EXPECT_TRUE(Check().Passed);
}

TEST_F(ProgramCheckTest, StartProgramLooksTheFileUpWithTheMillExtension) {
  InstallDevice(core::kind::kQuarnMill);
  const teska::testing::TempFolder folder;
  std::ofstream(folder.File("PART1.NCM")) << "x";
  // The file on disk is PART1.NCM, while the program names part1 with no extension.
  SetMain({MakeLine(Stmt::StartProgram, {"0", folder.File("part1").string()})});
  const CheckResult result = Check();
  EXPECT_TRUE(result.Passed) << result.Message;
  // A dot in a folder's name does not count as the file's extension.
  std::filesystem::create_directories(folder.File("jobs.2026"));
  std::ofstream(folder.File("jobs.2026") / "PART2.NCM") << "x";
  SetMain({MakeLine(Stmt::StartProgram, {"0", (folder.File("jobs.2026") / "part2").string()})});
  const CheckResult dotted = Check();
  EXPECT_TRUE(dotted.Passed) << dotted.Message;
}

TEST_F(ProgramCheckTest, LogCellAskedForItsRowAndRemarksAndWaitsNeedNoDevices) {
  SetMain({MakeLine(Stmt::Remark, {"x"}), MakeLine(Stmt::Wait, {"5"}),
           MakeLine(Stmt::StartLogFile, {"excel|sheet1", "7"}), MakeLine(Stmt::Empty)});
  // A cell holding only blanks and line ends counts as clear. The check asks for row 7 in column 1
  // and records 7 as the log row.
  link.Answer = {true, "  \r\n", {}};
  const CheckResult result = Check();
  EXPECT_TRUE(result.Passed) << result.Message;
  EXPECT_EQ(link.Topic, "excel|sheet1");
  EXPECT_EQ(link.Item, "R7C1");
  EXPECT_EQ(tables.LogRow, 7);
}

TEST_F(ProgramCheckTest, PreparationResetsTheRunTimeState) {
  SetMain({MakeLine(Stmt::SetFlag, {"3"}), MakeLine(Stmt::Counter, {"5", "0", "1"}),
           MakeLine(Stmt::For, {"A", "1", "2"}), MakeLine(Stmt::Next, {"A"})});
  StatementLine stale = MakeLine(Stmt::Remark, {"r"});
  stale.Target = 5;
  AddSubroutine("Sub", {stale});
  cell.Subroutines[0].CallDepth = 7;
  cell.Subroutines[1].RunState = -1;
  cell.Subroutines[1].Phase = 2;
  tables.Flags[3].Value = -1;
  tables.Counters[5].Value = 12;
  // Every table and thread field set here holds stale state, and a passing check must clear all of
  // it.
  tables.LoopVariables[0] = {9, 9, kNoRow, 4};
  tables.SerialPorts[2].Received = "old";

  ASSERT_TRUE(Check().Passed);
  EXPECT_EQ(cell.Subroutines[0].CallDepth, 0);
  EXPECT_EQ(cell.Subroutines[1].RunState, 0);
  EXPECT_EQ(cell.Subroutines[1].Phase, 0);
  // A stale Target on a Remark is reset to NoTarget, since a Remark has no label to resolve.
  EXPECT_EQ(Checked(1, 1).Target, NoTarget);
  EXPECT_EQ(tables.Flags[3].Value, 0);
  EXPECT_EQ(tables.Counters[5].Value, 0);
  EXPECT_EQ(tables.LoopVariables[0].LoopLine, kNoLoop);
  EXPECT_EQ(tables.LoopVariables[0].Value, 0);
  EXPECT_EQ(tables.SerialPorts[2].Received, "");
}

}  // namespace
