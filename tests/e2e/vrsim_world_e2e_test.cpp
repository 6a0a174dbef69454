// The world as an application reads it through OpenVR: the head (set and animated), eyes,
// controllers and their thumbsticks, display timing and the Steam overlay's placement, from the
// default scene, a scene file and control commands.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <vector>

#include "pose.h"
#include "vrsim_client.h"
#include "vrsim_harness.h"

namespace {

// Each test gets a fresh fixture and calls start() itself, since the scene is chosen per test;
// until then neither the simulator nor the OpenVR client is running.
class VrsimWorld : public ::testing::Test {
 protected:
  // An empty `sceneJson` leaves the scene path empty, and the simulator starts with its default
  // scene. The function has to return void because the ASSERT macros leave it without a value.
  void start(const std::string& sceneJson = "") {
    std::string dir = makeScratchDir();
    std::string scene;
    if (!sceneJson.empty()) {
      scene = dir + "/scene.json";
      // The temporary stream closes at the end of this statement, so the text is on disk before
      // the simulator is told the path.
      std::ofstream(scene) << sceneJson;
    }
    ASSERT_TRUE(startVrsim(sim, dir, scene));
    ASSERT_EQ(initOverlayApp(vr), vr::VRInitError_None);
  }
  // The client shuts down while the simulator it talks to is still running. gtest also runs this
  // after a failed ASSERT, so an aborted test does not leave its simulator to the next one.
  void TearDown() override {
    vr::VR_Shutdown();
    stopVrsim(sim);
  }

  // Asks where the overlay point (x, y), in mouse-scale units, lies in the standing universe, and
  // keeps only the translation. A failed call is recorded by EXPECT, as ASSERT cannot be used in a
  // function that returns a value.
  v3 corner(vr::VROverlayHandle_t h, float x, float y) {
    vr::HmdMatrix34_t m{};
    EXPECT_EQ(vr.overlay->GetTransformForOverlayCoordinates(h, vr::TrackingUniverseStanding, {{x, y}}, &m),
              vr::VROverlayError_None);
    return fromVR(m).t;
  }

