/*
 * Turns a robot's reported joint positions into the six pose texts shown by its XYZ window, and
 * runs that window's model. The robot window's tick calls TickXyzData and a calibration change
 * calls RedrawXyzData; both end in RefreshXyzData, which stores the texts in the robot's view
 * settings. The model's OnLoad and OnUnload set and clear XyzOpen, which decides whether the tick
 * recomputes anything at all.
 */
#include "robots/XyzData.h"

#include "core/Workcell.h"
#include "robots/Kinematics.h"
#include "robots/RobotCalibration.h"
#include "robots/RobotProgramEditor.h"

namespace teska::robots {

namespace {

// The slot must index both Robots and RobotViews, because RefreshXyzData reads a kind from one and
// writes texts into the other.
bool ValidSlot(const core::Workcell& cell, int slot) {
  return slot >= 0 && slot < static_cast<int>(cell.Robots.size()) &&
         slot < static_cast<int>(cell.RobotViews.size());
}

const RobotProgramEditor* RobotWindow(const core::Workcell& cell, int slot) {
  if (slot < 0 || slot >= static_cast<int>(cell.RobotWindows.size())) return nullptr;
  return dynamic_cast<const RobotProgramEditor*>(cell.RobotWindows[static_cast<std::size_t>(slot)].get());
}

}  // namespace

bool RefreshXyzData(core::Workcell& cell, int slot, const hardware::RobotStatus& status) {
  if (!ValidSlot(cell, slot)) return false;
  const auto s = static_cast<std::size_t>(slot);
  core::RobotViewSettings& view = cell.RobotViews[s];
  JointValues joints{};
  // Joint i is taken from status entry kActual + i, so the joint count decides how many reported
  // values are read.
  for (std::size_t i = 0; i < joints.size(); ++i) joints[i] = status[hardware::status::kActual + i];
  const auto texts = XyzTexts(cell.Robots[s].Kind, joints, CalibrationOf(view).Arm);
  // When the texts are unchanged, nothing is stored and the view is not redrawn, so steady ticks
  // cost no repaint.
  if (texts == view.XyzText) return false;
  view.XyzText = texts;
  if (s < cell.RobotXyzWindows.size()) {
    auto* window = dynamic_cast<XyzWindowModel*>(cell.RobotXyzWindows[s].get());
    // The callback is invoked only when the XYZ window exists, is loaded and has a callback set.
    // The texts are stored whether or not it is.
    if (window && window->Loaded() && window->Changed) window->Changed();
  }
  return true;
}

void TickXyzData(core::Workcell& cell, int slot, const hardware::RobotStatus& status) {
  if (ValidSlot(cell, slot) && cell.RobotViews[static_cast<std::size_t>(slot)].XyzOpen != 0)
    RefreshXyzData(cell, slot, status);
}

void RedrawXyzData(core::Workcell& cell, int slot) {
  // Without a robot window in the slot there is no last status, so nothing is redrawn.
  if (const RobotProgramEditor* robot = RobotWindow(cell, slot)) TickXyzData(cell, slot, robot->Status);
}

bool RobotOnline(const core::Workcell& cell, int slot) {
  const RobotProgramEditor* robot = RobotWindow(cell, slot);
  return robot && robot->Status[hardware::status::kConnection] == hardware::connection::kOnline;
}

std::array<std::string, 6> XyzWindowModel::Texts() const {
  if (!Cell() || !Loaded() || !ValidSlot(*Cell(), Slot())) return {};
  return Cell()->RobotViews[static_cast<std::size_t>(Slot())].XyzText;
}

void XyzWindowModel::RunCommand(std::string_view word) {
  if (core::SameWord(word, "Resize") && Changed) Changed();
}

void XyzWindowModel::OnLoad() {
  core::Workcell* cell = Cell();
  if (!cell || !ValidSlot(*cell, Slot())) return;
  core::RobotViewSettings& view = cell->RobotViews[static_cast<std::size_t>(Slot())];
  // XyzOpen has to be nonzero before RedrawXyzData runs, or TickXyzData would skip the refresh.
  view.XyzOpen = -1;
  Caption = cell->Robots[static_cast<std::size_t>(Slot())].Name;
  // The row shows the pose at once, not from the next tick.
  view.XyzText = {};
  RedrawXyzData(*cell, Slot());
}

void XyzWindowModel::OnUnload() {
  core::Workcell* cell = Cell();
  if (cell && ValidSlot(*cell, Slot())) cell->RobotViews[static_cast<std::size_t>(Slot())].XyzOpen = 0;
}

}  // namespace teska::robots
