// The HPGL reader: commands, scaling, pens, circles and arcs (resolved by the
// mill's drawing), the start command, the failures, the report and the
// lathe's dialog sizes.
#include "import/HpglReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "cnc/MillSimulation.h"
#include "core/DeviceKinds.h"
#include "import/HpglTestSupport.h"

using namespace teska;
using imports::ImportMove;
using imports::ImportReport;
using teska::testing::RecordingTarget;

namespace {

// Pen n cuts at 100·n counts.
imports::HpglOptions MillOptions() {
  // Fills every plotter pen from 1 to kHpglPens, so any SP in that range has a depth; pen n sits
  // at index n−1.
  imports::HpglOptions options;
  for (int n = 1; n <= imports::kHpglPens; ++n) {
    cnc::CncPen pen;
    pen.Depth = static_cast<std::int16_t>(100 * n);
    options.Pens.push_back(pen);
  }
  return options;
}

struct Read {
  // Parses the whole text in the constructor, keeping ReadHpgl's result in Ok and its message in
  // Failure. options is taken by value, so a test may pass a modified set.
  explicit Read(std::string_view text, imports::HpglOptions options = MillOptions()) {
    Ok = imports::ReadHpgl(text, options, Target, Failure);
  }
  const std::vector<ImportMove>& Moves() const { return Target.Moves; }
  const ImportReport& Report() { return Target.ReportData; }
  // Returns the first issue whose Kind matches, or nullptr. Tests use it both to find an entry and
  // to prove there is none.
  const ImportReport::Issue* Issue(std::string_view kind) {
    for (const auto& issue : Target.ReportData.Issues) {
      if (issue.Kind == kind) return &issue;
    }
    return nullptr;
  }
  RecordingTarget Target;
  std::string Failure;
  bool Ok = false;
};

ImportMove At(int g, int x, int y, int z) {
  ImportMove m;
  m.G = static_cast<std::int16_t>(g);
  m.X = x;
  m.Y = y;
  m.Z = z;
  return m;
}

ImportMove ArcTo(int g, int x, int y, int z, int i, int j) {
  ImportMove m = At(g, x, y, z);
  m.I = i;
  m.J = j;
  return m;
}

}  // namespace

TEST(HpglReaderTest, PenUpIsARapidAtTravelHeightPenDownFeedsAtThePensDepth) {
  Read r("IN; SP1; PU0,0; PD100,0,100,100;");
  ASSERT_TRUE(r.Ok) << r.Failure;
  // PU is a rapid (G0) at Z 0, and each PD point is a feed (G1) at pen 1's depth of 100.
  ImportMove first = At(0, 0, 0, 0);
  first.PenIndex = 1;  // the pen select rides on the first move
  EXPECT_EQ(r.Moves(), (std::vector<ImportMove>{first, At(1, 100, 0, 100), At(1, 100, 100, 100)}));

  // Pen 3 cuts at 300. After SP2 the next cut drops to 200, and that move carries the new pen.
  Read pen3("IN;SP3;PU10,10;PD20,10;SP2;PD30,10;");
  ASSERT_TRUE(pen3.Ok);
  ASSERT_EQ(pen3.Moves().size(), 3U);
  EXPECT_EQ(pen3.Moves()[1].Z, 300);
  EXPECT_EQ(pen3.Moves()[2].Z, 200);
  EXPECT_EQ(pen3.Moves()[2].PenIndex, 2);
}

