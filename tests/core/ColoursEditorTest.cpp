/*
 * Checks that ColoursEditor edits the caller's colour table in place, calls its callback only when
 * a program-grid slot changes, and that Default resets the whole table while Cancel restores what
 * changed since opening.
 */
#include "core/ColoursEditor.h"

#include <gtest/gtest.h>

using namespace teska::core;

namespace {

struct ColoursFixture : ::testing::Test {
  std::array<std::int32_t, kColourSlots> colours = DefaultColours();
  int broadcasts = 0;
  // Declared after colours and broadcasts, so the editor is built with both already set.
  ColoursEditor editor{colours, [this] { ++broadcasts; }};

  // Maps a slot number to its list position by scanning; a slot that is not listed selects
  // nothing.
  void SelectSlot(int slot) {
    for (std::size_t i = 0; i < editor.Elements().size(); ++i)
      if (editor.Elements()[i].Slot == slot) editor.Select(static_cast<int>(i));
  }
};

}  // namespace

TEST_F(ColoursFixture, OpensOnTheFirstElementWithItsColour) {
  EXPECT_EQ(editor.Elements().size(), 14u);
  EXPECT_STREQ(editor.Elements()[0].Name, "Scroll-bar");
  EXPECT_EQ(editor.Selected(), 0);
  EXPECT_EQ(editor.SelectedColour(), 0x0000FF);
}

TEST_F(ColoursFixture, OnlyProgramGridSlotsAreReappliedWhenAColourIsChosen) {
  SelectSlot(12);
  editor.ChooseColour(0x123456);
  EXPECT_EQ(colours[12], 0x123456);
  EXPECT_EQ(broadcasts, 0);
  SelectSlot(21);
  editor.ChooseColour(0x00FF00);
  EXPECT_EQ(colours[21], 0x00FF00);
  EXPECT_EQ(broadcasts, 1);
}

// Cancel puts back the values held when this editor opened, even those Default had reset; three
// broadcasts are expected in all.
TEST_F(ColoursFixture, CancelRestoresEverySlotChangedSinceOpeningAndDefaultResetsAll) {
  colours[5] = 0x777777;  // a slot the dialog does not list keeps its value...
  ColoursEditor fresh(colours, [this] { ++broadcasts; });
  fresh.Select(6);  // Program Background, slot 21
  fresh.ChooseColour(0x010203);
  fresh.Default();
  EXPECT_EQ(colours, DefaultColours());  // ...until Default resets the whole table
  fresh.Cancel();
  EXPECT_EQ(colours[5], 0x777777);
  EXPECT_EQ(colours[21], 0xFF0000);
  EXPECT_EQ(broadcasts, 3);
}
