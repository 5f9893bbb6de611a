// The robot window's own menus: Edit (Edit Locked, Insert, Delete, Clear,
// Auto Line Number) and Run (the online toggle, Start and Single Step of the
// robot's sequence), shown after the File menu while the window is active.
#pragma once

#include <QList>
#include <functional>

class QMenu;
class QWidget;

namespace teska::robots {
class RobotProgramEditor;
}

namespace teska::ui {

// The menus belong to parent (the MDI child); changed is called after an item
// changed the program or the robot's state.
QList<QMenu*> BuildRobotMenus(robots::RobotProgramEditor& editor, const std::function<void()>& changed,
                              QWidget* parent);

}  // namespace teska::ui
