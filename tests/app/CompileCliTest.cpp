// teska-cli compile as scripts see it: the compiled bytes written to their own
// file (the program file left alone), run and draw mode, lathe programs and
// their tool offsets, a failed compile, and the exit codes.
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
#include "cnc/LatheCompiler.h"
#include "cnc/LatheTestSupport.h"
#include "cnc/MillCompiler.h"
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
// Reads the file as text through ReadText and copies each char into a byte, so the vector holds
// the file's bytes in order.
std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
  const std::string text = ReadText(path);
  return {text.begin(), text.end()};
}

// Each test runs in its own temporary folder named from this prefix, with the fixture's own
// teska.ini.
class CompileCliTest : public teska::testing::CncCliFixture {
 protected:
  CompileCliTest() : CncCliFixture("teska-compile") {}
};

// Four rows, so the compile reports four blocks; the G2 row runs from (20, 10) to (30, 20) with
// centre offsets I=0, J=10, a centre of (20, 20) that is 10 from both ends.
const std::vector<MillRow> kPart{
    {.G = 0, .X = 10, .Y = 10, .Z = 2, .M = 3},
    {.G = 1, .X = 20, .Z = 3},
    {.G = 2, .X = 30, .Y = 20, .I = 0, .J = 10},
    {.M = 2},
};

}  // namespace

TEST_F(CompileCliTest, WritesTheCompiledBytesAndLeavesTheProgramAlone) {
  WriteProgram("part.ncm", kPart);
  // Taken before the compile so the check at the end shows compile writes only to -o and never
  // rewrites the program file.
  const std::string before = ReadText(folder.File("part.ncm"));
  const CliResult result = Cli("compile part.ncm -o part.bin --json");
  ASSERT_EQ(result.Code, 0) << result.Err;
  const std::vector<std::uint8_t> bytes = ReadBytes(folder.File("part.bin"));
  // At least two bytes, so the first and last can be checked as the start and end codes.
  ASSERT_GE(bytes.size(), 2U);
  EXPECT_EQ(bytes.front(), cnc::millcode::kStart);
  EXPECT_EQ(bytes.back(), cnc::millcode::kEnd);
  // The JSON gives bytes equal to the size of the file written and one block per row of kPart.
  EXPECT_EQ(result.Out, "{\"result\": \"compiled\", \"message\": null, \"blocks\": 4, \"bytes\": " +
                            std::to_string(bytes.size()) + "}\n");
  EXPECT_EQ(ReadText(folder.File("part.ncm")), before);

  // The same bytes as the compiler gives for the program read back; the
  // drawing copy differs (no spindle, fixed pen heights).
  cnc::CncProgram program = teska::testing::MillProgram(kPart);
  // The CLI's bytes must equal an in-process compile with default options, so saving and reading
  // the program back keeps everything the compiler uses.
  EXPECT_EQ(bytes, cnc::CompileMill(program, {}).Bytes);
  // The option may come before the file name; without --json the report is plain text, checked
  // below for the block count.
  const CliResult draw = Cli("compile --draw part.ncm -o draw.bin");
  ASSERT_EQ(draw.Code, 0) << draw.Err;
  EXPECT_EQ(ReadBytes(folder.File("draw.bin")),
            cnc::CompileMill(program, {.Mode = cnc::MillCompileMode::Draw}).Bytes);
  EXPECT_NE(draw.Out.find("4 blocks"), std::string::npos) << draw.Out;
}

TEST_F(CompileCliTest, AFailedCompileGivesItsMessageAndWritesNothing) {
  WriteProgram("arc.ncm", {{.G = 0, .X = 10, .Y = 10}, {.G = 2, .X = 30, .Y = 20, .I = 1, .J = 0}});
  const CliResult result = Cli("compile arc.ncm -o arc.bin --json");
  EXPECT_EQ(result.Code, 1);
  EXPECT_NE(result.Out.find("\"result\": \"failed\", \"message\": \"Arc not possible\""), std::string::npos)
      << result.Out;
  // A failed compile leaves no output file behind, not even an empty one.
  EXPECT_FALSE(fs::exists(folder.File("arc.bin")));

  // A lathe block the machine has no code for.
  WriteProgram("m06.ncl", teska::testing::LatheProgram({{.G = 0, .X = 10, .Z = 50}, {.M = 6}}), true);
  const CliResult lathe = Cli("compile m06.ncl -o lathe.bin --json");
  EXPECT_EQ(lathe.Code, 1);
  EXPECT_NE(lathe.Out.find("\"message\": \"M-Code 6 is not supported\""), std::string::npos) << lathe.Out;
  EXPECT_FALSE(fs::exists(folder.File("lathe.bin")));
}

