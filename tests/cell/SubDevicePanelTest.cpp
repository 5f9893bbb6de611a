#include "cell/SubDevicePanel.h"

#include <gtest/gtest.h>

#include "support/ScriptedPrompts.h"

using namespace teska;
using namespace teska::core;
using cell::SubDevicePanel;

namespace {

struct Fixture {
  teska::testing::ScriptedPrompts prompts;
  Workcell cell{{.prompts = &prompts}};
  Fixture() {
    for (std::int16_t k : {kind::kCorvin, kind::kOsprane, kind::kQuarnMill}) {
      cell.PendingAddress = 0;
      int entry = -1;
      cell.InstallDevice(k, entry);
    }
  }
  int Add(std::int16_t k) {
    cell.SubDevices.push_back(SubDevice{k, {}, {}});
    return static_cast<int>(cell.SubDevices.size() - 1);
  }
};

}  // namespace

TEST(SubDevicePanelTest, DeviceAndLineListsFollowTheChosenDevice) {
  Fixture f;
  const int sensor = f.Add(subkind::kAnalogSensor);
  SubDevicePanel panel(f.cell, sensor);
  const auto& frame = panel.Frames()[0];
  EXPECT_EQ(panel.Caption(), "Analog Sensor 1");
  EXPECT_EQ(panel.DeviceList(frame),
            (std::vector<std::string>{"Not Connected", "CORVIN", "OSPRANE", "QUARN MILL"}));
  EXPECT_FALSE(panel.LineListEnabled(frame));
  panel.ChooseDevice(frame, 1);
  EXPECT_EQ(panel.LineList(frame).size(), 4u);  // a Corvin has four analog inputs
  panel.ChooseLine(frame, 3);
  panel.ChooseDevice(frame, 2);
  EXPECT_EQ(panel.LineList(frame).size(), 2u);  // an Osprane two
  EXPECT_EQ(panel.SelectedLine(frame), 0);      // line 4 is shown as line 1 ...
  EXPECT_EQ(f.cell.SubDevices[static_cast<std::size_t>(sensor)].ConnLine[0], 3);  // ... but not saved
  panel.ChooseDevice(frame, 3);
  EXPECT_FALSE(panel.LineListEnabled(frame));  // the mill has no analog input
  panel.ChooseDevice(frame, 0);
  EXPECT_EQ(f.cell.ConnectionText(sensor, 0, " Analog Input"), "Not Connected");
}

TEST(SubDevicePanelTest, ReportedControllerDecidesTheLines) {
  Fixture f;
  const int sensor = f.Add(subkind::kAnalogSensor);
  SubDevicePanel panel(f.cell, sensor, [](int device) -> std::optional<std::int16_t> {
    if (device == 1) return 11;  // the Osprane's entry answers as an expander board
    return std::nullopt;
  });
  const auto& frame = panel.Frames()[0];
  panel.ChooseDevice(frame, 2);
  EXPECT_EQ(panel.LineList(frame).size(), 8u);
  panel.ChooseLine(frame, 6);
  // The Corvin has not reported: line 7 is shown as line 1 but kept.
  panel.ChooseDevice(frame, 1);
  EXPECT_EQ(f.cell.SubDevices[static_cast<std::size_t>(sensor)].ConnLine[0], 6);
  // Back on the reporting device the line is one it has; a reporting device
  // with fewer lines takes the line 1 it shows.
  panel.ChooseDevice(frame, 2);
  EXPECT_EQ(f.cell.SubDevices[static_cast<std::size_t>(sensor)].ConnLine[0], 6);
}

