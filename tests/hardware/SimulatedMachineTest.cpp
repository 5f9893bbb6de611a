/*
 * Tests for the simulated CNC machine, used directly and as the driver behind a workcell's CNC
 * set-up. Installing a mill or lathe makes the workcell read teska.ini, or fall back to defaults,
 * and pass calibration and backlash to the machine, which logs each call with its device index.
 * Programs reach the machine as 256-byte transfer blocks: a first block (flag -1) starts a new
 * queue, and following blocks (flag 0) add to it. Emergency stop and faults empty the queues, and
 * later blocks are refused until a new first block. MachineRunTest sends a program's first block
 * and sends each further block only when a status poll asks for more data.
 */
#include "hardware/SimulatedMachine.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include "core/DeviceKinds.h"
#include "core/IniFile.h"
#include "core/Workcell.h"
#include "support/TempFolder.h"

using namespace teska;
using core::LatheRecord;
using hardware::SimulatedMachine;

namespace {

// Every byte of the block holds the same value, so a test can see where one block ends and the
// next begins in the received bytes (index 255 against 256).
std::array<std::uint8_t, core::kTransferBlockSize> Block(std::uint8_t fill) {
  std::array<std::uint8_t, core::kTransferBlockSize> b{};
  b.fill(fill);
  return b;
}

// A workcell whose CNC set-up talks to the simulated machine, with teska.ini in
// a temporary folder.
class CncSetupTest : public ::testing::Test {
 protected:
  // m_folder is declared before m_ini, so the folder exists when the ini path is built from it;
  // reordering the members would break this.
  CncSetupTest() : m_ini(m_folder.Path() / "teska.ini") {
    // The workcell holds plain pointers to fixture members, which live as long as the workcell
    // itself.
    m_cell.Services().driver = &m_machine;
    m_cell.Services().ini = &m_ini;
  }
  // The temporary stream truncates the file and closes at the end of the statement, so the whole
  // text is on disk before the next set-up reads it.
  void WriteIni(const std::string& text) { std::ofstream(m_ini.Path()) << text; }
  // A failed install records a test failure and returns -1.
  int Install(std::int16_t kind) {
    int entry = -1;
    EXPECT_TRUE(m_cell.InstallDevice(kind, entry));
    return entry;
  }

  teska::testing::TempFolder m_folder;
  core::IniFile m_ini;
  SimulatedMachine m_machine;
  core::Workcell m_cell;
};

}  // namespace

// With no teska.ini at all, the mill gets zero calibration with the flag -1, then backlash 15 on
// each axis.
TEST_F(CncSetupTest, MillWithoutSettingsGetsMissingCalibrationFlagThenDefaultBacklash) {
  const int entry = Install(core::kind::kQuarnMill);
  EXPECT_EQ(m_machine.CallNames(), (std::vector<std::string>{"setcalib", "setbacklash"}));
  const auto* m = m_machine.Find(static_cast<std::int16_t>(entry));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->Calib, (SimulatedMachine::Calibration{0, 0, 0, -1}));
  EXPECT_EQ(m->Back, (SimulatedMachine::Backlash{15, 15, 15}));
}

TEST_F(CncSetupTest, MillCalibrationFlagIsSetWhenAnyOfTheThreeKeysIsMissing) {
  WriteIni("[QUARN MILL]\nCALX=100\nCALY=200\nBackX=3\nBackY=4\nBackZ=5\n");
  Install(core::kind::kQuarnMill);
  const auto* m = m_machine.Find(0);
  ASSERT_NE(m, nullptr);
  // CALZ is missing, so Z stays 0 and the flag is -1 even though X and Y were read.
  EXPECT_EQ(m->Calib, (SimulatedMachine::Calibration{100, 200, 0, -1}));
  EXPECT_EQ(m->Back, (SimulatedMachine::Backlash{3, 4, 5}));

  WriteIni("[QUARN MILL]\nCALX=100\nCALY=200\nCALZ=-300\n");
  // Clearing the log leaves only the calls made by the rerun of set-up on entry 0.
  m_machine.ClearCalls();
  m_cell.RunCncSetup(0);
  EXPECT_EQ(m_machine.CallNames(), (std::vector<std::string>{"setcalib", "setbacklash"}));
  // With all three keys present, CALZ=-300 is passed as given and the flag becomes 0.
  EXPECT_EQ(m_machine.Find(0)->Calib, (SimulatedMachine::Calibration{100, 200, -300, 0}));
}

