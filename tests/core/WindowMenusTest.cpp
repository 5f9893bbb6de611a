/*
 * Tests that the menus built by BuildWindowMenus and updated by RefreshWindowMenus follow the
 * workcell: which items show, which are enabled or ticked, and what their captions read, for each
 * window kind, operating level and teska.ini level. The fixture holds one Workcell. Each test
 * installs devices or adds subroutines to it, then builds a fresh set of menus for a window kind
 * and refreshes them against that cell. Other tests drive NextDevice, NextSubroutine and
 * DeviceEntryOfWindow on the same cell, and check that shown separators only ever stand between
 * shown items.
 */
#include "core/WindowMenus.h"

#include <gtest/gtest.h>

#include "core/DeviceKinds.h"
#include "core/Workcell.h"

using namespace teska::core;

namespace {

// Each test gets its own Workcell; the helpers change it and read menus back from it.
struct MenusFixture : ::testing::Test {
  Workcell cell;

  int Install(std::int16_t k) {
    // An entry of -1 lets InstallDevice choose the entry, and it writes back the one it used.
    int entry = -1;
    // PendingAddress becomes the new device record's Address, so every device installed here gets
    // address 0.
    cell.PendingAddress = 0;
    EXPECT_TRUE(cell.InstallDevice(k, entry));
    return entry;
  }
  void AddSubroutine(int slot, std::string name) {
    // Grows the table only when slot lies past its end, so slot 10 gives the 11 elements the
    // hexadecimal test expects. An existing slot leaves the size alone.
    if (cell.Subroutines.size() <= static_cast<std::size_t>(slot)) cell.ResizeSubroutines(slot + 1u);
    // InUse -1 marks the slot as used, which is what makes it appear in the subroutine items of
    // the Window menu.
    cell.Subroutines[static_cast<std::size_t>(slot)].InUse = -1;
    cell.Subroutines[static_cast<std::size_t>(slot)].Name = std::move(name);
  }
  // Builds the menus with "CORVIN" as the window's device name, then refreshes them from cell.
  // iniLevel is the Level read from teska.ini and defaults to 2.
  WindowMenus Refreshed(WindowKind kind, int iniLevel = 2) {
    WindowMenus menus = BuildWindowMenus(kind, "CORVIN");
    RefreshWindowMenus(cell, kind, iniLevel, menus);
    return menus;
  }
};

// Returns the indices of the visible items in order, so a menu can be compared as a list of
// positions.
std::vector<int> VisibleItems(const Menu& m) {
  std::vector<int> v;
  for (std::size_t i = 0; i < m.size(); ++i)
    if (m[i].Visible) v.push_back(static_cast<int>(i));
  return v;
}

}  // namespace

TEST_F(MenusFixture, WindowMenuListsNoDeviceOneDeviceByNameAndMoreInTheDevicesSubMenu) {
  // With no device only three Window items show. One device adds an item captioned with its name,
  // and two or more show the Devices sub-menu instead.
  EXPECT_EQ(VisibleItems(Refreshed(WindowKind::Subroutine).Window), (std::vector<int>{0, 7, 8}));

  Install(kind::kCorvin);
  WindowMenus one = Refreshed(WindowKind::Subroutine);
  EXPECT_EQ(VisibleItems(one.Window), (std::vector<int>{0, 1, 3, 7, 8}));
  EXPECT_EQ(one.Window[menu::kSingleDevice].Caption, "CORVIN");

  Install(kind::kQuarnMill);
  WindowMenus two = Refreshed(WindowKind::Subroutine);
  EXPECT_EQ(VisibleItems(two.Window), (std::vector<int>{0, 1, 2, 7, 8}));
  ASSERT_EQ(two.Devices.size(), 2u);
  // Device captions carry an ampersand accelerator and a number that starts at 1, so entry 0 reads
  // "&1".
  EXPECT_EQ(two.Devices[0].Caption, "&1 CORVIN");
  EXPECT_EQ(two.Devices[1].Caption, "&2 QUARN MILL");
  EXPECT_EQ(two.NextDevice.Caption, "&Next Device");
  EXPECT_EQ(two.NextDevice.Shortcut, "Ctrl+R");

  // A freed entry keeps its slot in the list, hidden.
  cell.RemoveDevice(0);
  // OSPRANE takes the freed entry 0 and this CORVIN a new entry 2. Removing entry 1 then leaves a
  // hole in the middle. Entry 2 still reads "&3" because the number follows the entry index, not
  // the count of shown devices.
  Install(kind::kOsprane);
  Install(kind::kCorvin);
  cell.RemoveDevice(1);
  WindowMenus gap = Refreshed(WindowKind::Subroutine);
  ASSERT_EQ(gap.Devices.size(), 3u);
  EXPECT_FALSE(gap.Devices[1].Visible);
  EXPECT_EQ(gap.Devices[2].Caption, "&3 CORVIN");
}

