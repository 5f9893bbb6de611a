// teska-cli as scripts see it: the exit code of each kind of command line, the
// refusal document of --json, save writing files back unchanged, and
// teska.ini left as it was.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "cell/ProjectFiles.h"
#include "cnc/CncProgramEditor.h"
#include "core/BinaryIo.h"
#include "core/DeviceKinds.h"
#include "core/Prompts.h"
#include "core/Workcell.h"
#include "language/StatementTable.h"
#include "language/SubroutineEditor.h"
#include "robots/RobotProgramEditor.h"
#include "session/DomainWindows.h"
#include "session/MqttLink.h"
#include "support/MqttBroker.h"
#include "support/TempFolder.h"

using namespace teska;
namespace fs = std::filesystem;

namespace {

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct CliResult {
  int Code = -1;
  std::string Out;
  std::string Err;
};

class CliContractTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home = folder.Path() / "home";
    fs::create_directories(home);
    ini = home / "teska.ini";
    std::ofstream(ini) << "[PulseBoard]\nLevel=2\nUSBBackend=none\n";
    demo = fs::path(TESKA_SOURCE_DIR) / "data" / "demo" / "Demo.tsk";
    WriteFixtures();
  }

  // Runs teska-cli with the arguments (a shell word list) in the temporary folder.
  CliResult Cli(const std::string& args) const {
    const fs::path out = folder.File("stdout");
    const fs::path err = folder.File("stderr");
    const std::string command = "cd '" + folder.Path().string() + "' && TESKA_HOME='" + home.string() +
                                "' TESKA_USB_BACKEND= '" TESKA_CLI "' " + args + " >'" + out.string() +
                                "' 2>'" + err.string() + "'";
    const int status = std::system(command.c_str());
    CliResult result;
    result.Code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.Out = ReadText(out);
    result.Err = ReadText(err);
    return result;
  }

  // A robot program file, a project with an address no module has, a project whose check fails on its GOTO,
  // one whose GOTO never lets the run end, and a file that is no TESKA file at all.
  void WriteFixtures() {
    core::HeadlessPrompts prompts(std::cerr);
    {
      core::Workcell cell({.prompts = &prompts}, session::DomainWindowFactory());
      cell.OperatingLevel = 1;
      cell.NewCell();
      cell.PendingAddress = 0;
      int entry = -1;
      ASSERT_TRUE(cell.InstallDevice(core::kind::kCorvin, entry));
      cell.Robots[0].FileName = folder.File("arm.cor").string();
      cell::ProjectFiles files(cell);
      ASSERT_TRUE(files.SaveDeviceFile(*cell.DeviceWindow(0), false));
    }
    {
      core::Workcell cell({.prompts = &prompts}, session::DomainWindowFactory());
      cell.NewCell();
      cell.OperatingLevel = 2;
      cell.EnsureMainSubroutine();
      cell.LoadWindow(*cell.CellDefinitionWindow);
      cell.PendingAddress = 0;
      int entry = -1;
      ASSERT_TRUE(cell.InstallDevice(core::kind::kOsprane, entry));
      cell.Devices[0].Address = 9;  // no such USB module
      core::WriteFileAtomically(folder.File("address.tsk"), cell::ProjectFiles::WriteProjectBytes(cell));
    }
    {
      core::Workcell cell({.prompts = &prompts}, session::DomainWindowFactory());
      cell.NewCell();
      cell.OperatingLevel = 2;
      cell.EnsureMainSubroutine();
      cell.LoadWindow(*cell.CellDefinitionWindow);
      language::StatementLine jump;
      jump.Statement = language::StatementIndex(language::Stmt::Goto);
      jump.Field1 = "99";
      jump.Text = "GOTO 99";
      auto& main = dynamic_cast<language::SubroutineEditor&>(*cell.SubroutineWindows[0]);
      main.SetLines({jump, {}});
      core::WriteFileAtomically(folder.File("nolabel.tsk"), cell::ProjectFiles::WriteProjectBytes(cell));
      jump.Label = "99";
      main.SetLines({jump, {}});
      core::WriteFileAtomically(folder.File("forever.tsk"), cell::ProjectFiles::WriteProjectBytes(cell));
    }
    {
      // The simulated cell's Corvin and Osprane with lines the halt at the start
      // and the end of an online run drives: conveyor 1's Stop on OSPRANE Output 2,
      // conveyor 2 serial-driven on CORVIN Output 5, the gauge's Open on CORVIN
      // Output 3. Main waits a second.
      core::Workcell cell({.prompts = &prompts}, session::DomainWindowFactory());
      cell.NewCell();
      cell.OperatingLevel = 2;
      cell.EnsureMainSubroutine();
      cell.LoadWindow(*cell.CellDefinitionWindow);
      for (std::int16_t address = 0; address < 2; ++address) {
        cell.PendingAddress = address;
        int entry = -1;
        ASSERT_TRUE(cell.InstallDevice(address == 0 ? core::kind::kCorvin : core::kind::kOsprane, entry));
      }
      cell.SubDevices = {
          core::SubDevice{core::subkind::kConveyor, {0, 2, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0}},
          core::SubDevice{core::subkind::kConveyor, {0, 0, 0, 1, 0, 0}, {0, 0, 0, 4, 0, 0}},
          core::SubDevice{core::subkind::kAnalogWidthGauge, {1, 0, 0, 0, 0, 0}, {2, 0, 0, 0, 0, 0}},
      };
      language::StatementLine wait;
      wait.Statement = language::StatementIndex(language::Stmt::Wait);
      wait.Field1 = "1";
      wait.Text = "WAit 1";
      dynamic_cast<language::SubroutineEditor&>(*cell.SubroutineWindows[0]).SetLines({wait, {}});
      core::WriteFileAtomically(folder.File("lines.tsk"), cell::ProjectFiles::WriteProjectBytes(cell));
    }
    std::ofstream(folder.File("junk.tsk")) << "not a project at all";
  }

  teska::testing::TempFolder folder{"teska-cli"};
  fs::path home, ini, demo;
};

