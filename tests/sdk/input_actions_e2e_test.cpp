// Input actions through the SDK's header and library, this process the application: the action
// manifest vrsim reads (and the ones it refuses, with the error and one line why), handles, and
// the digital, analog and pose data of actions bound to vrsim's controllers, with their origins.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "sdk_session.h"

namespace {

// Actions of two sets: "/actions/app" on the right thumbstick (its button on the left one's too)
// and the left hand's pose, and
// "/actions/menu" on the left thumbstick's click, bound for vrsim's own controllers.
const char* kManifest = R"({
  "default_bindings": [{"controller_type": "vrsim_controller", "binding_url": "bindings.json"}],
  "actions": [
    {"name": "/actions/app/in/scroll", "type": "vector2"},
    {"name": "/actions/app/in/select", "type": "boolean"},
    {"name": "/actions/app/in/touched", "type": "boolean"},
    {"name": "/actions/app/in/hand", "type": "pose"},
    {"name": "/actions/app/out/buzz", "type": "vibration"},
    {"name": "/actions/menu/in/back", "type": "boolean"}
  ]
})";
const char* kBindings = R"({"bindings": {
  "/actions/app": {
    "sources": [{"path": "/user/hand/right/input/thumbstick", "mode": "joystick",
                 "inputs": {"position": {"output": "/actions/app/in/scroll"},
                            "click": {"output": "/actions/app/in/select"},
                            "touch": {"output": "/actions/app/in/touched"}}},
                {"path": "/user/hand/left/input/thumbstick", "mode": "button",
                 "inputs": {"click": {"output": "/actions/app/in/select"}}}],
    "poses": [{"output": "/actions/app/in/hand", "path": "/user/hand/left/pose/raw"}],
    "haptics": [{"output": "/actions/app/out/buzz", "path": "/user/hand/right/output/haptic"}]},
  "/actions/menu": {
    "sources": [{"path": "/user/hand/left/input/joystick", "mode": "button",
                 "inputs": {"click": {"output": "/actions/menu/in/back"}}}]}
}})";

}  // namespace