  Vrsim sim;
  VrClient vr;
};

// Compares axis by axis, so each coordinate may be off by `tol`; the default is a tenth of a
// millimetre for positions in metres.
void expectNear(v3 a, v3 b, float tol = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

TEST_F(VrsimWorld, DefaultSceneAnswersTheDaemonsQueries) {
  start();
  vr::TrackedDevicePose_t poses[vr::k_unMaxTrackedDeviceCount];
  // The whole array is requested, so the empty slot 3 checked below holds an answer and not
  // uninitialised memory. The default head stands still, so predicting 0.02 s ahead does not move
  // it.
  vr.system->GetDeviceToAbsoluteTrackingPose(vr::TrackingUniverseStanding, 0.02f, poses, vr::k_unMaxTrackedDeviceCount);
  ASSERT_TRUE(poses[0].bPoseIsValid);
  Pose head = fromVR(poses[0].mDeviceToAbsoluteTracking);
  expectNear(head.t, {0, 1.6f, 0});
  // The rotation is stored row by row, so elements 2, 5 and 8 form its third column, the head's
  // own +z axis; negated, it is the viewing direction.
  expectNear({-head.m[2], -head.m[5], -head.m[8]}, {0, 0, -1});  // looking along -z
  EXPECT_TRUE(poses[1].bPoseIsValid && poses[2].bPoseIsValid);
  EXPECT_FALSE(poses[3].bPoseIsValid || poses[3].bDeviceIsConnected);

  expectNear(fromVR(vr.system->GetEyeToHeadTransform(vr::Eye_Left)).t, {-0.032f, 0, 0});
  expectNear(fromVR(vr.system->GetEyeToHeadTransform(vr::Eye_Right)).t, {0.032f, 0, 0});
  vr::ETrackedPropertyError e;
  EXPECT_EQ(vr.system->GetFloatTrackedDeviceProperty(0, vr::Prop_DisplayFrequency_Float, &e), 90.f);
  EXPECT_EQ(e, vr::TrackedProp_Success);
  EXPECT_GT(vr.system->GetFloatTrackedDeviceProperty(0, vr::Prop_SecondsFromVsyncToPhotons_Float, &e), 0.f);
  // A controller has no display frequency. The call returns a float even then, so the error code
  // is what tells a refusal from a value.
  vr.system->GetFloatTrackedDeviceProperty(1, vr::Prop_DisplayFrequency_Float, &e);
  EXPECT_EQ(e, vr::TrackedProp_UnknownProperty);
  // Starts below zero so that a call which leaves it unwritten fails the range check.
  float sinceVsync = -1;
  uint64_t frame = 0;
  ASSERT_TRUE(vr.system->GetTimeSinceLastVsync(&sinceVsync, &frame));
  EXPECT_GE(sinceVsync, 0.f);
  // The time since the last vsync stays below one frame, 11.1 ms at 90 Hz; 0.1 ms is added for
  // rounding.
  EXPECT_LT(sinceVsync, 1 / 90.f + 1e-4f);
  EXPECT_FALSE(vr.overlay->IsDashboardVisible());

  // The controllers by role, with their render models; a string property's size includes the zero.
  uint32_t left = vr.system->GetTrackedDeviceIndexForControllerRole(vr::TrackedControllerRole_LeftHand);
  uint32_t right = vr.system->GetTrackedDeviceIndexForControllerRole(vr::TrackedControllerRole_RightHand);
  EXPECT_EQ(vr.system->GetControllerRoleForTrackedDeviceIndex(right), vr::TrackedControllerRole_RightHand);
  EXPECT_EQ(vr.system->GetTrackedDeviceClass(left), vr::TrackedDeviceClass_Controller);
  char name[256];
  uint32_t n = vr.system->GetStringTrackedDeviceProperty(left, vr::Prop_RenderModelName_String, name, sizeof name, &e);
  EXPECT_EQ(e, vr::TrackedProp_Success);
  EXPECT_STREQ(name, "vrsim_controller_left");
  EXPECT_EQ(n, std::strlen(name) + 1);
  // Four bytes cannot hold the name, yet the call still returns the full size, 21 characters and
  // the zero, so a caller can allocate 22 bytes and ask again.
  char tiny[4];
  EXPECT_EQ(vr.system->GetStringTrackedDeviceProperty(left, vr::Prop_RenderModelName_String, tiny, sizeof tiny, &e), n);
  EXPECT_EQ(e, vr::TrackedProp_BufferTooSmall);

  // The main Steam window: 1920 x 1080 mouse-scale pixels, 0.98 m wide, centred 1.43 m ahead;
  // overlay coordinates have y up from the bottom-left corner.
  vr::VROverlayHandle_t main = 0;
  ASSERT_EQ(vr.overlay->FindOverlay("valve.steam.gamepadui.main", &main), vr::VROverlayError_None);
  vr::HmdVector2_t scale{};
  ASSERT_EQ(vr.overlay->GetOverlayMouseScale(main, &scale), vr::VROverlayError_None);
  EXPECT_EQ(scale.v[0], 1920);
  EXPECT_EQ(scale.v[1], 1080);
  EXPECT_TRUE(vr.overlay->IsOverlayVisible(main));
  // The height follows from the width and the pixel aspect: 0.98 * 1080 / 1920 = 0.551 m, half of
  // it 0.276 m. Around a centre at 1.6 m the edges lie at about 1.324 and 1.876 m.
  float halfH = 0.98f * 1080 / 1920 / 2;
  // Three corners fix the position, both sides and the orientation of the rectangle, so the fourth
  // needs no check.
  expectNear(corner(main, 0, 0), {-0.49f, 1.6f - halfH, -1.43f});
  expectNear(corner(main, 0, 1080), {-0.49f, 1.6f + halfH, -1.43f});
  expectNear(corner(main, 1920, 0), {0.49f, 1.6f - halfH, -1.43f});
}

TEST_F(VrsimWorld, ControlCommandsMoveTheHeadAndTheSteamWindow) {
  start();
  // Position in metres, then yaw, pitch and roll in degrees. The pose is read straight after the
  // command returns, so the command may not report success before the new pose is in force.
  ASSERT_EQ(ctl(sim, {"head", "0.5", "1.7", "0.2", "90", "0", "0"}).exitCode, 0);
  vr::TrackedDevicePose_t pose;
  vr.system->GetDeviceToAbsoluteTrackingPose(vr::TrackingUniverseStanding, 0, &pose, 1);
  Pose head = fromVR(pose.mDeviceToAbsoluteTracking);
  expectNear(head.t, {0.5f, 1.7f, 0.2f});
  expectNear({-head.m[2], -head.m[5], -head.m[8]}, {-1, 0, 0});  // yaw 90: a turn to the left

  const char* key = "valve.steam.gamepadui.keyboard";
  CtlResult r = ctl(sim, {"steam", key, "--size", "1280x400", "--at", "0", "1.0", "-1", "--width", "0.64", "--ypr", "0",
                          "-30", "0"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  vr::VROverlayHandle_t kb = 0;
  ASSERT_EQ(vr.overlay->FindOverlay(key, &kb), vr::VROverlayError_None);
  // Both points lie on the middle column, x = 640 of 1280, so their difference is the window's up
  // direction times its height.
  v3 top = corner(kb, 640, 400), bottom = corner(kb, 640, 0);
  // Pitched down by 30 degrees: the top edge leans away, toward -z.
  float h = 0.64f * 400 / 1280;
  expectNear(top - bottom, {0, h * std::cos(0.5236f), -h * std::sin(0.5236f)});
  // The window turns about its centre, so the middle point stays exactly where --at put it,
  // whatever the pitch.
  expectNear(corner(kb, 640, 200), {0, 1.0f, -1});

  ASSERT_EQ(ctl(sim, {"controller", "left", "--absent"}).exitCode, 0);
  EXPECT_EQ(vr.system->GetTrackedDeviceIndexForControllerRole(vr::TrackedControllerRole_LeftHand),
            vr::k_unTrackedDeviceIndexInvalid);
  // Two numbers are not a full position, and the refusal has to show in the exit code.
  EXPECT_NE(ctl(sim, {"head", "1", "2"}).exitCode, 0);
}

// The stick as the device daemon reads it: the component's rotation as a quaternion (w >= 0),
// c = q.xyz x axis, deflection = c . side / 0.165 and c . forward / 0.165, the click from the pivot's
// travel along the axis.
void readStick(const vr::RenderModel_ComponentState_t& s, v3 pivot, v3 axis, float& x, float& y, bool& click) {
  Pose p = fromVR(s.mTrackingToComponentRenderModel);
  quat q = quatFrom(p);
  // q and -q are the same rotation, but the deflection is computed from q.xyz alone; without a
  // fixed sign of w, x and y could come out negated.
  if (q.w < 0) q = {-q.w, -q.x, -q.y, -q.z};
  v3 a = normalize(axis);
  // Removing the part along the axis leaves the directions, across the stick, that are nearest to
  // the controller's right (+x) and forward (-z).
  v3 side = normalize(v3{1, 0, 0} - a * dot(a, {1, 0, 0}));
  v3 fwd = normalize(v3{0, 0, -1} - a * dot(a, {0, 0, -1}));
  // For a tilt by t, q.xyz has length sin(t / 2), and its cross product with the axis points where
  // the stick leans. Full deflection, 0.165, is thus a tilt of about 19 degrees. A part of q.xyz
  // along the axis, a twist, adds nothing.
  v3 c = cross({q.x, q.y, q.z}, a);
  x = dot(c, side) / 0.165f;
  y = dot(c, fwd) / 0.165f;
  // A tilt about the pivot leaves the pivot in place, so only a press moves it; more than 0.25 mm
  // against the axis counts as a click.
  click = dot(p.apply(pivot) - pivot, a) < -0.00025f;
}

TEST_F(VrsimWorld, ThumbstickComponentCarriesTheStickState) {
  start();
  vr::VRInputValueHandle_t leftHand = 0, rightHand = 0;
  ASSERT_EQ(vr.input->GetInputSourceHandle("/user/hand/left", &leftHand), vr::VRInputError_None);
  ASSERT_EQ(vr.input->GetInputSourceHandle("/user/hand/right", &rightHand), vr::VRInputError_None);
  EXPECT_NE(leftHand, rightHand);
  // Asking again for the same path must give the same handle, so that clients can compare handles.
  vr::VRInputValueHandle_t again = 0;
  vr.input->GetInputSourceHandle("/user/hand/left", &again);
  EXPECT_EQ(again, leftHand);

  struct Case {
    const char* side;
    float x, y;
    bool click;
  };
  // The two hands are nearly but not exactly mirrored, so each has its own pivot and axis. The
  // axes are rounded to three digits and readStick() normalises them.
  const v3 pivotL{0.0218f, -0.0049f, 0.0565f}, axisL{0.168f, 0.797f, -0.581f};
  const v3 pivotR{-0.0218f, -0.0049f, 0.0564f}, axisR{-0.173f, 0.807f, -0.565f};
  for (Case c : {Case{"left", 0, 0, false}, Case{"left", 0, 1, false}, Case{"right", 0.5f, -0.3f, true},
                 Case{"right", -0.7f, 0.7f, false}}) {
    SCOPED_TRACE(std::string(c.side) + " " + std::to_string(c.x) + "," + std::to_string(c.y));
    std::vector<std::string> cmd{"stick", c.side, std::to_string(c.x), std::to_string(c.y)};
    // The simulator keeps its state between cases: the last case follows a clicked one on the same
    // hand without --click, and so also checks that the click is released.
    if (c.click) cmd.push_back("--click");
    ASSERT_EQ(ctl(sim, cmd).exitCode, 0);
    bool left = std::string(c.side) == "left";
    vr::RenderModel_ControllerMode_State_t mode{false};
    vr::RenderModel_ComponentState_t s{};
    ASSERT_TRUE(vr.models->GetComponentStateForDevicePath(left ? "vrsim_controller_left" : "vrsim_controller_right",
                                                         "thumbstick", left ? leftHand : rightHand, &mode, &s));
    float x, y;
    bool click;
    readStick(s, left ? pivotL : pivotR, left ? axisL : axisR, x, y, click);
    EXPECT_NEAR(x, c.x, 1e-3f);
    EXPECT_NEAR(y, c.y, 1e-3f);
    EXPECT_EQ(click, c.click);
  }
  vr::RenderModel_ComponentState_t s{};
  // Refused are a component other than the thumbstick, and below it a model name that belongs to
  // the other hand's handle.
  EXPECT_FALSE(vr.models->GetComponentStateForDevicePath("vrsim_controller_left", "trigger", leftHand, nullptr, &s));
  EXPECT_FALSE(vr.models->GetComponentStateForDevicePath("vrsim_controller_left", "thumbstick", rightHand, nullptr, &s));
}

// A controller that stays connected while tracking loses it, one whose render model has no
// thumbstick, and one whose render model name changes while it runs.
TEST_F(VrsimWorld, ControllerLosesTrackingItsThumbstickOrItsModelName) {
  // Only the left thumbstick is named; what the scene leaves out, such as the right controller,
  // keeps its default.
  start(R"({"controllers": {"left": {"thumbstick": false}}})");
  vr::VRInputValueHandle_t leftHand = 0, rightHand = 0;
  ASSERT_EQ(vr.input->GetInputSourceHandle("/user/hand/left", &leftHand), vr::VRInputError_None);
  ASSERT_EQ(vr.input->GetInputSourceHandle("/user/hand/right", &rightHand), vr::VRInputError_None);
  vr::RenderModel_ComponentState_t s{};
  EXPECT_FALSE(vr.models->GetComponentStateForDevicePath("vrsim_controller_left", "thumbstick", leftHand, nullptr, &s));
  // The query that has just failed must now succeed in the same session, so clients need no
  // restart to see the change.
  ASSERT_EQ(ctl(sim, {"controller", "left", "--thumbstick"}).exitCode, 0);
  EXPECT_TRUE(vr.models->GetComponentStateForDevicePath("vrsim_controller_left", "thumbstick", leftHand, nullptr, &s));
  ASSERT_EQ(ctl(sim, {"controller", "right", "--no-thumbstick"}).exitCode, 0);
  EXPECT_FALSE(vr.models->GetComponentStateForDevicePath("vrsim_controller_right", "thumbstick", rightHand, nullptr, &s));

  ASSERT_EQ(ctl(sim, {"controller", "left", "--render-model", "other_model"}).exitCode, 0);
  char name[256] = {};
  vr.system->GetStringTrackedDeviceProperty(1, vr::Prop_RenderModelName_String, name, sizeof name, nullptr);
  EXPECT_STREQ(name, "other_model");
  // The component goes with the current model name: the old name stops answering, the new one
  // works with the unchanged hand handle.
  EXPECT_FALSE(vr.models->GetComponentStateForDevicePath("vrsim_controller_left", "thumbstick", leftHand, nullptr, &s));
  EXPECT_TRUE(vr.models->GetComponentStateForDevicePath("other_model", "thumbstick", leftHand, nullptr, &s));

  // Untracked: still the left hand and connected, but its pose is not valid, whether the pose comes
  // from the state page or over the socket.
  ASSERT_EQ(ctl(sim, {"controller", "left", "--untracked"}).exitCode, 0);
  EXPECT_EQ(vr.system->GetTrackedDeviceIndexForControllerRole(vr::TrackedControllerRole_LeftHand), 1u);
  EXPECT_TRUE(vr.system->IsTrackedDeviceConnected(1));
  vr::TrackedDevicePose_t poses[3];
  vr.system->GetDeviceToAbsoluteTrackingPose(vr::TrackingUniverseStanding, 0, poses, 3);
  EXPECT_FALSE(poses[1].bPoseIsValid);
  EXPECT_TRUE(poses[1].bDeviceIsConnected);
  EXPECT_EQ(poses[1].eTrackingResult, vr::TrackingResult_Running_OutOfRange);
  EXPECT_TRUE(poses[2].bPoseIsValid);
  // The simulator keeps running, so the left controller is still untracked for the new client. The
  // variable is set only around the initialisation, and the clients of later tests in this process
  // do not inherit it.
  vr::VR_Shutdown();
  setenv("VRSIM_STATE_PAGE", "0", 1);
  ASSERT_EQ(initOverlayApp(vr), vr::VRInitError_None);
  unsetenv("VRSIM_STATE_PAGE");
  vr.system->GetDeviceToAbsoluteTrackingPose(vr::TrackingUniverseStanding, 0, poses, 3);
  EXPECT_FALSE(poses[1].bPoseIsValid);
  EXPECT_TRUE(poses[1].bDeviceIsConnected);
  EXPECT_EQ(poses[1].eTrackingResult, vr::TrackingResult_Running_OutOfRange);
  ASSERT_EQ(ctl(sim, {"controller", "left", "--tracked"}).exitCode, 0);
  vr.system->GetDeviceToAbsoluteTrackingPose(vr::TrackingUniverseStanding, 0, poses, 3);
  EXPECT_TRUE(poses[1].bPoseIsValid);
  EXPECT_NE(ctl(sim, {"controller", "left", "--render-model"}).exitCode, 0);
}

TEST_F(VrsimWorld, SceneFileSetsEyesDisplayDashboardAndAnAnimatedHead) {
  // 100 m in 1000 s gives the head 0.1 m/s on a path far longer than the test. The eyes are
  // unequal on purpose of the check: a swapped or mirrored offset would not match.
  start(R"({
    "head": {"path": [{"t": 0, "position": [0, 1.6, 0]}, {"t": 1000, "position": [100, 1.6, 0]}], "loop": false},
    "eyes": {"left": [-0.07, 0, 0], "right": [0.03, 0.01, 0]},
    "display": {"hz": 120, "vsyncToPhotons": "fast"},
    "dashboard": true,
    "controllers": {"right": {"present": false}, "left": {"renderModel": "custom_left"}},
    "steam": {"valve.steam.gamepadui.bar": {"size": [1920, 200], "at": [0, 1.1, -1.4]}}
  })");
  expectNear(fromVR(vr.system->GetEyeToHeadTransform(vr::Eye_Left)).t, {-0.07f, 0, 0});
  expectNear(fromVR(vr.system->GetEyeToHeadTransform(vr::Eye_Right)).t, {0.03f, 0.01f, 0});
  EXPECT_EQ(vr.system->GetFloatTrackedDeviceProperty(0, vr::Prop_DisplayFrequency_Float), 120.f);
  EXPECT_NEAR(vr.system->GetFloatTrackedDeviceProperty(0, vr::Prop_SecondsFromVsyncToPhotons_Float), 0.011f, 1e-6f);
  EXPECT_TRUE(vr.overlay->IsDashboardVisible());
  EXPECT_EQ(vr.system->GetTrackedDeviceIndexForControllerRole(vr::TrackedControllerRole_RightHand),
            vr::k_unTrackedDeviceIndexInvalid);
  char name[64];
  vr.system->GetStringTrackedDeviceProperty(1, vr::Prop_RenderModelName_String, name, sizeof name);
  EXPECT_STREQ(name, "custom_left");
  vr::VROverlayHandle_t h = 0;
  // A "steam" section replaces the default windows instead of adding to them, so the main window
  // is gone and only the bar is found.
  EXPECT_EQ(vr.overlay->FindOverlay("valve.steam.gamepadui.main", &h), vr::VROverlayError_UnknownOverlay);
  EXPECT_EQ(vr.overlay->FindOverlay("valve.steam.gamepadui.bar", &h), vr::VROverlayError_None);

  // The head moves at 0.1 m/s along +x; a prediction 1 s ahead sees it 0.1 m further.
  vr::TrackedDevicePose_t now, ahead;
  vr.system->GetDeviceToAbsoluteTrackingPose(vr::TrackingUniverseStanding, 0, &now, 1);
  vr.system->GetDeviceToAbsoluteTrackingPose(vr::TrackingUniverseStanding, 1, &ahead, 1);
  // The two poses are read one after the other, so the difference also holds the distance moved
  // between the calls; the 0.005 m tolerance allows 50 ms for that at 0.1 m/s.
  float dx = ahead.mDeviceToAbsoluteTracking.m[0][3] - now.mDeviceToAbsoluteTracking.m[0][3];
  EXPECT_NEAR(dx, 0.1f, 0.005f);
  EXPECT_NEAR(now.vVelocity.v[0], 0.1f, 1e-3f);
}

// A scene that cannot be used ends the start with exit code 1 and one line naming the scene and
// why, not with a crash or another failure; a good start follows on the same machine.
TEST_F(VrsimWorld, RefusedSceneStopsTheStart) {
  std::string dir = makeScratchDir();
  std::ofstream(dir + "/bad.json") << "[1, 2]";
  struct {
    std::string scene;
    std::string line;
  } cases[] = {
      {dir + "/bad.json", "vrsim: scene " + dir + "/bad.json refused: a scene is one JSON object"},
      {dir + "/missing.json", "vrsim: cannot read scene " + dir + "/missing.json: No such file or directory"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.scene);
    // A separate instance takes the failed start, so the fixture's own `sim` is still unused for
    // the good start at the end.
    Vrsim bad;
    EXPECT_FALSE(startVrsim(bad, dir, c.scene));
    // The exit status means something only once the process has ended, hence the wait of up to 5 s
    // before it is compared.
    ASSERT_TRUE(bad.proc.waitExit(5000)) << bad.proc.transcript();
    EXPECT_EQ(bad.proc.status, 1) << bad.proc.transcript();
    // Comparing the whole vector also fails on additional error lines.
    EXPECT_EQ(bad.proc.err, std::vector<std::string>{c.line}) << bad.proc.transcript();
    stopVrsim(bad);
  }
  start();
}

}  // namespace
