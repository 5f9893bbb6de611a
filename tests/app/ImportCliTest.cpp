// teska-cli import as scripts see it: the JSON report of an ended and a failed
// import, the program it writes (which simulates and compiles), -o that does
// not replace a file unasked, the settings file, and the exit codes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/CncCliFixture.h"
#include "cnc/MillTestSupport.h"
#include "import/ImportJob.h"

using namespace teska;
using teska::testing::CliResult;
using teska::testing::MillRow;
using teska::testing::ReadText;

namespace {

// Each test runs in its own temporary folder named from this prefix.
class ImportCliTest : public teska::testing::CncCliFixture {
 protected:
  ImportCliTest() : CncCliFixture("teska-import") {}

  // Binary mode writes the text exactly as given, with no newline translation.
  void WriteText(const std::string& name, const std::string& text) const {
    std::ofstream(folder.File(name), std::ios::binary) << text;
  }
};

// A square with a round corner pocket: two arcs that only resolve in their turn.
const std::vector<MillRow> kArcs = {
    {.G = 0, .X = 20, .Y = 20, .Z = 0, .Comment = "start"},
    {.G = 1, .Z = 1},
    {.G = 1, .X = 40},
    {.G = 2, .X = 50, .Y = 30, .I = 0, .J = 10},
    {.G = 3, .X = 60, .Y = 40, .I = 10, .J = 0},
    {.G = 0, .Z = 0},
    {.M = 2},
};

}  // namespace

TEST_F(ImportCliTest, AnExportedProgramImportsSimulatesAndCompiles) {
  // Export and then import, so the text the CLI writes must come back in through its own reader.
  WriteProgram("arcs.ncm", kArcs);
  ASSERT_EQ(Cli("export arcs.ncm -o arcs.txt").Code, 0);
  const CliResult imported = Cli("import arcs.txt --mill -o back.ncm --json");
  ASSERT_EQ(imported.Code, 0) << imported.Err;
  // The eight blocks read are seven converted blocks and one comment; the report says the units
  // were assumed as mm, and info shows the program as metric.
  EXPECT_EQ(imported.Out,
            "{\n"
            "  \"result\": \"ended\",\n"
            "  \"message\": null,\n"
            "  \"format\": \"ASCII\",\n"
            "  \"blocks\": 8,\n"
            "  \"converted\": {\"block\": 7, \"comment\": 1},\n"
            "  \"issues\": [],\n"
            "  \"units\": \"assumed mm\"\n"
            "}\n");
  const CliResult simulated = Cli("simulate back.ncm");
  EXPECT_EQ(simulated.Code, 0) << simulated.Out;
  EXPECT_EQ(Cli("compile back.ncm -o back.bin").Code, 0);
  const CliResult info = Cli("info back.ncm");
  EXPECT_NE(info.Out.find("G71"), std::string::npos);
  EXPECT_NE(info.Out.find(";Metric"), std::string::npos);

  // A lathe takes the same text; the mill's text report names the entries.
  const CliResult text = Cli("import arcs.txt --lathe -o back.ncl");
  EXPECT_EQ(text.Code, 0) << text.Err;
  EXPECT_NE(text.Out.find("ended (ASCII), 8 blocks"), std::string::npos) << text.Out;
}

TEST_F(ImportCliTest, APlotWithCirclesAndArcsImportsSimulatesAndCompilesAndItsReportListsTheSkippedCommands) {
  // Plotter units of 0.025 mm: a square, a circle and an arc, with PS and SI
  // that only set the plotter up.
  WriteText("plate.plt",
            "IN;PS4;SI0.2,0.3;SP1;PU400,400;PD2400,400,2400,2400,400,2400,400,400;"
            "PU1400,1400;CI400;PU2000,1400;PD;AA1400,1400,-90;PU;SP0;\n");
  // At 0.025 mm a unit, the square runs from 10 to 60 mm and CI400 is a circle of radius 10 mm.
  const CliResult plot = Cli("import plate.plt --mill -o plate.ncm --json");
  ASSERT_EQ(plot.Code, 0) << plot.Out << plot.Err;
  EXPECT_NE(plot.Out.find("\"format\": \"HPGL\""), std::string::npos) << plot.Out;
  // Commands that only set the plotter up are listed in the report as skipped, each under its own
  // kind.
  for (const char* skipped : {"\"kind\": \"PS\"", "\"kind\": \"SI\""})
    EXPECT_NE(plot.Out.find(skipped), std::string::npos) << skipped << "\n" << plot.Out;
  const CliResult run = Cli("simulate plate.ncm --json");
  EXPECT_EQ(run.Code, 0) << run.Out;
  // The simulation must raise no arc error, so the circle and the arc convert into arcs the
  // machine can draw.
  EXPECT_EQ(run.Out.find("Not Possible to draw arc"), std::string::npos) << run.Out;
  EXPECT_EQ(Cli("compile plate.ncm -o plate.bin").Code, 0);
}

