// Where the program folder is: TESKA_HOME, the writable build tree beside the
// program, or, for an installed program, the user's own folder, filled from
// <prefix>/share/teska without overwriting what the user has.
#include "core/ProgramFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/TempFolder.h"

using namespace teska;
namespace fs = std::filesystem;

namespace {

void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

std::string Read(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

TEST(ProgramFolderTest, BuildTreeInstalledLayoutAndTeskaHome) {
  teska::testing::TempFolder dir;
  const fs::path build = dir.Path() / "build" / "bin";
  Write(build / "Teska3.fnt", "font");
  const fs::path prefix = dir.Path() / "usr";
  Write(prefix / "share" / "teska" / "Teska3.fnt", "installed font");
  Write(prefix / "share" / "teska" / "demo" / "Demo.tsk", "installed demo");
  fs::create_directories(prefix / "bin");

  // A build tree keeps its own folder.
  core::ProgramFolderEnvironment env{build, {}, (dir.Path() / "xdg").string(), dir.Path().string()};
  EXPECT_EQ(core::ResolveProgramFolder(env), build);
  EXPECT_FALSE(core::InstalledDataFolder(build));

  // An installed program: the user's folder, filled from share/teska.
  env.ExecutableFolder = prefix / "bin";
  ASSERT_TRUE(core::InstalledDataFolder(env.ExecutableFolder));
  const fs::path user = dir.Path() / "xdg" / "teska";
  EXPECT_EQ(core::ResolveProgramFolder(env), user);
  EXPECT_EQ(Read(user / "demo" / "Demo.tsk"), "installed demo");
  // What the user changed stays; what a newer install adds arrives.
  Write(user / "demo" / "Demo.tsk", "my demo");
  Write(prefix / "share" / "teska" / "help" / "0.html", "help");
  EXPECT_EQ(core::ResolveProgramFolder(env), user);
  EXPECT_EQ(Read(user / "demo" / "Demo.tsk"), "my demo");
  EXPECT_EQ(Read(user / "help" / "0.html"), "help");

  // Without XDG_DATA_HOME: ~/.local/share/teska.
  env.XdgDataHome.reset();
  EXPECT_EQ(core::ResolveProgramFolder(env), dir.Path() / ".local" / "share" / "teska");

  // TESKA_HOME names the folder outright (and an installed program fills it).
  env.TeskaHome = (dir.Path() / "home").string();
  EXPECT_EQ(core::ResolveProgramFolder(env), dir.Path() / "home");
  EXPECT_EQ(Read(dir.Path() / "home" / "Teska3.fnt"), "installed font");
}
