/*
 * Builds one window factory by letting the cell, language, robot and CNC folders register their
 * window kinds, and gives the robot XYZ kind a fresh model. The printer and keystroke sink from
 * the editor services are copied into the cell and CNC services only when editor services were
 * given.
 */
#include "session/DomainWindows.h"

#include "cell/CellDefinitionEditor.h"
#include "cnc/CncProgramEditor.h"
#include "language/SubroutineEditor.h"
#include "robots/RobotProgramEditor.h"
#include "robots/XyzData.h"

namespace teska::session {

core::WindowFactory DomainWindowFactory(const DomainWindowServices& services) {
  core::WindowFactory factory;
  cell::CellWindowServices cellServices;
  if (services.Editors) {
    cellServices.Printer = services.Editors->Printer;
    cellServices.Keystrokes = services.Editors->Keystrokes;
  }
  cell::RegisterWindows(factory, cellServices);
  language::RegisterWindows(factory, services.Editors);
  robots::RegisterWindows(factory, services.Robots);
  factory.RobotXyz = [](core::WindowKind) { return std::make_unique<robots::XyzWindowModel>(); };
  cnc::CncWindowServices cnc{services.TransferArea};
  if (services.Editors) {
    cnc.Printer = services.Editors->Printer;
    cnc.Keystrokes = services.Editors->Keystrokes;
  }
  cnc::RegisterWindows(factory, cnc);
  return factory;
}

}  // namespace teska::session
