// The watch on SteamVR's processes, in a PID namespace of its own so that the names below are ours:
// found by name, looked at every 2 s, each reported gone on its own.
#include "steamvr_watch.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "peers.h"

using namespace tzo;

namespace {

constexpr uint64_t kSec = 1000000000ull;

// A child process that runs under `name` until it is killed.
pid_t namedChild(const char* name) {
  pid_t child = fork();
  if (child == 0) {
    prctl(PR_SET_NAME, name);
    for (;;) pause();
  }
  for (int i = 0; i < 400 && !pidIs(child, name); i++) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return child;
}

void end(pid_t child) {
  kill(child, SIGKILL);
  int st = 0;
  waitpid(child, &st, 0);
}

}  // namespace

TEST(SteamVRWatch, FindsBothAndReportsEachThatGoes) {
  EXPECT_LT(findSteamVR().serverPid, 1);  // nobody runs it in this namespace
  pid_t server = namedChild("vrserver");
  pid_t compositor = namedChild("vrcompositor");
  SteamVRWatch w = findSteamVR();
  EXPECT_EQ(w.serverPid, server);
  EXPECT_EQ(w.compositorPid, compositor);

  const uint64_t t0 = 1000 * kSec;
  SteamVRCheck c = checkSteamVR(w, t0);
  EXPECT_TRUE(c.ran);
  EXPECT_FALSE(c.gone());

  end(server);
  // Not looked at again before 2 s have passed.
  c = checkSteamVR(w, t0 + kSec);
  EXPECT_FALSE(c.ran);
  EXPECT_FALSE(c.gone());
  c = checkSteamVR(w, t0 + 2 * kSec);
  EXPECT_TRUE(c.ran);
  EXPECT_TRUE(c.serverGone);
  EXPECT_FALSE(c.compositorGone);

  end(compositor);
  c = checkSteamVR(w, t0 + 4 * kSec);
  EXPECT_TRUE(c.serverGone);
  EXPECT_TRUE(c.compositorGone);
}

TEST(SteamVRWatch, AProcessNeverFoundIsNotWatched) {
  SteamVRWatch w;  // neither found
  SteamVRCheck c = checkSteamVR(w, 1000 * kSec);
  EXPECT_TRUE(c.ran);
  EXPECT_FALSE(c.gone());
}
