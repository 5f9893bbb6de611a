#include "robots/ArmDrawing.h"

#include <gtest/gtest.h>

#include <numbers>
#include <string>
#include <vector>

#include "core/DeviceKinds.h"
#include "core/IniFile.h"
#include "core/Workcell.h"
#include "robots/RobotProgramEditor.h"
#include "support/TempFolder.h"

using namespace teska;
using namespace teska::robots;

namespace {

// A view whose pixels are world units: (0, 0) at the top left, y downwards.
const ViewMapping kIdentity({0, 1000, 0, 1000, 1}, 1000, 1000);

TEST(ArmColoursTest, PicItems) {
  const ArmColours defaults = DefaultArmColours();
  struct Case {
    const char* Pic;
    std::vector<std::pair<int, std::uint32_t>> Changed;  // index, colour
  };
  const std::vector<Case> cases = {
      {"0,FFFF,FF0000,FF,FF,FF,FF,FFFF00,", {}},
      {"FF", {{0, 0xFF}}},
      {"", {}},
      // The eighth item is colour 8; a ninth is ignored.
      {"1,2,3,4,5,6,7,8,9", {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}, {8, 8}}},
      // Bad digits count as 0; an empty item keeps its default.
      {"G0FF0x,,ff", {{0, 0x00FF00}, {2, 0xFF}}},
      // Only the last six digits fit the three bytes.
      {"12345678", {{0, 0x345678}}},
  };
  for (const Case& c : cases) {
    ArmColours expected = defaults;
    for (auto [index, colour] : c.Changed) expected[static_cast<std::size_t>(index)] = colour;
    EXPECT_EQ(ParseArmColours(c.Pic), expected) << c.Pic;
  }
  EXPECT_EQ(FormatArmColours(defaults), "0,FFFF,FF0000,FF,FF,FF,FF,FFFF00,");
}

TEST(ArmColoursTest, IniKeysRoundTrip) {
  teska::testing::TempFolder folder("armcolours");
  core::IniFile ini(folder.File("teska.ini"));
  EXPECT_EQ(ReadArmColours(ini, "CORVIN"), DefaultArmColours());
  EXPECT_EQ(ReadViews(ini, "CORVIN", ArmGeometry::Corvin), DefaultViews(ArmGeometry::Corvin));

  ArmColours colours = DefaultArmColours();
  colours[1] = 0x123456;
  WriteArmColours(ini, "CORVIN", colours);
  EXPECT_EQ(ini.ReadText("CORVIN", "PIC", ""), "0,123456,FF0000,FF,FF,FF,FF,FFFF00,");
  EXPECT_EQ(ReadArmColours(ini, "CORVIN"), colours);

  // Try writes one view's keys, each kept to 32000.
  const ViewSettings written = WriteView(ini, "CORVIN", kPlan, {-40000, 99999, 7, -8, 1});
  EXPECT_EQ(written, (ViewSettings{-40000, 32000, 7, -8, 1}));
  EXPECT_EQ(ini.ReadText("CORVIN", "X2_1", ""), "32000");
  const ArmViews views = ReadViews(ini, "CORVIN", ArmGeometry::Corvin);
  EXPECT_EQ(views[kPlan], written);
  EXPECT_EQ(views[kElevation], DefaultViews(ArmGeometry::Corvin)[kElevation]);
}

TEST(ViewMappingTest, DistortAndRounding) {
  // Corvin elevation (800 × 835 world units) in a window twice as wide as
  // high: kept in proportion, both scales are the height's.
  const ViewSettings elevation = DefaultViews(ArmGeometry::Corvin)[kElevation];
  const ViewMapping kept(elevation, 1670, 835);
  EXPECT_DOUBLE_EQ(kept.ScaleX(), 1.0);
  EXPECT_DOUBLE_EQ(kept.ScaleY(), 1.0);
  EXPECT_EQ(kept.Map(525, 10), (PixelPoint{800, 835}));
  ViewSettings stretched = elevation;
  stretched.Distort = -1;
  EXPECT_EQ(ViewMapping(stretched, 1670, 835).Map(525, 10), (PixelPoint{1670, 835}));

  // The plan's y grows upwards: the reduced scale keeps its sign.
  const ViewMapping plan(DefaultViews(ArmGeometry::Corvin)[kPlan], 900, 1440);
  EXPECT_DOUBLE_EQ(plan.ScaleY(), -1.0);
  EXPECT_EQ(plan.Map(0, 0), (PixelPoint{450, 450}));

  // Halves go to the even neighbour.
  const ViewMapping half({0, 4, 0, 4, 1}, 2, 2);
  EXPECT_EQ(half.Map(1, 3), (PixelPoint{0, 2}));

  // Coinciding edges draw without dividing by zero.
  const ViewMapping flat({5, 5, 5, 5, 0}, 100, 100);
  EXPECT_EQ(flat.Map(6, 6), (PixelPoint{100, 100}));
}

