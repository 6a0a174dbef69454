// Finding SteamVR's processes by name: a process that has exited but waits to be reaped is gone.
#include "peers.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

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
