/*
 * Tests the Workcell model. It covers how devices are installed, named, removed and given back
 * their entries and table slots, and how the tables and windows stay consistent. CheckInvariants
 * checks that consistency throughout: it returns an empty string when everything fits together and
 * a message naming the first mismatch otherwise. Small fakes fill the hooks a Workcell takes at
 * construction: one records channel bindings and teach modes, one plays a sub-device panel, and
 * one records unloaded windows, while ScriptedPrompts expects given prompt texts. Further tests
 * cover sub-device naming and connection text, replacing whole device tables, option toggles and
 * the font size clamp.
 */
#include "core/Workcell.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

#include "core/DeviceChannels.h"
#include "support/ScriptedPrompts.h"

using namespace teska::core;
using teska::testing::ScriptedPrompts;

namespace {

// Records the channel bindings the model asks for.
struct RecordingChannels : DeviceChannels {
  // One recorded binding. Kind is 0 when removing a device clears the channel's binding.
  struct Call {
    std::int16_t Channel, Kind, Address;
  };
  std::vector<Call> Calls;
  // Recorded in call order, so a test can see both the binding on install and the clearing on
  // removal.
  void BindChannel(std::int16_t channel, std::int16_t k, std::int16_t address) override {
    Calls.push_back({channel, k, address});
  }
  std::vector<std::pair<std::int16_t, std::int16_t>> TeachModes;
  // Collects each channel and teach mode passed, in call order.
  void SetTeachMode(std::int16_t channel, std::int16_t mode) override {
    TeachModes.emplace_back(channel, mode);
  }
};

// Plays the part of a sub-device panel: wires the slots it is told to.
struct PanelHost : WorkcellHost {
  // Set after construction, because the workcell has to be built with this host first.
  Workcell* Cell = nullptr;
  // When true, the panel wires connection 0 of the sub-device, which lets AddSubDevice keep it.
  // When false, the panel closes with nothing wired and the slot is discarded.
  bool Connect = false;
  int Opened = 0;
  int Refreshed = 0;
  void OpenSubDevicePanel(int index) override {
    ++Opened;
    if (Connect) {
      Cell->SubDevices[static_cast<std::size_t>(index)].ConnDevice[0] = 1;
      Cell->SubDevices[static_cast<std::size_t>(index)].ConnLine[0] = 2;
    }
  }
  // Counts the grid refreshes the workcell asks for.
  void RefreshCellGrid() override { ++Refreshed; }
};

// An entry of -1 lets InstallDevice choose; a given entry is used as it stands and grows Devices
// when it lies past the end.
int Install(Workcell& cell, std::int16_t k, int entry = -1) {
  // PendingAddress becomes the new record's Address, so every device installed here gets address
  // 0.
  cell.PendingAddress = 0;
  EXPECT_TRUE(cell.InstallDevice(k, entry));
  return entry;
}

// Lists one name per entry, with "-" for an entry of kind 0, so the list shows where the holes
// fall.
std::vector<std::string> Names(const Workcell& cell) {
  std::vector<std::string> names;
  for (const auto& e : cell.Devices) names.push_back(e.Kind ? e.Name : "-");
  return names;
}

}  // namespace

// A fresh cell keeps one free element in each table rather than leaving a table empty.
TEST(WorkcellTest, FreshCellHoldsOneFreeElementPerTable) {
  Workcell cell;
  EXPECT_EQ(cell.Devices.size(), 1u);
  EXPECT_EQ(cell.Robots.size(), 1u);
  EXPECT_EQ(cell.Robots[0].Free, -1);
  EXPECT_EQ(cell.SubDevices.size(), 1u);
  EXPECT_EQ(cell.CheckInvariants(), "");
}

TEST(WorkcellTest, DevicesAreNamedByKindAndCounter) {
  struct Case {
    std::vector<std::int16_t> kinds;
    std::vector<std::string> names;
  };
  // Names count per kind, but OSPRANE and OSPRANE+ share a counter, so whichever of the two comes
  // second gets "2". Mill and lathe count apart, so the second mill is "QUARN MILL 2".
  const std::vector<Case> cases = {
      {{2, 2, 3}, {"CORVIN", "CORVIN 2", "OSPRANE"}},
      {{3, 14}, {"OSPRANE", "OSPRANE+ 2"}},
      {{14, 3}, {"OSPRANE+", "OSPRANE 2"}},
      {{9, 10, 9, 12, 13}, {"QUARN MILL", "QUARN LATHE", "QUARN MILL 2", "KELVARN I EC", "KELVARN II EC"}},
  };
  for (const auto& c : cases) {
    Workcell cell;
    for (auto k : c.kinds) Install(cell, k);
    EXPECT_EQ(Names(cell), c.names);
    EXPECT_EQ(cell.CheckInvariants(), "");
  }
}

