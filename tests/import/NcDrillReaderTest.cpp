// The NC-drill reader: tool rows, peck-drilling cycles, declared units and
// digit formats, header lines that select nothing, and pcb-rnd's drill file
// against gerbv's reading of it.
#include "import/NcDrillReader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "import/HpglTestSupport.h"

using namespace teska;
using imports::ImportMove;
using imports::ImportReport;
using teska::testing::RecordingTarget;

namespace {

constexpr double kPerInch = 25.4 / 0.0075;

// Tool n drills 100·n deep.
imports::NcDrillOptions Options() {
  imports::NcDrillOptions options;
  for (int n = 1; n <= 4; ++n) {
    cnc::CncPen pen;
    pen.Depth = static_cast<std::int16_t>(100 * n);
    options.Pens.push_back(pen);
  }
  options.BlankY = 13333;
  return options;
}

const ImportReport::Issue* Find(const ImportReport& report, std::string_view kind) {
  return teska::testing::FindIssue(report, kind);
}

std::string Read(const std::string& name) { return teska::testing::ReadFixture("gerber", name); }

}  // namespace

TEST(NcDrillReaderTest, ToolRowsCountTheToolLinesAndKeepTheDefinedDiameters) {
  const auto tools = imports::NcDrillToolRows("M48\nINCH\nT1C0.035\n%\nT1\nX1000Y1000\nM30\n");
  EXPECT_EQ(tools.Rows, 2);
  EXPECT_EQ(tools.Sizes[0], 119);  // 0.035 inch
  EXPECT_EQ(imports::NcDrillRowNames(tools.Rows), (std::vector<std::string>{"1", "2"}));
  // A tool numbered past the lines still has its row; none at all is not valid.
  EXPECT_EQ(imports::NcDrillToolRows("T3\nX1Y1\n").Rows, 3);
  EXPECT_EQ(imports::NcDrillToolRows("M48\nX1Y1\nM30\n").Rows, 0);
  EXPECT_EQ(imports::NcDrillToolRows("T123456789\n").Rows, 1);
}

TEST(NcDrillReaderTest, HolesArePeckDrilledWithARapidAfterEachToolChange) {
  // No M48 header: the body alone. A line with X alone is a hole at the last Y.
  RecordingTarget target;
  ASSERT_TRUE(imports::ReadNcDrill("T1\nX1000Y1000\nX2000Y1000\nX3000\nT2\nX3000Y2000\n", Options(), target));
  ASSERT_EQ(target.Moves.size(), 6U);
  const int y = 13333 - 3387;
  EXPECT_EQ(target.Moves[0].G, 0);
  EXPECT_EQ(target.Moves[0].Z, 0);
  EXPECT_EQ(target.Moves[0].PenIndex, 1);
  EXPECT_EQ(target.Moves[0].X, 3387);
  EXPECT_EQ(target.Moves[0].Y, y);
  const int holes[][3] = {{1, 3387, 100}, {2, 6773, 100}, {3, 10160, 100}, {5, 10160, 200}};
  for (const auto& h : holes) {
    EXPECT_EQ(target.Moves[h[0]].G, 83) << h[0];
    EXPECT_EQ(target.Moves[h[0]].X, h[1]) << h[0];
    EXPECT_EQ(target.Moves[h[0]].Z, h[2]) << h[0];
  }
  EXPECT_EQ(target.Moves[3].Y, y);
  EXPECT_EQ(target.Moves[4].G, 0);
  EXPECT_EQ(target.Moves[4].PenIndex, 2);
  EXPECT_EQ(target.ReportData.Units, "assumed inch");
  EXPECT_NE(Find(target.ReportData, "INCH"), nullptr);
}

