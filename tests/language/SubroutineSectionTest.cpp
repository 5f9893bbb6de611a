/*
 * Reads and writes the workcell's subroutine section against byte images built by hand. The layout
 * is a 16-bit highest slot index; then, for each slot, a record, and for slots in use a line
 * count, the lines and four placement values. The round-trip test reads a three-slot sample,
 * checks records, lines, indents and placement, and requires the writer to give back the same
 * bytes. Every damaged input, including each shortened copy of the sample, must throw
 * FileFormatError and leave the cell with its single slot and one line.
 */
#include "language/SubroutineSection.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/Errors.h"
#include "core/Workcell.h"
#include "language/SubroutineEditor.h"
#include "support/FuzzSeeds.h"

using namespace teska;
using namespace teska::language;

namespace {

// Builds section bytes straight from the file layout, independent of the writer.
class Bytes {
 public:
  // Stores the low byte first, so -1 becomes 0xFF 0xFF and 300 becomes 0x2C 0x01.
  Bytes& I16(int v) {
    const auto u = static_cast<std::uint16_t>(v);
    m_data.push_back(static_cast<std::uint8_t>(u & 0xFF));
    m_data.push_back(static_cast<std::uint8_t>(u >> 8));
    return *this;
  }
  // Writes four bytes, lowest first, in the same order as I16.
  Bytes& I32(std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int shift = 0; shift < 32; shift += 8)
      m_data.push_back(static_cast<std::uint8_t>((u >> shift) & 0xFF));
    return *this;
  }
  // Raw code-page bytes behind a 16-bit length.
  Bytes& Text(const std::string& bytes) {
    // The length counts bytes, not characters, so a code-page name is written as it stands.
    I16(static_cast<int>(bytes.size()));
    m_data.insert(m_data.end(), bytes.begin(), bytes.end());
    return *this;
  }
  Bytes& Record(int inUse, const std::string& name, int runState = 0, int callDepth = 0, int returnLine0 = 0,
                std::int32_t waitUntil = 0, int phase = 0) {
    // Four leading values, then fifteen more zero 16-bit values, the 32-bit wait value, the phase
    // and the name.
    I16(inUse).I16(runState).I16(callDepth).I16(returnLine0);
    for (int i = 1; i < 16; ++i) I16(0);
    return I32(waitUntil).I16(phase).Text(name);
  }
  Bytes& Line(const std::string& label, const std::string& text, int statement,
              const std::vector<std::string>& fields, int target) {
    // Label, text, statement index, exactly five fields (missing ones written as empty text), then
    // the target.
    Text(label).Text(text).I16(statement);
    for (std::size_t n = 0; n < 5; ++n) Text(n < fields.size() ? fields[n] : "");
    return I16(target);
  }
  Bytes& Placement(int a, int b, int c, int d) { return I16(a).I16(b).I16(c).I16(d); }

  const core::Bytes& Data() const { return m_data; }

 private:
  core::Bytes m_data;
};

// Main with a checked MOve, a parallel start, a resolved GOto, an IF block and
// the trailing empty row; a free slot; a second subroutine named in the code page.
core::Bytes SampleSection() {
  Bytes b;
  // A highest index of 2 means three slots.
  b.I16(2);
  b.Record(-1, "Main", -1, 1, 7, 86399, 2)
      .I16(7)
      .Line("10", "MOVE CORVIN THROUGH POSITION 1 TO POSITION 5   ", 5, {"0", "1", "5", "3", "17"}, 9999)
      .Line("", "START PARALLEL SUBROUTINE F\xF6rder     ", 27, {"F\xF6rder", "2"}, 9999)
      .Line("", "IF FLAG 1 IS SET THEN   ", 47, {"1", "1", ""}, 9999)
      .Line("", "WAIT 2 SECONDS     ", 2, {"2"}, 9999)
      .Line("", "END IF      ", 57, {}, 9999)
      .Line("", "GOTO 10      ", 44, {"10"}, 1)
      .Line("", "", 0, {}, 9999)
      .Placement(0, 0, 50, 60);
  // A free slot is just a record, with no line count, lines or placement after it.
  b.Record(0, "");
  b.Record(-1, "F\xF6rder").I16(1).Line("", "", 0, {}, 9999).Placement(10, 20, 30, 40);
  return b.Data();
}

class SubroutineSectionTest : public ::testing::Test {
 protected:
  // The workcell gets no services, only the window factory.
  SubroutineSectionTest() : m_cell({}, MakeFactory()) {}

  static core::WindowFactory MakeFactory() {
    core::WindowFactory factory;
    RegisterWindows(factory);
    return factory;
  }
  SubroutineEditor& Editor(std::size_t i) {
    return dynamic_cast<SubroutineEditor&>(*m_cell.SubroutineWindows.at(i));
  }
  void Read(const core::Bytes& data) {
    core::BinaryReader in(data, "test.tsk");
    ReadSubroutineSection(in, m_cell);
    // The reader must consume the whole section, with no bytes left over.
    EXPECT_TRUE(in.AtEnd());
  }
  core::Bytes Write() {
    core::BinaryWriter out;
    WriteSubroutineSection(out, m_cell);
    return out.Take();
  }

  core::Workcell m_cell;
};

}  // namespace

