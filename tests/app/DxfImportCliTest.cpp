// teska-cli import on drawings written by a CAD library (tests/data/dxf, made
// by make_fixtures.py there): the R12 and R2000 twins of one drawing give the
// same program, which simulates and compiles; entities that are not taken are
// listed in the report by kind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/CncCliFixture.h"

using teska::testing::CliResult;
using teska::testing::ReadText;

namespace {

// Each test runs in its own temporary folder named from this prefix.
class DxfImportCliTest : public teska::testing::CncCliFixture {
 protected:
  DxfImportCliTest() : CncCliFixture("teska-dxf-import") {}
  // Builds a path into the shared DXF data; callers wrap it in single quotes inside the shell
  // command.
  static std::string Fixture(const char* name) { return std::string(TESKA_TEST_DATA) + "/dxf/" + name; }
};

}  // namespace

TEST_F(DxfImportCliTest, TheTwinsOfOneDrawingGiveOneProgramThatSimulatesAndCompiles) {
  // Texts are laid out with the engraving font beside teska.ini.
  std::filesystem::create_directories(home);
  // The font lies beside the teska-cli binary and is copied into TESKA_HOME; overwriting lets a
  // run reuse a folder that already has it.
  std::filesystem::copy_file(std::filesystem::path(TESKA_CLI).parent_path() / "Teska3.fnt",
                             home / "Teska3.fnt", std::filesystem::copy_options::overwrite_existing);
  // The same checks run for both file versions; the exported texts are compared after the loop.
  for (const char* version : {"r12", "r2000"}) {
    const std::string name = std::string("part_") + version;
    const CliResult imported =
        Cli("import '" + Fixture((name + ".dxf").c_str()) + "' --mill -o " + name + ".ncm --json");
    ASSERT_EQ(imported.Code, 0) << imported.Out << imported.Err;
    EXPECT_NE(imported.Out.find("\"format\": \"DXF\""), std::string::npos);
    // The report counts the entities it took by kind, here three circles.
    EXPECT_NE(imported.Out.find("\"CIRCLE\": 3"), std::string::npos) << imported.Out;
    // The export gives a text form of each program, so the two versions can be compared line for
    // line.
    ASSERT_EQ(Cli("export " + name + ".ncm -o " + name + ".txt").Code, 0);
    const CliResult simulated = Cli("simulate " + name + ".ncm");
    EXPECT_EQ(simulated.Code, 0) << simulated.Out << simulated.Err;
    EXPECT_EQ(Cli("compile " + name + ".ncm -o " + name + ".bin").Code, 0);
  }
  // Equal exported texts show that the R12 and R2000 readers build the same program.
  const std::string r12 = ReadText(folder.File("part_r12.txt"));
  EXPECT_EQ(r12, ReadText(folder.File("part_r2000.txt")));
  // The block is called and defined; the text is engraved in ROMANS (6).
  for (const char* word : {"G65   X1", "G28   X1", ";Define BOLT", "G98   X1       Y6", ";TESKA", "M02"})
    EXPECT_NE(r12.find(word), std::string::npos) << word << "\n" << r12;
}

TEST_F(DxfImportCliTest, EntitiesNotTakenAreReportedByKind) {
  const CliResult imported =
      Cli("import '" + Fixture("unsupported_r2000.dxf") + "' --mill -o cut.ncm --json");
  ASSERT_EQ(imported.Code, 0) << imported.Out << imported.Err;
  // The report is indented over several lines, so the match spells out the newlines and six-space
  // indent between the keys of one entry; both lightweight polylines fall into a single entry with
  // count 2.
  for (const char* entry : {"\"kind\": \"LWPOLYLINE\",\n      \"what\": \"skipped\",\n      \"why\": \"not "
                            "supported\",\n      \"count\": 2",
                            "\"kind\": \"SPLINE\"", "\"kind\": \"ELLIPSE\""})
    EXPECT_NE(imported.Out.find(entry), std::string::npos) << entry << "\n" << imported.Out;
  // The skipped entities also give a warning on stderr, yet the import still exits 0.
  EXPECT_NE(imported.Err.find("Un-supported entities have been ignored"), std::string::npos) << imported.Err;
}

TEST_F(DxfImportCliTest, ALatheProfileDrawnBelowTheAxisTurnsAndCompiles) {
  // Writes one DXF LINE: group code 0 names the entity, 8 its layer, 10 and 20 the start, 11 and
  // 21 the end; std::to_string prints six decimals.
  const auto line = [](double x1, double y1, double x2, double y2) {
    return "  0\nLINE\n  8\n0\n 10\n" + std::to_string(x1) + "\n 20\n" + std::to_string(y1) + "\n 11\n" +
           std::to_string(x2) + "\n 21\n" + std::to_string(y2) + "\n";
  };
  // Every Y is negative: the arc's centre (40, -6), radius 10, from 180 to 270 degrees, runs from
  // (30, -6) to (40, -16), so the pieces join end to end.
  const std::string profile = line(0, -10, 30, -10) + line(30, -10, 30, -6) +
                              "  0\nARC\n  8\n0\n 10\n40.0\n 20\n-6.0\n 40\n10.0\n 50\n180.0\n 51\n270.0\n" +
                              line(40, -16, 60, -16);
  // The smallest file the reader takes: one ENTITIES section and EOF, with no header.
  std::ofstream(folder.File("shaft.dxf")) << "  0\nSECTION\n  2\nENTITIES\n"
                                          << profile << "  0\nENDSEC\n  0\nEOF\n";
  const CliResult imported = Cli("import shaft.dxf --lathe -o shaft.ncl");
  ASSERT_EQ(imported.Code, 0) << imported.Out << imported.Err;
  ASSERT_EQ(Cli("export shaft.ncl -o shaft.txt").Code, 0);
  const std::string text = ReadText(folder.File("shaft.txt"));
  // The lathe program gives each point's distance from the axis as X, so Y -10 becomes X10.00 at
  // Z0.00 and the arc ends at X16.00, Z40.00 with I0.00, K10.00.
  for (const char* word :
       {"G25", "X10.00    Z0.00", "X6.00", "G02   X16.00    Z40.00    I0.00     K10.00", "Z60.00"})
    EXPECT_NE(text.find(word), std::string::npos) << word << "\n" << text;
  EXPECT_EQ(Cli("simulate shaft.ncl").Code, 0);
  EXPECT_EQ(Cli("compile shaft.ncl -o shaft.bin").Code, 0);
  // A point 70 mm along is beyond the 66 mm object.
  std::ofstream(folder.File("long.dxf")) << "  0\nSECTION\n  2\nENTITIES\n"
                                         << profile + line(60, -16, 70, -16) << "  0\nENDSEC\n  0\nEOF\n";
  // The point beyond the object is dropped with a warning on stderr, and the import still exits 0.
  const CliResult beyond = Cli("import long.dxf --lathe -o long.ncl");
  EXPECT_EQ(beyond.Code, 0);
  EXPECT_NE(beyond.Err.find("DXF Error: Entities beyond object bounds have been ignored"), std::string::npos)
      << beyond.Err;
}
