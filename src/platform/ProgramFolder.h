// Where teska.ini, the font file, help and demo files live (the rule of
// core/ProgramFolder.h for this program's executable).
#pragma once

#include <filesystem>

namespace teska::platform {

std::filesystem::path ProgramFolder();

}  // namespace teska::platform
