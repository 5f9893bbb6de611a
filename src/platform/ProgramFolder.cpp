/*
 * Fills the environment the core rule needs with the running executable's folder as Qt reports it,
 * then lets core::ResolveProgramFolder choose the folder.
 */
#include "platform/ProgramFolder.h"

#include <QCoreApplication>

#include "core/ProgramFolder.h"

namespace teska::platform {

std::filesystem::path ProgramFolder() {
  core::ProgramFolderEnvironment env = core::CurrentProgramFolderEnvironment();
  env.ExecutableFolder = QCoreApplication::applicationDirPath().toStdString();
  return core::ResolveProgramFolder(env);
}

}  // namespace teska::platform
