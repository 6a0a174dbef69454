// The state page seen by an application: the hot queries it answers agree with vrsim's socket
// answers ($VRSIM_STATE_PAGE=0) and with control commands the moment they return, events still
// arrive, a stopped runtime is still read from its page while calls that need it time out, and a
// killed vrserver makes the page's calls fail at once.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "vrsim_client.h"
#include "vrsim_harness.h"

namespace {

class VrsimPage : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string dir = makeScratchDir();
    // A fixed scene, so that answers do not depend on when they are asked.
    std::ofstream(dir + "/scene.json") << R"({"head": {"position": [0.1, 1.55, 0.2], "ypr": [12, -4, 2]},
      "controllers": {"right": {"position": [0.25, 1.2, -0.4], "ypr": [0, 30, 0]}}})";
    ASSERT_TRUE(startVrsim(sim, dir, dir + "/scene.json"));
    ASSERT_EQ(initOverlayApp(vr), vr::VRInitError_None);
  }
  void TearDown() override {
    vr::VR_Shutdown();
    unsetenv("VRSIM_STATE_PAGE");
    stopVrsim(sim);
  }

  struct Answers {
    vr::TrackedDevicePose_t now[4], predicted[4];
    bool dashboard = false;
    bool polled = false;
  };

  Answers ask() {
    Answers a;
    vr.system->GetDeviceToAbsoluteTrackingPose(vr::TrackingUniverseStanding, 0, a.now, 4);
    vr.system->GetDeviceToAbsoluteTrackingPose(vr::TrackingUniverseSeated, 0.05f, a.predicted, 4);
    a.dashboard = vr.overlay->IsDashboardVisible();
    vr::VREvent_t e;
    a.polled = vr.system->PollNextEvent(&e, sizeof e);
    return a;
  }

  Vrsim sim;
  VrClient vr;
};

void expectSame(const vr::TrackedDevicePose_t& a, const vr::TrackedDevicePose_t& b) {
  EXPECT_EQ(std::memcmp(&a.mDeviceToAbsoluteTracking, &b.mDeviceToAbsoluteTracking, sizeof a.mDeviceToAbsoluteTracking), 0);
  EXPECT_EQ(std::memcmp(&a.vVelocity, &b.vVelocity, sizeof a.vVelocity), 0);
  EXPECT_EQ(std::memcmp(&a.vAngularVelocity, &b.vAngularVelocity, sizeof a.vAngularVelocity), 0);
  EXPECT_EQ(a.eTrackingResult, b.eTrackingResult);
  EXPECT_EQ(a.bPoseIsValid, b.bPoseIsValid);
  EXPECT_EQ(a.bDeviceIsConnected, b.bDeviceIsConnected);
}

TEST_F(VrsimPage, PageAnswersAreTheSocketsAndFollowControlCommandsAtOnce) {
  ASSERT_EQ(ctl(sim, {"controller", "left", "--absent"}).exitCode, 0);
  ASSERT_EQ(ctl(sim, {"dashboard", "on"}).exitCode, 0);
  vr::VREvent_t e;
  ASSERT_TRUE(vr.system->PollNextEvent(&e, sizeof e));  // the dashboard's event, so none waits below
  Answers page = ask();
  EXPECT_NE(ctl(sim, {"state"}).out.find("\"statePage\": true"), std::string::npos);
  vr::VR_Shutdown();
  setenv("VRSIM_STATE_PAGE", "0", 1);
  ASSERT_EQ(initOverlayApp(vr), vr::VRInitError_None);
  Answers socket = ask();
  EXPECT_NE(ctl(sim, {"state"}).out.find("\"statePage\": false"), std::string::npos);
  for (int i = 0; i < 4; i++) {
    SCOPED_TRACE(i);
    expectSame(page.now[i], socket.now[i]);
    expectSame(page.predicted[i], socket.predicted[i]);
  }
  EXPECT_TRUE(page.now[0].bPoseIsValid && page.now[2].bPoseIsValid);
  EXPECT_FALSE(page.now[1].bPoseIsValid);
  EXPECT_TRUE(page.dashboard && socket.dashboard);
  EXPECT_FALSE(page.polled || socket.polled);

  // What a command changed is in the page by the time the command returns.
  vr::VR_Shutdown();
  unsetenv("VRSIM_STATE_PAGE");
  ASSERT_EQ(initOverlayApp(vr), vr::VRInitError_None);
  for (int i = 0; i < 20; i++) {
    std::string x = std::to_string(0.01 * i);
    ASSERT_EQ(ctl(sim, {"head", x, "1.6", "0"}).exitCode, 0);
    ASSERT_EQ(ctl(sim, {"dashboard", i % 2 ? "on" : "off"}).exitCode, 0);
    vr::TrackedDevicePose_t head;
    vr.system->GetDeviceToAbsoluteTrackingPose(vr::TrackingUniverseStanding, 0, &head, 1);
    EXPECT_FLOAT_EQ(head.mDeviceToAbsoluteTracking.m[0][3], std::stof(x));
    EXPECT_EQ(vr.overlay->IsDashboardVisible(), i % 2 == 1);
  }
}