TEST_F(MenusFixture, TeskaSubsAreNumberedInHexadecimal) {
  WindowMenus none = Refreshed(WindowKind::Cnc);
  // With no subroutine in use, none of items 4 to 6 of a CNC window's Window menu show.
  EXPECT_FALSE(none.Window[4].Visible || none.Window[5].Visible || none.Window[6].Visible);

  AddSubroutine(0, "Main");
  WindowMenus one = Refreshed(WindowKind::Subroutine);
  // A single used subroutine is listed as one direct item that carries its name, and the sub-menu
  // stays hidden.
  EXPECT_TRUE(one.Window[menu::kTeskaMain].Visible);
  EXPECT_FALSE(one.Window[menu::kTeskaSubs].Visible);
  EXPECT_EQ(one.Window[menu::kTeskaMain].Caption, "&Teska - Main");

  AddSubroutine(10, "Feed");
  WindowMenus two = Refreshed(WindowKind::Subroutine);
  // A second used subroutine swaps the direct item for the sub-menu. The sub-menu has one item per
  // slot, and unused slots are hidden.
  EXPECT_TRUE(two.Window[menu::kTeskaSubs].Visible);
  EXPECT_FALSE(two.Window[menu::kTeskaMain].Visible);
  ASSERT_EQ(two.Subroutines.size(), 11u);
  EXPECT_EQ(two.Subroutines[0].Caption, "&1 Main");
  // Slots are numbered from 1 in hexadecimal: slot 10 becomes 11, written B.
  EXPECT_EQ(two.Subroutines[10].Caption, "&B Feed");
  EXPECT_EQ(VisibleItems(two.Subroutines), (std::vector<int>{0, 10}));
  EXPECT_EQ(two.NextSubroutine.Caption, "&Next Teska Subroutine");
  EXPECT_EQ(two.NextSubroutine.Shortcut, "Ctrl+W");
  // Slot 15 becomes 16, which is "10" in hexadecimal.
  EXPECT_EQ(SubroutineMenuCaption(15, "P"), "&10 P");
}

TEST_F(MenusFixture, NextDeviceWrapsSkipsFreeEntriesAndStopsWhenThereIsNone) {
  // With no device in the cell there is nothing to move to, so -1 comes back.
  EXPECT_EQ(NextDevice(cell, -1), -1);
  Install(kind::kCorvin);
  EXPECT_EQ(NextDevice(cell, 0), 0);  // one device: it is focused again
  Install(kind::kOsprane);
  Install(kind::kQuarnMill);
  cell.RemoveDevice(1);
  EXPECT_EQ(NextDevice(cell, -1), 0);  // not from a device window: from the start
  // Entry 1 was freed, so the next used entry after entry 0 is entry 2.
  EXPECT_EQ(NextDevice(cell, 0), 2);
  EXPECT_EQ(NextDevice(cell, 2), 0);  // from the last device to the first used entry
  // The mill, installed at entry 2, is the cell's only CNC and its first CNC window maps back to
  // that entry. A subroutine window belongs to no device and gives -1.
  EXPECT_EQ(DeviceEntryOfWindow(cell, *cell.CncWindows[0]), 2);
  EXPECT_EQ(DeviceEntryOfWindow(cell, *cell.SubroutineWindows[0]), -1);
}

TEST_F(MenusFixture, NextSubroutineStartsAfterTheCurrentOneAndStopsWhenNoneIsInUse) {
  // With no slot in use there is nothing to move to, so -1 comes back.
  EXPECT_EQ(NextSubroutine(cell), -1);
  AddSubroutine(0, "Main");
  AddSubroutine(3, "Feed");
  cell.CurrentSubroutine = 0;
  // The search starts after CurrentSubroutine and passes over the unused slots 1 and 2.
  EXPECT_EQ(NextSubroutine(cell), 3);
  cell.CurrentSubroutine = 3;
  // From the last used slot the search wraps round to slot 0.
  EXPECT_EQ(NextSubroutine(cell), 0);
}

