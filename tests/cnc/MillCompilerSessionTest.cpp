// Run › Start and Draw of a mill in the assembled program: the window's
// program is compiled, appended to its file with the cache word set, and
// streamed to the simulated machine; a compile that fails sends nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "cell/ProjectFiles.h"
#include "cnc/CncProgramEditor.h"
#include "cnc/CncWindowControl.h"
#include "cnc/MillCompiler.h"
#include "cnc/MillTestSupport.h"
#include "core/DeviceKinds.h"
#include "session/SessionFixture.h"

using namespace teska;
using cnc::CncWindowControl;
using teska::testing::MillRow;

namespace {

// The fixture installs a mill in slot 2 and reaches its window, control and program file through
// the device's table slot. Its helpers read the file back so each test can check bytes and cache
// words.
class MillCompilerSessionTest : public teska::testing::SessionTest {
 protected:
  void StartMill() {
    Start("1:Corvin");
    m_mill = Install(core::kind::kQuarnMill, 2);
  }
  // The window, the control and the CncMachines entry are all indexed by this TableIndex. The
  // simulated machine, however, is addressed by m_mill itself.
  int Slot() const { return m_session->Cell().Devices.at(static_cast<std::size_t>(m_mill)).TableIndex; }
  CncWindowControl& Control() { return *m_session->CncControl(Slot()); }
  cnc::CncProgramEditor& Window() {
    // dynamic_cast to a reference throws std::bad_cast if the slot's window is not a
    // CncProgramEditor.
    return dynamic_cast<cnc::CncProgramEditor&>(*Cell().CncWindows.at(static_cast<std::size_t>(Slot())));
  }
  hardware::SimulatedMachine& Machine() { return m_session->Hardware().Machines(); }
  // Saves the rows as the mill's program file.
  std::filesystem::path SaveProgram(const std::vector<MillRow>& rows) {
    Window().SetProgram(teska::testing::MillProgram(rows));
    const auto path = m_folder.Path() / "part.ncm";
    Cell().CncMachines.at(static_cast<std::size_t>(Slot())).FileName = path.string();
    // The program is saved before any compile, so the file's size at this point is the offset
    // where compiled bytes must begin.
    EXPECT_TRUE(cell::ProjectFiles(Cell()).SaveDeviceFile(Window(), false));
    return path;
  }
  static std::vector<std::uint8_t> FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Reads a little-endian 32-bit word. The top byte is widened to uint32 before its 24-bit shift,
  // so a byte of 128 or more cannot reach an int's sign bit.
  static std::uint32_t Word(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) |
           (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
  }

  int m_mill = 0;
};

}  // namespace

TEST_F(MillCompilerSessionTest, StartCompilesIntoTheProgramFileAndStreamsIt) {
  StartMill();
  std::vector<MillRow> rows{{.G = 0, .X = 10, .Y = 10, .Z = 2, .M = 3}};
  // Forty feed moves make the compiled stream longer than 256 bytes, so all 256 bytes taken from
  // the machine below are program bytes.
  for (int k = 0; k < 40; ++k) rows.push_back({.G = 1, .X = 20.0 + k, .Y = 10.0 + (k % 2) * 5, .Z = 3});
  rows.push_back({.M = 2});
  const auto path = SaveProgram(rows);
  const std::size_t saved = FileBytes(path).size();
  Control().Tick();

  // Start(false) compiles for run; the draw test shows that Start(true) writes its offset to cache
  // word 2 instead.
  ASSERT_EQ(Control().Start(false), CncWindowControl::StartOutcome::Sent);
  const std::vector<std::uint8_t> compiled = cnc::CompileMill(Window().Program(), {}).Bytes;
  ASSERT_GT(compiled.size(), 256U);
  // Appended whole, its offset in cache word 1; word 2 (draw) still empty.
  const auto file = FileBytes(path);
  ASSERT_EQ(file.size(), saved + compiled.size());
  EXPECT_TRUE(
      std::equal(compiled.begin(), compiled.end(), file.begin() + static_cast<std::ptrdiff_t>(saved)));
  // Cache word 1 holds the offset of the run copy, which is the file's saved size.
  EXPECT_EQ(Word(file, cnc::kCacheWord1Position), saved);
  EXPECT_EQ(Word(file, cnc::kCacheWord2Position), 0U);
  // The first 256 bytes went to the machine.
  const auto received = Machine().TakeReceived(static_cast<std::int16_t>(m_mill), 256);
  ASSERT_EQ(received.size(), 256U);
  EXPECT_TRUE(std::equal(received.begin(), received.end(), compiled.begin()));
}

TEST_F(MillCompilerSessionTest, DrawCompilesItsOwnCopyAndAFailedCompileSendsNothing) {
  StartMill();
  const auto path = SaveProgram({{.G = 0, .X = 10, .Y = 10}, {.G = 1, .X = 20}, {.M = 2}});
  const std::size_t saved = FileBytes(path).size();
  Control().Tick();
  ASSERT_EQ(Control().Start(true), CncWindowControl::StartOutcome::Sent);
  const auto file = FileBytes(path);
  // In draw, word 1 stays zero, word 2 takes the offset, and the received stream begins with the
  // draw bytes.
  EXPECT_EQ(Word(file, cnc::kCacheWord1Position), 0U);
  EXPECT_EQ(Word(file, cnc::kCacheWord2Position), saved);
  const auto draw = cnc::CompileMill(Window().Program(), {.Mode = cnc::MillCompileMode::Draw}).Bytes;
  EXPECT_EQ(file.size(), saved + draw.size());
  const auto received = Machine().TakeReceived(static_cast<std::int16_t>(m_mill), 256);
  ASSERT_GE(received.size(), draw.size());
  EXPECT_TRUE(std::equal(draw.begin(), draw.end(), received.begin()));
}

TEST_F(MillCompilerSessionTest, AFailedCompileShowsItsMessageAndSendsNothing) {
  StartMill();
  // An arc from (10, 10) to (30, 20) with I 1, J 0 cannot be cut, so the compile fails.
  const auto path = SaveProgram({{.G = 0, .X = 10, .Y = 10}, {.G = 2, .X = 30, .Y = 20, .I = 1, .J = 0}});
  const std::size_t saved = FileBytes(path).size();
  Control().Tick();
  m_prompts.Expect("Arc not possible");
  // The failure text is shown as a prompt, the file keeps its saved size, and the machine receives
  // nothing.
  EXPECT_EQ(Control().Start(false), CncWindowControl::StartOutcome::SendFailed);
  EXPECT_TRUE(m_prompts.Done());
  EXPECT_EQ(FileBytes(path).size(), saved);
  EXPECT_TRUE(Machine().TakeReceived(static_cast<std::int16_t>(m_mill), 256).empty());
}