TEST_F(CompileCliTest, ALatheProgramCompilesForTheOffsetsGivenElseTeskaIniElseTheDefaults) {
  const cnc::CncProgram program =
      teska::testing::LatheProgram({{.G = 0, .X = 10, .Z = 50, .M = 3},
                                    {.G = 1, .Z = 40},
                                    {.G = 33, .Z = 10, .I = 0.5, .K = 1.5, .T = 3},
                                    {.M = 2}});
  WriteProgram("part.ncl", program, true);
  const std::string before = ReadText(folder.File("part.ncl"));
  // Expected bytes for the program under one calibration record, so each CLI run can be compared
  // with an in-process compile.
  const auto compiled = [&](const core::LatheRecord& record) {
    return cnc::CompileLathe(program, {.Calibration = record}).Bytes;
  };
  // Lathe reports add calibChecksum, the checksum of the record used, after the byte count.
  const auto expectJson = [&](const CliResult& result, const core::LatheRecord& record,
                              const std::string& bin) {
    const auto bytes = ReadBytes(folder.File(bin));
    EXPECT_EQ(bytes, compiled(record));
    EXPECT_EQ(result.Out, "{\"result\": \"compiled\", \"message\": null, \"blocks\": 4, \"bytes\": " +
                              std::to_string(bytes.size()) + ", \"calibChecksum\": " +
                              std::to_string(cnc::LatheCalibrationChecksum(record)) + "}\n");
  };

  // The set-up's defaults.
  CliResult result = Cli("compile part.ncl -o default.bin --json");
  ASSERT_EQ(result.Code, 0) << result.Err;
  expectJson(result, cnc::DefaultLatheRecord(), "default.bin");

  // teska.ini's first lathe; a key it lacks keeps its default.
  std::ofstream(home / "teska.ini")
      << "[PulseBoard]\nLevel=2\n[Corvin]\nf0=3\n[Lathe One]\nT1X=9000\nt3z=19000\n"
         "[Lathe Two]\nT1X=1\n";
  // Only the first lathe section counts: T1X=1 under [Lathe Two] is ignored, the Corvin section is
  // ignored, and the lower-case key t3z still sets tool 3's Z.
  result = Cli("compile part.ncl -o ini.bin --json");
  ASSERT_EQ(result.Code, 0) << result.Err;
  core::LatheRecord fromIni = cnc::DefaultLatheRecord();
  fromIni.ToolX(1) = 9000;
  fromIni.ToolZ(3) = 19000;
  expectJson(result, fromIni, "ini.bin");

  // The offsets given win.
  result =
      Cli("compile part.ncl -o given.bin --lathe-calib 9100,6000,2300,5400,8100,13000,19800,10500 --json");
  ASSERT_EQ(result.Code, 0) << result.Err;
  core::LatheRecord given = cnc::DefaultLatheRecord();
  // The eight numbers fill Words[0] to Words[7] in the order given on the command line.
  const std::array<std::int16_t, 8> words{9100, 6000, 2300, 5400, 8100, 13000, 19800, 10500};
  for (std::size_t k = 0; k < 8; ++k) given.Words[k] = words[k];
  expectJson(result, given, "given.bin");
  // Three compiles later the program file is still byte for byte the same.
  EXPECT_EQ(ReadText(folder.File("part.ncl")), before);

  // Offsets that are not eight 16-bit numbers are a usage error.
  for (const char* bad : {"1,2,3,4,5,6,7", "1,2,3,4,5,6,7,8,9", "1,2,3,4,5,6,7,40000", "1,2,3,4,5,6,7,"}) {
    // Seven values, nine values, 40000 (above 32767, the largest 16-bit signed value) and an empty
    // eighth after a trailing comma each give usage code 2 and the same message.
    result = Cli(std::string("compile part.ncl -o bad.bin --lathe-calib ") + bad);
    EXPECT_EQ(result.Code, 2) << bad;
    EXPECT_NE(result.Err.find("--lathe-calib takes eight whole numbers"), std::string::npos) << result.Err;
  }
  // Draw mode on a lathe program ends with 3, not the usage code 2.
  EXPECT_EQ(Cli("compile part.ncl --draw -o draw.bin").Code, 3);
}

TEST_F(CompileCliTest, ExitCodesForUsageFilesAndOutput) {
  WriteProgram("part.ncm", kPart);
  std::ofstream(folder.File("junk.ncm")) << "not a program";
  const struct {
    std::string Args;
    int Code;
  } cases[] = {
      {"compile part.ncm", 2},
      {"compile -o a.bin", 2},
      {"compile part.ncm -o a.bin --lathe-calib 1,2,3", 2},
      {"compile part.ncm -o a.bin --lathe-calib 1,2,3,4,5,6,7,x", 2},
      {"simulate part.ncm --draw", 2},
      {"compile junk.ncm -o a.bin", 3},
      {"compile missing.ncm -o a.bin", 3},
      {"compile part.ncm -o no/such/folder/a.bin", 3},
      {"compile part.ncm -o part.ncm.bin", 0},
  };
  // Code 2 is for usage (no -o, no input, a bad --lathe-calib, --draw given to simulate), 3 for a
  // file that is not a program, a missing input or an output folder that does not exist; an output
  // named after the program is fine.
  for (const auto& c : cases) {
    const CliResult result = Cli(c.Args);
    EXPECT_EQ(result.Code, c.Code) << "teska-cli " << c.Args << "\n" << result.Out << result.Err;
  }
}
