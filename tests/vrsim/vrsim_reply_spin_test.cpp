// How long the client library looks for a reply before sleeping: about twice its operation's
// recent caught replies, capped, and backing off after looks that missed.
#include <gtest/gtest.h>

#include "reply_spin.h"

namespace {

using namespace vrsim;

// Calls in a row that sleep at once before the next one looks again.
int sleepingCalls(ReplySpin& s) {
  int n = 0;
  while (spinBudgetNs(s) == 0) n++;
  return n;
}

TEST(ReplySpin, LooksAboutTwiceTheRecentRepliesCapped) {
  ReplySpin s;
  EXPECT_EQ(spinBudgetNs(s), 2 * kSpinFirstGuessNs);
  noteReply(s, 2 * kSpinFirstGuessNs, true, 4000);
  EXPECT_EQ(spinBudgetNs(s), 8000u);
  noteReply(s, 8000, true, 8000);  // the average moves a quarter of the way
  EXPECT_EQ(spinBudgetNs(s), 10000u);
  for (int i = 0; i < 20; i++) noteReply(s, 10000, true, 100000);
  EXPECT_EQ(spinBudgetNs(s), kSpinCapNs);
}

TEST(ReplySpin, MissesBackOffUntilALookCatchesItsReply) {
  ReplySpin s;
  const int expected[] = {1, 3, 7, 15, 31, 63, 63, 63};
  for (int want : expected) {
    uint64_t budget = spinBudgetNs(s);
    ASSERT_GT(budget, 0u);
    noteReply(s, budget, false, 0);
    EXPECT_EQ(sleepingCalls(s), want);
  }
  // A call that sleeps at once and finds its reply already there, or a look that catches one,
  // ends the back-off.
  noteReply(s, 0, false, 0);  // a sleeping call's miss says nothing
  noteReply(s, spinBudgetNs(s), false, 0);
  EXPECT_EQ(sleepingCalls(s), 63);
  noteReply(s, 0, true, 3000);
  EXPECT_EQ(sleepingCalls(s), 0);
  noteReply(s, spinBudgetNs(s), false, 0);
  EXPECT_EQ(sleepingCalls(s), 1);
}

}  // namespace
