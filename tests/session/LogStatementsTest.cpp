// The log through the session into CSV sheets in the project's folder: the
// date, time and value of each LOg in its row and column, the row moving on,
// flags written -1 and 1, the check that the first cell is clear, and sheet
// names that are file names only.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "session/CsvLog.h"
#include "session/MqttLink.h"
#include "session/SessionFixture.h"
#include "session/StatusLink.h"
#include "support/MqttBroker.h"

using namespace teska;
using language::Stmt;
using teska::testing::Line;

TEST(CsvTest, CellsWithCommasQuotesAndLineEndsComeBackAsWritten) {
  const std::vector<std::vector<std::string>> rows = {
      {"05/03/2026", "09:07:02", "", "", "42"}, {"a,b", "say \"hi\"", "two\nlines", " padded "}, {""}, {"x"}};
  const std::string text = session::WriteCsv(rows);
  // Rows end with "\r\n". Plain fields are written without quotes, and empty fields leave adjacent
  // commas.
  EXPECT_EQ(text.substr(0, text.find("\r\n")), "05/03/2026,09:07:02,,,42");
  // Fields holding commas, quotes, line ends or edge spaces, and a row of one empty field, all
  // read back unchanged.
  EXPECT_EQ(session::ReadCsv(text), rows);
}

namespace {
// The session fixture's own members are used unchanged.
class LogStatementsTest : public teska::testing::SessionTest {};
}  // namespace

