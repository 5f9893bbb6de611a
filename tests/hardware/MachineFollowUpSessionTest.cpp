// A mill program started with F5 in the assembled program runs on the
// simulated machine as compiled: the program window's grid follows the block
// the machine reports, block by block, and the window's status line ends on
// the program's end position.
#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>

#include "cell/ProjectFiles.h"
#include "cnc/CncProgramEditor.h"
#include "cnc/CncWindowControl.h"
#include "cnc/MillCompiler.h"
#include "cnc/MillInterpreter.h"
#include "cnc/MillTestSupport.h"
#include "core/DeviceKinds.h"
#include "session/SessionFixture.h"

using namespace teska;
using cnc::CncWindowControl;
using teska::testing::MillRow;
namespace st = hardware::status;

namespace {

class MachineFollowUpTest : public teska::testing::SessionTest {
 protected:
  int Slot() const { return m_session->Cell().Devices.at(static_cast<std::size_t>(m_mill)).TableIndex; }
  CncWindowControl& Control() { return *m_session->CncControl(Slot()); }
  cnc::CncProgramEditor& Window() {
    return dynamic_cast<cnc::CncProgramEditor&>(*Cell().CncWindows.at(static_cast<std::size_t>(Slot())));
  }
  const hardware::SimulatedMachine::Machine& Sim() {
    return *m_session->Hardware().Machines().Find(static_cast<std::int16_t>(m_mill));
  }

  // Ticks until the machine no longer executes; the grid rows followed.
  std::vector<int> RunToEnd() {
    std::vector<int> rows;
    for (int tick = 0; tick < 2000; ++tick) {
      Control().Tick();
      if (!Control().WholeRowHighlight()) break;
      if (rows.empty() || rows.back() != Window().CurrentRow()) rows.push_back(Window().CurrentRow());
    }
    return rows;
  }
  void StartMill(const std::vector<MillRow>& rows) {
    Start("1:Corvin");
    m_mill = Install(core::kind::kQuarnMill, 2);
    Window().SetProgram(teska::testing::MillProgram(rows));
    Cell().CncMachines.at(static_cast<std::size_t>(Slot())).FileName =
        (m_folder.Path() / "part.ncm").string();
    ASSERT_TRUE(cell::ProjectFiles(Cell()).SaveDeviceFile(Window(), false));
    Control().Tick();
  }

  int m_mill = 0;
};

}  // namespace

TEST_F(MachineFollowUpTest, TheGridFollowsEveryBlockAndTheStatusLineEndsWhereTheProgramDoes) {
  Start("1:Corvin");
  m_mill = Install(core::kind::kQuarnMill, 2);
  // Long enough to be streamed in several blocks of 256 bytes.
  std::vector<MillRow> rows{{.G = 0, .X = 7.5, .Y = 7.5, .Z = 1.5, .M = 3}};
  for (int k = 1; k <= 20; ++k)
    rows.push_back({.G = 1, .X = 7.5 + 1.5 * k, .Y = 7.5 + (k % 2) * 3.0, .Z = 3});
  rows.push_back({.M = 2});
  Window().SetProgram(teska::testing::MillProgram(rows));
  Cell().CncMachines.at(static_cast<std::size_t>(Slot())).FileName = (m_folder.Path() / "part.ncm").string();
  ASSERT_TRUE(cell::ProjectFiles(Cell()).SaveDeviceFile(Window(), false));
  Control().Tick();
  EXPECT_EQ(Control().PositionText(), "X 0.000 Y 0.000 Z 0.000 mm");

  ASSERT_EQ(Control().Start(false), CncWindowControl::StartOutcome::Sent);
  std::vector<int> rowsFollowed;
  for (int tick = 0; tick < 2000; ++tick) {
    Control().Tick();
    if (!Control().WholeRowHighlight()) break;
    if (rowsFollowed.empty() || rowsFollowed.back() != Window().CurrentRow())
      rowsFollowed.push_back(Window().CurrentRow());
  }
  std::vector<int> expected(rows.size());
  std::iota(expected.begin(), expected.end(), 1);
  EXPECT_EQ(rowsFollowed, expected);
  EXPECT_FALSE(Sim().Fault) << Sim().FaultText;
  EXPECT_GT(Sim().Decoder->Taken(), 256u);
  Control().Tick();

  // Where the interpreter ends, in counts and as the status line shows it.
  cnc::MillInterpreter interpreter(Window().Program());
  for (int n = 1, steps = 0; steps < 100; ++steps) {
    const int block = interpreter.Step(n);
    if (block == 0 || interpreter.Modal().M == 2) break;
    n = block + 1;
  }
  const cnc::MillPoint end = interpreter.Position();
  const hardware::RobotStatus& s = Control().LastStatus();
  EXPECT_EQ(s[st::kCncX], end.X);
  EXPECT_EQ(s[st::kCncY], end.Y);
  EXPECT_EQ(s[st::kCncZ], end.Z);
  EXPECT_EQ(Control().PositionText(), "X 37.500 Y 7.500 Z 3.000 mm");
  EXPECT_EQ(s[st::kMoreData], 0);
  EXPECT_EQ(Window().Caption.find(" - Executing"), std::string::npos);
  EXPECT_TRUE(m_prompts.Done());

  // Offline, the line is empty.
  Control().ToggleOnline();
  Control().Tick();
  EXPECT_EQ(Control().PositionText(), "");
}

// The program file holds the run program with the drawing program appended
// after it: streaming the run program sends the drawing program's bytes after
// its end byte, and the machine must not run them.
TEST_F(MachineFollowUpTest, TheMachineStopsAtItsProgramsEndByteWithAnotherProgramAfterIt) {
  StartMill({{.G = 0, .X = 3, .Y = 1.5}, {.G = 1, .X = 6, .Y = 4.5, .Z = 1.5}, {.M = 2}});
  ASSERT_EQ(Control().Start(false), CncWindowControl::StartOutcome::Sent);
  RunToEnd();
  ASSERT_EQ(Control().Start(true), CncWindowControl::StartOutcome::Sent);
  RunToEnd();
  EXPECT_FALSE(Sim().Fault) << Sim().FaultText;
  Control().Tick();
  EXPECT_EQ(Control().PositionText(), "X 6.000 Y 4.500 Z 21.000 mm");  // the pen's feed height

  // The cached run program, the drawing program behind it in the file.
  ASSERT_EQ(Control().Start(false), CncWindowControl::StartOutcome::Sent);
  EXPECT_EQ(RunToEnd(), (std::vector<int>{1, 2, 3}));
  EXPECT_FALSE(Sim().Fault) << Sim().FaultText;
  EXPECT_EQ(Sim().Decoder->Taken(), cnc::CompileMill(Window().Program(), {}).Bytes.size());
  Control().Tick();
  EXPECT_EQ(Control().PositionText(), "X 6.000 Y 4.500 Z 1.500 mm");
  EXPECT_EQ(Control().LastStatus()[st::kMoreData], 0);
  EXPECT_TRUE(m_prompts.Done());
}

TEST(MachinePositionText, CountsShowAsMillimetresToThreePlaces) {
  hardware::RobotStatus s{};
  s[st::kCncX] = 1;       // 0.0075 mm
  s[st::kCncY] = -3;      // -0.0225 mm
  s[st::kCncZ] = -32768;  // -245.76 mm
  EXPECT_EQ(cnc::MachinePositionText(s, false), "X 0.008 Y -0.023 Z -245.760 mm");
  s[st::kCncX] = 32767;
  EXPECT_EQ(cnc::MachinePositionText(s, true), "X 245.753 Z -245.760 mm");
}