TEST(HpglReaderTest, CoordinatesAbsoluteRelativeAndScaled) {
  const struct {
    const char* Text;
    int X;
    int Y;
  } cases[] = {
      {"IN;SC0,100,0,100;PU50,50;", 3550, 4800},
      {"IN;SC10,110,0,100;PU10,0;", 0, 0},
      {"IN;IP100,200,1100,1200;SC0,10,0,10;PU5,5;", 600, 700},
      {"IN;SC0,10,0,10;IP100,200,1100,1200;PU5,5;", 600, 700},  // IP rescales the window
      {"IN;SC0,100,0,100;SC;PU50,50;", 50, 50},                 // SC alone: scaling off
      {"IN;SC0,100,0,100;IN;PU50,50;", 50, 50},
      {"IN;SC0,100,0,100;DF;PU50,50;", 50, 50},
      {"IN;PU100,100;PR10,-20,5,5;", 115, 85},
      {"IN;PR;PU10,10;PA;PU7,7;", 7, 7},
      {"in;pu 1.5 2.5;", 2, 2},  // lower case; halves to the even neighbour
      {"IN;PU10-20;", 10, -20},  // a sign starts the next number
      {"IN\nPU\n  12 , 34\n", 12, 34},
  };
  // First case: 50 of 0..100 lands halfway across a 7100 by 9600 window, at 3550, 4800. Third
  // case: 5 of 0..10 lands halfway between IP's 100,200 and 1100,1200, at 600, 700. PR10,-20,5,5
  // from 100,100 steps to 110,80 and then to 115,85.
  for (const auto& c : cases) {
    Read r(c.Text);
    ASSERT_TRUE(r.Ok) << c.Text << ": " << r.Failure;
    ASSERT_FALSE(r.Moves().empty()) << c.Text;
    EXPECT_EQ(r.Moves().back().X, c.X) << c.Text;
    EXPECT_EQ(r.Moves().back().Y, c.Y) << c.Text;
  }
}

TEST(HpglReaderTest, CircleIsARapidToItsLeftPointAndFourQuarterArcs) {
  Read r("IN;SP1;PU1000,1000;CI50;PU2000,1000;");
  ASSERT_TRUE(r.Ok) << r.Failure;
  // The quarter arcs run left, bottom, right, top: clockwise on the mill's
  // screen, G2, with the offsets of each start from the centre.
  ImportMove start = At(0, 1000, 1000, 0);
  start.PenIndex = 1;
  // With the pen up nothing returns to the centre. After the fourth arc, the next move is PU's
  // rapid straight from the left point.
  EXPECT_EQ(r.Moves(),
            (std::vector<ImportMove>{start, At(0, 950, 1000, 0), ArcTo(2, 1000, 950, 100, 50, 0),
                                     ArcTo(2, 1050, 1000, 100, 0, 50), ArcTo(2, 1000, 1050, 100, 50, 0),
                                     ArcTo(2, 950, 1000, 100, 0, 50), At(0, 2000, 1000, 0)}));
}

TEST(HpglReaderTest, CircleDrawnWithThePenDownGoesBackToItsCentre) {
  Read r("IN;SP1;PU1000,1000;PD;CI50;PD1100,1000;");
  ASSERT_TRUE(r.Ok) << r.Failure;
  // Never a rapid at depth: to the circle and back to the centre at Z 0.
  const auto& m = r.Moves();
  // The nine moves are the PU, the rapid to the left point, four arcs, a lift at the left point,
  // the rapid back to the centre and the PD feed. The bare PD adds no move.
  ASSERT_EQ(m.size(), 9U);
  EXPECT_EQ(m[1], At(0, 950, 1000, 0));
  // The cutter comes up where the arcs end before it travels, so the following rapid runs at Z 0.
  EXPECT_EQ(m[6], At(0, 950, 1000, 0));
  EXPECT_EQ(m[7], At(0, 1000, 1000, 0));
  // Cutting resumes from the centre at pen 1's depth.
  EXPECT_EQ(m[8], At(1, 1100, 1000, 100));
  for (const auto& move : m) {
    if (move.G == 0) {
      EXPECT_EQ(move.Z, 0);
    }
  }
}

