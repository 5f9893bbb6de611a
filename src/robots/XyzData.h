// The XYZ data of a robot: the Cartesian pose of its reported position as the
// six texts of its XYZ window, recomputed at every tick of the robot window
// while the XYZ window is open, and the XYZ window's model.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "core/WindowModel.h"
#include "hardware/RobotStatus.h"

namespace teska::core {
class Workcell;
}

namespace teska::robots {

// Recomputes the `XyzText` of the robot in `slot` from the reported position in
// `status` (entries 10..17) and its calibration; the robot's XYZ window is
// refreshed when a text changed. Returns true when one did.
bool RefreshXyzData(core::Workcell& cell, int slot, const hardware::RobotStatus& status);
// The robot window's tick: the XYZ data of a robot whose XYZ window is open.
void TickXyzData(core::Workcell& cell, int slot, const hardware::RobotStatus& status);
// After a change of calibration: the XYZ data from the robot's last status.
void RedrawXyzData(core::Workcell& cell, int slot);

// True while the robot in `slot` reports itself online: the calibration items
// are enabled only then.
bool RobotOnline(const core::Workcell& cell, int slot);

// The XYZ window of one robot slot ("XYZ"): one read-only row X, Y, Z, "Elev",
// "Rot'n", "Grip", captioned with the device name. Opening it marks the
// robot's `XyzOpen`; closing clears it.
class XyzWindowModel : public core::WindowModel {
 public:
  static constexpr std::array<std::string_view, 6> kColumns = {"X", "Y", "Z", "Elev", "Rot'n", "Grip"};

  XyzWindowModel() : core::WindowModel(core::WindowKind::RobotXyz) {}

  // The six texts the row shows (empty while the window is closed).
  std::array<std::string, 6> Texts() const;
  // The view's refresh, called whenever a text changed.
  std::function<void()> Changed;

  // "Resize" redraws the row.
  void RunCommand(std::string_view word) override;

 protected:
  void OnLoad() override;
  void OnUnload() override;
};

}  // namespace teska::robots
