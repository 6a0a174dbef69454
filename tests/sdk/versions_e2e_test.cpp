// The interface versions an OpenVR application built against the SDK (or, built once per release,
// against an older release's header) can ask vrsim's runtime module for: every version that header
// or ours names is either served with that header's method table, or refused (InterfaceNotFound)
// with one line in vrsim's log. Each served
// table is proven slot by slot: every method is called (zero and null arguments), and a method the
// runtime does not simulate must log exactly its own name, so a table of another layout shows.
#include <openvr.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>

#include "sdk_calls.h"
#include "sdk_session.h"

namespace {

// Every interface version string a header names ("IVRSystem_023", ...).
std::set<std::string> versionsNamedIn(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  std::set<std::string> found;
  std::string s = text.str();
  std::regex version("\"(IVR[A-Za-z]+_[0-9]{3})\"");
  for (auto it = std::sregex_iterator(s.begin(), s.end(), version); it != std::sregex_iterator(); ++it)
    found.insert((*it)[1]);
  return found;
}

}  // namespace

class SdkVersions : public SdkSession {
 protected:
  size_t seen = 0;  // vrsim's log lines already looked at

  // vrsim's log lines since the last look (each note is written before its call returns).
  std::vector<std::string> newLogLines() {
    vrsim->pump(2);
    std::vector<std::string> lines(vrsim->out.begin() + static_cast<long>(seen), vrsim->out.end());
    seen = vrsim->out.size();
    return lines;
  }

  void SetUp() override {
    SdkSession::SetUp();
    newLogLines();
  }
};

TEST_F(SdkVersions, EveryNamedVersionIsServedWithItsTableOrRefusedWithOneLogLine) {
  std::set<std::string> named = versionsNamedIn(OPENVR_SDK_HEADER);
  std::set<std::string> ours = versionsNamedIn(std::string(TZO_SOURCE_DIR) + "/platform/openvr/openvr.h");
  ASSERT_GE(named.size(), 20u) << "the SDK header's versions were not found";
  ASSERT_GE(ours.size(), 5u);
#ifndef OPENVR_OLDER_RELEASE
  // (Against an older release's header, our header's versions, newer ones, are not this table's.)
  named.insert(ours.begin(), ours.end());
#endif
  std::set<std::string> served;
  for (const InterfaceCalls& i : interfaceCalls()) served.insert(i.version);

  for (const std::string& v : named) {
    SCOPED_TRACE(v);
    vr::EVRInitError e = vr::VRInitError_None;
    void* object = vr::VR_GetGenericInterface(v.c_str(), &e);
    bool valid = vr::VR_IsInterfaceVersionValid(v.c_str());
    void* again = vr::VR_GetGenericInterface(v.c_str(), &e);
    std::vector<std::string> log = newLogLines();
    size_t refusals = 0;
    for (const std::string& l : log) refusals += l.find("interface version " + v + " is not served") != std::string::npos;
    if (served.count(v)) {
      EXPECT_NE(object, nullptr);
      EXPECT_EQ(object, again);
      EXPECT_TRUE(valid);
      EXPECT_EQ(e, vr::VRInitError_None);
      EXPECT_EQ(refusals, 0u);
    } else {
      EXPECT_EQ(object, nullptr);
      EXPECT_EQ(again, nullptr);
      EXPECT_FALSE(valid);
      EXPECT_EQ(e, vr::VRInitError_Init_InterfaceNotFound);
      EXPECT_EQ(refusals, 1u) << "one line per refused version, however often it is asked for";
    }
  }
#ifndef OPENVR_OLDER_RELEASE
  // Our header's own versions of the interfaces the SDK header names otherwise are among the refused.
  EXPECT_EQ(served.count("IVRSystem_026"), 0u);
  EXPECT_EQ(served.count("IVRSystem_023"), 1u);
#endif
}

