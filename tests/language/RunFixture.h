// A workcell with subroutine editors, scripted prompts and a fake clock, for
// the program check and interpreter tests; lines are written compactly.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Clock.h"
#include "core/Workcell.h"
#include "language/Interpreter.h"
#include "language/SubroutineEditor.h"
#include "support/ScriptedPrompts.h"

namespace teska::testing {

// A line of a statement with its fields and an optional label.
inline language::StatementLine MakeLine(language::Stmt statement, std::vector<std::string> fields = {},
                                        std::string label = {}) {
  language::StatementLine line;
  line.Statement = language::StatementIndex(statement);
  line.Label = std::move(label);
  for (std::size_t k = 0; k < fields.size() && k < 5; ++k) line.Field(static_cast<int>(k) + 1) = fields[k];
  line.Text = std::string(language::TemplateText(statement));
  return line;
}

// Devices that answer as a test tells them and record what the run did.
class FakeDevices : public language::ExecutionDevices {
 public:
  bool Connected = false;
  bool DropWhenOnline = false;  // the robot stops answering once told to go online
  int OfflineCalls = 0;
  int StopCalls = 0;
  int EmergencyStops = 0;
  int HaltCalls = 0;
  std::vector<int> OnlineRobots;
  bool RobotConnected(int) override { return Connected; }
  bool CncConnected(int) override { return Connected; }
  void SetRobotOnline(int slot) override {
    OnlineRobots.push_back(slot);
    if (DropWhenOnline) Connected = false;
  }
  void SetRobotOffline(int) override { ++OfflineCalls; }
  std::optional<bool> EmergencyStop() override {
    ++EmergencyStops;
    return std::nullopt;
  }
  void StopAllDevices(bool) override { ++StopCalls; }
  void HaltPeripherals() override { ++HaltCalls; }
};

class RunFixture : public ::testing::Test {
 public:
  RunFixture() : cell(core::WorkcellServices{&prompts}, Factory()) { cell.EnsureMainSubroutine(); }

  static core::WindowFactory Factory() {
    core::WindowFactory factory;
    language::RegisterWindows(factory);
    return factory;
  }

  language::SubroutineEditor& Editor(std::size_t index) {
    return dynamic_cast<language::SubroutineEditor&>(*cell.SubroutineWindows.at(index));
  }

  void SetMain(std::vector<language::StatementLine> lines) { Editor(0).SetLines(std::move(lines)); }

  // Adds an in-use subroutine with these lines; returns its index.
  int AddSubroutine(const std::string& name, std::vector<language::StatementLine> lines) {
    const std::size_t index = cell.Subroutines.size();
    cell.ResizeSubroutines(index + 1);
    cell.Subroutines[index].InUse = -1;
    cell.Subroutines[index].Name = name;
    cell.SubroutineWindows[index]->Caption = name;
    Editor(index).SetLines(std::move(lines));
    return static_cast<int>(index);
  }

  int AddSubDevice(std::int16_t subKind) {
    cell.SubDevices.push_back(core::SubDevice{subKind, {}, {}});
    return static_cast<int>(cell.SubDevices.size()) - 1;
  }

  int InstallDevice(std::int16_t kind) {
    int entry = -1;
    EXPECT_TRUE(cell.InstallDevice(kind, entry));
    return entry;
  }

  const std::string& Caption(std::size_t index) const { return cell.SubroutineWindows.at(index)->Caption; }

  ScriptedPrompts prompts;
  core::FakeClock clock{36000.0};
  core::Workcell cell;
};

}  // namespace teska::testing
