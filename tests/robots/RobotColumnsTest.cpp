/*
 * Tests the robot program columns. It covers wrist motor coupling both ways, value limits by model
 * and column, edit text length and characters, and a program editor's line operations and printed
 * listing in a cell without hardware. Column 0 is the label and column n edits value n − 1, so
 * columns 4, 5, 7 and 8 are L, R, E and T.
 */
#include "robots/RobotColumns.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/DeviceKinds.h"
#include "core/Printer.h"
#include "core/Workcell.h"
#include "robots/RobotProgramEditor.h"

using namespace teska;
using namespace teska::robots;

namespace {

using Values = std::array<std::int16_t, kLineValues>;

// Values with the wrist motors (L, R) and elevation and rotation (E, T) set.
Values Wrist(int l, int r, int e, int t) {
  // All other values, waist and gripper included, stay zero.
  Values v{};
  v[3] = static_cast<std::int16_t>(l);
  v[4] = static_cast<std::int16_t>(r);
  v[6] = static_cast<std::int16_t>(e);
  v[7] = static_cast<std::int16_t>(t);
  return v;
}

TEST(RobotColumnsTest, WristCouplingBothWays) {
  struct Case {
    const char* Name;
    ArmModel Model;
    bool FromMotors;
    Values In;
    int L, R, E, T;
  };
  // Going from the motors, E is the mean of L and R rounded down (255 and 0 give 127) and T = E +
  // 128 − R. For the Osprane, R = E + 800 − T and L = 2E − R, so E = 1280 and T = 0 give 2080 and
  // 480, with no clamp to 1600.
  const std::vector<Case> cases = {
      {"Corvin E=70 T=128", ArmModel::Corvin, false, Wrist(0, 0, 70, 128), 70, 70, 70, 128},
      {"Corvin L=255 R=0", ArmModel::Corvin, true, Wrist(255, 0, 0, 0), 255, 0, 127, 255},
      {"Corvin motor pushed above 255 stays at 255", ArmModel::Corvin, false, Wrist(0, 0, 185, 0), 57, 255,
       185, 0},
      {"Osprane L=R=800", ArmModel::Osprane, true, Wrist(800, 800, 0, 0), 800, 800, 800, 800},
      {"Osprane T=0 at E=800", ArmModel::Osprane, false, Wrist(0, 0, 800, 0), 0, 1600, 800, 0},
      {"Osprane is not clamped after coupling", ArmModel::Osprane, false, Wrist(0, 0, 1280, 0), 480, 2080,
       1280, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Values v = c.In;
    if (c.FromMotors) {
      WristFromMotors(c.Model, v);
    } else {
      MotorsFromWrist(c.Model, v);
    }
    EXPECT_EQ(v[3], c.L);
    EXPECT_EQ(v[4], c.R);
    EXPECT_EQ(v[6], c.E);
    EXPECT_EQ(v[7], c.T);
  }
}

TEST(RobotColumnsTest, LimitsByModelAndColumn) {
  struct Case {
    const char* Name;
    ArmModel Model;
    int Column;
    Values V;
    std::optional<Limits> Expected;
  };
  // The L and R limits depend on the other motor: the Corvin's R = 100 allows L 40..255 and L =
  // 200 allows R 0..170. The Osprane's R = 100 allows L 540..1600.
  const std::vector<Case> cases = {
      {"Corvin waist", ArmModel::Corvin, 1, {}, Limits{0, 255}},
      {"Osprane elbow", ArmModel::Osprane, 3, {}, Limits{0, 9950}},
      {"Osprane gripper open or shut", ArmModel::Osprane, 6, {}, Limits{0, 1}},
      {"Osprane speed", ArmModel::OspraneOnSlide, 9, {}, Limits{0, 3}},
      {"Corvin column 9 has none", ArmModel::Corvin, 9, {}, std::nullopt},
      {"label column has none", ArmModel::Corvin, 0, {}, std::nullopt},
      {"Corvin L by R", ArmModel::Corvin, 4, Wrist(0, 100, 0, 0), Limits{40, 255}},
      {"Corvin R by L", ArmModel::Corvin, 5, Wrist(200, 0, 0, 0), Limits{0, 170}},
      {"Osprane L by R", ArmModel::Osprane, 4, Wrist(0, 100, 0, 0), Limits{540, 1600}},
      {"Corvin E, d halves to even", ArmModel::Corvin, 7, Wrist(101, 0, 0, 0), Limits{70, 185}},
      {"Corvin E, wide wrist", ArmModel::Corvin, 7, Wrist(255, 0, 0, 0), Limits{128, 127}},
      {"Osprane E", ArmModel::Osprane, 7, Wrist(1000, 200, 0, 0), Limits{400, 1200}},
      {"Corvin T below the split", ArmModel::Corvin, 8, Wrist(100, 120, 100, 90), Limits{0, 210}},
      {"Corvin T at the split", ArmModel::Corvin, 8, Wrist(100, 120, 128, 90), Limits{0, 246}},
      {"Osprane T below the split", ArmModel::Osprane, 8, Wrist(900, 700, 799, 900), Limits{0, 1600}},
      {"Osprane T at the split, unclamped", ArmModel::Osprane, 8, Wrist(900, 700, 800, 900), Limits{0, 1600}},
      {"Osprane T negative lower kept", ArmModel::Osprane, 8, Wrist(900, 700, 700, 100), Limits{-800, 800}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // nullopt means the column takes no numeric limit, as for the label column and the Corvin's
    // column 9.
    EXPECT_EQ(ColumnLimits(c.Model, c.Column, c.V), c.Expected);
  }
}

TEST(RobotColumnsTest, ValueEntryKeepsThreeOrFourDigits) {
  // Entry text allows three digits for the Corvin, four for the Osprane and five for the Osprane
  // on the slide.
  EXPECT_FALSE(EditTextTooLong(ArmModel::Corvin, "255"));
  EXPECT_TRUE(EditTextTooLong(ArmModel::Corvin, "2555"));
  EXPECT_FALSE(EditTextTooLong(ArmModel::Osprane, "9950"));
  EXPECT_TRUE(EditTextTooLong(ArmModel::Osprane, "99500"));
  EXPECT_FALSE(EditTextTooLong(ArmModel::OspraneOnSlide, "25000"));
  EXPECT_TRUE(IsValueCharacter('7'));
  EXPECT_TRUE(IsValueCharacter('.'));
  // A minus sign is refused while a decimal point is accepted.
  EXPECT_FALSE(IsValueCharacter('-'));
  EXPECT_FALSE(IsValueCharacter('a'));
}

// The edit operations of a robot window in a cell without hardware.
class RobotEditingTest : public ::testing::Test {
 protected:
  RobotEditingTest() : m_cell({}, Factory()) {}
  static core::WindowFactory Factory() {
    core::WindowFactory factory;
    RegisterWindows(factory);
    return factory;
  }
  // Returns the editor created for the new robot; the reference stays owned by the cell's
  // RobotWindows.
  RobotProgramEditor& Install(std::int16_t kind) {
    int entry = -1;
    EXPECT_TRUE(m_cell.InstallDevice(kind, entry));
    const auto slot = static_cast<std::size_t>(m_cell.Devices[static_cast<std::size_t>(entry)].TableIndex);
    return dynamic_cast<RobotProgramEditor&>(*m_cell.RobotWindows.at(slot));
  }
  static std::vector<std::string> Labels(const RobotProgramEditor& e) {
    std::vector<std::string> labels;
    for (const RobotLine& line : e.Lines()) labels.push_back(line.label);
    return labels;
  }
  // A line with a label and its first value set; every other value is zero.
  static RobotLine L(std::string label, std::int16_t first = 0) {
    return RobotLine{std::move(label), 0, {first}};
  }

  core::Workcell m_cell;
};

TEST_F(RobotEditingTest, ANewWindowStartsOnItsDefaultLine) {
  RobotProgramEditor& corvin = Install(core::kind::kCorvin);
  ASSERT_EQ(corvin.LineCount(), 1);
  EXPECT_EQ(corvin.Line(1).label, "1");
  // The first value of each window's single default line is taken as the commanded status after
  // deletes below.
  EXPECT_EQ(corvin.Line(1).values, (Values{120, 121, 122, 123, 124, 125, 126, 127, 0, 0}));
  RobotProgramEditor& osprane = Install(core::kind::kOsprane);
  EXPECT_EQ(osprane.Line(1).values, (Values{4500, 3000, 3100, 800, 800, 0, 800, 800, 3, 0}));
}

TEST_F(RobotEditingTest, InsertRenumbersAndKeepsTheLineCurrent) {
  RobotProgramEditor& e = Install(core::kind::kCorvin);
  e.SetLines({L("1", 10), L(""), L("Pick"), L(""), L("3")});
  e.Insert();
  EXPECT_EQ(Labels(e), (std::vector<std::string>{"1", "2", "", "Pick", "", "4"}));
  EXPECT_EQ(e.CurrentLine(), 2);
  EXPECT_EQ(e.Line(1).values[0], 10) << "the new line is a copy of the current one";
  EXPECT_TRUE(m_cell.ProjectModified);

  e.AutoNumber = false;
  e.SelectCell(4, 1);
  e.Insert();
  EXPECT_EQ(Labels(e), (std::vector<std::string>{"1", "2", "", "Pick", "Pick", "", "5"}))
      << "without automatic numbering the copied label stays; each name takes a number";
}

TEST_F(RobotEditingTest, DeleteAndClear) {
  RobotProgramEditor& e = Install(core::kind::kCorvin);
  std::vector<RobotLine> lines;
  for (int i = 1; i <= 8; ++i) lines.push_back(L(std::to_string(i), static_cast<std::int16_t>(i)));
  e.SetLines(lines);
  // SelectCell takes a line and then a column.
  e.SelectCell(5, 2);
  e.Delete();
  EXPECT_EQ(e.LineCount(), 7);
  EXPECT_EQ(e.CurrentLine(), 4);
  EXPECT_EQ(e.Status[0], 4) << "the line before the deleted one is commanded";

  e.SelectCell(5, 2);
  // Clear keeps only the current line, relabels it "1" and leaves the column unchanged.
  e.Clear();
  ASSERT_EQ(e.LineCount(), 1);
  EXPECT_EQ(e.Line(1).values[0], 6) << "the former line 5 (after the delete) is the only line";
  EXPECT_EQ(e.Line(1).label, "1");
  EXPECT_EQ(e.CurrentColumn(), 2);

  e.Delete();
  EXPECT_EQ(e.LineCount(), 1) << "the last line is never deleted";
}

TEST_F(RobotEditingTest, TypedValuesAreClampedAndCoupledNotWhileLocked) {
  RobotProgramEditor& e = Install(core::kind::kCorvin);
  e.SelectCell(1, 1);
  // 300 is clamped to the waist's upper limit of 255.
  e.SetCurrentValue(300);
  EXPECT_EQ(e.Line(1).values[0], 255);
  e.SelectCell(1, 4);
  // E becomes (200 + 124) / 2 = 162 and T becomes 162 + 128 − 124 = 166.
  e.SetCurrentValue(200);  // L with R = 124: limits 16..246
  EXPECT_EQ(e.Line(1).values[3], 200);
  EXPECT_EQ(e.Line(1).values[6], 162) << "elevation follows";
  EXPECT_EQ(e.Line(1).values[7], 166) << "rotation follows";
  EXPECT_EQ(e.Status[6], 162) << "and is commanded";

  // While locked, neither a typed value nor Insert changes the program.
  e.EditLocked = true;
  e.SetCurrentValue(10);
  EXPECT_EQ(e.Line(1).values[3], 200);
  e.Insert();
  EXPECT_EQ(e.LineCount(), 1);
}

TEST_F(RobotEditingTest, PrintedListingEndsEachValueAtItsColumn) {
  class Recorder : public core::Printer {
   public:
    // Columns are 1-based. The line is padded with spaces up to column − 1 and the text is
    // appended, so text that starts past the current end is not clipped.
    void Print(int column, std::string_view text) override {
      if (m_line.size() < static_cast<std::size_t>(column - 1))
        m_line.resize(static_cast<std::size_t>(column - 1), ' ');
      m_line += text;
    }
    void EndLine() override { Lines.push_back(std::exchange(m_line, {})); }
    void SetBold(bool) override {}
    bool Bold() const override { return false; }
    void SetUnderline(bool) override {}
    void NewPage() override {}
    void EndJob() override {}
    std::vector<std::string> Lines;

   private:
    std::string m_line;
  } printer;
  RobotProgramEditor& e = Install(core::kind::kOsprane);
  e.SetLines({RobotLine{"Pick", 0, {4500, 3000, 3100, 800, 800, 1, 800, 800, 3, 0}}});
  e.Print(printer);
  // One program line prints eight lines, the last of them the line itself.
  ASSERT_EQ(printer.Lines.size(), 8u);
  // Columns count from the listings' margin (teska.ini's Indent, 5 here).
  EXPECT_EQ(printer.Lines[4], "    OSPRANE");
  EXPECT_EQ(printer.Lines[5].size(), 4u + 53u);
  EXPECT_EQ(printer.Lines[6].substr(0, 8), "    Line");
  EXPECT_EQ(printer.Lines[6].size(), 4u + 74u);
  // After the label, each value is right-aligned in a field seven characters wide.
  EXPECT_EQ(printer.Lines[7],
            "    Pick          4500   3000   3100    800    800      1    800    800      3");
}

}  // namespace