TEST_F(SdkVersions, EveryMethodOfEveryServedTableAnswersAsItself) {
  size_t simulated = 0, notSimulated = 0;
  for (const InterfaceCalls& i : interfaceCalls()) {
    vr::EVRInitError e = vr::VRInitError_None;
    void* object = vr::VR_GetGenericInterface(i.version, &e);
    ASSERT_NE(object, nullptr) << i.version;
    for (const MethodCall& m : i.methods) {
      SCOPED_TRACE(m.name);
      m.call(object);
      std::vector<std::string> log = newLogLines();
      std::string own = std::string(m.name) + " is not simulated";
      bool said = false;
      for (const std::string& l : log) {
        if (l.find(" is not simulated") == std::string::npos) continue;
        EXPECT_NE(l.find(": " + own), std::string::npos) << "another method answered: " << l;
        said = true;
      }
      (said ? notSimulated : simulated)++;
    }
  }
  // The runtime survived every call, and the connection still answers.
  vr::IVRSystem* system = vr::VRSystem();
  ASSERT_NE(system, nullptr);
  EXPECT_TRUE(system->IsTrackedDeviceConnected(vr::k_unTrackedDeviceIndex_Hmd));
  EXPECT_GE(simulated, 30u);
  EXPECT_GE(notSimulated, 100u);
  // A second call of an unsimulated method on the same connection is not logged again.
  vr::VROverlay()->SetOverlayCurvature(vr::k_ulOverlayHandleInvalid, 0.5f);
  for (const std::string& l : newLogLines()) EXPECT_EQ(l.find("SetOverlayCurvature"), std::string::npos) << l;
}

// A scene application is refused at VR_Init, with the reason in vrsim's log, rather than served
// frames it could only fail to submit.
TEST_F(SdkVersions, ASceneApplicationIsRefusedAtInitWithTheReason) {
  vr::VR_Shutdown();
  vr::EVRInitError e = vr::VRInitError_None;
  EXPECT_EQ(vr::VR_Init(&e, vr::VRApplication_Scene), nullptr);
  EXPECT_EQ(e, vr::VRInitError_Init_InvalidApplicationType);
  bool said = false;
  for (const std::string& l : newLogLines())
    said |= l.find("a scene application (VRApplication_Scene) is refused") != std::string::npos;
  EXPECT_TRUE(said) << "vrsim's log does not say why";
  ASSERT_NE(vr::VR_Init(&e, vr::VRApplication_Overlay), nullptr) << "an overlay application after it is served";
}

// WaitGetPoses, refused to an overlay application, still returns only after the display's next
// vsync, so a render loop that ignores the error is paced rather than spinning; no pose is valid.
TEST_F(SdkVersions, WaitGetPosesIsRefusedAfterTheNextVsync) {
  vr::IVRCompositor* c = vr::VRCompositor();
  vr::IVRSystem* system = vr::VRSystem();
  ASSERT_NE(c, nullptr);
  for (int i = 0; i < 3; i++) {
    float since = 0;
    uint64_t before = 0, after = 0;
    ASSERT_TRUE(system->GetTimeSinceLastVsync(&since, &before));
    vr::TrackedDevicePose_t poses[2];
    std::memset(poses, 0xA5, sizeof poses);
    EXPECT_EQ(c->WaitGetPoses(poses, 2, nullptr, 0), vr::VRCompositorError_IsNotSceneApplication);
    ASSERT_TRUE(system->GetTimeSinceLastVsync(&since, &after));
    EXPECT_GT(after, before) << "returned before the next vsync";
    EXPECT_FALSE(poses[0].bPoseIsValid || poses[1].bPoseIsValid);
  }
}

// What an overlay application asks of the compositor, and the scene submission it is refused.
TEST_F(SdkVersions, CompositorAnswersOverlayQueriesAndRefusesTheScene) {
  vr::IVRCompositor* c = vr::VRCompositor();
  ASSERT_NE(c, nullptr);
  c->SetTrackingSpace(vr::TrackingUniverseSeated);
  EXPECT_EQ(c->GetTrackingSpace(), vr::TrackingUniverseSeated);
  c->SetTrackingSpace(vr::TrackingUniverseStanding);
  EXPECT_EQ(c->GetTrackingSpace(), vr::TrackingUniverseStanding);
  EXPECT_FALSE(c->IsFullscreen());
  EXPECT_FALSE(c->CanRenderScene());
  EXPECT_EQ(c->GetCurrentSceneFocusProcess(), 0u);
  char ext[8] = "x";
  EXPECT_EQ(c->GetVulkanInstanceExtensionsRequired(ext, sizeof ext), 1u);
  EXPECT_STREQ(ext, "");
  EXPECT_TRUE(newLogLines().empty()) << "a query the compositor answers logged a line";

  vr::Texture_t t{nullptr, vr::TextureType_OpenGL, vr::ColorSpace_Auto};
  EXPECT_EQ(c->Submit(vr::Eye_Left, &t), vr::VRCompositorError_IsNotSceneApplication);
  EXPECT_EQ(c->Submit(vr::Eye_Right, &t), vr::VRCompositorError_IsNotSceneApplication);
  std::vector<std::string> log = newLogLines();
  ASSERT_EQ(log.size(), 1u) << "one line for the refused submission";
  EXPECT_NE(log[0].find("IVRCompositor::Submit refused"), std::string::npos) << log[0];
}

