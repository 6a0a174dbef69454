// gizmod against a failing runtime: hand-off errors reported once and not counted, a lost overlay
// recreated, overlays that keep failing, SteamVR quitting or going away, imports refused (75, as
// the compositor may be restarting). Every exit after the status file exists leaves "ok": false in
// it.
#include <signal.h>

#include <thread>

#include "gizmod_e2e.h"
#include "peers.h"

namespace {

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

TEST_F(GizmodE2E, AHandOffErrorIsReportedOnceAndItsFramesAreNotCounted) {
  auto g = startDrawing();
  ctlOk({"fail", "submit", "VROverlayError_RequestFailed", "3"});
  ASSERT_GE(g->waitLine("SetOverlayTexture: VROverlayError_RequestFailed", 3000), 0) << g->transcript();
  int64_t before = submits();
  EXPECT_TRUE(eventually(3000, [&] { return submits() > before + 2; })) << "hand-offs succeed again";
  EXPECT_EQ(g->countLines("SetOverlayTexture: "), 1) << g->transcript();
  EXPECT_LT(g->findLine("lost"), 0) << "three failures in a row do not lose the overlay";

  // With the device closed, the idle status counts exactly the frames the compositor accepted.
  writeDeviceSpec("{\"open\": false}");
  sleepMs(300);
  int64_t accepted = submits();
  ASSERT_TRUE(eventually(3000, [&] { return status().frames == accepted; }))
      << "status " << status().frames << ", compositor " << accepted;
}

TEST_F(GizmodE2E, AVanishedOverlayIsRecreated) {
  auto g = startDrawing();
  uint64_t handle = overlay("gizmod.pod").handle;
  ctlOk({"vanish", "gizmod.pod"});
  ASSERT_GE(
      g->waitLine("gizmod: overlay gizmod.pod lost (VROverlayError_UnknownOverlay); recreating it", 3000), 0)
      << g->transcript();
  ASSERT_TRUE(eventually(3000, [&] {
    OverlayInfo o = overlay("gizmod.pod");
    return o.found && o.handle != handle && o.submits > 0 && o.mouseW == 1248 && (o.flags & (1u << 21));
  })) << g->transcript();

  // Three invalid handles in a row are one fault of the runtime: one loss, not three.
  ctlOk({"fail", "submit", "VROverlayError_InvalidHandle", "3"});
  ASSERT_TRUE(eventually(5000, [&] {
    g->pump(10);
    return g->countLines("gizmod: overlay gizmod.pod lost") >= 4;
  })) << g->transcript();
  int64_t before = submits();
  EXPECT_TRUE(eventually(5000, [&] { return submits() > before; })) << g->transcript();
  g->pump(100);
  EXPECT_FALSE(g->exited) << g->transcript();
  EXPECT_LT(g->findLine("keeps failing"), 0) << g->transcript();
}

TEST_F(GizmodE2E, OverlaysThatKeepFailingEndTheDaemonWith75) {
  auto g = startDrawing();
  ctlOk({"fail", "submit", "VROverlayError_RequestFailed", "always"});
  EXPECT_EQ(exitCode(*g, 15000), 75);
  EXPECT_EQ(g->countLines("SetOverlayTexture: VROverlayError_RequestFailed"), 1) << g->transcript();
  EXPECT_GE(g->findLine("gizmod: overlay keeps failing (3 losses in 30 s); exiting for a fresh start"), 0)
      << g->transcript();
  EXPECT_FALSE(status().ok);
}

TEST_F(GizmodE2E, SteamVRQuittingStopsTheDaemonAndItsGoingAwayEndsItWith75) {
  auto g = startDrawing();
  ctlOk({"quit-event"});
  EXPECT_EQ(exitCode(*g), 0);
  EXPECT_GE(g->findLine("gizmod: SteamVR is quitting"), 0) << g->transcript();
  EXPECT_FALSE(status().ok);

  g = startGizmod();
  ASSERT_TRUE(eventually(5000, [&] { return status().ok; })) << g->transcript();
  ctlOk({"kill-compositor"});
  EXPECT_EQ(exitCode(*g, 8000), 75);
  EXPECT_GE(g->findLine("gizmod: vrcompositor "), 0) << g->transcript();
  EXPECT_FALSE(status().ok);
}

TEST_F(GizmodE2E, TheRuntimesServerGoingAwayEndsTheDaemonWith75) {
  auto g = startDrawing();
  vrsim->signal(SIGKILL);
  vrsim->waitExit(2000);
  EXPECT_EQ(exitCode(*g, 8000), 75);
  EXPECT_GE(g->findLine("gizmod: SteamVR (vrserver "), 0) << g->transcript();
  EXPECT_FALSE(status().ok);
  vrsim.reset();
  // Its compositor follows it; no later test may find it.
  EXPECT_TRUE(eventually(5000, [] { return findPid("vrcompositor") < 0; }));
}

TEST_F(GizmodE2E, RefusedImportsEndTheDaemonWith75) {
  startVrsim();
  writeDeviceSpec("{}");
  ctlOk({"fail", "import", "zero", "1"});
  auto g = startGizmod();
  EXPECT_EQ(exitCode(*g), 75) << "the runtime's refusal is worth a fresh start later";
  EXPECT_GE(g->findLine("ImportDmabuf failed"), 0) << g->transcript();
  EXPECT_GE(g->findLine("cannot allocate 2496x952"), 0) << g->transcript();
  EXPECT_FALSE(status().ok);
  EXPECT_FALSE(overlay("gizmod.pod").found);
  std::string state = ctl({"state"});
  EXPECT_NE(state.find("\"buffers\": 0"), std::string::npos) << "no import is left: " << state;
}
