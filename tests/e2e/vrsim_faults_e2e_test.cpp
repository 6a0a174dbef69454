// Injected faults and a runtime that goes away, seen by an overlay application as the SDK reports
// them; descriptors and buffers released across many import cycles.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "json.h"
#include "vrsim_client.h"
#include "vrsim_harness.h"

namespace {

// Fixture that gives a test its own vrsim process in a fresh scratch directory, with the test
// process itself connected as an overlay application. SetUp must start vrsim first, because
// startVrsim sets the VRSIM_SOCKET that the client library connects through. A failed ASSERT there
// skips the test body, but TearDown still runs.
class VrsimFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(startVrsim(sim, makeScratchDir()));
    ASSERT_EQ(initOverlayApp(vr), vr::VRInitError_None);
  }
  // The client disconnects before the runtime is stopped. This also runs after tests that have
  // already shut the client down or killed the runtime.
  void TearDown() override {
    vr::VR_Shutdown();
    stopVrsim(sim);
  }

  // Uses EXPECT because ASSERT macros cannot return from a non-void function; a caller that
  // depends on the handle checks it against 0 itself.
  vr::VROverlayHandle_t create(const char* key) {
    vr::VROverlayHandle_t h = 0;
    EXPECT_EQ(vr.overlay->CreateOverlay(key, key, &h), vr::VROverlayError_None);
    return h;
  }

  // Imports a small memfd image; 0 on failure.
  vr::SharedTextureHandle_t import(int fd, int w = 8, int h = 4) {
    // The rows are tightly packed: the default 8 x 4 image has a stride of 32 bytes. A memfd of
    // another size needs its own w and h passed in.
    vr::DmabufAttributes_t a = dmabufAttributes(fd, w, h, static_cast<uint32_t>(w) * 4);
    vr::SharedTextureHandle_t handle = 0;
    return vr.resources->ImportDmabuf(vr::VRApplication_Overlay, &a, &handle) ? handle : 0;
  }

  vr::EVROverlayError submit(vr::VROverlayHandle_t o, vr::SharedTextureHandle_t t) {
    // The handle's value itself travels in the pointer field; it is not the address of a handle.
    vr::Texture_t tex{reinterpret_cast<void*>(static_cast<uintptr_t>(t)), vr::TextureType_SharedTextureHandle,
                      vr::ColorSpace_Gamma};
    return vr.overlay->SetOverlayTexture(o, &tex);
  }

  // Runs a separate `vrsim ctl` process, so it works whatever the state of this process's own
  // client. If the command or the parsing fails, the test is marked failed and the number lookups
  // fall back to the default their caller gives.
  JVal state() {
    JVal v;
    std::string error;
    CtlResult r = ctl(sim, {"state"});
    EXPECT_TRUE(r.exitCode == 0 && readDocument(r.out, v, error)) << r.err;
    return v;
  }

  Vrsim sim;
  VrClient vr;
};