TEST(HpglReaderTest, ArcsWithANegativeSweepAreCutClockwiseInQuarterPieces) {
  // From 4000,3000, the centre 3000,3000 gives radius 1000, and a −90° sweep ends at 3000,2000.
  Read quarter("IN;SP1;PU4000,3000;PD;AA3000,3000,-90;");
  ASSERT_TRUE(quarter.Ok) << quarter.Failure;
  ASSERT_EQ(quarter.Moves().size(), 2U);
  // The negative sweep comes out as G3, the other code from the circles' G2. The centre lies 1000
  // along X from the start.
  EXPECT_EQ(quarter.Moves()[1], ArcTo(3, 3000, 2000, 100, 1000, 0));

  // A −180° sweep splits into two quarters: 3000,4000 to 4000,3000, then to 3000,2000. The next PD
  // feeds straight on to 3000,1000.
  Read half("IN;SP1;PU3000,4000;PD;AA3000,3000,-180;PD3000,1000;");
  ASSERT_TRUE(half.Ok);
  EXPECT_EQ(half.Moves(),
            (std::vector<ImportMove>{half.Moves()[0], ArcTo(3, 4000, 3000, 100, 0, 1000),
                                     ArcTo(3, 3000, 2000, 100, 1000, 0), At(1, 3000, 1000, 100)}));

  // A counterclockwise sweep is not cut; it is in the report.
  Read positive("IN;PU0,0;PD;AA0,0,90;");
  ASSERT_TRUE(positive.Ok);
  EXPECT_EQ(positive.Moves().size(), 1U);
  ASSERT_NE(positive.Issue("AA"), nullptr);

  Read none("IN;AA0,0,90;");
  ASSERT_TRUE(none.Ok);
  EXPECT_TRUE(none.Moves().empty());
}

TEST(HpglReaderTest, ArcsTakeTheScaleOfThePlot) {
  // With scaling on the pen's position is scaled like the centre.
  Read r("IN;SC0,1000,0,1000;IP0,0,10000,10000;PU600,500;PD;AA500,500,-90;");
  ASSERT_TRUE(r.Ok);
  ASSERT_EQ(r.Moves().size(), 2U);
  EXPECT_EQ(r.Moves()[1], ArcTo(3, 5000, 4000, 100, 1000, 0));
  EXPECT_EQ(r.Issue("AA"), nullptr);

  // Without IP, the 1000-unit scale spans the 7100 by 9600 window: 7.1 counts a unit in X but 9.6
  // in Y. A circle then becomes an ellipse, so the arc is approximated and CI is reported.
  Read unequal("IN;SC0,1000,0,1000;PU600,500;PD;AA500,500,-90;CI10;");
  ASSERT_TRUE(unequal.Ok);
  const auto* issue = unequal.Issue("AA");
  ASSERT_NE(issue, nullptr);
  EXPECT_EQ(issue->Action, ImportReport::What::Approximated);
  EXPECT_NE(unequal.Issue("CI"), nullptr);
}

TEST(HpglReaderTest, ArcsTurnTheOtherWayWhenTheScaleMirrorsOneAxis) {
  // y mirrored: the plot's clockwise half circle runs counterclockwise in
  // counts, over the top (G2 on the mill's screen).
  Read r("IN;IP0,0,10000,10000;SC0,1000,1000,0;PU700,300;PD;AA600,300,-180;");
  ASSERT_TRUE(r.Ok);
  ASSERT_EQ(r.Moves().size(), 3U);
  // Y300 maps to 10000 − 3000 = 7000 and X700 to 7000, so the centre 600,300 lands at 6000,7000.
  // The half turn passes the top at 6000,8000 and ends at 5000,7000.
  EXPECT_EQ(r.Moves()[1], ArcTo(2, 6000, 8000, 100, 1000, 0));
  EXPECT_EQ(r.Moves()[2], ArcTo(2, 5000, 7000, 100, 0, 1000));
}

TEST(HpglReaderTest, PenUpArcOnlyMovesThePen) {
  Read r("IN;PU4000,3000;AA3000,3000,-90;");
  ASSERT_TRUE(r.Ok);
  // With the pen up, the arc is reduced to a rapid at Z 0 to its end point, 3000,2000.
  EXPECT_EQ(r.Moves().back(), At(0, 3000, 2000, 0));
}

