// The Gerber reader: the aperture rows, the tracks (stage 1) and the drilled
// pads (stage 2), declared units and formats, what is passed over, and pcb-rnd's
// board against gerbv's reading of it.
#include "import/GerberReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "import/HpglTestSupport.h"

using namespace teska;
using imports::ImportMove;
using imports::ImportReport;
using teska::testing::RecordingTarget;

namespace {

// One count is 0.0075 mm, so an inch is 25.4 / 0.0075 ≈ 3386.67 counts. The reader's integer
// results below round this: one inch becomes 3387 and two inches 6773.
constexpr double kPerInch = 25.4 / 0.0075;

// Outline 400 deep with a 27-count tool, Drill 667 deep; each aperture row
// 200 counts wide and (ignored) 999 deep.
imports::GerberOptions Options(std::string_view text) {
  imports::GerberOptions options;
  options.Apertures = imports::GerberApertureList(text);
  // The opening pens come out as the Outline row, then the Drill row, then one row per aperture.
  // Indices from 2 on are therefore the aperture rows that the loop overwrites.
  imports::GerberOpeningPens(options.Pens, options.Apertures);
  for (std::size_t k = 2; k < options.Pens.size(); ++k) {
    options.Pens[k].ToolSize = 200;
    options.Pens[k].Depth = 999;
  }
  // This runs only after the aperture rows' widths and depths are set, so it receives the
  // 200-count rows rather than the sizes the definitions gave.
  imports::GerberCuttingPens(options.Pens);
  // The reader writes a plot Y as 13333 minus its counts, so Y0 lands at 13333. Centres flips the
  // reference pads the same way.
  options.BlankY = 13333;
  return options;
}

const ImportReport::Issue* Find(const ImportReport& report, std::string_view kind) {
  return teska::testing::FindIssue(report, kind);
}

std::string Read(const std::string& name) { return teska::testing::ReadFixture("gerber", name); }

// Reads whitespace-separated X Y pairs in inches from a fixture, stopping at the first token that
// is not a number. Each pair becomes counts in the reader's flipped frame.
std::vector<std::pair<double, double>> Centres(const std::string& name) {
  std::istringstream in(Read(name));
  std::vector<std::pair<double, double>> centres;
  double x = 0;
  double y = 0;
  while (in >> x >> y) centres.emplace_back(x * kPerInch, 13333 - y * kPerInch);
  return centres;
}

}  // namespace

TEST(GerberReaderTest, AperturesFromLineStartsAndDefinitionsMakeSortedRows) {
  // Rows sort with Outline and Drill first and apertures by D number. D10 therefore precedes D11,
  // even though D11 is selected first in the text.
  EXPECT_EQ(imports::GerberRowNames(imports::GerberApertureList("D11*\nX0Y0D02*\nD10*\n")),
            (std::vector<std::string>{"Outline", "Drill", "D10", "D11"}));
  // pcb-rnd's definitions and G54 selects; sizes from the definitions, 119
  // where a select has none; D numbers out of range index nothing.
  const auto list =
      imports::GerberApertureList("%MOIN*%\n%ADD12C,0.0600*%\nG54D12*X1D03*\nG54D30*\nD99999999*\nD5*\n");
  // Only D12 (defined) and D30 (a bare G54 select) make entries; D99999999 and D5 add nothing.
  ASSERT_EQ(list.size(), 2U);
  EXPECT_EQ(list[0].D, 12);
  // 0.06 inch × 3386.67 ≈ 203.2 counts, rounded to 203.
  EXPECT_EQ(list[0].Size, 203);  // 0.06 inch
  std::vector<cnc::CncPen> pens;
  imports::GerberOpeningPens(pens, list);
  ASSERT_EQ(pens.size(), 4U);
  EXPECT_EQ(pens[0].Depth, 400);
  EXPECT_EQ(pens[0].ToolSize, 27);
  EXPECT_EQ(pens[1].Depth, 667);
  EXPECT_EQ(pens[1].ToolSize, 107);
  EXPECT_EQ(pens[2].ToolSize, 203);
  // D30 was selected without a definition, so its row gets the default aperture.
  EXPECT_EQ(pens[3].ToolSize, imports::kGerberDefaultAperture);
}

