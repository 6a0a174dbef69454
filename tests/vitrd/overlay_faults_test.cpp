// Overlay failures injected in vrsim: the rebuild policy of failed submissions, vanished overlays,
// the SIGUSR2 aid, and the exit when overlays keep failing.
#include <chrono>
#include <csignal>
#include <thread>

#include "e2e.h"

namespace {

// --bench draws every due frame, so each submission failure is met within a frame.
std::vector<std::string> steady(VitrdE2E&) { return {"--force", "--bench", "--fps", "20"}; }

}  // namespace

TEST_F(VitrdE2E, UnknownOverlayOnSubmitIsRebuiltAtOnce) {
  startVrsim();
  writeSpec({"main"});
  auto v = startVitrd(vitrdArgs(prefix(), steady(*this)));
  ASSERT_GE(v->waitEvent("overlay", "first_texture", {}, 8000), 0) << v->transcript();
  ctlOk({"fail", "submit", "VROverlayError_UnknownOverlay", "1"});
  std::string k = key("main");
  ASSERT_GE(v->waitLine("overlay " + k + " lost (VROverlayError_UnknownOverlay); recreating it", 3000), 0)
      << v->transcript();
  EXPECT_EQ(v->countLines("SetOverlayTexture(" + k + "): VROverlayError_UnknownOverlay"), 1);
  // Rebuilt: created again and the first texture reported again.
  EXPECT_TRUE(eventually(3000, [&] {
    v->pump(0);
    return v->countLines("created overlay " + k) == 2 && v->countLines("first texture on " + k) == 2;
  })) << v->transcript();
  v->signal(SIGTERM);
  EXPECT_EQ(exitCode(*v), 0);
}

// Nothing moves after the one frame whose submission finds the overlay gone: the loss itself must
// bring the frame that rebuilds it.
TEST_F(VitrdE2E, AnOverlayLostOnSubmitInAStillSceneIsRebuiltWithoutAnotherChange) {
  startVrsim();
  writeSpec({"main"});
  ctlOk({"dashboard", "on"});
  auto v = startVitrd(vitrdArgs(prefix(), {"--fps", "20"}));
  ASSERT_GE(v->waitEvent("overlay", "first_texture", {}, 8000), 0) << v->transcript();
  std::string k = key("main");
  // Still: no submission for a while (the glass's start-up animations are over).
  ASSERT_TRUE(eventually(15000, [&] {
    int64_t before = overlay(k).submits;
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    return overlay(k).submits == before;
  })) << v->transcript();
  ctlOk({"fail", "submit", "VROverlayError_UnknownOverlay", "1"});
  ctlOk({"head", "0.03", "1.62", "0.02"});  // one frame: the head moved
  ASSERT_GE(v->waitLine("overlay " + k + " lost (VROverlayError_UnknownOverlay); recreating it", 3000), 0)
      << v->transcript();
  EXPECT_TRUE(eventually(3000, [&] {
    v->pump(0);
    return v->countLines("created overlay " + k) == 2 && overlay(k).submits > 0;
  })) << v->transcript();
  v->signal(SIGTERM);
  EXPECT_EQ(exitCode(*v), 0);
}

TEST_F(VitrdE2E, OtherSubmitErrorsRebuildAfterFivePersistentFailures) {
  startVrsim();
  writeSpec({"main"});
  auto v = startVitrd(vitrdArgs(prefix(), steady(*this)));
  ASSERT_GE(v->waitEvent("overlay", "first_texture", {}, 8000), 0) << v->transcript();
  ctlOk({"fail", "submit", "VROverlayError_RequestFailed", "1000"});
  std::string k = key("main");
  ASSERT_GE(
      v->waitEvent("overlay", "submit_failed", {{"key", k}, {"error", "VROverlayError_RequestFailed"}}, 3000),
      0)
      << v->transcript();
  long long first = monoMs();
  ASSERT_GE(v->waitEvent("overlay", "lost", {{"key", k}, {"reason", "texture submits keep failing"}}, 4000),
            0)
      << v->transcript();
  long long lost = monoMs();
  // The fifth failure comes after 0.2 s at 20 frames a second; the loss waits for the second.
  EXPECT_GT(lost - first, 700) << "lost before the failures persisted for a second";
  EXPECT_EQ(v->countLines("SetOverlayTexture(" + k + "): "), 3) << "printed more than three times";
  ctlOk({"fail", "submit", "VROverlayError_RequestFailed", "0"});
  v->signal(SIGTERM);
  EXPECT_EQ(exitCode(*v), 0);
}

TEST_F(VitrdE2E, VanishedOverlayIsNoticedWithinTwoSeconds) {
  startVrsim();
  writeSpec({"main"});
  auto v = startVitrd(vitrdArgs(prefix()));
  ASSERT_GE(v->waitEvent("overlay", "first_texture", {}, 8000), 0) << v->transcript();
  std::string k = key("main");
  ctlOk({"vanish", k});
  long long t0 = monoMs();
  ASSERT_GE(v->waitLine("overlay " + k + " lost (overlay vanished); recreating it", 3000), 0)
      << v->transcript();
  EXPECT_LE(monoMs() - t0, 2500);
  EXPECT_TRUE(eventually(2000, [&] { return overlay(k).found; })) << "not recreated";
  v->signal(SIGTERM);
  EXPECT_EQ(exitCode(*v), 0);
}

