// The peripherals behind the simulated modules' lines, driven through the I/O
// layer's line operations as the peripheral statements drive them, and the
// traffic the controllers see.
#include "hardware/SimulatedCell.h"

#include <gtest/gtest.h>

#include <cmath>

#include "HardwareFixture.h"
#include "core/DeviceKinds.h"
#include "core/Workcell.h"
#include "hardware/CellHardware.h"

using namespace teska;
namespace sk = core::subkind;
using hardware::DeviceInputs;

namespace {

// Steps 10 ms at every read while the modules start up (so their speed test
// ends), then moves only when told, as the run's clock does.
class RunClock : public core::Clock {
 public:
  double SecondsSinceMidnight() const override { return static_cast<double>(m_ms) / 1000.0; }
  std::int64_t MonotonicMs() const override { return m_stepping ? m_ms += 10 : m_ms; }
  void SleepMs(int ms) override { m_ms += ms; }
  void Advance(double seconds) { m_ms += static_cast<std::int64_t>(seconds * 1000.0 + 0.5); }
  void Stop() { m_stepping = false; }

 private:
  mutable std::int64_t m_ms = 0;
  bool m_stepping = true;
};

constexpr std::int16_t kCorvin = 0;   // device 0 at USB Device 1, module 0
constexpr std::int16_t kOsprane = 1;  // device 1 at USB Device 2, module 1

// A Corvin and an Osprane on simulated modules, both answering, with the
// sub-devices a test wires.
class SimulatedCellTest : public ::testing::Test {
 protected:
  SimulatedCellTest() {
    hardware::UsbSettings settings;
    settings.Backend = hardware::UsbBackend::Simulated;
    settings.Modules = {{1, hardware::ControllerKind::Corvin}, {2, hardware::ControllerKind::Osprane}};
    m_hardware = std::make_unique<hardware::CellHardware>(settings, m_prompts, m_clock, m_run, m_pump);
    m_prompts.Expect(teska::testing::ConnectedText("QUSB-0", 1))
        .Expect(teska::testing::ConnectedText("QUSB-1", 2));
    m_hardware->Initialise();
    m_clock.Stop();
    m_hardware->Attach(m_cell);
    for (std::int16_t address = 0; address < 2; ++address) {
      m_cell.PendingAddress = address;
      int entry = -1;
      m_cell.InstallDevice(address == 0 ? core::kind::kCorvin : core::kind::kOsprane, entry);
      hardware::RobotStatus s{};
      s[hardware::status::kControllerKind] = address == 0 ? core::kind::kCorvin : core::kind::kOsprane;
      Io().StoreRobotStatus(address, s);
    }
    m_cell.SubDevices.clear();
  }

  hardware::IoLayer& Io() { return m_hardware->Io(); }
  hardware::SimulatedCell& Cell() { return *m_hardware->Peripherals(); }
  // Wires a sub-device: (device, line) per slot, device -1 = not connected.
  int Add(std::int16_t kind, std::vector<std::pair<int, int>> slots) {
    core::SubDevice d;
    d.Kind = kind;
    for (std::size_t s = 0; s < slots.size(); ++s) {
      d.ConnDevice[s] = static_cast<std::int16_t>(slots[s].first + 1);
      d.ConnLine[s] = static_cast<std::int16_t>(slots[s].second);
    }
    m_cell.SubDevices.push_back(d);
    return static_cast<int>(m_cell.SubDevices.size()) - 1;
  }
  DeviceInputs Inputs(std::int16_t device) {
    DeviceInputs p{};
    Io().ReadDeviceInputs(device, p);
    return p;
  }

  RunClock m_clock;
  teska::testing::ScriptedPrompts m_prompts;
  teska::testing::RecordingRun m_run;
  teska::testing::CountingPump m_pump;
  std::unique_ptr<hardware::CellHardware> m_hardware;
  core::Workcell m_cell;
};

constexpr std::pair<int, int> kOpen{-1, 0};

}  // namespace

