// The estimated machining time of mill and lathe runs: feeds at their table
// rate, rapids at the fastest rate with the longest axis deciding, dwells.
#include "cnc/CycleTime.h"

#include <gtest/gtest.h>

#include "cnc/LatheSimulation.h"
#include "cnc/LatheTestSupport.h"
#include "cnc/MillSimulation.h"
#include "cnc/MillTestSupport.h"

namespace {

namespace cnc = teska::cnc;
namespace support = teska::testing;
using support::LatheRow;
using support::MillRow;

double MillSeconds(cnc::CncProgram program) {
  cnc::MillSimulation simulation(program, {});
  EXPECT_TRUE(simulation.Run()) << simulation.Failure();
  return simulation.CycleSeconds();
}

double LatheSeconds(const std::vector<LatheRow>& rows) {
  const cnc::CncProgram program = support::LatheProgram(rows);
  cnc::LatheSimulation simulation(program, {});
  EXPECT_TRUE(simulation.Run()) << simulation.Failure();
  return simulation.CycleSeconds();
}

}  // namespace

TEST(CycleTimeTest, MillFeedsRapidsDwellsAndDrilling) {
  const std::vector<MillRow> start = {{.G = 0, .X = 0, .Y = 0, .Z = 1}};
  const double base = MillSeconds(support::MillProgram(start));

  std::vector<MillRow> rows = start;
  rows.push_back({.G = 0, .X = 100, .Y = 30});  // 100 mm at 500 mm/min: 12 s
  rows.push_back({.G = 1, .X = 0});             // 100 mm at 250 mm/min: 24 s
  rows.push_back({.G = 4});                     // 3 s
  cnc::CncProgram program = support::MillProgram(rows);
  program.Blocks[2].F = 4;
  program.Blocks[3].D = 3;
  EXPECT_NEAR(MillSeconds(program) - base, 39.0, 0.01);

  // A 10 mm quarter arc at 500 mm/min: 15.7 mm in 1.88 s.
  cnc::CncProgram arc =
      support::MillProgram({{.G = 0, .X = 10, .Y = 10, .Z = 1}, {.G = 2, .X = 20, .Y = 20, .I = 0, .J = 10}});
  arc.Blocks[1].F = 9;
  const double arcBase = MillSeconds(support::MillProgram({{.G = 0, .X = 10, .Y = 10, .Z = 1}}));
  EXPECT_NEAR(MillSeconds(arc) - arcBase, 10 * 3.14159265 / 2 / (500.0 / 60), 0.01);
}

TEST(CycleTimeTest, LatheFeedsAndRapids) {
  const std::vector<LatheRow> start = {{.M = 58}, {.G = 0, .X = 12, .Z = 10, .T = 1, .M = 3}};
  const double base = LatheSeconds(start);
  std::vector<LatheRow> rows = start;
  rows.push_back({.G = 0, .X = 14});  // 2 mm at 500 mm/min: 0.24 s
  rows.push_back({.G = 1, .Z = 40});  // 30 mm at 400 mm/min (index 7): 4.5 s
  EXPECT_NEAR(LatheSeconds(rows) - base, 0.24 + 4.5, 0.01);
}

TEST(CycleTimeTest, ThreadPassesGoOnePitchATurnAndTheTextReadsAsAClock) {
  cnc::CycleClock clock;
  clock.Thread(1333.3, 133.33, 600);  // 10 turns at 10 a second
  EXPECT_NEAR(clock.Seconds(), 1.0, 1e-3);
  clock.Thread(100, 0, 600);  // no pitch: nothing to time
  EXPECT_NEAR(clock.Seconds(), 1.0, 1e-3);

  const struct {
    double Seconds;
    const char* Text;
  } cases[] = {{0, "0.0 s"}, {12.46, "12.5 s"}, {59.4, "59.4 s"}, {252, "4:12"}, {3903, "1:05:03"}};
  for (const auto& c : cases) EXPECT_EQ(cnc::CycleTimeText(c.Seconds), c.Text) << c.Seconds;
}