TEST_F(CncSetupTest, LatheGetsDefaultToolOffsetsAndBacklashInOneRecord) {
  const int entry = Install(core::kind::kQuarnLathe);
  // A lathe gets one SetLatheCalib call and no separate backlash call.
  EXPECT_EQ(m_machine.CallNames(), (std::vector<std::string>{"SetLatheCalib"}));
  LatheRecord read;
  m_machine.ReadLatheCalib(static_cast<std::int16_t>(entry), read);
  const LatheRecord expected{{9303, 6059, 2212, 5467, 8064, 13165, 19892, 10533, 15, 15, 0, 0}};
  EXPECT_EQ(read, expected);
}

TEST_F(CncSetupTest, LatheReadsItsOwnSectionAndIgnoresBackY) {
  WriteIni("[QUARN LATHE]\nT1X=1\nT4Z=-4\nBackX=7\nBackY=99\nBackZ=8\n");
  Install(core::kind::kQuarnLathe);
  LatheRecord read;
  m_machine.ReadLatheCalib(0, read);
  // Against the default record: T1X=1 replaces the first value, T4Z=-4 the eighth, and BackX and
  // BackZ fill the ninth and tenth; BackY=99 appears nowhere.
  const LatheRecord expected{{1, 6059, 2212, 5467, 8064, 13165, 19892, -4, 7, 8, 0, 0}};
  EXPECT_EQ(read, expected);
}

TEST_F(CncSetupTest, EachMachineKeepsItsOwnRecordsByDeviceIndex) {
  const int mill = Install(core::kind::kQuarnMill);
  const int lathe = Install(core::kind::kQuarnLathe);
  ASSERT_NE(mill, lathe);
  // The mill makes calls 0 and 1 (setcalib, setbacklash), so the lathe's single call is at index
  // 2.
  EXPECT_EQ(m_machine.Calls()[0], (SimulatedMachine::Call{"setcalib", static_cast<std::int16_t>(mill)}));
  EXPECT_EQ(m_machine.Calls()[2],
            (SimulatedMachine::Call{"SetLatheCalib", static_cast<std::int16_t>(lathe)}));
  EXPECT_FALSE(m_machine.Find(static_cast<std::int16_t>(mill))->IsLathe);
  EXPECT_TRUE(m_machine.Find(static_cast<std::int16_t>(lathe))->IsLathe);
  LatheRecord millRecord;
  m_machine.ReadLatheCalib(static_cast<std::int16_t>(mill), millRecord);
  // A mill has no lathe record, so reading one gives a default-constructed record.
  EXPECT_EQ(millRecord, LatheRecord{});
}

TEST(SimulatedMachineTest, TransferKeepsBlocksInOrderAndAFirstBlockStartsAfresh) {
  SimulatedMachine machine;
  machine.setbuffer(1, Block(1), -1);
  machine.setbuffer(1, Block(2), 0);
  const auto* m = machine.Find(1);
  // Two 256-byte blocks, a first block and then a following one, give 512 bytes in the order they
  // were sent.
  ASSERT_EQ(m->Received.size(), 512u);
  EXPECT_EQ(m->Received[255], 1);
  EXPECT_EQ(m->Received[256], 2);
  EXPECT_EQ(m->BlocksReceived, 2);

  // TakeReceived takes bytes from the front: 300 of 512 leaves 212. A larger request returns only
  // what is left, and an unknown device returns nothing.
  const auto taken = machine.TakeReceived(1, 300);
  EXPECT_EQ(taken.size(), 300u);
  EXPECT_EQ(m->Received.size(), 212u);
  EXPECT_EQ(machine.TakeReceived(1, 1000).size(), 212u);
  EXPECT_TRUE(machine.TakeReceived(7, 10).empty());

  // A new first block starts the queue afresh, so the block count drops back to 1.
  machine.setbuffer(1, Block(3), -1);
  EXPECT_EQ(m->Received.size(), 256u);
  EXPECT_EQ(m->BlocksReceived, 1);
}

