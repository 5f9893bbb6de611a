/*
 * Shows the published copy of a robot window's program as Cartesian poses and turns an edited pose
 * back into joint values. Every query first goes through Robot(), so a robot whose window is gone
 * yields empty results and refuses changes. EditPose and EditValue fill the solution items from
 * the inverse solutions, and Choose writes one item into the current line, checks it against the
 * column limits and sends "inverse" to the window. Reload, SetCurrentLine, EditPose and a
 * successful Choose clear the items, so that stale solutions are dropped.
 */
#include "robots/CartesianModel.h"

#include <cstdlib>
#include <vector>

#include "core/Workcell.h"
#include "robots/RobotCalibration.h"
#include "robots/RobotColumns.h"
#include "robots/RobotProgramEditor.h"

namespace teska::robots {

namespace {

// Copies the line's first values, as many as JointValues holds, into the array the kinematics
// take.
JointValues JointsOf(const RobotLine& line) {
  JointValues j{};
  for (std::size_t i = 0; i < j.size(); ++i) j[i] = line.values[i];
  return j;
}

}  // namespace

CartesianModel::CartesianModel(core::Workcell& cell, int slot) : m_cell(cell), m_slot(slot) {}

// The slot must index both RobotWindows and RobotViews, since Pose, Texts and EditPose read the
// calibration from RobotViews.
RobotProgramEditor* CartesianModel::Robot() const {
  if (m_slot < 0 || m_slot >= static_cast<int>(m_cell.RobotWindows.size()) ||
      m_slot >= static_cast<int>(m_cell.RobotViews.size()))
    return nullptr;
  auto* robot =
      dynamic_cast<RobotProgramEditor*>(m_cell.RobotWindows[static_cast<std::size_t>(m_slot)].get());
  // A window that is no RobotProgramEditor, not loaded, has no record, or whose record's Free is
  // not 0 counts as no robot.
  return robot && robot->Loaded() && robot->Record() && robot->Record()->Free == 0 ? robot : nullptr;
}

bool CartesianModel::Valid() const { return Robot() != nullptr; }

std::int16_t CartesianModel::Kind() const {
  const RobotProgramEditor* robot = Robot();
  return robot ? robot->DeviceKind() : std::int16_t{0};
}

std::string CartesianModel::DeviceName() const {
  const RobotProgramEditor* robot = Robot();
  return robot ? robot->DeviceName() : std::string();
}

void CartesianModel::Reload() {
  if (RobotProgramEditor* robot = Robot()) {
    robot->RunCommand("Copy");
    // A current line beyond the refreshed copy falls back to 1.
    if (m_currentLine > LineCount()) m_currentLine = 1;
  }
  ClearItems();
}

int CartesianModel::LineCount() const {
  const RobotProgramEditor* robot = Robot();
  if (!robot || !robot->Published()) return 0;
  return static_cast<int>(robot->Published()->size());
}

std::string CartesianModel::Label(int line) const {
  if (line < 1 || line > LineCount()) return {};
  // Robot() cannot be null here: a nonzero LineCount needs a robot with a published copy.
  return (*Robot()->Published())[static_cast<std::size_t>(line - 1)].label;
}

std::optional<CartesianPose> CartesianModel::Pose(int line) const {
  if (line < 1 || line > LineCount()) return std::nullopt;
  const RobotProgramEditor* robot = Robot();
  const ArmCalibration calib = CalibrationOf(m_cell.RobotViews[static_cast<std::size_t>(m_slot)]).Arm;
  return ForwardSolution(robot->DeviceKind(),
                         JointsOf((*robot->Published())[static_cast<std::size_t>(line - 1)]), calib);
}

std::array<std::string, 6> CartesianModel::Texts(int line) const {
  if (line < 1 || line > LineCount()) return {};
  const RobotProgramEditor* robot = Robot();
  const ArmCalibration calib = CalibrationOf(m_cell.RobotViews[static_cast<std::size_t>(m_slot)]).Arm;
  return XyzTexts(robot->DeviceKind(), JointsOf((*robot->Published())[static_cast<std::size_t>(line - 1)]),
                  calib);
}

void CartesianModel::SetCurrentLine(int line) {
  if (line < 1 || line > LineCount() || line == m_currentLine) return;
  m_currentLine = line;
  ClearItems();
}

void CartesianModel::ClearItems() { m_items = {}; }

int CartesianModel::EditPose(int line, const CartesianPose& pose) {
  if (line < 1 || line > LineCount()) return 0;
  m_currentLine = line;
  ClearItems();
  const RobotProgramEditor* robot = Robot();
  const std::int16_t kind = robot->DeviceKind();
  const ArmCalibration calib = CalibrationOf(m_cell.RobotViews[static_cast<std::size_t>(m_slot)]).Arm;
  const JointValues current = JointsOf((*robot->Published())[static_cast<std::size_t>(line - 1)]);
  int found = 0;
  // SolutionCount gives 4, or 2 for a Kelvarn, so found never passes the four items.
  for (int n = 0; n < SolutionCount(kind); ++n) {
    const auto joints = InverseSolution(kind, pose, n, calib);
    if (!joints) continue;
    // Found solutions are packed into the first items, so item k need not be solution k: if
    // solutions 0 and 2 fail, items 0 and 1 hold solutions 1 and 3, with Number 1 and 3.
    Solution& item = m_items[static_cast<std::size_t>(found++)];
    item.Assigned = true;
    item.Number = n;
    item.Joints = *joints;
    // Difference starts at 0 because ClearItems reset the items. Joints 100, 50, 60 against the
    // line's 98, 55, 60 give 2 + 5 + 0 = 7.
    for (std::size_t i = 0; i < 3; ++i) item.Difference += std::abs((*joints)[i] - current[i]);
  }
  return found;
}

int CartesianModel::EditValue(int line, int column, double value) {
  auto pose = Pose(line);
  if (!pose || column < 0 || column >= kPoseColumns) return 0;
  // The pose is recomputed from the line's joints, so the five columns not typed keep the line's
  // values, not values typed earlier.
  double* fields[kPoseColumns] = {&pose->X, &pose->Y, &pose->Z, &pose->Pitch, &pose->Roll, &pose->Grip};
  *fields[column] = value;
  return EditPose(line, *pose);
}

std::string CartesianModel::ItemCaption(int item) const {
  // Item 0 with Difference 7 reads "Solution &1: 7"; an unassigned or out-of-range item gets just
  // the number.
  std::string caption = "Solution &" + std::to_string(item + 1);
  if (item >= 0 && item < kItems && m_items[static_cast<std::size_t>(item)].Assigned)
    caption += ": " + std::to_string(m_items[static_cast<std::size_t>(item)].Difference);
  return caption;
}

bool CartesianModel::Choose(int item) {
  RobotProgramEditor* robot = Robot();
  if (!robot || item < 0 || item >= kItems || !m_items[static_cast<std::size_t>(item)].Assigned) return false;
  // The current line must exist in the published copy and in the robot window itself.
  if (m_currentLine < 1 || m_currentLine > LineCount() || m_currentLine > robot->LineCount()) return false;
  RobotLine line = (*robot->Published())[static_cast<std::size_t>(m_currentLine - 1)];
  const JointValues& joints = m_items[static_cast<std::size_t>(item)].Joints;
  for (std::size_t i = 0; i < joints.size(); ++i) line.values[i] = joints[i];
  // Every value the arm would be sent lies inside the robot window's limits
  // (a Kelvarn's window drives no arm).
  if (const auto model = robot->Model()) {
    // Columns are 1-based while values are 0-based; each check is given the whole new line.
    for (int column = 1; column <= static_cast<int>(joints.size()); ++column) {
      const auto limits = ColumnLimits(*model, column, line.values);
      const int v = line.values[static_cast<std::size_t>(column - 1)];
      if (limits && (v < limits->Lower || v > limits->Upper)) return false;
    }
  }
  // "inverse" takes the robot window's current line from its published copy.
  if (!robot->SetPublishedLine(m_currentLine, line)) return false;
  robot->SetCurrentLine(m_currentLine);
  robot->RunCommand("inverse");
  ClearItems();
  return true;
}

}  // namespace teska::robots