TEST_F(CliContractTest, ExitCodesOfEveryKindOfCommandLine) {
  const std::string d = "'" + demo.string() + "'";
  const struct {
    std::string Args;
    int Code;
  } cases[] = {
      {"", 2},
      {"--help", 0},
      {"frobnicate", 2},
      {"info", 2},
      {"info " + d + " extra", 2},
      {"--verbose info " + d, 2},
      {"version --json", 2},
      {"save " + d, 2},
      {"version", 0},
      {"info " + d, 0},
      {"--json info " + d, 0},
      {"info " + d + " --json", 0},
      {"info arm.cor", 0},
      {"info missing.tsk", 3},
      {"info junk.tsk", 3},
      {"info .", 3},
      {"check " + d, 0},
      {"check " + d + " --json", 0},
      {"check nolabel.tsk", 1},
      {"run nolabel.tsk --json", 1},
      {"check arm.cor", 3},
      {"run --json arm.cor", 3},
      {"check missing.tsk", 3},
      {"run junk.tsk", 3},
      {"run " + d, 0},
      {"run --cell simulated " + d, 0},
      {"--json run " + d + " --cell simulated", 0},
      {"run --cell simulated nolabel.tsk", 1},
      {"run --cell simulated junk.tsk", 3},
      {"run --cell", 2},
      {"run --cell real " + d, 2},
      {"run --link " + d, 2},
      {"run --link localhost " + d, 2},
      {"run --link host:99999 " + d, 2},
      {"check --link 127.0.0.1:1883 " + d, 2},
      // The demo links nothing: the broker is never asked.
      {"run --link 127.0.0.1:9 " + d, 0},
      {"check --cell simulated " + d, 2},
      {"info " + d + " --cell simulated", 2},
      {"save missing.tsk out.tsk", 3},
      {"save " + d + " no/such/folder/out.tsk", 3},
      {"save-demo no/such/folder/out.tsk", 3},
      {"-- save " + d + " copy.tsk", 0},
  };
  const std::string settings = ReadText(ini);
  for (const auto& c : cases) {
    const CliResult result = Cli(c.Args);
    EXPECT_EQ(result.Code, c.Code) << "teska-cli " << c.Args << "\nstdout:\n"
                                   << result.Out << "stderr:\n"
                                   << result.Err;
  }
  // None of them writes the settings, nor leaves anything beside them.
  EXPECT_EQ(ReadText(ini), settings);
  EXPECT_EQ(std::distance(fs::directory_iterator(home), fs::directory_iterator()), 1);
}

