/*
 * Turns an arm's axis counts into pixel shapes for two views, and reads and writes each device's
 * view extents and colours in the ini section named after it. ArmGraphics::Select picks the device
 * and loads its settings. TakeStatus copies the robot's actual counts and reports whether a redraw
 * is due. Pose joins those counts with the cell's calibration offsets and grip length. ArmShapes
 * passes that pose through the ArmAngles.h formulas, builds links as quadrilaterals in model
 * units, and maps every point through one ViewMapping.
 */
#include "robots/ArmDrawing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/IniFile.h"
#include "core/Numbers.h"
#include "core/Workcell.h"

namespace teska::robots {

namespace {

struct World {
  double X = 0.0;
  double Y = 0.0;
};

// A point given along (a) and across (c) a link with pivot p and direction phi.
World Local(World p, double phi, double a, double c) {
  // With phi = 0 the link points along +y, so a = 10, c = 2 from (0, 0) gives (2, 10).
  return {p.X + a * std::sin(phi) + c * std::cos(phi), p.Y + a * std::cos(phi) - c * std::sin(phi)};
}

// A point of the plan given radially (r) and laterally (l) in the arm plane at
// waist angle psi.
World Radial(double psi, double r, double l) {
  // At psi = π/2, r = 100 and l = 0 give (0, 100).
  return {r * std::cos(psi) - l * std::sin(psi), r * std::sin(psi) + l * std::cos(psi)};
}

// Colour indexes read from "PIC" in order.
constexpr std::array<int, 8> kPicOrder = {0, 1, 2, 3, 4, 5, 6, 8};

// Any other character counts as 0, so a stray letter lowers that digit instead of rejecting the
// colour.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

// Only spaces and tabs are stripped; any other whitespace stays in the item and reads as a zero
// digit.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Collects pixel-space shapes in the order they are added; it holds the mapping by reference, so
// the mapping must outlive it.
class ShapeList {
 public:
  explicit ShapeList(const ViewMapping& mapping) : m_map(mapping) {}

  void Polygon(int colour, std::initializer_list<World> points) {
    Shape s{ShapeKind::Polygon, colour, {}, 0, 0};
    for (const World& p : points) s.Points.push_back(m_map.Map(p.X, p.Y));
    m_shapes.push_back(std::move(s));
  }
  void Rectangle(int colour, World a, World b) {
    m_shapes.push_back({ShapeKind::Rectangle, colour, {m_map.Map(a.X, a.Y), m_map.Map(b.X, b.Y)}, 0, 0});
  }
  void Circle(int colour, World centre, double radius) {
    // Each axis scales the radius separately, so a distorted view draws an ellipse; abs keeps a
    // flipped axis from giving a negative radius.
    const int rx = static_cast<int>(core::RoundHalfEven(radius * std::abs(m_map.ScaleX())));
    const int ry = static_cast<int>(core::RoundHalfEven(radius * std::abs(m_map.ScaleY())));
    m_shapes.push_back({ShapeKind::Circle, colour, {m_map.Map(centre.X, centre.Y)}, rx, ry});
  }
  // A link's quadrilateral: local corners (a0, ±c0) and (a1, ±c1).
  // Returns the world x range the outline covers (for the plan's bands).
  std::pair<double, double> Link(int colour, World pivot, double phi, double a0, double c0, double a1,
                                 double c1) {
    const World p1 = Local(pivot, phi, a0, -c0);
    const World p2 = Local(pivot, phi, a0, c0);
    const World p3 = Local(pivot, phi, a1, c1);
    const World p4 = Local(pivot, phi, a1, -c1);
    // A negative colour only measures: the plan views pass -1 to get an elevation outline's x
    // range without drawing it.
    if (colour >= 0) Polygon(colour, {p1, p2, p3, p4});
    return {std::min({p1.X, p2.X, p3.X, p4.X}), std::max({p1.X, p2.X, p3.X, p4.X})};
  }
  // A band of the plan: radial r0..r1, lateral l0..l1, turned by psi.
  void Band(int colour, double psi, double r0, double r1, double l0, double l1) {
    Polygon(colour, {Radial(psi, r0, l0), Radial(psi, r1, l0), Radial(psi, r1, l1), Radial(psi, r0, l1)});
  }
  std::vector<Shape> Take() { return std::move(m_shapes); }

