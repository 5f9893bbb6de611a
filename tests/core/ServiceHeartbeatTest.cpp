/*
 * Drives ServiceHeartbeat on a FakeClock to fix when its participants' handlers run. Tick turns
 * clock time into beats 250 ms apart, and each enabled participant is served on alternate beats,
 * after the status link, which runs on every beat. Leaving or opening a window from a handler ends
 * that beat's walk, a Beat naming a modal owner serves only that participant, and a Beat reached
 * from inside a handler serves nothing.
 */
#include "core/ServiceHeartbeat.h"

#include <gtest/gtest.h>

#include <vector>

using namespace teska::core;

namespace {

// A heartbeat on a fake clock, stepped in 250 ms beats.
struct HeartbeatFixture : ::testing::Test {
  FakeClock clock;
  // The clock is declared first, so it is built before the heartbeat that is constructed from it.
  ServiceHeartbeat heartbeat{clock};

  // Advances the clock by ms in 50 ms steps, ticking at each step like the
  // service window's timer.
  void Run(int ms) {
    for (int t = 0; t < ms; t += 50) {
      clock.Advance(0.05);
      heartbeat.Tick();
    }
  }
};

}  // namespace

TEST_F(HeartbeatFixture, TwoParticipantsTickEvery500MsAndADisabledOneNotAtAll) {
  std::vector<std::int64_t> a, b, off;
  heartbeat.Join(&a, [&] { a.push_back(clock.MonotonicMs()); });
  heartbeat.Join(&b, [&] { b.push_back(clock.MonotonicMs()); });
  heartbeat.Join(
      &off, [&] { off.push_back(clock.MonotonicMs()); }, false);
  Run(2000);
  // Run(2000) makes 40 ticks, so beats fall at 250, 500, … 2000 ms; served on alternate beats from
  // the first, each participant gets 250, 750, 1250 and 1750.
  EXPECT_EQ(a, (std::vector<std::int64_t>{250, 750, 1250, 1750}));
  EXPECT_EQ(b, a);
  EXPECT_TRUE(off.empty());
}

TEST_F(HeartbeatFixture, EnablingAParticipantStartsItsTicksAtTheNextSetBeat) {
  int ticks = 0;
  const auto id = heartbeat.Join(
      nullptr, [&] { ++ticks; }, false);
  // Joined with false, the participant stays unserved through the four beats of this run.
  Run(1000);
  EXPECT_EQ(ticks, 0);
  heartbeat.SetEnabled(id, true);
  heartbeat.Beat();
  EXPECT_EQ(ticks, 1);
  // The participant alternates, so the beat right after its served one skips it.
  heartbeat.Beat();
  EXPECT_EQ(ticks, 1);
  heartbeat.SetEnabled(id, false);
  heartbeat.Beat();
  // Two beats cover both halves of the alternation, so a disabled participant would have been
  // reached on one of them.
  heartbeat.Beat();
  EXPECT_EQ(ticks, 1);
}

TEST_F(HeartbeatFixture, StatusLinkIsServedOnEveryBeatBeforeThePanels) {
  std::vector<char> order;
  heartbeat.SetStatusLink([&] { order.push_back('L'); });
  heartbeat.Join(nullptr, [&] { order.push_back('P'); });
  heartbeat.Beat();
  heartbeat.Beat();
  heartbeat.Beat();
  EXPECT_EQ(order, (std::vector<char>{'L', 'P', 'L', 'L', 'P'}));
}

TEST_F(HeartbeatFixture, AHandlerThatClosesItsOwnDialogEndsTheWalkForThatBeat) {
  std::vector<char> ticks;
  ServiceHeartbeat::ParticipantId first = 0;
  // first is captured by reference, so the handler sees the id that Join returns after the lambda
  // has been built.
  first = heartbeat.Join(nullptr, [&] {
    ticks.push_back('A');
    heartbeat.Leave(first);  // the dialog closes itself
  });
  heartbeat.Join(nullptr, [&] { ticks.push_back('B'); });
  heartbeat.Beat();
  // A's own Leave ends the walk before B is reached.
  EXPECT_EQ(ticks, std::vector<char>{'A'});
  // The next beat walks the remaining windows again: B's switch turns on now.
  heartbeat.Beat();
  EXPECT_EQ(ticks, (std::vector<char>{'A', 'B'}));
}

TEST_F(HeartbeatFixture, AWindowOpenedByAHandlerAlsoEndsTheWalk) {
  int later = 0;
  heartbeat.Join(nullptr, [&] { heartbeat.WindowsChanged(); });
  heartbeat.Join(nullptr, [&] { ++later; });
  heartbeat.Beat();
  EXPECT_EQ(later, 0);
}

TEST_F(HeartbeatFixture, UnderAModalDialogOnlyThatDialogTicksAndTheLinkWaits) {
  int modal = 0, other = 0, link = 0;
  int dialog = 0;
  heartbeat.SetStatusLink([&] { ++link; });
  heartbeat.Join(&dialog, [&] { ++modal; });
  heartbeat.Join(nullptr, [&] { ++other; });
  for (int i = 0; i < 4; ++i) heartbeat.Beat(&dialog);
  // Four beats give the dialog its usual alternate two ticks, while the other participant and the
  // link get none.
  EXPECT_EQ(modal, 2);
  EXPECT_EQ(other, 0);
  EXPECT_EQ(link, 0);
}

TEST_F(HeartbeatFixture, AHandlerThatPumpsEventsIsNotReentered) {
  int depth = 0, maxDepth = 0, ticks = 0;
  heartbeat.Join(nullptr, [&] {
    ++ticks;
    maxDepth = std::max(maxDepth, ++depth);
    heartbeat.Beat();  // as if a nested event loop let the timer fire again
    heartbeat.Beat();
    --depth;
  });
  heartbeat.Beat();
  // The nested Beats return without serving, so the handler runs once and never inside itself.
  EXPECT_EQ(maxDepth, 1);
  EXPECT_EQ(ticks, 1);
}

TEST_F(HeartbeatFixture, AfterALongHoldTheBeatStartsAfreshInsteadOfCatchingUp) {
  int ticks = 0;
  heartbeat.Join(nullptr, [&] { ++ticks; });
  clock.Advance(10.0);
  EXPECT_TRUE(heartbeat.Tick());
  // The ten-second jump yields one beat on the first Tick; the second Tick, with no time passed,
  // beats nothing, so the missed beats are dropped.
  EXPECT_FALSE(heartbeat.Tick());
  EXPECT_EQ(ticks, 1);
}
