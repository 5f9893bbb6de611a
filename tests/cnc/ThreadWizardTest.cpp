// The Thread Wizard and the Block Size dialog without their windows.
#include "cnc/ThreadWizard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "cnc/BlockSizeDialog.h"
#include "cnc/CncProgramEditor.h"
#include "cnc/CncTransferArea.h"
#include "core/Workcell.h"

using namespace teska;
using namespace teska::cnc;

namespace {

// Lathe columns: N G X Z I K F S T D M ;
constexpr int kG = 2, kX = 3, kZ = 4, kI = 5, kK = 6, kComment = 12;

class ThreadWizardTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so m_area already exists when Factory() takes its
  // address for the workcell.
  ThreadWizardTest() : m_cell({}, Factory()) {}

  core::WindowFactory Factory() {
    core::WindowFactory factory;
    RegisterWindows(factory, {&m_area, nullptr, nullptr});
    return factory;
  }
  // Installs a lathe and finds its editor through the device's TableIndex; at() throws on a
  // missing slot, and the reference dynamic_cast throws std::bad_cast if the window is not a
  // CncProgramEditor.
  CncProgramEditor& Lathe() {
    int entry = -1;
    EXPECT_TRUE(m_cell.InstallDevice(core::kind::kQuarnLathe, entry));
    const auto slot = static_cast<std::size_t>(m_cell.Devices[static_cast<std::size_t>(entry)].TableIndex);
    return dynamic_cast<CncProgramEditor&>(*m_cell.CncWindows.at(slot));
  }

  CncTransferArea m_area;
  core::Workcell m_cell;
};

// Matches the exact table name; an unknown name gives -1.
int RowOf(std::string_view name) {
  const auto table = ThreadTable();
  for (std::size_t i = 0; i < table.size(); ++i)
    if (table[i].Name == name) return static_cast<int>(i);
  return -1;
}

}  // namespace

// Each stored depth must equal ThreadDepth of its pitch, rounded to a whole number.
TEST(ThreadTable, DepthsFollowFromThePitches) {
  const auto table = ThreadTable();
  ASSERT_EQ(table.size(), 30U);
  EXPECT_EQ(table[0].Name, "M4");
  EXPECT_EQ(table[18].Name, "M30 Fine");
  EXPECT_EQ(table[29].Name, "3BA");
  for (const ThreadRow& row : table) {
    EXPECT_EQ(row.Depth, static_cast<int>(std::lround(ThreadDepth(row.Pitch)))) << row.Name;
  }
}

// Counts are millimetres at 0.0075 mm each: radius 5 gives 666.7, so 667; length 20 gives 2666.7,
// so 2667; pitch 0.75 gives exactly 100.
TEST_F(ThreadWizardTest, M10FineOf20mmPastesTheG33BlockAtTheCurrentRow) {
  CncProgramEditor& lathe = Lathe();
  ThreadWizard wizard(m_area.Settings);
  EXPECT_TRUE(wizard.Metric());
  wizard.ChooseRow(RowOf("M10 Fine"));
  EXPECT_EQ(wizard.RadiusText(), "5.00");
  EXPECT_EQ(wizard.PitchText, "0.75");
  EXPECT_EQ(wizard.DepthText(), "0.46");
  wizard.LengthText = "20";
  wizard.Accept(m_area, lathe);

  ASSERT_EQ(lathe.RowCount(), 2);
  EXPECT_EQ(lathe.CellText(1, kG), "33");
  EXPECT_EQ(lathe.CellText(1, kX), "5.00");
  EXPECT_EQ(lathe.CellText(1, kZ), "20.00");
  EXPECT_EQ(lathe.CellText(1, kI), "0.46");
  EXPECT_EQ(lathe.CellText(1, kK), "0.75");
  EXPECT_EQ(lathe.CellText(1, kComment), "M10 Fine");
  const CncBlock& b = lathe.Block(1);
  EXPECT_EQ(b.X, 667);
  EXPECT_EQ(b.Z, 2667);
  EXPECT_EQ(b.I, 61);
  EXPECT_EQ(b.K, 100);
  EXPECT_EQ(b.F, kEmpty);
  EXPECT_EQ(b.S, kEmpty);
  EXPECT_EQ(b.T, kEmpty);
  EXPECT_EQ(b.D, kEmpty);
  EXPECT_EQ(b.M, kEmpty);
  // The new program's row follows it, and the area is empty again.
  EXPECT_EQ(lathe.CellText(2, kX), "Home");
  EXPECT_EQ(lathe.CurrentRow(), 2);
  EXPECT_TRUE(lathe.Modified());
  EXPECT_TRUE(m_area.Blocks.empty());
  // Accepting empties the area's blocks while one comment entry remains.
  EXPECT_EQ(m_area.Comments.size(), 1U);
}

