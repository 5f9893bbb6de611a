// The window models of every domain folder, registered in one factory: the
// desktop program and the headless tools build their workcells from it.
#pragma once

#include "core/WindowModel.h"

namespace teska::cnc {
class CncTransferArea;
}

namespace teska::app {

// transferArea is the program-wide block transfer area the CNC windows share;
// the application owns it beside the workcell.
core::WindowFactory DomainWindowFactory(cnc::CncTransferArea* transferArea = nullptr);

}  // namespace teska::app