TEST_F(SubroutineSectionTest, ReadsTheLayoutAndWritesItBackUnchanged) {
  const core::Bytes data = SampleSection();
  Read(data);

  ASSERT_EQ(m_cell.Subroutines.size(), 3u);
  ASSERT_EQ(m_cell.SubroutineWindows.size(), 3u);
  const core::SubroutineRecord& main = m_cell.Subroutines[0];
  EXPECT_EQ(main.InUse, -1);
  EXPECT_EQ(main.RunState, -1);
  EXPECT_EQ(main.CallDepth, 1);
  EXPECT_EQ(main.ReturnLines[0], 7);
  EXPECT_EQ(main.WaitUntil, 86399);
  EXPECT_EQ(main.Phase, 2);
  EXPECT_EQ(main.Name, "Main");
  EXPECT_EQ(m_cell.Subroutines[1].InUse, 0);
  EXPECT_EQ(m_cell.Subroutines[2].Name, "F\u00F6rder") << "names are converted from the code page";

  const SubroutineEditor& editor = Editor(0);
  EXPECT_TRUE(editor.Loaded());
  EXPECT_EQ(editor.Caption, "Main");
  ASSERT_EQ(editor.LineCount(), 7);
  const StatementLine& move = editor.Line(1);
  EXPECT_EQ(move.Label, "10");
  EXPECT_EQ(StmtOf(move), Stmt::Move);
  EXPECT_EQ(move.Field4, "3");
  EXPECT_EQ(move.Field5, "17");
  EXPECT_EQ(editor.Line(2).Field2, "2");
  EXPECT_EQ(editor.Line(6).Target, 1);
  EXPECT_EQ(editor.Line(7).Target, NoTarget);
  std::vector<int> indents;
  for (const auto& line : editor.Lines()) indents.push_back(line.Indent);
  // Only the WAIT between IF and END IF is indented.
  EXPECT_EQ(indents, (std::vector<int>{0, 0, 0, 1, 0, 0, 0}));
  EXPECT_EQ(editor.Placement, (std::array<std::int16_t, 4>{0, 0, 50, 60}));
  EXPECT_FALSE(Editor(1).Loaded()) << "a free slot gets a window but no lines";
  EXPECT_EQ(Editor(2).Caption, "F\u00F6rder");
  EXPECT_EQ(Editor(2).Placement, (std::array<std::int16_t, 4>{10, 20, 30, 40}));
  // An empty string means the cell passed its own consistency check.
  EXPECT_EQ(m_cell.CheckInvariants(), "");

  // Writing must reproduce the sample byte for byte.
  EXPECT_EQ(Write(), data);
}

TEST_F(SubroutineSectionTest, NewCellWritesMainWithItsEmptyLine) {
  m_cell.EnsureMainSubroutine();
  Bytes expected;
  // A new cell writes a highest index of 0 and Main with one empty line and zero placement.
  expected.I16(0).Record(-1, "Main").I16(1).Line("", "", 0, {}, 9999).Placement(0, 0, 0, 0);
  EXPECT_EQ(Write(), expected.Data());
}

TEST_F(SubroutineSectionTest, DamagedSectionsThrowAndLeaveTheCellAsItWas) {
  const core::Bytes good = SampleSection();
  std::vector<std::pair<std::string, core::Bytes>> corpus;
  corpus.emplace_back("empty", core::Bytes{});
  corpus.emplace_back("negative highest index", Bytes().I16(-1).Record(-1, "Main").Data());
  // Declares 32767 slots but holds only one record.
  corpus.emplace_back("highest index past the end", Bytes().I16(32767).Record(0, "").Data());
  corpus.emplace_back("negative line count", Bytes().I16(0).Record(-1, "Main").I16(-3).Data());
  corpus.emplace_back("line count past the end",
                      Bytes().I16(0).Record(-1, "Main").I16(5000).Line("", "", 0, {}, 9999).Data());
  corpus.emplace_back("negative text length", Bytes().I16(0).Record(-1, "Main").I16(1).I16(-2).Data());
  // Indexes 63 and -1 are both refused, even though the lines are otherwise complete.
  corpus.emplace_back(
      "statement index 63",
      Bytes().I16(0).Record(-1, "Main").I16(1).Line("", "", 63, {}, 9999).Placement(0, 0, 0, 0).Data());
  corpus.emplace_back(
      "negative statement index",
      Bytes().I16(0).Record(-1, "Main").I16(1).Line("", "", -1, {}, 9999).Placement(0, 0, 0, 0).Data());
  corpus.emplace_back("name runs past the end", Bytes().I16(0).Record(-1, "Main").Data());
  // Every cut of a good section is short somewhere.
  for (std::size_t size = 0; size < good.size(); ++size) {
    corpus.emplace_back("cut at " + std::to_string(size),
                        core::Bytes(good.begin(), good.begin() + static_cast<long>(size)));
  }

  for (const auto& [name, data] : corpus) {
    SCOPED_TRACE(name);
    core::BinaryReader in(data, "bad.tsk");
    EXPECT_THROW(ReadSubroutineSection(in, m_cell), core::FileFormatError);
    // After each failure the cell still has its starting single slot, whose editor holds one line.
    EXPECT_EQ(m_cell.Subroutines.size(), 1u);
    EXPECT_EQ(Editor(0).LineCount(), 1);
  }
}

TEST(SubroutineSectionFuzzSeeds, ReadAsTheirNamesSay) {
  // Each seed carries its own validity; a fresh cell per seed keeps one read from affecting the
  // next.
  const auto seeds = teska::testing::FuzzSeeds("SubroutineSectionFuzz");
  ASSERT_GE(seeds.size(), 4u);
  for (const auto& seed : seeds) {
    core::WindowFactory factory;
    RegisterWindows(factory);
    core::Workcell cell({}, factory);
    core::BinaryReader in(seed.Data, seed.Name);
    if (seed.Valid()) {
      // A valid seed must read without throwing and use up all its bytes.
      EXPECT_NO_THROW(ReadSubroutineSection(in, cell)) << seed.Name;
      EXPECT_TRUE(in.AtEnd()) << seed.Name;
    } else {
      EXPECT_THROW(ReadSubroutineSection(in, cell), core::FileFormatError) << seed.Name;
    }
  }
}
