// The DXF reader on small drawings: arcs and circles in quarter pieces,
// polylines with bulges, the chaining (and its index against a plain scan),
// texts, blocks as subroutines, the lathe profile's bounds, the messages, and
// the groups of every release (codes the reader does not use, any order).
#include "import/DxfReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "import/HpglTestSupport.h"

using namespace teska;
using imports::DxfOptions;
using imports::ImportMove;
using teska::testing::RecordingTarget;

namespace {

constexpr std::int32_t kBlankY = 13333;

// A drawing with a LAYER table of layers and the given entity groups.
std::string Dxf(const std::string& entities, const std::vector<std::string>& layers = {"0", "CUT"},
                const std::string& blocks = {}) {
  std::string out =
      "  0\nSECTION\n  2\nTABLES\n  0\nTABLE\n  2\nLAYER\n 70\n" + std::to_string(layers.size()) + "\n";
  for (const std::string& l : layers) out += "  0\nLAYER\n  2\n" + l + "\n 70\n0\n 62\n7\n";
  out += "  0\nENDTAB\n  0\nENDSEC\n";
  if (!blocks.empty()) out += "  0\nSECTION\n  2\nBLOCKS\n" + blocks + "  0\nENDSEC\n";
  out += "  0\nSECTION\n  2\nENTITIES\n" + entities + "  0\nENDSEC\n  0\nEOF\n";
  return out;
}

std::string Line(double x1, double y1, double x2, double y2, const std::string& layer = "CUT") {
  return "  0\nLINE\n  8\n" + layer + "\n 10\n" + std::to_string(x1) + "\n 20\n" + std::to_string(y1) +
         "\n 11\n" + std::to_string(x2) + "\n 21\n" + std::to_string(y2) + "\n";
}

std::string Arc(double x, double y, double r, double a, double b) {
  return "  0\nARC\n  8\nCUT\n 10\n" + std::to_string(x) + "\n 20\n" + std::to_string(y) + "\n 40\n" +
         std::to_string(r) + "\n 50\n" + std::to_string(a) + "\n 51\n" + std::to_string(b) + "\n";
}

struct Read {
  explicit Read(const std::string& text, bool lathe = false) {
    DxfOptions options;
    options.Lathe = lathe;
    if (!lathe) imports::ReadDxfLayers(text, options.Layers);
    options.Pens.assign(options.Layers.size(), cnc::CncPen{.Depth = 400});
    options.RobotLoad = false;
    options.BlankY = kBlankY;
    options.MeasureText = [](std::string_view words, int, int, int height, std::string&) {
      return std::optional<imports::DxfTextSize>({100.0 * static_cast<double>(words.size()), double(height)});
    };
    Outcome = imports::ReadDxf(text, options, Target);
  }
  std::vector<ImportMove> Of(int g) const {
    std::vector<ImportMove> out;
    for (const ImportMove& m : Target.Moves)
      if (m.G == g) out.push_back(m);
    return out;
  }
  RecordingTarget Target;
  imports::DxfOutcome Outcome;
};

}  // namespace

TEST(DxfReaderTest, ACircleIsFourQuarterArcsCutInOnePathWithOnePlunge) {
  const Read r(Dxf("  0\nCIRCLE\n  8\nCUT\n 10\n50.0\n 20\n50.0\n 40\n10.0\n"));
  ASSERT_TRUE(r.Outcome.Ok) << r.Outcome.Failure;
  const std::vector<ImportMove> arcs = r.Of(2).size() == 4 ? r.Of(2) : r.Of(3);
  ASSERT_EQ(r.Of(2).size() + r.Of(3).size(), 4U);
  EXPECT_EQ(r.Of(1).size(), 1U);  // the plunge
  // The centre (6667, -6667) of the turned-over drawing, on the blank.
  std::int32_t x = r.Of(1)[0].X, y = r.Of(1)[0].Y;
  for (const ImportMove& m : r.Target.Moves) {
    if (m.G != 2 && m.G != 3) continue;
    const int cx = 6667, cy = kBlankY - 6667;
    EXPECT_NEAR(std::abs(x - cx) + std::abs(y - cy), 1333, 1);
    EXPECT_EQ(m.I, std::abs(x - cx));
    EXPECT_EQ(m.J, std::abs(y - cy));
    x = m.X;
    y = m.Y;
  }
  EXPECT_EQ(x, r.Of(1)[0].X);  // closed
  EXPECT_EQ(y, r.Of(1)[0].Y);
  EXPECT_EQ(r.Target.ReportData.Converted.at("CIRCLE"), 1);
}