TEST_F(MenusFixture, CaptionsDependOnTheWindowKind) {
  struct Case {
    WindowKind Kind;
    const char* Load;
    const char* Save;
    const char* Status;
    const char* Cue;
    const char* About;
  };
  for (const Case& c : {
           Case{WindowKind::Robot, "&Load CORVIN...", "Sa&ve CORVIN", "Show &Workcell Status",
                "Show Teska Cue Card - Corvin", "&About Teska4..."},
           Case{WindowKind::Cnc, "&Load CORVIN...", "Sa&ve CORVIN...", "Show &Workcell Status",
                "Show Teska Cue Card", "&About Teska3..."},
           Case{WindowKind::CellDefinition, "&Load Cell Definition...", "Sa&ve Cell Definition...",
                "Show &Workcell Status", "Show Teska Cue Card", "&About Teska4..."},
           Case{WindowKind::Subroutine, "-", "-", "Show &Workcell Status - Teska_ed", "Show Teska Cue Card",
                "&About Teska4..."},
           Case{WindowKind::Expander, "-", "-", "Show &Workcell Status", "Show Teska Cue Card",
                "&About Teska3..."},
       }) {
    // Only BuildWindowMenus is called here, so these captions and flags must already hold before
    // any refresh against a cell.
    const WindowMenus m = BuildWindowMenus(c.Kind, "CORVIN");
    EXPECT_EQ(m.File[menu::kLoadWindow].Caption, c.Load);
    EXPECT_EQ(m.File[menu::kSaveWindow].Caption, c.Save);
    EXPECT_EQ(m.Options[1].Caption, c.Status);
    EXPECT_EQ(m.Options[2].Caption, c.Cue);
    EXPECT_EQ(m.Help[menu::kAbout].Caption, c.About);
    EXPECT_EQ(m.File[menu::kImport].Visible, c.Kind == WindowKind::Cnc);
    EXPECT_EQ(m.Options[menu::kControlPanel].Visible, c.Kind == WindowKind::Cnc);
    EXPECT_EQ(m.Options[menu::kTestWorkcell].Visible,
              c.Kind == WindowKind::Cnc || c.Kind == WindowKind::Expander);
    // Adding the rarer kinds is for the CNC and expander windows.
    EXPECT_EQ(m.Cell[7].Enabled, c.Kind == WindowKind::Cnc || c.Kind == WindowKind::Expander);
    EXPECT_EQ(m.Cell[10].Visible, c.Kind != WindowKind::CellDefinition);
  }
  // Without a window kind the menus are the main window's: File, Cell, Window and Options are all
  // hidden, and Help keeps the About and Contents items.
  const WindowMenus main = BuildWindowMenus(std::nullopt);
  EXPECT_FALSE(main.FileMenuVisible || main.CellMenuVisible || main.WindowMenuVisible ||
               main.OptionsMenuVisible);
  EXPECT_EQ(main.Help[menu::kAbout].Caption, "&About Teska3...");
  EXPECT_EQ(main.Help[menu::kContents].Caption, "&Contents");
  EXPECT_EQ(BuildWindowMenus(WindowKind::Cnc).Options[menu::kControlPanel].Shortcut, "Ctrl+J");
}

TEST_F(MenusFixture, RobotWindowAtLevelOneStandsAlone) {
  Install(kind::kCorvin);
  // Operating level 1 in the cell, together with Level 1 from teska.ini, cuts the File menu down
  // to the robot's own items and hides the Window and Cell menus.
  cell.OperatingLevel = 1;
  WindowMenus m = Refreshed(WindowKind::Robot, 1);
  EXPECT_EQ(VisibleItems(m.File), (std::vector<int>{5, 6, 7, 10, 11, 13, 18}));
  EXPECT_FALSE(m.WindowMenuVisible);
  EXPECT_FALSE(m.CellMenuVisible);
  EXPECT_EQ(VisibleItems(m.Options), (std::vector<int>{9, 10}));  // no separator opens the menu
  EXPECT_FALSE(m.Help[menu::kCommandSummary].Visible);

  // With "Level" 2 in teska.ini (a single-device file was opened) the project can still be opened.
  EXPECT_EQ(VisibleItems(Refreshed(WindowKind::Robot, 2).File),
            (std::vector<int>{1, 4, 5, 6, 7, 10, 11, 13, 18}));

  // Back at level 2 everything shows again, on the same menus.
  cell.OperatingLevel = 2;
  // The same menus object is refreshed again, so a refresh must also show items that an earlier
  // refresh hid, not only hide them.
  RefreshWindowMenus(cell, WindowKind::Robot, 2, m);
  EXPECT_EQ(VisibleItems(m.File), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 13, 15, 16, 17, 18}));
  EXPECT_TRUE(m.WindowMenuVisible && m.CellMenuVisible);
  EXPECT_TRUE(m.Options[0].Visible);
}