TEST_F(VitrdE2E, OneSigusr2LosesEveryOverlayAndCountsOnce) {
  startVrsim();
  writeSpec({"main", "bar", "footer"});
  auto v = startVitrd(vitrdArgs(prefix()));
  ASSERT_GE(v->waitEvent("overlay", "created", {{"key", key("footer")}}, 8000), 0) << v->transcript();
  v->signal(SIGUSR2);
  for (const char* s : {"main", "bar", "footer"})
    EXPECT_GE(v->waitLine("overlay " + key(s) + " lost (SIGUSR2 test); recreating it", 3000), 0) << s;
  EXPECT_TRUE(eventually(3000, [&] {
    v->pump(0);
    return v->countLines("created overlay ") == 6;
  })) << v->transcript();
  // One loss counted: two more signals, more than a second apart, make three and end the process.
  for (int i = 0; i < 2; i++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    v->pump(0);
    ASSERT_FALSE(v->exited) << v->transcript();
    v->signal(SIGUSR2);
  }
  EXPECT_EQ(exitCode(*v), 75);
  EXPECT_GE(v->findLine("overlays keep failing (3 losses in 30 s); exiting for a fresh start"), 0)
      << v->transcript();
  EXPECT_EQ(v->out.back(), "exit 75");
}

TEST_F(VitrdE2E, FailedCreationIsReportedOnceAndRetriedFiveSecondsLater) {
  startVrsim();
  writeSpec({"main"});
  ctlOk({"fail", "create", "VROverlayError_KeyInUse", "2"});
  auto v = startVitrd(vitrdArgs(prefix(), {"--force"}));
  std::string k = key("main");
  ASSERT_GE(v->waitLine("CreateOverlay(" + k + "): VROverlayError_KeyInUse (retrying every 5 s)", 8000), 0)
      << v->transcript();
  long long failed = monoMs();
  ASSERT_GE(v->waitEvent("overlay", "created", {{"key", k}}, 13000), 0) << v->transcript();
  EXPECT_GT(monoMs() - failed, 9000) << "two failures, attempts 5 s apart";
  EXPECT_EQ(v->countLines("CreateOverlay("), 1) << "one line per run of failures";
  v->signal(SIGTERM);
  EXPECT_EQ(exitCode(*v), 0);
}

TEST_F(VitrdE2E, FailedImportIsRetriedAtTheNextFrame) {
  startVrsim();
  writeSpec({"main"});
  ctlOk({"fail", "import", "false", "2"});
  auto v = startVitrd(vitrdArgs(prefix(), steady(*this)));
  std::string k = key("main");
  ASSERT_GE(v->waitEvent("overlay", "first_texture", {{"key", k}}, 8000), 0) << v->transcript();
  EXPECT_EQ(v->countLines("ImportDmabuf failed for " + k + " (48x27)"), 2) << v->transcript();
  // The ring holds three imports: nothing of the failed attempts stayed behind.
  std::string state = ctl({"state"});
  EXPECT_NE(state.find("\"buffers\": 3,"), std::string::npos) << state;
  v->signal(SIGTERM);
  EXPECT_EQ(exitCode(*v), 0);
}

// A runtime stopped for longer than a call's time limit carries out the timed-out creation late:
// the key is then held by our own overlay, and the next attempt reclaims it instead of getting
// KeyInUse for ever.
TEST_F(VitrdE2E, ACreationCarriedOutLateAfterAStoppedRuntimeIsReclaimed) {
  startVrsim();
  writeSpec({"main"});
  auto v = startVitrd(vitrdArgs(prefix()));
  ASSERT_GE(v->waitEvent("overlay", "first_texture", {}, 8000), 0) << v->transcript();
  std::string k = key("main");
  kill(vrsim->pid, SIGSTOP);
  v->signal(SIGUSR2);  // destroy and create again, both while the runtime cannot answer
  int failed = v->waitLine("CreateOverlay(" + k + "): ", 4000);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  kill(vrsim->pid, SIGCONT);
  ASSERT_GE(failed, 0) << v->transcript();
  ASSERT_GE(v->waitLine("CreateOverlay(" + k + "): the key was held by an overlay of this process", 8000), 0)
      << v->transcript();
  EXPECT_TRUE(eventually(3000, [&] {
    v->pump(0);
    return v->countLines("created overlay " + k) == 2;
  })) << v->transcript();
  EXPECT_TRUE(overlay(k).found);
  v->signal(SIGTERM);
  EXPECT_EQ(exitCode(*v), 0) << v->transcript();
}

// vrsim lets a client own 128 overlays, as the runtime does. A dozen surfaces past that wait while
// one probe retries every 5 s: over 11 s they make three refused creations (the first, then two
// probes), where each of them retrying on its own made a dozen every 5 s.
TEST_F(VitrdE2E, PastTheOverlayLimitOneProbeRetriesEveryFiveSeconds) {
  startVrsim();
  std::vector<std::string> names;
  for (int i = 0; i < 140; i++) names.push_back(std::string("s").append(std::to_string(i)));
  writeSpec(names);
  auto v = startVitrd(vitrdArgs(prefix(), steady(*this)));
  ASSERT_GE(v->waitEvent("overlay", "create_failed", {{"limit", true}}, 20000), 0) << v->transcript();
  const long long first = monoMs();
  eventually(11000, [&] {
    v->pump(100);
    return monoMs() - first >= 11000;
  });
  int refused = 0, created = 0;
  for (const JVal& e : v->events.events) {
    refused += eventMatches(e, "overlay", "create_failed", {{"limit", true}});
    created += eventMatches(e, "overlay", "created");
  }
  EXPECT_EQ(created, 128);
  EXPECT_GE(refused, 2) << v->transcript();
  EXPECT_LE(refused, 3) << "one probe every 5 s";
  EXPECT_EQ(v->countLines("VROverlayError_OverlayLimitExceeded"), 1) << "the limit is said once";
  v->signal(SIGTERM);
  EXPECT_EQ(exitCode(*v), 0);
}
