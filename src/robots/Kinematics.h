// The Cartesian solutions of the robot arms: the tool pose of a set of joint
// counts (forward) and the joint counts of a tool pose (inverse), with the
// texts the XYZ window shows. Both depend on the robot's calibration offsets
// and, for the Osprane, on its gripper length. Models are named by their device
// kind so that this header goes with every robot header.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace teska::robots {

// The tool position X, Y, Z (world units, those of the arm's link lengths), the
// hand's pitch and roll (degrees) and the gripper axis count.
struct CartesianPose {
  double X = 0.0;
  double Y = 0.0;
  double Z = 0.0;
  double Pitch = 0.0;
  double Roll = 0.0;
  double Grip = 0.0;
};

// The offsets f0, f1, f2 (counts of the first three axes at the reference pose)
// and the Osprane's gripper length.
struct ArmCalibration {
  int F0 = 0;
  int F1 = 0;
  int F2 = 0;
  int GripLength = 117;
};

// The defaults of a robot kind (any kind gives something; a kind without a
// solution the Corvin's).
ArmCalibration DefaultCalibration(std::int16_t kind);

// Values of columns 1..8: waist, shoulder, elbow, left and right wrist motors,
// gripper, elevation, rotation (Corvin, Osprane); main arm, forearm, wrist, Z,
// gripper (Kelvarn).
using JointValues = std::array<std::int16_t, 8>;

// True for the kinds whose pose is computed: Corvin, Osprane, Osprane+ and both
// Kelvarns.
bool HasCartesianSolution(std::int16_t kind);
// How many solution numbers the inverse tries: 4 for the jointed arms, 2 for a
// Kelvarn (elbow one way or the other), 0 for a kind without a solution.
int SolutionCount(std::int16_t kind);
// "Corvin", "Osprane", "Osprane+", "Kelvarn I EC", "Kelvarn II EC"; empty for
// any other kind.
std::string_view ModelName(std::int16_t kind);

// The pose of a set of joint values; nullopt for a kind without a solution.
std::optional<CartesianPose> ForwardSolution(std::int16_t kind, const JointValues& joints,
                                             const ArmCalibration& calib);

// The joint values that put the tool at `pose`, for solution number 0..3
// (bit 0: reach in front or behind; bit 1: which way the elbow bends). Nullopt
// when the pose is out of reach, a joint falls outside its range, or the kind
// has no such solution. Joints the pose does not set (a Kelvarn's columns 6..8)
// are 0.
std::optional<JointValues> InverseSolution(std::int16_t kind, const CartesianPose& pose, int solution,
                                           const ArmCalibration& calib);

// True when the inverse solution finds the pose of `joints` again: one of the
// solution numbers gives back the first three joints (a Kelvarn's first two)
// within a count.
bool FindsJointsAgain(std::int16_t kind, const JointValues& joints, const ArmCalibration& calib);

// The six texts of the XYZ window: X, Y, Z, Elev, Rot'n and Grip ("Open" or
// "Shut"). Corvin and Kelvarn values "##0"; Osprane X, Y, Z, Elev "##0.0" and
// Rot'n "##0". All empty for a kind without a solution.
std::array<std::string, 6> XyzTexts(std::int16_t kind, const JointValues& joints,
                                    const ArmCalibration& calib);

// A number formatted as "##0" (decimals 0) or "##0.0" (decimals 1); never "-0".
std::string FormatNumber(double value, int decimals);

}  // namespace teska::robots
