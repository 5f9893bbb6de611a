/*
 * Chooses and prepares the program folder. CurrentProgramFolderEnvironment reads the executable's
 * folder and three environment variables. ResolveProgramFolder then picks TESKA_HOME, a writable
 * build folder or a per-user folder. CopyMissingData fills the chosen folder from the installed
 * share/teska data without overwriting existing files.
 */
#include "core/ProgramFolder.h"

#include <unistd.h>

#include <cstdlib>

namespace teska::core {

namespace fs = std::filesystem;

namespace {

// access() checks against the process's real user and group ids.
bool Writable(const fs::path& folder) { return ::access(folder.c_str(), W_OK) == 0; }

std::optional<std::string> Env(const char* name) {
  const char* v = std::getenv(name);
  // An empty variable is treated the same as an unset one.
  if (v == nullptr || *v == '\0') return std::nullopt;
  return std::string(v);
}

}  // namespace

std::optional<fs::path> InstalledDataFolder(const fs::path& executableFolder) {
  // Installed data is looked for only when the executable's folder is named exactly "bin", and
  // only if Teska3.fnt is found in share/teska.
  if (executableFolder.filename() != "bin") return std::nullopt;
  const fs::path data = executableFolder.parent_path() / "share" / "teska";
  std::error_code ec;
  if (!fs::is_regular_file(data / "Teska3.fnt", ec)) return std::nullopt;
  return data;
}

void CopyMissingData(const fs::path& data, const fs::path& folder) {
  std::error_code ec;
  for (fs::recursive_directory_iterator it(data, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path target = folder / fs::relative(it->path(), data, ec);
    // If relative() fails, the whole copy stops. Errors on a single entry are cleared further
    // down, so one bad entry does not stop the rest.
    if (ec) return;
    if (it->is_directory(ec)) {
      fs::create_directories(target, ec);
    } else if (it->is_regular_file(ec) && !fs::exists(target, ec)) {
      fs::create_directories(target.parent_path(), ec);
      // skip_existing also covers a file that appears between the exists check and the copy.
      fs::copy_file(it->path(), target, fs::copy_options::skip_existing, ec);
    }
    ec.clear();
  }
}

fs::path ResolveProgramFolder(const ProgramFolderEnvironment& env) {
  std::error_code ec;
  if (env.TeskaHome) {
    const fs::path home(*env.TeskaHome);
    // TESKA_HOME is returned even when creating it fails, because the error code is ignored.
    fs::create_directories(home, ec);
    if (const auto data = InstalledDataFolder(env.ExecutableFolder)) CopyMissingData(*data, home);
    return home;
  }
  const auto installed = InstalledDataFolder(env.ExecutableFolder);
  // A folder without installed data is used in place only while it is writable; otherwise the
  // per-user folder below is used.
  if (!installed && Writable(env.ExecutableFolder)) return env.ExecutableFolder;
  const fs::path base =
      env.XdgDataHome ? fs::path(*env.XdgDataHome) : fs::path(env.Home.value_or("/tmp")) / ".local" / "share";
  const fs::path folder = base / "teska";
  fs::create_directories(folder, ec);
  if (installed) CopyMissingData(*installed, folder);
  return folder;
}

ProgramFolderEnvironment CurrentProgramFolderEnvironment() {
  ProgramFolderEnvironment env;
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  // If /proc/self/exe cannot be read, the current directory is used as the executable's folder.
  env.ExecutableFolder = ec ? fs::current_path(ec) : exe.parent_path();
  env.TeskaHome = Env("TESKA_HOME");
  env.XdgDataHome = Env("XDG_DATA_HOME");
  env.Home = Env("HOME");
  return env;
}

}  // namespace teska::core