TEST_F(VrsimFaults, CreationAndSubmissionFaultsReturnTheInjectedErrors) {
  ASSERT_EQ(ctl(sim, {"fail", "create", "KeyInUse"}).exitCode, 0);
  // A non-zero start value shows that the failing call itself resets the handle to the invalid
  // one.
  vr::VROverlayHandle_t h = 123;
  EXPECT_EQ(vr.overlay->CreateOverlay("e2e.a", "a", &h), vr::VROverlayError_KeyInUse);
  EXPECT_EQ(h, vr::k_ulOverlayHandleInvalid);
  EXPECT_STREQ(vr.overlay->GetOverlayErrorNameFromEnum(vr::VROverlayError_KeyInUse), "VROverlayError_KeyInUse");
  vr::VROverlayHandle_t o = create("e2e.a");  // the fault was for one call
  ASSERT_NE(o, 0u);

  int fd = makeMemfdImage(8, 4, 0xff0000ffu);
  vr::SharedTextureHandle_t t = import(fd);
  ASSERT_NE(t, 0u);
  // The trailing count is how many submissions fail: the two below get the error and the third
  // succeeds.
  ASSERT_EQ(ctl(sim, {"fail", "submit", "UnknownOverlay", "2"}).exitCode, 0);
  EXPECT_EQ(submit(o, t), vr::VROverlayError_UnknownOverlay);
  // Read between the two failing submissions, while the injected error is still the overlay's
  // latest result.
  CtlResult list = ctl(sim, {"overlays"});
  EXPECT_NE(list.out.find("\"lastError\": \"VROverlayError_UnknownOverlay\""), std::string::npos) << list.out;
  EXPECT_EQ(submit(o, t), vr::VROverlayError_UnknownOverlay);
  EXPECT_EQ(submit(o, t), vr::VROverlayError_None);

  // Errors are also accepted by number, and "always" keeps the fault in place until another
  // command replaces it.
  ASSERT_EQ(ctl(sim, {"fail", "submit", "23", "always"}).exitCode, 0);
  for (int i = 0; i < 3; i++) EXPECT_EQ(submit(o, t), vr::VROverlayError_RequestFailed);
  // None with a count of 0 clears the standing fault, so the next submission goes through.
  ASSERT_EQ(ctl(sim, {"fail", "submit", "None", "0"}).exitCode, 0);
  EXPECT_EQ(submit(o, t), vr::VROverlayError_None);

  // Bad arguments are one line on standard error and a non-zero exit.
  CtlResult bad = ctl(sim, {"fail", "create", "NoSuchError"});
  EXPECT_NE(bad.exitCode, 0);
  EXPECT_TRUE(bad.out.empty());
  EXPECT_EQ(std::count(bad.err.begin(), bad.err.end(), '\n'), 1) << bad.err;
  close(fd);
}

TEST_F(VrsimFaults, ImportFaultsAndRefusedRecords) {
  int fd = makeMemfdImage(8, 4, 0);
  // The two injected faults differ in the return value: "false" makes the call fail, "zero" lets
  // it succeed with handle 0. The import() helper turns both into 0, so the interface is called
  // directly here.
  ASSERT_EQ(ctl(sim, {"fail", "import", "false"}).exitCode, 0);
  vr::DmabufAttributes_t a = dmabufAttributes(fd, 8, 4, 32);
  vr::SharedTextureHandle_t h = 99;
  EXPECT_FALSE(vr.resources->ImportDmabuf(vr::VRApplication_Overlay, &a, &h));
  ASSERT_EQ(ctl(sim, {"fail", "import", "zero"}).exitCode, 0);
  EXPECT_TRUE(vr.resources->ImportDmabuf(vr::VRApplication_Overlay, &a, &h));
  EXPECT_EQ(h, 0u);

  // What the SDK forbids, and what vrsim cannot read, is refused.
  int marker = 0;
  vr::DmabufAttributes_t ext = a;
  ext.pNext = &marker;
  EXPECT_FALSE(vr.resources->ImportDmabuf(vr::VRApplication_Overlay, &ext, &h));
  // Five rows of 32 bytes need 160 bytes, while the 8 x 4 image has 128.
  vr::DmabufAttributes_t tooTall = dmabufAttributes(fd, 8, 5, 32);  // past the end of the memfd
  EXPECT_FALSE(vr.resources->ImportDmabuf(vr::VRApplication_Overlay, &tooTall, &h));
  vr::DmabufAttributes_t narrow = dmabufAttributes(fd, 8, 4, 16);  // stride below width * 4
  EXPECT_FALSE(vr.resources->ImportDmabuf(vr::VRApplication_Overlay, &narrow, &h));
  // Starts from the valid record and changes the modifier alone, so the refusal can have no other
  // cause.
  vr::DmabufAttributes_t tiled = a;
  tiled.ulModifier = 1;
  EXPECT_FALSE(vr.resources->ImportDmabuf(vr::VRApplication_Overlay, &tiled, &h));
  EXPECT_NE(import(fd), 0u);
  // One buffer, from the import just above: the refused records left nothing behind in the
  // runtime.
  EXPECT_EQ(state().num("buffers", -1), 1);
  close(fd);
}