TEST_F(SimulatedCellTest, ConveyorMovesByIncrementPulsesAndRunsBetweenStartAndStop) {
  const int conveyor = Add(sk::kConveyor, {{kCorvin, 1}, {kCorvin, 2}, {kOsprane, 3}});
  // 1400 mm of Increment pulses on the Osprane, which pulses by itself.
  Io().PulseDeviceOutput(kOsprane, 3, 15260, 25);
  EXPECT_NEAR(Cell().ConveyorTravel(conveyor), 1400.0, 0.01);
  EXPECT_EQ(Cell().Traffic(1).Pulses[3], 15260);
  EXPECT_EQ(Cell().Traffic(1).Changes[3], 0);

  Io().PulseDeviceOutput(kCorvin, 1, 1, 1);
  m_clock.Advance(10.0);
  EXPECT_NEAR(Cell().ConveyorTravel(conveyor), 1400.0 + 10 * hardware::simcell::kConveyorSpeed, 1e-6);
  EXPECT_TRUE(Cell().At(conveyor)->Running);
  Io().PulseDeviceOutput(kCorvin, 2, 1, 1);
  m_clock.Advance(5.0);
  EXPECT_NEAR(Cell().ConveyorTravel(conveyor), 1580.0, 1e-6);
  // A Corvin gives a pulse more than the count it is asked for.
  EXPECT_EQ(Cell().Traffic(0).Pulses[1], 2);
  EXPECT_EQ(Cell().Traffic(0).Changes[1], 0);
}

TEST_F(SimulatedCellTest, LevelsHeldOverTimeAreChangesAndBackAtTheSameInstantArePulses) {
  Io().SetDeviceOutput(kCorvin, 4, 1);
  m_clock.Advance(0.1);
  Io().SetDeviceOutput(kCorvin, 4, 0);
  Io().SetDeviceOutput(kOsprane, 5, 1);
  m_clock.Advance(0.1);
  Io().SetDeviceOutput(kOsprane, 5, 1);  // no change
  Io().SetDeviceOutput(kOsprane, 5, 0);
  // Up and down within one instant (two threads in one tick) is a pulse.
  Io().SetDeviceOutput(kCorvin, 6, 1);
  Io().SetDeviceOutput(kCorvin, 6, 0);
  EXPECT_EQ(Cell().Traffic(0).Changes[4], 2);
  EXPECT_EQ(Cell().Traffic(0).Pulses[4], 0);
  EXPECT_EQ(Cell().Traffic(1).Changes[5], 2);
  EXPECT_EQ(Cell().Traffic(0).Pulses[6], 1);
  EXPECT_EQ(Cell().Traffic(0).Changes[6], 0);
}

TEST_F(SimulatedCellTest, DispensedPartTravelsPastTheSensorOfItsConveyor) {
  const int conveyor = Add(sk::kConveyor, {{kOsprane, 0}, {kOsprane, 1}, {kOsprane, 2}});
  // Slot 2 of a dispenser holds the number - 1 of its conveyor, here 0.
  const int dispenser = Add(sk::kDispenser, {{kCorvin, 0}, {kCorvin, 3}, kOpen});
  const int sensor = Add(sk::kDigitalSensor, {{kOsprane, 4}});
  // The dispenser's start: the conveyor first, then the dispenser (twice on a
  // Corvin: the second start comes while it is busy and is ignored).
  Io().PulseDeviceOutput(kOsprane, 0, 1, 1);
  Io().PulseDeviceOutput(kCorvin, 0, 1, 1);
  EXPECT_EQ(Cell().At(dispenser)->Count, 1);
  EXPECT_EQ(Inputs(kCorvin)[3], 1);
  m_clock.Advance(1.5);
  EXPECT_EQ(Inputs(kCorvin)[3], 0);
  // The part has moved 27 mm: it still keeps the next one in the dispenser.
  Io().PulseDeviceOutput(kCorvin, 0, 1, 1);
  EXPECT_EQ(Cell().At(dispenser)->Count, 1);
  EXPECT_EQ(Inputs(kCorvin)[3], 1);
  m_clock.Advance(1.5);

  // The part is 200 mm along after 11.1 s, in front of the sensor for 50 mm.
  int firstOn = -1;
  int lastOn = -1;
  for (int tick = 30; tick < 200; ++tick) {
    m_clock.Advance(0.1);
    if (Inputs(kOsprane)[4] == 1) {
      if (firstOn < 0) firstOn = tick;
      lastOn = tick;
    }
  }
  EXPECT_EQ(firstOn, 111);
  EXPECT_EQ(lastOn, 137);
  EXPECT_FALSE(Cell().DigitalSensorOn(sensor));
  EXPECT_GT(Cell().ConveyorTravel(conveyor), 300.0);
  EXPECT_EQ(Cell().Traffic(1).InputReads, 170);
  EXPECT_EQ(Cell().Traffic(0).InputReads, 3);
}

