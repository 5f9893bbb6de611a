/*
 * Tests SubDevicePanel on a Workcell that holds a Corvin, an Osprane and a Quarn mill, so the
 * device lists read "Not Connected" followed by those three, and device choice n stands for device
 * entry n - 1. The first tests use a bare panel and check how choosing a device fills, empties or
 * disables the line list, when a stored line survives a change of device, how Cancel undoes edits
 * and the order of the digital gauge checks. The later tests build the panel through Connected,
 * which calls Connect with recording operations, a fake clock and a counting event pump before any
 * Press. The button tests then compare the recorded calls, the timings and the results the panel
 * returns.
 */
#include "cell/SubDevicePanel.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "core/Clock.h"
#include "core/EventPump.h"
#include "support/ScriptedPrompts.h"

using namespace teska;
using namespace teska::core;
using cell::SubDevicePanel;

namespace {

// Shared setup: a Workcell whose prompts are scripted, with the three devices installed in the
// order the device lists show them.
struct Fixture {
  teska::testing::ScriptedPrompts prompts;
  Workcell cell{{.prompts = &prompts}};
  Fixture() {
    // Installing in this order gives entries 0, 1 and 2, which the reporter lambdas and the
    // ReadInput keys below refer to.
    for (std::int16_t k : {kind::kCorvin, kind::kOsprane, kind::kQuarnMill}) {
      cell.PendingAddress = 0;
      int entry = -1;
      cell.InstallDevice(k, entry);
    }
  }
  // Appends a sub-device of kind k with empty connection arrays, so every frame starts on choice
  // 0, "Not Connected", and returns its index in SubDevices.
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
  // Frames are held by reference, so the panel must outlive every use of frame.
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
  // Choosing device 0 clears the connection, so the connection text falls back to "Not Connected"
  // instead of naming a line.
  EXPECT_EQ(f.cell.ConnectionText(sensor, 0, " Analog Input"), "Not Connected");
}

// The third constructor argument reports a controller per device entry. A reported value sets the
// line count, and nullopt leaves the device on its default count.
TEST(SubDevicePanelTest, ReportedControllerDecidesTheLines) {
  Fixture f;
  const int sensor = f.Add(subkind::kAnalogSensor);
  // Only entry 1, the Osprane, reports. Its answer gives it eight analog lines in place of its
  // usual two.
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
  // The connection is set directly in the workcell before the panel is built, so the panel starts
  // on this choice.
  f.cell.SubDevices[static_cast<std::size_t>(sensor)].ConnDevice[0] = 1;  // CORVIN, analog input 4
  f.cell.SubDevices[static_cast<std::size_t>(sensor)].ConnLine[0] = 3;
  SubDevicePanel panel(f.cell, sensor, [](int device) -> std::optional<std::int16_t> {
    return device == 1 ? std::optional<std::int16_t>(3)
                       : std::optional<std::int16_t>(2);  // Osprane: 2 inputs
  });
  panel.ChooseDevice(panel.Frames()[0], 2);
  EXPECT_EQ(f.cell.ConnectionText(sensor, 0, " Analog Input"), "OSPRANE Analog Input 1");
}

// Frame 3 of a conveyor is its serial latch. The Corvin entry stays in the list, so the indices do
// not shift, but it is relabelled, and choosing it stores the next device, 2, in its place.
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

// Cancel puts back the ConnDevice and ConnLine values the sub-device had when the panel was built,
// across several frames changed through both device and line choices.
TEST(SubDevicePanelTest, CancelRestoresEveryChange) {
  Fixture f;
  const int table = f.Add(subkind::kIndexTable);
  f.cell.SubDevices[static_cast<std::size_t>(table)].ConnDevice = {1, 1, 1, 0, 2, 0};
  // A copy taken before the panel exists, kept apart from the live entry that the panel edits.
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

// DigitalGaugeCheck returns the first failed rule, or an empty string when all pass. Connection
// index 0 is Start, 1 is Read and 2 is Out.
TEST(SubDevicePanelTest, DigitalGaugeChecksInOrder) {
  Fixture f;
  const int gauge = f.Add(subkind::kDigitalWidthGauge);
  // A reference into SubDevices, so each case below rewrites what the panel reads. The Add call
  // before it keeps the reference valid.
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
  // Ok runs the same check and reports the first failure through the prompts before returning
  // false.
  f.prompts.Expect("Start must be connected");
  EXPECT_FALSE(panel.Ok());
}

namespace {

// Records what the buttons asked for and answers from its fields.
struct FakeOperations : cell::PanelOperations {
  // Each button call is recorded as a string: the operation, the sub-device number and its
  // arguments, with W or H for the gauge kind.
  std::vector<std::string> calls;
  // Keyed by (device entry, line), where the entry is the device choice minus one. A missing key
  // makes ReadInput return nullopt, which the panel treats as a device that does not answer.
  std::map<std::pair<int, int>, int> inputs;  // (device, line) -> value of an answering device
  std::map<std::pair<int, int>, int> analog;
  // Returned by CloseGauge, so a test can make the close fail.
  bool closeOk = true;
  // Returned by every potentiometer read. Tests set kNoGaugeValue here to make a reading fail.
  double potentiometer = 123;
  // Replayed one per SampleDigitalGauge call. sampled counts the calls and must be reset to replay
  // the list.
  std::vector<cell::DigitalGaugeSample> samples;
  std::size_t sampled = 0;
  double stroke = 95, reading = 0;
  // Set by Connected. The gauge calls read it to stamp the close and open times.
  core::FakeClock* clock = nullptr;
  // Stay at -1 until the matching gauge call happens.
  std::int64_t closedAtMs = -1, openedAtMs = -1;

  void Note(std::string s) { calls.push_back(std::move(s)); }
  static std::string G(cell::GaugeKind g) { return g == cell::GaugeKind::Width ? "W" : "H"; }
  // The comma operator records the call and then yields true.
  bool StartConveyor(int n) override { return Note("StartConveyor " + std::to_string(n)), true; }
  bool HaltConveyor(int n, bool r) override {
    return Note("HaltConveyor " + std::to_string(n) + (r ? " report" : "")), true;
  }
  bool MoveConveyor(int n, double mm) override {
    return Note("MoveConveyor " + std::to_string(n) + " " + std::to_string(static_cast<int>(mm))), true;
  }
  bool StartIndexTable(int n) override { return Note("StartIndexTable " + std::to_string(n)), true; }
  bool HaltIndexTable(int n) override { return Note("HaltIndexTable " + std::to_string(n)), true; }
  bool TurnIndexTable(int n, double d, bool a) override {
    return Note("TurnIndexTable " + std::to_string(n) + " " + std::to_string(static_cast<int>(d)) +
                (a ? " absolute" : " relative")),
           true;
  }
  bool HomeIndexTable(int n) override { return Note("HomeIndexTable " + std::to_string(n)), true; }
  bool Dispense(int n) override { return Note("Dispense " + std::to_string(n)), true; }
  bool CloseGauge(int n, cell::GaugeKind g) override {
    Note("CloseGauge " + std::to_string(n) + G(g));
    closedAtMs = clock->MonotonicMs();
    return closeOk;
  }
  bool OpenGauge(int n, cell::GaugeKind g, bool) override {
    Note("OpenGauge " + std::to_string(n) + G(g));
    openedAtMs = clock->MonotonicMs();
    return true;
  }
  double ReadGaugePotentiometer(int n, cell::GaugeKind g) override {
    Note("ReadGaugePotentiometer " + std::to_string(n) + G(g));
    return potentiometer;
  }
  bool StartDigitalGaugeRead(int n, cell::GaugeKind g) override {
    return Note("StartDigitalGaugeRead " + std::to_string(n) + G(g)), true;
  }
  cell::DigitalGaugeSample SampleDigitalGauge(int) override {
    // With no samples the gauge only ever reports OutOn, so a read waits until the panel gives up.
    if (samples.empty()) return {cell::DigitalGaugeSample::State::OutOn, 0};
    // Once the list runs out the last sample repeats, so one entry stands for a state that never
    // changes.
    return samples[std::min(sampled++, samples.size() - 1)];
  }
  double GaugeStroke(int, cell::GaugeKind) override { return stroke; }
  double GaugeReading(int, cell::GaugeKind) override { return reading; }
  void SetGaugeStroke(int, cell::GaugeKind, double mm) override { stroke = mm; }
  void SetGaugeReading(int, cell::GaugeKind, double mm) override { reading = mm; }
  std::optional<int> ReadInput(int d, int l) override {
    const auto it = inputs.find({d, l});
    return it == inputs.end() ? std::nullopt : std::optional<int>(it->second);
  }
  std::optional<int> ReadAnalog(int d, int l) override {
    const auto it = analog.find({d, l});
    return it == analog.end() ? std::nullopt : std::optional<int>(it->second);
  }
};

// Counts how often the panel lets other windows run during a long wait.
struct Events : core::EventPump {
  int pumped = 0;
  void PumpEvents() override { ++pumped; }
};

// Connected assigns the clock pointer in its constructor, so every CloseGauge and OpenGauge call
// has a clock to read.
struct Connected : Fixture {
  FakeOperations ops;
  core::FakeClock clock;
  Events events;
  Connected() { ops.clock = &clock; }
  // Builds the panel and connects it before returning. Press relies on the operations, clock and
  // pump passed to Connect.
  std::unique_ptr<SubDevicePanel> Open(int index) {
    auto panel = std::make_unique<SubDevicePanel>(cell, index);
    panel->Connect(ops, clock, events);
    return panel;
  }
};

}  // namespace

// The sub-device number passed to operations comes from the panel's index, not from parsing the
// caption, so two- and three-digit captions both work.
TEST(SubDevicePanelTest, PanelDrivesItsOwnSubDeviceWhateverTheCaptionEndsIn) {
  Connected f;
  std::vector<int> conveyors;
  // SubDevices starts empty, so conveyors[11] is index 11, which the panel numbers and captions as
  // 12.
  for (int i = 0; i < 100; ++i) conveyors.push_back(f.Add(subkind::kConveyor));
  auto twelve = f.Open(conveyors[11]);
  auto hundred = f.Open(conveyors[99]);
  EXPECT_EQ(twelve->Caption(), "Conveyor 12");
  EXPECT_EQ(hundred->Caption(), "Conveyor 100");
  twelve->Press(cell::PanelButton::Start);
  // Stop halts with the report flag set, which the recorded " report" suffix shows.
  hundred->Press(cell::PanelButton::Stop);
  EXPECT_EQ(f.ops.calls, (std::vector<std::string>{"StartConveyor 12", "HaltConveyor 100 report"}));
}

// Increment prompts for an amount. A non-zero answer drives the operation and reports Done, while
// "0" calls nothing and reports not Done.
TEST(SubDevicePanelTest, IncrementAsksItsAmountAndIgnoresZero) {
  Connected f;
  const int first = f.Add(subkind::kConveyor);
  const int table = f.Add(subkind::kIndexTable);
  auto conveyor = f.Open(first);
  auto turn = f.Open(table);
  f.prompts.ExpectInput("Distance (In MM)", "250");
  EXPECT_TRUE(conveyor->Press(cell::PanelButton::Increment).Done);
  f.prompts.ExpectInput("Distance (In MM)", "0");
  EXPECT_FALSE(conveyor->Press(cell::PanelButton::Increment).Done);
  f.prompts.ExpectInput("Degrees to Rotate", "45");
  turn->Press(cell::PanelButton::Increment);
  turn->Press(cell::PanelButton::Zero);
  // Each operation gets sub-device number 1 because each is the first of its kind. The table turns
  // relative to where it is, and Zero homes it.
  EXPECT_EQ(f.ops.calls, (std::vector<std::string>{"MoveConveyor 1 250", "TurnIndexTable 1 45 relative",
                                                   "HomeIndexTable 1"}));
}

// LiveText reads the wired input through ReadInput or ReadAnalog each time it is called, so
// changes to the fake maps show at once.
TEST(SubDevicePanelTest, LiveFieldShowsTheWiredInput) {
  Connected f;
  const int sensor = f.Add(subkind::kDigitalSensor);
  const int analog = f.Add(subkind::kAnalogSensor);
  auto digital = f.Open(sensor);
  auto value = f.Open(analog);
  EXPECT_EQ(digital->LiveText(), "Not Connected");
  digital->ChooseDevice(digital->Frames()[0], 1);
  digital->ChooseLine(digital->Frames()[0], 5);
  EXPECT_EQ(digital->LiveText(), "Not Connected");  // the Corvin does not answer
  f.ops.inputs[{0, 5}] = 1;
  EXPECT_EQ(digital->LiveText(), "ON");
  f.ops.inputs[{0, 5}] = 0;
  EXPECT_EQ(digital->LiveText(), "OFF");
  // "Not Connected" chosen: the line list goes and so does the reading.
  digital->ChooseDevice(digital->Frames()[0], 0);
  EXPECT_FALSE(digital->LineListEnabled(digital->Frames()[0]));
  EXPECT_EQ(digital->LiveText(), "Not Connected");

  // Device choice 2 is entry 1. The analog value is shown as the plain number.
  value->ChooseDevice(value->Frames()[0], 2);
  value->ChooseLine(value->Frames()[0], 1);
  f.ops.analog[{1, 1}] = 2047;
  EXPECT_EQ(value->LiveText(), "2047");
}

// The analog width gauge holds for 5000 ms and the height gauge for 8000 ms between close and
// open, counted on the panel's clock and allowed at most 100 ms over. It pumps events while it
// waits and returns the potentiometer reading, 123, as "123".
TEST(SubDevicePanelTest, AnalogGaugeWaitsOnThePanelClockThenReleases) {
  for (const auto& [k, waitMs] :
       {std::pair{subkind::kAnalogWidthGauge, 5000}, {subkind::kAnalogHeightGauge, 8000}}) {
    Connected f;
    const int gauge = f.Add(k);
    auto panel = f.Open(gauge);
    const auto out = panel->Press(cell::PanelButton::Gauge);
    EXPECT_TRUE(out.Done);
    EXPECT_EQ(out.Result, std::optional<std::string>("123"));
    EXPECT_GE(f.ops.openedAtMs - f.ops.closedAtMs, waitMs);
    EXPECT_LT(f.ops.openedAtMs - f.ops.closedAtMs, waitMs + 100);
    EXPECT_GT(f.events.pumped, 0);  // the other windows went on meanwhile
  }
}

// A failed close stops after CloseGauge and focuses frame 1. A failed reading focuses frame 2 with
// no result, but OpenGauge is still called, so the gauge is not left closed.
TEST(SubDevicePanelTest, AnalogGaugeFailuresFocusTheirFrame) {
  Connected f;
  const int gauge = f.Add(subkind::kAnalogWidthGauge);
  auto panel = f.Open(gauge);
  f.ops.closeOk = false;
  auto out = panel->Press(cell::PanelButton::Gauge);
  EXPECT_EQ(out.FocusFrame, 1);
  EXPECT_EQ(f.ops.calls, (std::vector<std::string>{"CloseGauge 1W"}));
  // A reading that failed still opens the gauge again.
  f.ops.closeOk = true;
  f.ops.potentiometer = cell::kNoGaugeValue;
  f.ops.calls.clear();
  out = panel->Press(cell::PanelButton::Gauge);
  EXPECT_FALSE(out.Done);
  EXPECT_EQ(out.FocusFrame, 2);
  EXPECT_FALSE(out.Result);
  EXPECT_EQ(f.ops.calls,
            (std::vector<std::string>{"CloseGauge 1W", "ReadGaugePotentiometer 1W", "OpenGauge 1W"}));
}

// Connections are set before Open so the panel sees Start and Read on different lines of device 1
// and passes the digital check. StoredStroke formats the fake's stroke of 95 with one decimal.
TEST(SubDevicePanelTest, DigitalGaugeCalibratesAndGauges) {
  using S = cell::DigitalGaugeSample::State;
  Connected f;
  const int gauge = f.Add(subkind::kDigitalHeightGauge);
  f.cell.SubDevices[static_cast<std::size_t>(gauge)].ConnDevice = {1, 1, 1, 0, 0, 0};
  f.cell.SubDevices[static_cast<std::size_t>(gauge)].ConnLine = {0, 1, 0, 0, 0, 0};
  auto panel = f.Open(gauge);
  EXPECT_EQ(panel->StoredStroke(), "95.0");
  // The unusable OutOn and BadFrame samples are passed over, and the count of 1000 sets the
  // calibrated stroke shown as "50.3".
  f.ops.samples = {{S::OutOn, 0}, {S::BadFrame, 0}, {S::Count, 1000}};
  auto out = panel->Press(cell::PanelButton::Calibrate);
  EXPECT_EQ(out.Stroke, std::optional<std::string>("50.3"));
  f.ops.samples = {{S::Count, 500}};
  f.ops.sampled = 0;
  out = panel->Press(cell::PanelButton::Gauge);
  // 500 counts is half the 1000 taken at calibration, and 25.15 is half of 50.3. The value is
  // stored unrounded through SetGaugeReading and shown rounded.
  EXPECT_EQ(out.Result, std::optional<std::string>("25.2"));  // 25.15 mm
  EXPECT_NEAR(f.ops.reading, 25.15, 1e-9);
  // Nothing within 8 s, or a device that stops answering: the same message.
  for (const S never : {S::OutOn, S::NotAnswering}) {
    f.ops.samples = {{never, 0}};
    f.ops.sampled = 0;
    f.prompts.Expect("Error Reading Gauge - Check connections");
    const std::int64_t start = f.clock.MonotonicMs();
    EXPECT_FALSE(panel->Press(cell::PanelButton::Gauge).Done);
    EXPECT_LE(f.clock.MonotonicMs() - start, 8100);
  }
}

// With Start and Read on one line, Calibrate, Gauge and Ok all stop at the check with its prompt
// before any operation is called.
TEST(SubDevicePanelTest, DigitalGaugeWithStartAndReadOnOneLineDoesNothing) {
  Connected f;
  const int gauge = f.Add(subkind::kDigitalWidthGauge);
  f.cell.SubDevices[static_cast<std::size_t>(gauge)].ConnDevice = {1, 1, 1, 0, 0, 0};
  f.cell.SubDevices[static_cast<std::size_t>(gauge)].ConnLine = {3, 3, 0, 0, 0, 0};
  auto panel = f.Open(gauge);
  for (const auto button : {cell::PanelButton::Calibrate, cell::PanelButton::Gauge}) {
    f.prompts.Expect("Start and Read must be connected to different outputs");
    EXPECT_FALSE(panel->Press(button).Done);
  }
  f.prompts.Expect("Start and Read must be connected to different outputs");
  EXPECT_FALSE(panel->Ok());
  EXPECT_TRUE(f.ops.calls.empty());
}
