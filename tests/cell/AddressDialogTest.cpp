/*
 * Tests the model behind the dialog that picks a device's address. It covers which addresses the
 * dialog enables for a kind, whether it opens, what it preselects, and that Ok stores the choice
 * in teska.ini. When all eight addresses are taken, the dialog refuses to open and says so.
 */
#include "cell/AddressDialog.h"

#include <gtest/gtest.h>

#include "core/IniFile.h"
#include "support/ScriptedPrompts.h"
#include "support/TempFolder.h"

using namespace teska;
using namespace teska::core;

TEST(AddressDialogTest, CorvinSkipsArmAddressesAndRemembersTheChoice) {
  teska::testing::TempFolder dir;
  IniFile ini(dir.File("teska.ini"));
  teska::testing::ScriptedPrompts prompts;
  Workcell cell({.prompts = &prompts, .ini = &ini});
  for (std::int16_t address : {0, 1}) {
    cell.PendingAddress = address;
    int entry = -1;
    // PendingAddress is the address the next InstallDevice gives the device.
    cell.InstallDevice(address == 0 ? kind::kOsprane : kind::kQuarnMill, entry);
  }
  // The remembered Corvin address is 0, which the Osprane holds, so the dialog preselects nothing.
  ini.WriteText("PulseBoard", "CorAddr", "0");

  cell::AddressDialogModel dialog(cell, kind::kCorvin);
  EXPECT_FALSE(dialog.Enabled(0));  // the Osprane's controller
  EXPECT_TRUE(dialog.Enabled(1));   // a mill is no arm
  EXPECT_TRUE(dialog.Activate());
  EXPECT_EQ(dialog.Selected(), -1);  // the remembered address is taken
  dialog.Select(5);
  // Ok returns the chosen address and writes it back to CorAddr.
  EXPECT_EQ(dialog.Ok(), 5);
  EXPECT_EQ(ini.ReadInt("PulseBoard", "CorAddr", -1), 5);

  cell::AddressDialogModel mill(cell, kind::kQuarnMill);
  EXPECT_TRUE(mill.Enabled(0));
  // With no selection Ok gives -1.
  EXPECT_EQ(mill.Ok(), -1);  // nothing chosen
}

TEST(AddressDialogTest, NoFreeAddressSaysSo) {
  teska::testing::ScriptedPrompts prompts;
  Workcell cell({.prompts = &prompts});
  // Addresses 0 to 7 are all taken, so Activate prompts and returns false.
  for (std::int16_t address = 0; address < 8; ++address) {
    cell.PendingAddress = address;
    int entry = -1;
    cell.InstallDevice(kind::kCorvin, entry);
  }
  cell::AddressDialogModel dialog(cell, kind::kCorvin);
  prompts.Expect("Unable to load more than 8 devices");
  EXPECT_FALSE(dialog.Activate());
  EXPECT_TRUE(prompts.Done());
}