TEST_F(SimulatedCellTest, HandFedConveyorShowsAPartEveryPitch) {
  const int conveyor = Add(sk::kConveyor, {kOpen, kOpen, {kCorvin, 2}});
  const int first = Add(sk::kDigitalSensor, {{kCorvin, 5}});
  const int second = Add(sk::kDigitalSensor, {{kCorvin, 6}});
  struct Case {
    double Travel;
    bool First;
    bool Second;
  };
  // Sensor 1 stands at 200 mm, sensor 2 (the second on the one conveyor) at 400 mm.
  for (const Case& c : std::vector<Case>{{199.0, false, false},
                                         {201.0, true, false},
                                         {260.0, false, false},
                                         {351.0, true, false},
                                         {401.0, false, true}}) {
    SCOPED_TRACE(c.Travel);
    const double now = Cell().ConveyorTravel(conveyor);
    Io().PulseDeviceOutput(kCorvin, 2, static_cast<std::int16_t>(std::lround((c.Travel - now) * 10.9) - 1),
                           25);
    EXPECT_NEAR(Cell().ConveyorTravel(conveyor), c.Travel, 0.1);
    const DeviceInputs in = Inputs(kCorvin);
    EXPECT_EQ(in[5], c.First ? 1 : 0);
    EXPECT_EQ(in[6], c.Second ? 1 : 0);
    EXPECT_EQ(Cell().DigitalSensorOn(first), c.First);
    EXPECT_EQ(Cell().DigitalSensorOn(second), c.Second);
  }
}

TEST_F(SimulatedCellTest, IndexTableTurnsByPulsesAndItsStartRunsItHome) {
  const int table = Add(sk::kIndexTable, {{kOsprane, 0}, {kOsprane, 1}, {kOsprane, 2}, kOpen, {kOsprane, 7}});
  EXPECT_EQ(Inputs(kOsprane)[7], 0);  // at the zero mark
  Io().PulseDeviceOutput(kOsprane, 2, 720, 60);
  EXPECT_DOUBLE_EQ(Cell().IndexTableDegrees(table), 90.0);
  EXPECT_EQ(Inputs(kOsprane)[7], 1);
  // Home from 90 degrees: 270 degrees at 30 degrees a second.
  Io().PulseDeviceOutput(kOsprane, 0, 1, 1);
  m_clock.Advance(8.9);
  EXPECT_EQ(Inputs(kOsprane)[7], 1);
  m_clock.Advance(0.2);
  EXPECT_EQ(Inputs(kOsprane)[7], 0);
  EXPECT_FALSE(Cell().At(table)->Running);
  m_clock.Advance(5.0);
  EXPECT_DOUBLE_EQ(Cell().IndexTableDegrees(table), 0.0);
}