TEST(NcDrillReaderTest, UnitsAndDigitFormatsAreReadAsDeclared) {
  struct Case {
    const char* Text;
    const char* Units;
    bool Assumed;  // an entry says what was assumed
  };
  // Every hole is one inch from the left edge: 3387 counts.
  for (const Case& c : {Case{"M48\nMETRIC,TZ,000.000\nT1C0.8\n%\nT1\nX25400Y0\n", "mm", false},
                        Case{"M48\nMETRIC,LZ\nT1\n%\nT1\nX0254Y0\n", "mm", false},
                        Case{"M48\nMETRIC\nT1\n%\nT1\nX25.4Y0\n", "mm", false},
                        Case{"M48\nINCH,LZ,00.0000\nT1\n%\nT1\nX01Y0\n", "inch", false},
                        Case{"M48\nINCH,TZ,00.0000\nT1\n%\nT1\nX10000Y0\n", "inch", false},
                        Case{"M48\nINCH\nT1\n%\nT1\nX1.0Y0\n", "inch", true},
                        Case{"M48\nINCH\nT1\n%\nT1\nX1000Y0\n", "inch", true},
                        Case{"M48\n;FILE_FORMAT=2:4\nINCH,TZ\nT1\n%\nT1\nX10000Y0\n", "inch", false},
                        Case{"T1\nM71\nX25.4Y0\n", "mm", false}}) {
    RecordingTarget target;
    ASSERT_TRUE(imports::ReadNcDrill(c.Text, Options(), target)) << c.Text;
    ASSERT_FALSE(target.Moves.empty()) << c.Text;
    EXPECT_EQ(target.Moves.back().G, 83) << c.Text;
    EXPECT_EQ(target.Moves.back().X, 3387) << c.Text;
    EXPECT_EQ(target.Moves.back().Y, 13333) << c.Text;
    EXPECT_EQ(target.ReportData.Units, c.Units) << c.Text;
    EXPECT_EQ(Find(target.ReportData, "INCH") != nullptr, c.Assumed) << c.Text;
  }
}

TEST(NcDrillReaderTest, HeaderSettingsAndCommentsSelectNoToolAndMakeNoHole) {
  RecordingTarget target;
  const std::string text =
      "M48\n;X5000Y5000 T3\nFMAT,2\nICI,OFF\nINCH,TZ,00.0000\nT1C0.035\n%\nG05\nT1\nX10000Y0\nM30\n";
  ASSERT_TRUE(imports::ReadNcDrill(text, Options(), target));
  for (const ImportMove& m : target.Moves) EXPECT_NE(m.PenIndex, 2);
  ASSERT_EQ(target.Moves.size(), 2U);
  const ImportReport::Issue* fmat = Find(target.ReportData, "FMAT");
  ASSERT_NE(fmat, nullptr);
  EXPECT_EQ(fmat->Places, std::vector<long long>{3});
  EXPECT_NE(Find(target.ReportData, ";"), nullptr);
  EXPECT_NE(Find(target.ReportData, "G05"), nullptr);
  EXPECT_NE(Find(target.ReportData, "M30"), nullptr);
  // A tool with no row and a hole before any tool are noted, not indexed.
  RecordingTarget stray;
  ASSERT_TRUE(imports::ReadNcDrill("X1000Y1000\nT1\nT9.5\nX2000Y1000\n", Options(), stray));
  EXPECT_NE(Find(stray.ReportData, "hole"), nullptr);
  EXPECT_NE(Find(stray.ReportData, "T"), nullptr);
}

TEST(NcDrillReaderTest, PcbRndsDrillFileAgreesWithGerbvsReading) {
  std::istringstream in(Read("holes.txt"));
  std::vector<std::pair<double, double>> holes;
  double x = 0;
  double y = 0;
  while (in >> x >> y) holes.emplace_back(x * kPerInch, 13333 - y * kPerInch);
  ASSERT_EQ(holes.size(), 3U);
  RecordingTarget target;
  ASSERT_TRUE(imports::ReadNcDrill(Read("board-mm.drl"), Options(), target));
  EXPECT_EQ(target.ReportData.Units, "mm");
  std::vector<const ImportMove*> drilled;
  for (const ImportMove& m : target.Moves) {
    if (m.G == 83) drilled.push_back(&m);
  }
  ASSERT_EQ(drilled.size(), holes.size());
  for (std::size_t k = 0; k < holes.size(); ++k) {
    EXPECT_NEAR(drilled[k]->X, holes[k].first, 5) << k;
    EXPECT_NEAR(drilled[k]->Y, holes[k].second, 5) << k;
  }
  // pcb-rnd's INCH file declares no digit format: read as whole thousandths,
  // and the report says so.
  RecordingTarget inch;
  ASSERT_TRUE(imports::ReadNcDrill(Read("board-inch.drl"), Options(), inch));
  EXPECT_EQ(inch.ReportData.Units, "inch");
  EXPECT_NE(Find(inch.ReportData, "INCH"), nullptr);
}