TEST(ArmShapesTest, CorvinUpperArmHorizontalAtItsOffset) {
  ArmPose pose;
  pose.Offsets = {128, 27, 128};
  pose.Axes = {128, 27, 128, 0, 0, 0, 0, 0};
  const auto shapes = ArmShapes(ArmGeometry::Corvin, kElevation, pose, kIdentity);
  ASSERT_EQ(shapes.size(), 6u);
  EXPECT_EQ(shapes[0].Kind, ShapeKind::Rectangle);
  EXPECT_EQ(shapes[1].Points, (std::vector<PixelPoint>{{-255, -188}, {50, 0}}));
  // The upper arm about the shoulder (0, -373), pointing along +x.
  EXPECT_EQ(shapes[2].Colour, 1);
  EXPECT_EQ(shapes[2].Points,
            (std::vector<PixelPoint>{{-163, -303}, {-163, -443}, {185, -403}, {185, -343}}));
  // The elbow adds no bend: the wrist lies 315 out.
  EXPECT_EQ(shapes[4].Kind, ShapeKind::Circle);
  EXPECT_EQ(shapes[4].Points, (std::vector<PixelPoint>{{315, -373}}));
  EXPECT_EQ(shapes[4].RadiusX, 36);
  EXPECT_EQ(shapes[5].Colour, kGripperColour);

  // The plan's bands turn about the base with the waist: at its offset the
  // arm points along +y, the upper arm's band beside it.
  const auto plan = ArmShapes(ArmGeometry::Corvin, kPlan, pose, kIdentity);
  ASSERT_EQ(plan.size(), 4u);
  EXPECT_EQ(plan[1].Points, (std::vector<PixelPoint>{{-56, -163}, {-56, 185}, {-136, 185}, {-136, -163}}));
}

TEST(ArmShapesTest, OspraneWaistAtItsOffsetPointsAlongY) {
  ArmPose pose;
  pose.Offsets = DefaultOffsets(ArmGeometry::Osprane);
  pose.Axes = {4500, 960, 5020, 0, 0, 0, 0, 0};
  EXPECT_DOUBLE_EQ(OspraneAngles(pose.Axes, pose.Offsets).Waist, std::numbers::pi / 2);
  const auto plan = ArmShapes(ArmGeometry::Osprane, kPlan, pose, kIdentity);
  ASSERT_EQ(plan.size(), 4u);
  // The base: radial -140..76, lateral -65..65, turned a quarter.
  EXPECT_EQ(plan[0].Points, (std::vector<PixelPoint>{{65, -140}, {65, 76}, {-65, 76}, {-65, -140}}));
  // The hand reaches the gripper length beyond its base.
  ArmPose longer = pose;
  longer.GripLength = 217;
  const auto a = ArmShapes(ArmGeometry::Osprane, kElevation, pose, kIdentity);
  const auto b = ArmShapes(ArmGeometry::Osprane, kElevation, longer, kIdentity);
  ASSERT_EQ(a.size(), 5u);
  EXPECT_EQ(a[1].Points.size(), 11u);
  EXPECT_NE(a[4].Points[2], b[4].Points[2]);
  EXPECT_EQ(a[4].Points[0], b[4].Points[0]);
}

