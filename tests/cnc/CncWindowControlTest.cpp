// The CNC window facing its machine in the assembled program: the 500 ms tick
// against the simulated mill behind the I/O layer (caption, following the
// executing block, streaming and its closing, the aborted message), and Run ›
// Start with its checks.
#include "cnc/CncWindowControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "cnc/CncProgramEditor.h"
#include "core/BinaryIo.h"
#include "core/DeviceKinds.h"
#include "session/SessionFixture.h"

using namespace teska;
using cnc::CncWindowControl;

namespace {

class CncWindowControlTest : public teska::testing::SessionTest {
 protected:
  void StartMill() {
    Start("1:Corvin");
    m_mill = Install(core::kind::kQuarnMill, 2);
  }
  int Slot() const { return m_session->Cell().Devices.at(static_cast<std::size_t>(m_mill)).TableIndex; }
  CncWindowControl& Control() { return *m_session->CncControl(Slot()); }
  cnc::CncProgramEditor& Window() {
    return dynamic_cast<cnc::CncProgramEditor&>(*Cell().CncWindows.at(static_cast<std::size_t>(Slot())));
  }
  hardware::SimulatedMachine& Machine() { return m_session->Hardware().Machines(); }
  const hardware::SimulatedMachine::Machine& Sim() {
    return *Machine().Find(static_cast<std::int16_t>(m_mill));
  }
  std::int16_t TransferFile() { return Cell().Devices.at(static_cast<std::size_t>(m_mill)).TransferFile; }
  int Blocks() {
    const auto names = Machine().CallNames();
    return static_cast<int>(std::count(names.begin(), names.end(), "setbuffer"));
  }
  // A compiled program of the given number of blocks, each a block marker and
  // k interpolation chunks, in the bytes both the mill and the lathe read.
  static core::Bytes Program(int blocks, int k) {
    core::Bytes bytes = {192};
    for (int b = 1; b <= blocks; ++b) {
      bytes.insert(bytes.end(),
                   {224, 16, static_cast<std::uint8_t>(b & 0xFF), static_cast<std::uint8_t>(b >> 8)});
      for (int c = 0; c < k; ++c) bytes.insert(bytes.end(), {0, 255, 128});
    }
    bytes.push_back(255);
    return bytes;
  }
  // A compiled-program file holding Program(blocks, k).
  std::filesystem::path ProgramFile(int blocks, int k) {
    const core::Bytes bytes = Program(blocks, k);
    const auto path = m_folder.Path() / "stream.bin";
    core::WriteFileAtomically(path, bytes);
    return path;
  }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) Control().Tick();
  }
  // The mill's program file with compiled programs appended, their offsets in
  // the cache words (run first, then draw).
  void WriteProgramFile(const std::string& name, const core::Bytes& run, const core::Bytes& draw) {
    core::BinaryWriter w;
    w.WriteBytes(reinterpret_cast<const std::uint8_t*>("NCM"), 3);
    w.WriteInt16(core::kFileVersion);
    Window().SaveSection(w);
    core::Bytes data = w.Data();
    const auto put = [&](std::size_t at, std::uint32_t v) {
      for (std::size_t i = 0; i < 4; ++i) data[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    if (!run.empty()) {
      put(5, static_cast<std::uint32_t>(data.size()));
      data.insert(data.end(), run.begin(), run.end());
    }
    if (!draw.empty()) {
      put(9, static_cast<std::uint32_t>(data.size()));
      data.insert(data.end(), draw.begin(), draw.end());
    }
    const auto path = m_folder.Path() / name;
    core::WriteFileAtomically(path, data);
    Cell().CncMachines.at(static_cast<std::size_t>(Slot())).FileName = path.string();
  }

  int m_mill = 0;
};

TEST(CncStateText, EachConnectionStateHasItsText) {
  EXPECT_EQ(cnc::StateText(0), " (NOT-CONNECTED)");
  EXPECT_EQ(cnc::StateText(1), " (ONLINE)");
  EXPECT_EQ(cnc::StateText(2), " (OFFLINE)");
  EXPECT_EQ(cnc::StateText(5), "??5 ??");
}

TEST_F(CncWindowControlTest, CaptionShowsStateAndPathBracketedWhenModified) {
  StartMill();
  Cell().CncMachines.at(static_cast<std::size_t>(Slot())).FileName = "/p/part.ncm";
  int changes = 0;
  Control().CaptionChanged = [&] { ++changes; };
  Control().Tick();
  EXPECT_EQ(Window().Caption, "QUARN MILL (ONLINE) /p/part.ncm");
  Control().Tick();
  EXPECT_EQ(changes, 1);  // set only when it changes

  Window().EnterCell(1, 2, "1");
  Control().Tick();
  EXPECT_EQ(Window().Caption, "QUARN MILL (ONLINE) [/p/part.ncm]");

  Control().ToggleOnline();
  Control().Tick();
  EXPECT_EQ(Window().Caption, "QUARN MILL (OFFLINE) [/p/part.ncm]");
  EXPECT_EQ(Control().Connection(), hardware::connection::kOffline);
  Control().ToggleOnline();
  Control().Tick();
  EXPECT_EQ(Control().Connection(), hardware::connection::kOnline);

  // The machine stops answering.
  m_session->Io().BindChannel(static_cast<std::int16_t>(m_mill), core::kind::kFree, 2);
  Control().Tick();
  EXPECT_EQ(Window().Caption, "QUARN MILL (NOT-CONNECTED) [/p/part.ncm]");
  // Not connected: the toggle does nothing.
  const auto record = m_session->Io().ChannelAt(m_mill).Record;
  Control().ToggleOnline();
  EXPECT_EQ(m_session->Io().ChannelAt(m_mill).Record, record);
}

TEST_F(CncWindowControlTest, WithoutModulesTheMachineReadsNotConnected) {
  Start("", hardware::UsbBackend::Absent);
  m_mill = Install(core::kind::kQuarnMill, 2);
  Control().Tick();
  EXPECT_EQ(Window().Caption, "QUARN MILL (NOT-CONNECTED) ");
}

TEST_F(CncWindowControlTest, GridFollowsTheExecutingBlockAndStreamsTheWholeFile) {
  StartMill();
  for (int i = 0; i < 39; ++i) Window().InsertAfterCurrent();
  // 36 blocks of 28 bytes: four transfer blocks, the last one padded; each
  // tick's poll reaches the next block.
  ASSERT_TRUE(Control().BeginTransfer(ProgramFile(36, 8), 0));
  EXPECT_EQ(Blocks(), 1);
  EXPECT_NE(TransferFile(), 0);
  int gridChanges = 0;
  Control().GridChanged = [&] { ++gridChanges; };
  for (int tick = 1; tick <= 3; ++tick) {
    Control().Tick();
    EXPECT_EQ(Window().CurrentRow(), tick);
    EXPECT_TRUE(Control().WholeRowHighlight());
    EXPECT_NE(Window().Caption.find(" (ONLINE) - Executing "), std::string::npos) << Window().Caption;
  }
  EXPECT_EQ(gridChanges, 3);
  // The machine asks again once its queue runs low; every block goes out, the
  // last one padded, and the file is closed once its end has been sent.
  for (int i = 0; i < 20 && Blocks() < 4; ++i) Control().Tick();
  EXPECT_EQ(Blocks(), 4);
  EXPECT_NE(TransferFile(), 0);
  Control().Tick();
  EXPECT_EQ(TransferFile(), 0);
  EXPECT_FALSE(Control().Transferring());
  EXPECT_EQ(Blocks(), 4);
  // Ran to its end: single cells again, no aborted message.
  for (int i = 0; i < 100 && Sim().Executing; ++i) Control().Tick();
  Control().Tick();
  EXPECT_FALSE(Control().WholeRowHighlight());
  EXPECT_TRUE(m_prompts.Done());
}

TEST(CncTransferFile, TheProgramIsHeldFromItsOffsetToItsOwnEndByteAndTheLastBlockIsPaddedWithZeros) {
  teska::testing::TempFolder folder;
  // Ten bytes before the program, 70 block markers, the end byte, then bytes
  // that are not the program's (another copy, stale bytes).
  core::Bytes bytes(10, 7);
  bytes.push_back(192);
  for (int n = 1; n <= 70; ++n) bytes.insert(bytes.end(), {224, 16, static_cast<std::uint8_t>(n), 0});
  bytes.push_back(255);
  bytes.insert(bytes.end(), 100, 7);
  const auto path = folder.Path() / "f.bin";
  core::WriteFileAtomically(path, bytes);
  auto file = cnc::CncTransferFile::Open(path, 10, false);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->Size(), 282U);
  // The file changes under the transfer: the machine still gets what was read.
  core::WriteFileAtomically(path, core::Bytes(600, 0));
  const auto head = file->NextBlock();
  ASSERT_TRUE(head);
  EXPECT_EQ((*head)[0], 192);
  const auto last = file->NextBlock();
  ASSERT_TRUE(last);
  EXPECT_TRUE(file->AtEnd());
  EXPECT_FALSE(file->NextBlock());
  EXPECT_EQ((*last)[25], 255);
  EXPECT_EQ((*last)[26], 0);
  EXPECT_EQ((*last)[255], 0);

  // Nothing that is not a whole program of the machine's kind is opened.
  core::WriteFileAtomically(path, bytes);
  const struct {
    std::uint64_t Offset;
    bool Lathe;
  } refused[] = {{0, false}, {9, false}, {static_cast<std::uint64_t>(bytes.size()), false}};
  for (const auto& r : refused) EXPECT_FALSE(cnc::CncTransferFile::Open(path, r.Offset, r.Lathe)) << r.Offset;
  core::Bytes cut(bytes.begin(), bytes.begin() + 200);  // no end byte
  core::WriteFileAtomically(path, cut);
  EXPECT_FALSE(cnc::CncTransferFile::Open(path, 10, false));
  EXPECT_FALSE(cnc::CncTransferFile::Open(folder.Path() / "missing.bin", 0, false));
}