TEST(WorkcellTest, DeletedEntryAndSlotAreReusedAndNamesStayFixed) {
  Workcell cell;
  Install(cell, 2);
  Install(cell, 2);
  // Removing entry 0 leaves entry 1 named "CORVIN 2" and marks robot slot 0 free.
  cell.RemoveDevice(0);
  EXPECT_EQ(cell.Devices[1].Name, "CORVIN 2");
  EXPECT_EQ(cell.Robots[0].Free, -1);
  // The freed entry 0 and robot slot 0 are both taken again, so neither table grows beyond the two
  // elements the first two installs made.
  const int entry = Install(cell, 2);
  EXPECT_EQ(entry, 0);
  EXPECT_EQ(cell.Devices[0].Name, "CORVIN");
  EXPECT_EQ(cell.Devices[0].TableIndex, 0);
  EXPECT_EQ(cell.Robots.size(), 2u);
  // The caption number is the entry index plus one, and the name keeps its counter.
  EXPECT_EQ(cell.DeviceMenuCaption(1), "&2 CORVIN 2");
  EXPECT_EQ(cell.CheckInvariants(), "");
}

TEST(WorkcellTest, RobotInstallFillsTheRecordBindsAndLoadsItsWindow) {
  RecordingChannels channels;
  Workcell cell({.channels = &channels});
  cell.PendingAddress = 5;
  // An explicit entry of 3 grows the list, so entries 0 to 2 stay free.
  int entry = 3;  // an explicit entry grows the list
  ASSERT_TRUE(cell.InstallDevice(kind::kOsprane, entry));
  EXPECT_EQ(entry, 3);
  ASSERT_EQ(cell.Devices.size(), 4u);
  const DeviceRecord& r = cell.Robots[0];
  EXPECT_EQ(r.Kind, kind::kOsprane);
  EXPECT_EQ(r.EntryIndex, 3);
  // A new OSPRANE record starts in teach mode 1, and PendingAddress 5 becomes its Address.
  EXPECT_EQ(r.TeachMode, 1);
  EXPECT_EQ(r.Address, 5);
  EXPECT_EQ(r.AxisScale[8], 1.0F);
  EXPECT_TRUE(cell.RobotWindows[0]->Loaded());
  EXPECT_TRUE(cell.RobotWindows[0]->TimerEnabled);
  EXPECT_TRUE(cell.ProjectModified);
  ASSERT_EQ(channels.Calls.size(), 1u);
  // The channel bound is the entry index, 3, not the robot slot 0.
  EXPECT_EQ(channels.Calls[0].Channel, 3);
  EXPECT_EQ(channels.Calls[0].Address, 5);
  // The channel learns the arm's teach mode, so that its status reads leave the outputs alone.
  EXPECT_EQ(channels.TeachModes, (std::vector<std::pair<std::int16_t, std::int16_t>>{{3, 1}}));

  // Removal unloads the window and binds the same channel again, this time with kind 0.
  cell.RemoveDevice(3);
  EXPECT_FALSE(cell.RobotWindows[0]->Loaded());
  ASSERT_EQ(channels.Calls.size(), 2u);
  EXPECT_EQ(channels.Calls[1].Kind, 0);
  EXPECT_EQ(cell.CheckInvariants(), "");
}

TEST(WorkcellTest, KindsWithoutAFamilyAreRefusedAndTheEntryReleased) {
  for (std::int16_t k : {4, 5, 8, 11, 99}) {
    ScriptedPrompts prompts;
    // The expected prompt embeds the refused kind's number, and "\r" is part of the expected
    // string.
    prompts.Expect("Attempt to install Device type " + std::to_string(k) + "\rPlease report");
    Workcell cell({.prompts = &prompts});
    int entry = -1;
    EXPECT_FALSE(cell.InstallDevice(k, entry));
    // The entry InstallDevice took is free again (kind 0), and robot slot 0 stays free.
    EXPECT_EQ(cell.Devices[0].Kind, 0);
    EXPECT_EQ(cell.Robots[0].Free, -1);
    EXPECT_EQ(cell.CheckInvariants(), "");
    EXPECT_TRUE(prompts.Done());
  }
}