// Every arc the reader writes is drawn by the mill about the centre the plot
// meant.
TEST(HpglReaderTest, ArcsResolveInTheMillsDrawing) {
  const char* plot =
      "IN;SP1;PU6000,6000;CI1000;PU3000,3000;CI37;SP2;"
      "PU8000,6000;PD;AA7000,6000,-360;"
      "PU9000,9000;PD;AA8500,8400,-270;"
      "PU12000,5000;PD;AA11000,4000,-45;"
      "PU12000,5000;PD;AA11000,4000,-135;"
      "PU15000,8000;PD;AA14000,8000,-33;PD;AA14000,8000,-210;"
      "PU20000,3000;PD;AA19990,3005,-90;"
      "IP0,0,7100,9600;SC0,1000,0,1000;PU500,500;CI40;PU600,600;PD;AA610,610,-270;PU;"
      // y mirrored by the scale: the plot's clockwise arc turns the other way in counts
      "IP0,0,10000,10000;SC0,1000,1000,0;PU700,300;PD;AA600,300,-180;PU;";
  Read r(plot);
  ASSERT_TRUE(r.Ok) << r.Failure;
  // A fresh mill program with its blocks cleared, so the simulation runs only the imported moves.
  cnc::CncProgram program = cnc::CncProgram::New(core::kind::kQuarnMill);
  program.Blocks.clear();
  int arcs = 0;
  for (const auto& move : r.Moves()) {
    program.Blocks.push_back(teska::testing::ToMillBlock(move));
    if (move.G == 2 || move.G == 3) ++arcs;
  }
  EXPECT_GT(arcs, 20);
  // Only the tiny arc may have been too short for arcs.
  for (const auto& issue : r.Report().Issues) {
    // Entries whose reason mentions "straight" count arcs written as lines. Only AA19990,3005 from
    // 20000,3000, a radius of about 11, may be among them.
    if (issue.Why.find("straight") != std::string::npos) {
      EXPECT_LE(issue.Count, 1) << issue.Kind;
    }
  }
  cnc::MillSimulation simulation(program, {});
  EXPECT_TRUE(simulation.Run()) << simulation.Failure();
  for (const auto& message : simulation.Messages()) {
    // No arc may have been refused by the mill's drawing.
    EXPECT_EQ(message.find("Not Possible to draw arc"), std::string::npos) << message;
  }
  // The centres are the plot's.
  const struct {
    double X;
    double Y;
  } centres[] = {{6000, 6000},  {3000, 3000},  {7000, 6000}, {8500, 8400}, {11000, 4000},
                 {14000, 8000}, {19990, 3005}, {3550, 4800}, {4331, 5856}, {6000, 7000}};
  // 3550,4800 and 4331,5856 are 500 and 610 scaled by the 7.1 and 9.6 counts per unit of the 7100
  // by 9600 window. 6000,7000 is the mirrored plot's centre.
  for (const auto& segment : simulation.Segments()) {
    if (segment.Kind != cnc::MillSegmentKind::Arc) continue;
    const bool known = std::any_of(std::begin(centres), std::end(centres), [&](const auto& c) {
      // A centre within 3 counts of one the plot meant counts as known.
      return std::hypot(segment.CentreX - c.X, segment.CentreY - c.Y) < 3;
    });
    EXPECT_TRUE(known) << "block " << segment.Block << " centre " << segment.CentreX << ", "
                       << segment.CentreY;
  }
}

