/*
 * Checks the CNC program editor's reading and writing of its file section. Section lays out the
 * bytes: two cache words, the pens, seven settings words, then blocks that end either in a comment
 * or, in the old layout, four ignored bytes. The fixture runs editor commands with the workcell's
 * File pointing at a reader or writer, and the tests compare what Load, LoadOld, DummyLoad and
 * save do against those bytes. Damaged or cut sections must throw FileFormatError and leave the
 * program and current row as they were. Further tests cover a new window's program per machine,
 * how current settings map per machine, the shared transfer area and the fuzz seeds.
 */
#include "cnc/CncProgramEditor.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cnc/CncSection.h"
#include "cnc/CncTransferArea.h"
#include "core/Errors.h"
#include "core/Workcell.h"
#include "support/FuzzSeeds.h"
#include "support/SectionBytes.h"

using namespace teska;
using namespace teska::cnc;
using teska::testing::Cut;
using teska::testing::SectionBytes;

namespace teska::cnc {
// Readable failure output.
void PrintTo(const CncBlock& b, std::ostream* os) {
  *os << "{G" << b.G << " X" << b.X << " Y" << b.Y << " Z" << b.Z << " I" << b.I << " J" << b.J << " K" << b.K
      << " F" << b.F << " S" << b.S << " T" << b.T << " D" << b.D << " M" << b.M << " scale " << b.UnitScale
      << " pen " << b.PenIndex << " comment " << b.CommentIndex << "}";
}
}  // namespace teska::cnc

namespace {

// The colours Load gives pens, named as the tests compare them.
constexpr std::int32_t kBlack = 0x000000, kRed = 0x0000FF, kGreen = 0x00FF00, kYellow = 0x00FFFF;

// Height through Speed and Used are written as 16-bit words, Colour as a 32-bit word, in this
// order.
struct PenBytes {
  int Height, Depth, ToolSize, Feed, Speed;
  std::int32_t Colour;
  int Used;
};

// The twelve codes are written as 16-bit words, followed by Scale as a float and Pen as a 16-bit
// word.
struct BlockBytes {
  std::array<int, 12> Codes;  // G X Y Z I J K F S T D M
  float Scale;
  int Pen;
  std::string Comment;  // code-page bytes; current layout only
};

// A section from its layout; old = the 34-byte blocks without comments.
core::Bytes Section(const std::vector<PenBytes>& pens, const std::array<int, 7>& settings,
                    const std::vector<BlockBytes>& blocks, bool old = false, std::int32_t cache1 = 0,
                    std::int32_t cache2 = 0) {
  SectionBytes b;
  // Order of the section: the two cache words, the pen count, the pens, seven settings words, the
  // block count, then the blocks.
  b.I32(cache1).I32(cache2).I32(static_cast<std::int32_t>(pens.size()));
  for (const PenBytes& p : pens)
    b.I16(p.Height).I16(p.Depth).I16(p.ToolSize).I16(p.Feed).I16(p.Speed).I32(p.Colour).I16(p.Used);
  for (const int w : settings) b.I16(w);
  b.I32(static_cast<std::int32_t>(blocks.size()));
  for (const BlockBytes& k : blocks) {
    for (const int c : k.Codes) b.I16(c);
    b.F32(k.Scale).I16(k.Pen);
    if (old) {
      // These bytes are not a valid comment, so a reader that took them for one would lose its
      // place.
      b.Raw("\x11\x22\x33\x44");  // the four bytes the old layout ignores
    } else {
      b.Text(k.Comment);
    }
  }
  return b.Data();
}

// The negative last word checks that settings keep their sign.
const std::array<int, 7> kMillSettings = {0, 1, 20000, 10000, 0, 12345, -5};

// A rapid to the start in inches with a comment, a G70 without one, a cut with
// every code and extreme values, and a comment in the code page.
std::vector<BlockBytes> SampleBlocks() {
  // Covers the extremes of a 16-bit code, a pen index past any table and a code-page byte in a
  // comment, which reads back as U+00E9.
  return {
      {{0, 100, 200, -2, -1, -1, -1, 6, 8, 133, 1, 3}, kMillimetreScale, -1, "Roughing"},
      {{70, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}, kInchScale, 0, ""},
      {{2, 32767, -32768, -300, 50, -50, 7, 9, 0, 1066, 0, 2}, kInchScale, 3, ""},
      {{5, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}, kInchScale, 12, "Fin\xE9"},
  };
}

class CncProgramEditorTest : public ::testing::Test {
 protected:
  // The mill is installed at construction so Editor works in every test; each later Install moves
  // m_slot to the newest device.
  CncProgramEditorTest() : m_cell({}, Factory()) { Install(core::kind::kQuarnMill); }