// A method that is not simulated zeroes what it would have written, exactly as far as the caller's
// sizes say, and leaves alone what the caller hands in: an application that ignores the error
// reads zeros, never what its memory held before.
TEST_F(SdkVersions, MethodsNotSimulatedZeroTheirOutputsAndNothingElse) {
  constexpr unsigned char kFill = 0xA5;
  struct Region {
    void* at;
    size_t bytes;
    bool zeroed;  // else kept as filled
  };
  struct Case {
    const char* method;
    std::function<void()> call;
    std::vector<Region> regions;
  };
  uint32_t width, height;
  vr::ETrackingUniverseOrigin origin;
  vr::HmdMatrix34_t transform;
  unsigned char stats[sizeof(vr::Compositor_CumulativeStats) + 8];
  unsigned char state[sizeof(vr::VRControllerState_t) + 8];
  vr::TrackedDevicePose_t render[3], game[3];
  char name[8];
  vr::VRActiveActionSet_t sets[1];
  std::vector<Case> cases = {
      {"IVRSystem::GetRecommendedRenderTargetSize", [&] { vr::VRSystem()->GetRecommendedRenderTargetSize(&width, &height); },
       {{&width, sizeof width, true}, {&height, sizeof height, true}}},
      {"IVROverlay::GetOverlayTransformAbsolute", [&] { vr::VROverlay()->GetOverlayTransformAbsolute(1, &origin, &transform); },
       {{&origin, sizeof origin, true}, {&transform, sizeof transform, true}}},
      // A structure sized in bytes by the caller.
      {"IVRCompositor::GetCumulativeStats",
       [&] { vr::VRCompositor()->GetCumulativeStats(reinterpret_cast<vr::Compositor_CumulativeStats*>(stats),
                                                    sizeof(vr::Compositor_CumulativeStats)); },
       {{stats, sizeof(vr::Compositor_CumulativeStats), true}, {stats + sizeof(vr::Compositor_CumulativeStats), 8, false}}},
      {"IVRSystem::GetControllerState",
       [&] { vr::VRSystem()->GetControllerState(1, reinterpret_cast<vr::VRControllerState_t*>(state),
                                                sizeof(vr::VRControllerState_t)); },
       {{state, sizeof(vr::VRControllerState_t), true}, {state + sizeof(vr::VRControllerState_t), 8, false}}},
      // Arrays counted in elements, characters among them.
      {"IVRCompositor::GetLastPoses", [&] { vr::VRCompositor()->GetLastPoses(render, 2, game, 1); },
       {{render, 2 * sizeof render[0], true}, {&render[2], sizeof render[0], false},
        {game, sizeof game[0], true}, {&game[1], 2 * sizeof game[0], false}}},
      {"IVRRenderModels::GetRenderModelName", [&] { vr::VRRenderModels()->GetRenderModelName(0, name, 5); },
       {{name, 5, true}, {name + 5, 3, false}}},
      // What the caller hands in by a pointer to writable memory.
      {"IVRInput::ShowBindingsForActionSet",
       [&] { vr::VRInput()->ShowBindingsForActionSet(sets, sizeof sets[0], 1, vr::k_ulInvalidInputValueHandle); },
       {{sets, sizeof sets, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    for (const Region& r : c.regions) std::memset(r.at, kFill, r.bytes);
    c.call();
    bool logged = false;
    for (const std::string& l : newLogLines())
      logged |= l.find(std::string(c.method) + " is not simulated") != std::string::npos;
    EXPECT_TRUE(logged) << "the case needs a method that is not simulated";
    for (const Region& r : c.regions) {
      const auto* b = static_cast<const unsigned char*>(r.at);
      size_t wrong = 0;
      for (size_t i = 0; i < r.bytes; i++) wrong += b[i] != (r.zeroed ? 0 : kFill);
      EXPECT_EQ(wrong, 0u) << (r.zeroed ? "an output was left as it was" : "memory beyond the outputs was written")
                           << " (" << r.bytes << " bytes at offset " << (b - static_cast<const unsigned char*>(c.regions[0].at))
                           << ")";
    }
  }
}
