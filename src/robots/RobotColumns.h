// The value columns of a robot program by arm model: headings, the fixed value
// limits, the limits of the coupled wrist columns, and the differential wrist
// that turns the two wrist motors into elevation and rotation and back.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "robots/RobotLine.h"

namespace teska::robots {

// Columns 1..9 of the grid; column 0 is the label.
namespace column {
inline constexpr int kLabel = 0;
inline constexpr int kWaist = 1;
inline constexpr int kShoulder = 2;
inline constexpr int kElbow = 3;
inline constexpr int kLeftWrist = 4;
inline constexpr int kRightWrist = 5;
inline constexpr int kGripper = 6;
inline constexpr int kElevation = 7;
inline constexpr int kRotation = 8;
inline constexpr int kSpeed = 9;
}  // namespace column

// The arm models a robot window serves; Kelvarn arms have none.
enum class ArmModel { Corvin, Osprane, OspraneOnSlide };
// The model of a device kind, or nullopt for a kind without a robot window.
std::optional<ArmModel> ModelOfKind(std::int16_t kind);
inline bool IsOsprane(ArmModel m) { return m != ArmModel::Corvin; }

struct Limits {
  int Lower = 0;
  int Upper = 0;
  bool operator==(const Limits&) const = default;
};

// The two heading lines of value column 1..9 ("Waist" / "Axis 0", …).
std::string_view JointHeading(int column);
std::string_view AxisHeading(int column);

// The limits of a column that has fixed ones; nullopt for a column without
// limits (the label, the Corvin's column 9) and for the coupled columns.
std::optional<Limits> FixedLimits(ArmModel model, int column);
// The limits of a column for the values of the line that is current; nullopt
// for a column without limits.
std::optional<Limits> ColumnLimits(ArmModel model, int column,
                                   const std::array<std::int16_t, kLineValues>& v);

// Elevation and rotation from the wrist motors, and the motors from them.
void WristFromMotors(ArmModel model, std::array<std::int16_t, kLineValues>& v);
void MotorsFromWrist(ArmModel model, std::array<std::int16_t, kLineValues>& v);

// The value a cell may hold after typing: at most 3 digits for a Corvin and 4
// for an Osprane; an edit text that reaches one more character is cleared.
// The Osprane on its slide has no such check.
bool EditTextTooLong(ArmModel model, std::string_view text);
// The characters a value cell takes: digits and ".".
bool IsValueCharacter(char c);

}  // namespace teska::robots