TEST(HpglReaderTest, StartsAtTheFirstInAtACommandBoundary) {
  const struct {
    const char* Text;
    std::size_t Moves;
  } cases[] = {
      {"PRINTING FROM CAD\nIN;PU10,10;", 1},   // "IN" inside a word is not the start
      {"CO\"MADE IN HOUSE\";IN;PU10,10;", 1},  // nor a word of a comment
      {"\x1b%0BIN;PU10,10;", 1},               // HP-GL/2 after the printer's escape
      {"  \r\nIN;PU10,10;PD20,20;", 2},
      {"PU10,10;", 0},  // no start: nothing
  };
  // IN counts as the start only at a command boundary, not inside a word or a CO string. Text
  // before it is passed over, and with no IN nothing is read but the result is still Ok.
  for (const auto& c : cases) {
    Read r(c.Text);
    EXPECT_TRUE(r.Ok) << c.Text << ": " << r.Failure;
    EXPECT_EQ(r.Moves().size(), c.Moves) << c.Text;
  }
  // Only the first block of the text is looked at.
  Read late(std::string(5000, ' ') + "IN;PU10,10;");
  EXPECT_TRUE(late.Ok);
  EXPECT_TRUE(late.Moves().empty());
  EXPECT_NE(late.Issue("IN"), nullptr);
  Read preamble("PRINTED\nIN;PU10,10;");
  // Text ahead of a found IN gets its own report entry.
  EXPECT_NE(preamble.Issue("text before IN"), nullptr);
}

TEST(HpglReaderTest, CommandsThatDrawAndAreNotUnderstoodEndTheImport) {
  const struct {
    const char* Text;
    const char* Mnemonic;
  } cases[] = {
      {"IN;PU0,0;LBHELLO\x03;PU5,5;", "LB"},
      {"IN;RO90;PU0,0;", "RO"},
      {"IN;PU0,0;EA100,100;", "EA"},
      {"IN;pu0,0;ar10,10,90;", "ar"},
      {"IN;P", "P"},
  };
  // Each case fails with the mnemonic named exactly as written, lower case kept. The truncated
  // "IN;P" names just P.
  for (const auto& c : cases) {
    Read r(c.Text);
    EXPECT_FALSE(r.Ok) << c.Text;
    EXPECT_EQ(r.Failure, std::string("Don't understand ") + c.Mnemonic + "\nPlease send copy of HPGL file");
  }
}

TEST(HpglReaderTest, SetUpCommandsAreSkippedAndReported) {
  Read r(
      "IN;PS4000,3000;CT1;SI0.2,0.3;DT*,1;CO\"PD and LB in a comment\";\n"
      "PG;VS10;SP1;PU0,0;PD10,10;\n"
      "PS5000;PU20,20;\n");
  ASSERT_TRUE(r.Ok) << r.Failure;
  // The three moves are PU0,0, PD10,10 and PU20,20; every other command only sets up and makes no
  // move.
  EXPECT_EQ(r.Moves().size(), 3U);
  for (const char* kind : {"PS", "CT", "SI", "DT", "CO", "PG", "VS"}) {
    const auto* issue = r.Issue(kind);
    ASSERT_NE(issue, nullptr) << kind;
    EXPECT_EQ(issue->Action, ImportReport::What::Skipped) << kind;
  }
  const auto* ps = r.Issue("PS");
  EXPECT_EQ(ps->Count, 2);
  EXPECT_EQ(ps->Places, (std::vector<long long>{1, 3}));  // lines
  EXPECT_EQ(r.Issue("VS")->Places, std::vector<long long>{2});
  EXPECT_EQ(r.Report().Format, "HPGL");
  EXPECT_EQ(r.Report().Units, "mm");
  // Converted counts per command: PU twice, PD and IN once each. A skipped PS has no entry.
  EXPECT_EQ(r.Report().Converted.at("PU"), 2);
  EXPECT_EQ(r.Report().Converted.at("PD"), 1);
  EXPECT_EQ(r.Report().Converted.at("IN"), 1);
  EXPECT_EQ(r.Report().Converted.count("PS"), 0U);

  // Without line breaks a place is the command's number.
  Read flat("IN;PU0,0;PS1;PD1,1;PS2;");
  ASSERT_TRUE(flat.Ok);
  // The commands run IN, PU, PS, PD, PS, so the PS commands are the 3rd and 5th.
  EXPECT_EQ(flat.Issue("PS")->Places, (std::vector<long long>{3, 5}));
}

