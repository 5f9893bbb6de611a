/*
 * Tests the robot program section that the program editor loads from and saves to a project file.
 * Each record in the section is a label, a spare 16-bit value and kLineValues 16-bit values, and
 * the section starts with a 32-bit line count. The fixture installs a robot in a Workcell and
 * finds that robot's editor window through its table slot. Load and Save point the cell's file
 * context at a reader or writer only while the editor's command runs. The tests check byte-exact
 * round trips, cut labels, rejection of damaged input that leaves the editor unchanged,
 * renumbering and unloading.
 */
#include "robots/RobotProgramEditor.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/Errors.h"
#include "core/Workcell.h"
#include "robots/RobotSection.h"
#include "support/FuzzSeeds.h"
#include "support/SectionBytes.h"

using namespace teska;
using namespace teska::robots;
using teska::testing::Cut;
using teska::testing::SectionBytes;

namespace teska::robots {
// Readable failure output.
void PrintTo(const RobotLine& line, std::ostream* os) {
  *os << "{\"" << line.label.substr(0, 20) << "\", " << line.spare << ",";
  // The label is cut to 20 characters so that the 40000-character sample label does not flood the
  // failure output.
  for (const std::int16_t v : line.values) *os << " " << v;
  *os << "}";
}
}  // namespace teska::robots