TEST(SimulatedMachineTest, FollowingBlockWithoutFirstBreaksTheTransferUntilTheNextFirst) {
  SimulatedMachine machine;
  // A following block with no first block before it sets TransferError and is dropped; a second
  // one is dropped as well, so two are refused.
  machine.setbuffer(2, Block(9), 0);
  const auto* m = machine.Find(2);
  EXPECT_TRUE(m->TransferError);
  EXPECT_TRUE(m->Received.empty());
  machine.setbuffer(2, Block(9), 0);
  EXPECT_TRUE(m->Received.empty());
  EXPECT_EQ(m->BlocksRefused, 2);

  // Only a first block clears the error and is queued.
  machine.setbuffer(2, Block(1), -1);
  EXPECT_FALSE(m->TransferError);
  EXPECT_EQ(m->Received.size(), 256u);
}

TEST(SimulatedMachineTest, EmergencyStopDiscardsQueuedBlocksAndRefusesNewOnesUntilCleared) {
  SimulatedMachine machine;
  machine.setbuffer(0, Block(1), -1);
  machine.setbuffer(3, Block(1), -1);
  // The stop empties the queue of every device, here 0 and 3.
  machine.setemerstop();
  EXPECT_TRUE(machine.EmergencyStopped());
  EXPECT_TRUE(machine.Find(0)->Received.empty());
  EXPECT_TRUE(machine.Find(3)->Received.empty());

  // While stopped, blocks are refused and counted but still appear in the call log.
  machine.setbuffer(0, Block(2), -1);
  EXPECT_TRUE(machine.Find(0)->Received.empty());
  EXPECT_EQ(machine.Find(0)->BlocksRefused, 1);

  machine.clearEmerstop();
  EXPECT_FALSE(machine.EmergencyStopped());
  // The interrupted transfer does not resume: it needs a new first block.
  machine.setbuffer(0, Block(2), 0);
  EXPECT_TRUE(machine.Find(0)->TransferError);
  machine.setbuffer(0, Block(2), -1);
  EXPECT_EQ(machine.Find(0)->Received.size(), 256u);
  EXPECT_EQ(machine.CallNames().front(), "setbuffer");
  // The call log reads setbuffer, setbuffer, setemerstop, the refused setbuffer, then
  // clearEmerstop; calls that name no device carry -1.
  EXPECT_EQ(machine.Calls()[2], (SimulatedMachine::Call{"setemerstop", -1}));
  EXPECT_EQ(machine.Calls()[4], (SimulatedMachine::Call{"clearEmerstop", -1}));
}

TEST(SimulatedMachineTest, IdentityNamesTheMachineAndCarriesAChecksumOfItsText) {
  SimulatedMachine machine;
  machine.SetLatheCalib(4, LatheRecord{});
  core::CncIdentity id;
  machine.readId(4, id);
  EXPECT_EQ(std::string(id.EpromVersion.begin(), id.EpromVersion.end()), "2.10");
  const std::string description(id.Description.begin(), id.Description.end());
  // rfind with position 0 only matches at the start, so this checks that the description begins
  // with this text.
  EXPECT_EQ(description.rfind("Simulated Quarn Lathe controller, device 4", 0), 0u);
  EXPECT_EQ(description.size(), 56u);
  // The checksum is the byte sum of Description and then EpromVersion, cut to 16 bits by the cast.
  std::uint32_t sum = 0;
  for (const char c : id.Description) sum += static_cast<std::uint8_t>(c);
  for (const char c : id.EpromVersion) sum += static_cast<std::uint8_t>(c);
  EXPECT_EQ(id.Checksum, static_cast<std::uint16_t>(sum));
}