 private:
  const ViewMapping& m_map;
  std::vector<Shape> m_shapes;
};

World Along(World p, double phi, double length) {
  return {p.X + length * std::sin(phi), p.Y + length * std::cos(phi)};
}

void CorvinShapes(ShapeList& out, int view, const ArmPose& pose) {
  using namespace arm;
  const ArmAngles a = CorvinAngles(pose.Axes, pose.Offsets);
  // The shoulder sits at negative y because the elevation's y grows downwards; elbow and wrist
  // follow by chaining each link length along its angle.
  const World s{0.0, -kCorvinShoulderHeight};
  const World e = Along(s, a.Upper, kCorvinUpperArm);
  const World w = Along(e, a.Fore, kCorvinForearm);
  if (view == kElevation) {
    out.Rectangle(0, {-33, -398}, {33, -188});
    out.Rectangle(0, {-255, -188}, {50, 0});
    out.Link(1, s, a.Upper, -163, 70, 185, 30);
    out.Link(2, e, a.Fore, -111, 55, 150, 36);
    out.Circle(2, w, 36);
    out.Link(kGripperColour, w, a.Hand, 40, 24, kCorvinHand, 24);
    return;
  }
  // The plan: each link's radial reach is the x its elevation outline covers.
  const auto upper = out.Link(-1, s, a.Upper, -163, 70, 185, 30);
  const auto fore = out.Link(-1, e, a.Fore, -111, 55, 150, 36);
  const auto hand = out.Link(-1, w, a.Hand, 40, 24, kCorvinHand, 24);
  out.Rectangle(0, {-116, 48}, {116, -257});
  out.Band(1, a.Waist, upper.first, upper.second, 56, 136);
  out.Band(2, a.Waist, fore.first, fore.second, -42, 42);
  out.Band(kGripperColour, a.Waist, hand.first, hand.second, -24, 24);
}

void OspraneShapes(ShapeList& out, int view, const ArmPose& pose) {
  using namespace arm;
  const ArmAngles a = OspraneAngles(pose.Axes, pose.Offsets);
  const World s{kOspraneShoulderX, -kOspraneShoulderHeight};
  const World e = Along(s, a.Upper, kOspraneLink);
  const World w = Along(e, a.Fore, kOspraneLink);
  // The hand starts kOspraneHandBase from the wrist and ends GripLength beyond that, so a grip
  // length of 100 gives a hand from 46 to 146.
  const double handEnd = pose.GripLength + kOspraneHandBase;
  if (view == kElevation) {
    out.Link(1, s, a.Upper, -191.5, 85, 263, 55);
    out.Polygon(0, {{-25, 0},
                    {25, 0},
                    {25, -175},
                    {65, -175},
                    {65, -378.6},
                    {-8, -378.6},
                    {-33, -353.6},
                    {-33, -313.6},
                    {-140, -313.6},
                    {-140, -175},
                    {-25, -175}});
    out.Link(2, e, a.Fore, -147, 58, 225.1, 31);
    out.Circle(2, w, 31);
    out.Link(kGripperColour, w, a.Hand, kOspraneHandBase, 24, handEnd, 24);
    return;
  }
  const auto upper = out.Link(-1, s, a.Upper, -191.5, 85, 263, 55);
  const auto fore = out.Link(-1, e, a.Fore, -147, 58, 225.1, 31);
  const auto hand = out.Link(-1, w, a.Hand, kOspraneHandBase, 24, handEnd, 24);
  out.Band(0, a.Waist, -140, 76, -65, 65);
  out.Band(1, a.Waist, upper.first, upper.second, 85, 185);
  out.Band(2, a.Waist, fore.first, fore.second, -32, 68);
  out.Band(kGripperColour, a.Waist, hand.first, hand.second, -6, 42);
}

// The Kelvarn's horizontal arm: the plan shows the link chain from the pivot
// with the gripper turned by the wrist; the elevation shows the column with
// the arms at their reach from the column's axis and the Z slide below the
// wrist (its travel not to scale).
void KelvarnShapes(ShapeList& out, ArmGeometry model, int view, const ArmPose& pose) {
  using namespace arm;
  const KelvarnPose k = KelvarnArm(model, pose.Axes, pose.Offsets);
  const double l1 = KelvarnMainArm(model);
  const World pivot{0.0, kKelvarnPivotY};
  const World elbow = Along(pivot, k.Main, l1);
  const World wrist{k.WristX, k.WristY};
  // Half the gap between the jaws: 8 when shut, 18 when open.
  const double grip = k.Shut ? 8.0 : 18.0;
  if (view == kPlan) {
    out.Rectangle(0, {-60, -50}, {60, kKelvarnPivotY + 50});
    out.Link(1, pivot, k.Main, -45, 45, l1 + 40, 40);
    out.Link(2, elbow, k.Fore, -35, 35, KelvarnForearm(model) + 30, 30);
    out.Circle(3, wrist, 22);
    // The gripper's direction is the forearm's plus the wrist turn, so WristDegrees of 90 sets the
    // jaws a quarter turn off the forearm.
    const double turn = k.Fore + k.WristDegrees * kTwoPi / 360.0;
    // Each finger is a link 40 long and 6 wide, centred grip + 6 across the turned axis from the
    // wrist, one on either side.
    out.Link(4, Local(wrist, turn, 0, -grip - 6), turn, -20, 3, 20, 3);
    out.Link(4, Local(wrist, turn, 0, grip + 6), turn, -20, 3, 20, 3);
    return;
  }
  // The elevation shows reach, not angle: the elbow sits l1 from the column and the wrist at its
  // straight-line distance from the pivot.
  const double reachElbow = l1;
  const double reachWrist = std::hypot(k.WristX - pivot.X, k.WristY - pivot.Y);
  const double top = 420.0;
  out.Rectangle(0, {-40, 0}, {40, top + 40});
  out.Rectangle(0, {-70, 0}, {70, 30});
  out.Rectangle(1, {-40, top}, {reachElbow + 40, top - 45});
  out.Rectangle(2, {reachElbow - 35, top - 45}, {reachWrist + 30, top - 85});
  // The Z slide spans from y = 335 down to zEnd = 420 - 85 - 120 = 215, and the fingers another 40
  // to y = 175.
  const double zEnd = top - 85 - 120;
  out.Rectangle(3, {reachWrist - 12, top - 85}, {reachWrist + 12, zEnd});
  out.Rectangle(4, {reachWrist - grip - 6, zEnd}, {reachWrist - grip, zEnd - 40});
  out.Rectangle(4, {reachWrist + grip, zEnd}, {reachWrist + grip + 6, zEnd - 40});
}

}  // namespace

// --- Views ---------------------------------------------------------------------------

ArmViews DefaultViews(ArmGeometry model) {
  // These two entries are the defaults for views 0 and 1, which ReadViews keys with the suffixes
  // _0 and _1.
  switch (model) {
    case ArmGeometry::Corvin: return {{{-275, 525, -825, 10, 0}, {-450, 450, 450, -270, 0}}};
    case ArmGeometry::Osprane: return {{{-300, 650, -950, 10, 0}, {-650, 650, 650, -460, 0}}};
    case ArmGeometry::Kelvarn1: return {{{-75, 600, 670, -10, 0}, {440, -440, 600, -90, 0}}};
    case ArmGeometry::Kelvarn2: break;
  }
  return {{{-75, 850, 670, -10, 0}, {700, -700, 850, -100, 0}}};
}

// Each value falls back to the model default on its own, so a section that holds only X1_0 changes
// only that edge.
ArmViews ReadViews(const core::IniFile& ini, std::string_view section, ArmGeometry model) {
  ArmViews views = DefaultViews(model);
  for (int v = 0; v < 2; ++v) {
    ViewSettings& s = views[static_cast<std::size_t>(v)];
    const std::string n = "_" + std::to_string(v);
    s.X1 = ini.ReadInt(section, "X1" + n, s.X1);
    s.X2 = ini.ReadInt(section, "X2" + n, s.X2);
    s.Y1 = ini.ReadInt(section, "Y1" + n, s.Y1);
    s.Y2 = ini.ReadInt(section, "Y2" + n, s.Y2);
    s.Distort = ini.ReadInt(section, "Distort" + n, s.Distort);
  }
  return views;
}

ViewSettings WriteView(core::IniFile& ini, std::string_view section, int view, ViewSettings settings) {
  // Only the four edges are capped, and only from above; the capped settings are returned, so the
  // caller holds what the ini now has.
  for (int* v : {&settings.X1, &settings.X2, &settings.Y1, &settings.Y2}) *v = std::min(*v, kMaxViewValue);
  const std::string n = "_" + std::to_string(view);
  ini.WriteText(section, "X1" + n, std::to_string(settings.X1));
  ini.WriteText(section, "X2" + n, std::to_string(settings.X2));
  ini.WriteText(section, "Y1" + n, std::to_string(settings.Y1));
  ini.WriteText(section, "Y2" + n, std::to_string(settings.Y2));
  ini.WriteText(section, "Distort" + n, std::to_string(settings.Distort));
  return settings;
}

// --- Colours ---------------------------------------------------------------------------

ArmColours DefaultArmColours() { return {0x0, 0xFFFF, 0xFF0000, 0xFF, 0xFF, 0xFF, 0xFF, 0x0, 0xFFFF00}; }

// Items fill indexes in kPicOrder order. A blank item keeps that index's default, items after the
// eighth are ignored, and index 7 always keeps its default. For "FF,,12345678", index 0 becomes
// 0xFF, index 1 stays default and index 2 becomes 0x345678.
ArmColours ParseArmColours(std::string_view pic) {
  ArmColours colours = DefaultArmColours();
  std::size_t item = 0;
  while (item < kPicOrder.size()) {
    const std::size_t comma = pic.find(',');
    const std::string_view text = Trim(pic.substr(0, comma));
    if (!text.empty()) {
      // Padded to six digits on the left: only the last six count.
      const std::string_view digits = text.size() > 6 ? text.substr(text.size() - 6) : text;
      std::uint32_t value = 0;
      for (char c : digits) value = value * 16 + static_cast<std::uint32_t>(HexDigit(c));
      colours[static_cast<std::size_t>(kPicOrder[item])] = value;
    }
    ++item;
    if (comma == std::string_view::npos) break;
    pic.remove_prefix(comma + 1);
  }
  return colours;
}

std::string FormatArmColours(const ArmColours& colours) {
  std::string text;
  // Each of the eight entries gets a trailing comma, so the text ends with one; ParseArmColours
  // stops after eight items and never reads it.
  for (int index : kPicOrder) text += core::Hex(colours[static_cast<std::size_t>(index)]) + ",";
  return text;
}

ArmColours ReadArmColours(const core::IniFile& ini, std::string_view section) {
  const auto pic = ini.Find(section, "PIC");
  // A missing PIC key gives the defaults, and so does an empty one, because its only item is
  // blank.
  return pic ? ParseArmColours(*pic) : DefaultArmColours();
}

void WriteArmColours(core::IniFile& ini, std::string_view section, const ArmColours& colours) {
  ini.WriteText(section, "PIC", FormatArmColours(colours));
}

std::vector<ColourElement> ColourElements(ArmGeometry model) {
  if (model == ArmGeometry::Corvin || model == ArmGeometry::Osprane)
    return {{0, "Axis 0"}, {1, "Axis 1"}, {2, "Axis 2"}, {5, "Gripper"}, {8, "Background"}};
  return {{0, "Column"}, {1, "Axis 1"}, {2, "Axis 2"}, {3, "Wrist / Z"}, {4, "Gripper"}, {8, "Background"}};
}

bool GripperClosed(ArmGeometry model, std::int16_t gripperValue) {
  // A Corvin counts as closed only above 9, so 9 reads as open; the other models treat any nonzero
  // value as closed.
  return model == ArmGeometry::Corvin ? gripperValue > 9 : gripperValue != 0;
}

// --- Mapping -----------------------------------------------------------------------------

ViewMapping::ViewMapping(const ViewSettings& view, int width, int height) : m_x1(view.X1), m_y1(view.Y1) {
  // A view whose edges coincide would divide by zero: it spans one unit.
  const double spanX = view.X2 != view.X1 ? static_cast<double>(view.X2) - view.X1 : 1.0;
  const double spanY = view.Y2 != view.Y1 ? static_cast<double>(view.Y2) - view.Y1 : 1.0;
  m_sx = width / spanX;
  m_sy = height / spanY;
  // Distort 0 keeps one scale for both axes: the larger magnitude shrinks to the smaller and keeps
  // its sign, so the whole extent fits. An 800 by 600 window over spans of 800 and 835 gives sx =
  // 1.0 and sy ≈ 0.719, so sx becomes 0.719.
  if (view.Distort == 0) {
    if (std::abs(m_sx) > std::abs(m_sy)) {
      m_sx = std::copysign(std::abs(m_sy), m_sx);
    } else {
      m_sy = std::copysign(std::abs(m_sx), m_sy);
    }
  }
}

// Pixel (0, 0) is the view's X1, Y1 edge; with Distort nonzero, X2 maps to width and Y2 maps to
// height.
PixelPoint ViewMapping::Map(double x, double y) const {
  const auto round = [](double v) {
    // Far outside any window: kept within what a pixel coordinate can hold.
    return static_cast<int>(std::clamp(core::RoundHalfEven(v), -1.0e8, 1.0e8));
  };
  return {round((x - m_x1) * m_sx), round((y - m_y1) * m_sy)};
}

// --- Shapes ---------------------------------------------------------------------------------

ArmOffsets OffsetsOf(const core::RobotViewSettings& settings, ArmGeometry model) {
  const auto& c = settings.Calib;
  // All three zero stands for no calibration; any other triple is used as it is, zeros included.
  if (c[0] == 0 && c[1] == 0 && c[2] == 0) return DefaultOffsets(model);
  return {c[0], c[1], c[2]};
}

double GripLengthOf(const core::RobotViewSettings& settings) {
  return settings.GripLength != 0 ? settings.GripLength : kDefaultGripLength;
}

std::vector<Shape> ArmShapes(ArmGeometry model, int view, const ArmPose& pose, const ViewMapping& mapping) {
  ShapeList out(mapping);
  switch (model) {
    case ArmGeometry::Corvin: CorvinShapes(out, view, pose); break;
    case ArmGeometry::Osprane: OspraneShapes(out, view, pose); break;
    case ArmGeometry::Kelvarn1:
    case ArmGeometry::Kelvarn2: KelvarnShapes(out, model, view, pose); break;
  }
  return out.Take();
}

// --- The graphics robot -------------------------------------------------------------------

std::optional<int> FindGraphicsDevice(const core::Workcell& cell, int start) {
  const int count = static_cast<int>(cell.Devices.size());
  if (count == 0) return std::nullopt;
  // A start out of range is clamped, not rejected; the search then wraps, so with four devices and
  // start 2 it checks 2, 3, 0, 1.
  start = std::clamp(start, 0, count - 1);
  for (int i = 0; i < count; ++i) {
    const int entry = (start + i) % count;
    const std::int16_t kind = cell.Devices[static_cast<std::size_t>(entry)].Kind;
    // Free slots and the mill and lathe kinds are skipped; the first other kind is returned even
    // if it has no arm drawing.
    if (kind != core::kind::kFree && kind != core::kind::kQuarnMill && kind != core::kind::kQuarnLathe)
      return entry;
  }
  return std::nullopt;
}

ArmGraphics::Selection ArmGraphics::Select(const core::Workcell& cell, const core::IniFile* ini, int start) {
  // These are cleared first, so every return but Selected leaves no device chosen, and TakeStatus
  // then returns false.
  m_entry.reset();
  m_drawn = false;
  const auto entry = FindGraphicsDevice(cell, start);
  if (!entry) return Selection::NoDevice;
  const core::DeviceEntry& device = cell.Devices[static_cast<std::size_t>(*entry)];
  const auto model = ArmGeometryOf(device.Kind);
  // A found device without arm geometry ends the selection here, and later devices are not tried.
  if (!model) return Selection::NoDrawing;
  m_entry = entry;
  m_model = *model;
  // With no ini, both the views and the colours are the model defaults.
  Views = ini ? ReadViews(*ini, device.Name, *model) : DefaultViews(*model);
  Colours = ini ? ReadArmColours(*ini, device.Name) : DefaultArmColours();
  return Selection::Selected;
}

bool ArmGraphics::TakeStatus(core::Workcell& cell, const hardware::RobotStatus& status, bool force) {
  if (!m_entry) return false;
  const auto gripper = status[hardware::status::kGripperActual];
  if (m_model == ArmGeometry::Corvin || m_model == ArmGeometry::Osprane)
    Colours[kGripperColour] = GripperClosed(m_model, gripper) ? kRed : kWhite;
  core::DeviceRecord* record = nullptr;
  const core::DeviceEntry& device = cell.Devices[static_cast<std::size_t>(*m_entry)];
  if (device.TableIndex >= 0 && static_cast<std::size_t>(device.TableIndex) < cell.Robots.size())
    record = &cell.Robots[static_cast<std::size_t>(device.TableIndex)];
  // A redraw is due when forced, on the first status after Select, or when any axis differs from
  // the last status or from the record's drawn counts.
  bool changed = force || !m_drawn;
  for (std::size_t i = 0; i < m_axes.size(); ++i) {
    const std::int16_t value = status[hardware::status::kActual + i];
    if (record && record->DrawnCounts[i] != value) {
      record->DrawnCounts[i] = value;
      changed = true;
    }
    if (m_axes[i] != value) changed = true;
    m_axes[i] = value;
  }
  m_drawn = true;
  return changed;
}

ArmPose ArmGraphics::Pose(const core::Workcell& cell) const {
  ArmPose pose;
  pose.Axes = m_axes;
  if (!m_entry) return pose;
  const core::DeviceEntry& device = cell.Devices[static_cast<std::size_t>(*m_entry)];
  // A negative TableIndex becomes a huge size_t and fails the range check, which gives the default
  // offsets.
  const auto slot = static_cast<std::size_t>(device.TableIndex);
  if (slot < cell.RobotViews.size()) {
    pose.Offsets = OffsetsOf(cell.RobotViews[slot], m_model);
    pose.GripLength = GripLengthOf(cell.RobotViews[slot]);
  } else {
    pose.Offsets = DefaultOffsets(m_model);
  }
  return pose;
}

}  // namespace teska::robots