TEST_F(VrsimPage, QueuedEventsArriveInOrderAndOnlyThenCostARoundTrip) {
  for (const char* on : {"on", "off", "on"}) ASSERT_EQ(ctl(sim, {"dashboard", on}).exitCode, 0);
  ASSERT_EQ(ctl(sim, {"quit-event"}).exitCode, 0);
  const uint32_t expected[] = {vr::VREvent_DashboardActivated, vr::VREvent_DashboardDeactivated,
                               vr::VREvent_DashboardActivated, vr::VREvent_Quit};
  vr::VREvent_t e;
  for (uint32_t type : expected) {
    ASSERT_TRUE(vr.system->PollNextEvent(&e, sizeof e));
    EXPECT_EQ(e.eventType, type);
  }
  EXPECT_FALSE(vr.system->PollNextEvent(&e, sizeof e));

  // While vrsim is stopped nothing can be queued: "no event" is answered from the page at once,
  // and so are poses and the dashboard; a call that needs vrsim still gives up after its timeout.
  kill(sim.proc.pid, SIGSTOP);
  vr::TrackedDevicePose_t head{};
  double pageMs = millisOf([&] {
    for (int i = 0; i < 100; i++) {
      EXPECT_FALSE(vr.system->PollNextEvent(&e, sizeof e));
      vr.system->GetDeviceToAbsoluteTrackingPose(vr::TrackingUniverseStanding, 0, &head, 1);
      EXPECT_TRUE(vr.overlay->IsDashboardVisible());
    }
  });
  double socketMs = millisOf([&] {
    EXPECT_EQ(vr.system->GetTrackedDeviceIndexForControllerRole(vr::TrackedControllerRole_LeftHand),
              vr::k_unTrackedDeviceIndexInvalid);
  });
  kill(sim.proc.pid, SIGCONT);
  EXPECT_TRUE(head.bPoseIsValid);
  EXPECT_LT(pageMs, 150);  // 300 page answers take less than one socket timeout
  EXPECT_GE(socketMs, 150);
  EXPECT_EQ(vr.system->GetTrackedDeviceIndexForControllerRole(vr::TrackedControllerRole_LeftHand), 1u);
}

TEST_F(VrsimPage, AKilledVrserverFailsThePagesCallsAtOnce) {
  ASSERT_EQ(ctl(sim, {"dashboard", "on"}).exitCode, 0);
  ASSERT_TRUE(vr.overlay->IsDashboardVisible());
  vr::TrackedDevicePose_t poses[3];
  vr.system->GetDeviceToAbsoluteTrackingPose(vr::TrackingUniverseStanding, 0, poses, 3);
  ASSERT_TRUE(poses[0].bPoseIsValid);
  float seconds = -1;
  uint64_t frame = 0;
  ASSERT_TRUE(vr.system->GetTimeSinceLastVsync(&seconds, &frame));

  sim.proc.signal(SIGKILL);
  ASSERT_TRUE(sim.proc.waitExit(5000));
  double ms = millisOf([&] {
    EXPECT_FALSE(vr.overlay->IsDashboardVisible());
    vr.system->GetDeviceToAbsoluteTrackingPose(vr::TrackingUniverseStanding, 0, poses, 3);
    for (const vr::TrackedDevicePose_t& p : poses) {
      EXPECT_FALSE(p.bPoseIsValid);
      EXPECT_EQ(p.eTrackingResult, vr::TrackingResult_Uninitialized);
    }
    EXPECT_FALSE(vr.system->GetTimeSinceLastVsync(&seconds, &frame));
    vr::VREvent_t e;
    EXPECT_FALSE(vr.system->PollNextEvent(&e, sizeof e));
  });
  EXPECT_LT(ms, 150);  // found without waiting for a timeout
  vr::VR_Shutdown();
  vr::EVRInitError error = vr::VRInitError_None;
  EXPECT_EQ(vr::VR_Init(&error, vr::VRApplication_Overlay), nullptr);
  EXPECT_EQ(error, vr::VRInitError_IPC_ConnectFailed);
}

}  // namespace
