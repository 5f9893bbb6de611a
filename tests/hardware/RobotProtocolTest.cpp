/*
 * Tests the I/O layer's robot status reads and target writes. OfflineArmTest builds the layer with
 * no module library, so Corvin and Osprane arms are simulated by reads that move the reported axes
 * toward the targets. HardwareTest runs the same calls against simulated controllers and compares
 * the controller traffic, recorded as W(register,value) and R(count) strings, entry by entry. In
 * these tests slots 0 to 7 of a status hold targets and slots 10 to 17 hold the reported axes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "HardwareFixture.h"
#include "core/DeviceKinds.h"
#include "hardware/IoLayer.h"

using namespace teska;
using hardware::ControllerKind;
using hardware::RobotStatus;
using Traffic = std::vector<std::string>;
using teska::testing::HardwareTest;
namespace st = hardware::status;

namespace {

// An I/O layer with no module library: every arm is simulated.
class OfflineArmTest : public ::testing::Test {
 protected:
  // One poll as the robot window makes it: store, then read.
  void Poll(std::int16_t device, RobotStatus& s) {
    // Storing first means each poll's read starts from the caller's latest targets, in the order
    // the robot window uses.
    m_io.StoreRobotStatus(device, s);
    m_io.ReadRobotStatus(device, s);
  }
  // Every entry is null, so no channel reaches a controller.
  hardware::IoLayer m_io{{nullptr, nullptr, nullptr, nullptr, nullptr}};
};

}  // namespace

// --- Offline simulation -------------------------------------------------------------

TEST_F(OfflineArmTest, CorvinClosesASixthOfTheDistancePerPollEndingInSingleCounts) {
  m_io.BindChannel(0, core::kind::kCorvin, 0);
  RobotStatus s{};
  s[10] = 20;
  s[0] = 120;
  std::vector<int> steps;
  // The bound of 60 polls stops the loop if the axis never reaches its target.
  for (int poll = 0; poll < 60 && s[10] != s[0]; ++poll) {
    const int before = s[10];
    Poll(0, s);
    steps.push_back(s[10] - before);
    EXPECT_EQ(s[st::kConnection], 0);
  }
  ASSERT_EQ(s[10], 120);
  // Each step is the remaining distance divided by six, truncated. From 20 to 120: 100/6 gives 16,
  // then 84/6 gives 14, 70/6 gives 11, 59/6 gives 9 and 50/6 gives 8.
  EXPECT_EQ((std::vector<int>(steps.begin(), steps.begin() + 5)), (std::vector<int>{16, 14, 11, 9, 8}));
  // Once fewer than six counts remain, division would give 0, yet each poll still moves one count.
  EXPECT_EQ((std::vector<int>(steps.end() - 5, steps.end())), (std::vector<int>{1, 1, 1, 1, 1}));
  EXPECT_TRUE(std::is_sorted(steps.rbegin(), steps.rend()));
  // Flags is 1 only once the axis sits on its target.
  EXPECT_EQ(s[st::kFlags], 1);

  // Downward the same way, and the gripper follows its target at once.
  s[0] = 0;
  s[5] = 12;
  Poll(0, s);
  // The first downward step is 120/6 = 20, so 120 becomes 100, and flags drops back to 0.
  EXPECT_EQ(s[10], 100);
  EXPECT_EQ(s[15], 12);
  EXPECT_EQ(s[st::kFlags], 0);
}

// Each step is a twentieth of the distance. From 0 to 2000 that is 100, then 1900/20 = 95, giving
// 195. Slots 3 and 13 already agree, so only axis 0 is moving.
TEST_F(OfflineArmTest, OspraneAndOspraneOnSlideMoveATwentiethPerPollAndReportInPosition) {
  for (const std::int16_t kind : {core::kind::kOsprane, core::kind::kOspranePlus}) {
    SCOPED_TRACE(kind);
    m_io.BindChannel(1, kind, 1);
    RobotStatus s{};
    s[0] = 2000;
    s[3] = 800;
    s[13] = 800;
    Poll(1, s);
    EXPECT_EQ(s[10], 100);
    Poll(1, s);
    EXPECT_EQ(s[10], 195);
    EXPECT_EQ(s[st::kFlags], 0);
    int polls = 2;
    // The bound of 500 polls stops the loop if the axis never arrives. Flags must stay 0 on every
    // poll before arrival.
    while (s[10] != 2000 && polls < 500) {
      Poll(1, s);
      ++polls;
      if (s[10] != 2000) {
        EXPECT_EQ(s[st::kFlags], 0);
      }
    }
    EXPECT_EQ(s[10], 2000);
    EXPECT_EQ(s[st::kFlags], 1);
  }
}

// Filling each slot with i*3 makes any write by a read show up against the copy taken before.
TEST_F(OfflineArmTest, KelvarnAndCncStatusIsLeftAlone) {
  RobotStatus s{};
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<std::int16_t>(i * 3);
  const RobotStatus before = s;
  for (const std::int16_t kind : {core::kind::kKelvarn1, core::kind::kKelvarn2, core::kind::kQuarnMill}) {
    m_io.BindChannel(2, kind, 2);
    m_io.ReadRobotStatus(2, s);
    EXPECT_EQ(s, before);
  }
  // Device 9 was never bound.
  m_io.ReadRobotStatus(9, s);  // no channel at all
  EXPECT_EQ(s, before);
}

TEST_F(OfflineArmTest, GripperColourFollowsEachRead) {
  std::vector<std::pair<std::int16_t, bool>> seen;
  m_io.SetGripperListener([&](std::int16_t d, bool closed) { seen.emplace_back(d, closed); });
  m_io.BindChannel(0, core::kind::kCorvin, 0);
  m_io.BindChannel(1, core::kind::kOsprane, 1);
  RobotStatus corvin{};
  corvin[5] = 9;
  Poll(0, corvin);
  corvin[5] = 10;
  Poll(0, corvin);
  RobotStatus osprane{};
  osprane[5] = 1;
  Poll(1, osprane);
  // For a Corvin, a gripper value of 9 counts as open and 10 as closed. For an Osprane, 1 already
  // counts as closed. The listener is called once per read, for each read.
  EXPECT_EQ(seen, (std::vector<std::pair<std::int16_t, bool>>{{0, false}, {0, true}, {1, true}}));
}

// --- Corvin controller ---------------------------------------------------------------

TEST_F(HardwareTest, CorvinReadsAsConnectedAndOnlineWithItsAxesFromTheController) {
  StartCorvinAndOsprane();
  m_modules.Corvin(0)->PlaceAxis(2, 77);
  RobotStatus s{};
  m_io.ReadRobotStatus(0, s);
  EXPECT_EQ(s[st::kConnection], 1);
  EXPECT_EQ(s[st::kControllerKind], 2);
  EXPECT_EQ(s[12], 77);
  // Axes the test did not place read as 128.
  EXPECT_EQ(s[16], 128);
  EXPECT_EQ(s[17], 128);
  EXPECT_EQ(s[st::kPendant], 0);
  const Traffic t = TakeTraffic();
  const Traffic axis0 = {"W(2,0)", "W(0,0)", "W(3,6)",   "W(3,134)", "W(3,6)",   "W(3,135)", "W(0,0)",
                         "W(3,7)", "W(2,1)", "W(3,129)", "R(1)",     "W(3,130)", "R(1)",     "W(3,0)"};
  EXPECT_EQ(Traffic(t.begin(), t.begin() + 14), axis0);
  // The first 14 entries cover axis 0. Each of the five further groups has 12 entries.
  EXPECT_EQ(t.size(), 14u + 5u * 12u);
}

TEST_F(HardwareTest, CorvinPollsNeverChangeItsOutputs) {
  StartCorvinAndOsprane();
  m_io.SetDeviceOutput(0, 2, 1);
  for (const std::int16_t mode : {0, 1, 5}) {
    m_io.SetTeachMode(0, mode);
    RobotStatus s{};
    for (int poll = 0; poll < 3; ++poll) m_io.ReadRobotStatus(0, s);
    EXPECT_EQ(m_io.ChannelAt(0).OutputLatch, 0x04) << "mode " << mode;
    EXPECT_EQ(m_modules.Corvin(0)->OutputLatch(), 0x04) << "mode " << mode;
  }
}

TEST_F(HardwareTest, CorvinInPositionThresholds) {
  StartCorvinAndOsprane();
  struct Case {
    std::array<int, 5> Diff;
    int InPosition;
  };
  // Each axis has its own tolerance around the controller's 128, and the sign of the difference
  // does not matter. Axes 0 to 4 accept at most 3, 4, 3, 4 and 4 counts: {3,4,0,0,0} is in
  // position, but 4 on axis 0 or 5 on axis 1 is not.
  const std::vector<Case> cases = {
      {{3, 4, 0, 0, 0}, 1}, {{4, 0, 0, 0, 0}, 0}, {{0, 5, 0, 0, 0}, 0},  {{-3, -4, 3, 4, 4}, 1},
      {{0, 0, 4, 0, 0}, 0}, {{0, 0, 0, 5, 0}, 0}, {{0, 0, 0, 0, -5}, 0},
  };
  for (const Case& c : cases) {
    RobotStatus s{};
    s[st::kConnection] = 1;
    for (std::size_t i = 0; i < 5; ++i) s[i] = static_cast<std::int16_t>(128 + c.Diff[i]);
    m_io.ReadRobotStatus(0, s);
    EXPECT_EQ(s[st::kFlags], c.InPosition) << c.Diff[0] << "," << c.Diff[1] << "," << c.Diff[2];
  }
}

TEST_F(HardwareTest, CorvinPendantDrivesTheTargetsInModes5And6) {
  StartCorvinAndOsprane();
  auto& corvin = *m_modules.Corvin(0);
  corvin.SetPendant(true);
  const std::array<std::uint8_t, 6> pendant = {11, 22, 33, 200, 100, 1};
  for (int i = 0; i < 6; ++i) corvin.SetPendantValue(i, pendant[static_cast<std::size_t>(i)]);
  struct Case {
    std::int16_t Mode;
    std::array<std::int16_t, 8> Targets;
  };
  const std::vector<Case> cases = {
      {5, {11, 22, 33, 200, 100, 1, 150, 178}},
      {6, {11, 22, 33, 157, 213, 1, 185, 100}},
      {1, {7, 7, 7, 7, 7, 7, 7, 7}},  // pendant present, but the computer drives
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Mode);
    m_io.SetTeachMode(0, c.Mode);
    RobotStatus s{};
    // Presetting every target to 7 shows which targets the read overwrote. In mode 1 they all stay
    // 7 even though a pendant is reported.
    for (std::size_t i = 0; i < 8; ++i) s[i] = 7;
    m_io.ReadRobotStatus(0, s);
    EXPECT_EQ(s[st::kPendant], 1);
    EXPECT_EQ(s[st::kMode], c.Mode);
    EXPECT_EQ((std::array<std::int16_t, 8>{s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7]}), c.Targets);
  }
}

TEST_F(HardwareTest, CorvinTargetsReachTheControllerAndTheArmFollows) {
  StartCorvinAndOsprane();
  m_io.SetTeachMode(0, 1);
  RobotStatus s{};
  m_io.ReadRobotStatus(0, s);
  // Copying the reported axes into the targets makes axes 2 to 5 go out unchanged, as 128.
  for (std::size_t i = 0; i < 6; ++i) s[i] = s[10 + i];
  s[0] = 140;
  s[1] = 300;  // beyond the byte: held at 255, never wrapped
  m_modules.ClearLog();
  m_io.SendRobotTargets(0, s);
  // A leading entry is followed by one group of three entries for each of axes 0 to 5.
  EXPECT_EQ(TakeTraffic(),
            (Traffic{"W(2,0)", "W(3,128)", "W(0,140)", "W(3,0)", "W(3,129)", "W(0,255)", "W(3,1)", "W(3,130)",
                     "W(0,128)", "W(3,2)", "W(3,131)", "W(0,128)", "W(3,3)", "W(3,132)", "W(0,128)", "W(3,4)",
                     "W(3,133)", "W(0,128)", "W(3,5)"}));
  EXPECT_EQ(m_modules.Corvin(0)->Target(0), 140);
  EXPECT_EQ(m_modules.Corvin(0)->Target(1), 255);
  // With axis 1 back at 128, only the waist has to travel, and three reads bring it to 140 and in
  // position.
  s[1] = 128;
  m_io.SendRobotTargets(0, s);
  for (int i = 0; i < 3; ++i) m_io.ReadRobotStatus(0, s);
  EXPECT_EQ(s[10], 140);
  EXPECT_EQ(s[st::kFlags], 1);

  s[0] = 90;
  m_modules.ClearLog();
  m_io.SendWaistTarget(0, s);
  EXPECT_EQ(TakeTraffic(), (Traffic{"W(2,0)", "W(3,128)", "W(0,90)", "W(3,0)"}));

  // Mode 0 and an offline arm send nothing of the targets.
  s[st::kMode] = 0;
  m_io.SendRobotTargets(0, s);
  m_io.SendWaistTarget(0, s);
  // In mode 0 each call still sends its leading entry, but no axis group.
  EXPECT_EQ(TakeTraffic(), (Traffic{"W(2,0)", "W(2,0)"}));
  s[st::kMode] = 1;
  // With a connection value of 2, the call sends nothing at all.
  s[st::kConnection] = 2;
  m_io.SendRobotTargets(0, s);
  EXPECT_TRUE(TakeTraffic().empty());
}

// --- Osprane controller ------------------------------------------------------------------

TEST_F(HardwareTest, OspraneReadLimitsItsAxesAndReportsItsState) {
  StartCorvinAndOsprane();
  auto& osprane = *m_modules.Osprane(1);
  osprane.SetActual(0, 9500);
  osprane.SetActual(2, 9600);
  osprane.SetActual(3, 1200);
  osprane.SetActual(4, 400);
  osprane.SetNeedsZeroing(true);
  m_modules.ClearLog();
  RobotStatus s{};
  // Slots 26 to 29 are preset to 5 so the read can be seen clearing slot 29.
  for (std::size_t i = 26; i <= 29; ++i) s[i] = 5;
  m_io.ReadRobotStatus(1, s);
  EXPECT_EQ(s[st::kConnection], 1);
  EXPECT_EQ(s[st::kControllerKind], 3);
  // The reported axes are not the raw values given to SetActual: 9500 reads as 9000, for example.
  EXPECT_EQ(s[10], 9000);
  EXPECT_EQ(s[11], 2750);
  EXPECT_EQ(s[12], 9950);
  EXPECT_EQ(s[16], 800);
  EXPECT_EQ(s[17], 1200);
  EXPECT_EQ(s[st::kMode], 255);  // mode 0 reports that the arm needs zeroing
  EXPECT_EQ(s[29], 0);
  const Traffic t = TakeTraffic();
  EXPECT_EQ(Traffic(t.begin(), t.begin() + 7),
            (Traffic{"W(3,254)", "W(2,6)", "W(2,0)", "W(3,112)", "W(2,5)", "W(2,1)", "R(1)"}));

  // The targets were the home position, so it is not in position until it gets there.
  EXPECT_EQ(s[st::kFlags], 0);
  // Once zeroing is no longer needed, 40 reads are enough for the arm to reach home, report mode 0
  // and come in position.
  osprane.SetNeedsZeroing(false);
  for (int i = 0; i < 40; ++i) m_io.ReadRobotStatus(1, s);
  EXPECT_EQ(s[st::kFlags], 1);
  EXPECT_EQ(s[st::kMode], 0);
  EXPECT_EQ(s[12], 4750);

  // In mode 4 the targets follow the arm.
  m_io.SetTeachMode(1, 4);
  m_io.ReadRobotStatus(1, s);
  // In mode 4 the read copies the reported axes into the targets.
  EXPECT_EQ(s[2], s[12]);
  EXPECT_EQ(s[7], s[17]);
}

TEST_F(HardwareTest, OspranePendantDrivesTheTargetsInModes5And6) {
  StartCorvinAndOsprane();
  auto& osprane = *m_modules.Osprane(1);
  const std::array<int, 6> channels = {4095, 2048, 0, 2048, 1024, 4095};
  for (int k = 0; k < 6; ++k) osprane.SetPendantChannel(k, channels[static_cast<std::size_t>(k)]);
  struct Case {
    std::int16_t Mode;
    std::array<std::int16_t, 8> Targets;
  };
  const std::vector<Case> cases = {
      {5, {9000, 2750, 0, 800, 400, 2, 600, 1000}},
      {6, {9000, 2750, 0, 400, 1200, 2, 800, 400}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Mode);
    m_io.SetTeachMode(1, c.Mode);
    RobotStatus s{};
    m_io.ReadRobotStatus(1, s);
    EXPECT_EQ(s[st::kPendant], 1);
    EXPECT_EQ((std::array<std::int16_t, 8>{s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7]}), c.Targets);
  }
  // Below the presence thresholds of channels 1 and 2 there is no pendant.
  osprane.SetPendantChannel(1, 99);
  // With channels 1 and 2 both at 99, the read reports no pendant.
  osprane.SetPendantChannel(2, 99);
  RobotStatus s{};
  m_io.ReadRobotStatus(1, s);
  EXPECT_EQ(s[st::kPendant], 0);
}

TEST_F(HardwareTest, OspraneTargetsGoOutAsOffsetRegisterPairs) {
  StartCorvinAndOsprane();
  RobotStatus s{};
  s[st::kConnection] = 1;
  s[st::kMode] = 1;
  s[0] = 1000;
  s[1] = 300;
  s[2] = 9500;
  s[3] = 0;
  s[4] = 1600;
  s[5] = 1;
  m_io.SendRobotTargets(1, s);
  const Traffic t = TakeTraffic();
  // There are five groups of 8 entries, then 5 more. Each group writes a register pair, starting
  // with 96 and 97 for axis 0, and 232 is the low byte of 1000.
  ASSERT_EQ(t.size(), 5u * 8u + 5u);
  EXPECT_EQ(Traffic(t.begin(), t.begin() + 8),
            (Traffic{"W(2,0)", "W(3,96)", "W(0,232)", "W(2,4)", "W(2,0)", "W(3,97)", "W(0,7)", "W(2,4)"}));
  EXPECT_EQ(Traffic(t.end() - 5, t.end()), (Traffic{"W(2,0)", "W(3,106)", "W(0,16)", "W(2,4)", "W(2,0)"}));
  auto& osprane = *m_modules.Osprane(1);
  EXPECT_EQ(osprane.Target(0), 1000);
  EXPECT_EQ(osprane.Target(2), 9500);
  EXPECT_EQ(osprane.Target(4), 1600);

  // In modes 0, 4 and 255 no target traffic goes out, not even the leading entry.
  for (const std::int16_t mode : {0, 4, 255}) {
    s[st::kMode] = mode;
    m_io.SendRobotTargets(1, s);
  }
  EXPECT_TRUE(TakeTraffic().empty());
}