TEST(WorkcellTest, ClosingADeviceWindowByHandIsRefused) {
  ScriptedPrompts prompts;
  Workcell cell({.prompts = &prompts});
  Install(cell, 9);
  prompts.Expect("Use CELL menu to delete QUARN MILL");
  EXPECT_FALSE(cell.UserClosesDeviceWindow(0));
  // At operating level 1 the close is still refused, this time without a prompt.
  cell.OperatingLevel = 1;
  EXPECT_FALSE(cell.UserClosesDeviceWindow(0));  // refused without a word
  EXPECT_TRUE(prompts.Done());
}

TEST(WorkcellTest, TablesStayConsistentAfterAnySequenceOfInstallsAndRemovals) {
  // A fixed seed makes every run repeatable, so a failure can be replayed from the run and step in
  // its message.
  std::mt19937 rng(1234);
  const std::int16_t kinds[] = {2, 3, 9, 10, 12, 13, 14};
  for (int run = 0; run < 50; ++run) {
    Workcell cell;
    for (int step = 0; step < 40; ++step) {
      // About one step in three removes a random entry, free or used, as long as more than one
      // entry exists. The other steps install one of the seven kinds.
      if (rng() % 3 == 0 && cell.Devices.size() > 1) {
        cell.RemoveDevice(static_cast<int>(rng() % cell.Devices.size()));
      } else {
        Install(cell, kinds[rng() % 7]);
      }
      ASSERT_EQ(cell.CheckInvariants(), "") << "run " << run << " step " << step;
    }
    // ResetCell brings any cell back to one element per table.
    cell.ResetCell();
    ASSERT_EQ(cell.CheckInvariants(), "");
    EXPECT_EQ(cell.Devices.size(), 1u);
    EXPECT_EQ(cell.Robots.size(), 1u);
  }
}

TEST(WorkcellTest, ResetCellKeepsMainAndUnloadsWindows) {
  Workcell cell;
  // Creates Main in slot 0, then grows the subroutine table to three slots.
  cell.EnsureMainSubroutine();
  cell.ResizeSubroutines(3);
  Install(cell, 2);
  Install(cell, 10);
  cell.CurrentRobot = 1;
  // NewCell cuts the subroutines back to Main alone, unloads its window, empties the device tables
  // and resets CurrentRobot to 0.
  cell.NewCell();
  EXPECT_EQ(cell.Subroutines.size(), 1u);
  EXPECT_EQ(cell.Subroutines[0].Name, "Main");
  EXPECT_EQ(cell.SubroutineWindows.size(), 1u);
  EXPECT_FALSE(cell.SubroutineWindows[0]->Loaded());
  EXPECT_EQ(cell.CurrentRobot, 0);
  EXPECT_EQ(cell.Devices.size(), 1u);
  EXPECT_EQ(cell.CncMachines.size(), 1u);
  EXPECT_EQ(cell.CheckInvariants(), "");
}

TEST(WorkcellTest, SubDevicesAreNamedAndFoundWithGaugesCountedTogether) {
  Workcell cell;
  using namespace subkind;
  // The table is rebuilt by hand. kFree at index 2 shows that free slots are left out of the
  // counts.
  cell.SubDevices.clear();
  for (auto k : {kConveyor, kAnalogWidthGauge, kFree, kDigitalWidthGauge, kConveyor, kDigitalHeightGauge,
                 kAnalogHeightGauge}) {
    cell.SubDevices.push_back(SubDevice{k, {}, {}});
  }
  // Names count from 1 within each family, and analog and digital width gauges share one counter,
  // so index 3 is the second width gauge.
  EXPECT_EQ(cell.SubDeviceName(0), "Conveyor 1");
  EXPECT_EQ(cell.SubDeviceName(3), "Width Gauge 2");
  EXPECT_EQ(cell.SubDeviceName(4), "Conveyor 2");
  EXPECT_EQ(cell.SubDeviceName(6), "Height Gauge 2");
  // The first argument is a number within the family that starts at 1. Width gauge 2 is found at
  // index 3 whether the analog or the digital kind is asked for.
  EXPECT_EQ(cell.FindSubDevice(2, kAnalogWidthGauge), 3);
  EXPECT_EQ(cell.FindSubDevice(2, kDigitalWidthGauge), 3);
  // There is no third width gauge, so the call returns the element count, 7.
  EXPECT_EQ(cell.FindSubDevice(3, kAnalogWidthGauge), 7);  // not found: the element count
  EXPECT_EQ(cell.FindSubDevice(1, kDispenser), 7);
}