TEST_F(ImportCliTest, OutIsNotReplacedWithoutForce) {
  WriteText("part.txt", "N1 G01 X1\n");
  WriteText("old.ncm", "keep");
  // An existing output gives exit 3 and a message that names --force, and the file keeps its old
  // text.
  const CliResult refused = Cli("import part.txt --mill -o old.ncm --json");
  EXPECT_EQ(refused.Code, 3);
  EXPECT_NE(refused.Out.find("exists; --force replaces it"), std::string::npos);
  EXPECT_EQ(ReadText(folder.File("old.ncm")), "keep");
  // With --force the same import goes through and replaces the file.
  EXPECT_EQ(Cli("import part.txt --mill -o old.ncm --force").Code, 0);
  EXPECT_NE(ReadText(folder.File("old.ncm")), "keep");
}

TEST_F(ImportCliTest, AFailedImportSaysWhyAndWritesNothing) {
  WriteText("bad.txt", "N1 G01 X1\nN2 G01 Xabc Y1.2.3\n");
  const CliResult bad = Cli("import bad.txt --mill -o bad.ncm --json");
  EXPECT_EQ(bad.Code, 1);
  EXPECT_NE(bad.Out.find("\"result\": \"failed\""), std::string::npos);
  EXPECT_NE(bad.Out.find("\"message\": \"Line 2: \\\"1.2.3\\\" is not a number\""), std::string::npos)
      << bad.Out;
  EXPECT_FALSE(std::filesystem::exists(folder.File("bad.ncm")));

  // Text that matches no format fails with exit 1 and a null format in the report.
  WriteText("letter.txt", "Dear reader,\n");
  const CliResult unknown = Cli("import letter.txt --mill -o letter.ncm --json");
  EXPECT_EQ(unknown.Code, 1);
  EXPECT_NE(unknown.Out.find("\"message\": \"Unknown format\""), std::string::npos);
  EXPECT_NE(unknown.Out.find("\"format\": null"), std::string::npos);

  // A format whose reader is not built yet fails by name.
  const std::pair<imports::Format, std::string> samples[] = {
      {imports::Format::Dxf, "  0\nSECTION\n"},
      {imports::Format::Hpgl, "IN;SP1;PU0,0;\n"},
      {imports::Format::Gerber, "X100Y100D03*\n"},
      {imports::Format::NcDrill, "M48\nINCH\n"},
  };
  // Formats whose reader exists are skipped, so only the formats with no reader are checked for
  // the failure by name.
  for (const auto& [format, text] : samples) {
    if (imports::ReaderFor(format) != nullptr) continue;
    WriteText("drawing.in", text);
    const CliResult missing = Cli("import drawing.in --mill -o drawing.ncm");
    EXPECT_EQ(missing.Code, 1);
    EXPECT_NE(missing.Out.find("Failure: The " + std::string(imports::FormatName(format)) +
                               " reader is not built yet"),
              std::string::npos)
        << missing.Out;
  }
  // A missing input file is a file error, exit 3, not a failed import.
  EXPECT_EQ(Cli("import none.txt --mill -o none.ncm").Code, 3);
}