  static core::WindowFactory Factory() {
    core::WindowFactory factory;
    RegisterWindows(factory);
    return factory;
  }
  void Install(std::int16_t kind) {
    int entry = -1;
    ASSERT_TRUE(m_cell.InstallDevice(kind, entry));
    m_slot = static_cast<std::size_t>(m_cell.Devices[static_cast<std::size_t>(entry)].TableIndex);
  }
  // The reference dynamic_cast throws std::bad_cast if the slot's window is not a program editor.
  CncProgramEditor& Editor() { return dynamic_cast<CncProgramEditor&>(*m_cell.CncWindows.at(m_slot)); }

  // Runs a reading command as the file loaders do; returns where reading stopped.
  std::size_t Run(std::string_view command, const core::Bytes& data,
                  std::int16_t version = core::kFileVersion) {
    core::BinaryReader in(data, "test.ncm");
    m_cell.File = {&in, nullptr, "test.ncm", version};
    // Clears File when Run ends, even when the command throws, so a failing case never leaves the
    // workcell pointing at a reader that is gone.
    struct Reset {
      core::Workcell& Cell;
      ~Reset() { Cell.File = {}; }
    } reset{m_cell};
    Editor().RunCommand(command);
    // Where reading stopped, so tests can require that bytes after the section stay unread.
    return in.Offset();
  }
  core::Bytes Save() {
    core::BinaryWriter out;
    m_cell.File = {nullptr, &out, "test.ncm", core::kFileVersion};
    Editor().RunCommand("save");
    m_cell.File = {};
    return out.Take();
  }

  core::Workcell m_cell;
  std::size_t m_slot = 0;
};

}  // namespace

TEST_F(CncProgramEditorTest, LoadReadsTheBlocksAndResetsPenColoursAndDepths) {
  const std::vector<PenBytes> stored = {
      {10, 400, 133, 5, 7, 0x123456, -1}, {0, 800, 266, 2, 3, 0x654321, 0}, {9999, -1, 1333, 9, 9, 0, -1}};
  // Cache words 0x1234 and -1 are given so the save below can show they are written as zero.
  const core::Bytes data = Section(stored, kMillSettings, SampleBlocks(), false, 0x1234, -1);
  // Bytes after the section belong to the next section and must stay unread.
  EXPECT_EQ(Run("LOAD", SectionBytes().Append(data).I32(-1).Data()), data.size());

  const CncProgramEditor& editor = Editor();
  const CncProgram& program = editor.Program();
  ASSERT_EQ(program.Pens.size(), 3u);
  EXPECT_EQ(program.Pens[0], (CncPen{10, -1, 133, 5, 7, kBlack, -1}));
  EXPECT_EQ(program.Pens[1], (CncPen{0, -1, 266, 2, 3, kRed, 0}));
  EXPECT_EQ(program.Pens[2], (CncPen{9999, -1, 1333, 9, 9, kGreen, -1}));
  EXPECT_EQ(program.Settings, (CncSettings{0, 1, 20000, 10000, 0, 12345, -5}));

  ASSERT_EQ(editor.RowCount(), 4);
  // Rows count from 1; the block with "Roughing" gets comment index 1, while blocks without a
  // comment get 0.
  EXPECT_EQ(editor.Block(1),
            (CncBlock{0, 100, 200, -2, -1, -1, -1, 6, 8, 133, 1, 3, kMillimetreScale, -1, 1, 0}));
  EXPECT_EQ(editor.Block(3),
            (CncBlock{2, 32767, -32768, -300, 50, -50, 7, 9, 0, 1066, 0, 2, kInchScale, 3, 0, 0}));
  EXPECT_EQ(editor.Block(4).PenIndex, 12) << "a pen index past the table is kept";
  // Comments come back as a compact list in row order.
  EXPECT_EQ(program.Comments, (std::vector<std::string>{"", "Roughing", "Fin\u00E9"}));
  EXPECT_EQ(editor.Block(2).CommentIndex, 0);
  EXPECT_EQ(editor.Comment(4), "Fin\u00E9");
  EXPECT_EQ(editor.CurrentRow(), 1);
  EXPECT_FALSE(editor.Modified());

  // Saving writes zero cache words and the pens as they now are.
  const std::vector<PenBytes> reset = {
      {10, -1, 133, 5, 7, kBlack, -1}, {0, -1, 266, 2, 3, kRed, 0}, {9999, -1, 1333, 9, 9, kGreen, -1}};
  const core::Bytes expected = Section(reset, kMillSettings, SampleBlocks());
  EXPECT_EQ(Save(), expected);

  // What Load leaves unchanged reads and writes back byte for byte.
  Run("Load", expected);
  EXPECT_EQ(Save(), expected);
}