TEST_F(VrsimFaults, QuitEventArrivesAndIsAcknowledged) {
  ASSERT_EQ(ctl(sim, {"quit-event"}).exitCode, 0);
  vr::VREvent_t e{};
  // A record of another size than the SDK's is refused and the event stays queued.
  EXPECT_FALSE(vr.system->PollNextEvent(&e, sizeof e - 4));
  ASSERT_TRUE(vr.system->PollNextEvent(&e, sizeof e));
  EXPECT_EQ(sizeof e, 60u);
  EXPECT_EQ(e.eventType, static_cast<uint32_t>(vr::VREvent_Quit));
  // The event carries the pid of the application it is sent to, which is this test process.
  EXPECT_EQ(e.data.process.pid, static_cast<uint32_t>(getpid()));
  EXPECT_GE(e.eventAgeSeconds, 0.f);
  // The queue is empty again, so the refused poll neither consumed the event nor duplicated it.
  EXPECT_FALSE(vr.system->PollNextEvent(&e, sizeof e));

  JVal s = state();
  ASSERT_EQ(s.get("clients")->items.size(), 1u);
  // Receiving the quit event does not acknowledge it; the flag changes with the explicit call
  // below.
  EXPECT_FALSE(s.get("clients")->items[0].get("quitAcknowledged")->boolean);
  vr.system->AcknowledgeQuit_Exiting();
  s = state();
  EXPECT_TRUE(s.get("clients")->items[0].get("quitAcknowledged")->boolean);

  ASSERT_EQ(ctl(sim, {"dashboard", "on"}).exitCode, 0);
  EXPECT_TRUE(vr.overlay->IsDashboardVisible());
  // Events are still delivered after the acknowledgement, so the connection outlives it.
  ASSERT_TRUE(vr.system->PollNextEvent(&e, sizeof e));
  EXPECT_EQ(e.eventType, static_cast<uint32_t>(vr::VREvent_DashboardActivated));
}

TEST_F(VrsimFaults, InitFaultAndMissingRuntimeGiveClearErrors) {
  // SetUp has already initialised the client, so it must be shut down before VR_Init can be seen
  // to fail.
  vr::VR_Shutdown();
  ASSERT_EQ(ctl(sim, {"fail", "init", "Init_HmdNotFound"}).exitCode, 0);
  vr::EVRInitError e = vr::VRInitError_None;
  EXPECT_EQ(vr::VR_Init(&e, vr::VRApplication_Overlay), nullptr);
  EXPECT_EQ(e, vr::VRInitError_Init_HmdNotFound);
  EXPECT_STREQ(vr::VR_GetVRInitErrorAsEnglishDescription(e), "Hmd Not Found (108)");
  EXPECT_EQ(vr::VR_GetGenericInterface(vr::IVROverlay_Version, &e), nullptr);
  EXPECT_EQ(e, vr::VRInitError_Init_NotInitialized);
  // The injected init fault was used up by the first attempt, so this one succeeds.
  ASSERT_EQ(initOverlayApp(vr), vr::VRInitError_None);
  EXPECT_EQ(vr::VR_GetGenericInterface("IVROverlay_027", &e), nullptr);
  EXPECT_EQ(e, vr::VRInitError_Init_InterfaceNotFound);
  vr::VR_Shutdown();

  std::string nowhere = sim.dir + "/nobody.sock";
  // Redirects the client library alone; ctl passes sim.socket explicitly and still reaches the
  // runtime.
  setenv("VRSIM_SOCKET", nowhere.c_str(), 1);
  EXPECT_EQ(vr::VR_Init(&e, vr::VRApplication_Overlay), nullptr);
  EXPECT_EQ(e, vr::VRInitError_IPC_ConnectFailed);
  std::string text = vr::VR_GetVRInitErrorAsEnglishDescription(e);
  // The message has to help a user: it names the path that was tried and the command that starts a
  // runtime.
  EXPECT_NE(text.find(nowhere), std::string::npos) << text;
  EXPECT_NE(text.find("vrsim run"), std::string::npos) << text;
  setenv("VRSIM_SOCKET", sim.socket.c_str(), 1);
}