TEST_F(CncWindowControlTest, AbortedProgramIsReportedOnceAndItsIdleTransferClosesAfterTenTicks) {
  StartMill();
  ASSERT_TRUE(Control().BeginTransfer(ProgramFile(100, 50), 0));
  Control().Tick();
  ASSERT_TRUE(Sim().Executing);
  m_session->Io().SendCncCommand(static_cast<std::int16_t>(m_mill), 80, 4);
  m_prompts.Expect("Quarn Mill program has been aborted");
  const int sent = Blocks();
  for (int idle = 1; idle < CncWindowControl::kIdleTicks; ++idle) {
    Control().Tick();
    ASSERT_NE(TransferFile(), 0) << idle;
  }
  Control().Tick();
  EXPECT_EQ(TransferFile(), 0);
  // The machine asked for nothing while it was idle, and got nothing.
  EXPECT_EQ(Blocks(), sent);
  Ticks(5);
  EXPECT_TRUE(m_prompts.Done());
}

TEST_F(CncWindowControlTest, MachineLeavingOnlineMidStreamClosesTheTransferAtTheNextTick) {
  const std::vector<std::pair<const char*, std::function<void()>>> drops = {
      {"offline", [this] { Control().ToggleOnline(); }},
      {"unconnected",
       [this] { m_session->Io().BindChannel(static_cast<std::int16_t>(m_mill), core::kind::kFree, 2); }},
  };
  for (const auto& [name, drop] : drops) {
    SCOPED_TRACE(name);
    StartMill();
    ASSERT_TRUE(Control().BeginTransfer(ProgramFile(100, 50), 0));
    Control().Tick();
    drop();
    const int sent = Blocks();
    Ticks(3);
    EXPECT_EQ(TransferFile(), 0);
    EXPECT_EQ(Blocks(), sent);
  }
}