// Load drops the stored colour 0x0A0B0C and depth 500: a mill's pens take eight colours in turn
// and then wrap, so the ninth is black again, and a lathe's pens are all red.
TEST_F(CncProgramEditorTest, LoadGivesEachPenItsMachinesDefaultColour) {
  struct Case {
    std::int16_t Kind;
    std::size_t Pens;
    std::vector<std::int32_t> Colours;
  };
  const std::vector<Case> cases = {
      {core::kind::kQuarnMill,
       10,
       {kBlack, kRed, kGreen, kYellow, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF, kBlack, kRed}},
      {core::kind::kQuarnLathe, 2, {kRed, kRed}},
      {core::kind::kQuarnMill, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Kind);
    Install(c.Kind);
    Run("Load", Section(std::vector<PenBytes>(c.Pens, PenBytes{0, 500, 0, 0, 0, 0x0A0B0C, 0}), kMillSettings,
                        SampleBlocks()));
    std::vector<std::int32_t> colours;
    for (const CncPen& pen : Editor().Program().Pens) {
      colours.push_back(pen.Colour);
      EXPECT_EQ(pen.Depth, -1);
    }
    EXPECT_EQ(colours, c.Colours);
  }
}

// Unlike Load, LoadOld keeps each pen's depth and colour as stored, and with no comments the list
// holds only the empty entry.
TEST_F(CncProgramEditorTest, LoadOldReadsTheOldBlocksKeepsPensAndSavesTheCurrentLayout) {
  const std::vector<PenBytes> pens = {{10, 400, 133, 5, 7, 0x123456, -1}};
  const core::Bytes old = Section(pens, kMillSettings, SampleBlocks(), true, 99, 98);
  EXPECT_EQ(Run("loadold", old, core::kOldFileVersion), old.size());

  EXPECT_EQ(Editor().Program().Pens[0], (CncPen{10, 400, 133, 5, 7, 0x123456, -1}));
  ASSERT_EQ(Editor().RowCount(), 4);
  EXPECT_EQ(Editor().Block(3),
            (CncBlock{2, 32767, -32768, -300, 50, -50, 7, 9, 0, 1066, 0, 2, kInchScale, 3, 0, 0}));
  EXPECT_EQ(Editor().Program().Comments, (std::vector<std::string>{""}));

  std::vector<BlockBytes> uncommented = SampleBlocks();
  for (BlockBytes& b : uncommented) b.Comment.clear();
  // Saving always writes the current layout, here with empty comments.
  EXPECT_EQ(Save(), Section(pens, kMillSettings, uncommented));
}

// DummyLoad replaces the pens, with the same resets as Load, and the settings, but only reads past
// the blocks in the layout of the file version; the program's blocks and comments stay.
TEST_F(CncProgramEditorTest, DummyLoadTakesPensAndSettingsAndSkipsTheBlocksOfTheFilesLayout) {
  for (const std::int16_t version : {core::kFileVersion, core::kOldFileVersion}) {
    SCOPED_TRACE(version);
    Run("Load", Section({{0, 0, 0, 0, 0, 0, 0}}, kMillSettings, SampleBlocks()));
    const std::vector<CncBlock> blocks = Editor().Program().Blocks;
    const std::vector<std::string> comments = Editor().Program().Comments;

    const core::Bytes other = Section(
        {{1, 2, 3, 4, 5, 0x777777, -1}, {6, 7, 8, 9, 10, 0x888888, 0}}, {1, 0, 300, 400, 67, 2000, 8000},
        {{{1, 5, 5, 5, -1, -1, -1, -1, -1, -1, -1, -1}, kMillimetreScale, 2, "other"}},
        version == core::kOldFileVersion);
    // The trailing word must stay unread, so the offset must equal the section's size in both
    // layouts.
    EXPECT_EQ(Run("DummyLoad", SectionBytes().Append(other).I16(7).Data(), version), other.size())
        << "the next section must start where this one ends";

    EXPECT_EQ(Editor().Program().Pens,
              (std::vector<CncPen>{{1, -1, 3, 4, 5, kBlack, -1}, {6, -1, 8, 9, 10, kRed, 0}}));
    EXPECT_EQ(Editor().Program().Settings, (CncSettings{1, 0, 300, 400, 67, 2000, 8000}));
    EXPECT_EQ(Editor().Program().Blocks, blocks);
    EXPECT_EQ(Editor().Program().Comments, comments);
  }
}

