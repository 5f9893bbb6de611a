/*
 * Checks that AboutDevices asks the driver for the identity of the installed machines and builds a
 * title and text for those that report one, here two machines out of three.
 */
#include "core/AboutDevices.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/DeviceKinds.h"
#include "core/Workcell.h"

using namespace teska::core;

namespace {

// Reports one identity for every device; version "????" for device 2.
struct IdentityDriver : MachineDriver {
  void setbuffer(std::int16_t, std::span<const std::uint8_t, kTransferBlockSize>, std::int16_t) override {}
  void setemerstop() override {}
  void clearEmerstop() override {}
  void setcalib(std::int16_t, std::int16_t, std::int16_t, std::int16_t, std::int16_t) override {}
  void setbacklash(std::int16_t, std::int16_t, std::int16_t, std::int16_t) override {}
  void SetLatheCalib(std::int16_t, const LatheRecord&) override {}
  void ReadLatheCalib(std::int16_t, LatheRecord&) override {}
  void readId(std::int16_t device, CncIdentity& id) override {
    std::memcpy(id.EpromVersion.data(), device == 2 ? "????" : "2.10", 4);
    std::memcpy(id.Extra.data(), "QMILL-01", 8);
    std::memcpy(id.Description.data(), "Quarn Mill", 10);
    id.Checksum = 0xBEEF;
  }
};

}  // namespace

TEST(AboutDevicesTest, EveryMachineTheDriverKnowsReportsItsIdentity) {
  Workcell cell;
  IdentityDriver driver;
  for (std::int16_t k : {kind::kCorvin, kind::kQuarnMill, kind::kOsprane}) {
    int entry = -1;
    cell.PendingAddress = 0;
    ASSERT_TRUE(cell.InstallDevice(k, entry));
  }
  const auto about = AboutDevices(cell, driver);
  // The text joins version and extra, the checksum in hex, and the description, separated by
  // carriage returns; the Osprane entry is expected to hold its version line only.
  ASSERT_EQ(about.size(), 2u);  // the Corvin has no identity to report
  EXPECT_EQ(about[0].Title, "About QUARN MILL");
  EXPECT_EQ(about[0].Text, "EPROM Version 2.10 QMILL-01\rChecksum BEEF\rQuarn Mill");
  EXPECT_EQ(about[1].Title, "About OSPRANE");
  EXPECT_EQ(about[1].Text, "EPROM Version ????");
}
