// The drawings of a robot arm in elevation (side view) and plan (top view):
// each view's world-to-window settings and the colour table kept in the
// robot's teska.ini section, the mapping of world units to window pixels, the
// shapes each arm model is drawn with, and the choice of the graphics robot
// whose arm the two graphics windows show.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hardware/RobotStatus.h"
#include "robots/ArmAngles.h"

namespace teska::core {
class IniFile;
class Workcell;
struct RobotViewSettings;
}  // namespace teska::core

namespace teska::robots {

// The two views.
inline constexpr int kElevation = 0;
inline constexpr int kPlan = 1;

// The gripper length drawn when none is set ("GL").
inline constexpr double kDefaultGripLength = 117.0;
// A view setting typed into the Graphics Setup dialog is kept to this.
inline constexpr int kMaxViewValue = 32000;

// One view's world window: x at the left and right edge, y at the top and
// bottom edge; Distort 0 keeps the aspect ratio.
struct ViewSettings {
  int X1 = 0;
  int X2 = 0;
  int Y1 = 0;
  int Y2 = 0;
  int Distort = 0;
  bool operator==(const ViewSettings&) const = default;
};

using ArmViews = std::array<ViewSettings, 2>;

ArmViews DefaultViews(ArmGeometry model);
// Keys "X1_0", "X2_0", "Y1_0", "Y2_0", "Distort_0" and the same with "_1", from
// the robot's section (the device name); a missing key takes the model's default.
ArmViews ReadViews(const core::IniFile& ini, std::string_view section, ArmGeometry model);
// "Try" of the Graphics Setup dialog: each value kept to at most 32000, the
// five keys of the view written. Returns the settings as written.
ViewSettings WriteView(core::IniFile& ini, std::string_view section, int view, ViewSettings settings);

// --- Colours --------------------------------------------------------------------

// Colours 0..8 as &HBBGGRR (blue, green, red bytes); 7 has no use.
using ArmColours = std::array<std::uint32_t, 9>;
inline constexpr int kGripperColour = 5;
inline constexpr int kBackgroundColour = 8;
inline constexpr std::uint32_t kRed = 0xFF;
inline constexpr std::uint32_t kWhite = 0xFFFFFF;

ArmColours DefaultArmColours();
// "PIC": up to eight comma-separated items for colours 0, 1, 2, 3, 4, 5, 6, 8;
// a missing or empty item keeps its default, a character that is no
// hexadecimal digit counts as 0.
ArmColours ParseArmColours(std::string_view pic);
// The eight colours in upper-case hexadecimal, each followed by a comma.
std::string FormatArmColours(const ArmColours& colours);
// The robot's "PIC" key; all defaults when it is missing.
ArmColours ReadArmColours(const core::IniFile& ini, std::string_view section);
void WriteArmColours(core::IniFile& ini, std::string_view section, const ArmColours& colours);

// The screen elements the Colours dialog offers for a model.
struct ColourElement {
  int Index = 0;
  std::string_view Name;
};
std::vector<ColourElement> ColourElements(ArmGeometry model);

// Whether the reported gripper reads closed: Corvin above 9, others not 0.
bool GripperClosed(ArmGeometry model, std::int16_t gripperValue);

// --- World to window ----------------------------------------------------------------

struct PixelPoint {
  int X = 0;
  int Y = 0;
  bool operator==(const PixelPoint&) const = default;
};

class ViewMapping {
 public:
  // The view's world window over a drawing area of width × height pixels.
  ViewMapping(const ViewSettings& view, int width, int height);
  double ScaleX() const { return m_sx; }
  double ScaleY() const { return m_sy; }
  // A world point to its pixel, each coordinate to the nearest integer.
  PixelPoint Map(double x, double y) const;

 private:
  double m_x1;
  double m_y1;
  double m_sx;
  double m_sy;
};

// --- Shapes ---------------------------------------------------------------------------

enum class ShapeKind {
  Polygon,    // filled in its colour, outlined in black
  Rectangle,  // two opposite corners; likewise
  Circle      // centre; filled and outlined in its colour
};

struct Shape {
  ShapeKind Kind = ShapeKind::Polygon;
  int Colour = 0;
  std::vector<PixelPoint> Points;
  // Circles: the radius across and down, in pixels.
  int RadiusX = 0;
  int RadiusY = 0;
};

// What an arm is drawn from: its eight actual values, the calibration offsets
// and the gripper length.
struct ArmPose {
  AxisValues Axes{};
  ArmOffsets Offsets{};
  double GripLength = kDefaultGripLength;
};

// The offsets and gripper length of a robot slot; the model's defaults where
// the calibration was never read (all three offsets zero, or a zero length).
ArmOffsets OffsetsOf(const core::RobotViewSettings& settings, ArmGeometry model);
double GripLengthOf(const core::RobotViewSettings& settings);

// The shapes of one view in drawing order, in window pixels.
std::vector<Shape> ArmShapes(ArmGeometry model, int view, const ArmPose& pose, const ViewMapping& mapping);

// --- The graphics robot -----------------------------------------------------------------

// From start, cycling through the device list, the first entry that is not
// empty, not a mill and not a lathe; nullopt when there is none.
std::optional<int> FindGraphicsDevice(const core::Workcell& cell, int start);

// The graphics robot's state between the robot window's ticks: its model,
// views and colours (read at each selection) and the values last drawn (kept
// in its record's DrawnCounts).
class ArmGraphics {
 public:
  enum class Selection { Selected, NoDevice, NoDrawing };
  static constexpr std::string_view kNoDrawingMessage = "Error with graphics device\nPlease report";

  // Selects the graphics robot from device entry start on and reads its
  // settings; NoDrawing (no graphics robot afterwards) for a kind without a
  // drawing.
  Selection Select(const core::Workcell& cell, const core::IniFile* ini, int start);
  void Clear() { m_entry.reset(); }
  // The device entry shown, or nullopt.
  std::optional<int> Entry() const { return m_entry; }
  std::optional<ArmGeometry> Model() const { return m_entry ? std::optional(m_model) : std::nullopt; }

  ArmViews Views{};
  ArmColours Colours = DefaultArmColours();

  // Takes a status read of the graphics robot: colour 5 follows the gripper,
  // and true when an actual value differs from the ones last drawn (or when
  // forced); the values are then kept as drawn.
  bool TakeStatus(core::Workcell& cell, const hardware::RobotStatus& status, bool force);
  // The pose last taken, with the robot slot's offsets and gripper length.
  ArmPose Pose(const core::Workcell& cell) const;
  // Marks the drawing for a full redraw at the next status.
  void Invalidate() { m_drawn = false; }

 private:
  std::optional<int> m_entry;
  ArmGeometry m_model = ArmGeometry::Corvin;
  AxisValues m_axes{};
  bool m_drawn = false;
};

}  // namespace teska::robots
