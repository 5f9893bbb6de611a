// The simulated modules' access log: a ring that keeps the newest accesses.
#include <gtest/gtest.h>

#include "hardware/SimulatedUsbModules.h"

using namespace teska;
using Modules = hardware::SimulatedUsbModules;

TEST(SimulatedModulesTest, AccessLogKeepsTheNewestInOrderOnceFull) {
  Modules modules;
  modules.AddModule("QUSB-0", 0xE0, hardware::ControllerKind::None);
  hardware::UsbHandle h = 0;
  ASSERT_EQ(modules.QuickUsbOpen(h, "QUSB-0"), 1);  // one access logged
  const std::size_t writes = Modules::kMaxLog + 2;
  for (std::size_t i = 0; i < writes; ++i) {
    const auto value = static_cast<std::uint8_t>(i);
    modules.QuickUsbWritePort(h, 0, &value, 1);
  }
  const std::vector<Modules::Access> log = modules.Log();
  ASSERT_EQ(log.size(), Modules::kMaxLog);
  // The open and the first two writes have gone; the rest are in order.
  EXPECT_EQ(log.front().Kind, Modules::Op::WritePort);
  EXPECT_EQ(log.front().Value, 2);
  EXPECT_EQ(log.back().Value, static_cast<std::uint8_t>(writes - 1));
  EXPECT_EQ(modules.CountOf(Modules::Op::Open), 0u);
  EXPECT_EQ(modules.Traffic().front(), "W(0,2)");
  modules.ClearLog();
  EXPECT_TRUE(modules.Log().empty());
  modules.QuickUsbClose(h);
  ASSERT_EQ(modules.Log().size(), 1u);
  EXPECT_EQ(modules.Log()[0].Kind, Modules::Op::Close);
}