TEST_F(ImportCliTest, UsageAndSettings) {
  WriteText("part.txt", "N1 G01 X1\n");
  // Each line gives usage code 2: no machine, both machines, no -o, an unknown format name, or
  // export given --mill; the lathe line also ends with 2.
  for (const char* args :
       {"import part.txt -o p.ncm", "import part.txt --mill --lathe -o p.ncm", "import part.txt --mill",
        "import part.txt --lathe -o p.ncm", "import part.txt --mill --format pdf -o p.ncm",
        "export part.txt --mill -o p.txt"}) {
    EXPECT_EQ(Cli(args).Code, 2) << args;
  }
  // A settings file that the import takes: known keys of the right types.
  WriteText("good.json", R"({"metric": true, "blank": {"x": 300}, "pens": [{"name": "2 Red", "depth": 2}]})");
  EXPECT_EQ(Cli("import part.txt --mill --settings good.json -o p.ncm").Code, 0);
  // A wrong type, an unknown key, broken JSON and an unknown mode each end with 3 like a file
  // error, and no program is written.
  for (const char* bad : {R"({"metric": 1})", R"({"colour": true})", "[1, 2", R"({"mode": "pdf"})"}) {
    WriteText("bad.json", bad);
    EXPECT_EQ(Cli("import part.txt --mill --settings bad.json -o q.ncm").Code, 3) << bad;
  }
  EXPECT_FALSE(std::filesystem::exists(folder.File("q.ncm")));
  // A lathe's plot takes the sizes of its own dialog.
  WriteText("profile.plt", "IN;SP1;PU0,0;PD4000,0,4000,2000,0,2000;PU;\n");
  // A lathe reads its sizes from latheBlank and latheObject; width is not a key of latheObject, so
  // the later file is refused.
  WriteText("lathe.json", R"({"latheBlank": {"radius": 18, "length": 60}, "latheObject": {"radius": 10}})");
  const CliResult lathe = Cli("import profile.plt --lathe --settings lathe.json -o profile.ncl");
  EXPECT_EQ(lathe.Code, 0) << lathe.Out << lathe.Err;
  WriteText("bad.json", R"({"latheObject": {"width": 10}})");
  EXPECT_EQ(Cli("import profile.plt --lathe --settings bad.json -o q.ncl").Code, 3);
  // The chosen format decides between two that match.
  WriteText("both.txt", "IN;\nN1 G00 X1\n");
  // The text matches both plotter and ASCII input; --format ascii picks which reader runs.
  EXPECT_EQ(Cli("import both.txt --mill --format ascii -o both.ncm").Code, 0);
}

TEST_F(ImportCliTest, APcbBoardAndItsDrillFileImportSimulateAndCompileWithoutArcErrors) {
  const std::string data = std::string(TESKA_TEST_DATA) + "/gerber/";
  // The data files are copied into the test folder so the import reads and writes there.
  const auto copy = [&](const std::string& name) { WriteText(name, ReadText(data + name)); };
  copy("board.gbr");
  copy("board-mm.drl");
  // The board's pads drilled (the default), its tracks cut with the pads
  // circled (the option off), and the drill file's holes.
  WriteText("tracks.json", R"({"mode": "gerber", "drillPads": false})");
  struct Case {
    const char* Command;
    const char* Program;
    const char* Format;
  };
  for (const Case& c :
       {Case{"import board.gbr --mill -o holes.ncm --json", "holes.ncm", "Gerber"},
        Case{"import board.gbr --mill -o tracks.ncm --settings tracks.json --json", "tracks.ncm", "Gerber"},
        Case{"import board-mm.drl --mill -o drill.ncm --json", "drill.ncm", "NC drill"}}) {
    const CliResult imported = Cli(c.Command);
    ASSERT_EQ(imported.Code, 0) << c.Command << "\n" << imported.Out << imported.Err;
    EXPECT_NE(imported.Out.find(std::string("\"format\": \"") + c.Format + "\""), std::string::npos)
        << imported.Out;
    // The Gerber board is read in inches and the drill file in mm; the first letter of Format
    // tells the two apart.
    EXPECT_NE(imported.Out.find("\"units\": \"" + std::string(c.Format[0] == 'G' ? "inch" : "mm") + "\""),
              std::string::npos)
        << imported.Out;
    const CliResult run = Cli(std::string("simulate ") + c.Program + " --json");
    EXPECT_EQ(run.Code, 0) << c.Program << "\n" << run.Out << run.Err;
    EXPECT_EQ(run.Out.find("Not Possible to draw arc"), std::string::npos) << run.Out;
    EXPECT_EQ(Cli(std::string("compile ") + c.Program + " -o " + c.Program + ".bin").Code, 0) << c.Program;
  }
  // A drill file without a tool line is not valid; nothing is written.
  WriteText("empty.drl", "M48\nINCH\n%\nX1000Y1000\nM30\n");
  // A drill file with no tool line fails with exit 1 and writes no program.
  const CliResult empty = Cli("import empty.drl --mill -o empty.ncm");
  EXPECT_EQ(empty.Code, 1);
  EXPECT_NE(empty.Out.find("File not valid"), std::string::npos) << empty.Out;
  EXPECT_FALSE(std::filesystem::exists(folder.File("empty.ncm")));
  // A settings file gives drillPads as true or false.
  WriteText("wrong.json", R"({"drillPads": "yes"})");
  // A drillPads given as a string is refused; only a nonzero exit is checked.
  EXPECT_NE(Cli("import board.gbr --mill -o x.ncm --settings wrong.json").Code, 0);
}
