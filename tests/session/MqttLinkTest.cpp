// The status link over a real MQTT broker (mosquitto, started by the test on
// a free loopback port): the outgoing status text and the incoming one of the
// examples, the topic names, and a broker that does not answer.
#include "session/MqttLink.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "core/Workcell.h"
#include "language/RunTables.h"
#include "support/MqttBroker.h"
#include "support/ScriptedPrompts.h"

using namespace teska;
using teska::testing::Broker;
using teska::testing::FreePort;

namespace {

// Loopback settings on the given port with prefix "cell7". The user and password keep their
// defaults.
session::MqttSettings At(int port) {
  session::MqttSettings s;
  s.Host = "127.0.0.1";
  s.Port = port;
  s.Prefix = "cell7";
  return s;
}

}  // namespace

TEST(MqttLinkTest, TopicNames) {
  // The prefix, the two halves of the topic split at '|', and the item are joined with '/'. A '/',
  // '#' or '+' inside a part becomes '_', so "plant/cell2" stays one topic level.
  EXPECT_EQ(session::MqttTopic("teska", "EXCEL|Sheet1", "R1C1"), "teska/EXCEL/Sheet1/R1C1");
  EXPECT_EQ(session::MqttTopic("plant/cell2", "SCADA|line#1", "status+"), "plant_cell2/SCADA/line_1/status_");
  // A transport built from default settings cannot be set up.
  EXPECT_FALSE(session::MakeStatusLinkTransport(session::MqttSettings{})->SetUp());
}

TEST(MqttLinkTest, TheStatusGoesOutAndComesInThroughTheBroker) {
  if (!std::filesystem::exists("/usr/sbin/mosquitto")) GTEST_SKIP() << "no mosquitto here";
  // This first transport only checks that the MQTT client is built in. It is replaced once the
  // broker is on its own port.
  auto cell = session::MakeStatusLinkTransport(At(0));
  if (!cell->SetUp()) GTEST_SKIP() << "built without the MQTT client";
  Broker broker(FreePort());
  ASSERT_TRUE(broker.Running());
  cell = session::MakeStatusLinkTransport(At(broker.Port));
  auto dashboard = session::MakeStatusLinkTransport(At(broker.Port));

  teska::testing::ScriptedPrompts prompts;
  core::LinkSettings settings;
  settings.Topic = "EXCEL|Sheet1";
  settings.Items = {"R1C1", "R2C1", ""};
  // Items R1C1 and R2C1 are both linked: the first carries the status out and the second brings
  // values in.
  settings.Linked = {1, 1, 0, 0};
  language::RunTables tables;
  tables.SetCounter(1, 5);
  tables.SetFlag(2, true);
  session::StatusLink status(settings, tables, *cell, prompts);
  status.OpenAll();

  // The outgoing example, retained for whoever asks.
  std::string text, error;
  ASSERT_TRUE(dashboard->Request("EXCEL|Sheet1", "R1C1", text, error)) << error;
  // The status text is two rows joined by '\r', counters then flags, each with 16 tab-separated
  // values. Counter 1 = 5 fills the first place, and set flag 2 is -1 in the second place of the
  // flag row.
  std::string expected = "5";
  for (int i = 0; i < 15; ++i) expected += "\t0";
  expected += "\r0\t-1";
  for (int i = 0; i < 14; ++i) expected += "\t0";
  EXPECT_EQ(text, expected);

  // The incoming example.
  ASSERT_TRUE(dashboard->Poke("EXCEL|Sheet1", "R2C1", "1\t2\r-1\t0", error)) << error;
  // Beat is called every 20 ms, for up to about two seconds, until the poked values arrive in the
  // tables.
  for (int i = 0; i < 100 && tables.Counters[2].Value != 2; ++i) {
    status.Beat();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(tables.Counters[1].Value, 1);
  EXPECT_EQ(tables.Counters[2].Value, 2);
  // The incoming row sets flag 1 to -1 and flag 2 back to 0, overwriting the flag set earlier.
  EXPECT_EQ(tables.Flags[1].Value, -1);
  EXPECT_EQ(tables.Flags[2].Value, 0);
  EXPECT_TRUE(prompts.Done());
}

TEST(MqttLinkTest, ABrokerThatDoesNotAnswerGivesTheFailureBox) {
  auto cell = session::MakeStatusLinkTransport(At(FreePort()));
  if (!cell->SetUp()) GTEST_SKIP() << "built without the MQTT client";
  teska::testing::ScriptedPrompts prompts;
  core::LinkSettings settings;
  settings.Topic = "EXCEL|Sheet1";
  settings.Items = {"R1C1", "R2C1", ""};
  settings.Linked = {1, 0, 0, 0};
  language::RunTables tables;
  session::StatusLink status(settings, tables, *cell, prompts);
  // No broker listens on the free port, so OpenAll shows the failure box once. Answering Cancel
  // turns the first item's link off.
  prompts.Expect("DDE message failed\rCheck linked program is running\r\rEXCEL|Sheet1\rR1C1\r",
                 core::Answer::Cancel);
  status.OpenAll();
  EXPECT_EQ(settings.Linked[0], 0);
  EXPECT_TRUE(prompts.Done());
}