namespace {

using hardware::RobotStatus;
namespace st = hardware::status;
namespace flag = hardware::cncflag;

// A set-up machine at device 1 (a lathe when asked) being sent a program:
// the first 256 bytes as the first block, the rest as following blocks, the
// last one padded with zeros.
class MachineRunTest : public ::testing::Test {
 protected:
  // This takes a bool, so it does not override the fixture's own SetUp; each test calls it
  // directly. Calling it again sets device 1 up afresh.
  void SetUp(bool lathe) {
    if (lathe) {
      m_machine.SetLatheCalib(1, LatheRecord{});
    } else {
      m_machine.setcalib(1, 0, 0, 0, 0);
    }
  }
  // Sends the first block; the following ones go out, as the program window
  // sends them, when a poll asks for more (at most `blocks` in all).
  void Send(const std::vector<std::uint8_t>& program, std::size_t blocks = 99) {
    // The sent-block counter restarts, so the next call to SendNext sends offset 0 with the
    // first-block flag.
    m_program = program;
    m_sent = 0;
    m_blocks = blocks;
    SendNext();
  }
  void SendNext() {
    // For example, a 1363-byte program gives offsets 0, 256, … 1280, so six blocks. Sending stops
    // at the program's end or at the block limit, whichever comes first.
    const std::size_t at = m_sent * core::kTransferBlockSize;
    if (at >= m_program.size() || m_sent >= m_blocks) return;
    // The block is zero-initialised, so a short last block is padded with zeros.
    std::array<std::uint8_t, core::kTransferBlockSize> block{};
    std::copy(m_program.begin() + static_cast<std::ptrdiff_t>(at),
              m_program.begin() + static_cast<std::ptrdiff_t>(std::min(m_program.size(), at + block.size())),
              block.begin());
    m_machine.setbuffer(1, block, m_sent == 0 ? -1 : 0);
    ++m_sent;
  }
  RobotStatus Poll() {
    RobotStatus s{};
    EXPECT_TRUE(m_machine.ReadMachineStatus(1, s));
    // Polling is what moves the transfer on: a following block goes out only when the status asks
    // for more data.
    if (s[st::kMoreData] != 0) SendNext();
    return s;
  }
  // Polls until the machine stops executing (at most 1000 polls); the block
  // numbers it reported on the way, each once.
  std::vector<int> RunToStop() {
    std::vector<int> blocks;
    for (int i = 0; i < 1000; ++i) {
      const RobotStatus s = Poll();
      // The loop stops on the first poll that no longer shows the executing flag, so that poll's
      // block number is not recorded.
      if ((s[st::kFlags] & flag::kExecuting) == 0) break;
      if (blocks.empty() || blocks.back() != s[st::kCncBlock]) blocks.push_back(s[st::kCncBlock]);
    }
    return blocks;
  }
  // There is no null check, so SetUp must already have created device 1.
  const SimulatedMachine::Machine& Sim() { return *m_machine.Find(1); }

  SimulatedMachine m_machine;
  std::vector<std::uint8_t> m_program;
  std::size_t m_sent = 0;
  std::size_t m_blocks = 0;
};

// A mill program of n blocks, each moving +8 X and +8 Y counts in k chunks.
std::vector<std::uint8_t> MillProgram(int n, int k) {
  std::vector<std::uint8_t> p = {192, 134};
  for (int b = 1; b <= n; ++b) {
    p.insert(p.end(), {224, 16, static_cast<std::uint8_t>(b), 0});
    for (int c = 0; c < k; ++c) p.insert(p.end(), {0, 255, 255});
  }
  p.push_back(255);
  return p;
}

}  // namespace

TEST_F(MachineRunTest, RunsTheProgramBlockByBlockAndStopsAtItsEndByte) {
  SetUp(false);
  // Long enough for several following blocks; a short block (one chunk) is
  // still reported on its own poll.
  std::vector<std::uint8_t> program = MillProgram(40, 10);
  Send(program);
  RobotStatus s = Poll();
  EXPECT_EQ(s[st::kFlags], flag::kPowerOn | flag::kExecuting);
  // The first poll already reports block 1, so RunToStop may report it again; a leading 1 from
  // RunToStop is dropped below.
  EXPECT_EQ(s[st::kCncBlock], 1);
  EXPECT_EQ(s[st::kMoreData], 1);
  std::vector<int> expected(40);
  std::iota(expected.begin(), expected.end(), 1);
  std::vector<int> seen = {1};
  const std::vector<int> rest = RunToStop();
  seen.insert(seen.end(), rest.begin() + (rest.front() == 1 ? 1 : 0), rest.end());
  EXPECT_EQ(seen, expected);
  s = Poll();
  EXPECT_EQ(s[st::kFlags], flag::kPowerOn);
  EXPECT_EQ(s[st::kMoreData], 0);
  EXPECT_EQ(s[st::kCncBlock], 40);
  // Forty blocks of ten chunks of +8 counts each give 3200 on both X and Y.
  EXPECT_EQ(s[st::kCncX], 40 * 10 * 8);
  EXPECT_EQ(s[st::kCncY], 40 * 10 * 8);
  EXPECT_EQ(s[st::kCncZ], 0);
  EXPECT_FALSE(Sim().Fault);
  // 1363 bytes need (1363 + 255) / 256 = 6 blocks, so every block was sent.
  EXPECT_EQ(m_sent, (program.size() + 255) / 256);
  // The padding after the end byte was never taken as program.
  EXPECT_TRUE(Sim().Received.empty());
  // The decoder took exactly 1363 bytes, up to and including the end byte, and none of the padding
  // in the last block.
  EXPECT_EQ(Sim().Decoder->Taken(), program.size());
}