TEST_F(LogStatementsTest, LogRowsGoIntoTheSheetOfTheTopic) {
  Start("", hardware::UsbBackend::Absent);
  m_clock.SetToday({5, 3, 2026});
  // SetToday takes day, month and year, so the rows carry "05/03/2026" and the time 09:07:02.
  m_clock.SetSecondsSinceMidnight(9 * 3600 + 7 * 60 + 2);
  SetMain({Line(Stmt::StartLogFile, {"EXCEL|Sheet1", "7"}, "Start Log file to EXCEL|Sheet1  row 7"),
           Line(Stmt::Log, {"1", "3", "5"}, "LOg Counter 3 to column 5"),
           Line(Stmt::SetFlag, {"4"}, "Set Flag 4"),
           Line(Stmt::Log, {"0", "4", "3"}, "LOg Flag 4 to column 3"),
           Line(Stmt::Log, {"0", "5", "3"}, "LOg Flag 5 to column 3")});
  ASSERT_TRUE(Run().StartRun(false)) << Run().LastCheck().Message;
  TickUntilEnded();
  EXPECT_EQ(Run().LastFailure(), "");
  std::ifstream in(m_folder.File("Sheet1.csv"), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const auto rows = session::ReadCsv(text.str());
  // The three LOg rows are rows 7 to 9 of the sheet, at indexes 6 to 8. Columns count from 1 and
  // include the date and time, so column 5 is index 4 and column 3 is index 2.
  ASSERT_EQ(rows.size(), 9U);
  EXPECT_EQ(rows[6], (std::vector<std::string>{"05/03/2026", "09:07:02", "", "", "0"}));
  EXPECT_EQ(rows[7], (std::vector<std::string>{"05/03/2026", "09:07:02", "-1"}));
  // Flag 4 was set and is written -1. Flag 5 was never set and is written 1.
  EXPECT_EQ(rows[8], (std::vector<std::string>{"05/03/2026", "09:07:02", "1"}));
  // The row started at 7 and moved on once for each of the three LOg rows, giving 10.
  EXPECT_EQ(Run().Tables().LogRow, 10);

  // The next run may not start on a row that has been written.
  m_prompts.Expect("Cell R8C1 Not Clear");
  SetMain({Line(Stmt::StartLogFile, {"EXCEL|Sheet1", "8"}, "Start Log file to EXCEL|Sheet1  row 8")});
  EXPECT_FALSE(Run().StartRun(false));
}

TEST_F(LogStatementsTest, EachRowIsPublishedOnTheLinkWhileItIsOnAndTheBrokerSettingsAreKeptPrivate) {
  if (!std::filesystem::exists(teska::testing::kMosquitto)) GTEST_SKIP() << "no mosquitto here";
  // A transport whose SetUp fails shows the build has no MQTT client, so the test is skipped
  // rather than failed.
  if (!session::MakeStatusLinkTransport({"127.0.0.1", 1883, "teska", "", ""})->SetUp())
    GTEST_SKIP() << "built without the MQTT client";
  teska::testing::Broker broker(teska::testing::FreePort());
  ASSERT_TRUE(broker.Running());
  Start("", hardware::UsbBackend::Absent);
  m_clock.SetToday({5, 3, 2026});
  m_clock.SetSecondsSinceMidnight(9 * 3600 + 7 * 60 + 2);
  // A row written while the link is off goes only into the sheet.
  SetMain({Line(Stmt::StartLogFile, {"EXCEL|Sheet1", "2"}, "Start Log file to EXCEL|Sheet1  row 2"),
           Line(Stmt::Log, {"1", "3", "4"}, "LOg Counter 3 to column 4")});
  ASSERT_TRUE(Run().StartRun(false)) << Run().LastCheck().Message;
  TickUntilEnded();

  const session::MqttSettings settings{"127.0.0.1", broker.Port, "cell7", "", ""};
  // The broker settings are saved in teska.ini in the project folder, where they are read back
  // here.
  m_session->SetLinkBroker(settings);
  core::IniFile ini(m_folder.Path() / "teska.ini");
  EXPECT_EQ(ini.ReadText("Link", "Host", ""), "127.0.0.1");
  EXPECT_EQ(session::ReadMqttSettings(ini).Port, broker.Port);
  Cell().Link.Topic = "EXCEL|Status";
  Cell().Link.Items = {"R1C1", "", ""};
  Cell().Link.Linked = {1, 0, 0, 0};
  m_session->Status().OpenAll();
  // Only the first linked item is on, and OpenAll must bring the link up before the second run.
  ASSERT_TRUE(m_session->Status().IsOn()) << m_session->Status().Failure();
  SetMain({Line(Stmt::StartLogFile, {"EXCEL|Sheet1", "7"}, "Start Log file to EXCEL|Sheet1  row 7"),
           Line(Stmt::Log, {"1", "3", "5"}, "LOg Counter 3 to column 5")});
  ASSERT_TRUE(Run().StartRun(false)) << Run().LastCheck().Message;
  TickUntilEnded();
  EXPECT_EQ(Run().LastFailure(), "");

  // The broker takes the row's last publication in its own time.
  std::string text, error;
  // Polls up to 20 times, 50 ms apart, about one second in all, until the row's publication
  // arrives on item R7.
  for (int attempt = 0; attempt < 20 && text != "05/03/2026,09:07:02,,,0"; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(session::MakeStatusLinkTransport(settings)->Request("EXCEL|Sheet1", "R7", text, error))
        << error;
  }
  EXPECT_EQ(text, "05/03/2026,09:07:02,,,0");
  ASSERT_TRUE(session::MakeStatusLinkTransport(settings)->Request("EXCEL|Sheet1", "R2", text, error))
      << error;
  // Row 2 was written while the link was off, so nothing was published for it.
  EXPECT_EQ(text, "");

  // A password makes the settings file its owner's alone, and stays so when
  // the file is written again.
  session::MqttSettings withPassword = settings;
  withPassword.User = "cell7";
  withPassword.Password = "s3cret";
  m_session->SetLinkBroker(withPassword);
  // A later write to the file must not widen its permissions again.
  ini.WriteText("Link", "Prefix", "cell7");
  const auto perms = std::filesystem::status(ini.Path()).permissions();
  EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
            std::filesystem::perms::none);
  EXPECT_EQ(session::ReadMqttSettings(ini).Password, "s3cret");
}

TEST(CsvLogTest, ASheetIsAFileOfTheFolderNeverAPath) {
  session::CsvLog log([] { return std::filesystem::path("/work/project"); });
  // The part after "EXCEL|", or the whole topic when there is none, becomes the file name with
  // ".csv" added, inside the folder.
  EXPECT_EQ(log.FileOf("EXCEL|Sheet1"), std::filesystem::path("/work/project/Sheet1.csv"));
  EXPECT_EQ(log.FileOf("Sheet2"), std::filesystem::path("/work/project/Sheet2.csv"));
  // A parent step, an absolute path, an empty name or a backslash gives no file, and Poke on such
  // a topic fails.
  for (const char* topic : {"EXCEL|../secret", "EXCEL|/etc/passwd", "EXCEL|", "EXCEL|a\\b"}) {
    EXPECT_TRUE(log.FileOf(topic).empty()) << topic;
    EXPECT_FALSE(log.Poke(topic, "R1C1", "x").Ok) << topic;
  }
}