TEST_F(CncWindowControlTest, AFileThatChangesUnderTheTransferDoesNotChangeWhatTheMachineGets) {
  StartMill();
  const auto path = ProgramFile(100, 50);
  const core::Bytes program = Program(100, 50);
  ASSERT_TRUE(Control().BeginTransfer(path, 0));
  // Cut short and then overwritten while the machine is fed: it still gets
  // the program as it was at the start, every block of it, and runs it whole.
  std::filesystem::resize_file(path, 300);
  core::WriteFileAtomically(path, core::Bytes(400, 7));
  for (int i = 0; i < 5000 && (Control().Transferring() || Sim().Executing); ++i) Control().Tick();
  EXPECT_EQ(Blocks(), static_cast<int>((program.size() + 255) / 256));
  EXPECT_FALSE(Sim().Executing);
  EXPECT_FALSE(Sim().Fault) << Sim().FaultText;
  EXPECT_EQ(Sim().BlockNumber, 100);
}

TEST_F(CncWindowControlTest, StoppingAllDevicesEndsTheTransfer) {
  StartMill();
  ASSERT_TRUE(Control().BeginTransfer(ProgramFile(100, 50), 0));
  Control().Tick();
  m_session->Io().StopDevices(false);
  m_prompts.Expect("Quarn Mill program has been aborted");
  EXPECT_EQ(TransferFile(), 0);
  const int sent = Blocks();
  Ticks(3);
  EXPECT_EQ(Blocks(), sent);
  EXPECT_FALSE(Control().Transferring());
  EXPECT_TRUE(m_prompts.Done());
}