TEST(DxfReaderTest, ArcsSplitAtQuadrantsAndBulgesMakeArcs) {
  // 80° to 100°: two pieces meeting at the top (90°).
  const Read arc(Dxf(Arc(50, 50, 10, 80, 100)));
  const auto pieces = arc.Of(2).size() + arc.Of(3).size();
  EXPECT_EQ(pieces, 2U);
  bool top = false;
  for (const ImportMove& m : arc.Target.Moves) top = top || (m.X == 6667 && m.Y == kBlankY - 8000);
  EXPECT_TRUE(top);
  // Bulge 1 from (30, 15) to (40, 15): a half circle of radius 5 in two pieces.
  const Read poly(
      Dxf("  0\nPOLYLINE\n  8\nCUT\n 66\n1\n 70\n0\n  0\nVERTEX\n  8\nCUT\n 10\n30.0\n 20\n15.0\n 42\n1.0\n"
          "  0\nVERTEX\n  8\nCUT\n 10\n40.0\n 20\n15.0\n  0\nSEQEND\n"));
  ASSERT_TRUE(poly.Outcome.Ok) << poly.Outcome.Failure;
  ASSERT_EQ(poly.Of(2).size() + poly.Of(3).size(), 2U);
  for (const ImportMove& m : poly.Target.Moves) {
    if (m.G == 2 || m.G == 3) {
      EXPECT_NEAR(std::hypot(m.I, m.J), 667, 1);
    }
  }
}

TEST(DxfReaderTest, JoinedLinesAreCutWithoutARetractAndAGapRetracts) {
  const Read joined(Dxf(Line(10, 10, 20, 10) + Line(20, 10, 20, 20)));
  EXPECT_EQ(joined.Of(1).size(), 3U);  // plunge and two cuts
  const Read gap(Dxf(Line(10, 10, 20, 10) + Line(20.1, 10, 20.1, 20)));
  EXPECT_EQ(gap.Of(1).size(), 4U);  // a second plunge after the gap
  EXPECT_EQ(gap.Of(0).back().Z, 0);
}

TEST(DxfReaderTest, TheChainingIndexPicksWhatAScanOfTheListPicks) {
  // The rule: |dx| + |dy| from a start of 64000, distance 0 at once, the
  // earlier line winning ties; cut from the nearer end. Far apart lines
  // (64000 and more) come in list order.
  const auto scan = [](std::vector<std::array<std::int32_t, 4>> lines, std::int32_t x, std::int32_t y) {
    std::vector<bool> used(lines.size());
    std::vector<std::pair<std::size_t, bool>> order;
    for (std::size_t left = lines.size(); left > 0; --left) {
      std::int64_t best = 64000;
      std::size_t pick = lines.size();
      for (std::size_t n = 0; n < lines.size() && best > 0; ++n) {
        if (used[n]) continue;
        for (int e = 0; e < 2; ++e) {
          const std::int64_t d =
              std::abs(std::int64_t(lines[n][2 * e]) - x) + std::abs(std::int64_t(lines[n][2 * e + 1]) - y);
          if (d < best) {
            best = d;
            pick = n;
          }
        }
      }
      if (pick == lines.size())
        pick = static_cast<std::size_t>(std::find(used.begin(), used.end(), false) - used.begin());
      used[pick] = true;
      const auto& l = lines[pick];
      const bool back = std::abs(std::int64_t(l[2]) - x) + std::abs(std::int64_t(l[3]) - y) <
                        std::abs(std::int64_t(l[0]) - x) + std::abs(std::int64_t(l[1]) - y);
      order.emplace_back(pick, back);
      x = back ? l[0] : l[2];
      y = back ? l[1] : l[3];
    }
    return order;
  };
  std::mt19937 random(7);
  for (const int spread : {8, 400, 32000}) {
    std::uniform_int_distribution<std::int32_t> at(-spread, spread);
    std::vector<std::array<std::int32_t, 4>> lines;
    for (int n = 0; n < 1500; ++n) lines.push_back({at(random), at(random), at(random), at(random)});
    EXPECT_EQ(imports::DxfChainOrder(lines, 0, 0), scan(lines, 0, 0)) << "spread " << spread;
  }
}

