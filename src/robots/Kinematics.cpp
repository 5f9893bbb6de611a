#include "robots/Kinematics.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "core/DeviceKinds.h"
#include "robots/ArmAngles.h"

namespace teska::robots {

namespace {

using namespace arm;

constexpr double kPi = std::numbers::pi;
constexpr double kDegrees = 180.0 / kPi;

AxisValues AxesOf(const JointValues& joints) {
  AxisValues a{};
  for (std::size_t i = 0; i < a.size(); ++i) a[i] = joints[i];
  return a;
}

ArmOffsets OffsetsOf(const ArmCalibration& c) { return {c.F0, c.F1, c.F2}; }

// Real to integer, halves to the even neighbour.
double Nearest(double v) { return std::nearbyint(v); }

// v modulo m in 0..m.
double Wrap(double v, double m) {
  double r = std::fmod(v, m);
  if (r < 0.0) r += m;
  return r;
}

// The triangle of the upper arm (length a) and the forearm (length b) that
// reaches (s, d) in the arm plane, s along the reach and d across it. Alpha is
// the angle of the reach line; the upper arm lies Upper above it and the
// forearm Fore below it, so the upper arm points at Alpha + Upper and the
// forearm at Alpha - Fore. The other elbow mirrors both about the reach line.
struct ArmTriangle {
  double Alpha = 0.0;
  double Upper = 0.0;
  double Fore = 0.0;
};

// A stretched arm computes its own reach a little long or short.
constexpr double kReachTolerance = 1e-6;

bool WithinReach(double reach, double a, double b) {
  return std::isfinite(reach) && reach <= a + b + kReachTolerance &&
         reach >= std::fabs(a - b) - kReachTolerance;
}

std::optional<ArmTriangle> SolveTwoLinks(double s, double d, double a, double b, bool otherElbow) {
  const double reach = std::hypot(s, d);
  if (!WithinReach(reach, a, b)) return std::nullopt;
  ArmTriangle t;
  // atan2 covers s = 0 and the reach of length 0: the angle stays in -π..π.
  t.Alpha = std::atan2(d, s);
  if (reach < kReachTolerance) {
    // Equal links folded onto each other: the elbow is square to any line.
    t.Upper = t.Fore = kHalfPi;
  } else {
    t.Upper = std::acos(std::clamp((a * a + reach * reach - b * b) / (2.0 * a * reach), -1.0, 1.0));
    t.Fore = std::acos(std::clamp((b * b + reach * reach - a * a) / (2.0 * b * reach), -1.0, 1.0));
  }
  if (otherElbow) {
    t.Upper = -t.Upper;
    t.Fore = -t.Fore;
  }
  return t;
}

// A joint's count for an angle known up to whole turns: the turn that starts
// just below 0, so that a count that rounds to -1 is still found.
double JointTurn(double v, double countsPerTurn) { return Wrap(v + 1.5, countsPerTurn) - 1.5; }

// The wrist's elevation is taken within half a turn either side of its middle
// count: the angles it is computed from are known up to whole turns.

bool FitsInt16(double v) {
  return v >= std::numeric_limits<std::int16_t>::min() && v <= std::numeric_limits<std::int16_t>::max();
}

std::int16_t ToS(double v) { return static_cast<std::int16_t>(v); }

CartesianPose CorvinForward(const JointValues& joints, const ArmCalibration& calib) {
  const ArmAngles g = CorvinAngles(AxesOf(joints), OffsetsOf(calib));
  const double r = kCorvinUpperArm * std::sin(g.Upper) + kCorvinForearm * std::sin(g.Fore) +
                   kCorvinHand * std::sin(g.Hand);
  CartesianPose p;
  p.X = r * std::cos(g.Waist);
  p.Y = r * std::sin(g.Waist);
  p.Z = kCorvinShoulderHeight - kCorvinUpperArm * std::cos(g.Upper) - kCorvinForearm * std::cos(g.Fore) -
        kCorvinHand * std::cos(g.Hand);
  p.Pitch = g.Hand * kDegrees;
  p.Roll = (joints[7] - 127.5) * 360.0 / 286.875;
  p.Grip = joints[5];
  return p;
}

CartesianPose OspraneForward(const JointValues& j, const ArmCalibration& calib) {
  const double g = calib.GripLength + kOspraneHandBase;
  const double upper = (j[1] - calib.F1) * kTwoPi / kOspraneArmCounts + kHalfPi;
  const double fore = upper + (j[2] - calib.F2) * kTwoPi / kOspraneArmCounts;
  const double u = kOspraneShoulderX + kOspraneLink * std::sin(upper) + kOspraneLink * std::sin(fore);
  const double w = kOspraneLink * std::cos(upper) - kOspraneShoulderHeight + kOspraneLink * std::cos(fore);
  const double hand = fore + (j[6] - 800.0) * kTwoPi / kOspranePitchCounts;
  const double radial = u + g * std::sin(hand);
  // The arm plane lies beside the waist axis: the point (radial, -18) turns
  // with the waist.
  const double turn = (j[0] - calib.F0) * kTwoPi / kOspraneArmCounts;
  CartesianPose p;
  p.X = radial * std::cos(turn) + kOspraneSideOffset * std::sin(turn);
  p.Y = radial * std::sin(turn) - kOspraneSideOffset * std::cos(turn);
  p.Z = -(w + g * std::cos(hand));
  p.Pitch = hand * kDegrees;
  p.Roll = (j[7] - 800.0) * 360.0 / kOspranePitchCounts;
  p.Grip = j[5];
  return p;
}

CartesianPose KelvarnForward(ArmGeometry model, const JointValues& j, const ArmCalibration& calib) {
  const KelvarnPose k = KelvarnArm(model, AxesOf(j), OffsetsOf(calib));
  CartesianPose p;
  p.X = k.WristX;
  p.Y = k.WristY;
  p.Z = k.Z;
  p.Roll = k.WristDegrees;
  p.Grip = j[4];
  return p;
}

// A Corvin joint after rounding: -1 and 256 are pulled back to the range,
// anything else outside 0..255 is no solution.
std::optional<std::int16_t> CorvinJoint(double v) {
  v = Nearest(v);
  if (v == -1.0) v = 0.0;
  if (v == 256.0) v = 255.0;
  if (!(v >= 0.0 && v <= 255.0)) return std::nullopt;
  return ToS(v);
}

std::optional<JointValues> CorvinInverse(const CartesianPose& pose, int solution,
                                         const ArmCalibration& calib) {
  const bool behind = (solution & 1) != 0;
  const double rho = (behind ? -1.0 : 1.0) * std::hypot(pose.X, pose.Y);
  const double pitch = pose.Pitch / kDegrees;
  const double s = rho - kCorvinHand * std::sin(pitch);
  const double d = pose.Z - kCorvinShoulderHeight + kCorvinHand * std::cos(pitch);
  const auto t = SolveTwoLinks(s, d, kCorvinUpperArm, kCorvinForearm, (solution & 2) != 0);
  if (!t) return std::nullopt;

  const double shoulder =
      JointTurn(calib.F1 + (t->Alpha + t->Upper) * kCorvinShoulderCounts / kTwoPi, kCorvinShoulderCounts);
  const double elbow =
      JointTurn(calib.F2 - (t->Upper + t->Fore) * kCorvinElbowCounts / kTwoPi, kCorvinElbowCounts);
  const double elevation =
      Nearest(127.5 - std::remainder((kHalfPi + t->Alpha - t->Fore - pitch) * kCorvinPitchCounts / kTwoPi,
                                     kCorvinPitchCounts));
  // The waist turns the arm plane towards the pose; reaching behind turns it
  // half a revolution further.
  double angle = std::atan2(pose.Y, pose.X) + (behind ? kPi : 0.0);
  const double waist = Wrap(calib.F0 + (kHalfPi - angle) * kCorvinWaistCounts / kTwoPi, kCorvinWaistCounts);
  const double rotation = Nearest(pose.Roll * 286.875 / 360.0 + 127.5);
  const double right = elevation + 128.0 - rotation;
  const double left = 2.0 * elevation - right;

  JointValues out{};
  const double firstFive[] = {waist, shoulder, elbow, left, right};
  for (std::size_t i = 0; i < 5; ++i) {
    const auto v = CorvinJoint(firstFive[i]);
    if (!v) return std::nullopt;
    out[i] = *v;
  }
  if (!FitsInt16(Nearest(pose.Grip))) return std::nullopt;
  out[5] = ToS(Nearest(pose.Grip));
  out[6] = ToS(elevation);
  out[7] = ToS(rotation);
  return out;
}

// An Osprane arm joint after rounding: one count beyond either end is pulled
// back to it.
std::optional<std::int16_t> OspraneJoint(double v, double upper) {
  v = Nearest(v);
  if (v == -1.0) v = 0.0;
  if (v == upper + 1.0) v = upper;
  if (!(v >= 0.0 && v <= upper)) return std::nullopt;
  return ToS(v);
}

std::optional<JointValues> OspraneInverse(const CartesianPose& pose, int solution,
                                          const ArmCalibration& calib) {
  const double square = pose.X * pose.X + pose.Y * pose.Y - kOspraneSideOffset * kOspraneSideOffset;
  if (!(square >= 0.0)) return std::nullopt;
  const bool behind = (solution & 1) != 0;
  const double rho = (behind ? -1.0 : 1.0) * std::sqrt(square);
  const double g = calib.GripLength + kOspraneHandBase;
  const double pitch = pose.Pitch / kDegrees;
  const double s = rho - kOspraneShoulderX - g * std::sin(pitch);
  const double d = pose.Z - kOspraneShoulderHeight + g * std::cos(pitch);
  const auto t = SolveTwoLinks(s, d, kOspraneLink, kOspraneLink, (solution & 2) != 0);
  if (!t) return std::nullopt;

  const double shoulder =
      JointTurn(calib.F1 + (t->Alpha + t->Upper) * kOspraneArmCounts / kTwoPi, kOspraneArmCounts);
  const double elbow =
      JointTurn(calib.F2 - (t->Upper + t->Fore) * kOspraneArmCounts / kTwoPi, kOspraneArmCounts);
  const double elevation =
      Nearest(800.0 - std::remainder((kHalfPi + t->Alpha - t->Fore - pitch) * kOspranePitchCounts / kTwoPi,
                                     kOspranePitchCounts));
  // The arm plane lies 18 beside the waist axis: the waist turns by the
  // pose's direction plus the angle that offset subtends at the reach.
  const double turn = std::atan2(pose.Y, pose.X) + std::atan2(kOspraneSideOffset, rho);
  const double waist = Wrap(Nearest(calib.F0 + turn * kOspraneArmCounts / kTwoPi), kOspraneArmCounts);
  const double rotation = Nearest(pose.Roll * kOspranePitchCounts / 360.0 + 800.0);
  const double right = elevation - rotation + 800.0;
  const double left = 2.0 * elevation - right;

  JointValues out{};
  const auto w = OspraneJoint(waist, 9000.0);
  const auto sh = OspraneJoint(shoulder, 5500.0);
  const auto el = OspraneJoint(elbow, 9950.0);
  if (!w || !sh || !el) return std::nullopt;
  if (!(left >= 0.0 && left <= 1600.0) || !(right >= 0.0 && right <= 1600.0) ||
      !(elevation >= 320.0 && elevation <= 1280.0) || !FitsInt16(rotation))
    return std::nullopt;
  if (!FitsInt16(Nearest(pose.Grip))) return std::nullopt;
  out = {*w, *sh, *el, ToS(left), ToS(right), ToS(Nearest(pose.Grip)), ToS(elevation), ToS(rotation)};
  return out;
}

// The plain two-link solution of a Kelvarn's horizontal arm: the main arm
// turns about (0, 152), the forearm about the main arm's end.
std::optional<JointValues> KelvarnInverse(ArmGeometry model, const CartesianPose& pose, int solution,
                                          const ArmCalibration& calib) {
  if (solution < 0 || solution > 1) return std::nullopt;
  const double l1 = KelvarnMainArm(model);
  const double l2 = KelvarnForearm(model);
  const double x = pose.X;
  const double y = pose.Y - kKelvarnPivotY;
  const double reach = std::hypot(x, y);
  if (!WithinReach(reach, l1, l2)) return std::nullopt;
  // Angles are measured from the y axis towards x, as the forward solution's.
  const double towards = std::atan2(x, y);
  const double spread =
      std::acos(std::clamp((l1 * l1 + reach * reach - l2 * l2) / (2.0 * l1 * reach), -1.0, 1.0));
  const double main = std::remainder(towards + (solution == 0 ? spread : -spread), kTwoPi);
  const double fore = std::atan2(x - l1 * std::sin(main), y - l1 * std::cos(main));
  const double bend = std::remainder(fore - main, kTwoPi);
  const double values[] = {Nearest(calib.F0 + main * kKelvarnArmCounts / kTwoPi),
                           Nearest(calib.F1 + bend * kKelvarnArmCounts / kTwoPi),
                           Nearest(calib.F2 + pose.Roll * kKelvarnWristCounts / 360.0),
                           Nearest(pose.Z / 100.0), Nearest(pose.Grip)};
  JointValues out{};
  for (std::size_t i = 0; i < 5; ++i) {
    if (!FitsInt16(values[i])) return std::nullopt;
    out[i] = ToS(values[i]);
  }
  return out;
}

}  // namespace

ArmCalibration DefaultCalibration(std::int16_t kind) {
  const ArmOffsets f = DefaultOffsets(ArmGeometryOf(kind).value_or(ArmGeometry::Corvin));
  return {f.F0, f.F1, f.F2, 117};
}

bool HasCartesianSolution(std::int16_t kind) { return ArmGeometryOf(kind).has_value(); }

int SolutionCount(std::int16_t kind) {
  const auto model = ArmGeometryOf(kind);
  if (!model) return 0;
  return *model == ArmGeometry::Kelvarn1 || *model == ArmGeometry::Kelvarn2 ? 2 : 4;
}

std::string_view ModelName(std::int16_t kind) {
  switch (kind) {
    case core::kind::kCorvin: return "Corvin";
    case core::kind::kOsprane: return "Osprane";
    case core::kind::kOspranePlus: return "Osprane+";
    case core::kind::kKelvarn1: return "Kelvarn I EC";
    case core::kind::kKelvarn2: return "Kelvarn II EC";
    default: return "";
  }
}

std::optional<CartesianPose> ForwardSolution(std::int16_t kind, const JointValues& joints,
                                             const ArmCalibration& calib) {
  const auto model = ArmGeometryOf(kind);
  if (!model) return std::nullopt;
  switch (*model) {
    case ArmGeometry::Corvin: return CorvinForward(joints, calib);
    case ArmGeometry::Osprane: return OspraneForward(joints, calib);
    case ArmGeometry::Kelvarn1:
    case ArmGeometry::Kelvarn2: return KelvarnForward(*model, joints, calib);
  }
  return std::nullopt;
}

std::optional<JointValues> InverseSolution(std::int16_t kind, const CartesianPose& pose, int solution,
                                           const ArmCalibration& calib) {
  const auto model = ArmGeometryOf(kind);
  if (!model || solution < 0 || solution > 3) return std::nullopt;
  switch (*model) {
    case ArmGeometry::Corvin: return CorvinInverse(pose, solution, calib);
    case ArmGeometry::Osprane: return OspraneInverse(pose, solution, calib);
    case ArmGeometry::Kelvarn1:
    case ArmGeometry::Kelvarn2: return KelvarnInverse(*model, pose, solution, calib);
  }
  return std::nullopt;
}

bool FindsJointsAgain(std::int16_t kind, const JointValues& joints, const ArmCalibration& calib) {
  const auto pose = ForwardSolution(kind, joints, calib);
  if (!pose) return false;
  const std::size_t compared = SolutionCount(kind) == 2 ? 2 : 3;
  for (int n = 0; n < SolutionCount(kind); ++n) {
    const auto found = InverseSolution(kind, *pose, n, calib);
    if (!found) continue;
    bool same = true;
    for (std::size_t i = 0; i < compared; ++i) same = same && std::abs((*found)[i] - joints[i]) <= 1;
    if (same) return true;
  }
  return false;
}

std::string FormatNumber(double value, int decimals) {
  // to_chars keeps the "." whatever the desktop's locale.
  if (!std::isfinite(value)) return "";
  char text[400];
  const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals).ptr;
  std::string s(text, end);
  if (s.front() == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  return s;
}

std::array<std::string, 6> XyzTexts(std::int16_t kind, const JointValues& joints,
                                    const ArmCalibration& calib) {
  std::array<std::string, 6> texts;
  const auto pose = ForwardSolution(kind, joints, calib);
  if (!pose) return texts;
  const auto model = *ArmGeometryOf(kind);
  const int decimals = model == ArmGeometry::Osprane ? 1 : 0;
  texts[0] = FormatNumber(pose->X, decimals);
  texts[1] = FormatNumber(pose->Y, decimals);
  texts[2] = FormatNumber(pose->Z, decimals);
  texts[3] = FormatNumber(pose->Pitch, decimals);
  texts[4] = FormatNumber(pose->Roll, 0);
  bool shut = false;
  switch (model) {
    case ArmGeometry::Corvin: shut = joints[5] >= 30; break;
    case ArmGeometry::Osprane: shut = joints[5] != 0; break;
    case ArmGeometry::Kelvarn1:
    case ArmGeometry::Kelvarn2: shut = joints[4] != 0; break;
  }
  texts[5] = shut ? "Shut" : "Open";
  return texts;
}

}  // namespace teska::robots