// A typed pitch changes the counts (1.25 / 0.0075 = 166.7, so 167) and the depth, and the comment
// names it to one decimal, so 1.25 shows as 1.3.
TEST_F(ThreadWizardTest, AChangedPitchIsNamedInTheComment) {
  CncProgramEditor& lathe = Lathe();
  ThreadWizard wizard(m_area.Settings);
  wizard.ChooseRow(RowOf("M10"));
  ASSERT_TRUE(wizard.PitchEnabled());
  wizard.PitchText = "1.25";
  wizard.LeavePitch();
  EXPECT_EQ(wizard.PitchText, "1.25");  // within the limits: left as typed
  EXPECT_EQ(wizard.PitchCounts(), 167);
  EXPECT_EQ(wizard.DepthText(), "0.77");
  wizard.LengthText = "10";
  wizard.Accept(m_area, lathe);
  EXPECT_EQ(lathe.Comment(1), "M10 x 1.3");
  EXPECT_EQ(lathe.Block(1).K, 167);
}

TEST_F(ThreadWizardTest, PitchAndLengthAreKeptToTheirLimits) {
  ThreadWizard wizard(m_area.Settings);
  wizard.ChooseRow(RowOf("M10"));
  struct Case {
    const char* Typed;
    const char* Shown;
    int Counts;
  };
  // Pitch is held to 0.10..3.50 mm: 0.05 rises to 0.10 (13 counts), 4 falls to 3.50 (467), text
  // that is not a number goes to 0.10, and 0.2 stays as typed (26.7, so 27).
  for (const Case& c :
       {Case{"0.05", "0.10", 13}, Case{"4", "3.50", 467}, Case{"abc", "0.10", 13}, Case{"0.2", "0.2", 27}}) {
    wizard.PitchText = c.Typed;
    wizard.LeavePitch();
    EXPECT_EQ(wizard.PitchText, c.Shown) << c.Typed;
    EXPECT_EQ(wizard.PitchCounts(), c.Counts) << c.Typed;
  }

  // A length shorter than the pitch is raised to it; a long one cut to 76.2 mm.
  wizard.ChooseRow(RowOf("M10"));
  wizard.LengthText = "1";
  wizard.LeaveLength();
  EXPECT_EQ(wizard.LengthText, "1.50");
  wizard.LengthText = "100";
  wizard.LeaveLength();
  EXPECT_EQ(wizard.LengthText, "76.20");
  wizard.LengthText = "30";
  wizard.LeaveLength();
  EXPECT_EQ(wizard.LengthText, "30");
  // OK checks the length too: an empty one becomes the pitch.
  wizard.LengthText = "";
  // 1.50 mm at 0.0075 mm per count is exactly 200 counts.
  EXPECT_EQ(wizard.MakeBlock().Z, 200);
  EXPECT_EQ(wizard.LengthText, "1.50");
}

// BSP and BA rows lock the pitch box; metric rows leave it open.
TEST_F(ThreadWizardTest, BspAndBaRowsKeepTheirPitch) {
  ThreadWizard wizard(m_area.Settings);
  wizard.ChooseRow(RowOf("1/2 BSP"));
  EXPECT_FALSE(wizard.PitchEnabled());
  EXPECT_EQ(wizard.PitchText, "1.82");
  wizard.ChooseRow(RowOf("2BA"));
  EXPECT_FALSE(wizard.PitchEnabled());
  wizard.ChooseRow(RowOf("M30 Fine"));
  EXPECT_TRUE(wizard.PitchEnabled());
}

