// The robot window's own menus: Edit (Edit Locked, Insert, Delete, Clear,
// Auto Line Number), Run (the online toggle, Start and Single Step of the
// robot's sequence) and the Teach mode menu, shown after the File menu while
// the window is active.
#pragma once

#include <QList>
#include <functional>

class QMenu;
class QWidget;

namespace teska::core {
class Prompts;
class Workcell;
}  // namespace teska::core
namespace teska::hardware {
class IoLayer;
}
namespace teska::robots {
class RobotProgramEditor;
}

namespace teska::ui {

// The menus belong to parent (the MDI child); changed is called after an item
// changed the program or the robot's state. run starts the robot's sequence
// (true: Single Step) under its execution window; without it Start and Single
// Step only set the run going.
QList<QMenu*> BuildRobotMenus(robots::RobotProgramEditor& editor, const std::function<void()>& changed,
                              QWidget* parent, std::function<void(bool)> run = {});

// The robot window's items of the Options menu: arm-jam detection on or off
// for every Osprane of the cell.
void AddArmJamItems(QMenu& options, core::Workcell& cell, hardware::IoLayer& io, core::Prompts& prompts);

}  // namespace teska::ui
