// Where teska.ini, the font file, help and demo files live: the folder of the
// executable when it is writable, else $XDG_DATA_HOME/teska; TESKA_HOME overrides.
#pragma once

#include <filesystem>

namespace teska::platform {

std::filesystem::path ProgramFolder();

}  // namespace teska::platform