TEST_F(CliContractTest, JsonOutputIsOneDocumentAndMessagesGoToStderr) {
  const CliResult refused = Cli("check --json arm.cor");
  EXPECT_EQ(refused.Code, 3);
  EXPECT_EQ(refused.Out, "{\"result\": \"not valid\", \"message\": \"File arm.cor is not a project\"}\n");
  EXPECT_EQ(Cli("--json check missing.tsk").Out.rfind("{\"result\": \"not valid\", \"message\": ", 0), 0U);

  // The demo's Display Message is shown on stderr, never inside the document.
  const CliResult run = Cli("run --json '" + demo.string() + "'");
  EXPECT_EQ(run.Code, 0);
  EXPECT_EQ(run.Out.rfind("{\n", 0), 0U) << run.Out;
  EXPECT_EQ(run.Out.find("Three parts done"), std::string::npos);
  EXPECT_NE(run.Err.find("Three parts done"), std::string::npos);

  // A warning of the load is listed, on stderr as shown and in the document.
  const CliResult info = Cli("info address.tsk --json");
  EXPECT_EQ(info.Code, 0);
  EXPECT_NE(info.Out.find("{\"index\": 0, \"kind\": 3, \"name\": \"OSPRANE\", \"address\": 9}"),
            std::string::npos)
      << info.Out;
  EXPECT_NE(info.Out.find("\"warnings\": [\"Invalid address from TESKA file\"]"), std::string::npos)
      << info.Out;
  EXPECT_NE(info.Err.find("Invalid address from TESKA file"), std::string::npos);

  const CliResult forever = Cli("--json run forever.tsk");
  EXPECT_EQ(forever.Code, 1);
  EXPECT_NE(forever.Out.find("\"result\": \"failed\",\n  \"message\": \"The run had not ended after one "
                             "simulated day\",\n  \"ticks\": 864000,\n  \"simulatedSeconds\": 86400.0,"),
            std::string::npos)
      << forever.Out;

  const CliResult check = Cli("--json check nolabel.tsk");
  EXPECT_EQ(check.Code, 1);
  EXPECT_NE(check.Out.find("\"result\": \"check failed\""), std::string::npos) << check.Out;
  EXPECT_NE(check.Out.find("\"subroutine\": \"Main\""), std::string::npos) << check.Out;
  EXPECT_NE(check.Out.find("\"line\": 1,"), std::string::npos) << check.Out;
}

TEST_F(CliContractTest, RunAgainstTheSimulatedCellReportsTheTrafficOfEachLine) {
  // Each halt pulses CORVIN Output 3 twice (a Corvin gives one pulse more than
  // asked for), OSPRANE Output 2 once, and writes 27, 254 to the serial latch.
  const CliResult run = Cli("run --cell simulated --json lines.tsk");
  EXPECT_EQ(run.Code, 0) << run.Err;
  EXPECT_EQ(run.Out.rfind("{\n  \"result\": \"ended\",\n  \"message\": null,\n  \"ticks\": 13,", 0), 0U)
      << run.Out;
  const std::string traffic =
      "  \"traffic\": {\n"
      "    \"pulses\": [\n"
      "      {\"device\": 0, \"line\": 3, \"count\": 4},\n"
      "      {\"device\": 1, \"line\": 2, \"count\": 2}\n"
      "    ],\n"
      "    \"outputs\": [],\n"
      "    \"inputReads\": [],\n"
      "    \"latchBytes\": [\n"
      "      {\n"
      "        \"device\": 0,\n"
      "        \"bytes\": [27, 254, 27, 254]\n"
      "      }\n"
      "    ]\n"
      "  }\n"
      "}\n";
  EXPECT_NE(run.Out.find(traffic), std::string::npos) << run.Out;
  EXPECT_NE(run.Err.find("OK to execute online"), std::string::npos);

  const CliResult text = Cli("run --cell simulated lines.tsk");
  EXPECT_EQ(text.Code, 0);
  EXPECT_NE(
      text.Out.find("Traffic\n  CORVIN Output 3: 4 pulses, 0 changes\n  CORVIN serial latch bytes 27 254 27 "
                    "254\n  OSPRANE Output 2: 2 pulses, 0 changes\n"),
      std::string::npos)
      << text.Out;

  // Without the simulated cell the same run is offline and the document has
  // no traffic; a run whose check fails shows the traffic lists empty.
  const CliResult offline = Cli("run --json lines.tsk");
  EXPECT_EQ(offline.Out.find("traffic"), std::string::npos) << offline.Out;
  const CliResult refused = Cli("run --cell simulated --json nolabel.tsk");
  EXPECT_EQ(refused.Code, 1);
  EXPECT_NE(
      refused.Out.find("\"status\": [],\n  \"traffic\": {\n    \"pulses\": [],\n    \"outputs\": [],\n    "
                       "\"inputReads\": [],\n    \"latchBytes\": []\n  }\n}\n"),
      std::string::npos)
      << refused.Out;
}

