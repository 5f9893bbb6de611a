// The Cartesian window's model: the robot program's lines (the published copy)
// in Cartesian terms, and the joint solutions of a line whose pose is edited,
// offered on the items of the "&Solution" menu. Choosing a solution writes its
// joints into the line, once every value is inside the robot's limits.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "robots/Kinematics.h"

namespace teska::core {
class Workcell;
}

namespace teska::robots {

class RobotProgramEditor;

class CartesianModel {
 public:
  static constexpr int kItems = 4;
  // Grid columns after the label: X, Y, Z, "Elev", "Rot'n", "Grip".
  static constexpr int kPoseColumns = 6;

  struct Solution {
    bool Assigned = false;
    int Number = 0;  // the solution number 0..3 that gave it
    JointValues Joints{};
    // The sum of the absolute differences of the first three joints from the
    // line's.
    int Difference = 0;
  };

  CartesianModel(core::Workcell& cell, int slot);

  // The robot is still there with its window: otherwise the model shows
  // nothing and changes nothing.
  bool Valid() const;
  std::int16_t Kind() const;
  std::string DeviceName() const;

  // "Copy" to the robot window: the lines as they stand now.
  void Reload();
  int LineCount() const;
  std::string Label(int line) const;
  // The pose of line n (1-based), from its joints.
  std::optional<CartesianPose> Pose(int line) const;
  // X, Y, Z, Elev, Rot'n and Grip as the XYZ window formats them.
  std::array<std::string, 6> Texts(int line) const;

  int CurrentLine() const { return m_currentLine; }
  void SetCurrentLine(int line);

  // A pose typed for line n: the line becomes current and each solution found
  // is assigned to the next free item. Returns how many were found.
  int EditPose(int line, const CartesianPose& pose);
  // One value typed into column 0..5 (X .. Grip) of line n.
  int EditValue(int line, int column, double value);
  const std::array<Solution, kItems>& Items() const { return m_items; }
  // "Solution &1" .. "Solution &4", with the difference once assigned.
  std::string ItemCaption(int item) const;

  // Writes the item's joints into the published copy of the current line and
  // sends "inverse" to the robot window. False, and nothing changes, when the
  // item is unassigned or a joint lies outside the robot's limits.
  bool Choose(int item);

 private:
  RobotProgramEditor* Robot() const;
  void ClearItems();

  core::Workcell& m_cell;
  int m_slot;
  int m_currentLine = 1;
  std::array<Solution, kItems> m_items{};
};

}  // namespace teska::robots
