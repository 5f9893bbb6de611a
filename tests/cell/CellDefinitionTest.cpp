/*
 * Tests the cell definition editor and the file section that stores a cell. It covers the grid's
 * rows for devices and sub-devices, the menu state derived from the current row and the owning
 * window, and deleting and adding devices. It also checks the section's write, read and apply
 * round trip, and the refusal of truncated or inconsistent data. Fixture builds a Workcell with
 * scripted prompts and the registered windows and reaches the editor through the cell's definition
 * window.
 */
#include <gtest/gtest.h>

#include "cell/CellDefinitionEditor.h"
#include "cell/CellDefinitionSection.h"
#include "core/DeviceChannels.h"
#include "core/Errors.h"
#include "support/ScriptedPrompts.h"

using namespace teska;
using namespace teska::core;
using cell::CellDefinitionEditor;
using teska::testing::ScriptedPrompts;

namespace {

core::WindowFactory Factory() {
  core::WindowFactory f;
  cell::RegisterWindows(f);
  return f;
}

struct FixedAddress : cell::AddressChooser {
  std::int16_t Address;
  explicit FixedAddress(std::int16_t a) : Address(a) {}
  std::int16_t ChooseAddress(std::int16_t) override { return Address; }
};

struct Fixture {
  ScriptedPrompts prompts;
  // Members build in declaration order, so prompts exists before the cell and the cell before
  // editor is taken from it.
  Workcell cell{{.prompts = &prompts}, Factory()};
  CellDefinitionEditor& editor = static_cast<CellDefinitionEditor&>(*cell.CellDefinitionWindow);

  void Add(std::int16_t k, std::int16_t address) {
    cell.PendingAddress = address;
    int entry = -1;
    // ASSERT_TRUE inside this void helper returns only from Add, not from the test.
    ASSERT_TRUE(cell.InstallDevice(k, entry));
  }
  std::vector<std::string> Column(int c) {
    // Refreshing first makes the rows reflect edits made straight to cell.SubDevices.
    editor.RefreshCellGrid();
    std::vector<std::string> out;
    // Column 1 is taken when c is 1, otherwise column 2.
    for (const auto& r : editor.Rows()) out.push_back(c == 1 ? r.Column1 : r.Column2);
    return out;
  }
};

}  // namespace

TEST(CellDefinitionTest, RowsListDevicesThenSubDevicesByKind) {
  Fixture f;
  f.Add(kind::kCorvin, 0);
  f.Add(kind::kQuarnMill, 7);
  auto& subs = f.cell.SubDevices;
  // The first array holds the connected device and the second a value, shown one-based. For
  // example, subs[1] gives "Start From CORVIN Output 1" and "Stop From CORVIN Output 2", and its
  // zero third entry gives "Not Connected".
  subs.assign(4, SubDevice{});
  subs[0] = SubDevice{subkind::kDigitalSensor, {2, 0, 0, 0, 0, 0}, {4, 0, 0, 0, 0, 0}};
  subs[1] = SubDevice{subkind::kConveyor, {1, 1, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0}};
  subs[2] = SubDevice{subkind::kDispenser, {1, 1, 1, 0, 0, 0}, {2, 3, 0, 0, 0, 0}};
  subs[3] = SubDevice{subkind::kConveyor, {0, 0, 0, 1, 0, 0}, {0, 0, 0, 5, 0, 0}};
  // Devices come first, then sub-devices grouped by kind and numbered within it. subs[3] lists as
  // Conveyor 2 before Dispenser 1 although it is stored later.
  EXPECT_EQ(f.Column(1), (std::vector<std::string>{"CORVIN", "QUARN MILL", "Conveyor 1", "", "", "Conveyor 2",
                                                   "Dispenser 1", "", "", "Digital Sensor 1"}));
  EXPECT_EQ(f.Column(2),
            (std::vector<std::string>{"USB Device 1", "USB Device 8", "Start From CORVIN Output 1",
                                      "Stop From CORVIN Output 2", "Increment From Not Connected",
                                      "Serial From CORVIN Latched Output 6", "Start From CORVIN Output 3",
                                      "Free To CORVIN Digital Input 4", "Mounted on Conveyor 2",
                                      "Output to QUARN MILL Digital Input 5"}));
  EXPECT_EQ(f.editor.Rows()[3].MapValue, 128 + 1);
  // Clearing the serial latch brings back the three rows.
  subs[3].ConnDevice[3] = 0;
  EXPECT_EQ(f.Column(2)[5], "Start From Not Connected");
  EXPECT_EQ(f.Column(2).size(), 12u);
}