TEST(WorkcellTest, ConnectionTextReadsAnythingOutsideTheTablesAsNotConnected) {
  Workcell cell;
  Install(cell, 2);
  cell.SubDevices[0] = SubDevice{subkind::kConveyor, {1, 0, 7, -3, 0, 0}, {2, 0, 0, 0, 0, 0}};
  EXPECT_EQ(cell.ConnectionText(0, 0, " Output"), "CORVIN Output 3");
  // Device number 0 reads as not connected.
  EXPECT_EQ(cell.ConnectionText(0, 1, " Output"), "Not Connected");
  EXPECT_EQ(cell.ConnectionText(0, 2, " Output"), "Not Connected");  // past the end of Devices
  EXPECT_EQ(cell.ConnectionText(0, 3, " Output"), "Not Connected");  // negative
  EXPECT_EQ(cell.ConnectionText(5, 0, " Output"), "Not Connected");  // no such sub-device
}

TEST(WorkcellTest, SubDeviceClosedWithoutConnectionIsDiscarded) {
  ScriptedPrompts prompts;
  PanelHost host;
  Workcell cell({.prompts = &prompts, .host = &host});
  host.Cell = &cell;
  Install(cell, 2);

  // A dispenser needs a conveyor to mount on. With none in the cell the prompt appears and no
  // panel opens.
  prompts.Expect("No Conveyors Available To Mount Dispenser On");
  EXPECT_EQ(cell.AddSubDevice(subkind::kDispenser), -1);
  EXPECT_EQ(host.Opened, 0);

  // With Connect false the panel opens and closes with the slot unwired, so AddSubDevice clears
  // the slot and returns -1.
  EXPECT_EQ(cell.AddSubDevice(subkind::kConveyor), -1);  // panel closed with nothing wired
  EXPECT_EQ(cell.SubDevices[0].Kind, 0);
  EXPECT_EQ(host.Opened, 1);

  host.Connect = true;
  EXPECT_EQ(cell.AddSubDevice(subkind::kConveyor), 0);  // the free slot is reused
  EXPECT_EQ(cell.SubDeviceName(0), "Conveyor 1");
  // The dispenser now finds the conveyor and takes the next slot, 1.
  EXPECT_EQ(cell.AddSubDevice(subkind::kDispenser), 1);
  // The three refreshes match the three panels that opened, the discarded one included, while the
  // refused dispenser gave none.
  EXPECT_EQ(host.Refreshed, 3);
  EXPECT_TRUE(prompts.Done());
}

TEST(WorkcellTest, DeletingADeviceClearsTheSubDevicesWiredToIt) {
  Workcell cell;
  Install(cell, 2);
  Install(cell, 3);
  // ConnDevice holds device numbers counted from 1, so the OSPRANE at entry 1 is device 2.
  cell.SubDevices.assign(3, SubDevice{});
  cell.SubDevices[0] = SubDevice{subkind::kConveyor, {0, 2, 0, 0, 0, 0}, {}};  // wired to OSPRANE
  cell.SubDevices[1] =
      SubDevice{subkind::kDispenser, {1, 1, 2, 0, 0, 0}, {}};  // wired to CORVIN, on conveyor 2
  cell.SubDevices[2] = SubDevice{subkind::kDigitalSensor, {1, 0, 0, 0, 0, 0}, {}};
  // Deleting entry 1 clears only the sub-device whose connection 0 names device 2, and frees the
  // entry.
  cell.DeleteDevice(1);
  EXPECT_EQ(cell.SubDevices[0].Kind, 0);
  // The dispenser's conveyor number 2 is not device 2: it stays.
  EXPECT_EQ(cell.SubDevices[1].Kind, subkind::kDispenser);
  EXPECT_EQ(cell.SubDevices[2].Kind, subkind::kDigitalSensor);
  EXPECT_EQ(cell.Devices[1].Kind, 0);
  EXPECT_EQ(cell.CheckInvariants(), "");
}

namespace {

// Counts the windows the model unloads, as the main window closes their views.
struct UnloadHost : WorkcellHost {
  std::vector<const WindowModel*> Unloaded;
  void WindowUnloaded(WindowModel& window) override { Unloaded.push_back(&window); }
};

// Builds a record marked used (Free 0) with the given kind, pointing back at entry.
DeviceRecord UsedRecord(std::int16_t k, std::int16_t entry) {
  DeviceRecord r;
  r.Kind = k;
  r.EntryIndex = entry;
  r.Free = 0;
  return r;
}

}  // namespace