// Switching units rewrites Settings.Metric and converts each text: 1 in becomes 25.40 mm and back
// to 1.000, three decimals in inches and two in millimetres.
TEST_F(ThreadWizardTest, MetricBoxConvertsTheTextsAndTheSettings) {
  m_area.Settings.Metric = 0;
  ThreadWizard wizard(m_area.Settings);
  EXPECT_FALSE(wizard.Metric());
  wizard.ChooseRow(RowOf("M10 Fine"));
  EXPECT_EQ(wizard.RadiusText(), "0.197");
  EXPECT_EQ(wizard.PitchText, "0.030");
  wizard.LengthText = "1";
  wizard.SetMetric(true);
  EXPECT_EQ(m_area.Settings.Metric, 1);
  EXPECT_EQ(wizard.LengthText, "25.40");
  EXPECT_EQ(wizard.PitchText, "0.75");
  EXPECT_EQ(wizard.RadiusText(), "5.00");
  wizard.SetMetric(false);
  EXPECT_EQ(m_area.Settings.Metric, 0);
  EXPECT_EQ(wizard.LengthText, "1.000");
  // Leaving the inch pitch as shown keeps the table's pitch and plain name.
  wizard.LeavePitch();
  // Reading the shown 0.030 in back would give 0.762 mm, 101.6 counts; the unchanged text instead
  // keeps the table's 100 counts and plain name.
  EXPECT_EQ(wizard.PitchCounts(), 100);
  EXPECT_EQ(wizard.Comment(), "M10 Fine");
  const CncBlock b = wizard.MakeBlock();
  // 25.4 mm / 0.0075 = 3386.7 counts, stored as 3387.
  EXPECT_EQ(b.Z, 3387);
  EXPECT_FLOAT_EQ(b.UnitScale, kInchScale);
}

TEST(BlockSizeDialog, SizesAreLimitedRoundedAndShownInTheUnit) {
  CncCurrentSettings settings;
  BlockSizeDialog dialog(settings);
  EXPECT_TRUE(dialog.Metric());
  EXPECT_EQ(dialog.XText, "200.00");
  EXPECT_EQ(dialog.YText, "100.00");

  struct Case {
    const char* Typed;
    const char* ShownX;
    std::int16_t BlankX;
    const char* ShownY;
    std::int16_t BlankY;
  };
  // Limits are 10..203.20 mm across and 10..101.60 mm deep: 203.2 mm is 27093.3 counts, so 27093;
  // 101.6 mm gives 13547; 50 mm gives 6667; text that is not a number falls to 10 mm, 1333 counts.
  for (const Case& c :
       {Case{"300", "203.20", 27093, "101.60", 13547}, Case{"5", "10.00", 1333, "10.00", 1333},
        Case{"50", "50.00", 6667, "50.00", 6667}, Case{"x", "10.00", 1333, "10.00", 1333}}) {
    dialog.XText = c.Typed;
    dialog.YText = c.Typed;
    dialog.LeaveX();
    dialog.LeaveY();
    EXPECT_EQ(dialog.XText, c.ShownX) << c.Typed;
    EXPECT_EQ(settings.BlankX, c.BlankX) << c.Typed;
    EXPECT_EQ(dialog.YText, c.ShownY) << c.Typed;
    EXPECT_EQ(settings.BlankY, c.BlankY) << c.Typed;
  }

  // Inches: the same counts shown again; typed inches are converted.
  dialog.SetMetric(false);
  EXPECT_EQ(settings.Metric, 0);
  // The 10 mm blank, 1333 counts, shows as 0.394 in.
  EXPECT_EQ(dialog.XText, "0.394");
  // Texts left as shown keep the sizes, which the three decimals would move.
  settings.BlankX = 6000;
  dialog.SetMetric(false);
  EXPECT_EQ(dialog.XText, "1.772");
  dialog.Accept();
  EXPECT_EQ(settings.BlankX, 6000);
  // 2 in is 50.8 mm, 6773 counts; 9 in is cut to the 4.000 in depth limit, 13547 counts.
  dialog.XText = "2";
  dialog.YText = "9";
  dialog.Accept();
  EXPECT_EQ(settings.BlankX, 6773);
  EXPECT_EQ(dialog.XText, "2.000");
  EXPECT_EQ(settings.BlankY, 13547);
  EXPECT_EQ(dialog.YText, "4.000");
}
