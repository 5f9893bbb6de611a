// The joint angles of each arm model from its axis counts and calibration
// offsets: the link chain that both the arm drawings and the Cartesian
// solutions are built on. Angles are in radians; a link's direction φ points
// along (sin φ, cos φ) in the elevation plane, whose y grows downwards.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>

#include "core/DeviceKinds.h"

namespace teska::robots {

enum class ArmGeometry { Corvin, Osprane, Kelvarn1, Kelvarn2 };

// The model drawn and solved for a device kind; none for a kind without an arm.
inline std::optional<ArmGeometry> ArmGeometryOf(std::int16_t kind) {
  switch (kind) {
    case core::kind::kCorvin: return ArmGeometry::Corvin;
    case core::kind::kOsprane:
    case core::kind::kOspranePlus: return ArmGeometry::Osprane;
    case core::kind::kKelvarn1: return ArmGeometry::Kelvarn1;
    case core::kind::kKelvarn2: return ArmGeometry::Kelvarn2;
    default: return std::nullopt;
  }
}

// The counts of the first three axes at the reference pose ("f0", "f1", "f2").
struct ArmOffsets {
  int F0 = 0;
  int F1 = 0;
  int F2 = 0;
};

inline constexpr ArmOffsets DefaultOffsets(ArmGeometry model) {
  switch (model) {
    case ArmGeometry::Corvin: return {128, 27, 128};
    case ArmGeometry::Osprane: return {4500, 960, 5020};
    case ArmGeometry::Kelvarn1:
    case ArmGeometry::Kelvarn2: break;
  }
  return {3300, 4200, 625};
}

// Eight axis values: waist, shoulder, elbow, the two wrist motors, gripper,
// wrist elevation, wrist rotation (Corvin and Osprane); main arm, forearm,
// wrist, Z, gripper, … (Kelvarn).
using AxisValues = std::array<double, 8>;

namespace arm {
inline constexpr double kTwoPi = 2.0 * std::numbers::pi;
inline constexpr double kHalfPi = std::numbers::pi / 2.0;

// Corvin: counts per revolution and link lengths.
inline constexpr double kCorvinWaistCounts = 437.1;
inline constexpr double kCorvinShoulderCounts = 512.0;
inline constexpr double kCorvinElbowCounts = 400.0;
inline constexpr double kCorvinPitchCounts = 295.7142857142857;
inline constexpr double kCorvinPitchOffset = 1.1382583;
inline constexpr double kCorvinShoulderHeight = 373.0;
inline constexpr double kCorvinUpperArm = 165.0;
inline constexpr double kCorvinForearm = 150.0;
inline constexpr double kCorvinHand = 113.0;

// Osprane: counts per revolution and link lengths.
inline constexpr double kOspraneArmCounts = 12000.0;
inline constexpr double kOspranePitchCounts = 2000.0;
inline constexpr double kOspranePitchOffset = 0.9424779;
inline constexpr double kOspraneShoulderX = 50.0;
inline constexpr double kOspraneShoulderHeight = 366.0;
inline constexpr double kOspraneLink = 225.0;
// The arm plane lies this far beside the waist axis.
inline constexpr double kOspraneSideOffset = 18.0;
// The hand reaches this far beyond the gripper length.
inline constexpr double kOspraneHandBase = 46.0;

// Kelvarn: counts per revolution, the main arm's pivot and link lengths.
inline constexpr double kKelvarnArmCounts = 12000.0;
inline constexpr double kKelvarnWristCounts = 1000.0;
inline constexpr double kKelvarnPivotY = 152.0;
inline constexpr double KelvarnMainArm(ArmGeometry m) { return m == ArmGeometry::Kelvarn2 ? 400.0 : 250.0; }
inline constexpr double KelvarnForearm(ArmGeometry m) { return m == ArmGeometry::Kelvarn2 ? 250.0 : 150.0; }
}  // namespace arm

// The directions of an articulated arm's links and the waist angle.
struct ArmAngles {
  double Upper = 0.0;  // φ1, the upper arm
  double Fore = 0.0;   // φ2, the forearm
  double Hand = 0.0;   // φ3 (Corvin) or φh (Osprane), the hand
  double Waist = 0.0;  // ψ, the arm plane's angle about the base
};

inline ArmAngles CorvinAngles(const AxisValues& a, const ArmOffsets& f) {
  using namespace arm;
  ArmAngles r;
  r.Upper = kHalfPi - f.F1 * kTwoPi / kCorvinShoulderCounts + a[1] * kTwoPi / kCorvinShoulderCounts;
  r.Fore = r.Upper + a[2] * kTwoPi / kCorvinElbowCounts - f.F2 * kTwoPi / kCorvinElbowCounts;
  r.Hand = r.Fore - kHalfPi - kCorvinPitchOffset + a[6] * kTwoPi / kCorvinPitchCounts;
  r.Waist = kHalfPi + f.F0 * kTwoPi / kCorvinWaistCounts - a[0] * kTwoPi / kCorvinWaistCounts;
  return r;
}

inline ArmAngles OspraneAngles(const AxisValues& a, const ArmOffsets& f) {
  using namespace arm;
  ArmAngles r;
  r.Upper = kHalfPi - f.F1 * kTwoPi / kOspraneArmCounts + a[1] * kTwoPi / kOspraneArmCounts;
  r.Fore = r.Upper + a[2] * kTwoPi / kOspraneArmCounts - f.F2 * kTwoPi / kOspraneArmCounts;
  r.Hand = r.Fore - kHalfPi - kOspranePitchOffset + a[6] * kTwoPi / kOspranePitchCounts;
  r.Waist = kHalfPi + f.F0 * kTwoPi / kOspraneArmCounts - a[0] * kTwoPi / kOspraneArmCounts;
  return r;
}

// A Kelvarn's horizontal arm: the joint angles and where the wrist lies in the
// plan view.
struct KelvarnPose {
  double Main = 0.0;  // θ1
  double Fore = 0.0;  // θ2
  double WristX = 0.0;
  double WristY = 0.0;
  double WristDegrees = 0.0;
  double Z = 0.0;
  bool Shut = false;
};

inline KelvarnPose KelvarnArm(ArmGeometry model, const AxisValues& a, const ArmOffsets& f) {
  using namespace arm;
  KelvarnPose p;
  p.Main = (a[0] - f.F0) * kTwoPi / kKelvarnArmCounts;
  p.Fore = p.Main + (a[1] - f.F1) * kTwoPi / kKelvarnArmCounts;
  const double l1 = KelvarnMainArm(model);
  const double l2 = KelvarnForearm(model);
  p.WristX = l1 * std::sin(p.Main) + l2 * std::sin(p.Fore);
  p.WristY = kKelvarnPivotY + l1 * std::cos(p.Main) + l2 * std::cos(p.Fore);
  p.WristDegrees = (a[2] - f.F2) * 360.0 / kKelvarnWristCounts;
  p.Z = a[3] * 100.0;
  p.Shut = a[4] != 0.0;
  return p;
}

}  // namespace teska::robots
