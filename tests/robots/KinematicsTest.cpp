/*
 * Tests the forward and inverse kinematics of the arm kinds. It checks forward poses at known
 * joint values and inverse-of-forward over grids of joints. It also covers unreachable,
 * non-numeric and degenerate targets, the ranges of every inverse solution, and the text shown for
 * a pose. Inverse solutions are numbered from 0 below SolutionCount(kind); an unsolved pose or a
 * kind that is not an arm gives an empty optional.
 */
#include "robots/Kinematics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/DeviceKinds.h"

using namespace teska;
using namespace teska::robots;

namespace {

// Short names for the two kinds used most often below.
constexpr std::int16_t kCorvin = core::kind::kCorvin;
constexpr std::int16_t kOsprane = core::kind::kOsprane;

// A line of values with the wrist motors coupled from elevation e and rotation t
// as the robot window couples them.
JointValues Line(int waist, int shoulder, int elbow, int grip, int e, int t, int half) {
  // The rotation moves the motors apart and the elevation is their mean: right = e + half − t and
  // left = 2e − right. For example, e = 128, t = 100 and half = 128 give right 156 and left 100.
  const int right = e + half - t;
  const int left = 2 * e - right;
  return {static_cast<std::int16_t>(waist), static_cast<std::int16_t>(shoulder),
          static_cast<std::int16_t>(elbow), static_cast<std::int16_t>(left),
          static_cast<std::int16_t>(right), static_cast<std::int16_t>(grip),
          static_cast<std::int16_t>(e),     static_cast<std::int16_t>(t)};
}

// True when some solution number gives back every joint within a count.
bool InverseFindsJoints(std::int16_t kind, const JointValues& joints, const ArmCalibration& calib,
                        std::string& seen) {
  // A failed forward solution also counts as not found. Each solution that comes back but differs
  // is appended to seen as " #n: v0 v1 …" for the failure message.
  const auto pose = ForwardSolution(kind, joints, calib);
  if (!pose) return false;
  seen.clear();
  for (int n = 0; n < SolutionCount(kind); ++n) {
    const auto found = InverseSolution(kind, *pose, n, calib);
    if (!found) continue;
    bool same = true;
    // Every one of the eight values, gripper, elevation and rotation included, must agree within
    // one count.
    for (std::size_t i = 0; i < joints.size(); ++i) same = same && std::abs((*found)[i] - joints[i]) <= 1;
    if (same) return true;
    seen += " #" + std::to_string(n) + ":";
    for (auto v : *found) seen += " " + std::to_string(v);
  }
  return false;
}

TEST(Kinematics, CorvinInverseOfForwardReturnsTheJointsOverAGrid) {
  const ArmCalibration calib = DefaultCalibration(kCorvin);
  int tried = 0;
  for (int waist : {20, 128, 240})
    for (int shoulder : {5, 27, 90, 160})
      for (int elbow : {40, 128, 200})
        for (int e : {60, 128, 190})
          for (int t : {100, 128, 160}) {
            // The gripper stays at 40. The grid gives 3 × 4 × 3 × 3 × 3 = 324 combinations.
            const JointValues joints = Line(waist, shoulder, elbow, 40, e, t, 128);
            std::string seen;
            EXPECT_TRUE(InverseFindsJoints(kCorvin, joints, calib, seen))
                << waist << " " << shoulder << " " << elbow << " " << e << " " << t << " gave" << seen;
            ++tried;
          }
  EXPECT_GT(tried, 0);
}

TEST(Kinematics, OspraneInverseOfForwardReturnsTheJointsOverAGrid) {
  // The second calibration moves all three offsets and the gripper length. Forward and inverse
  // must use the same calibration for the joints to come back.
  for (const ArmCalibration calib : {DefaultCalibration(kOsprane), ArmCalibration{4300, 1100, 4900, 70}}) {
    for (int waist : {500, 4500, 8800})
      for (int shoulder : {200, 960, 3000, 5300})
        for (int elbow : {1500, 5020, 9000})
          for (int e : {400, 800, 1250})
            for (int t : {600, 800, 1000}) {
              // Gripper 1 and a rotation midpoint of 800 instead of the Corvin's 128.
              const JointValues joints = Line(waist, shoulder, elbow, 1, e, t, 800);
              std::string seen;
              EXPECT_TRUE(InverseFindsJoints(kOsprane, joints, calib, seen))
                  << waist << " " << shoulder << " " << elbow << " " << e << " " << t << " gave" << seen;
            }
  }
}

TEST(Kinematics, KelvarnInverseOfForwardReturnsTheJointsWithEitherElbow) {
  for (std::int16_t kind : {core::kind::kKelvarn1, core::kind::kKelvarn2}) {
    const ArmCalibration calib = DefaultCalibration(kind);
    for (int main : {1000, 3300, 5000})
      for (int fore : {1500, 4200, 7000})  // elbow bent either way
        for (int wrist : {525, 625, 725}) {
          // Only the first three values vary; the fourth and fifth are fixed at 2 and 1 and the
          // rest stay zero.
          const JointValues joints{static_cast<std::int16_t>(main),
                                   static_cast<std::int16_t>(fore),
                                   static_cast<std::int16_t>(wrist),
                                   2,
                                   1,
                                   0,
                                   0,
                                   0};
          std::string seen;
          EXPECT_TRUE(InverseFindsJoints(kind, joints, calib, seen))
              << kind << " " << main << " " << fore << seen;
          EXPECT_TRUE(FindsJointsAgain(kind, joints, calib));
        }
    EXPECT_FALSE(InverseSolution(kind, {}, 2, calib)) << "a Kelvarn has two solutions";
  }
}

TEST(Kinematics, CorvinArmHorizontalReachesTheSumOfItsLinks) {
  // f1 = a1 = 27 and f2 = a2: the upper arm and forearm lie horizontal; the
  // hand is level half-way between elevation counts 127 and 128.
  const ArmCalibration calib = DefaultCalibration(kCorvin);
  // Level falls between two counts, so the Z and Pitch tolerances allow for half a count of
  // elevation either way.
  for (std::int16_t e : {127, 128}) {
    const auto pose = ForwardSolution(kCorvin, {128, 27, 128, 0, 0, 0, e, 128}, calib);
    ASSERT_TRUE(pose);
    EXPECT_NEAR(pose->X, 0.0, 1e-9);
    EXPECT_NEAR(pose->Y, 428.0, 0.05) << "165 + 150 + 113";
    EXPECT_NEAR(pose->Z, 373.0, 1.3);
    EXPECT_NEAR(pose->Pitch, 90.0, 0.7);
  }
}

TEST(Kinematics, OspraneAtItsOffsetsPointsForwardBesideTheWaist) {
  const auto pose =
      ForwardSolution(kOsprane, {4500, 960, 5020, 800, 800, 0, 800, 800}, DefaultCalibration(kOsprane));
  ASSERT_TRUE(pose);
  // At its offsets the Osprane reaches 663 forward, the value XyzTexts shows below as "663.0".
  EXPECT_NEAR(pose->X, 50 + 225 + 225 + 117 + 46, 1e-9);
  EXPECT_NEAR(pose->Y, -18.0, 1e-9);
  EXPECT_NEAR(pose->Z, 366.0, 1e-9);
  EXPECT_NEAR(pose->Pitch, 90.0, 1e-9);
  EXPECT_NEAR(pose->Roll, 0.0, 1e-9);
}

struct Unreachable {
  const char* name;
  std::int16_t kind;
  CartesianPose pose;
};

TEST(Kinematics, UnreachablePosesHaveNoSolution) {
  // Non-numeric coordinates must also yield no solution rather than garbage joints.
  const double nan = std::nan("");
  const std::vector<Unreachable> cases = {
      // Hand level at shoulder height: the wrist lies 400 from the shoulder.
      {"Corvin 400 from the shoulder", kCorvin, {0, 513, 373, 90, 0, 0}},
      {"Corvin inside the elbow's reach", kCorvin, {0, 113, 373, 90, 0, 0}},
      {"Osprane beyond both links", kOsprane, {900, 0, 366, 90, 0, 0}},
      {"Osprane on its waist axis", kOsprane, {5, 5, 300, 0, 0, 0}},
      {"Kelvarn I EC beyond its arm", core::kind::kKelvarn1, {0, 600, 0, 0, 0, 0}},
      {"Kelvarn I EC at its pivot", core::kind::kKelvarn1, {0, 152, 0, 0, 0, 0}},
      {"not a number", kCorvin, {nan, 100, 300, 0, 0, 0}},
      {"not a number", kOsprane, {300, nan, 300, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    // Numbers −1 to 4 cover values below and above every kind's solution count.
    for (int n = -1; n <= 4; ++n) {
      EXPECT_FALSE(InverseSolution(c.kind, c.pose, n, DefaultCalibration(c.kind))) << c.name << " #" << n;
    }
  }
  // The mill is not an arm: no forward pose, no inverse and a solution count of 0.
  EXPECT_FALSE(ForwardSolution(core::kind::kQuarnMill, {}, {}));
  EXPECT_FALSE(InverseSolution(core::kind::kQuarnMill, {}, 0, {}));
  EXPECT_EQ(SolutionCount(core::kind::kQuarnMill), 0);
}

// A wrist straight above the shoulder (s = 0) and a wrist on the shoulder
// (reach 0, the Osprane's equal links folded) are solved without a division by
// zero.
TEST(Kinematics, ReachAlongTheVerticalOrOfLengthZeroIsSolved) {
  std::string seen;
  // Corvin: upper arm and forearm straight up.
  EXPECT_TRUE(InverseFindsJoints(kCorvin, Line(128, 27 + 128, 128, 40, 128, 128, 128),
                                 DefaultCalibration(kCorvin), seen))
      << seen;
  // Osprane: upper arm 60 degrees up, forearm 120: the wrist above the shoulder.
  EXPECT_TRUE(InverseFindsJoints(kOsprane, Line(4500, 2960, 7020, 0, 800, 800, 800),
                                 DefaultCalibration(kOsprane), seen))
      << seen;
  // Folded, the Osprane's elbow lies beyond its range either way; what comes
  // back is either nothing or a pose on the target.
  const double folded = 50 + 117 + 46;
  // The hypotenuse of 213 and the 18 lateral offset puts the target at the folded reach's
  // horizontal distance from the waist axis, here along +X.
  const CartesianPose onShoulder{std::sqrt(folded * folded + 18 * 18), 0, 366, 90, 0, 1};
  // Only solutions that come back are checked, and each must land within one unit of the target in
  // X and Z.
  for (int n = 0; n < 4; ++n) {
    const auto joints = InverseSolution(kOsprane, onShoulder, n, DefaultCalibration(kOsprane));
    if (!joints) continue;
    const auto back = ForwardSolution(kOsprane, *joints, DefaultCalibration(kOsprane));
    EXPECT_NEAR(back->X, onShoulder.X, 1.0);
    EXPECT_NEAR(back->Z, onShoulder.Z, 1.0);
  }
}

TEST(Kinematics, InverseKeepsEveryJointInsideItsRange) {
  // Poses all over the working space: every solution returned lies in the
  // ranges the robot window accepts.
  for (std::int16_t kind : {kCorvin, kOsprane}) {
    const ArmCalibration calib = DefaultCalibration(kind);
    // The Osprane's grid is sampled 1.5 times wider in x, out to ±750.
    const double scale = kind == kCorvin ? 1.0 : 1.5;
    for (double x = -500; x <= 500; x += 125)
      for (double z = -100; z <= 800; z += 150)
        for (double pitch : {-90.0, 0.0, 45.0, 90.0, 180.0})
          for (int n = 0; n < 4; ++n) {
            // y, roll and gripper stay fixed at 100, 30 and 0 while x, z and pitch sweep the
            // space.
            const auto j = InverseSolution(kind, {x * scale, 100, z, pitch, 30, 0}, n, calib);
            if (!j) continue;
            if (kind == kCorvin) {
              // For the Corvin only the first five values are checked, each in 0..255.
              for (int i = 0; i < 5; ++i) EXPECT_TRUE((*j)[i] >= 0 && (*j)[i] <= 255);
            } else {
              EXPECT_TRUE((*j)[0] >= 0 && (*j)[0] <= 9000);
              EXPECT_TRUE((*j)[1] >= 0 && (*j)[1] <= 5500);
              EXPECT_TRUE((*j)[2] >= 0 && (*j)[2] <= 9950);
              EXPECT_TRUE((*j)[3] >= 0 && (*j)[3] <= 1600 && (*j)[4] >= 0 && (*j)[4] <= 1600);
              // The Osprane's elevation is held to 320..1280, narrower than its motors' 0..1600.
              EXPECT_TRUE((*j)[6] >= 320 && (*j)[6] <= 1280);
            }
          }
  }
}

TEST(Kinematics, XyzTexts) {
  struct Case {
    const char* name;
    std::int16_t kind;
    JointValues joints;
    std::array<std::string, 6> texts;
  };
  // The Corvin's gripper text changes between counts 29 and 30. The Osprane shows one decimal for
  // lengths and pitch but a whole number for rotation: 801 gives "0" and 900 gives "18".
  const std::vector<Case> cases = {
      {"Corvin gripper 29 is open",
       kCorvin,
       {128, 27, 128, 0, 0, 29, 128, 128},
       {"0", "428", "374", "91", "1", "Open"}},
      {"Corvin gripper 30 is shut",
       kCorvin,
       {128, 27, 128, 0, 0, 30, 128, 128},
       {"0", "428", "374", "91", "1", "Shut"}},
      {"Osprane one decimal, rotation whole",
       kOsprane,
       {4500, 960, 5020, 800, 800, 0, 800, 801},
       {"663.0", "-18.0", "366.0", "90.0", "0", "Open"}},
      {"Osprane gripper shut",
       kOsprane,
       {4500, 960, 5020, 800, 800, 1, 800, 900},
       {"663.0", "-18.0", "366.0", "90.0", "18", "Shut"}},
      {"Kelvarn arm straight ahead at its offsets",
       core::kind::kKelvarn1,
       {3300, 4200, 625, 2, 1, 0, 0, 0},
       {"0", "552", "200", "0", "0", "Shut"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(XyzTexts(c.kind, c.joints, DefaultCalibration(c.kind)), c.texts) << c.name;
  }
  // A result that rounds to zero loses its sign, and −12.25 to one decimal gives −12.2, not −12.3.
  EXPECT_EQ(FormatNumber(-0.3, 0), "0");
  EXPECT_EQ(FormatNumber(-0.04, 1), "0.0");
  EXPECT_EQ(FormatNumber(-12.25, 1), "-12.2");
}

}  // namespace
