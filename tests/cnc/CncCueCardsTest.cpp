// The mill and lathe cue cards: their rows, help topics, when each is shown
// and where their placements go in the project.
#include "cnc/CncCueCards.h"

#include <gtest/gtest.h>

#include "cnc/CncProgramEditor.h"
#include "core/Workcell.h"

using namespace teska;
using namespace teska::cnc;

TEST(CncCueCards, RowsAndHelpTopics) {
  const auto mill = MakeMillCueCard();
  const auto lathe = MakeLatheCueCard();
  EXPECT_EQ(mill->Title(), "Quarn Mill Cue Card");
  EXPECT_EQ(lathe->Title(), "Quarn Lathe Cue Card");
  ASSERT_EQ(mill->RowCount(), 33);
  ASSERT_EQ(lathe->RowCount(), 27);
  EXPECT_EQ(mill->Rows()[0].Code, "G00");
  EXPECT_EQ(mill->Rows()[23].Code, "");  // row 24 separates G from M
  EXPECT_EQ(mill->Rows()[24].Code, "M00");
  EXPECT_EQ(mill->Rows()[32].Description, "Unclamp Work-Piece");
  EXPECT_EQ(lathe->Rows()[9].Description, "Thread cutting");
  EXPECT_EQ(lathe->Rows()[20].Code, "");  // row 21
  EXPECT_EQ(lathe->Rows()[23].Description, "Spindle On");

  // Home and End; the mill's rows open topics 800 upward, the lathe's none.
  mill->LastRow();
  EXPECT_EQ(mill->HelpTopic(), 33 + 799);
  mill->FirstRow();
  EXPECT_EQ(mill->HelpTopic(), 800);
  mill->SetCurrentRow(99);
  EXPECT_EQ(mill->CurrentRow(), 33);
  EXPECT_EQ(lathe->HelpTopic(), std::nullopt);

  int resized = 0;
  mill->Resized = [&resized] { ++resized; };
  mill->RunCommand("RESIZE");
  mill->RunCommand("Paste");
  EXPECT_EQ(resized, 1);
}

TEST(CncCueCards, ShownWhileTheOptionIsOnAndAMachineOfTheKindHasItsWindow) {
  core::WindowFactory factory;
  RegisterWindows(factory);
  core::Workcell cell({}, factory);
  EXPECT_FALSE(CueCardWanted(cell, core::kind::kQuarnMill));
  int robot = -1, mill = -1, lathe = -1;
  ASSERT_TRUE(cell.InstallDevice(core::kind::kCorvin, robot));
  ASSERT_TRUE(cell.InstallDevice(core::kind::kQuarnMill, mill));
  EXPECT_FALSE(CueCardWanted(cell, core::kind::kQuarnMill));  // option off
  cell.Options[core::option::kShowMillCueCard] = -1;
  cell.Options[core::option::kShowLatheCueCard] = -1;
  EXPECT_TRUE(CueCardWanted(cell, core::kind::kQuarnMill));
  EXPECT_FALSE(CueCardWanted(cell, core::kind::kQuarnLathe));
  ASSERT_TRUE(cell.InstallDevice(core::kind::kQuarnLathe, lathe));
  EXPECT_TRUE(CueCardWanted(cell, core::kind::kQuarnLathe));
  cell.RemoveDevice(mill);
  EXPECT_FALSE(CueCardWanted(cell, core::kind::kQuarnMill));

  // The lathe card's placement is kept under the lathe's entry, and taken back
  // from the first lathe.
  const auto card = MakeLatheCueCard();
  card->SavedPlacement = {70, 1, 29, 41};
  StoreCueCardPlacement(cell, *card, core::kind::kQuarnLathe);
  EXPECT_EQ(cell.OtherPlacements.at("LatheCue:" + std::to_string(lathe)), card->SavedPlacement);
  EXPECT_EQ(cell.OtherPlacements.count("LatheCue:" + std::to_string(robot)), 0U);
  card->SavedPlacement = {};
  TakeCueCardPlacement(cell, *card, core::kind::kQuarnLathe);
  EXPECT_EQ(card->SavedPlacement, (std::array<std::int16_t, 4>{70, 1, 29, 41}));
}