class SdkInputActions : public SdkSession {
 protected:
  std::string write(const std::string& name, const std::string& text) {
    std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  uint64_t handle(const char* name) {
    uint64_t h = 0;
    EXPECT_EQ(input->GetActionHandle(name, &h), vr::VRInputError_None) << name;
    return h;
  }
  uint64_t setHandle(const char* name) {
    uint64_t h = 0;
    EXPECT_EQ(input->GetActionSetHandle(name, &h), vr::VRInputError_None) << name;
    return h;
  }
  uint64_t source(const char* path) {
    uint64_t h = 0;
    EXPECT_EQ(input->GetInputSourceHandle(path, &h), vr::VRInputError_None) << path;
    return h;
  }

  void loadManifest() {
    write("bindings.json", kBindings);
    ASSERT_EQ(input->SetActionManifestPath(write("actions.json", kManifest).c_str()), vr::VRInputError_None);
  }

  vr::EVRInputError update(const std::vector<vr::VRActiveActionSet_t>& sets) {
    return input->UpdateActionState(const_cast<vr::VRActiveActionSet_t*>(sets.data()), sizeof(vr::VRActiveActionSet_t),
                                    uint32_t(sets.size()));
  }
  vr::VRActiveActionSet_t active(const char* set, uint64_t restrictTo = 0, const char* secondary = nullptr) {
    vr::VRActiveActionSet_t s = {};
    s.ulActionSet = setHandle(set);
    s.ulRestrictedToDevice = restrictTo;
    s.ulSecondaryActionSet = secondary ? setHandle(secondary) : 0;
    return s;
  }
  vr::InputAnalogActionData_t analog(const char* action, uint64_t device = 0) {
    vr::InputAnalogActionData_t d;
    std::memset(&d, 0xA5, sizeof d);
    EXPECT_EQ(input->GetAnalogActionData(handle(action), &d, sizeof d, device), vr::VRInputError_None) << action;
    return d;
  }
  vr::InputDigitalActionData_t digital(const char* action) {
    vr::InputDigitalActionData_t d;
    std::memset(&d, 0xA5, sizeof d);
    EXPECT_EQ(input->GetDigitalActionData(handle(action), &d, sizeof d, 0), vr::VRInputError_None) << action;
    return d;
  }
};

// Each manifest vrsim cannot use is refused with InvalidParam and one line in its log saying why,
// and leaves the application free to set a good one; that one then stays: another path is a
// mismatch, the same one is accepted again.
TEST_F(SdkInputActions, BadManifestsAreRefusedWithTheReasonAndAGoodOneStays) {
  write("bindings.json", kBindings);
  std::string good = write("actions.json", kManifest);
  std::string fifo = dir + "/fifo.json";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(mkdir((dir + "/real").c_str(), 0700), 0);
  write("real/actions.json", kManifest);
  // Links: one of this user's is followed; one another user owns is not, as the last component
  // or as a directory on the way.
  ASSERT_EQ(symlink(good.c_str(), (dir + "/mine.json").c_str()), 0);
  ASSERT_EQ(symlink(good.c_str(), (dir + "/theirs.json").c_str()), 0);
  ASSERT_EQ(symlink((dir + "/real").c_str(), (dir + "/their-dir").c_str()), 0);
  bool foreignLinks = lchown((dir + "/theirs.json").c_str(), 4321, 4321) == 0 &&
                      lchown((dir + "/their-dir").c_str(), 4321, 4321) == 0;
  struct Case {
    std::string path;
    const char* why;  // in vrsim's log line
  };
  std::vector<Case> cases = {
      {dir + "/none.json", "No such file or directory"},
      {write("broken.json", "{\"actions\": ["), "JSON error"},
      {write("no-actions.json", R"({"action_sets": [{"name": "/actions/app"}]})"), "an \"actions\" list"},
      {write("bad-name.json", R"({"actions": [{"name": "/actions/app/scroll", "type": "vector2"}]})"),
       "is not named /actions/SET/in/NAME"},
      {write("bad-type.json", R"({"actions": [{"name": "/actions/app/in/x", "type": "float"}]})"), "has no known type"},
      {write("twice.json", R"({"actions": [{"name": "/actions/app/in/X", "type": "boolean"},
                                            {"name": "/actions/app/in/x", "type": "vector1"}]})"),
       "is declared twice"},
      {fifo, "is a FIFO, not a regular file"},
      {write("huge.json", "{\"actions\": []}" + std::string(1 << 20, ' ')), "is larger than 1048576 bytes"},
      {dir, "is a directory, not a regular file"},
  };
  if (foreignLinks) {
    cases.push_back({dir + "/theirs.json", "theirs.json is a link owned by uid 4321"});
    cases.push_back({dir + "/their-dir/actions.json", "their-dir is a link owned by uid 4321"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(input->SetActionManifestPath(c.path.c_str()), vr::VRInputError_InvalidParam);
    vrsim->pump(50);
    EXPECT_GE(vrsim->findLine("action manifest " + c.path + ": "), 0) << vrsim->transcript();
    EXPECT_GE(vrsim->findLine(c.why), 0) << vrsim->transcript();
    // Nothing was loaded: its sets name nothing yet.
    EXPECT_EQ(update({active("/actions/app")}), vr::VRInputError_InvalidHandle);
  }
  if (!foreignLinks) std::printf("links of another user not tried: lchown is not permitted here\n");
  EXPECT_EQ(input->SetActionManifestPath(nullptr), vr::VRInputError_InvalidParam);

  std::string viaLink = dir + "/mine.json";
  ASSERT_EQ(input->SetActionManifestPath(viaLink.c_str()), vr::VRInputError_None);
  EXPECT_EQ(update({active("/actions/app")}), vr::VRInputError_None);
  EXPECT_EQ(input->SetActionManifestPath(viaLink.c_str()), vr::VRInputError_None);
  EXPECT_EQ(input->SetActionManifestPath(good.c_str()), vr::VRInputError_MismatchedActionManifest);
}

// A relative path is the application's own, from its working directory.
TEST_F(SdkInputActions, ARelativeManifestPathIsReadFromTheWorkingDirectory) {
  write("bindings.json", kBindings);
  write("actions.json", kManifest);
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  vr::EVRInputError e = input->SetActionManifestPath("actions.json");
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_EQ(e, vr::VRInputError_None);
}

// The right thumbstick's deflection, click and touch as the actions bound to it: values, deltas
// since the previous update, whether the button changed, and where the value came from.
TEST_F(SdkInputActions, ThumbstickActionsFollowTheStickBetweenUpdates) {
  loadManifest();
  EXPECT_EQ(handle("/actions/APP/in/Scroll"), handle("/actions/app/in/scroll")) << "names are compared without case";
  EXPECT_NE(setHandle("/actions/app"), handle("/actions/app/in/scroll"));
  ctlOk({"stick", "right", "0.5", "-0.25", "--click"});
  ASSERT_EQ(update({active("/actions/app")}), vr::VRInputError_None);
  vr::InputAnalogActionData_t a = analog("/actions/app/in/scroll");
  EXPECT_TRUE(a.bActive);
  EXPECT_FLOAT_EQ(a.x, 0.5f);
  EXPECT_FLOAT_EQ(a.y, -0.25f);
  EXPECT_FLOAT_EQ(a.z, 0);
  EXPECT_FLOAT_EQ(a.deltaX, 0.5f);
  EXPECT_FLOAT_EQ(a.deltaY, -0.25f);
  EXPECT_LE(a.fUpdateTime, 0);
  EXPECT_EQ(a.activeOrigin, source("/user/hand/right/input/thumbstick"));
  vr::InputDigitalActionData_t d = digital("/actions/app/in/select");
  EXPECT_TRUE(d.bActive);
  EXPECT_TRUE(d.bState);
  EXPECT_TRUE(d.bChanged);
  EXPECT_TRUE(digital("/actions/app/in/touched").bState);

  // Until the next update the data stay as they were; after it, nothing changed.
  ctlOk({"stick", "right", "0.75", "-0.25"});
  EXPECT_FLOAT_EQ(analog("/actions/app/in/scroll").x, 0.5f);
  ASSERT_EQ(update({active("/actions/app")}), vr::VRInputError_None);
  a = analog("/actions/app/in/scroll");
  EXPECT_FLOAT_EQ(a.x, 0.75f);
  EXPECT_FLOAT_EQ(a.deltaX, 0.25f);
  EXPECT_FLOAT_EQ(a.deltaY, 0);
  d = digital("/actions/app/in/select");
  EXPECT_FALSE(d.bState);
  EXPECT_TRUE(d.bChanged);
  ASSERT_EQ(update({active("/actions/app")}), vr::VRInputError_None);
  EXPECT_FALSE(digital("/actions/app/in/select").bChanged);
  EXPECT_FLOAT_EQ(analog("/actions/app/in/scroll").deltaX, 0);
  EXPECT_TRUE(digital("/actions/app/in/touched").bState) << "a deflected stick is touched";

  // A button bound on both hands is pressed when either is, and says which.
  ctlOk({"stick", "left", "0", "0", "--click"});
  ASSERT_EQ(update({active("/actions/app")}), vr::VRInputError_None);
  d = digital("/actions/app/in/select");
  EXPECT_TRUE(d.bState);
  EXPECT_EQ(d.activeOrigin, source("/user/hand/left/input/thumbstick"));

  // Data of the right hand only, or the left's (it has no binding of the action).
  EXPECT_TRUE(analog("/actions/app/in/scroll", source("/user/hand/right")).bActive);
  vr::InputAnalogActionData_t left = analog("/actions/app/in/scroll", source("/user/hand/left"));
  EXPECT_FALSE(left.bActive);
  EXPECT_EQ(left.x, 0) << "inactive data are zeroed, not left as they were";

  // A new connection has read no actions yet: the old reading is not answered from.
  vr::VR_Shutdown();
  vr::EVRInitError initError = vr::VRInitError_None;
  ASSERT_NE(vr::VR_Init(&initError, vr::VRApplication_Overlay), nullptr);
  input = vr::VRInput();
  vr::InputAnalogActionData_t after;
  EXPECT_EQ(input->GetAnalogActionData(handle("/actions/app/in/scroll"), &after, sizeof after, 0),
            vr::VRInputError_InvalidHandle);
  loadManifest();
  ASSERT_EQ(update({active("/actions/app")}), vr::VRInputError_None);
  EXPECT_FLOAT_EQ(analog("/actions/app/in/scroll").deltaX, 0.75f) << "the new connection's first reading";

  // A stick its render model lacks reads as an inactive action.
  ctlOk({"controller", "right", "--no-thumbstick"});
  ASSERT_EQ(update({active("/actions/app")}), vr::VRInputError_None);
  EXPECT_FALSE(analog("/actions/app/in/scroll").bActive);
}

// Only actions of the sets made active read their inputs, on the devices each set is restricted to
// (the secondary set on the others).
TEST_F(SdkInputActions, ActionSetsAreActiveWhereTheUpdateSays) {
  loadManifest();
  ctlOk({"stick", "right", "0.5", "0", "--click"});
  ctlOk({"stick", "left", "0", "0", "--click"});
  struct Case {
    const char* what;
    std::vector<vr::VRActiveActionSet_t> sets;
    bool app, menu;  // whether /actions/app/in/scroll (right hand) and /actions/menu/in/back (left) read
  };
  uint64_t left = source("/user/hand/left"), right = source("/user/hand/right");
  std::vector<Case> cases = {
      {"app everywhere", {active("/actions/app")}, true, false},
      {"both everywhere", {active("/actions/app"), active("/actions/menu")}, true, true},
      {"app on the right only", {active("/actions/app", right)}, true, false},
      {"app on the left, menu elsewhere", {active("/actions/app", left, "/actions/menu")}, false, false},
      {"menu on the left, app elsewhere", {active("/actions/menu", left, "/actions/app")}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(update(c.sets), vr::VRInputError_None);
    EXPECT_EQ(analog("/actions/app/in/scroll").bActive, c.app);
    vr::InputDigitalActionData_t back = digital("/actions/menu/in/back");
    EXPECT_EQ(back.bActive, c.menu);
    EXPECT_EQ(back.bState, c.menu);
  }
}

// The errors an application meets, each for its own mistake.
TEST_F(SdkInputActions, MisusedCallsGetTheirErrors) {
  loadManifest();
  vr::VRActiveActionSet_t set = active("/actions/app");
  EXPECT_EQ(input->UpdateActionState(&set, sizeof set, 0), vr::VRInputError_NoActiveActionSet);
  EXPECT_EQ(input->UpdateActionState(&set, sizeof set - 4, 1), vr::VRInputError_InvalidParam);
  EXPECT_EQ(update({active("/actions/undeclared")}), vr::VRInputError_InvalidHandle);
  EXPECT_EQ(update({active("/actions/app", source("/user/head"))}), vr::VRInputError_InvalidDevice);
  ASSERT_EQ(update({set}), vr::VRInputError_None);
  vr::InputDigitalActionData_t d;
  vr::InputAnalogActionData_t a;
  vr::InputPoseActionData_t p;
  EXPECT_EQ(input->GetDigitalActionData(handle("/actions/app/in/scroll"), &d, sizeof d, 0), vr::VRInputError_WrongType);
  EXPECT_EQ(input->GetAnalogActionData(handle("/actions/app/in/select"), &a, sizeof a, 0), vr::VRInputError_WrongType);
  EXPECT_EQ(input->GetPoseActionDataRelativeToNow(handle("/actions/app/in/scroll"), vr::TrackingUniverseStanding, 0, &p,
                                                  sizeof p, 0),
            vr::VRInputError_WrongType);
  EXPECT_EQ(input->GetAnalogActionData(handle("/actions/app/in/undeclared"), &a, sizeof a, 0),
            vr::VRInputError_InvalidHandle);
  EXPECT_EQ(input->GetAnalogActionData(handle("/actions/app/in/scroll"), &a, sizeof a - 4, 0),
            vr::VRInputError_InvalidParam);
  EXPECT_EQ(input->TriggerHapticVibrationAction(handle("/actions/app/out/buzz"), 0, 0.1f, 100, 0.5f, 0),
            vr::VRInputError_None);
  EXPECT_EQ(input->TriggerHapticVibrationAction(handle("/actions/app/in/select"), 0, 0.1f, 100, 0.5f, 0),
            vr::VRInputError_WrongType);
}

// A pose action is its hand's tracked pose, as the system reports it at the same moment.
TEST_F(SdkInputActions, APoseActionIsItsHandsPose) {
  loadManifest();
  ctlOk({"controller", "left", "0.1", "1.2", "-0.3", "30", "0", "0"});
  ASSERT_EQ(update({active("/actions/app")}), vr::VRInputError_None);
  vr::InputPoseActionData_t p;
  ASSERT_EQ(input->GetPoseActionDataRelativeToNow(handle("/actions/app/in/hand"), vr::TrackingUniverseStanding, 0, &p,
                                                  sizeof p, 0),
            vr::VRInputError_None);
  vr::TrackedDevicePose_t poses[2];
  vr::VRSystem()->GetDeviceToAbsoluteTrackingPose(vr::TrackingUniverseStanding, 0, poses, 2);
  EXPECT_TRUE(p.bActive);
  EXPECT_TRUE(p.pose.bPoseIsValid);
  EXPECT_EQ(p.activeOrigin, source("/user/hand/left/pose/raw"));
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 4; c++)
      EXPECT_FLOAT_EQ(p.pose.mDeviceToAbsoluteTracking.m[r][c], poses[1].mDeviceToAbsoluteTracking.m[r][c]) << r << c;
  EXPECT_NEAR(p.pose.mDeviceToAbsoluteTracking.m[0][3], 0.1f, 1e-6);

  ctlOk({"controller", "left", "--absent"});
  ASSERT_EQ(update({active("/actions/app")}), vr::VRInputError_None);
  ASSERT_EQ(input->GetPoseActionDataForNextFrame(handle("/actions/app/in/hand"), vr::TrackingUniverseStanding, &p,
                                                 sizeof p, 0),
            vr::VRInputError_None);
  EXPECT_FALSE(p.bActive);
  EXPECT_FALSE(p.pose.bPoseIsValid);
}

// Where an action is bound, as an application shows it to the wearer: the origins, each origin's
// device and component, and its name in the parts asked for.
TEST_F(SdkInputActions, OriginsNameTheInputsAnActionIsBoundTo) {
  loadManifest();
  vr::VRInputValueHandle_t origins[3];
  std::memset(origins, 0xA5, sizeof origins);
  ASSERT_EQ(input->GetActionOrigins(setHandle("/actions/app"), handle("/actions/app/in/scroll"), origins, 3),
            vr::VRInputError_None);
  uint64_t stick = source("/user/hand/right/input/thumbstick");
  EXPECT_EQ(origins[0], stick);
  EXPECT_EQ(origins[1], 0u);
  EXPECT_EQ(origins[2], 0u);
  EXPECT_EQ(input->GetActionOrigins(setHandle("/actions/menu"), handle("/actions/app/in/scroll"), origins, 3),
            vr::VRInputError_None);
  EXPECT_EQ(origins[0], 0u) << "the action is no action of that set";

  vr::InputOriginInfo_t info;
  ASSERT_EQ(input->GetOriginTrackedDeviceInfo(stick, &info, sizeof info), vr::VRInputError_None);
  EXPECT_EQ(info.devicePath, source("/user/hand/right"));
  EXPECT_EQ(info.trackedDeviceIndex, vr::VRSystem()->GetTrackedDeviceIndexForControllerRole(vr::TrackedControllerRole_RightHand));
  EXPECT_STREQ(info.rchRenderModelComponentName, "thumbstick");
  EXPECT_EQ(input->GetOriginTrackedDeviceInfo(source("/user/head"), &info, sizeof info), vr::VRInputError_InvalidHandle);

  struct Case {
    uint32_t parts;
    const char* name;
  };
  for (Case c : {Case{vr::VRInputString_All, "Right Hand vrsim Controller Thumbstick"},
                 Case{vr::VRInputString_Hand, "Right Hand"},
                 Case{vr::VRInputString_Hand | vr::VRInputString_InputSource, "Right Hand Thumbstick"}}) {
    char name[64];
    ASSERT_EQ(input->GetOriginLocalizedName(stick, name, sizeof name, int32_t(c.parts)), vr::VRInputError_None);
    EXPECT_STREQ(name, c.name);
  }
  char small[8];
  EXPECT_EQ(input->GetOriginLocalizedName(stick, small, sizeof small, vr::VRInputString_All),
            vr::VRInputError_BufferTooSmall);
}