TEST_F(CncWindowControlTest, APausedLatheRaisesThePausePromptUntilItContinues) {
  Start("1:Corvin");
  m_mill = Install(core::kind::kQuarnLathe, 3);
  auto& prompts = m_session->HeadlessMachinePrompts();
  const auto d = static_cast<std::int16_t>(m_mill);
  ASSERT_TRUE(Control().BeginTransfer(ProgramFile(100, 50), 0));
  m_session->Io().SendCncCommand(d, 80, 6);
  Ticks(2);
  EXPECT_TRUE(prompts.IsOpen(cnc::CncPromptKind::Pause, d));
  ASSERT_EQ(prompts.Opened().size(), 1u);
  EXPECT_EQ(prompts.Opened()[0].Caption, Cell().Devices[static_cast<std::size_t>(d)].Name + " IS PAUSED");
  m_session->Io().SendCncCommand(d, 80, 8);
  Control().Tick();
  EXPECT_FALSE(prompts.IsOpen(cnc::CncPromptKind::Pause, d));
  // The simulated machines have their power on and their doors shut.
  EXPECT_EQ(prompts.Opened().size(), 1u);
}

TEST_F(CncWindowControlTest, StartOnANotConnectedMachineOpensTheSimulation) {
  Start("", hardware::UsbBackend::Absent);
  m_mill = Install(core::kind::kQuarnMill, 2);
  WriteProgramFile("part.ncm", {192, 255}, {});
  EXPECT_EQ(Control().Start(false), CncWindowControl::StartOutcome::Simulation);
  EXPECT_EQ(m_session->CncHooks().SimulationsAsked, std::vector<int>{Slot()});
  EXPECT_TRUE(m_session->CncHooks().ControlPanelsAsked.empty());
}

