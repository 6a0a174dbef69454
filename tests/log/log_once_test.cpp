// The memories that keep a repeated condition to one line: once per site, once per change of a
// value, once per distinct value within a bound.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "child.h"
#include "log.h"

using namespace tzo::logging;

TEST(LogOnce, EachSiteSpeaksOnceForTheProcess) {
  const ChildStreams r = inChild([] {
    for (int i = 0; i < 3; i++) {
      sayOnce("overlay", Level::warn, "more than %d feed mask quads; the room map waits until they fit", 256 + i);
      sayOnce("glass", Level::warn, "more than %d feed mask quads; the room map waits until they fit", 512 + i);
      sayOnce("overlay", Level::warn, "another site %d", i);
    }
  });
  // Only the first call of each site prints, with that call's arguments; the same text under
  // another tag is another site.
  EXPECT_EQ(r.out,
            "more than 256 feed mask quads; the room map waits until they fit\n"
            "more than 512 feed mask quads; the room map waits until they fit\n"
            "another site 0\n");
}

TEST(LogOnce, ReportsWhetherItSpokeSoThatAnEventCanFollowIt) {
  const ChildStreams r = inChild([] {
    std::vector<bool> said;
    for (int i = 0; i < 3; i++) said.push_back(sayOnce("feed", Level::info, "feed announced"));
    std::printf("%d%d%d\n", int(said[0]), int(said[1]), int(said[2]));
  });
  EXPECT_EQ(r.out, "feed announced\n100\n");
}

TEST(LogOnce, PastTheSiteTableALineIsSaidEveryTimeNotLost) {
  const ChildStreams r = inChild([] {
    std::vector<std::string> tags;
    for (size_t i = 0; i < kOnceSites; i++) tags.push_back(std::string("t").append(std::to_string(i)));
    for (const std::string& t : tags) sayOnce(t, Level::info, "site %s", t.c_str());
    for (int i = 0; i < 2; i++) {
      sayOnce("t0", Level::info, "again t0");   // a new site: no room left to remember it
      sayOnce("t1", Level::info, "site %s", "t1");  // remembered before the table filled
    }
  });
  const std::vector<std::string> lines = linesOf(r.out);
  ASSERT_EQ(lines.size(), kOnceSites + 2);
  EXPECT_EQ(lines[kOnceSites - 1], "site t" + std::to_string(kOnceSites - 1));
  EXPECT_EQ(lines[kOnceSites], "again t0");
  EXPECT_EQ(lines[kOnceSites + 1], "again t0");
}

TEST(LogOnce, SitesAreSharedSafelyBetweenThreads) {
  const ChildStreams r = inChild([] {
    std::atomic<int> spoke{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; t++)
      threads.emplace_back([&] {
        for (int i = 0; i < 200; i++)
          if (sayOnce("feed", Level::info, "feed %s announced", "/dev/video0")) spoke++;
      });
    for (std::thread& t : threads) t.join();
    std::printf("spoke %d\n", spoke.load());
  });
  EXPECT_EQ(r.out, "feed /dev/video0 announced\nspoke 1\n");
  EXPECT_EQ(r.err, "");
}

TEST(LogChange, SpeaksWhenTheValueDiffersFromTheLastOne) {
  struct Case {
    const char* name;
    std::vector<std::string> values;
    std::vector<bool> said;
  };
  const Case cases[] = {
      {"a fresh memory speaks, even for an empty value", {"", ""}, {true, false}},
      {"a value coming back after another", {"steam", "steam", "stale(lookup)", "steam"}, {true, false, true, true}},
      {"values differing only in the last byte", {"fallback(a)", "fallback(b)"}, {true, true}},
      {"a long value held as a hash", {std::string(100000, 'x'), std::string(100000, 'x'), std::string(100000, 'y')},
       {true, false, true}},
  };
  for (const Case& c : cases) {
    Change memo;
    std::vector<bool> said;
    for (const std::string& v : c.values) said.push_back(changed(memo, v));
    EXPECT_EQ(said, c.said) << c.name;
  }
}

TEST(LogChange, NumbersAndForgetting) {
  Change memo;
  EXPECT_TRUE(changed(memo, int64_t(0)));  // the first error code, even 0
  EXPECT_FALSE(changed(memo, int64_t(0)));
  EXPECT_TRUE(changed(memo, int64_t(12)));
  EXPECT_FALSE(changed(memo, int64_t(12)));
  EXPECT_TRUE(changed(memo, int64_t(-12)));
  // A success in between: the same failure afterwards is news again.
  forget(memo);
  EXPECT_TRUE(changed(memo, int64_t(-12)));
  EXPECT_FALSE(changed(memo, int64_t(-12)));
  // Two subjects keep two memories (one surface's label does not silence another's).
  Change other;
  EXPECT_TRUE(changed(other, int64_t(-12)));
}

TEST(LogDistinct, EachValueOnceUpToTheLimitThenQuiet) {
  Distinct colours(3);
  const std::vector<std::string> offered = {"#zz", "#zz", "rgb(", "#zz", "blue!", "fourth", "rgb(", "fifth"};
  std::vector<bool> said;
  for (const std::string& v : offered) said.push_back(firstOf(colours, v));
  EXPECT_EQ(said, (std::vector<bool>{true, false, true, false, true, false, false, false}));
  EXPECT_EQ(colours.seen.size(), 3u);  // the bound on what it keeps
}

TEST(LogDistinct, SharedBetweenThreadsEachValueIsSaidOnce) {
  Distinct values(40);
  std::atomic<int> said[50] = {};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; t++)
    threads.emplace_back([&] {
      for (int round = 0; round < 20; round++)
        for (int v = 0; v < 50; v++)
          if (firstOf(values, "value " + std::to_string(v))) said[v]++;
    });
  for (std::thread& t : threads) t.join();
  int total = 0;
  for (auto& s : said) {
    EXPECT_LE(s.load(), 1);
    total += s.load();
  }
  EXPECT_EQ(total, 40);
}
