// Run › Start of a lathe in the assembled program: the window's program is
// compiled into its file once, with the sum of the lathe's tool offsets, and
// streamed to the simulated machine; the next Start sends the cached copy, a
// recalibrated lathe compiles again over the old copy, saving drops it, and a
// compile that fails sends nothing and leaves no copy behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "cell/ProjectFiles.h"
#include "cnc/CncPanel.h"
#include "cnc/CncProgramEditor.h"
#include "cnc/CncWindowControl.h"
#include "cnc/LatheCompiler.h"
#include "cnc/LatheTestSupport.h"
#include "core/DeviceKinds.h"
#include "core/Progress.h"
#include "session/SessionFixture.h"

using namespace teska;
using cnc::CncWindowControl;
using teska::testing::LatheRow;

namespace {

class LatheCompilerSessionTest : public teska::testing::SessionTest {
 protected:
  void StartLathe() {
    Start("1:Corvin");
    m_lathe = Install(core::kind::kQuarnLathe, 2);
    m_session->CncHooks().Progress = &m_progress;
  }
  int Slot() const { return m_session->Cell().Devices.at(static_cast<std::size_t>(m_lathe)).TableIndex; }
  std::int16_t Device() const { return static_cast<std::int16_t>(m_lathe); }
  CncWindowControl& Control() { return *m_session->CncControl(Slot()); }
  cnc::CncProgramEditor& Window() {
    return dynamic_cast<cnc::CncProgramEditor&>(*Cell().CncWindows.at(static_cast<std::size_t>(Slot())));
  }
  hardware::SimulatedMachine& Machine() { return m_session->Hardware().Machines(); }
  core::LatheRecord Calibration() {
    core::LatheRecord record;
    Machine().ReadLatheCalib(Device(), record);
    return record;
  }
  std::filesystem::path SaveProgram(const std::vector<LatheRow>& rows) {
    Window().SetProgram(teska::testing::LatheProgram(rows));
    const auto path = m_folder.Path() / "part.ncl";
    Cell().CncMachines.at(static_cast<std::size_t>(Slot())).FileName = path.string();
    EXPECT_TRUE(cell::ProjectFiles(Cell()).SaveDeviceFile(Window(), false));
    return path;
  }
  // Stops the machine's run so that it may start again.
  void Abort() {
    Machine().SendMachineCommand(Device(), 80, 4);
    Control().Tick();
  }
  static std::vector<std::uint8_t> FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static std::uint32_t Word(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) |
           (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
  }
  std::vector<std::uint8_t> Compiled() {
    return cnc::CompileLathe(Window().Program(), {.Calibration = Calibration()}).Bytes;
  }
  // The program file holds the saved program and then exactly this copy.
  void ExpectCached(const std::filesystem::path& path, std::size_t saved,
                    const std::vector<std::uint8_t>& copy) {
    const auto file = FileBytes(path);
    ASSERT_EQ(file.size(), saved + copy.size());
    EXPECT_TRUE(std::equal(copy.begin(), copy.end(), file.begin() + static_cast<std::ptrdiff_t>(saved)));
    EXPECT_EQ(Word(file, cnc::kCacheWord1Position), saved);
    EXPECT_EQ(static_cast<std::int32_t>(Word(file, cnc::kCacheWord2Position)),
              cnc::LatheCalibrationChecksum(Calibration()));
  }

  int m_lathe = 0;
  core::RecordingProgress m_progress;
};

std::vector<LatheRow> Part() {
  std::vector<LatheRow> rows{{.G = 0, .X = 12, .Z = 50, .M = 3}};
  for (int k = 0; k < 60; ++k) rows.push_back({.G = 1, .X = 10.0 + (k % 2), .Z = 49.0 - k * 0.5});
  rows.push_back({.M = 2});
  return rows;
}

}  // namespace