TEST_F(CncWindowControlTest, StartSavesAModifiedProgramFirstAndStopsWhenTheSaveIsCancelled) {
  StartMill();
  Window().EnterCell(1, 2, "1");
  // No file yet: the save dialog, cancelled, ends it.
  m_prompts.ExpectInput("Save Quarn Mill File", std::nullopt);
  EXPECT_EQ(Control().Start(false), CncWindowControl::StartOutcome::NotSaved);
  EXPECT_TRUE(m_session->CncHooks().SimulationsAsked.empty());
  EXPECT_EQ(Blocks(), 0);
  EXPECT_TRUE(Window().Modified());

  // Chosen: saved, then compiled and sent.
  const auto path = (m_folder.Path() / "new.ncm").string();
  m_prompts.ExpectInput("Save Quarn Mill File", path);
  EXPECT_EQ(Control().Start(false), CncWindowControl::StartOutcome::Sent);
  EXPECT_FALSE(Window().Modified());
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(Blocks(), 1);
  EXPECT_TRUE(m_prompts.Done());
}

TEST_F(CncWindowControlTest, StartSendsTheCompiledCopyAndRefusesWhileExecuting) {
  StartMill();
  const core::Bytes run = {192, 224, 16, 1, 0, 255};
  const core::Bytes draw = {192, 136, 2, 255};
  WriteProgramFile("part.ncm", run, draw);
  Control().Tick();
  ASSERT_EQ(Control().Start(true), CncWindowControl::StartOutcome::Sent);
  EXPECT_EQ(m_session->CncHooks().ControlPanelsAsked, std::vector<int>{Slot()});
  // The draw program went out as the first block, zero-padded.
  auto received = Machine().TakeReceived(static_cast<std::int16_t>(m_mill), 256);
  ASSERT_EQ(received.size(), 256u);
  EXPECT_TRUE(std::equal(draw.begin(), draw.end(), received.begin()));
  EXPECT_EQ(received[draw.size()], 0);

  ASSERT_EQ(Control().Start(false), CncWindowControl::StartOutcome::Sent);
  received = Machine().TakeReceived(static_cast<std::int16_t>(m_mill), 256);
  EXPECT_TRUE(std::equal(run.begin(), run.end(), received.begin()));

  // Running now (a first block starts the simulated program): refused.
  WriteProgramFile("part.ncm", Program(100, 50), {});
  ASSERT_EQ(Control().Start(false), CncWindowControl::StartOutcome::Sent);
  m_prompts.Expect("QUARN MILL is already Executing");
  EXPECT_EQ(Control().Start(false), CncWindowControl::StartOutcome::AlreadyExecuting);
  EXPECT_TRUE(m_prompts.Done());
}

TEST_F(CncWindowControlTest, ANotValidProgramFileIsReportedAndNotSent) {
  StartMill();
  const auto path = m_folder.Path() / "bad.ncm";
  core::WriteFileAtomically(path, core::Bytes{'N', 'C', 'L', 0x1F, 0x13, 0, 0, 0, 0, 0, 0, 0, 0});
  Cell().CncMachines.at(static_cast<std::size_t>(Slot())).FileName = path.string();
  m_prompts.Expect("File " + path.string() + " not valid");
  EXPECT_EQ(Control().Start(false), CncWindowControl::StartOutcome::SendFailed);
  EXPECT_EQ(Blocks(), 0);
  EXPECT_TRUE(m_prompts.Done());
}

TEST_F(CncWindowControlTest, TheSessionTicksCncWindowsOnItsClock) {
  StartMill();
  m_session->TickDeviceWindows();
  EXPECT_EQ(Control().Ticks(), 1);
  m_session->TickCncWindows();
  EXPECT_EQ(Control().Ticks(), 1);
  m_clock.Advance(0.6);
  for (int i = 0; i < 60; ++i) m_session->TickCncWindows();  // the run clock steps 10 ms a reading
  EXPECT_GE(Control().Ticks(), 2);
  Control().DrivenByView = true;
  const int ticks = Control().Ticks();
  for (int i = 0; i < 200; ++i) m_session->TickCncWindows();
  EXPECT_EQ(Control().Ticks(), ticks);
  EXPECT_EQ(Window().Caption, "QUARN MILL (ONLINE) ");
}

}  // namespace