TEST(WorkcellTest, ReplacedDeviceTablesGetOneFreshWindowPerSlot) {
  UnloadHost host;
  Workcell cell({.host = &host});
  Install(cell, kind::kCorvin);
  const WindowModel* oldRobotWindow = cell.RobotWindows[0].get();
  cell.CurrentRobot = 0;
  // CurrentCnc is set to 1 so the test can see that the replacement resets it.
  cell.CurrentCnc = 1;

  // A CORVIN in robot slot 2 and a lathe in CNC slot 1, with free slots before them.
  std::vector<DeviceEntry> devices(2);
  // A DeviceEntry holds the kind, the table slot and the name, so the CORVIN points at robot slot
  // 2 and the lathe at CNC slot 1.
  devices[0] = DeviceEntry{kind::kCorvin, 2, "CORVIN"};
  devices[1] = DeviceEntry{kind::kQuarnLathe, 1, "QUARN LATHE"};
  std::vector<DeviceRecord> robots(3);
  robots[2] = UsedRecord(kind::kCorvin, 0);
  std::vector<DeviceRecord> cnc(2);
  cnc[1] = UsedRecord(kind::kQuarnLathe, 1);
  cell.ReplaceDeviceTables(devices, robots, cnc, {}, {});

  EXPECT_EQ(cell.CheckInvariants(), "");
  // The window that showed the old robot went with its table.
  EXPECT_EQ(host.Unloaded, std::vector<const WindowModel*>{oldRobotWindow});
  // Each table gets one window per slot: three robot slots give three robot windows, each
  // unloaded, holding its own slot and tied to this cell.
  ASSERT_EQ(cell.RobotWindows.size(), 3u);
  for (const auto* windows :
       {&cell.RobotWindows, &cell.RobotXyzWindows, &cell.CncWindows, &cell.ExpanderWindows}) {
    for (std::size_t i = 0; i < windows->size(); ++i) {
      EXPECT_EQ((*windows)[i]->Slot(), static_cast<int>(i));
      EXPECT_FALSE((*windows)[i]->Loaded());
      EXPECT_EQ((*windows)[i]->Cell(), &cell);
    }
  }
  EXPECT_EQ(cell.RobotXyzWindows[2]->Kind(), WindowKind::RobotXyz);
  EXPECT_EQ(cell.RobotViews.size(), 3u);
  EXPECT_EQ(cell.CncWindows[1]->Kind(), WindowKind::Cnc);
  // DeviceWindow reaches entry 1's window through the entry's kind and its table slot.
  EXPECT_EQ(cell.DeviceWindow(1), cell.CncWindows[1].get());
  // Empty tables come back as one free element.
  EXPECT_EQ(cell.Expanders.size(), 1u);
  EXPECT_EQ(cell.ExpanderWindows.size(), 1u);
  EXPECT_EQ(cell.SubDevices.size(), 1u);
  // CurrentCnc is back at 0 even though the new CNC table has a slot 1.
  EXPECT_EQ(cell.CurrentCnc, 0);

  // Replacing every table with an empty one brings the cell back to one free element per table.
  cell.ReplaceDeviceTables({}, {}, {}, {}, {});
  EXPECT_EQ(cell.Devices.size(), 1u);
  EXPECT_EQ(cell.Robots.size(), 1u);
  EXPECT_EQ(cell.CheckInvariants(), "");
}