// Separators separate: none first or last, never two in a row, in any window
// with any cell, and the subroutine window's File menu has no gap where the
// window items would stand.
TEST_F(MenusFixture, ShownSeparatorsStandBetweenShownItems) {
  // previousSeparator starts true, so a visible separator in first place fails. Hidden items are
  // skipped, so two separators with only hidden items between them count as neighbours.
  auto check = [](const Menu& m, const std::string& what) {
    bool previousSeparator = true;  // a separator may not come first
    for (std::size_t i = 0; i < m.size(); ++i) {
      if (!m[i].Visible) continue;
      EXPECT_FALSE(previousSeparator && m[i].IsSeparator()) << what << " item " << i;
      previousSeparator = m[i].IsSeparator();
    }
    // A menu that ends in a visible separator fails, while a menu with nothing visible passes.
    EXPECT_FALSE(previousSeparator && !VisibleItems(m).empty()) << what << " ends with a separator";
  };
  // Round 0 uses the empty cell, round 1 adds one device and one subroutine, and round 2 a second
  // of each. This covers both the single and the multiple forms of the device and subroutine
  // items.
  for (int round = 0; round < 3; ++round) {
    if (round == 1) {
      Install(kind::kCorvin);
      AddSubroutine(0, "Main");
    }
    if (round == 2) {
      Install(kind::kQuarnMill);
      AddSubroutine(3, "Feed");
    }
    for (WindowKind kind : {WindowKind::CellDefinition, WindowKind::Robot, WindowKind::Cnc,
                            WindowKind::Subroutine, WindowKind::Expander}) {
      const WindowMenus m = Refreshed(kind);
      const std::string what =
          "round " + std::to_string(round) + " kind " + std::to_string(static_cast<int>(kind));
      check(m.File, what + " File");
      check(m.Cell, what + " Cell");
      check(m.Window, what + " Window");
      check(m.Options, what + " Options");
      check(m.Help, what + " Help");
    }
  }
  // The two devices and two subroutines from round 2 are still in the cell here, and the File menu
  // of the subroutine window jumps from item 4 straight to item 11.
  EXPECT_EQ(VisibleItems(Refreshed(WindowKind::Subroutine).File),
            (std::vector<int>{0, 1, 2, 3, 4, 11, 12, 13, 15, 16, 17, 18}));
}

TEST_F(MenusFixture, OptionsMenuTicksFromOptionsAndEnablesWhatTheCellHolds) {
  // All options start off, then two are set to -1, the value ToggleOption stores for on.
  cell.Options.fill(0);
  cell.Options[option::kShowWorkcellStatus] = -1;
  cell.Options[option::kUseProjectColours] = -1;
  WindowMenus m = BuildWindowMenus(WindowKind::Subroutine);
  // Only RefreshOptionsMenu is called, on menus that were just built, so the ticks and enabled
  // states come straight from the cell's options and devices.
  RefreshOptionsMenu(cell, m);
  EXPECT_TRUE(m.Options[1].Checked);
  EXPECT_TRUE(m.Options[10].Checked);
  EXPECT_FALSE(m.Options[0].Checked || m.Options[9].Checked);
  // With no device in the cell, items 0, 3 and 4 are disabled.
  EXPECT_FALSE(m.Options[0].Enabled || m.Options[3].Enabled || m.Options[4].Enabled);

  Install(kind::kQuarnLathe);
  RefreshOptionsMenu(cell, m);
  EXPECT_FALSE(m.Options[0].Enabled);  // a lathe is no robot
  EXPECT_TRUE(m.Options[4].Enabled);
  EXPECT_FALSE(m.Options[3].Enabled);
  Install(kind::kOsprane);
  RefreshOptionsMenu(cell, m);
  // Installing an OSPRANE, which fills a robot slot, enables item 0.
  EXPECT_TRUE(m.Options[0].Enabled);
}

TEST_F(MenusFixture, CellMenuHidesItsSubDeviceItemsForAnEmptyCell) {
  // With no device in the cell, only the first ten Cell items show.
  EXPECT_EQ(VisibleItems(Refreshed(WindowKind::CellDefinition).Cell),
            (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  Install(kind::kQuarnMill);
  const WindowMenus cnc = Refreshed(WindowKind::Cnc);
  // Once a device is in the cell, the sub-device items such as 12 and 21 show.
  EXPECT_TRUE(cnc.Cell[12].Visible && cnc.Cell[21].Visible);
  EXPECT_EQ(cnc.Cell[13].Caption, "Add Conveyor");
  EXPECT_EQ(cnc.Cell[16].Caption, "Add Analog Width Gauge");
  EXPECT_TRUE(cnc.Cell[16].Enabled);
  // The delete item names the window's device, "CORVIN", as Refreshed passes it, even though the
  // cell holds a mill.
  EXPECT_EQ(cnc.CellEdit[menu::kCellDelete].Caption, "&Delete CORVIN");
  EXPECT_TRUE(cnc.CellEdit[menu::kCellDelete].Visible);
  // Adding an analog width gauge is enabled in a CNC window but not in a subroutine window.
  EXPECT_FALSE(Refreshed(WindowKind::Subroutine).Cell[16].Enabled);
}
