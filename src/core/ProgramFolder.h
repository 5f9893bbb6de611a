// Where teska.ini, the stroke font, the help pages and the demo files are: the
// program folder. TESKA_HOME names it outright. A build tree keeps the data
// beside the programs, and that folder is used while it is writable. An
// installed program keeps its data read-only in <prefix>/share/teska; each
// user then gets a folder of their own, $XDG_DATA_HOME/teska (by default
// ~/.local/share/teska), that holds teska.ini and a copy of the data, made on
// the first start and topped up with what a newer install adds, never
// overwriting what is there.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace teska::core {

struct ProgramFolderEnvironment {
  std::filesystem::path ExecutableFolder;
  std::optional<std::string> TeskaHome;    // TESKA_HOME
  std::optional<std::string> XdgDataHome;  // XDG_DATA_HOME
  std::optional<std::string> Home;         // HOME
};

// The installed data beside an executable in <prefix>/bin: <prefix>/share/teska,
// when it is there.
std::optional<std::filesystem::path> InstalledDataFolder(const std::filesystem::path& executableFolder);

// The program folder for this environment, made and filled as said above.
std::filesystem::path ResolveProgramFolder(const ProgramFolderEnvironment& env);

// The environment of this process (the executable's folder from /proc/self/exe).
ProgramFolderEnvironment CurrentProgramFolderEnvironment();

// Copies every file of data (recursively) that folder lacks.
void CopyMissingData(const std::filesystem::path& data, const std::filesystem::path& folder);

}  // namespace teska::core
