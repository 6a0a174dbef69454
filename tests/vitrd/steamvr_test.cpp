// SteamVR's presence: never started, watched by process name, and its quit request honoured.
#include <csignal>

#include "e2e.h"
#include "peers.h"

TEST_F(VitrdE2E, WithoutSteamVRItDoesNotStart) {
  writeSpec({"main"});
  auto v = startVitrd(vitrdArgs(prefix()));
  EXPECT_EQ(exitCode(*v), 75);
  ASSERT_FALSE(v->err.empty());
  EXPECT_EQ(v->err.back(), "SteamVR (vrserver) is not running; not starting it");
  EXPECT_EQ(v->out.back(), "exit 75");
  EXPECT_EQ(findPid("vrserver"), -1) << "vitrd started SteamVR";
  // The locks went with the process.
  EXPECT_TRUE(lockFree(outPath(prefix()) + ".lock"));
}

TEST_F(VitrdE2E, SteamVRProcessGoneEndsWithTemporaryCode) {
  struct Case {
    const char* process;
    std::string line;  // printf format with the process id
  };
  const Case cases[] = {
      {"vrcompositor", "vrcompositor %d went away; exiting so a fresh vitrd can reconnect"},
      {"vrserver", "SteamVR (vrserver %d) went away; exiting"},
  };
  writeSpec({"main"});
  for (const Case& c : cases) {
    startVrsim();
    auto v = startVitrd(vitrdArgs(prefix()));
    ASSERT_GE(v->waitEvent("overlay", "created", {}, 8000), 0) << v->transcript();
    int pid = findPid(c.process);
    ASSERT_GT(pid, 0) << c.process;
    long long t0 = monoMs();
    kill(pid, SIGKILL);
    EXPECT_EQ(exitCode(*v, 6000), 75) << c.process << "\n" << v->transcript();
    EXPECT_LT(monoMs() - t0, 3500) << c.process << ": peers are checked every 2 s";
    char expected[160];
    std::snprintf(expected, sizeof expected, c.line.c_str(), pid);
    EXPECT_GE(v->findLine(expected), 0) << v->transcript();
    EXPECT_EQ(v->out.back(), "exit 75");
    vrsim->signal(SIGKILL);
    vrsim->waitExit(2000);
    vrsim.reset();
    // Whatever is left of the runtime goes before the next case.
    for (const char* name : {"vrserver", "vrcompositor"}) {
      int left = findPid(name);
      if (left > 0) kill(left, SIGKILL);
    }
    eventually(2000, [] { return findPid("vrserver") < 0 && findPid("vrcompositor") < 0; });
  }
}

TEST_F(VitrdE2E, QuitEventIsAcknowledgedAndEndsWith75) {
  startVrsim();
  writeSpec({"main"});
  auto v = startVitrd(vitrdArgs(prefix()));
  ASSERT_GE(v->waitEvent("overlay", "created", {}, 8000), 0) << v->transcript();
  ctlOk({"quit-event"});
  EXPECT_EQ(exitCode(*v), 75);
  EXPECT_GE(v->findLine("SteamVR is quitting"), 0) << v->transcript();
  EXPECT_EQ(v->out.back(), "exit 75");
  // The overlays went with the teardown.
  EXPECT_FALSE(overlay(key("main")).found);
  // Its imported buffers were released and it said goodbye.
  std::string state = ctl({"state"});
  EXPECT_NE(state.find("\"clients\": [], \"buffers\": 0"), std::string::npos) << state;
}
