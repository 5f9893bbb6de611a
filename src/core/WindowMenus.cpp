/*
 * Builds each window's menu bar as fixed-length Menu vectors whose positions are named by the
 * menu:: and option:: constants, then updates them from the workcell. Every slot starts as a
 * hidden separator and the builders fill the positions they use, so a position nothing sets never
 * shows. BuildWindowMenus creates the menus; RefreshWindowMenus then shows or hides items by
 * device, subroutine and operating-level state and ends by tidying separators, while
 * RefreshOptionsMenu sets checks and enabled states. NextDevice, NextSubroutine and
 * DeviceEntryOfWindow find the device and subroutine entries windows move between.
 */
#include "core/WindowMenus.h"

#include <initializer_list>

#include "core/DeviceKinds.h"
#include "core/Workcell.h"

namespace teska::core {
namespace {

// An unused position is a hidden separator, so HideLoneSeparators skips it and nothing shows
// there.
MenuItem Hidden() { return MenuItem{"-", "", false}; }

Menu MakeMenu(int count) { return Menu(static_cast<std::size_t>(count), Hidden()); }

void Set(Menu& m, int index, std::string caption, std::string shortcut = {}) {
  // The slot is replaced by a new item built from caption and shortcut, so flags set on it earlier
  // are dropped.
  m[static_cast<std::size_t>(index)] = MenuItem{std::move(caption), std::move(shortcut)};
}

void Show(Menu& m, std::initializer_list<int> items, bool visible) {
  for (int i : items) m[static_cast<std::size_t>(i)].Visible = visible;
}

// A separator shows only between two groups of shown items: never first or
// last, never two in a row, whatever the rules hid around it.
void HideLoneSeparators(Menu& m) {
  MenuItem* pending = nullptr;  // a separator waiting for a shown item after it
  bool itemBefore = false;
  // Trace for separator, A, separator, separator, B, separator: the first is hidden with nothing
  // before it, the second waits, the third is hidden because one already waits, B clears the wait,
  // and the last is hidden after the loop, leaving A, separator, B. Hidden items are skipped, so
  // separators on either side of a hidden group count as neighbours.
  for (MenuItem& item : m) {
    if (!item.Visible) continue;
    if (item.IsSeparator()) {
      if (!itemBefore || pending) {
        item.Visible = false;
      } else {
        pending = &item;
      }
      continue;
    }
    itemBefore = true;
    pending = nullptr;
  }
  if (pending) pending->Visible = false;
}

bool IsDeviceWindow(WindowKind kind) {
  return kind == WindowKind::Robot || kind == WindowKind::Cnc || kind == WindowKind::Expander;
}

// The CNC and expander windows may add every kind; the others only the two
// robots the cell is usually built from.
bool AddsEveryKind(WindowKind kind) { return kind == WindowKind::Cnc || kind == WindowKind::Expander; }

Menu BuildFileMenu(WindowKind kind, std::string_view name) {
  // Nineteen positions, with separators fixed at 4, 10 and 13, which RefreshWindowMenus shows and
  // hides by number.
  Menu m = MakeMenu(19);
  const std::string n(name);
  Set(m, menu::kNewProject, "&New Project");
  Set(m, menu::kOpenProject, "&Open Project...");
  Set(m, menu::kSaveProject, "&Save Project");
  Set(m, menu::kSaveProjectAs, "Save Project &As...");
  Set(m, 4, "-");
  // Kinds not listed leave the load, save, import and export positions as hidden separators.
  switch (kind) {
    case WindowKind::Robot:
      Set(m, menu::kLoadWindow, "&Load " + n + "...");
      Set(m, menu::kSaveWindow, "Sa&ve " + n);
      Set(m, menu::kSaveWindowAs, "Save " + n + " &As...");
      break;
    case WindowKind::Cnc:
      Set(m, menu::kLoadWindow, "&Load " + n + "...");
      Set(m, menu::kSaveWindow, "Sa&ve " + n + "...");
      Set(m, menu::kSaveWindowAs, "Save " + n + " &As...");
      Set(m, menu::kImport, "&Import...");
      Set(m, menu::kExport, "&Export...");
      break;
    case WindowKind::CellDefinition:
      Set(m, menu::kLoadWindow, "&Load Cell Definition...");
      Set(m, menu::kSaveWindow, "Sa&ve Cell Definition...");
      Set(m, menu::kSaveWindowAs, "Save Cell Definition &As...");
      break;
    default:  // subroutine and expander windows have no file of their own
      break;
  }
  Set(m, 10, "-");
  Set(m, menu::kPrint, "&Print");
  Set(m, menu::kPrinterSetup, "Printer se&tup...");
  Set(m, 13, "-");
  // Item 14 opens the ports control panel of the original platform; no window shows it.
  m[menu::kPorts] = MenuItem{"&Ports...", "", false};
  Set(m, menu::kCompare, "Compare &with...");
  Set(m, menu::kColour, "&Colour...");
  Set(m, menu::kFont, "&Font...");
  Set(m, menu::kExit, "E&xit");
  return m;
}

Menu BuildCellMenu(WindowKind kind) {
  Menu m = MakeMenu(22);
  static constexpr const char* kAdd[] = {"Add Corvin",    "Add Osprane",         "Add Quillon",
                                         "Add Kelvarn 1", "Add Kelvarn 2",       "Add Morvane 1",
                                         "Add Morvane 2", "Add Quarn Mill",      "Add Quarn Lathe",
                                         "Add Expander",  "Add Osprane on Slide"};
  // The first two add items are enabled from every window; positions 2 to 10 only from CNC and
  // expander windows.
  for (int i = 0; i <= 10; ++i) {
    Set(m, i, kAdd[i]);
    if (i >= 2) m[static_cast<std::size_t>(i)].Enabled = AddsEveryKind(kind);
  }
  // The last add item, position 10, is not offered from the cell definition window.
  if (kind == WindowKind::CellDefinition) m[10].Visible = false;
  // Position 11 is never set and stays hidden.
  Set(m, 12, "-");
  static constexpr const char* kSub[] = {"Add Conveyor",
                                         "Add Index Table",
                                         "Add Dispenser",
                                         "Add Analog Width Gauge",
                                         "Add Digital Width Gauge",
                                         "Add Analog Height Gauge",
                                         "Add Digital Height Gauge",
                                         "Add Digital Sensor",
                                         "Add Analog Sensor"};
  for (int i = 0; i < 9; ++i) Set(m, menu::kFirstSubDeviceItem + i, kSub[i]);
  // Positions 16 and 18 are fixed numbers that must match the order of kSub counted from
  // kFirstSubDeviceItem.
  m[16].Enabled = AddsEveryKind(kind);  // analog width gauge
  m[18].Enabled = AddsEveryKind(kind);  // analog height gauge
  return m;
}

Menu BuildWindowMenu() {
  Menu m = MakeMenu(9);
  Set(m, menu::kArrange, "&Arrange");
  Set(m, 1, "-");
  Set(m, menu::kDevices, "&Devices");
  // Left blank here; RefreshWindowMenus writes the only device's name into it.
  Set(m, menu::kSingleDevice, "");
  Set(m, 4, "-");
  Set(m, menu::kTeskaSubs, "&Teska Subs");
  Set(m, menu::kTeskaMain, "&Teska - Main");
  Set(m, 7, "-");
  Set(m, menu::kCellDefinition, "&Cell Definition");
  return m;
}

Menu BuildOptionsMenu(WindowKind kind) {
  Menu m = MakeMenu(11);
  // The option:: indexes serve both as menu positions and as indexes into cell.Options, which
  // RefreshOptionsMenu relies on when it sets the checks.
  Set(m, option::kShowDeviceGraphics, "Show Device &Graphics");
  Set(m, option::kShowWorkcellStatus,
      kind == WindowKind::Subroutine ? "Show &Workcell Status - Teska_ed" : "Show &Workcell Status");
  Set(m, option::kShowTeskaCueCard,
      kind == WindowKind::Robot ? "Show Teska Cue Card - Corvin" : "Show Teska Cue Card");
  Set(m, option::kShowMillCueCard, "Show Quarn Mill Cue Card");
  Set(m, option::kShowLatheCueCard, "Show Quarn Lathe Cue Card");
  Set(m, 5, "-");
  Set(m, menu::kControlPanel, "&Control Panel", "Ctrl+J");
  // The control panel shows only in CNC windows, the workcell test in CNC and expander windows.
  m[menu::kControlPanel].Visible = kind == WindowKind::Cnc;
  Set(m, menu::kTestWorkcell, "&Test Workcell Interface", "Ctrl+T");
  m[menu::kTestWorkcell].Visible = AddsEveryKind(kind);
  Set(m, 8, "-");
  Set(m, option::kAutosizeFonts, "Autosize fonts");
  Set(m, option::kUseProjectColours, "&Use project colours");
  return m;
}

Menu BuildHelpMenu(bool teska4) {
  Menu m = MakeMenu(9);
  Set(m, menu::kContents, "&Contents");
  Set(m, menu::kSearch, "&Search");
  Set(m, menu::kHowToUseHelp, "&How to use help");
  Set(m, 3, "-");
  Set(m, menu::kCommandSummary, "&Teska Command Summary");
  Set(m, menu::kLearningTeska, "&Learning Teska");
  Set(m, 6, "-");
  Set(m, menu::kAbout, teska4 ? "&About Teska4..." : "&About Teska3...");
  Set(m, menu::kAboutDevices, "About &Devices...");
  return m;
}

bool HasUsedDevice(const Workcell& cell) {
  for (const auto& e : cell.Devices)
    if (e.Kind != kind::kFree) return true;
  return false;
}

bool HasUsedSubDevice(const Workcell& cell) {
  for (const auto& s : cell.SubDevices)
    if (s.Kind != subkind::kFree) return true;
  return false;
}

}  // namespace

WindowMenus BuildWindowMenus(std::optional<WindowKind> kind, std::string_view name) {
  WindowMenus menus;
  // Without a kind only the Help menu is built; the other menu vectors stay empty, so nothing may
  // index them by position.
  if (!kind) {
    menus.Help = BuildHelpMenu(false);
    menus.FileMenuVisible = menus.CellMenuVisible = menus.WindowMenuVisible = menus.OptionsMenuVisible =
        false;
    return menus;
  }
  menus.File = BuildFileMenu(*kind, name);
  menus.Cell = BuildCellMenu(*kind);
  menus.CellEdit = MakeMenu(4);
  Set(menus.CellEdit, menu::kCellEditSeparator, "-");
  Set(menus.CellEdit, menu::kCellDelete, "&Delete " + std::string(name));
  Set(menus.CellEdit, menu::kCellEdit, "&Edit ");
  Set(menus.CellEdit, menu::kCellClearAll, "&Clear All Sub-Devices");
  // All four edit items start hidden; RefreshWindowMenus later shows only the separator and the
  // delete item.
  for (auto& item : menus.CellEdit) item.Visible = false;
  menus.Window = BuildWindowMenu();
  menus.Options = BuildOptionsMenu(*kind);
  const bool teska4 =
      *kind == WindowKind::CellDefinition || *kind == WindowKind::Robot || *kind == WindowKind::Subroutine;
  menus.Help = BuildHelpMenu(teska4);
  return menus;
}

std::string SubroutineMenuCaption(int slot, std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string digits;
  // slot + 1 in upper-case hexadecimal without leading zeros: slot 0 gives "&1 name", slot 9 "&A
  // name", slot 15 "&10 name"; the empty check makes a value of 0 still give "0".
  for (unsigned v = static_cast<unsigned>(slot + 1); v != 0 || digits.empty(); v /= 16) {
    digits.insert(digits.begin(), kHex[v % 16]);
  }
  return "&" + digits + " " + std::string(name);
}

void RefreshWindowMenus(const Workcell& cell, WindowKind kind, int iniLevel, WindowMenus& menus) {
  Menu& w = menus.Window;

  // TESKA Subs.
  int subs = 0;
  for (const auto& s : cell.Subroutines) subs += s.InUse != 0 ? 1 : 0;
  // Everything is hidden first and then reshown: one subroutine in use shows separator 4 and Teska
  // Main, several show separator 4 and Teska Subs, none leaves all three hidden.
  Show(w, {4, menu::kTeskaSubs, menu::kTeskaMain}, false);
  if (subs == 1) Show(w, {4, menu::kTeskaMain}, true);
  if (subs > 1) Show(w, {4, menu::kTeskaSubs}, true);
  // The list is rebuilt on each refresh with a caption for every entry, shown only for entries in
  // use.
  menus.Subroutines.assign(cell.Subroutines.size(), MenuItem{});
  for (std::size_t i = 0; i < cell.Subroutines.size(); ++i) {
    MenuItem& item = menus.Subroutines[i];
    item.Caption = SubroutineMenuCaption(static_cast<int>(i), cell.Subroutines[i].Name);
    item.Visible = cell.Subroutines[i].InUse != 0;
  }

  // Devices.
  int devices = 0;
  // only ends as the last used entry, which with exactly one device is that device.
  int only = -1;
  for (std::size_t i = 0; i < cell.Devices.size(); ++i) {
    if (cell.Devices[i].Kind == kind::kFree) continue;
    ++devices;
    only = static_cast<int>(i);
  }
  // One device shows its name in the single-device item, several show Devices, none leaves both
  // and separator 1 hidden.
  Show(w, {1, menu::kDevices, menu::kSingleDevice}, false);
  if (devices == 1) {
    Show(w, {1, menu::kSingleDevice}, true);
    w[menu::kSingleDevice].Caption = cell.Devices[static_cast<std::size_t>(only)].Name;
  }
  if (devices > 1) Show(w, {1, menu::kDevices}, true);
  menus.Devices.assign(cell.Devices.size(), MenuItem{});
  for (std::size_t i = 0; i < cell.Devices.size(); ++i) {
    menus.Devices[i].Caption = cell.DeviceMenuCaption(static_cast<int>(i));
    menus.Devices[i].Visible = cell.Devices[i].Kind != kind::kFree;
  }
  // Single-device mode has no cell definition window to go to.
  Show(w, {7, menu::kCellDefinition}, cell.OperatingLevel != 1);

  // The robot window stands alone in single-device mode.
  if (kind == WindowKind::Robot) {
    const bool level1 = cell.OperatingLevel == 1;
    Menu& f = menus.File;
    // At level 1 the project items, printer setup, compare, colour and font are hidden from the
    // robot window; Open Project and separator 4 stay unless the ini level is 1 as well.
    Show(f,
         {menu::kNewProject, menu::kSaveProject, menu::kSaveProjectAs, menu::kPrinterSetup, menu::kCompare,
          menu::kColour, menu::kFont},
         !level1);
    Show(f, {menu::kOpenProject, 4}, !(level1 && iniLevel == 1));
    Show(f, {menu::kLoadWindow, menu::kSaveWindow, menu::kSaveWindowAs, 10, menu::kPrint, 13, menu::kExit},
         true);
    // Options positions 0 to 5 are hidden at level 1.
    Show(menus.Options, {0, 1, 2, 3, 4, 5}, !level1);
    menus.WindowMenuVisible = !level1;
    menus.CellMenuVisible = !level1;
    Show(menus.Help, {menu::kCommandSummary}, !level1);
  }

  // The Cell menu's sub-device and edit items need a cell to work on.
  const bool empty = !HasUsedDevice(cell) && !HasUsedSubDevice(cell);
  // Positions 12 to kLastSubDeviceItem, separator 12 included, follow whether the cell is empty;
  // the device add items keep the state they were built with.
  for (int i = 12; i <= menu::kLastSubDeviceItem; ++i)
    menus.Cell[static_cast<std::size_t>(i)].Visible = !empty;
  // A device window deletes its own device; the cell definition picks the row.
  const bool ownDelete = IsDeviceWindow(kind) && !empty;
  // Edit and Clear All Sub-Devices stay hidden; only the separator and Delete are shown here.
  Show(menus.CellEdit, {menu::kCellEditSeparator, menu::kCellDelete}, ownDelete);

  // Runs last, because the Show calls above may have reshown separators next to hidden items.
  for (Menu* m : {&menus.File, &menus.Cell, &menus.Window, &menus.Options, &menus.Help})
    HideLoneSeparators(*m);
}

void RefreshOptionsMenu(const Workcell& cell, WindowMenus& menus) {
  Menu& m = menus.Options;
  // Each check comes from cell.Options at the same index as the menu position.
  for (int i : {0, 1, 2, 3, 4, option::kAutosizeFonts, option::kUseProjectColours}) {
    m[static_cast<std::size_t>(i)].Checked = cell.Options[static_cast<std::size_t>(i)] != 0;
  }
  bool robot = false, mill = false, lathe = false;
  for (const auto& e : cell.Devices) {
    if (e.Kind == kind::kFree) continue;
    // Any used device other than a mill, lathe or expander counts as a robot and enables Show
    // Device Graphics.
    robot = robot || (e.Kind != kind::kQuarnMill && e.Kind != kind::kQuarnLathe && e.Kind != kind::kExpander);
    mill = mill || e.Kind == kind::kQuarnMill;
    lathe = lathe || e.Kind == kind::kQuarnLathe;
  }
  m[option::kShowDeviceGraphics].Enabled = robot;
  m[option::kShowMillCueCard].Enabled = mill;
  m[option::kShowLatheCueCard].Enabled = lathe;
}

int NextDevice(const Workcell& cell, int activeEntry) {
  const int count = static_cast<int>(cell.Devices.size());
  // The search starts after the active entry, or at 0 when none is active (-1), and wraps: with
  // four entries, entry 2 active and entries 0 and 2 used, 3 and then 0 are checked and 0 is
  // returned; the active entry itself is checked last.
  const int start = activeEntry >= 0 ? activeEntry + 1 : 0;
  // One full round at most: a cell without devices has nothing to focus.
  for (int step = 0; step < count; ++step) {
    const int e = (start + step) % count;
    if (cell.Devices[static_cast<std::size_t>(e)].Kind != kind::kFree) return e;
  }
  return -1;
}

int NextSubroutine(const Workcell& cell) {
  const int count = static_cast<int>(cell.Subroutines.size());
  for (int step = 0; step < count; ++step) {
    // Starts after CurrentSubroutine and wraps, so the current subroutine is returned only when no
    // other one is in use.
    const int s = (cell.CurrentSubroutine + 1 + step) % count;
    if (cell.Subroutines[static_cast<std::size_t>(s)].InUse != 0) return s;
  }
  return -1;
}

int DeviceEntryOfWindow(const Workcell& cell, const WindowModel& window) {
  for (std::size_t i = 0; i < cell.Devices.size(); ++i) {
    const DeviceEntry& e = cell.Devices[i];
    const std::vector<std::unique_ptr<WindowModel>>* windows = nullptr;
    // The entry's family picks the window table and TableIndex the slot in it; the match is by
    // address, so only that very window object counts.
    switch (FamilyOf(e.Kind)) {
      case DeviceFamily::Robot: windows = &cell.RobotWindows; break;
      case DeviceFamily::Cnc: windows = &cell.CncWindows; break;
      case DeviceFamily::Expander: windows = &cell.ExpanderWindows; break;
      case DeviceFamily::None: break;
    }
    // Free entries and indexes outside the table are skipped; -1 means the window belongs to no
    // device entry.
    if (!windows || e.TableIndex < 0 || e.TableIndex >= static_cast<int>(windows->size())) continue;
    if ((*windows)[static_cast<std::size_t>(e.TableIndex)].get() == &window) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace teska::core
