// teska-cli compile as scripts see it: the compiled bytes written to their own
// file (the program file left alone), run and draw mode, a failed compile,
// and the exit codes.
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
std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
  const std::string text = ReadText(path);
  return {text.begin(), text.end()};
}

class CompileCliTest : public teska::testing::CncCliFixture {
 protected:
  CompileCliTest() : CncCliFixture("teska-compile") {}
};

const std::vector<MillRow> kPart{
    {.G = 0, .X = 10, .Y = 10, .Z = 2, .M = 3},
    {.G = 1, .X = 20, .Z = 3},
    {.G = 2, .X = 30, .Y = 20, .I = 0, .J = 10},
    {.M = 2},
};

}  // namespace

TEST_F(CompileCliTest, WritesTheCompiledBytesAndLeavesTheProgramAlone) {
  WriteProgram("part.ncm", kPart);
  const std::string before = ReadText(folder.File("part.ncm"));
  const CliResult result = Cli("compile part.ncm -o part.bin --json");
  ASSERT_EQ(result.Code, 0) << result.Err;
  const std::vector<std::uint8_t> bytes = ReadBytes(folder.File("part.bin"));
  ASSERT_GE(bytes.size(), 2U);
  EXPECT_EQ(bytes.front(), cnc::millcode::kStart);
  EXPECT_EQ(bytes.back(), cnc::millcode::kEnd);
  EXPECT_EQ(result.Out, "{\"result\": \"compiled\", \"message\": null, \"blocks\": 4, \"bytes\": " +
                            std::to_string(bytes.size()) + "}\n");
  EXPECT_EQ(ReadText(folder.File("part.ncm")), before);

  // The same bytes as the compiler gives for the program read back; the
  // drawing copy differs (no spindle, fixed pen heights).
  cnc::CncProgram program = teska::testing::MillProgram(kPart);
  EXPECT_EQ(bytes, cnc::CompileMill(program, {}).Bytes);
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
  EXPECT_FALSE(fs::exists(folder.File("arc.bin")));

  // Lathe programs wait for their compiler.
  WriteProgram("part.ncl", {{.G = 0, .X = 1}}, true);
  const CliResult lathe = Cli("compile part.ncl -o lathe.bin --lathe-calib 1,2,3,4,5,6,7,8");
  EXPECT_EQ(lathe.Code, 1);
  EXPECT_NE(lathe.Err.find("The lathe compiler is not built yet"), std::string::npos);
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
  for (const auto& c : cases) {
    const CliResult result = Cli(c.Args);
    EXPECT_EQ(result.Code, c.Code) << "teska-cli " << c.Args << "\n" << result.Out << result.Err;
  }
}
