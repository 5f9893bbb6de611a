/*
 * Builds the application's window factory by letting the cell, language, robot and CNC code each
 * register their windows; only CNC registration receives the transfer area.
 */
#include "app/common/DomainWindows.h"

#include "cell/CellDefinitionEditor.h"
#include "cnc/CncProgramEditor.h"
#include "language/SubroutineEditor.h"
#include "robots/RobotProgramEditor.h"

namespace teska::app {

core::WindowFactory DomainWindowFactory(cnc::CncTransferArea* transferArea) {
  core::WindowFactory factory;
  cell::RegisterWindows(factory);
  language::RegisterWindows(factory);
  robots::RegisterWindows(factory);
  cnc::RegisterWindows(factory, transferArea);
  return factory;
}

}  // namespace teska::app