TEST_F(CliContractTest, DemoRunsToItsEndOnlineAgainstTheSimulatedCell) {
  const CliResult run = Cli("run --cell simulated --json '" + demo.string() + "'");
  EXPECT_EQ(run.Code, 0) << run.Err;
  EXPECT_EQ(run.Out.rfind("{\n  \"result\": \"ended\",\n  \"message\": null,", 0), 0U) << run.Out;
  EXPECT_NE(run.Err.find("Three parts done"), std::string::npos);
  // Three parts gauged in tolerance; the conveyor moved each on by 300 mm of
  // Increment pulses (OSPRANE Output 3), and the part sensor (OSPRANE Input 1)
  // was read while the feeder waited for each part.
  EXPECT_NE(run.Out.find("{\"name\": \"Counter 2\", \"value\": \"3\"}"), std::string::npos) << run.Out;
  EXPECT_NE(run.Out.find("{\"device\": 1, \"line\": 3, \"count\": 9810}"), std::string::npos) << run.Out;
  EXPECT_NE(run.Out.find("\"inputReads\": [\n      {\"device\": 0, \"count\": "), std::string::npos)
      << run.Out;
  EXPECT_NE(run.Out.find("},\n      {\"device\": 1, \"count\": "), std::string::npos) << run.Out;
  // The same run offline is quite another: no part is waited for.
  const CliResult offline = Cli("run --json '" + demo.string() + "'");
  EXPECT_EQ(offline.Code, 0);
  EXPECT_NE(offline.Out.find("\"ticks\": 46,"), std::string::npos) << offline.Out;
}

TEST_F(CliContractTest, ALinkedRunTakesItsFlagsFromTheBrokerAndPublishesItsStatus) {
  if (!std::filesystem::exists(teska::testing::kMosquitto)) GTEST_SKIP() << "no mosquitto here";
  const session::MqttSettings at{"127.0.0.1", teska::testing::FreePort(), "teska", "", ""};
  auto dashboard = session::MakeStatusLinkTransport(at);
  if (!dashboard->SetUp()) GTEST_SKIP() << "built without the MQTT client";
  teska::testing::Broker broker(at.Port);
  ASSERT_TRUE(broker.Running());
  {
    // Main waits until flag 3 is set, which only the link can do.
    core::HeadlessPrompts prompts(std::cerr);
    core::Workcell cell({.prompts = &prompts}, session::DomainWindowFactory());
    cell.NewCell();
    cell.OperatingLevel = 2;
    cell.EnsureMainSubroutine();
    cell.LoadWindow(*cell.CellDefinitionWindow);
    cell.Link.Topic = "PLANT|Cell7";
    cell.Link.Items = {"Out", "In", ""};
    cell.Link.Linked = {1, 1, 0, 0};
    language::StatementLine wait;
    wait.Statement = language::StatementIndex(language::Stmt::WaitUntilFlag);
    wait.Field1 = "3";
    wait.Field2 = "1";
    wait.Text = "WAit until Flag 3 Set";
    dynamic_cast<language::SubroutineEditor&>(*cell.SubroutineWindows[0]).SetLines({wait, {}});
    core::WriteFileAtomically(folder.File("linked.tsk"), cell::ProjectFiles::WriteProjectBytes(cell));
  }
  const std::string linked =
      "run --link 127.0.0.1:" + std::to_string(at.Port) + " '" + folder.File("linked.tsk").string() + "'";
  // With the flag set on the broker (counter 1 at 4, flag 3 set) the run ends.
  std::string error;
  ASSERT_TRUE(dashboard->Poke("PLANT|Cell7", "In", "4\r0\t0\t-1", error)) << error;
  const CliResult run = Cli(linked + " --json");
  EXPECT_EQ(run.Code, 0) << run.Err << run.Out;
  EXPECT_NE(run.Out.find("\"result\": \"ended\""), std::string::npos) << run.Out;
  EXPECT_NE(run.Out.find("{\"name\": \"Flag 3\", \"value\": \"Set\"}"), std::string::npos) << run.Out;
  // The run's status went out retained: counter 1 and flag 3 as they came in.
  std::string text;
  ASSERT_TRUE(dashboard->Request("PLANT|Cell7", "Out", text, error)) << error;
  EXPECT_EQ(text.substr(0, 2), "4\t") << text;
  EXPECT_NE(text.find("\r0\t0\t-1\t"), std::string::npos) << text;
}

