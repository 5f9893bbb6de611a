// teska-cli simulate as scripts see it: the JSON document of an ended and a
// failed run, engraving headless with the font beside the program, and the
// exit codes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/CncCliFixture.h"
#include "cell/ProjectFiles.h"
#include "cnc/CncProgramEditor.h"
#include "cnc/LatheTestSupport.h"
#include "cnc/MillTestSupport.h"
#include "core/DeviceKinds.h"
#include "core/Prompts.h"
#include "core/Workcell.h"
#include "session/DomainWindows.h"
#include "support/TempFolder.h"

using namespace teska;
namespace fs = std::filesystem;
using teska::testing::CliResult;
using teska::testing::MillRow;
using teska::testing::ReadText;

namespace {

class SimulateCliTest : public teska::testing::CncCliFixture {
 protected:
  SimulateCliTest() : CncCliFixture("teska-simulate") {}
};

}  // namespace

TEST_F(SimulateCliTest, AnEndedRunReportsPositionsInMillimetresWithTheDatumAndClampMessages) {
  // A shifted datum, an incremental move clamped with a message, a quarter
  // arc of 10 mm, a drill 3 mm deep, subroutine and loop; no M02 at the end
  // of the main program's rows is needed for the run to end.
  WriteProgram("part.ncm", {
                               {.G = 92, .X = 10},
                               {.G = 0, .X = 0, .Y = 50, .Z = 1},
                               {.G = 91},
                               {.G = 1, .X = -20},
                               {.G = 90},
                               {.G = 1, .X = 90},
                               {.G = 2, .X = 100, .Y = 60, .I = 0, .J = 10},
                               {.G = 73, .X = 2},
                               {.G = 65, .X = 1},
                               {.G = 6},
                               {.G = 0, .X = 0, .Y = 0},
                               {.M = 2},
                               {.G = 28, .X = 1},
                               {.G = 81, .X = 50, .Y = 20, .Z = -3},
                               {.G = 5},
                           });
  const CliResult result = Cli("simulate --json part.ncm");
  EXPECT_EQ(result.Code, 0) << result.Err;
  // Feed: 90 mm of line from X 10 (clamped at 0, shifted 10) to 100, and a
  // quarter of a 10 mm circle (15.70 mm). Blocks: each pass of the loop and
  // the call counted.
  EXPECT_EQ(result.Out,
            "{\n"
            "  \"result\": \"ended\",\n"
            "  \"message\": null,\n"
            "  \"messages\": [\"Data clamped in line 4\"],\n"
            "  \"blocks\": 18,\n"
            "  \"final\": [10.00, 0.00, 1.00],\n"
            "  \"min\": [0.00, 0.00, 0.00],\n"
            "  \"max\": [110.00, 60.00, 4.00],\n"
            "  \"pathLength\": 105.70,\n"
            "  \"cycleSeconds\": 35.5\n"
            "}\n");
  EXPECT_NE(result.Err.find("Data clamped in line 4"), std::string::npos);

  const CliResult text = Cli("simulate part.ncm");
  EXPECT_EQ(text.Code, 0);
  EXPECT_NE(text.Out.find("ended after 18 blocks\nMessage: Data clamped in line 4\n"), std::string::npos)
      << text.Out;
  EXPECT_NE(text.Out.find("Greatest: X 110.00mm, Y 60.00mm, Z 4.00mm\nFeed path: 105.70mm\n"),
            std::string::npos)
      << text.Out;
}