TEST(DxfReaderTest, TextsBecomeEngravingsAndBlocksSubroutines) {
  const std::string text =
      "  0\nTEXT\n  8\nCUT\n 10\n20.0\n 20\n30.0\n 40\n5.0\n  1\nAB\n  7\nROMANS\n 50\n90.0\n";
  const std::string insert = "  0\nINSERT\n  8\nCUT\n  2\nPIN\n 10\n60.0\n 20\n40.0\n";
  const std::string block = "  0\nBLOCK\n  8\n0\n  2\nPIN\n 70\n0\n 10\n0.0\n 20\n0.0\n" +
                            Line(0, 0, 3, 0, "0") + "  0\nENDBLK\n  8\n0\n";
  const Read r(Dxf(text + insert, {"0", "CUT"}, block));
  ASSERT_TRUE(r.Outcome.Ok) << r.Outcome.Failure;
  // Orientation 4 (rotated 90°) and font 6 (ROMANS), in the program's unit.
  ASSERT_EQ(r.Of(98).size(), 1U);
  EXPECT_EQ(r.Of(98)[0].X, 533);
  EXPECT_EQ(r.Of(98)[0].Y, 800);
  ASSERT_EQ(r.Of(99).size(), 1U);
  EXPECT_EQ(r.Of(99)[0].Z, 400);
  EXPECT_EQ(r.Target.Comments[static_cast<std::size_t>(r.Of(99)[0].CommentIndex)], "AB");
  // The call, the end of the main program, then the subroutine: defined,
  // incremental, cut from the insertion point and back, ended.
  ASSERT_EQ(r.Of(65).size(), 1U);
  EXPECT_EQ(r.Target.Comments[static_cast<std::size_t>(r.Of(65)[0].CommentIndex)], "Insert PIN");
  ASSERT_EQ(r.Of(28).size(), 1U);
  EXPECT_EQ(r.Of(28)[0].X, r.Of(65)[0].X);
  std::vector<int> codes;
  for (const ImportMove& m : r.Target.Moves) codes.push_back(m.M == 2 ? -2 : m.G);
  const auto end = std::find(codes.begin(), codes.end(), -2);
  ASSERT_NE(end, codes.end());
  EXPECT_EQ(*(end + 1), 28);
  EXPECT_EQ(*(end + 2), 91);
  EXPECT_EQ(codes.back(), 5);
  const ImportMove& back = r.Target.Moves[r.Target.Moves.size() - 2];
  EXPECT_EQ(back.X, -400);
  EXPECT_EQ(back.Z, -400);
}

TEST(DxfReaderTest, GroupsOfEveryReleaseReadAlike) {
  // R2000 entities carry handles, owners, subclass markers, colours and
  // extrusions, and may give 10, 11, 20, 21 in any order.
  const std::string plain = Line(10, 10, 30, 20);
  const std::string rich =
      "  0\nLINE\n  5\n2F\n330\n1F\n100\nAcDbEntity\n  8\nCUT\n370\n-1\n 62\n1\n100\nAcDbLine\n"
      " 10\n10.0\n 11\n30.0\n 20\n10.0\n 21\n20.0\n 30\n0.0\n 31\n0.0\n210\n0.0\n220\n0.0\n230\n1.0\n";
  const Read a(Dxf(plain));
  const Read b(Dxf(rich));
  ASSERT_TRUE(b.Outcome.Ok) << b.Outcome.Failure;
  EXPECT_EQ(a.Target.Moves, b.Target.Moves);
}

TEST(DxfReaderTest, NumbersAndCodesReadAlikeInEveryForm) {
  // The same line with its codes and numbers written in other ways: padded,
  // signed, with exponents, with carriage returns, or last in a text that
  // ends without a line end.
  const auto line = [](const std::vector<std::string>& codes, const std::vector<std::string>& values,
                       const std::string& end) {
    std::string out = "  0\nLINE\n  8\nCUT\n";
    for (std::size_t n = 0; n < codes.size(); ++n)
      out += codes[n] + "\n" + values[n] + (n + 1 < codes.size() ? "\n" : end);
    return out;
  };
  const std::vector<std::string> codes{" 10", " 20", " 11", " 21"};
  const std::string head = Dxf("").substr(0, Dxf("").find("  0\nENDSEC\n  0\nEOF"));
  const Read plain(head + line(codes, {"10.0", "10.0", "30.0", "20.0"}, "\n"));
  ASSERT_TRUE(plain.Outcome.Ok) << plain.Outcome.Failure;
  const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> forms{
      {codes, {"10", "+10.", "30.000", "0020.0"}},
      {codes, {" 10.0 ", "10.0\t", "3e1", "2.0E+01"}},
      {codes, {"10.0\r", "10.0 \r", "30.0\r", "20.0\r"}},
      {{"10", "020", "11 ", "\t21"}, {"10.0", "10.0", "30.0", "20.0"}},
      {codes, {"10.000000000000000000001", "10.0", "30.0", "20"}},
  };
  for (const auto& [c, v] : forms) {
    for (const std::string end : {"\n", ""}) {
      const Read other(head + line(c, v, end));
      ASSERT_TRUE(other.Outcome.Ok) << other.Outcome.Failure << " " << v[0];
      EXPECT_EQ(other.Target.Moves, plain.Target.Moves) << v[0] << " " << v[3] << " end " << end.size();
    }
  }
}