TEST_F(MachineRunTest, AStreamThatDoesNotDecodeStopsTheMachineUntilANewProgram) {
  struct Case {
    const char* Name;
    std::vector<std::uint8_t> Program;
    std::size_t Blocks;
  };
  std::vector<std::uint8_t> cutShort = MillProgram(40, 10);
  const std::vector<Case> cases = {
      {"garbage", std::vector<std::uint8_t>(2000, 1), 99},
      {"unknown byte mid-program",
       [] {
         auto p = MillProgram(3, 2);
         // This overwrites byte 20 of the 33-byte, three-block program.
         p[20] = 7;
         return p;
       }(),
       99},
      {"zero block", std::vector<std::uint8_t>(256, 0), 99},
      // The transfer stops after its second block: the program never gets to
      // its end byte.
      {"transfer broken off", cutShort, 2},
  };
  // The same fixture serves every case: SetUp and Send reset device 1 and the counters, and each
  // case ends with a program that runs cleanly.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    SetUp(false);
    Send(c.Program, c.Blocks);
    RunToStop();
    EXPECT_TRUE(Sim().Fault);
    EXPECT_FALSE(Sim().FaultText.empty());
    // Stays stopped: polls, and blocks that follow, start nothing.
    std::array<std::uint8_t, core::kTransferBlockSize> more{};
    // The first 13 of the 17 bytes of a two-block program are sent as a following block, which the
    // faulted machine must not queue.
    std::copy_n(MillProgram(2, 1).begin(), 13, more.begin());
    m_machine.setbuffer(1, more, 0);
    for (int i = 0; i < 5; ++i) {
      const RobotStatus s = Poll();
      EXPECT_EQ(s[st::kFlags], flag::kPowerOn | flag::kAborted);
      EXPECT_EQ(s[st::kMoreData], 0);
    }
    EXPECT_TRUE(Sim().Received.empty());
    // A new program runs again.
    Send(MillProgram(2, 1));
    RunToStop();
    EXPECT_FALSE(Sim().Fault);
    EXPECT_EQ(Poll()[st::kFlags], flag::kPowerOn);
  }
}

TEST_F(MachineRunTest, ALatheReadsItsOwnLayoutAndReportsXAndZ) {
  SetUp(true);
  // Rapid +(100, 50), tool change, X feed -10, threading pass +Z 200.
  Send({192, 224, 16, 1, 0,   131, 16, 100, 0,   50, 0,   224, 16, 2,
        0,   224, 11, 3, 128, 65,  10, 0,   131, 67, 200, 0,   255});
  // The lathe ends at X 100 − 10 = 90 and Z 50 + 200 = 250, with Y left at 0.
  EXPECT_EQ(RunToStop(), (std::vector<int>{1, 2}));
  const RobotStatus s = Poll();
  EXPECT_FALSE(Sim().Fault) << Sim().FaultText;
  EXPECT_EQ(s[st::kCncX], 90);
  EXPECT_EQ(s[st::kCncY], 0);
  EXPECT_EQ(s[st::kCncZ], 250);
  // The same bytes are not a mill program (its rapid has three words).
  SetUp(false);
  Send({192, 131, 16, 100, 0, 50, 0, 255});
  RunToStop();
  EXPECT_TRUE(Sim().Fault);
}
