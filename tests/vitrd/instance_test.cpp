// Single instance: the status file's lock and the key prefix's lock, each named when held.
#include <csignal>

#include "e2e.h"

TEST_F(VitrdE2E, SecondInstanceIsRefusedByTheLockItShares) {
  startVrsim();
  writeSpec({"main"});
  auto first = startVitrd(vitrdArgs(prefix()));
  ASSERT_GE(first->waitLine("created overlay ", 8000), 0) << first->transcript();

  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string stderrLine;
  };
  std::string otherOut = "/dev/shm/tzo/" + tag + "-other-out.json";
  std::vector<Case> cases = {
      {"same options", vitrdArgs(prefix()), "another vitrd holds " + outPath(prefix()) + ".lock"},
      {"same prefix, another --out", vitrdArgs(prefix(), {"--out", otherOut}),
       "another vitrd holds /dev/shm/tzo/" + prefix() + "lock (key prefix " + prefix() + ")"},
  };
  for (const Case& c : cases) {
    auto second = startVitrd(c.args);
    EXPECT_EQ(exitCode(*second), 75) << c.what;
    ASSERT_FALSE(second->err.empty()) << c.what;
    EXPECT_EQ(second->err.back(), c.stderrLine) << c.what;
    ASSERT_FALSE(second->out.empty()) << c.what;
    EXPECT_EQ(second->out.back(), "exit 75") << c.what;
    EXPECT_LT(second->findLine("created overlay"), 0) << c.what;
  }
  // The refused instances touched nothing of the first one.
  EXPECT_TRUE(overlay(key("main")).found);

  // Its own prefix (and so its own status file): both run.
  std::string own = tag + "-own.";
  auto third = startVitrd(vitrdArgs(own));
  EXPECT_GE(third->waitLine("created overlay " + own + "main", 8000), 0) << third->transcript();
  EXPECT_TRUE(overlay(key("main")).found);
  third->signal(SIGTERM);
  first->signal(SIGTERM);
  EXPECT_EQ(exitCode(*third), 0);
  EXPECT_EQ(exitCode(*first), 0);
}