TEST(WorkcellTest, AUsedSlotHoldsAKindOfItsFamily) {
  // What a file of zeros after its header gives: one free entry, and a slot
  // of each table marked used (Free 0) with kind 0, pointing at that entry.
  Workcell cell;
  // Each call replaces every table, so each check sees only the one used slot under test, and the
  // message names the table and the slot.
  cell.ReplaceDeviceTables({DeviceEntry{}}, {UsedRecord(0, 0)}, {}, {}, {});
  EXPECT_EQ(cell.CheckInvariants(), "used robot slot 0 holds device type 0, not one of its family");
  cell.ReplaceDeviceTables({DeviceEntry{}}, {}, {UsedRecord(0, 0)}, {}, {});
  EXPECT_EQ(cell.CheckInvariants(), "used CNC slot 0 holds device type 0, not one of its family");
  cell.ReplaceDeviceTables({DeviceEntry{}}, {}, {}, {UsedRecord(0, 0)}, {});
  EXPECT_EQ(cell.CheckInvariants(), "used expander slot 0 holds device type 0, not one of its family");
  // A kind of another family is refused as well, even when its entry matches.
  cell.ReplaceDeviceTables({DeviceEntry{kind::kCorvin, 0, "CORVIN"}}, {}, {UsedRecord(kind::kCorvin, 0)}, {},
                           {});
  // A CORVIN in a CNC slot fails the check, even though its entry points back at that slot.
  EXPECT_NE(cell.CheckInvariants(), "");
  // Free is -1 (free) or 0 (used), nothing else.
  DeviceRecord odd;
  odd.Free = 5;
  // The odd marker is reported with its slot number and its value.
  cell.ReplaceDeviceTables({}, {DeviceRecord{}, odd}, {}, {}, {});
  EXPECT_EQ(cell.CheckInvariants(), "robot slot 1 is marked 5, neither free nor used");
  cell.ReplaceDeviceTables({DeviceEntry{kind::kCorvin, 0, "CORVIN"}}, {UsedRecord(kind::kCorvin, 0)}, {}, {},
                           {});
  EXPECT_EQ(cell.CheckInvariants(), "");
}

TEST(WorkcellTest, OptionsToggleBetweenOnAndOff) {
  Workcell cell;
  // ToggleOption returns the new state, and stores on as -1 and off as 0.
  EXPECT_TRUE(cell.ToggleOption(option::kShowDeviceGraphics));
  EXPECT_EQ(cell.Options[option::kShowDeviceGraphics], -1);
  EXPECT_FALSE(cell.ToggleOption(option::kShowDeviceGraphics));
  EXPECT_EQ(cell.Options[option::kShowDeviceGraphics], 0);
  // Any other value read from a file counts as on.
  cell.Options[option::kUseProjectColours] = 1;
  // A stored 1 counts as on, so toggling it turns the option off.
  EXPECT_FALSE(cell.ToggleOption(option::kUseProjectColours));
  EXPECT_EQ(cell.Options[option::kUseProjectColours], 0);

  const auto before = cell.Options;
  // The indices -1 and kCount, just outside the option range, return false and change no option.
  EXPECT_FALSE(cell.ToggleOption(-1));
  EXPECT_FALSE(cell.ToggleOption(option::kCount));
  EXPECT_EQ(cell.Options, before);
}

TEST(WorkcellTest, DisplayFontSizeIsKeptToOneToTwentyFourPoints) {
  // Sizes below 1, NaN included, become 1, and sizes above 24 become 24. Sizes in between are
  // kept, fractions included.
  const std::vector<std::pair<float, float>> cases = {
      {-1.0F, 1.0F},  {0.0F, 1.0F},   {0.5F, 1.0F},   {1.0F, 1.0F},          {10.5F, 10.5F},
      {24.0F, 24.0F}, {24.5F, 24.0F}, {72.0F, 24.0F}, {std::nanf(""), 1.0F},
  };
  for (const auto& [size, kept] : cases) {
    Workcell cell;
    // Face, bold and italic pass through as given; only Size is clamped.
    cell.SetDisplayFont(FontSettings{"DejaVu Sans", 0, -1, size});
    EXPECT_EQ(cell.Font.Size, kept) << size;
    EXPECT_EQ(cell.Font.Face, "DejaVu Sans");
    EXPECT_EQ(cell.Font.Bold, 0);
    EXPECT_EQ(cell.Font.Italic, -1);
  }
}

// The windows that edit the cell leave marking it modified to these operations.
TEST(WorkcellTest, OperationsThatChangeTheCellMarkItModified) {
  const std::vector<std::pair<const char*, std::function<void(Workcell&)>>> cases = {
      {"DeleteDevice", [](Workcell& c) { c.DeleteDevice(0); }},
      {"ClearSubDevice", [](Workcell& c) { c.ClearSubDevice(0); }},
      {"ClearAllSubDevices", [](Workcell& c) { c.ClearAllSubDevices(); }},
      {"EditSubDevice", [](Workcell& c) { c.EditSubDevice(0); }},
  };
  // Each operation runs on a fresh cell holding a CORVIN with one conveyor wired to it, and
  // ProjectModified is cleared just before the call.
  for (const auto& [name, change] : cases) {
    Workcell cell;
    Install(cell, kind::kCorvin);
    cell.SubDevices[0] = SubDevice{subkind::kConveyor, {1, 0, 0, 0, 0, 0}, {}};
    cell.ProjectModified = false;
    change(cell);
    EXPECT_TRUE(cell.ProjectModified) << name;
  }
}