TEST(HpglReaderTest, ScalingAndPensThatCannotBeUsedAreReportedNotDividedOrIndexed) {
  // SC5,5 gives an empty X range and SC0,10,3,3 an empty Y range. Each is reported and neither is
  // divided by, so the points stay unscaled.
  Read empty("IN;SC5,5,0,100;PU10,10;SC0,10,3,3;PU20,20;");
  ASSERT_TRUE(empty.Ok);
  EXPECT_EQ(empty.Moves().back().X, 20);
  EXPECT_EQ(empty.Moves().back().Y, 20);
  ASSERT_NE(empty.Issue("SC"), nullptr);
  EXPECT_EQ(empty.Issue("SC")->Count, 2);

  // An empty IP window leaves the pen where the plot had it.
  Read zero("IN;SC0,100,0,100;IP0,0,0,0;PU10,10;");
  ASSERT_TRUE(zero.Ok);
  EXPECT_EQ(zero.Moves().back().X, 0);

  // SP9 leaves pen 2 in force, so the first cut is at 200 with PenIndex 2. After SP-1 and SP0 the
  // cut keeps depth 200 but carries PenIndex −1, and only SP2 counts as converted.
  Read pens("IN;SP2;SP9;PD10,10;SP-1;SP0;PD20,20;SP;");
  ASSERT_TRUE(pens.Ok);
  EXPECT_EQ(pens.Moves()[0].Z, 200);
  EXPECT_EQ(pens.Moves()[0].PenIndex, 2);
  EXPECT_EQ(pens.Moves()[1].Z, 200);
  EXPECT_EQ(pens.Moves()[1].PenIndex, -1);
  ASSERT_NE(pens.Issue("SP"), nullptr);
  EXPECT_EQ(pens.Report().Converted.at("SP"), 1);

  // A pen table shorter than the plotter's: no depth given.
  imports::HpglOptions few;
  // These options have an empty pen table, so SP5 finds no pen and Z is kNotGiven.
  Read nopens("IN;SP5;PD10,10;", few);
  ASSERT_TRUE(nopens.Ok);
  EXPECT_EQ(nopens.Moves()[0].Z, imports::kNotGiven);
}

TEST(HpglReaderTest, OddCoordinatesAndMissingParametersAreReported) {
  Read r("IN;PU10;PD;CI;");
  ASSERT_TRUE(r.Ok);
  // PU10 has one coordinate, so it goes to 10,0 and is reported. A bare PD adds no move, and CI
  // without a radius draws nothing.
  EXPECT_EQ(r.Moves(), (std::vector<ImportMove>{At(0, 10, 0, 0)}));
  EXPECT_NE(r.Issue("PU"), nullptr);
  EXPECT_NE(r.Issue("CI"), nullptr);
}

TEST(HpglReaderTest, TheLatheEmitsItsFirstMoveAtOnceAndUsesNoPens) {
  imports::HpglOptions lathe;
  lathe.Lathe = true;
  RecordingTarget target;
  // A move is written to the target before reading. It stays first, ahead of the reader's moves.
  target.Move().G = 71;
  std::string failure;
  ASSERT_TRUE(imports::ReadHpgl("IN;SP3;PU0,0;PD100,0,100,200;", lathe, target, failure));
  ASSERT_EQ(target.Moves.size(), 4U);
  EXPECT_EQ(target.Moves[0].G, 71);
  // The lathe gets its first PU as an immediate rapid, and SP3 gives it no depth.
  EXPECT_EQ(target.Moves[1], At(0, 0, 0, 0));
  EXPECT_EQ(target.Moves[3], At(1, 100, 200, 0));  // Z stays at the last PU's
  // The only entry is for SP, which the lathe does not use.
  EXPECT_EQ(target.ReportData.Issues.size(), 1U);
  EXPECT_EQ(target.ReportData.Issues[0].Kind, "SP");
}