TEST(GerberReaderTest, TracksOfAFileThatDeclaresNothingAreWholeThousandthsAndTheReportSaysSo) {
  // With no %FS or %MO, the numbers are taken as thousandths of an inch: X1000 is one inch and
  // Y2000 is two.
  const std::string text = "D10*\nX1000Y2000D02*\nX2000Y2000D01*\nX3000Y2000*\n";
  RecordingTarget target;
  ASSERT_TRUE(imports::ReadGerberTracks(text, Options(text), target));
  ASSERT_EQ(target.Moves.size(), 4U);
  // PenIndex counts rows from 1: Outline is 1, Drill is 2 and D10 is 3.
  EXPECT_EQ(target.Moves[0].PenIndex, 3);  // D10 on its own row
  const ImportMove& rapid = target.Moves[1];
  EXPECT_EQ(rapid.G, 0);
  EXPECT_EQ(rapid.X, 3387);
  // Y2000 is 6773 counts, flipped to 13333 − 6773 = 6560.
  EXPECT_EQ(rapid.Y, 6560);
  EXPECT_EQ(rapid.Z, 0);
  EXPECT_EQ(target.Moves[2].G, 1);
  EXPECT_EQ(target.Moves[2].X, 6773);
  EXPECT_EQ(target.Moves[2].Z, 400);  // the Outline row's depth, not the aperture row's
  EXPECT_EQ(target.Moves[3].G, 1);    // a block without D goes on cutting
  // X3000 is three inches: 3 × 3386.67 = 10160.
  EXPECT_EQ(target.Moves[3].X, 10160);
  EXPECT_EQ(target.ReportData.Units, "assumed inch");
  // The undeclared format gets its own report entry.
  EXPECT_NE(Find(target.ReportData, "%FS"), nullptr);
}

TEST(GerberReaderTest, DeclaredFormatsAndUnitsAreReadAsDeclared) {
  struct Case {
    const char* Header;
    const char* X;
    const char* Units;
  };
  // Each X is one inch (25.4 mm): 3387 counts, never ten times that.
  for (const Case& c :
       {Case{"%FSLAX24Y24*%%MOIN*%", "X10000", "inch"}, Case{"%FSLAX25Y25*%\n%MOIN*%", "X100000", "inch"},
        Case{"%FSTAX24Y24*%%MOIN*%", "X01", "inch"}, Case{"%FSLAX33Y33*%%MOMM*%", "X25400", "mm"},
        Case{"%FSLAX46Y46*%%MOMM*%", "X25400000", "mm"}, Case{"%FSLAX46Y46*%%MOMM*%", "X25.4", "mm"},
        Case{"G71*\n%FSLAX33Y33*%", "X25400", "mm"}}) {
    // Every case puts the same one-inch X on a D02 rapid, so only the header decides how the
    // digits are read. With trailing zeros omitted (T), X01 fills out to 01.0000; a decimal point
    // is read as written.
    const std::string text = std::string(c.Header) + "\n" + c.X + "Y0D02*\n";
    RecordingTarget target;
    ASSERT_TRUE(imports::ReadGerberTracks(text, Options(text), target)) << text;
    ASSERT_FALSE(target.Moves.empty()) << text;
    EXPECT_EQ(target.Moves.back().X, 3387) << text;
    // Y0 flips to the top of the 13333-count blank.
    EXPECT_EQ(target.Moves.back().Y, 13333) << text;
    EXPECT_EQ(target.ReportData.Units, c.Units) << text;
  }
}

TEST(GerberReaderTest, ParameterBlocksCommentsAndBadDNumbersGiveNoMovesButEntries) {
  const std::string text =
      "G04 X9999Y9999 D03 a comment*\n"
      "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.0600*%\n%LPD*%\n"
      "G01D57*\nD99999999*\nD10*\nX10000Y0D02*\nM02*\n";
  RecordingTarget target;
  ASSERT_TRUE(imports::ReadGerberTracks(text, Options(text), target));
  // The first block's move, the aperture select, the rapid.
  ASSERT_EQ(target.Moves.size(), 3U);
  // D10 is the third row counted from 1, after Outline and Drill.
  EXPECT_EQ(target.Moves[1].PenIndex, 3);
  EXPECT_EQ(target.Moves[2].X, 3387);
  const ImportReport::Issue* comment = Find(target.ReportData, "G04");
  ASSERT_NE(comment, nullptr);
  EXPECT_EQ(comment->Why, "comment");
  EXPECT_EQ(comment->Places, std::vector<long long>{1});
  const ImportReport::Issue* bad = Find(target.ReportData, "D");
  ASSERT_NE(bad, nullptr);
  EXPECT_EQ(bad->Count, 2);  // D57 (never selected at a line start) and D99999999
  EXPECT_EQ(bad->Places, (std::vector<long long>{6, 7}));
  EXPECT_NE(Find(target.ReportData, "%LP"), nullptr);
  // The one aperture definition counts as converted, while %LP is only reported.
  EXPECT_EQ(target.ReportData.Converted.at("%AD"), 1);
}