TEST_F(VrsimFaults, VanishedAndRecreatedOverlaysAreSeenByKey) {
  vr::VROverlayHandle_t o = create("e2e.v");
  int fd = makeMemfdImage(8, 4, 0);
  vr::SharedTextureHandle_t t = import(fd);
  ASSERT_EQ(ctl(sim, {"vanish", "e2e.v"}).exitCode, 0);
  vr::VROverlayHandle_t found = 0;
  EXPECT_EQ(vr.overlay->FindOverlay("e2e.v", &found), vr::VROverlayError_UnknownOverlay);
  EXPECT_EQ(submit(o, t), vr::VROverlayError_UnknownOverlay);
  // Handle 0 is reported as invalid, unlike a once valid handle whose overlay has gone, which is
  // unknown.
  EXPECT_EQ(submit(0, t), vr::VROverlayError_InvalidHandle);

  const char* main = "valve.steam.gamepadui.main";
  vr::VROverlayHandle_t steam = 0;
  ASSERT_EQ(vr.overlay->FindOverlay(main, &steam), vr::VROverlayError_None);
  EXPECT_EQ(submit(steam, t), vr::VROverlayError_PermissionDenied);  // not this application's
  // Recreating keeps the key but gives a new handle, so an application holding the old one must
  // look the key up again.
  ASSERT_EQ(ctl(sim, {"steam", main, "--recreate"}).exitCode, 0);
  vr::VROverlayHandle_t again = 0;
  ASSERT_EQ(vr.overlay->FindOverlay(main, &again), vr::VROverlayError_None);
  EXPECT_NE(again, steam);
  vr::HmdVector2_t scale{};
  EXPECT_EQ(vr.overlay->GetOverlayMouseScale(steam, &scale), vr::VROverlayError_UnknownOverlay);
  ASSERT_EQ(ctl(sim, {"steam", main, "--hide"}).exitCode, 0);
  EXPECT_FALSE(vr.overlay->IsOverlayVisible(again));
  ASSERT_EQ(ctl(sim, {"steam", main, "--remove"}).exitCode, 0);
  EXPECT_EQ(vr.overlay->FindOverlay(main, &again), vr::VROverlayError_UnknownOverlay);
  close(fd);
}

