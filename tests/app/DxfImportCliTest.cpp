// teska-cli import on drawings written by a CAD library (tests/data/dxf, made
// by make_fixtures.py there): the R12 and R2000 twins of one drawing give the
// same program, which simulates and compiles; entities that are not taken are
// listed in the report by kind.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/CncCliFixture.h"

using teska::testing::CliResult;
using teska::testing::ReadText;

namespace {

class DxfImportCliTest : public teska::testing::CncCliFixture {
 protected:
  DxfImportCliTest() : CncCliFixture("teska-dxf-import") {}
  static std::string Fixture(const char* name) { return std::string(TESKA_TEST_DATA) + "/dxf/" + name; }
};

}  // namespace

TEST_F(DxfImportCliTest, TheTwinsOfOneDrawingGiveOneProgramThatSimulatesAndCompiles) {
  // Texts are laid out with the engraving font beside teska.ini.
  std::filesystem::create_directories(home);
  std::filesystem::copy_file(std::filesystem::path(TESKA_CLI).parent_path() / "Teska3.fnt",
                             home / "Teska3.fnt", std::filesystem::copy_options::overwrite_existing);
  for (const char* version : {"r12", "r2000"}) {
    const std::string name = std::string("part_") + version;
    const CliResult imported =
        Cli("import '" + Fixture((name + ".dxf").c_str()) + "' --mill -o " + name + ".ncm --json");
    ASSERT_EQ(imported.Code, 0) << imported.Out << imported.Err;
    EXPECT_NE(imported.Out.find("\"format\": \"DXF\""), std::string::npos);
    EXPECT_NE(imported.Out.find("\"CIRCLE\": 3"), std::string::npos) << imported.Out;
    ASSERT_EQ(Cli("export " + name + ".ncm -o " + name + ".txt").Code, 0);
    const CliResult simulated = Cli("simulate " + name + ".ncm");
    EXPECT_EQ(simulated.Code, 0) << simulated.Out << simulated.Err;
    EXPECT_EQ(Cli("compile " + name + ".ncm -o " + name + ".bin").Code, 0);
  }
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
  for (const char* entry : {"\"kind\": \"LWPOLYLINE\",\n      \"what\": \"skipped\",\n      \"why\": \"not "
                            "supported\",\n      \"count\": 2",
                            "\"kind\": \"SPLINE\"", "\"kind\": \"ELLIPSE\""})
    EXPECT_NE(imported.Out.find(entry), std::string::npos) << entry << "\n" << imported.Out;
  EXPECT_NE(imported.Err.find("Un-supported entities have been ignored"), std::string::npos) << imported.Err;
}