TEST(GerberReaderTest, APadIsCircledWithItsApertureRowsWidthAtTheOutlineDepth) {
  const std::string text = "D10*\nX1000Y1000D03*\n";
  RecordingTarget target;
  ASSERT_TRUE(imports::ReadGerberTracks(text, Options(text), target));
  ASSERT_EQ(target.Moves.size(), 7U);
  const int x = 3387;
  // X1000Y1000 is one inch each way, with Y flipped against the 13333-count blank.
  const int y = 13333 - 3387;
  // This is half of the 200-count width that Options gives every aperture row.
  const int r = 100;
  EXPECT_EQ(target.Moves[1].G, 0);
  // The circle starts with a rapid to its left point, one radius left of the centre.
  EXPECT_EQ(target.Moves[1].X, x - r);
  // Each quarter arc ends a quarter turn on: bottom, right, top, then back at the left point.
  const int ends[4][2] = {{x, y - r}, {x + r, y}, {x, y + r}, {x - r, y}};
  for (int q = 0; q < 4; ++q) {
    const ImportMove& arc = target.Moves[2 + q];
    EXPECT_EQ(arc.G, 2);
    EXPECT_EQ(arc.Z, 400);
    EXPECT_EQ(arc.X, ends[q][0]);
    EXPECT_EQ(arc.Y, ends[q][1]);
    EXPECT_EQ(arc.I + arc.J, r);
  }
  // The outline ends with a rapid back to the centre, which the board test uses to find pads.
  EXPECT_EQ(target.Moves[6].G, 0);
  EXPECT_EQ(target.Moves[6].X, x);
  EXPECT_EQ(target.Moves[6].Y, y);
}

TEST(GerberReaderTest, PadsAreCentreDrilledThenDrilledWhereTheyLie) {
  const std::string text = "D10*\nX1000Y2000D03*\nX1001Y3000D03*\n";
  RecordingTarget target;
  ASSERT_TRUE(imports::ReadGerberHoles(text, Options(text), target));
  // Both pads get two passes. First comes a rapid with the Outline pen and two G81 at its depth,
  // then the same with the Drill pen.
  ASSERT_EQ(target.Moves.size(), 6U);
  EXPECT_EQ(target.Moves[0].PenIndex, 1);
  EXPECT_EQ(target.Moves[0].G, 0);
  // A pad at X1000 lies at 3387 counts (400 steps of 2.5 thousandths); X1001
  // snaps to the same step.
  for (int k : {0, 1, 2, 3, 4, 5}) EXPECT_EQ(target.Moves[k].X, 3387) << k;
  // Y2000 is 6773 counts and Y3000 is 10160, each flipped against 13333.
  EXPECT_EQ(target.Moves[1].Y, 13333 - 6773);
  EXPECT_EQ(target.Moves[2].Y, 13333 - 10160);
  EXPECT_EQ(target.Moves[1].G, 81);
  EXPECT_EQ(target.Moves[1].Z, 400);
  EXPECT_EQ(target.Moves[3].PenIndex, 2);
  EXPECT_EQ(target.Moves[3].G, 0);
  EXPECT_EQ(target.Moves[4].G, 81);
  EXPECT_EQ(target.Moves[4].Z, 667);
  EXPECT_EQ(target.ReportData.Converted.at("D03"), 2);
}

TEST(GerberReaderTest, PcbRndsBoardAgreesWithGerbvsReading) {
  const std::string text = Read("board.gbr");
  ASSERT_FALSE(text.empty());
  // These are the reference centres in inches, converted and flipped by Centres.
  const auto pads = Centres("pads.txt");
  ASSERT_EQ(pads.size(), 3U);
  RecordingTarget tracks;
  ASSERT_TRUE(imports::ReadGerberTracks(text, Options(text), tracks));
  EXPECT_EQ(tracks.ReportData.Units, "inch");
  std::vector<std::pair<double, double>> found;
  // A pad's outline ends with the rapid back to its centre.
  for (std::size_t k = 5; k < tracks.Moves.size(); ++k) {
    // The rapid right after a G2 is the return to a pad's centre. Reading k−1 is why k never
    // starts at 0.
    if (tracks.Moves[k].G == 0 && tracks.Moves[k - 1].G == 2)
      found.emplace_back(tracks.Moves[k].X, tracks.Moves[k].Y);
  }
  ASSERT_EQ(found.size(), pads.size());
  for (std::size_t k = 0; k < pads.size(); ++k) {
    // The tolerance is 5 counts, about 0.04 mm.
    EXPECT_NEAR(found[k].first, pads[k].first, 5) << k;
    EXPECT_NEAR(found[k].second, pads[k].second, 5) << k;
  }
  RecordingTarget holes;
  ASSERT_TRUE(imports::ReadGerberHoles(text, Options(text), holes));
  std::vector<std::pair<double, double>> drilled;
  for (const ImportMove& m : holes.Moves) {
    // Z 667 is the Drill row's depth, which keeps the centre-drill passes at 400 out.
    if (m.G == 81 && m.Z == 667) drilled.emplace_back(m.X, m.Y);
  }
  ASSERT_EQ(drilled.size(), pads.size());
  for (std::size_t k = 0; k < pads.size(); ++k) {
    EXPECT_NEAR(drilled[k].first, pads[k].first, 5) << k;
    EXPECT_NEAR(drilled[k].second, pads[k].second, 5) << k;
  }
}
