// The window models of every domain folder, registered in one factory: the
// desktop program and the headless tools build their workcells from it.
#pragma once

#include "core/WindowModel.h"

namespace teska::app {

core::WindowFactory DomainWindowFactory();

}  // namespace teska::app