TEST_F(SimulatedCellTest, SerialLatchesTakeCommandsAndRecordTheirBytes) {
  const int conveyor = Add(sk::kConveyor, {kOpen, kOpen, kOpen, {kCorvin, 7}});
  const int table = Add(sk::kIndexTable, {kOpen, kOpen, kOpen, {kOsprane, 6}});
  const auto send = [&](std::int16_t device, int line, std::vector<std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) Io().WriteSerialLatch(device, line, b);
  };
  send(kCorvin, 7, {27, 59, 156});  // 15260 pulses: 1400 mm at 18 mm/s
  m_clock.Advance(50.0);
  EXPECT_NEAR(Cell().ConveyorTravel(conveyor), 900.0, 1e-6);
  m_clock.Advance(50.0);
  EXPECT_NEAR(Cell().ConveyorTravel(conveyor), 1400.0, 1e-6);
  send(kCorvin, 7, {27, 255});
  m_clock.Advance(1.0);
  send(kCorvin, 7, {27, 254});
  m_clock.Advance(1.0);
  EXPECT_NEAR(Cell().ConveyorTravel(conveyor), 1418.0, 1e-6);

  // Back by 90 degrees: 720 steps at 120 a second.
  send(kOsprane, 6, {27, 130, 208});
  m_clock.Advance(3.0);
  EXPECT_DOUBLE_EQ(Cell().IndexTableDegrees(table), 315.0);
  m_clock.Advance(10.0);
  EXPECT_DOUBLE_EQ(Cell().IndexTableDegrees(table), 270.0);

  EXPECT_EQ(Cell().Traffic(0).LatchBytes, (std::vector<std::uint8_t>{27, 59, 156, 27, 255, 27, 254}));
  EXPECT_EQ(Cell().Traffic(1).LatchBytes, (std::vector<std::uint8_t>{27, 130, 208}));
  // A byte out of step is waited past; the latch picks up at the next escape.
  send(kCorvin, 7, {59, 27, 0, 109});
  m_clock.Advance(1.0);
  EXPECT_NEAR(Cell().ConveyorTravel(conveyor), 1428.0, 1e-6);
}

TEST_F(SimulatedCellTest, AnalogGaugeReadsThePartItClosesOn) {
  Add(sk::kAnalogWidthGauge, {{kCorvin, 0}, {kCorvin, 1}, {kCorvin, 1}});
  Add(sk::kAnalogHeightGauge, {{kOsprane, 0}, {kOsprane, 1}, {kOsprane, 0}});
  const int sensor = Add(sk::kAnalogSensor, {{kOsprane, 1}});
  Cell().SetPartSizes({38.0, 47.5});
  EXPECT_EQ(Inputs(kCorvin)[17], 255);  // open
  Io().PulseDeviceOutput(kCorvin, 1, 1, 1);
  EXPECT_EQ(Inputs(kCorvin)[17], 102);  // 38 / 95 of 255
  Io().PulseDeviceOutput(kCorvin, 0, 1, 1);
  Io().PulseDeviceOutput(kCorvin, 1, 1, 1);
  EXPECT_EQ(Inputs(kCorvin)[17], 128);  // the next part, 47.5 mm

  Io().PulseDeviceOutput(kOsprane, 1, 1, 1);
  const DeviceInputs osprane = Inputs(kOsprane);
  EXPECT_EQ(osprane[16], 1638);  // 38 / 95 of 4095
  EXPECT_EQ(osprane[17], 2048);  // the analog sensor: half its range
  Cell().SetAnalogSensorValue(sensor, 300);
  EXPECT_EQ(Inputs(kOsprane)[17], 300);
}

TEST_F(SimulatedCellTest, DigitalGaugeAnswersStartAndReadWithAFrame) {
  const int gauge = Add(sk::kDigitalWidthGauge, {{kCorvin, 4}, {kCorvin, 3}, {kCorvin, 5}});
  // Start: Read up, a start pulse, then Out is up while the gauge measures.
  Io().SetDeviceOutput(kCorvin, 3, 1);
  Io().SetDeviceOutput(kCorvin, 4, 1);
  Io().SetDeviceOutput(kCorvin, 4, 0);
  EXPECT_EQ(Inputs(kCorvin)[5], 1);
  m_clock.Advance(0.3);
  EXPECT_EQ(Inputs(kCorvin)[5], 0);
  const std::int32_t w = Io().ReadGaugeValue(kCorvin, 3, 5);
  EXPECT_EQ(w & 0xA000, 0xA000);
  // (95 - 40 + 0.1) / 0.0503 counts, rounded.
  EXPECT_EQ(w & 0xFFF, 1095);
  EXPECT_EQ(Cell().At(gauge)->Count, 1);
  // 24 clocks on Read, each down and up at once; Start pulsed once.
  EXPECT_EQ(Cell().Traffic(0).Pulses[3], 24);
  EXPECT_EQ(Cell().Traffic(0).Changes[3], 1);
  EXPECT_EQ(Cell().Traffic(0).Pulses[4], 1);
}