// At the reference pose each arm lies (nearly) within its view's defaults.
TEST(ArmShapesTest, EveryModelDrawsBothViewsInsideItsDefaults) {
  for (auto model :
       {ArmGeometry::Corvin, ArmGeometry::Osprane, ArmGeometry::Kelvarn1, ArmGeometry::Kelvarn2}) {
    ArmPose pose;
    pose.Offsets = DefaultOffsets(model);
    for (std::size_t i = 0; i < 3; ++i) pose.Axes[i] = (&pose.Offsets.F0)[i];
    for (int view : {kElevation, kPlan}) {
      const ViewMapping map(DefaultViews(model)[static_cast<std::size_t>(view)], 400, 400);
      const auto shapes = ArmShapes(model, view, pose, map);
      ASSERT_FALSE(shapes.empty());
      for (const Shape& s : shapes) {
        for (const PixelPoint& p : s.Points) {
          EXPECT_TRUE(p.X >= -40 && p.X <= 440 && p.Y >= -40 && p.Y <= 440)
              << static_cast<int>(model) << " view " << view << " at " << p.X << "," << p.Y;
        }
      }
    }
  }
}

class ArmGraphicsTest : public ::testing::Test {
 protected:
  ArmGraphicsTest() : m_cell({}, Factory()) {}
  static core::WindowFactory Factory() {
    core::WindowFactory factory;
    RegisterWindows(factory);
    return factory;
  }
  int Install(std::int16_t kind) {
    int entry = -1;
    EXPECT_TRUE(m_cell.InstallDevice(kind, entry));
    return entry;
  }
  core::Workcell m_cell;
};

TEST_F(ArmGraphicsTest, SelectionCyclesPastMachinesAndRefusesAKindWithoutDrawing) {
  const int mill = Install(core::kind::kQuarnMill);
  const int corvin = Install(core::kind::kCorvin);
  // A board reached while cycling has no drawing.
  m_cell.Devices.push_back(core::DeviceEntry{core::kind::kExpander, 0, "EXPANDER"});
  const int expander = static_cast<int>(m_cell.Devices.size()) - 1;
  ArmGraphics graphics;
  EXPECT_EQ(graphics.Select(m_cell, nullptr, mill), ArmGraphics::Selection::Selected);
  EXPECT_EQ(graphics.Entry(), corvin);
  EXPECT_EQ(graphics.Select(m_cell, nullptr, expander), ArmGraphics::Selection::NoDrawing);
  EXPECT_FALSE(graphics.Entry());
}

TEST_F(ArmGraphicsTest, DrawsOnlyWhenAnActualValueChangedAndTheGripperColours) {
  const int corvin = Install(core::kind::kCorvin);
  ArmGraphics graphics;
  ASSERT_EQ(graphics.Select(m_cell, nullptr, corvin), ArmGraphics::Selection::Selected);
  hardware::RobotStatus status{};
  status[hardware::status::kActual + 1] = 40;
  EXPECT_TRUE(graphics.TakeStatus(m_cell, status, false));  // first draw after selection
  EXPECT_EQ(graphics.Colours[kGripperColour], kWhite);
  status[hardware::status::kTarget + 1] = 99;  // a target alone is not drawn
  EXPECT_FALSE(graphics.TakeStatus(m_cell, status, false));
  EXPECT_TRUE(graphics.TakeStatus(m_cell, status, true));
  status[hardware::status::kGripperActual] = 10;
  EXPECT_TRUE(graphics.TakeStatus(m_cell, status, false));
  EXPECT_EQ(graphics.Colours[kGripperColour], kRed);
  const auto slot = static_cast<std::size_t>(m_cell.Devices[static_cast<std::size_t>(corvin)].TableIndex);
  EXPECT_EQ(m_cell.Robots[slot].DrawnCounts[1], 40);
  EXPECT_EQ(graphics.Pose(m_cell).Axes[1], 40);
  // Offsets never read are the model's defaults; read ones are used.
  EXPECT_EQ(graphics.Pose(m_cell).Offsets.F1, 27);
  m_cell.RobotViews[slot].Calib = {100, 20, 110, 0};
  EXPECT_EQ(graphics.Pose(m_cell).Offsets.F1, 20);
}

TEST(ArmColoursTest, OspraneGripperShutIsAnyValue) {
  EXPECT_TRUE(GripperClosed(ArmGeometry::Osprane, 1));
  EXPECT_FALSE(GripperClosed(ArmGeometry::Osprane, 0));
  EXPECT_FALSE(GripperClosed(ArmGeometry::Corvin, 9));
  EXPECT_TRUE(GripperClosed(ArmGeometry::Corvin, 10));
}

}  // namespace