// Every case must throw and leave both the program and current row 3 as they were before.
TEST_F(CncProgramEditorTest, DamagedSectionsThrowAndLeaveTheProgramAsItWas) {
  const std::vector<PenBytes> pens = {{1, 2, 3, 4, 5, 6, 7}};
  const core::Bytes good = Section(pens, kMillSettings, SampleBlocks());
  const core::Bytes goodOld = Section(pens, kMillSettings, SampleBlocks(), true);
  const auto head = [&](std::int32_t penCount) { return SectionBytes().I32(0).I32(0).I32(penCount); };
  const auto untilBlocks = [&](std::int32_t blockCount) {
    SectionBytes b = head(0);
    for (const int w : kMillSettings) b.I16(w);
    return b.I32(blockCount);
  };
  // A block's fixed part, all zero, for forging counts and comment lengths.
  const std::string block(kBlockCoreBytes, '\0');

  struct Case {
    std::string Name;
    std::string Command;
    core::Bytes Data;
  };
  std::vector<Case> corpus = {
      {"empty", "Load", {}},
      {"negative pen count", "Load", head(-1).Data()},
      {"pen count past the end", "Load", head(0x7FFFFFFF).Raw(std::string(200, 'p')).Data()},
      {"no blocks", "Load", untilBlocks(0).Data()},
      {"negative block count", "DummyLoad", untilBlocks(-2).Data()},
      {"block count past the end", "Load", untilBlocks(1000).Raw(block).I16(0).Data()},
      {"old block count past the end", "LoadOld", untilBlocks(2).Raw(block + "1234" + block).Data()},
      {"negative comment length", "Load", untilBlocks(1).Raw(block).I16(-1).Raw("xxxx").Data()},
      {"comment past the end", "DummyLoad", untilBlocks(1).Raw(block).I16(50).Raw("xxxx").Data()},
  };
  // Adds every proper prefix of each good section: one of 100 bytes adds 100 cut cases, from empty
  // to one byte short.
  for (const auto& [command, data] : {std::pair{"Load", good}, {"DummyLoad", good}, {"LoadOld", goodOld}}) {
    for (std::size_t size = 0; size < data.size(); ++size)
      corpus.push_back({std::string(command) + " cut at " + std::to_string(size), command, Cut(data, size)});
  }

  Run("Load", good);
  Editor().SetCurrentRow(3);
  const CncProgram before = Editor().Program();
  for (const Case& c : corpus) {
    SCOPED_TRACE(c.Name);
    // LoadOld cases run under the old file version, the others under the current one.
    const std::int16_t version = c.Command == "LoadOld" ? core::kOldFileVersion : core::kFileVersion;
    EXPECT_THROW(Run(c.Command, c.Data, version), core::FileFormatError);
    EXPECT_EQ(Editor().Program(), before);
    EXPECT_EQ(Editor().CurrentRow(), 3);
  }
}

// A mill starts with one block and eight pens; a lathe starts with kHome for X and Z and a single
// red pen.
TEST_F(CncProgramEditorTest, ANewWindowHoldsTheNewProgramOfItsMachine) {
  const CncProgram& mill = Editor().Program();
  ASSERT_EQ(mill.Blocks.size(), 1u);
  EXPECT_EQ(mill.Blocks[0],
            (CncBlock{-1, -1, -1, -1, -1, -1, -1, 6, 8, 133, 1, -1, kMillimetreScale, -1, 0, 0}));
  EXPECT_EQ(mill.Pens.size(), 8u);
  EXPECT_EQ(mill.Settings, (CncSettings{1, 1, 26667, 13333, 1, 26667, 0}));

  Install(core::kind::kQuarnLathe);
  const CncProgram& lathe = Editor().Program();
  ASSERT_EQ(lathe.Blocks.size(), 1u);
  EXPECT_EQ(lathe.Blocks[0],
            (CncBlock{-1, kHome, -1, kHome, -1, -1, -1, 6, 8, 1, 1, -1, kMillimetreScale, -1, 0, 0}));
  EXPECT_EQ(lathe.Pens, (std::vector<CncPen>{{0, -1, 0, 0, 0, kRed, 0}}));
  EXPECT_EQ(lathe.Settings, (CncSettings{1, 1, 26667, 13333, 67, 2000, 8000}));
}

