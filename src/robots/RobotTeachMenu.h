// The robot window's Teach mode menu: which items are shown, which are
// enabled each time it opens, which one is ticked, and what choosing one does.
#pragma once

#include <array>
#include <string_view>

namespace teska::robots {

class RobotProgramEditor;

class TeachModeMenu {
 public:
  static constexpr int kItems = 9;
  static constexpr int kSeparator = 6;
  static constexpr std::array<std::string_view, kItems> kCaptions = {"&Keyboard Corvin",
                                                                     "&Lead by Nose",
                                                                     "Lead by Nose - Slow",
                                                                     "&Pendant",
                                                                     "&Simulator",
                                                                     "S&imulator (Combined)",
                                                                     "-",
                                                                     "&Brisquel",
                                                                     "B&risquel (Combined)"};
  enum Item {
    Keyboard,
    LeadByNose,
    LeadByNoseSlow,
    Pendant,
    Simulator,
    SimulatorCombined,
    Separator,
    Brisquel,
    BrisquelCombined
  };

  struct State {
    bool Visible = true;
    bool Enabled = true;
    bool Checked = false;
  };

  // The window is created: the items the robot's controller kind has no use
  // for are hidden; Lead by Nose and both Brisquel items start disabled.
  explicit TeachModeMenu(RobotProgramEditor& robot);

  const State& At(int item) const { return m_items.at(static_cast<std::size_t>(item)); }
  // The menu opens: the items are enabled by the robot's connection and
  // whether the teach pendant is present.
  void Opening();
  // An item was chosen; a disabled or hidden one does nothing.
  void Select(int item);
  // The item of the robot's teach mode is ticked; a jam, a hold or a zeroing
  // request leaves the tick where it was.
  void Refresh();

 private:
  RobotProgramEditor& m_robot;
  std::array<State, kItems> m_items{};
};

}  // namespace teska::robots