namespace {

using Values = std::array<std::int16_t, kLineValues>;

// Writes the fields in the order of one record: label, spare, then all values.
SectionBytes& Line(SectionBytes& b, const std::string& label, int spare, const Values& values) {
  b.Text(label).I16(spare);
  for (const std::int16_t v : values) b.I16(v);
  return b;
}

// A numbered line, an intermediate point with every value extreme, a named
// position in the code page, and a label longer than a signed length allows.
core::Bytes SampleSection() {
  SectionBytes b;
  // The count must match the four lines written below.
  b.I32(4);
  Line(b, "1", 0, {120, 121, 122, 123, 124, 125, 126, 127, 0, 0});
  // Holds the int16 extremes 32767 and -32768 and -1 to catch sign or width mistakes.
  Line(b, "", -7, {0, 32767, -32768, -1, 255, 9000, 5500, 9950, 3, 4242});
  // The literal is split because a hex escape would otherwise also take the hex digit 'b' of
  // "ber".
  Line(b,
       "Gr\xFC"
       "ber",
       5, {4500, 3000, 3100, 800, 800, 1, 800, 800, 3, -2});
  // 40000 is more than the largest signed 16-bit length, 32767.
  Line(b, std::string(40000, 'L'), 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  return b.Data();
}

class RobotProgramEditorTest : public ::testing::Test {
 protected:
  // Installs a Corvin at construction so that Editor() always has a window.
  RobotProgramEditorTest() : m_cell({}, Factory()) { Install(core::kind::kCorvin); }

  static core::WindowFactory Factory() {
    core::WindowFactory factory;
    RegisterWindows(factory);
    return factory;
  }
  // Installing a kind moves m_slot to the new device's window, so later calls use that robot.
  void Install(std::int16_t kind) {
    int entry = -1;
    ASSERT_TRUE(m_cell.InstallDevice(kind, entry));
    m_slot = static_cast<std::size_t>(m_cell.Devices[static_cast<std::size_t>(entry)].TableIndex);
  }
  RobotProgramEditor& Editor() { return dynamic_cast<RobotProgramEditor&>(*m_cell.RobotWindows.at(m_slot)); }

  // Runs "Load" on the data as the file loaders do; returns where reading stopped.
  std::size_t Load(const core::Bytes& data) {
    // The reader is local, so the file context is cleared after the command to drop the pointer to
    // it.
    core::BinaryReader in(data, "test.cor");
    m_cell.File = {&in, nullptr, "test.cor", core::kFileVersion};
    Editor().RunCommand("Load");
    m_cell.File = {};
    return in.Offset();
  }
  core::Bytes Save() {
    core::BinaryWriter out;
    m_cell.File = {nullptr, &out, "test.cor", core::kFileVersion};
    Editor().RunCommand("SAVE");
    m_cell.File = {};
    return out.Take();
  }

  core::Workcell m_cell;
  std::size_t m_slot = 0;
};

}  // namespace

TEST_F(RobotProgramEditorTest, LoadsTheSectionAndSavesItBackUnchanged) {
  const core::Bytes data = SampleSection();
  core::DeviceRecord& record = m_cell.Robots[m_slot];
  record.AxisCounts = {100, 50, -30, 0, 0, 0, 0, 7, 99};
  record.AxisScale[0] = 2.0F;
  record.AxisScale[2] = 0.5F;
  // Set before loading to show that loading keeps the current line.
  Editor().SetCurrentLine(1);

  // Bytes after the section belong to the next section and must stay unread.
  const std::size_t stoppedAt = Load(SectionBytes().Append(data).I16(0x5A5A).Data());
  EXPECT_EQ(stoppedAt, data.size());

  const RobotProgramEditor& editor = Editor();
  ASSERT_EQ(editor.LineCount(), 4);
  EXPECT_EQ(editor.Line(1).label, "1");
  EXPECT_EQ(editor.Line(1).values[7], 127);
  EXPECT_EQ(editor.Line(2).label, "");
  EXPECT_EQ(editor.Line(2).spare, -7);
  EXPECT_EQ(editor.Line(2).values, (Values{0, 32767, -32768, -1, 255, 9000, 5500, 9950, 3, 4242}));
  EXPECT_EQ(editor.Line(3).label, "Gr\u00FCber") << "labels are converted from the code page";
  EXPECT_EQ(editor.Line(3).values[9], -2) << "the hidden tenth value is kept";
  EXPECT_EQ(editor.Line(4).label.size(), 40000u) << "label lengths are unsigned";
  EXPECT_EQ(editor.CurrentLine(), 1);
  // Feedback is each of the first eight axis counts divided by its scale: 100/2=50, 50 at the
  // default scale, and -30/0.5=-60. The ninth count, 99, is not used.
  EXPECT_EQ(editor.Feedback(), (std::array<double, 8>{50, 50, -60, 0, 0, 0, 0, 7}));
  EXPECT_TRUE(editor.NewPositionRequested);

  // The save must reproduce the code-page label and the 40000-byte label byte for byte.
  EXPECT_EQ(Save(), data);
}

TEST_F(RobotProgramEditorTest, EveryRobotKindStoresTheSameLayout) {
  const core::Bytes data = SampleSection();
  for (const std::int16_t kind :
       {core::kind::kOsprane, core::kind::kOspranePlus, core::kind::kKelvarn1, core::kind::kKelvarn2}) {
    SCOPED_TRACE(kind);
    Install(kind);
    EXPECT_EQ(Load(data), data.size());
    EXPECT_EQ(Save(), data);
  }
}

TEST_F(RobotProgramEditorTest, OneLineWithAnEmptyLabelSavesARecordOf24Bytes) {
  Editor().SetLines({RobotLine{}});
  SectionBytes expected;
  expected.I32(1);
  Line(expected, "", 0, {});
  EXPECT_EQ(Save(), expected.Data());
  // A record with an empty label is its length field, the spare value and ten values.
  EXPECT_EQ(expected.Size(), 4 + kLineRecordBytes);
}

TEST(RobotSectionTest, LabelsLongerThanALengthCanSayAreCut) {
  RobotLine line;
  line.label = std::string(70000, 'x');
  core::BinaryWriter out;
  WriteRobotSection(out, std::vector<RobotLine>{line});
  const core::Bytes data = out.Take();
  // 70000 characters are cut to 65535, the largest length an unsigned 16-bit field holds.
  ASSERT_EQ(data.size(), 4 + kLineRecordBytes + 65535);
  core::BinaryReader in(data, "long.cor");
  EXPECT_EQ(ReadRobotSection(in).at(0).label, std::string(65535, 'x'));
}

TEST_F(RobotProgramEditorTest, DamagedSectionsThrowAndLeaveTheProgramAsItWas) {
  const core::Bytes good = SampleSection();
  // Loads the sample and moves the cursor, so each failed load below can be checked against this
  // state.
  Load(good);
  Editor().SetCurrentLine(3);
  Editor().SetCurrentColumn(5);
  const std::vector<RobotLine> before = Editor().Lines();

  std::vector<std::pair<std::string, core::Bytes>> corpus;
  corpus.emplace_back("empty", core::Bytes{});
  // A count of zero is rejected too.
  corpus.emplace_back("no lines", SectionBytes().I32(0).Data());
  corpus.emplace_back("negative line count", SectionBytes().I32(-1).Data());
  corpus.emplace_back("line count past the end", SectionBytes().I32(0x7FFFFFFF).Append(Cut(good, 28)).Data());
  corpus.emplace_back("two lines announced, one there",
                      SectionBytes().I32(2).Raw(std::string(kLineRecordBytes, '\0')).Data());
  corpus.emplace_back("label runs past the end",
                      SectionBytes().I32(1).I16(-1).Raw(std::string(60, 'a')).Data());
  // Cuts at every size up to 200 bytes, then in steps of 997, so the long label is covered without
  // tens of thousands of cases.
  for (std::size_t size = 0; size < good.size(); size += (size < 200 ? 1 : 997))
    corpus.emplace_back("cut at " + std::to_string(size), Cut(good, size));

  for (const auto& [name, data] : corpus) {
    SCOPED_TRACE(name);
    EXPECT_THROW(Load(data), core::FileFormatError);
    EXPECT_EQ(Editor().Lines(), before);
    EXPECT_EQ(Editor().CurrentLine(), 3);
    EXPECT_EQ(Editor().CurrentColumn(), 5);
  }
}

TEST_F(RobotProgramEditorTest, RenumberingGivesNumericLabelsTheirOrdinal) {
  std::vector<RobotLine> lines;
  // Only non-empty labels take an ordinal: "7" is 1st and becomes "1", "Pick" is 2nd but is not
  // numeric and stays, and "12" and "1.5" are 4th and 5th.
  for (const char* label : {"7", "", "Pick", "", "3", "12", "1.5"}) lines.push_back(RobotLine{label, 0, {}});
  Editor().SetLines(lines);
  Editor().Renumber();
  std::vector<std::string> labels;
  for (const RobotLine& line : Editor().Lines()) labels.push_back(line.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"1", "", "Pick", "", "3", "4", "5"}));
}

TEST_F(RobotProgramEditorTest, UnloadingDiscardsTheProgram) {
  Load(SampleSection());
  // Removing the device unloads the editor, which leaves one empty line.
  m_cell.RemoveDevice(0);
  EXPECT_FALSE(Editor().Loaded());
  EXPECT_EQ(Editor().LineCount(), 1);
  EXPECT_EQ(Editor().Line(1), RobotLine{});
}

TEST(RobotSectionFuzzSeeds, ReadAsTheirNamesSay) {
  const auto seeds = teska::testing::FuzzSeeds("RobotSectionFuzz");
  ASSERT_GE(seeds.size(), 4u);
  for (const auto& seed : seeds) {
    core::BinaryReader in(seed.Data, seed.Name);
    // A valid seed must be read to its end, with no bytes left over.
    if (seed.Valid()) {
      EXPECT_NO_THROW(ReadRobotSection(in)) << seed.Name;
      EXPECT_TRUE(in.AtEnd()) << seed.Name;
    } else {
      EXPECT_THROW(ReadRobotSection(in), core::FileFormatError) << seed.Name;
    }
  }
}