TEST_F(LatheCompilerSessionTest, StartCompilesOnceAndARecalibratedLatheCompilesAgainInPlace) {
  StartLathe();
  const auto path = SaveProgram(Part());
  const std::size_t saved = FileBytes(path).size();
  Control().Tick();

  ASSERT_EQ(Control().Start(false), CncWindowControl::StartOutcome::Sent);
  const auto first = Compiled();
  ASSERT_GT(first.size(), 256U);
  ExpectCached(path, saved, first);
  EXPECT_EQ(m_progress.Title, "Quarn Lathe Compiler");
  auto received = Machine().TakeReceived(Device(), 256);
  ASSERT_EQ(received.size(), 256U);
  EXPECT_TRUE(std::equal(received.begin(), received.end(), first.begin()));

  // The next Start sends the cached copy: no compile, the file as it was.
  m_progress.Title.clear();
  Abort();
  ASSERT_EQ(Control().Start(false), CncWindowControl::StartOutcome::Sent);
  EXPECT_EQ(m_progress.Title, "");
  ExpectCached(path, saved, first);
  received = Machine().TakeReceived(Device(), 256);
  EXPECT_TRUE(std::equal(received.begin(), received.end(), first.begin()));

  // New tool offsets: the copy no longer fits and is compiled again over the
  // old one (tool 4 counts too).
  core::LatheRecord record = Calibration();
  record.ToolZ(4) = static_cast<std::int16_t>(record.ToolZ(4) + 7);
  Machine().SetLatheCalib(Device(), record);
  Abort();
  ASSERT_EQ(Control().Start(false), CncWindowControl::StartOutcome::Sent);
  EXPECT_EQ(m_progress.Title, "Quarn Lathe Compiler");
  ExpectCached(path, saved, Compiled());
  record.ToolX(1) = static_cast<std::int16_t>(record.ToolX(1) + 40);
  Machine().SetLatheCalib(Device(), record);
  Abort();
  ASSERT_EQ(Control().Start(false), CncWindowControl::StartOutcome::Sent);
  const auto moved = Compiled();
  EXPECT_NE(moved, first);
  ExpectCached(path, saved, moved);
  received = Machine().TakeReceived(Device(), 256);
  EXPECT_TRUE(std::equal(received.begin(), received.end(), moved.begin()));

  // Saving the program drops the copy.
  Abort();
  ASSERT_TRUE(cell::ProjectFiles(Cell()).SaveDeviceFile(Window(), false));
  const auto file = FileBytes(path);
  EXPECT_EQ(file.size(), saved);
  EXPECT_EQ(Word(file, cnc::kCacheWord1Position), 0U);
}

TEST_F(LatheCompilerSessionTest, AToolOffsetTypedOnTheControlPanelMakesTheNextStartCompileAgain) {
  StartLathe();
  const auto path = SaveProgram(Part());
  const std::size_t saved = FileBytes(path).size();
  Control().Tick();
  ASSERT_EQ(Control().Start(false), CncWindowControl::StartOutcome::Sent);
  const auto first = Compiled();
  Abort();

  const cnc::CncMachineServices& s = m_session->CncServices();
  cnc::CncPanel panel(Cell(), Slot(), {s.Io, s.Driver, s.Prompts, s.Clock, &m_session->Ini()});
  panel.Open();
  ASSERT_TRUE(panel.Tick());
  // Tool 1's X shown 0.3 mm further out.
  const double shown = std::stod(panel.StatusTexts()[1]);
  m_prompts.Expect("Are you sure you want to change the calibration data", core::Answer::Yes);
  ASSERT_TRUE(panel.EditToolOffset(1, shown + 0.3));
  panel.Close();

  m_progress.Title.clear();
  ASSERT_EQ(Control().Start(false), CncWindowControl::StartOutcome::Sent);
  EXPECT_EQ(m_progress.Title, "Quarn Lathe Compiler") << "the copy no longer fits the lathe";
  const auto recompiled = Compiled();
  EXPECT_NE(recompiled, first);
  ExpectCached(path, saved, recompiled);
}

TEST_F(LatheCompilerSessionTest, AFailedRecompileSendsNothingAndDropsTheOldCopy) {
  StartLathe();
  const auto path = SaveProgram(Part());
  const std::size_t saved = FileBytes(path).size();
  Control().Tick();
  ASSERT_EQ(Control().Start(false), CncWindowControl::StartOutcome::Sent);
  Machine().TakeReceived(Device(), 1 << 20);
  Abort();

  // Tool 1's home now lies nearer the axis than the program's X of 12 mm.
  core::LatheRecord record = Calibration();
  record.ToolX(1) = 1000;
  Machine().SetLatheCalib(Device(), record);
  m_prompts.Expect("X maximum is 7.50");
  EXPECT_EQ(Control().Start(false), CncWindowControl::StartOutcome::SendFailed);
  EXPECT_TRUE(m_prompts.Done());
  EXPECT_TRUE(Machine().TakeReceived(Device(), 256).empty());
  const auto file = FileBytes(path);
  EXPECT_EQ(file.size(), saved);
  EXPECT_EQ(Word(file, cnc::kCacheWord1Position), 0U);

  // Once the offsets are mended the program compiles and goes again.
  record.ToolX(1) = 9303;
  Machine().SetLatheCalib(Device(), record);
  ASSERT_EQ(Control().Start(false), CncWindowControl::StartOutcome::Sent);
  ExpectCached(path, saved, Compiled());
}

TEST_F(LatheCompilerSessionTest, AnMCodeTheLatheHasNotStopsTheCompile) {
  StartLathe();
  const auto path = SaveProgram({{.G = 0, .X = 12, .Z = 50}, {.M = 6}, {.G = 1, .X = 10}});
  const std::size_t saved = FileBytes(path).size();
  Control().Tick();
  m_prompts.Expect("M-Code 6 is not supported");
  EXPECT_EQ(Control().Start(false), CncWindowControl::StartOutcome::SendFailed);
  EXPECT_TRUE(m_prompts.Done());
  EXPECT_EQ(FileBytes(path).size(), saved);
  EXPECT_TRUE(Machine().TakeReceived(Device(), 256).empty());
}
