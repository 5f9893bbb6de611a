// The window models of every domain folder, registered in one factory: the
// desktop program and the headless tools build their workcells from it.
#pragma once

#include "core/WindowModel.h"

namespace teska::cnc {
struct CncTransferArea;
}
namespace teska::language {
struct EditorServices;
}

namespace teska::app {

// What the windows share with the application, which owns each of these
// beside the workcell; any may be missing.
struct DomainWindowServices {
  cnc::CncTransferArea* TransferArea = nullptr;    // the program-wide block transfer area
  const language::EditorServices* Editors = nullptr;  // printer, keystrokes, entry dialog
};

core::WindowFactory DomainWindowFactory(const DomainWindowServices& services = {});

}  // namespace teska::app