TEST(CellDefinitionTest, MenuFollowsTheSelectionAndTheWindow) {
  Fixture f;
  f.editor.RefreshCellGrid();
  auto m = f.editor.UpdateCellMenu(cell::CellMenuOwner::CellDefinition);
  // With no devices, items 12 to 21 and Delete are hidden.
  for (int i = 12; i <= 21; ++i) EXPECT_FALSE(m.Visible[static_cast<std::size_t>(i)]) << i;
  EXPECT_FALSE(m.DeleteVisible);

  f.Add(kind::kCorvin, 0);
  f.cell.SubDevices[0] = SubDevice{subkind::kConveyor, {1, 0, 0, 0, 0, 0}, {}};
  f.editor.RefreshCellGrid();
  f.editor.SetCurrentRow(3);  // third row of the conveyor
  m = f.editor.UpdateCellMenu(cell::CellMenuOwner::CellDefinition);
  EXPECT_TRUE(m.Visible[13]);
  EXPECT_FALSE(m.Visible[10]);
  EXPECT_FALSE(m.Enabled[16]);
  // The Delete caption names the sub-device that owns the current row. Edit shows only for
  // sub-device rows, not for the device on row 0.
  EXPECT_EQ(m.DeleteCaption, "&Delete Conveyor 1");
  EXPECT_TRUE(m.EditVisible);
  f.editor.SetCurrentRow(0);
  m = f.editor.UpdateCellMenu(cell::CellMenuOwner::CellDefinition);
  EXPECT_EQ(m.DeleteCaption, "&Delete CORVIN");
  EXPECT_FALSE(m.EditVisible);
  // Under the Cnc owner, Delete is hidden whatever row is current.
  m = f.editor.UpdateCellMenu(cell::CellMenuOwner::Cnc);
  EXPECT_TRUE(m.Enabled[7]);
  EXPECT_TRUE(m.Visible[10]);
  EXPECT_FALSE(m.DeleteVisible);
}

TEST(CellDefinitionTest, DeletingAsksAndKeepsTheOtherDevicesNames) {
  Fixture f;
  f.Add(kind::kCorvin, 0);
  f.Add(kind::kCorvin, 1);
  f.cell.SubDevices[0] = SubDevice{subkind::kDigitalSensor, {1, 0, 0, 0, 0, 0}, {}};
  f.editor.RefreshCellGrid();
  f.editor.SetCurrentRow(0);
  f.prompts.Expect("Are you sure that you want to delete CORVIN", Answer::No);
  // Answering No leaves the cell unchanged.
  EXPECT_FALSE(f.editor.DeleteSelected());
  f.prompts.Expect("Are you sure that you want to delete CORVIN", Answer::Yes);
  EXPECT_TRUE(f.editor.DeleteSelected());
  // The sensor wired to the deleted CORVIN goes as well. The second one stays in slot 1 and keeps
  // its name.
  EXPECT_EQ(f.Column(1), (std::vector<std::string>{"CORVIN 2"}));
  EXPECT_EQ(f.cell.Devices[1].Name, "CORVIN 2");
  EXPECT_TRUE(f.prompts.Done());
}

TEST(CellDefinitionTest, AddDeviceTakesTheChosenAddress) {
  Fixture f;
  FixedAddress none(-1), three(3);
  // A chooser answering -1 cancels, and slot 0 stays empty (kind 0).
  EXPECT_FALSE(f.editor.AddDevice(1, none));
  EXPECT_EQ(f.cell.Devices[0].Kind, 0);
  EXPECT_TRUE(f.editor.AddDevice(1, three));
  // Shown device numbers are the address plus one: address 3 shows as USB Device 4, and 7 as 8
  // above.
  EXPECT_EQ(f.Column(2), (std::vector<std::string>{"USB Device 4"}));
}

