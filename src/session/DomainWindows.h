// The window models of every domain folder, registered in one factory: every
// session builds its workcell from it.
#pragma once

#include "core/WindowModel.h"

namespace teska::cnc {
struct CncTransferArea;
}
namespace teska::language {
struct EditorServices;
}
namespace teska::robots {
struct RobotWindowServices;
}

namespace teska::session {

// What the windows share with the session, which owns each of these beside the
// workcell.
struct DomainWindowServices {
  cnc::CncTransferArea* TransferArea = nullptr;       // the program-wide block transfer area
  const language::EditorServices* Editors = nullptr;  // printer, keystrokes, entry dialog
  // The I/O layer, clock and dialogs the robot windows drive their arms with;
  // null: robot windows that edit and store programs but drive nothing.
  const robots::RobotWindowServices* Robots = nullptr;
};

core::WindowFactory DomainWindowFactory(const DomainWindowServices& services = {});

}  // namespace teska::session