TEST_F(CliContractTest, DiffListsExactlyTheStatementThePositionAndTheBlockThatChanged) {
  // Two copies of the demo, the second with one statement, one robot position
  // and one mill block changed.
  core::HeadlessPrompts prompts(std::cerr);
  core::Workcell cell({.prompts = &prompts}, session::DomainWindowFactory());
  ASSERT_TRUE(cell::ProjectFiles(cell).ReadFile(demo.string()));
  core::WriteFileAtomically(folder.File("a.tsk"), cell::ProjectFiles::WriteProjectBytes(cell));
  auto& main = dynamic_cast<language::SubroutineEditor&>(*cell.SubroutineWindows[0]);
  std::vector<language::StatementLine> lines = main.Lines();
  ASSERT_EQ(lines[0].Statement, language::StatementIndex(language::Stmt::Remark));
  lines[0].Field1 = "Two parts only";
  lines[0].Text = "REMARK Two parts only";
  main.SetLines(lines);
  auto& corvin = dynamic_cast<robots::RobotProgramEditor&>(*cell.RobotWindows[0]);
  std::vector<robots::RobotLine> positions = corvin.Lines();
  positions.back().values[0] = static_cast<std::int16_t>(positions.back().values[0] + 5);
  corvin.SetLines(positions);
  const std::size_t millSlot = static_cast<std::size_t>(cell.Devices[2].TableIndex);
  auto& mill = dynamic_cast<cnc::CncProgramEditor&>(*cell.CncWindows[millSlot]);
  ASSERT_GE(mill.RowCount(), 2);
  mill.EnterCell(2, 3, "7.5");
  core::WriteFileAtomically(folder.File("b.tsk"), cell::ProjectFiles::WriteProjectBytes(cell));

  const CliResult same = Cli("diff '" + folder.File("a.tsk").string() + "' '" + demo.string() + "'");
  EXPECT_EQ(same.Code, 0) << same.Out << same.Err;
  const CliResult diff =
      Cli("diff --json '" + folder.File("a.tsk").string() + "' '" + folder.File("b.tsk").string() + "'");
  EXPECT_EQ(diff.Code, 1) << diff.Err;
  EXPECT_NE(diff.Out.find("\"same\": false"), std::string::npos) << diff.Out;
  EXPECT_EQ(Count(diff.Out, "\"section\""), 3U) << diff.Out;
  EXPECT_NE(diff.Out.find("\"section\": \"subroutine Main\", \"kind\": \"changed\", \"where\": \"line 1\""),
            std::string::npos)
      << diff.Out;
  EXPECT_NE(diff.Out.find("Two parts only"), std::string::npos);
  EXPECT_NE(diff.Out.find("\"section\": \"robot CORVIN\", \"kind\": \"changed\""), std::string::npos);
  EXPECT_NE(diff.Out.find("\"section\": \"cnc QUARN MILL\", \"kind\": \"changed\", \"where\": \"block 2\""),
            std::string::npos);
  EXPECT_EQ(
      Cli("diff '" + folder.File("a.tsk").string() + "' '" + folder.File("junk.tsk").string() + "'").Code, 3);
  EXPECT_EQ(
      Cli("diff '" + folder.File("a.tsk").string() + "' '" + folder.File("arm.cor").string() + "'").Code, 3);
}

TEST_F(CliContractTest, SaveWritesCurrentFilesBackByteForByteAndUpgradesOldOnes) {
  for (const fs::path& in : {demo, folder.File("arm.cor")}) {
    const fs::path out = folder.File("copy" + in.extension().string());
    ASSERT_EQ(Cli("save '" + in.string() + "' '" + out.string() + "'").Code, 0) << in;
    EXPECT_EQ(ReadText(out), ReadText(in)) << in;
  }

  // Without a CNC machine an old project differs from a current one only in
  // the version after the tag.
  const std::string current = ReadText(folder.File("nolabel.tsk"));
  std::string old = current;
  old[3] = static_cast<char>(core::kOldFileVersion & 0xFF);
  old[4] = static_cast<char>(core::kOldFileVersion >> 8);
  std::ofstream(folder.File("old.tsk"), std::ios::binary) << old;
  ASSERT_EQ(Cli("save old.tsk upgraded.tsk").Code, 0);
  EXPECT_EQ(ReadText(folder.File("upgraded.tsk")), current);
}

}  // namespace

