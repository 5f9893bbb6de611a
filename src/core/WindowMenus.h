// The File, Cell, Window, Options and Help menus that every program window
// shares, as plain data: item captions by index and the rules that show, hide,
// enable and tick them. The Qt menu bar draws this; tests check it directly.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/WindowModel.h"

namespace teska::core {

class Workcell;

struct MenuItem {
  std::string Caption;   // "-" for a separator
  std::string Shortcut;  // "Ctrl+R" style, empty for none
  bool Visible = true;
  bool Enabled = true;
  bool Checked = false;

  bool IsSeparator() const { return Caption == "-"; }
};

// A menu's items by their index; an index the menu does not use holds a hidden
// separator, so every item keeps the index the handlers know it by.
using Menu = std::vector<MenuItem>;

// Item indexes the handlers and rules name.
namespace menu {
// File
inline constexpr int kNewProject = 0, kOpenProject = 1, kSaveProject = 2, kSaveProjectAs = 3;
inline constexpr int kLoadWindow = 5, kSaveWindow = 6, kSaveWindowAs = 7, kImport = 8, kExport = 9;
inline constexpr int kPrint = 11, kPrinterSetup = 12, kPorts = 14, kColour = 16, kFont = 17, kExit = 18;
// File › "Compare &with...": the project against another project file.
inline constexpr int kCompare = 15;
// Window
inline constexpr int kArrange = 0, kDevices = 2, kSingleDevice = 3, kTeskaSubs = 5, kTeskaMain = 6;
inline constexpr int kCellDefinition = 8;
// Options
inline constexpr int kControlPanel = 6, kTestWorkcell = 7;
// Help
inline constexpr int kContents = 0, kSearch = 1, kHowToUseHelp = 2, kCommandSummary = 4;
inline constexpr int kLearningTeska = 5, kAbout = 7, kAboutDevices = 8;
// Cell: items 0..10 add devices, 13..21 add sub-devices; the edit items follow.
inline constexpr int kFirstSubDeviceItem = 13, kLastSubDeviceItem = 21;
inline constexpr int kCellEditSeparator = 0, kCellDelete = 1, kCellEdit = 2, kCellClearAll = 3;
}  // namespace menu

// Help topics opened by number.
namespace help {
inline constexpr int kLearningTeska = 500;
inline constexpr int kCommandSummary = 600;
inline constexpr int kMillWindow = 260;
inline constexpr int kLatheWindow = 270;
}  // namespace help

struct WindowMenus {
  Menu File, Cell, CellEdit, Window, Options, Help;
  // The Window menu's sub-menus: one item per device entry / subroutine slot.
  Menu Devices, Subroutines;
  MenuItem NextDevice{"&Next Device", "Ctrl+R"};
  MenuItem NextSubroutine{"&Next Teska Subroutine", "Ctrl+W"};
  bool CellMenuVisible = true;
  bool WindowMenuVisible = true;
  bool OptionsMenuVisible = true;
  bool FileMenuVisible = true;
};

// The menus of a program window of this kind before any refresh; nullopt is the
// main window itself, which shows the Help menu alone. name is the device name
// used in the captions of a device window's File items 5..7.
WindowMenus BuildWindowMenus(std::optional<WindowKind> kind, std::string_view name = {});

// The rules run whenever a program window is activated: the TESKA Subs and
// Devices lists, and at operating level 1 the robot window's reduced menus
// (iniLevel is teska.ini's "Level", which also hides File items 1 and 4).
void RefreshWindowMenus(const Workcell& cell, WindowKind kind, int iniLevel, WindowMenus& menus);

// Run as the Options menu opens: ticks from Options, and the items that need a
// robot, a Quarn Mill or a Quarn Lathe in the cell enabled only then.
void RefreshOptionsMenu(const Workcell& cell, WindowMenus& menus);

// "&1 Main", "&B Feed": the subroutine's item, numbered in hexadecimal from 1.
std::string SubroutineMenuCaption(int slot, std::string_view name);

// The device entry that the next "&Next Device" focuses: after activeEntry (the
// entry of the active device window, -1 when the active window is no device
// window), wrapping, skipping free entries. -1 when the cell has no device.
int NextDevice(const Workcell& cell, int activeEntry);
// The subroutine slot after CurrentSubroutine that is in use, wrapping; -1
// when none is.
int NextSubroutine(const Workcell& cell);

// The device entry whose program window this is, or -1.
int DeviceEntryOfWindow(const Workcell& cell, const WindowModel& window);

}  // namespace teska::core
