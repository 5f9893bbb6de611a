// The peripheral operations against the simulated cell: what reaches the
// lines and latches, the messages of missing connections, the index table's
// position, the gauge arithmetic and the readings of devices that answer and
// of those that do not.
#include "session/Peripherals.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/DeviceKinds.h"
#include "hardware/SimulatedControllers.h"
#include "session/SessionFixture.h"

using namespace teska;
using namespace teska::testing;
using session::ConveyorMove;
using session::GaugeKind;
namespace sub = core::subkind;

namespace {

// Slot indices into a sub-device's ConnDevice and ConnLine arrays, used as the keys of Wire's slot
// map; the gauge tests reuse slot 0 (kStart) and also use the bare slots 1 and 2.
constexpr int kStart = 0, kStop = 1, kIncrement = 2, kLatch = 3, kZero = 4;

class PeripheralsTest : public SessionTest {
 protected:
  // A Corvin on module 0 (device 0) and an Osprane on module 1 (device 1),
  // both having answered their windows.
  void StartCell() {
    Start("1:Corvin,2:Osprane");
    m_corvin = Install(core::kind::kCorvin, 0);
    m_osprane = Install(core::kind::kOsprane, 1);
    StoreController(m_corvin, core::kind::kCorvin);
    StoreController(m_osprane, core::kind::kOsprane);
    // Only the latched byte is kept and the first two arguments are ignored, so each test compares
    // the whole byte sequence written to any latch, in order.
    Ops().SetLatchObserver([this](std::int16_t, int, std::uint8_t b) { m_latch.push_back(b); });
    // The prompt titles raised while the cell started are counted here, so that later checks look
    // only at the prompts the test itself caused.
    m_startUpTitles = m_prompts.Titles().size();
  }
  session::Peripherals& Ops() { return m_session->Peripherals(); }
  hardware::SimulatedOsprane& Osprane() { return *Modules().Osprane(1); }
  hardware::SimulatedCorvin& Corvin() { return *Modules().Corvin(0); }