TEST_F(CliContractTest, RunMovesAnOspraneThroughTwoNamedPositionsOnTheSimulatedCell) {
  // The simulated cell's Corvin and Osprane; the Osprane's program has PICK,
  // an intermediate point and PLACE near where the simulated arm rests, and
  // Main moves it from PICK to PLACE.
  {
    core::HeadlessPrompts prompts(std::cerr);
    core::Workcell cell({.prompts = &prompts}, session::DomainWindowFactory());
    cell.NewCell();
    cell.OperatingLevel = 2;
    cell.EnsureMainSubroutine();
    cell.LoadWindow(*cell.CellDefinitionWindow);
    for (std::int16_t address = 0; address < 2; ++address) {
      cell.PendingAddress = address;
      int entry = -1;
      ASSERT_TRUE(cell.InstallDevice(address == 0 ? core::kind::kCorvin : core::kind::kOsprane, entry));
    }
    dynamic_cast<robots::RobotProgramEditor&>(*cell.RobotWindows.at(1))
        .SetLines({{"PICK", 0, {4500, 2750, 4750, 800, 800, 0, 800, 800, 3, 0}},
                   {"", 0, {5000, 3000, 4750, 800, 800, 0, 800, 800, 3, 0}},
                   {"PLACE", 0, {5600, 3100, 4600, 800, 800, 1, 800, 800, 3, 0}}});
    language::StatementLine move;
    move.Statement = language::StatementIndex(language::Stmt::Move);
    move.Field1 = "1";
    move.Field2 = "PICK";
    move.Field3 = "PLACE";
    move.Text = "MOve OSPRANE through position PICK to position PLACE";
    dynamic_cast<language::SubroutineEditor&>(*cell.SubroutineWindows[0]).SetLines({move, {}});
    core::WriteFileAtomically(folder.File("move.tsk"), cell::ProjectFiles::WriteProjectBytes(cell));
  }
  const CliResult run = Cli("run --cell simulated --json move.tsk");
  EXPECT_EQ(run.Code, 0) << run.Err;
  EXPECT_EQ(run.Out.rfind("{\n  \"result\": \"ended\",\n  \"message\": null,", 0), 0U) << run.Out;
  EXPECT_NE(run.Err.find("OK to execute online"), std::string::npos) << run.Err;
  // The MOve waited for the arm: past PICK and the intermediate point to
  // PLACE, and the 3 s dwell PLACE's gripper change owes.
  const auto ticksAt = run.Out.find("\"ticks\": ");
  ASSERT_NE(ticksAt, std::string::npos) << run.Out;
  EXPECT_GE(std::stoi(run.Out.substr(ticksAt + 9)), 30) << run.Out;
  // Without the simulated cell the same MOve completes offline in the simulation.
  const CliResult offline = Cli("run --json move.tsk");
  EXPECT_EQ(offline.Code, 0) << offline.Err;
  EXPECT_EQ(offline.Out.rfind("{\n  \"result\": \"ended\",\n  \"message\": null,", 0), 0U) << offline.Out;
}