TEST(DxfReaderTest, ProgressComesEveryGivenNumberOfGroupsAndNeverForZero) {
  // Thirteen groups from the section's start: six of each line and the
  // section's end.
  const std::string text = Dxf(Line(10, 10, 30, 20) + Line(30, 20, 40, 40));
  for (const auto& [every, calls] : {std::pair{4LL, 3 + 1}, std::pair{-4LL, 3 + 1}, std::pair{0LL, 1}}) {
    DxfOptions options;
    imports::ReadDxfLayers(text, options.Layers);
    options.ProgressEvery = every;
    RecordingTarget target;
    ASSERT_TRUE(imports::ReadDxf(text, options, target).Ok) << every;
    // The last report is the finished read's.
    EXPECT_EQ(target.ProgressCalls, calls) << every;
    EXPECT_EQ(target.LastProgress, 1.0);
  }
}

TEST(DxfReaderTest, MessagesAndTheReport) {
  struct Case {
    std::string Text;
    std::string Failure;
  };
  const std::string lw = "  0\nLWPOLYLINE\n  8\nCUT\n 90\n2\n 10\n0.0\n 20\n0.0\n 10\n5.0\n 20\n0.0\n";
  const Case cases[] = {
      {Dxf(""), std::string(imports::kDxfNothing)},
      {Dxf(lw + lw), std::string(imports::kDxfUnsupported) + "\r\n" + std::string(imports::kDxfNothingElse)},
      {Dxf(Line(0, 0, 5, 5, "NOSUCH")), std::string(imports::kDxfInvalidLayer)},
  };
  for (const Case& c : cases) {
    const Read r(c.Text);
    EXPECT_FALSE(r.Outcome.Ok);
    EXPECT_EQ(r.Outcome.Failure, c.Failure);
  }
  // Something stored: the warning, and the skipped kinds counted.
  const Read r(Dxf(lw + Line(0, 0, 5, 5) + lw + "  0\nSPLINE\n  8\nCUT\n"));
  ASSERT_TRUE(r.Outcome.Ok);
  EXPECT_EQ(r.Outcome.Warnings, std::vector<std::string>{std::string(imports::kDxfUnsupported)});
  ASSERT_GE(r.Target.ReportData.Issues.size(), 2U);
  EXPECT_EQ(r.Target.ReportData.Issues[0].Kind, "LWPOLYLINE");
  EXPECT_EQ(r.Target.ReportData.Issues[0].Count, 2);
  EXPECT_EQ(r.Target.ReportData.Issues[1].Kind, "SPLINE");
  // No layer table: not valid.
  std::vector<std::string> layers;
  EXPECT_FALSE(imports::ReadDxfLayers("  0\nSECTION\n  2\nENTITIES\n  0\nENDSEC\n  0\nEOF\n", layers));
  EXPECT_TRUE(imports::ReadDxfLayers(Dxf(""), layers));
  EXPECT_EQ(layers, (std::vector<std::string>{"0", "CUT"}));
}

TEST(DxfReaderTest, TheLatheProfileKeepsWithinItsBounds) {
  // The profile lies below the axis (y turned over); a point at x = 70 mm is
  // beyond the 66 mm object.
  const Read inside(Dxf(Line(0, -10, 30, -10) + Line(30, -10, 30, -5)), true);
  ASSERT_TRUE(inside.Outcome.Ok) << inside.Outcome.Failure;
  EXPECT_TRUE(inside.Outcome.Warnings.empty());
  EXPECT_EQ(inside.Outcome.LastX, 4000);
  const Read beyond(Dxf(Line(0, -10, 30, -10) + Line(30, -10, 70, -10)), true);
  ASSERT_TRUE(beyond.Outcome.Ok);
  EXPECT_EQ(beyond.Outcome.Warnings, std::vector<std::string>{std::string(imports::kDxfBeyondBounds)});
}
