// Start and Single Step of a robot window: the robot's own program runs under
// the execution window (tag "1") until its run state returns to 0, End is
// pressed or an emergency stop is not carried on.
#pragma once

class QWidget;

namespace teska::core {
class Workcell;
}
namespace teska::robots {
class RobotProgramEditor;
}

namespace teska::ui {

// Starts the robot's run and opens the execution window over it; returns
// when the run has ended. False when the run was refused (fewer than two
// lines, no online control).
bool RunRobotSequence(core::Workcell& cell, robots::RobotProgramEditor& editor, bool singleStep,
                      QWidget* parent);

}  // namespace teska::ui
