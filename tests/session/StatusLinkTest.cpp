// The status link: the outgoing text of counters and flags, the incoming text
// that sets them, a beat that sends only what changed, and the failure box
// whose Cancel switches the direction off.
#include "session/StatusLink.h"

#include <gtest/gtest.h>

#include "core/Workcell.h"
#include "language/RunTables.h"
#include "support/ScriptedPrompts.h"

using namespace teska;

namespace {

// This transport records every open, close and poke. It fails only on request, and it answers
// every request with Current.
class FakeLink : public session::StatusLinkTransport {
 public:
  bool Open(int k, const std::string& topic, const std::string& item, std::string& error) override {
    Opened.push_back(std::to_string(k) + " " + topic + " " + item);
    // The comma operator stores "refused" in error and then yields false, but only when OpenWorks
    // is false.
    return OpenWorks || (error = "refused", false);
  }
  void Close(int k) override { Closed.push_back(k); }
  bool Poke(const std::string&, const std::string&, const std::string& text, std::string& error) override {
    // Each failure uses up one of PokeFailures, so a Retry after a single failure succeeds.
    if (PokeFailures > 0) {
      --PokeFailures;
      error = "refused";
      return false;
    }
    Poked.push_back(text);
    return true;
  }
  bool Request(const std::string&, const std::string&, std::string& text, std::string&) override {
    text = Current;
    return true;
  }
  bool OpenWorks = true;
  int PokeFailures = 0;
  std::string Current;
  std::vector<std::string> Opened;
  std::vector<int> Closed;
  std::vector<std::string> Poked;
};

// This builds the tab-led zero places used to pad a status text to its sixteen fields.
std::string Zeros(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += "\t0";
  return out;
}

}  // namespace

TEST(StatusLinkTest, TheStatusTextAndTheIncomingText) {
  language::RunTables tables;
  tables.SetCounter(1, 5);
  tables.SetFlag(2, true);
  // Counters come first and flags second, with sixteen places each, split by CR. Counter 1 is 5,
  // and flag 2 is true, which is sent as -1.
  EXPECT_EQ(session::StatusText(tables), "5" + Zeros(15) + "\r0\t-1" + Zeros(14));

  language::RunTables in;
  session::ApplyStatusText("1\t2\r-1\t0", in);
  EXPECT_EQ(in.Counters[1].Value, 1);
  EXPECT_EQ(in.Counters[2].Value, 2);
  EXPECT_EQ(in.Flags[1].Value, -1);
  EXPECT_EQ(in.Flags[2].Value, 0);
  // Empty places, stray characters, counters beyond 16 bits.
  session::ApplyStatusText("7\t\tx4y2\t99999\t-70000\r\t1", in);
  EXPECT_EQ(in.Counters[1].Value, 7);
  EXPECT_EQ(in.Counters[2].Value, 0);
  // Stray letters are dropped, so "x4y2" reads as 42.
  EXPECT_EQ(in.Counters[3].Value, 42);
  // Values are clamped to 16 bits, so 99999 becomes 32767 and -70000 becomes -32768.
  EXPECT_EQ(in.Counters[4].Value, 32767);
  EXPECT_EQ(in.Counters[5].Value, -32768);
  EXPECT_EQ(in.Flags[1].Value, 0);
  // An empty flag place gives 0, and any nonzero flag text gives -1.
  EXPECT_EQ(in.Flags[2].Value, -1);
}

TEST(StatusLinkTest, TheBeatSendsOnlyWhatChangedAndCancelSwitchesTheDirectionOff) {
  teska::testing::ScriptedPrompts prompts;
  core::LinkSettings settings;
  settings.Topic = "EXCEL|Sheet1";
  settings.Items = {"R1C1", "R2C1", ""};
  // Cancelling the failed poke clears Linked[0], which switches off the outgoing direction.
  settings.Linked = {1, 1, 0, 0};
  language::RunTables tables;
  FakeLink link;
  link.Current = "3\r-1";
  session::StatusLink status(settings, tables, link, prompts);
  status.OpenAll();
  ASSERT_EQ(link.Poked.size(), 1U);  // the status at once
  EXPECT_EQ(tables.Counters[1].Value, 3) << "the incoming value is asked for once";
  status.Beat();  // the counter that came in goes out again
  status.Beat();
  EXPECT_EQ(link.Poked.size(), 2U) << "nothing changed, nothing sent";
  tables.SetFlag(3, true);
  status.Beat();
  EXPECT_EQ(link.Poked.size(), 3U);
  // The incoming text has an empty counter part, then two empty flag places and a 0, so flag 3
  // goes to 0.
  link.Changed("\r\t\t0");
  EXPECT_EQ(tables.Flags[3].Value, 0);

  // A failed poke: Retry sends it again; Cancel switches the direction off.
  link.PokeFailures = 1;
  tables.SetCounter(2, 9);
  // The failure text names the topic and the first item, each ended by CR.
  prompts.Expect("DDE message failed\rCheck linked program is running\r\rEXCEL|Sheet1\rR1C1\r",
                 core::Answer::Retry);
  status.Beat();
  EXPECT_EQ(link.Poked.size(), 4U);
  link.PokeFailures = 1;
  tables.SetCounter(2, 10);
  prompts.Expect("DDE message failed\rCheck linked program is running\r\rEXCEL|Sheet1\rR1C1\r",
                 core::Answer::Cancel);
  status.Beat();
  EXPECT_EQ(settings.Linked[0], 0);
  status.Beat();
  // With its direction off, the changed counter is not poked again.
  EXPECT_EQ(link.Poked.size(), 4U);
  EXPECT_TRUE(prompts.Done());
}

TEST(StatusLinkTest, WithNoLinkSetUpTheLinkIsOffAndSaysSoOnce) {
  teska::testing::ScriptedPrompts prompts;
  core::LinkSettings settings;
  settings.Linked = {1, 1, 0, 0};
  language::RunTables tables;
  session::NoStatusLink none;
  session::StatusLink status(settings, tables, none, prompts);
  // The "off" notice is expected only once, even though OpenAll runs twice and Beat once.
  prompts.Expect(std::string(session::kLinkOff));
  status.OpenAll();
  status.OpenAll();
  status.Beat();
  EXPECT_TRUE(prompts.Done());
  EXPECT_EQ(settings.Linked[0], 1) << "the settings stay for when a link is set up";
}