TEST(CellDefinitionTest, SectionRoundTripsWithFreeSlots) {
  Fixture f;
  f.Add(kind::kCorvin, 0);
  f.Add(kind::kOsprane, 1);
  f.Add(kind::kCorvin, 2);
  f.Add(kind::kQuarnLathe, 3);
  // Removing slots 0 and 1 leaves free slots before CORVIN 2 and the lathe.
  f.cell.RemoveDevice(1);
  f.cell.RemoveDevice(0);
  f.cell.SubDevices[0] = SubDevice{subkind::kConveyor, {3, 0, 0, 0, 0, 0}, {2, 0, 0, 0, 0, 0}};
  f.cell.Devices[2].RunMode = 1;
  f.cell.Font = FontSettings{"DejaVu Sans", 0, -1, 9.75F};
  f.cell.Options[0] = -1;
  f.cell.Link.Topic = "Sheet1";
  BinaryWriter w;
  cell::WriteCellDefinitionSection(w, f.cell);

  Fixture g;
  BinaryReader r(w.Data(), "cell.def");
  const auto data = cell::ReadCellDefinitionData(r);
  // Reading consumes exactly the section's bytes.
  EXPECT_TRUE(r.AtEnd());
  cell::ApplyCellDefinition(g.cell, data, "cell.def");
  EXPECT_EQ(g.cell.Robots.size(), 3u);
  // Both removed slots reload as free entries.
  EXPECT_EQ(g.cell.Robots[0].Free, -1);
  EXPECT_EQ(g.cell.Robots[1].Free, -1);
  EXPECT_EQ(g.cell.Robots[2].Name, "CORVIN 2");
  EXPECT_EQ(g.cell.RobotWindows.size(), 3u);
  EXPECT_TRUE(g.cell.RobotWindows[2]->Loaded());
  EXPECT_TRUE(g.cell.CncWindows[0]->Loaded());
  // RunMode was written as 1 but resets to 0 on load.
  EXPECT_EQ(g.cell.Devices[2].RunMode, 0);  // a loaded cell starts idle
  EXPECT_EQ(g.cell.Font.Size, 9.75F);
  EXPECT_EQ(g.cell.Link.Topic, "Sheet1");
  EXPECT_EQ(g.cell.CheckInvariants(), "");

  BinaryWriter again;
  // Zeroing f's RunMode lets the rewritten bytes equal the original's.
  f.cell.Devices[2].RunMode = 0;
  cell::WriteCellDefinitionSection(again, g.cell);
  BinaryWriter original;
  cell::WriteCellDefinitionSection(original, f.cell);
  EXPECT_EQ(again.Data(), original.Data());
}

TEST(CellDefinitionTest, DamagedSectionsAreRefused) {
  Fixture f;
  f.Add(kind::kCorvin, 0);
  BinaryWriter w;
  cell::WriteCellDefinitionSection(w, f.cell);
  const Bytes good = w.Data();
  // Every truncation is a clean format error.
  for (std::size_t n = 0; n < good.size(); n += 7) {
    const Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    BinaryReader r(cut, "cut.def");
    EXPECT_THROW(cell::ReadCellDefinitionData(r), FileFormatError) << n;
  }
  // A device entry pointing at a slot that is not its own.
  Bytes bad = good;
  // Sums the sizes of the fields written before the device table, including the font face's
  // length, so the offset moves with Font.Face.
  const std::size_t devicesAt = 29 * 4 + 2 + f.cell.Font.Face.size() + 2 + 2 + 4 + 10 + 8 + 8 + 8 + 8 + 2;
  bad[devicesAt + 2] = 5;  // TableIndex of entry 0
  BinaryReader r(bad, "bad.def");
  // Reading accepts the bad index; only applying it to a cell throws.
  const auto data = cell::ReadCellDefinitionData(r);
  Fixture g;
  EXPECT_THROW(cell::ApplyCellDefinition(g.cell, data, "bad.def"), FileFormatError);
}

TEST(CellDefinitionTest, InvalidAddressIsReportedAndKept) {
  Fixture f;
  f.Add(kind::kCorvin, 0);
  // Address 9 lies beyond the eight addresses a cell offers.
  f.cell.Devices[0].Address = 9;
  BinaryWriter w;
  cell::WriteCellDefinitionSection(w, f.cell);
  Fixture g;
  g.prompts.Expect("Invalid address from TESKA file");
  BinaryReader r(w.Data(), "a.def");
  // Applying prompts under the title "Definitions" but keeps the address, and the grid then shows
  // "Unknown device".
  cell::ApplyCellDefinition(g.cell, cell::ReadCellDefinitionData(r), "a.def");
  EXPECT_EQ(g.cell.Devices[0].Address, 9);
  EXPECT_EQ(g.Column(2), (std::vector<std::string>{"Unknown device"}));
  EXPECT_EQ(g.prompts.Titles().back(), "Definitions");
}