  int m_corvin = 0;
  int m_osprane = 0;
  std::vector<std::uint8_t> m_latch;
  std::size_t m_startUpTitles = 0;
};

using Bytes = std::vector<std::uint8_t>;

TEST_F(PeripheralsTest, ConveyorMovesAreLimitedTo1400Millimetres) {
  StartCell();
  Wire(sub::kConveyor, {{kIncrement, {m_osprane, 4}}});
  Wire(sub::kConveyor, {{kLatch, {m_osprane, 3}}});
  // The requested 1500 millimetres is above the limit, so the move is cut down to it.
  EXPECT_EQ(Ops().MoveConveyor(1, 1500), ConveyorMove::Done);
  EXPECT_EQ(Osprane().PulsesOnLine(4), 15260);
  EXPECT_EQ(Ops().MoveConveyor(2, 1500), ConveyorMove::Latched);
  EXPECT_EQ(m_latch, (Bytes{27, 59, 156}));
  // Nothing to move, nothing pulsed.
  EXPECT_EQ(Ops().MoveConveyor(1, -5), ConveyorMove::Done);
  EXPECT_EQ(Osprane().PulsesOnLine(4), 15260);
}

// There are four conveyors, one per case: conveyor 1 has both Start and the latch (rejected),
// conveyor 2 the latch only, conveyor 3 increment only (no start or stop line), and conveyor 4
// separate start and stop lines. Conveyor 5 is not defined.
TEST_F(PeripheralsTest, ConveyorConnectionsDecideStartAndStopOrTheMessage) {
  StartCell();
  Wire(sub::kConveyor, {{kStart, {m_osprane, 0}}, {kLatch, {m_osprane, 3}}});
  Wire(sub::kConveyor, {{kLatch, {m_osprane, 3}}});
  Wire(sub::kConveyor, {{kIncrement, {m_osprane, 2}}});
  Wire(sub::kConveyor, {{kStart, {m_osprane, 5}}, {kStop, {m_osprane, 6}}});

  m_prompts.Expect("Conveyor 1 Start and Serial connected");
  EXPECT_FALSE(Ops().StartConveyor(1));
  EXPECT_EQ(Osprane().PulsesOnLine(0), 0);
  EXPECT_TRUE(Ops().StartConveyor(2));
  EXPECT_TRUE(Ops().HaltConveyor(2, true));
  // Starting and halting the latched conveyor each write two bytes to the latch: 27 255 for the
  // start and 27 254 for the halt.
  EXPECT_EQ(m_latch, (Bytes{27, 255, 27, 254}));
  m_prompts.Expect("Conveyor 3 start line not connected");
  EXPECT_FALSE(Ops().StartConveyor(3));
  m_prompts.Expect("Conveyor 3 stop line not connected");
  EXPECT_FALSE(Ops().HaltConveyor(3, true));
  EXPECT_FALSE(Ops().HaltConveyor(3, false));  // no message without report
  EXPECT_TRUE(Ops().StartConveyor(4));
  EXPECT_TRUE(Ops().HaltConveyor(4, true));
  EXPECT_EQ(Osprane().PulsesOnLine(5), 1);
  EXPECT_EQ(Osprane().PulsesOnLine(6), 1);
  m_prompts.Expect("Conveyor 5 not defined");
  EXPECT_FALSE(Ops().StartConveyor(5));
  EXPECT_TRUE(m_prompts.Done());
  const auto titles = m_prompts.Titles();
  // Every prompt raised by these operations is titled "Execution".
  for (std::size_t i = m_startUpTitles; i < titles.size(); ++i) EXPECT_EQ(titles[i], "Execution");
}

TEST_F(PeripheralsTest, IndexTableKeepsItsPositionWithinATurn) {
  StartCell();
  Wire(sub::kIndexTable, {{kStart, {m_osprane, 0}}, {kIncrement, {m_osprane, 2}}});
  EXPECT_EQ(Ops().IndexTablePosition(1), -1);
  // Relative turns of an unknown position leave it unknown.
  EXPECT_EQ(Ops().TurnIndexTable(1, 45, false), 0);
  EXPECT_EQ(Ops().IndexTablePosition(1), -1);
  EXPECT_EQ(Osprane().PulsesOnLine(2), 360);
  EXPECT_EQ(Ops().TurnIndexTable(1, 350, true), 0);
  // From 350 and a relative 45 degrees, 350 + 45 = 395 wraps to 35.
  EXPECT_EQ(Ops().TurnIndexTable(1, 45, false), 0);
  EXPECT_EQ(Ops().IndexTablePosition(1), 35);
  // Backwards past zero is a position again, not "unknown".
  EXPECT_EQ(Ops().TurnIndexTable(1, -45, false), 0);
  EXPECT_EQ(Ops().IndexTablePosition(1), 350);
  // Starting the table free-running makes its position unknown again.
  EXPECT_TRUE(Ops().StartIndexTable(1));
  EXPECT_EQ(Ops().IndexTablePosition(1), -1);
}

// A latched table returns 6 where an incremented one returns 0, and returns nullopt when it is not
// defined.
TEST_F(PeripheralsTest, SerialLatchTableTurnsBackWithTheDirectionBit) {
  StartCell();
  Wire(sub::kIndexTable, {{kLatch, {m_osprane, 3}}});
  // From unknown (-1) to 90 is 91 degrees, and 91 × 8 = 728 steps.
  EXPECT_EQ(Ops().TurnIndexTable(1, 90, true), 6);  // from -1: 728 steps
  m_latch.clear();
  EXPECT_EQ(Ops().TurnIndexTable(1, 0, true), 6);  // back by 90: 720 steps
  // These bytes are the ones written for the backwards 720-step turn, recorded after the earlier
  // bytes were cleared.
  EXPECT_EQ(m_latch, (Bytes{27, 130, 208}));
  m_prompts.Expect("Index Table 2 not defined");
  EXPECT_EQ(Ops().TurnIndexTable(2, 10, false), std::nullopt);
}

// Homing needs the start line. Without it the call fails with the message and the position stays
// -1.
TEST_F(PeripheralsTest, HomingAnIndexTableThatCannotStartFailsAndKeepsItUnknown) {
  StartCell();
  Wire(sub::kIndexTable, {{kIncrement, {m_osprane, 2}}});
  m_prompts.Expect("Index Table 1 start line not connected");
  EXPECT_FALSE(Ops().HomeIndexTable(1));
  EXPECT_EQ(Ops().IndexTablePosition(1), -1);
}

TEST_F(PeripheralsTest, HomingFromTheZeroMarkMovesOffItFirst) {
  StartCell();
  Wire(sub::kIndexTable, {{kStart, {m_corvin, 0}}, {kIncrement, {m_osprane, 2}}, {kZero, {m_corvin, 3}}});
  // The zero input is active low: false means the table is on the mark.
  Corvin().SetInputLine(3, false);  // input 0: on the mark
  EXPECT_TRUE(Ops().IndexTableAtZero(1));
  EXPECT_TRUE(Ops().HomeIndexTable(1));
  // Homing from on the mark first pulses the table off it, for 160 increments in all, and leaves
  // the position at 0.
  EXPECT_EQ(Osprane().PulsesOnLine(2), 160);
  EXPECT_EQ(Ops().IndexTablePosition(1), 0);
  EXPECT_FALSE(Ops().HomeIndexTable(1));  // at 0 already
  Corvin().SetInputLine(3, true);
  EXPECT_FALSE(Ops().IndexTableAtZero(1));
}

TEST_F(PeripheralsTest, DispenserDropsNothingOntoAConveyorThatDidNotStart) {
  StartCell();
  const int conveyor = Wire(sub::kConveyor, {{kIncrement, {m_osprane, 2}}});
  // The dispenser is built by hand. A ConnDevice value is the device index plus one, so 0 in slots
  // 0 and 1 would mean no connection. Slot 2 holds 0 for conveyor 1, the first sub-device.
  core::SubDevice dispenser{sub::kDispenser, {}, {}};
  dispenser.ConnDevice[0] = static_cast<std::int16_t>(m_osprane + 1);
  dispenser.ConnLine[0] = 6;
  dispenser.ConnDevice[1] = static_cast<std::int16_t>(m_corvin + 1);
  dispenser.ConnLine[1] = 1;
  dispenser.ConnDevice[2] = 0;  // on conveyor 1
  Cell().SubDevices.push_back(dispenser);
  m_prompts.Expect("Conveyor 1 start line not connected");
  EXPECT_FALSE(Ops().Dispense(1));
  EXPECT_EQ(Osprane().PulsesOnLine(6), 0);
  Cell().SubDevices[static_cast<std::size_t>(conveyor)].ConnDevice[0] =
      static_cast<std::int16_t>(m_osprane + 1);
  EXPECT_TRUE(Ops().Dispense(1));
  EXPECT_EQ(Osprane().PulsesOnLine(6), 1);
  // The dispenser reads as busy while its Corvin input 1 is high.
  Corvin().SetInputLine(1, true);
  EXPECT_TRUE(Ops().DispenserBusy(1));
  Corvin().SetInputLine(1, false);
  EXPECT_FALSE(Ops().DispenserBusy(1));
  // The capitals differ from the other "not defined" messages; the scripted prompt matches this
  // exact text.
  m_prompts.Expect("Dispenser 2 Not Defined");
  EXPECT_FALSE(Ops().DispenserBusy(2));
}

TEST(GaugeArithmetic, CountsBecomeMillimetres) {
  // StrokeFromCount(1000) gives a stroke of 50.3. With the same stroke and a count of 500, height
  // is half of it (25.15) and width is 0.1 more (25.25). A count of 2000 gives a height of exactly
  // 0. Width at count 0 is the stroke plus 0.1.
  const double stroke = session::StrokeFromCount(1000);
  EXPECT_NEAR(stroke, 50.3, 1e-9);
  EXPECT_NEAR(session::HeightFromCount(stroke, 500), 25.15, 1e-9);
  EXPECT_NEAR(session::WidthFromCount(stroke, 500), 25.25, 1e-9);
  EXPECT_EQ(session::HeightFromCount(stroke, 2000), 0.0);
  EXPECT_NEAR(session::WidthFromCount(95, 0), 95.1, 1e-9);
}

TEST_F(PeripheralsTest, SensorsReadTheirLinesOrTheirDefaults) {
  StartCell();
  Wire(sub::kDigitalSensor, {{0, {m_corvin, 2}}});
  Wire(sub::kDigitalSensor, {});
  Wire(sub::kAnalogSensor, {{0, {m_corvin, 1}}});
  Wire(sub::kAnalogSensor, {});
  EXPECT_EQ(Ops().ReadDigitalSensor(1), 0);
  Corvin().SetInputLine(2, true);
  EXPECT_EQ(Ops().ReadDigitalSensor(1), 1);
  EXPECT_EQ(Ops().ReadDigitalSensor(2), 1);  // not connected reads 1
  Corvin().SetAnalogInput(1, 77);
  EXPECT_EQ(Ops().ReadAnalogSensor(1), 77);
  EXPECT_EQ(Ops().AnalogSensorRange(1), 255);
  EXPECT_EQ(Ops().ReadAnalogSensor(2), 0);
}

TEST_F(PeripheralsTest, DevicesThatDoNotAnswerGiveSimulatedReadings) {
  // With no USB backend the Corvin never answers, so every reading comes from m_random scaled to
  // the reading's range.
  Start("", hardware::UsbBackend::Absent);
  const int corvin = Install(core::kind::kCorvin, 0);
  Wire(sub::kAnalogSensor, {{0, {corvin, 0}}});
  Wire(sub::kAnalogWidthGauge, {{2, {corvin, 1}}});
  Wire(sub::kDigitalHeightGauge, {{0, {corvin, 0}}, {1, {corvin, 1}}, {2, {corvin, 2}}});
  Wire(sub::kDigitalSensor, {{0, {corvin, 2}}});
  m_random.Set({0.25});
  EXPECT_EQ(Ops().ReadAnalogSensor(1), 1024);  // 4096 x 0.25
  EXPECT_EQ(Ops().ReadGaugePotentiometer(1, GaugeKind::Width), 1024);
  EXPECT_EQ(Ops().ReadGaugePotentiometer(1, GaugeKind::Height), 24);  // stroke 95 x 0.25, rounded to even
  EXPECT_EQ(Ops().ReadDigitalSensor(1), 1);
  m_random.Set({0.9999});
  // 4096 × 0.9999 = 4095.59, which rounds to 4096, so the simulated analog reading can exceed the
  // 4095 range seen on a live Osprane.
  EXPECT_EQ(Ops().ReadAnalogSensor(1), 4096);  // the top value can occur
}

// A sensor wired to an arm whose address has no module reads as not
// connected; it does not take the program offline.
TEST_F(PeripheralsTest, ALineOnAnArmWithoutAModuleIsNotConnected) {
  // Only an Osprane module exists, at the second address, so the Corvin installed at address 0 has
  // no module behind it.
  Start("2:Osprane");
  const int corvin = Install(core::kind::kCorvin, 0);
  Wire(sub::kDigitalSensor, {{0, {corvin, 2}}});
  EXPECT_EQ(Ops().ReadDigitalSensor(1), 1);
  EXPECT_EQ(m_session->Io().Online(), -1);
  EXPECT_TRUE(m_prompts.Done());
}

TEST_F(PeripheralsTest, GaugePotentiometerAndRangeByConnection) {
  StartCell();
  Wire(sub::kAnalogWidthGauge, {{kStart, {m_osprane, 0}}, {1, {m_osprane, 1}}, {2, {m_osprane, 0}}});
  Wire(sub::kAnalogWidthGauge, {});
  Osprane().SetAnalogInput(0, 3000);
  EXPECT_EQ(Ops().ReadGaugePotentiometer(1, GaugeKind::Width), 3000);
  EXPECT_EQ(Ops().GaugeRange(1, GaugeKind::Width), 4095);
  EXPECT_EQ(Ops().GaugeRange(2, GaugeKind::Width), 0);
  m_prompts.Expect("Width Gauge 2 potentiometer not connected");
  EXPECT_EQ(Ops().ReadGaugePotentiometer(2, GaugeKind::Width), session::kNoGaugeReading);
  m_prompts.Expect("Width Gauge 3 not defined");
  EXPECT_EQ(Ops().ReadGaugePotentiometer(3, GaugeKind::Width), session::kNoGaugeReading);
  EXPECT_TRUE(Ops().CloseGauge(1, GaugeKind::Width));
  EXPECT_TRUE(Ops().OpenGauge(1, GaugeKind::Width, true));
  EXPECT_EQ(Osprane().PulsesOnLine(1), 1);
  EXPECT_EQ(Osprane().PulsesOnLine(0), 1);
  m_prompts.Expect("Width Gauge 2 close line not connected");
  EXPECT_FALSE(Ops().CloseGauge(2, GaugeKind::Width));
  // With reporting off, opening the unconnected gauge fails silently; only the close message was
  // scripted.
  EXPECT_FALSE(Ops().OpenGauge(2, GaugeKind::Width, false));
  EXPECT_TRUE(m_prompts.Done());
}

// The digital gauge on a Corvin: Start and Read are outputs 0 and 1, Out is
// input 2, the data line input 0.
class DigitalGaugeTest : public PeripheralsTest {
 protected:
  void SetUpGauge(std::int16_t kind) {
    StartCell();
    Wire(kind, {{0, {m_corvin, 0}}, {1, {m_corvin, 1}}, {2, {m_corvin, 2}}});
  }
};

TEST_F(DigitalGaugeTest, StartWaitsForOutAndTheCountNeedsItsFrameBits) {
  SetUpGauge(sub::kDigitalHeightGauge);
  Corvin().SetInputLine(2, true);
  EXPECT_TRUE(Ops().StartDigitalGaugeRead(1, GaugeKind::Height));
  // Bit 0 of the Corvin latch is Start and bit 1 is Read. After the call, Read stays on and Start
  // has been pulsed back to off.
  EXPECT_EQ(Corvin().OutputLatch() & 0x03, 0x02);  // Read on, Start pulsed back off
  const int gauge = Ops().GaugeIndex(1, GaugeKind::Height);
  // While Out is still high the gauge is not ready. The count is accepted only inside the 0xA000
  // frame; the 0x8000 frame alone gives kGaugeBadFrame.
  EXPECT_EQ(Ops().ReadDigitalGauge(gauge), session::kGaugeNotReady);
  Corvin().SetInputLine(2, false);
  Corvin().AttachGauge(1, 0xA000 | 1000);
  EXPECT_EQ(Ops().ReadDigitalGauge(gauge), 1000);
  Corvin().AttachGauge(1, 0x8000 | 1000);
  EXPECT_EQ(Ops().ReadDigitalGauge(gauge), session::kGaugeBadFrame);
}

TEST_F(DigitalGaugeTest, AGaugeThatNeverSignalsOutTimesOutWithItsMessage) {
  for (const auto& [kind, gauge, seconds] : {std::tuple{sub::kDigitalWidthGauge, GaugeKind::Width, 2.0},
                                             std::tuple{sub::kDigitalHeightGauge, GaugeKind::Height, 10.0}}) {
    SCOPED_TRACE(seconds);
    SetUpGauge(kind);
    m_prompts.Expect("Error Reading Gauge - Check connections");
    const double before = m_clock.SecondsSinceMidnight();
    EXPECT_FALSE(Ops().StartDigitalGaugeRead(1, gauge));
    // The waiting time for Out is measured on the run clock: 2 seconds for a width gauge and 10
    // for a height gauge.
    EXPECT_NEAR(m_clock.SecondsSinceMidnight() - before, seconds, 0.1);
    EXPECT_EQ(m_prompts.Titles().back(), "");
    EXPECT_TRUE(m_prompts.Done());
    // The session is dropped so that the next loop's SetUpGauge builds a new one with a fresh cell
    // and fresh prompts.
    m_session.reset();
  }
}

TEST_F(DigitalGaugeTest, MissingConnectionsAreNamedInOrder) {
  StartCell();
  Wire(sub::kDigitalWidthGauge, {});
  Wire(sub::kDigitalWidthGauge, {{0, {m_corvin, 0}}});
  Wire(sub::kDigitalWidthGauge, {{0, {m_corvin, 0}}, {1, {m_corvin, 1}}});
  // Start, Read and Out are checked in that order, and only the first missing one is named for
  // each gauge.
  m_prompts.Expect("Width Gauge 1 Start not connected")
      .Expect("Width Gauge 2 Read not connected")
      .Expect("Width Gauge 3 Out not connected")
      .Expect("Width Gauge 4 not defined");
  for (int n = 1; n <= 4; ++n) EXPECT_FALSE(Ops().StartDigitalGaugeRead(n, GaugeKind::Width));
  EXPECT_TRUE(m_prompts.Done());
}

}  // namespace