// Waits up to 3 s for the condition.
template <typename F>
bool eventually(F f) {
  // 300 tries with 10 ms between them; the time f() itself takes comes on top, which matters when
  // it runs a ctl process.
  for (int i = 0; i < 300; i++) {
    if (f()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST_F(VrsimFaults, KilledProcessesAreSeenByNameAndCallsFailInTime) {
  vr::VROverlayHandle_t o = create("e2e.k");
  JVal s = state();
  pid_t server = static_cast<pid_t>(s.num("vrserver", -1));
  pid_t compositor = static_cast<pid_t>(s.num("vrcompositor", -1));
  // The runtime process that the harness started is itself the one named vrserver.
  EXPECT_EQ(server, sim.proc.pid);
  EXPECT_EQ(commOf(server), "vrserver");
  EXPECT_EQ(commOf(compositor), "vrcompositor");

  kill(compositor, SIGKILL);
  // A killed process keeps its name in /proc until its parent reaps it, so this waits for the
  // runtime to do that.
  EXPECT_TRUE(eventually([&] { return commOf(compositor) != "vrcompositor"; }));
  // The fallback is 0 rather than -1, so a reply without the member cannot pass for a compositor
  // that is gone.
  EXPECT_TRUE(eventually([&] { return state().num("vrcompositor", 0) == -1; }));
  // Without a compositor the overlay interface fails at once; tracking still answers.
  double ms = millisOf([&] { EXPECT_EQ(vr.overlay->SetOverlayWidthInMeters(o, 1), vr::VROverlayError_RequestFailed); });
  EXPECT_LT(ms, 1000);
  EXPECT_FALSE(vr.overlay->IsDashboardVisible());
  EXPECT_EQ(vr.system->GetTrackedDeviceIndexForControllerRole(vr::TrackedControllerRole_LeftHand), 1u);

  sim.proc.signal(SIGKILL);
  // The runtime is this test's child, so its /proc entry disappears once it has been waited for.
  ASSERT_TRUE(sim.proc.waitExit(5000));
  EXPECT_EQ(commOf(server), "");
  vr::VREvent_t e;
  // All four calls share one limit of a second, so they cannot each wait out a long timeout.
  ms = millisOf([&] {
    EXPECT_FALSE(vr.system->PollNextEvent(&e, sizeof e));
    EXPECT_EQ(vr.overlay->DestroyOverlay(o), vr::VROverlayError_RequestFailed);
    // Left uninitialised on purpose of the check below: the call must write bPoseIsValid itself
    // even with no runtime to ask.
    vr::TrackedDevicePose_t poses[3];
    vr.system->GetDeviceToAbsoluteTrackingPose(vr::TrackingUniverseStanding, 0, poses, 3);
    EXPECT_FALSE(poses[0].bPoseIsValid);
    vr::ETrackedPropertyError pe;
    EXPECT_EQ(vr.system->GetFloatTrackedDeviceProperty(0, vr::Prop_DisplayFrequency_Float, &pe), 0.f);
    EXPECT_EQ(pe, vr::TrackedProp_CouldNotContactServer);
  });
  EXPECT_LT(ms, 1000);
}

TEST_F(VrsimFaults, KillCompositorCommandAndAStalledRuntime) {
  pid_t compositor = static_cast<pid_t>(state().num("vrcompositor", -1));
  vr::VROverlayHandle_t shown;
  ASSERT_EQ(vr.overlay->CreateOverlay("e2e.shown", "shown", &shown), vr::VROverlayError_None);
  ASSERT_EQ(vr.overlay->ShowOverlay(shown), vr::VROverlayError_None);
  // Establishes that the listing does say visible beforehand, so its absence after the kill means
  // something.
  ASSERT_NE(ctl(sim, {"overlays"}).out.find("\"visible\": true"), std::string::npos);
  CtlResult k = ctl(sim, {"kill-compositor"});
  ASSERT_EQ(k.exitCode, 0) << k.err;
  EXPECT_EQ(commOf(compositor), "");  // reaped before the answer
  vr::VROverlayHandle_t h;
  EXPECT_EQ(vr.overlay->CreateOverlay("e2e.s", "s", &h), vr::VROverlayError_RequestFailed);
  // Nothing shows an overlay any more.
  EXPECT_FALSE(vr.overlay->IsOverlayVisible(shown));
  std::string overlays = ctl(sim, {"overlays"}).out;
  EXPECT_EQ(overlays.find("\"visible\": true"), std::string::npos) << overlays;

  // A runtime that stops answering: the call gives up after its timeout, and once the runtime
  // answers again the next call gets its own reply, not the late one.
  kill(sim.proc.pid, SIGSTOP);
  double ms = millisOf([&] {
    EXPECT_EQ(vr.system->GetTrackedDeviceIndexForControllerRole(vr::TrackedControllerRole_RightHand),
              vr::k_unTrackedDeviceIndexInvalid);
  });
  kill(sim.proc.pid, SIGCONT);
  // The lower bound shows that the call waited for an answer instead of failing at once.
  EXPECT_GE(ms, 150);
  EXPECT_LT(ms, 1000);
  // The call that timed out asked for the right hand, whose index is 2. Getting 1 here shows that
  // its late reply was not taken as the answer for the left hand.
  EXPECT_EQ(vr.system->GetTrackedDeviceIndexForControllerRole(vr::TrackedControllerRole_LeftHand), 1u);
  EXPECT_EQ(vr.system->GetTrackedDeviceIndexForControllerRole(vr::TrackedControllerRole_RightHand), 2u);
}

// Resident memory in kB, read from a line such as "VmRSS:    5120 kB": substr(6) drops the label,
// and stol skips the blanks and stops before the unit. Returns -1 when the process or the line is
// not there.
long residentKb(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

TEST_F(VrsimFaults, ThousandImportCyclesLeakNoDescriptors) {
  int fd = makeMemfdImage(64, 64, 0x80402010u);
  vr::VROverlayHandle_t o = create("e2e.leak");
  // One warm-up cycle so that lazily grown tables do not count.
  vr::SharedTextureHandle_t t = import(fd, 64, 64);
  ASSERT_NE(t, 0u);
  ASSERT_EQ(submit(o, t), vr::VROverlayError_None);
  // Gives up the application's reference while the overlay keeps the buffer alive.
  ASSERT_TRUE(vr.resources->UnrefResource(t));
  // This baseline includes one descriptor for the overlay's texture and one for this application's
  // connection; the later counts are relative to it.
  int before = openDescriptors(sim.proc.pid);
  long rssBefore = residentKb(sim.proc.pid);
  for (int i = 0; i < 1000; i++) {
    t = import(fd, 64, 64);
    ASSERT_NE(t, 0u) << "cycle " << i;
    // Submitting every tenth import covers both paths: buffers replaced on an overlay and buffers
    // released without being shown. The last one submitted is cycle 990.
    if (i % 10 == 0) {
      ASSERT_EQ(submit(o, t), vr::VROverlayError_None);
    }
    ASSERT_TRUE(vr.resources->UnrefResource(t));
  }
  EXPECT_FALSE(vr.resources->UnrefResource(t));  // released already
  // The overlay still holds its last texture; destroying it lets that buffer go too.
  EXPECT_EQ(openDescriptors(sim.proc.pid), before);
  ASSERT_EQ(vr.overlay->DestroyOverlay(o), vr::VROverlayError_None);
  EXPECT_EQ(openDescriptors(sim.proc.pid), before - 1);
  EXPECT_EQ(state().num("buffers", -1), 0);
  EXPECT_LT(residentKb(sim.proc.pid) - rssBefore, 2048);

  // An application that ends without releasing anything loses its overlays and imports.
  create("e2e.gone");
  // Importing the same descriptor five times makes five separate buffers.
  for (int i = 0; i < 5; i++) import(fd, 64, 64);
  EXPECT_EQ(state().num("buffers", -1), 5);
  vr::VR_Shutdown();
  // The one overlay left is not this application's: "e2e.leak" was destroyed and "e2e.gone" goes
  // with the connection.
  EXPECT_TRUE(eventually([&] { return state().num("buffers", -1) == 0 && state().num("overlays", -1) == 1; }));
  // Everything is back to the start, less the overlay's texture and the application's connection
  // (the control connections of the checks above close on their own).
  EXPECT_TRUE(eventually([&] { return openDescriptors(sim.proc.pid) == before - 2; })) << openDescriptors(sim.proc.pid);
  close(fd);
}

TEST_F(VrsimFaults, OnlyTheSameUserMayConnect) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to run a client as another user";
  // Open the socket to everyone, so that only the runtime's own check stands in the way.
  ASSERT_EQ(chmod(sim.dir.c_str(), 0755), 0);
  ASSERT_EQ(chmod(sim.socket.c_str(), 0777), 0);
  pid_t child = fork();
  if (child == 0) {
    // The group is changed first, since a process that has given up root may no longer change it.
    // Exit code 3 means the switch failed, 0 that the client was served and 1 that it was refused.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    vr::EVRInitError e = vr::VRInitError_None;
    // Drops the connection state inherited through fork, so that VR_Init connects anew under the
    // other uid.
    vr::VR_Shutdown();
    vr::VR_Init(&e, vr::VRApplication_Overlay);
    _exit(e == vr::VRInitError_None ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1) << "a client of another uid was served";
}

}  // namespace