namespace {

// A mill and a lathe program file with a bit of everything the grid shows:
// comments (one outside ASCII), Home on the lathe, inch blocks after G70.
void WriteCncPrograms(const fs::path& millPath, const fs::path& lathePath) {
  core::HeadlessPrompts prompts(std::cerr);
  for (const bool lathe : {false, true}) {
    core::Workcell cell({.prompts = &prompts}, session::DomainWindowFactory());
    cell.OperatingLevel = 1;
    cell.NewCell();
    cell.PendingAddress = 0;
    int entry = -1;
    ASSERT_TRUE(cell.InstallDevice(lathe ? core::kind::kQuarnLathe : core::kind::kQuarnMill, entry));
    auto& e = dynamic_cast<cnc::CncProgramEditor&>(*cell.DeviceWindow(0));
    cell.CncMachines[0].FileName = (lathe ? lathePath : millPath).string();
    // Mill columns: N G X Y Z I J F S T D M ;   lathe: N G X Z I K F S T D M ;
    const int comment = e.ColumnCount();
    e.EnterCell(1, comment, "Fr\xC3\xA4se start");
    e.InsertAfterCurrent();
    e.EnterCell(2, 2, "0");
    e.EnterCell(2, 3, "h");
    e.EnterCell(2, 4, lathe ? "-12.5" : "40.25");
    e.InsertAfterCurrent();
    e.EnterCell(3, 2, "70");
    e.InsertAfterCurrent();
    e.EnterCell(4, 2, "1");
    e.EnterCell(4, 3, "1");
    e.EnterCell(4, 5, "0.5");
    e.InsertAfterCurrent();
    e.EnterCell(5, 2, "2");
    e.EnterCell(5, 12 - (lathe ? 1 : 0), "2");
    cell::ProjectFiles files(cell);
    ASSERT_TRUE(files.SaveDeviceFile(*cell.DeviceWindow(0), false));
  }
}

}  // namespace

TEST_F(CliContractTest, CncProgramsExportAsTheirGoldenTextAndListTheirWords) {
  WriteCncPrograms(folder.File("part.ncm"), folder.File("part.ncl"));
  const fs::path golden = fs::path(TESKA_SOURCE_DIR) / "tests" / "golden" / "cli" / "export";
  for (const char* name : {"part.ncm", "part.ncl"}) {
    const std::string kind = fs::path(name).extension() == ".ncm" ? "mill" : "lathe";
    const CliResult exported = Cli(std::string("export ") + name + " -o " + kind + ".txt");
    ASSERT_EQ(exported.Code, 0) << exported.Err;
    // TESKA_UPDATE_GOLDEN=1 takes the output as the new golden file (review its diff).
    if (std::getenv("TESKA_UPDATE_GOLDEN") != nullptr)
      fs::copy_file(folder.File(kind + ".txt"), golden / (kind + ".txt"),
                    fs::copy_options::overwrite_existing);
    EXPECT_EQ(ReadText(folder.File(kind + ".txt")), ReadText(golden / (kind + ".txt"))) << name;
  }

  const CliResult info = Cli("info --json part.ncm");
  ASSERT_EQ(info.Code, 0) << info.Err;
  EXPECT_EQ(
      info.Out.rfind("{\n  \"file\": \"part.ncm\",\n  \"tag\": \"NCM\",\n  \"version\": 4895,\n  \"kind\": "
                     "\"mill\",\n  \"blocks\": [\n",
                     0),
      0U)
      << info.Out;
  // Every word is there, as stored: -1 empty, -2 Home; the comment in UTF-8.
  EXPECT_NE(
      info.Out.find("{\"g\": 0, \"x\": -1, \"y\": 5367, \"z\": -1, \"i\": -1, \"j\": -1, \"k\": -1, "
                    "\"f\": -1, \"s\": -1, \"t\": -1, \"d\": -1, \"m\": -1, \"scale\": 0.0075, \"pen\": "),
      std::string::npos)
      << info.Out;
  EXPECT_NE(info.Out.find("\"comment\": \"Fr\xC3\xA4se start\"}"), std::string::npos) << info.Out;
  EXPECT_NE(info.Out.find("\"comment\": \"\"}"), std::string::npos) << info.Out;
  const std::string lathe = Cli("info part.ncl --json").Out;
  EXPECT_NE(lathe.find("\"tag\": \"NCL\""), std::string::npos) << lathe;
  EXPECT_NE(lathe.find("{\"g\": 0, \"x\": -2, \"y\": -1, \"z\": -1667,"), std::string::npos) << lathe;

  const struct {
    std::string Args;
    int Code;
  } cases[] = {
      {"info part.ncl", 0},
      {"export part.ncm", 2},
      {"export part.ncm -o", 2},
      {"info part.ncm -o x.txt", 2},
      {"export part.ncm -o out.txt --json", 2},
      {"export arm.cor -o arm.txt", 3},
      {"export missing.ncm -o out.txt", 3},
      {"export part.ncm -o no/such/folder/out.txt", 3},
  };
  for (const auto& c : cases) {
    const CliResult result = Cli(c.Args);
    EXPECT_EQ(result.Code, c.Code) << "teska-cli " << c.Args << "\n" << result.Out << result.Err;
  }
  EXPECT_FALSE(fs::exists(folder.File("arm.txt")));
}