TEST_F(SimulateCliTest, AFailedRunGivesItsMessageAndExitOne) {
  WriteProgram("wide.ncm", {{.G = 0, .X = 50}, {.G = 1, .X = 210}, {.M = 2}});
  const CliResult wide = Cli("simulate wide.ncm --json");
  EXPECT_EQ(wide.Code, 1);
  const std::string message =
      "Attempt to move to absolute position X210.00mm, Y0.00mm\\nValid limits are:-\\n  X 0 to 200mm\\n  Y 0 "
      "to 100mm";
  EXPECT_NE(wide.Out.find("\"result\": \"failed\",\n  \"message\": \"" + message +
                          "\",\n  \"messages\": [\"" + message + "\"],\n  \"blocks\": 2,"),
            std::string::npos)
      << wide.Out;

  // Engraving headless: the font is looked for beside the program (TESKA_HOME
  // here); without it, and without a text, the run fails with a message.
  WriteProgram("text.ncm",
               {{.G = 0, .X = 100, .Y = 50}, {.G = 99, .X = 40, .Z = 0.5, .Comment = "AB"}, {.M = 2}});
  WriteProgram("notext.ncm", {{.G = 0, .X = 100, .Y = 50}, {.G = 99, .X = 40, .Z = 0.5}, {.M = 2}});
  const CliResult noFont = Cli("simulate --json text.ncm");
  EXPECT_EQ(noFont.Code, 1);
  EXPECT_NE(noFont.Out.find("\"message\": \"Unable to find " + (home / "Teska3.fnt").string() + "\""),
            std::string::npos)
      << noFont.Out;
  const auto bytes = teska::testing::TentFontBytes();
  std::ofstream(home / "Teska3.fnt", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  const CliResult engraved = Cli("simulate --json text.ncm");
  EXPECT_EQ(engraved.Code, 0) << engraved.Out;
  EXPECT_NE(engraved.Out.find("\"max\": [119.99, 58.89, 0.50]"), std::string::npos) << engraved.Out;
  const CliResult asked = Cli("simulate --json notext.ncm");
  EXPECT_EQ(asked.Code, 1);
  EXPECT_NE(asked.Out.find("\"message\": \"No text to engrave in line 2\""), std::string::npos) << asked.Out;
}

TEST_F(SimulateCliTest, ALatheProgramRunsOnItsStockWithXInXAndZInZ) {
  using teska::testing::LatheRow;
  // Face 1.5 mm at the bar's end, turn 0.5 mm along it, then an incremental
  // move clamped at the axis.
  const std::vector<LatheRow> rows = {
      {.G = 0, .X = 16, .Z = 60, .T = 1, .M = 3},
      {.M = 68},
      {.G = 1, .X = 14.5},
      {.G = 1, .Z = 50.01},
      {.G = 91},
      {.G = 0, .X = -20},
      {.G = 90},
      {.M = 2},
  };
  WriteProgram("part.ncl", teska::testing::LatheProgram(rows), true);
  const CliResult result = Cli("simulate --json part.ncl");
  EXPECT_EQ(result.Code, 0) << result.Err;
  // The tool starts at tool 1's home (69.77, 60.48 mm with no offsets in teska.ini).
  EXPECT_EQ(result.Out,
            "{\n"
            "  \"result\": \"ended\",\n"
            "  \"message\": null,\n"
            "  \"messages\": [\"Data clamped in line 6\"],\n"
            "  \"blocks\": 8,\n"
            "  \"final\": [0.00, 0.00, 50.01],\n"
            "  \"min\": [0.00, 0.00, 50.01],\n"
            "  \"max\": [69.77, 0.00, 60.48],\n"
            "  \"pathLength\": 11.49,\n"
            "  \"cycleSeconds\": 10.0\n"
            "}\n");
  const CliResult text = Cli("simulate part.ncl");
  EXPECT_EQ(text.Code, 0);
  EXPECT_NE(text.Out.find("Final position: X 0.00mm, Z 50.01mm\n"), std::string::npos) << text.Out;

  WriteProgram("idle.ncl", teska::testing::LatheProgram({{.G = 0, .X = 20, .Z = 60}, {.G = 1, .X = 14}}),
               true);
  const CliResult idle = Cli("simulate --json idle.ncl");
  EXPECT_EQ(idle.Code, 1);
  EXPECT_NE(idle.Out.find("\"message\": \"Spindle not on\""), std::string::npos) << idle.Out;
}

TEST_F(SimulateCliTest, ExitCodesForUsageAndFilesThatAreNoCncProgram) {
  WriteProgram("part.ncl", {{.G = 0, .X = 1}}, true);
  std::ofstream(folder.File("junk.ncm")) << "not a program";
  std::ofstream(folder.File("junk.ncl")) << "not a program";
  const struct {
    std::string Args;
    int Code;
  } cases[] = {
      {"simulate", 2},          {"simulate a.ncm b.ncm", 2}, {"simulate part.ncl -o out.txt", 2},
      {"simulate part.ncl", 0}, {"simulate junk.ncm", 3},    {"simulate missing.ncm", 3},
      {"simulate junk.ncl", 3},
  };
  for (const auto& c : cases) {
    const CliResult result = Cli(c.Args);
    EXPECT_EQ(result.Code, c.Code) << "teska-cli " << c.Args << "\n" << result.Out << result.Err;
  }
}