TEST(SubDevicePanelTest, ChoosingAReportingDeviceWithFewerLinesTakesLineOne) {
  Fixture f;
  const int sensor = f.Add(subkind::kAnalogSensor);
  f.cell.SubDevices[static_cast<std::size_t>(sensor)].ConnDevice[0] = 1;  // CORVIN, analog input 4
  f.cell.SubDevices[static_cast<std::size_t>(sensor)].ConnLine[0] = 3;
  SubDevicePanel panel(f.cell, sensor, [](int device) -> std::optional<std::int16_t> {
    return device == 1 ? std::optional<std::int16_t>(3)
                       : std::optional<std::int16_t>(2);  // Osprane: 2 inputs
  });
  panel.ChooseDevice(panel.Frames()[0], 2);
  EXPECT_EQ(f.cell.ConnectionText(sensor, 0, " Analog Input"), "OSPRANE Analog Input 1");
}

TEST(SubDevicePanelTest, CorvinCannotDriveTheSerialLatch) {
  Fixture f;
  const int conveyor = f.Add(subkind::kConveyor);
  SubDevicePanel panel(f.cell, conveyor);
  const auto& serial = panel.Frames()[3];
  EXPECT_EQ(panel.DeviceList(serial)[1], "(Corvin not available)");
  panel.ChooseDevice(serial, 1);
  EXPECT_EQ(f.cell.SubDevices[static_cast<std::size_t>(conveyor)].ConnDevice[3],
            2);  // moved on to the Osprane
}

TEST(SubDevicePanelTest, CancelRestoresEveryChange) {
  Fixture f;
  const int table = f.Add(subkind::kIndexTable);
  f.cell.SubDevices[static_cast<std::size_t>(table)].ConnDevice = {1, 1, 1, 0, 2, 0};
  const SubDevice before = f.cell.SubDevices[static_cast<std::size_t>(table)];
  SubDevicePanel panel(f.cell, table);
  panel.ChooseDevice(panel.Frames()[0], 0);
  panel.ChooseDevice(panel.Frames()[1], 3);
  panel.ChooseLine(panel.Frames()[2], 5);
  panel.Cancel();
  const SubDevice& after = f.cell.SubDevices[static_cast<std::size_t>(table)];
  EXPECT_EQ(after.ConnDevice, before.ConnDevice);
  EXPECT_EQ(after.ConnLine, before.ConnLine);
}

TEST(SubDevicePanelTest, DigitalGaugeChecksInOrder) {
  Fixture f;
  const int gauge = f.Add(subkind::kDigitalWidthGauge);
  auto& r = f.cell.SubDevices[static_cast<std::size_t>(gauge)];
  SubDevicePanel panel(f.cell, gauge);
  struct Case {
    std::array<std::int16_t, 6> devices;
    std::array<std::int16_t, 6> lines;
    const char* message;
  };
  const std::vector<Case> cases = {
      {{0, 1, 1, 0, 0, 0}, {}, "Start must be connected"},
      {{1, 0, 1, 0, 0, 0}, {}, "Read must be connected"},
      {{1, 1, 0, 0, 0, 0}, {}, "Out must be connected"},
      {{1, 1, 1, 0, 0, 0}, {2, 2, 0, 0, 0, 0}, "Start and Read must be connected to different outputs"},
      {{1, 1, 2, 0, 0, 0}, {2, 3, 0, 0, 0, 0}, "Read and Out must be connected to the same device"},
      {{2, 1, 1, 0, 0, 0}, {2, 2, 0, 0, 0, 0}, ""},
  };
  for (const auto& c : cases) {
    r.ConnDevice = c.devices;
    r.ConnLine = c.lines;
    EXPECT_EQ(panel.DigitalGaugeCheck(), c.message);
  }
  r.ConnDevice = {0, 0, 0, 0, 0, 0};
  f.prompts.Expect("Start must be connected");
  EXPECT_FALSE(panel.Ok());
}

TEST(SubDevicePanelTest, PanelNumberIsTheCaptionsLastTwoCharacters) {
  Fixture f;
  for (int i = 0; i < 12; ++i) f.Add(subkind::kConveyor);
  SubDevicePanel panel(f.cell, static_cast<int>(f.cell.SubDevices.size() - 1));
  EXPECT_EQ(panel.Caption(), "Conveyor 12");
  EXPECT_EQ(panel.Number(), 12);
}