TEST(HpglReaderTest, StopsWhenTheTargetRefusesAMove) {
  // This target accepts two moves and refuses the third.
  RecordingTarget target(2);
  std::string failure = "old";
  EXPECT_FALSE(imports::ReadHpgl("IN;PU0,0;PD1,1,2,2,3,3;", MillOptions(), target, failure));
  // A refusal clears Failure rather than keeping "old" or writing a message. An empty Failure thus
  // tells a stop by the target apart from a parse failure.
  EXPECT_TRUE(failure.empty());
  EXPECT_EQ(target.Moves.size(), 2U);
}

TEST(HpglReaderTest, ReportsProgressAlongTheWay) {
  imports::HpglOptions options = MillOptions();
  options.ProgressEvery = 2;
  Read r("IN;PU0,0;PD1,1;PU2,2;PD3,3;PU;", options);
  ASSERT_TRUE(r.Ok);
  // With ProgressEvery at 2, the target sees 4 calls, the last reporting 1.0.
  EXPECT_EQ(r.Target.ProgressCalls, 4);
  EXPECT_EQ(r.Target.LastProgress, 1.0);
}

TEST(HpglReaderTest, LatheDialogDefaultsLimitsAndResult) {
  cnc::CncSettings settings = cnc::DefaultSettings(core::kind::kQuarnLathe);
  settings.StockRadius() = 0;
  settings.StockLength() = 0;
  imports::HpglLatheSizes sizes = imports::HpglLatheSizes::Open(settings);
  // A zero stock makes Open fall back to a 2000-count radius and an 8800-count length, which are
  // 15 mm and 66 mm. The object sizes shown in mm are each 1 mm less.
  EXPECT_EQ(sizes.BlankRadius, 2000);
  EXPECT_EQ(sizes.BlankLength, 8800);
  EXPECT_EQ(imports::HpglLatheSizes::Text(sizes.ObjectRadius), "14.0");
  EXPECT_EQ(imports::HpglLatheSizes::Text(sizes.ObjectLength), "65.0");

  sizes.BlankRadius = imports::HpglLatheSizes::FromText("100");
  sizes.BlankLength = imports::HpglLatheSizes::FromText("2");
  sizes.ObjectRadius = imports::HpglLatheSizes::FromText("90");
  sizes.ObjectLength = imports::HpglLatheSizes::FromText("50");
  // 4000 counts is 30 mm at 0.0075 mm a count, so radii of 100 and 90 come down to 30.0. A blank
  // length of 2 comes up to 5.0, and the object's length of 50 ends at the same 5.0.
  sizes.Limit(/*maxRadius=*/4000, /*maxLength=*/12000);
  EXPECT_EQ(imports::HpglLatheSizes::Text(sizes.BlankRadius), "30.0");
  EXPECT_EQ(imports::HpglLatheSizes::Text(sizes.BlankLength), "5.0");
  EXPECT_EQ(imports::HpglLatheSizes::Text(sizes.ObjectRadius), "30.0");
  EXPECT_EQ(imports::HpglLatheSizes::Text(sizes.ObjectLength), "5.0");

  settings.StockRadius() = 3000;
  settings.StockLength() = 9000;
  sizes = imports::HpglLatheSizes::Open(settings);
  // Apply keeps the stock as set and writes the object into BlankX and BlankY.
  sizes.Apply(settings);
  EXPECT_EQ(settings.StockRadius(), 3000);
  EXPECT_EQ(settings.StockLength(), 9000);
  EXPECT_EQ(settings.BlankY, 2867);  // the object the profile is scaled to
  // Both are 133 counts, about 1 mm, under the stock's 9000 and 3000. This matches the defaults'
  // 14.0 and 65.0 against 15 and 66 mm.
  EXPECT_EQ(settings.BlankX, 8867);
  // Scaling to fit is on by default.
  EXPECT_TRUE(imports::HpglLatheFinish{}.ScaleToFit);
}
