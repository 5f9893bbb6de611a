/*
 * Describes the columns of a robot program line for the Corvin and Osprane models: their headings,
 * the count range each column accepts, and the conversion between the two wrist motor counts and
 * the wrist's elevation and rotation. Fixed columns have constant ranges by model. The wrist
 * columns' ranges depend on the other wrist values of the same line, so ColumnLimits takes the
 * whole line. Values are indexed by column minus one.
 */
#include "robots/RobotColumns.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/DeviceKinds.h"
#include "core/Numbers.h"

namespace teska::robots {

namespace {

// Indexed by column number 0..9, with empty entries where a column has no heading.
constexpr std::array<std::string_view, 10> kJoints = {
    "", "Waist", "Shoulder", "Elbow", "L Wrist", "R Wrist", "Gripper", "Elevation", "Rotation", ""};
constexpr std::array<std::string_view, 10> kAxes = {"",       "Axis 0", "Axis 1", "Axis 2", "Axis 3",
                                                    "Axis 4", "Axis 5", "",       "",       ""};

// Rounds toward minus infinity: -3 gives -2, where integer division -3/2 would give -1.
int FloorHalf(int v) { return static_cast<int>(std::floor(v / 2.0)); }
// Saturates at the int16 limits instead of wrapping.
std::int16_t ToS(int v) { return static_cast<std::int16_t>(std::clamp(v, -32768, 32767)); }

}  // namespace

// Kelvarns and every other kind give nullopt.
std::optional<ArmModel> ModelOfKind(std::int16_t kind) {
  switch (kind) {
    case core::kind::kCorvin: return ArmModel::Corvin;
    case core::kind::kOsprane: return ArmModel::Osprane;
    case core::kind::kOspranePlus: return ArmModel::OspraneOnSlide;
    default: return std::nullopt;
  }
}

std::string_view JointHeading(int column) {
  return column >= 0 && column <= 9 ? kJoints[static_cast<std::size_t>(column)] : std::string_view();
}

std::string_view AxisHeading(int column) {
  return column >= 0 && column <= 9 ? kAxes[static_cast<std::size_t>(column)] : std::string_view();
}

// Speed has a range only when IsOsprane holds. Columns not named here give nullopt.
std::optional<Limits> FixedLimits(ArmModel model, int column) {
  const bool osprane = IsOsprane(model);
  switch (column) {
    case column::kWaist: return Limits{0, osprane ? 9000 : 255};
    case column::kShoulder: return Limits{0, osprane ? 5500 : 255};
    case column::kElbow: return Limits{0, osprane ? 9950 : 255};
    case column::kGripper: return Limits{0, osprane ? 1 : 255};
    case column::kSpeed:
      if (osprane) return Limits{0, 3};
      return std::nullopt;
    default: return std::nullopt;
  }
}

// For example, a Corvin with r = 100 allows the left wrist max(0, 40)..min(255, 270), that is
// 40..255. Rotation takes one of two formulas depending on which side of the midpoint the
// elevation lies.
std::optional<Limits> ColumnLimits(ArmModel model, int column,
                                   const std::array<std::int16_t, kLineValues>& v) {
  if (column < column::kLeftWrist || column > column::kRotation || column == column::kGripper)
    return FixedLimits(model, column);
  const bool osprane = IsOsprane(model);
  const int l = v[column::kLeftWrist - 1];
  const int r = v[column::kRightWrist - 1];
  const int e = v[column::kElevation - 1];
  const int t = v[column::kRotation - 1];
  const int top = osprane ? 1600 : 255;
  // Half the motor difference, rounded half to even: a difference of 5 gives 2.5, which rounds to
  // 2.
  const int d = static_cast<int>(core::RoundHalfEven(std::abs(l - r) / 2.0));
  Limits lim;
  switch (column) {
    case column::kLeftWrist:
      lim = osprane ? Limits{std::max(0, 640 - r), std::min(1600, 2560 - r)}
                    : Limits{std::max(0, 140 - r), std::min(255, 370 - r)};
      break;
    case column::kRightWrist:
      lim = osprane ? Limits{std::max(0, 640 - l), std::min(1600, 2560 - l)}
                    : Limits{std::max(0, 140 - l), std::min(255, 370 - l)};
      break;
    case column::kElevation:
      lim = osprane ? Limits{std::max(320, d), std::min(1280, 1600 - d)}
                    : Limits{std::max(70, d), std::min(185, 255 - d)};
      break;
    default:  // rotation, by the side of the split the elevation is on
      if (e < (osprane ? 800 : 128)) {
        lim = Limits{t - l, r + t};
      } else {
        lim = Limits{r + t - (osprane ? 1600 : 256), t + (osprane ? 1600 : 256) - l};
      }
      break;
  }
  // Only non-Osprane ranges are cut to 0..255. An Osprane's rotation range stays as computed.
  if (!osprane) {
    lim.Lower = std::max(lim.Lower, 0);
    lim.Upper = std::min(lim.Upper, top);
  }
  return lim;
}

// For example, on a Corvin, l = 150 and r = 100 give e = 125 and t = floor((50 + 256) / 2) = 153.
void WristFromMotors(ArmModel model, std::array<std::int16_t, kLineValues>& v) {
  const int offset = IsOsprane(model) ? 1600 : 256;
  const int l = v[column::kLeftWrist - 1];
  const int r = v[column::kRightWrist - 1];
  int e = FloorHalf(l + r);
  int t = FloorHalf(l - r + offset);
  if (!IsOsprane(model)) {
    e = std::clamp(e, 0, 255);
    t = std::clamp(t, 0, 255);
  }
  v[column::kElevation - 1] = ToS(e);
  v[column::kRotation - 1] = ToS(t);
}

// The inverse of WristFromMotors: e = 125 and t = 153 give r = 125 + 128 - 153 = 100 and l = 250 -
// 100 = 150.
void MotorsFromWrist(ArmModel model, std::array<std::int16_t, kLineValues>& v) {
  const int half = IsOsprane(model) ? 800 : 128;
  const int e = v[column::kElevation - 1];
  const int t = v[column::kRotation - 1];
  int r = e + half - t;
  int l = 2 * e - r;
  if (!IsOsprane(model)) {
    r = std::clamp(r, 0, 255);
    l = std::clamp(l, 0, 255);
  }
  v[column::kLeftWrist - 1] = ToS(l);
  v[column::kRightWrist - 1] = ToS(r);
}

// A Corvin edit text of four or more characters counts as too long, an Osprane one at five or
// more, and the slide model has no limit.
bool EditTextTooLong(ArmModel model, std::string_view text) {
  switch (model) {
    case ArmModel::Corvin: return text.size() >= 4;
    case ArmModel::Osprane: return text.size() >= 5;
    case ArmModel::OspraneOnSlide: return false;
  }
  return false;
}

// Accepts only digits and the decimal point, so a minus sign is refused.
bool IsValueCharacter(char c) { return (c >= '0' && c <= '9') || c == '.'; }

}  // namespace teska::robots
