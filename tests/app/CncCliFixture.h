// What the tests of teska-cli's CNC commands share: a temporary folder with a
// teska.ini of its own, teska-cli run in it, and single program files of a
// mill or a lathe written there.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "cell/ProjectFiles.h"
#include "cnc/CncProgramEditor.h"
#include "cnc/MillTestSupport.h"
#include "core/DeviceKinds.h"
#include "core/Prompts.h"
#include "core/Workcell.h"
#include "session/DomainWindows.h"
#include "support/TempFolder.h"

namespace teska::testing {

inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct CliResult {
  int Code = -1;
  std::string Out;
  std::string Err;
};

class CncCliFixture : public ::testing::Test {
 protected:
  explicit CncCliFixture(const char* prefix) : folder(prefix) {}

  void SetUp() override {
    home = folder.Path() / "home";
    std::filesystem::create_directories(home);
    std::ofstream(home / "teska.ini") << "[PulseBoard]\nLevel=2\nUSBBackend=none\n";
  }

  // Runs teska-cli with the arguments (a shell word list) in the folder.
  CliResult Cli(const std::string& args) const {
    const std::filesystem::path out = folder.File("stdout");
    const std::filesystem::path err = folder.File("stderr");
    const std::string command = "cd '" + folder.Path().string() + "' && TESKA_HOME='" + home.string() +
                                "' TESKA_USB_BACKEND= '" TESKA_CLI "' " + args + " >'" + out.string() +
                                "' 2>'" + err.string() + "'";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(out), ReadText(err)};
  }

  // Saves the rows as a single program file of a mill (or a lathe).
  void WriteProgram(const std::string& name, const std::vector<MillRow>& rows, bool lathe = false) const {
    WriteProgram(name, MillProgram(rows), lathe);
  }
  void WriteProgram(const std::string& name, const cnc::CncProgram& program, bool lathe) const {
    core::HeadlessPrompts prompts(std::cerr);
    core::Workcell cell({.prompts = &prompts}, session::DomainWindowFactory());
    cell.OperatingLevel = 1;
    cell.NewCell();
    cell.PendingAddress = 0;
    int entry = -1;
    ASSERT_TRUE(cell.InstallDevice(lathe ? core::kind::kQuarnLathe : core::kind::kQuarnMill, entry));
    dynamic_cast<cnc::CncProgramEditor&>(*cell.DeviceWindow(0)).SetProgram(program);
    cell.CncMachines[0].FileName = folder.File(name).string();
    cell::ProjectFiles files(cell);
    ASSERT_TRUE(files.SaveDeviceFile(*cell.DeviceWindow(0), false));
  }

  TempFolder folder;
  std::filesystem::path home;
};

}  // namespace teska::testing