TEST_F(SimulatedCellTest, RewiringTakesEffectAtOnce) {
  const int sensor = Add(sk::kDigitalSensor, {{kCorvin, 2}});
  Add(sk::kConveyor, {kOpen, kOpen, {kCorvin, 0}});
  Io().PulseDeviceOutput(kCorvin, 0, 2200, 25);  // 201.9 mm: a part at the sensor
  EXPECT_EQ(Inputs(kCorvin)[2], 1);
  m_cell.SubDevices[static_cast<std::size_t>(sensor)].ConnLine[0] = 6;
  const DeviceInputs in = Inputs(kCorvin);
  EXPECT_EQ(in[6], 1);
  // The old line is no longer driven and falls back to off.
  EXPECT_EQ(in[2], 0);
  // Another kind in the slot starts from nothing.
  m_cell.SubDevices[static_cast<std::size_t>(sensor)].Kind = sk::kAnalogSensor;
  EXPECT_EQ(Cell().At(sensor)->Kind, sk::kAnalogSensor);
}

TEST_F(SimulatedCellTest, TrafficByDeviceFollowsTheDeviceList) {
  Io().PulseDeviceOutput(kOsprane, 2, 5, 1);
  Inputs(kCorvin);
  const std::vector<hardware::DeviceTraffic> traffic = Cell().TrafficByDevice();
  ASSERT_EQ(traffic.size(), 2u);
  EXPECT_EQ(traffic[0].Device, 0);
  EXPECT_EQ(traffic[0].Traffic->InputReads, 1);
  EXPECT_EQ(traffic[1].Device, 1);
  EXPECT_EQ(traffic[1].Traffic->Pulses[2], 5);
  Cell().ClearTraffic();
  EXPECT_EQ(Cell().Traffic(1).Pulses[2], 0);
}

TEST_F(SimulatedCellTest, AFailedPortStopsTheTrafficAndReadsNeverMoveOutputs) {
  const int conveyor = Add(sk::kConveyor, {{kCorvin, 1}, {kCorvin, 2}, {kCorvin, 3}});
  const int sensor = Add(sk::kDigitalSensor, {{kCorvin, 4}});
  Io().PulseDeviceOutput(kCorvin, 1, 1, 1);
  for (int i = 0; i < 20; ++i) Inputs(kCorvin);
  EXPECT_EQ(Cell().Traffic(0).Pulses[1], 2);
  EXPECT_EQ(Cell().Traffic(0).Changes, (std::array<std::int64_t, 8>{}));
  EXPECT_EQ(Cell().Traffic(0).InputReads, 20);

  // Every write fails from now on: the layer goes offline after the first and
  // sends nothing more, and nothing it read goes out. The conveyor cannot be
  // reached to be stopped and runs on.
  m_hardware->Simulated()->FailNext(hardware::SimulatedUsbModules::Op::WritePort, -1);
  m_prompts.Expect("Out failed\n\nTESKA will continue OFFLINE");
  Io().PulseDeviceOutput(kCorvin, 3, 100, 25);
  EXPECT_TRUE(m_prompts.Done());
  Io().PulseDeviceOutput(kCorvin, 2, 1, 1);
  Inputs(kCorvin);
  EXPECT_EQ(Cell().Traffic(0).Pulses[3], 0);
  EXPECT_EQ(Cell().Traffic(0).Pulses[2], 0);
  EXPECT_EQ(Cell().Traffic(0).InputReads, 20);
  m_clock.Advance(1.0);
  EXPECT_NEAR(Cell().ConveyorTravel(conveyor), 18.0, 1e-6);
  EXPECT_FALSE(Cell().DigitalSensorOn(sensor));
}