TEST_F(CncProgramEditorTest, UnloadingDiscardsTheProgram) {
  Run("Load", Section({}, kMillSettings, SampleBlocks()));
  // Removing the device puts the mill's new program back in place of the loaded one.
  m_cell.RemoveDevice(0);
  EXPECT_EQ(Editor().Program(), CncProgram::New(core::kind::kQuarnMill));
}

// For a lathe, words five to seven land in the last three fields and the mill's defaults fill
// fields five to seven: {…,3,4,5} becomes {…,1,26667,0,4,5,3}. Filling for a mill then overwrites
// fields one to seven and keeps the lathe's 4, 5, 3.
TEST(CncCurrentSettingsTest, WordsFiveToSevenMapByMachine) {
  CncCurrentSettings current;
  current.Fill(CncSettings{0, 0, 1, 2, 3, 4, 5}, core::kind::kQuarnLathe);
  EXPECT_EQ(current, (CncCurrentSettings{0, 0, 1, 2, 1, 26667, 0, 4, 5, 3}));
  EXPECT_EQ(current.ProgramSettings(core::kind::kQuarnLathe), (CncSettings{0, 0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(current.ProgramSettings(core::kind::kQuarnMill), (CncSettings{0, 0, 1, 2, 1, 26667, 0}));
  current.Fill(CncSettings{1, 1, 7, 8, 0, 9, 10}, core::kind::kQuarnMill);
  EXPECT_EQ(current, (CncCurrentSettings{1, 1, 7, 8, 0, 9, 10, 4, 5, 3}));
}

TEST(CncTransferAreaTest, EveryWindowTheFactoryMakesSharesTheArea) {
  CncTransferArea area;
  core::WindowFactory factory;
  // Every window created from this factory must hold the very area passed here.
  RegisterWindows(factory, {&area});
  core::Workcell cell({}, factory);
  for (const std::int16_t kind : {core::kind::kQuarnMill, core::kind::kQuarnLathe}) {
    int entry = -1;
    ASSERT_TRUE(cell.InstallDevice(kind, entry));
  }
  ASSERT_EQ(cell.CncWindows.size(), 2u);
  for (const auto& window : cell.CncWindows)
    EXPECT_EQ(dynamic_cast<CncProgramEditor&>(*window).TransferArea(), &area);
}

// The harness's first byte chooses the command (modulo 3), the lathe (bit 0x10)
// and the old file version (bit 0x20); the section follows.
TEST(CncSectionFuzzSeeds, ReadAsTheirNamesSay) {
  const auto seeds = teska::testing::FuzzSeeds("CncSectionFuzz");
  ASSERT_GE(seeds.size(), 4u);
  constexpr std::array<std::string_view, 3> kCommands = {"Load", "LoadOld", "DummyLoad"};
  for (const auto& seed : seeds) {
    ASSERT_FALSE(seed.Data.empty()) << seed.Name;
    const std::uint8_t selector = seed.Data[0];
    core::WindowFactory factory;
    RegisterWindows(factory);
    core::Workcell cell({}, factory);
    // The kind is set on machine 0 directly, before the command runs.
    cell.CncMachines.at(0).Kind = (selector & 0x10) ? core::kind::kQuarnLathe : core::kind::kQuarnMill;
    const core::Bytes section(seed.Data.begin() + 1, seed.Data.end());
    core::BinaryReader in(section, seed.Name);
    cell.File = {&in, nullptr, seed.Name, (selector & 0x20) ? core::kOldFileVersion : core::kFileVersion};
    CncProgramEditor& editor = dynamic_cast<CncProgramEditor&>(*cell.CncWindows.at(0));
    // Example: a first byte of 0x31 (49) picks index 1, LoadOld, with the lathe and the old file
    // version both set.
    const std::string_view command = kCommands[selector % kCommands.size()];
    if (seed.Valid()) {
      EXPECT_NO_THROW(editor.RunCommand(command)) << seed.Name;
      // A valid seed must be read to its end, with nothing left over.
      EXPECT_TRUE(in.AtEnd()) << seed.Name;
    } else {
      EXPECT_THROW(editor.RunCommand(command), core::FileFormatError) << seed.Name;
    }
    cell.File = {};
  }
}
