// Finding SteamVR's processes by name: a process that has exited but waits to be reaped is gone.
#include "peers.h"
#include "other_user.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

using namespace tzo;

TEST(Peers, AZombieIsNeitherFoundNorTakenForTheProcess) {
  int release[2];
  ASSERT_EQ(pipe(release), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    prctl(PR_SET_NAME, "tzo-peer-test");
    char c;
    (void)!read(release[0], &c, 1);
    _exit(0);
  }
  // The name is set by the child itself: wait until it shows.
  for (int i = 0; i < 200 && findPid("tzo-peer-test") != child; i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(findPid("tzo-peer-test"), child);
  EXPECT_TRUE(pidIs(child, "tzo-peer-test"));

  ASSERT_EQ(write(release[1], "x", 1), 1);
  // Not reaped yet: a zombie that keeps its name.
  for (int i = 0; i < 200 && pidIs(child, "tzo-peer-test"); i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(pidIs(child, "tzo-peer-test"));
  EXPECT_EQ(findPid("tzo-peer-test"), -1);
  int st = 0;
  EXPECT_EQ(waitpid(child, &st, 0), child);
  close(release[0]);
  close(release[1]);
}

// On a machine with several users each may run a runtime (or a process named like one to mislead):
// only this user's count. The stranger's "vrserver" starts first, so it comes first in /proc.
TEST(Peers, AnotherUsersProcessOfTheSameNameIsNotOurs) {
  if (!canBeAnotherUser()) GTEST_SKIP() << "needs root in the test's namespaces to be another user";
  int release[2];
  ASSERT_EQ(pipe(release), 0);
  auto named = [&] {
    prctl(PR_SET_NAME, "vrserver");
    char c;
    (void)!read(release[0], &c, 1);
    return 0;
  };
  auto comm = [](pid_t pid) {
    char buf[32] = {};
    FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/comm").c_str(), "re");
    if (f) {
      (void)!std::fgets(buf, sizeof buf, f);
      std::fclose(f);
    }
    return std::string(buf);
  };
  auto awaitName = [&](pid_t pid) {
    for (int i = 0; i < 400 && comm(pid) != "vrserver\n"; i++)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return comm(pid) == "vrserver\n";
  };
  pid_t theirs = forkAsStranger(named);
  ASSERT_GT(theirs, 0);
  ASSERT_TRUE(awaitName(theirs));
  EXPECT_EQ(findPid("vrserver"), -1) << "another user's process was taken for ours";
  EXPECT_FALSE(pidIs(theirs, "vrserver"));

  pid_t ours = fork();
  ASSERT_GE(ours, 0);
  if (ours == 0) _exit(named());
  ASSERT_TRUE(awaitName(ours));
  EXPECT_EQ(findPid("vrserver"), ours);
  EXPECT_TRUE(pidIs(ours, "vrserver"));

  // Both released; ours gone, the stranger's reaped too.
  ASSERT_EQ(write(release[1], "xx", 2), 2);
  int st = 0;
  EXPECT_EQ(waitpid(ours, &st, 0), ours);
  EXPECT_EQ(waitStranger(theirs, 5000), 0);
  close(release[0]);
  close(release[1]);
}
