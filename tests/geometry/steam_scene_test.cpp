// Steam surface geometry and feed masks against vrsim serving the whole gamepad interface
// (sim/vrsim/scenes/gamepadui.json): the daemon state lives in this process and talks to vrsim
// through the client library, with the clock in the test's hands, so the lookup cadence and a
// recreated overlay are followed exactly.
#include <cstdlib>
#include <functional>

#include "e2e.h"
#include "fixture.h"

namespace {

std::string scenePath() { return std::string(TZO_SOURCE_DIR) + "/sim/vrsim/scenes/gamepadui.json"; }

struct Panel {
  const char* key;
  const char* name;
  int w, h;   // the scene's size in pixels
  v3 centre;  // where the scene puts it
  const char* label;
};

// The scene's panels; the keyboard's pixels are larger than the main window's (0.75 m across
// 1280 px against 0.98 m across 1920), so it is drawn at the main window's pixel size.
const Panel kPanels[] = {
    {"valve.steam.gamepadui.main", "main", 1920, 1080, {0, 1.6f, -1.43f}, "steam"},
    {"valve.steam.gamepadui.bar", "bar", 1920, 200, {0, 1.19f, -1.38f}, "steam"},
    {"valve.steam.gamepadui.floatingfooter", "footer", 1920, 96, {0, 1.295f, -1.42f}, "steam"},
    {"valve.steam.gamepadui.keyboard", "keyboard", 1280, 400, {0, 1.0f, -1.0f}, "steam(rescaled x0.87)"},
    {"valve.steam.gamepadui.notifications", "notifications", 720, 180, {0.32f, 1.95f, -1.4f}, "steam"},
    {"valve.steam.gamepadui.volumelevel", "volume", 400, 100, {0, 1.95f, -1.4f}, "steam"},
};

bool maskContains(const MaskQuad& q, v3 x) {
  v3 d = x - q.origin;
  float u = dot(d, q.right), v = dot(d, q.down);
  return u > q.uMin && u < q.uMax && v > q.vMin && v < q.vMax;
}

class SteamScene : public VitrdE2E {
 protected:
  PlacementLink link;
  std::vector<std::unique_ptr<Surface>> surfaces;
  Options opt;
  Spec spec;
  FeedMasks masks;
  Pose head;
  uint64_t now = 100 * kSecond;

  void SetUp() override {
    VitrdE2E::SetUp();
    ASSERT_NO_FATAL_FAILURE(startVrsim(scenePath()));
    setenv("VRSIM_SOCKET", socket.c_str(), 1);
    vr::EVRInitError err = vr::VRInitError_None;
    vr::VR_Init(&err, vr::VRApplication_Overlay);
    ASSERT_EQ(err, vr::VRInitError_None) << vr::VR_GetVRInitErrorAsEnglishDescription(err);
    link = PlacementLink{vr::VROverlay(), false, true, 0};
    ASSERT_NE(link.overlay, nullptr);
    head.t = {0, 1.6f, 0};
  }
  void TearDown() override {
    vr::VR_Shutdown();
    VitrdE2E::TearDown();
  }

  Surface& addSurface(const Panel& p) {
    auto s = std::make_unique<Surface>();
    s->spec.name = p.name;
    s->spec.overlayKey = p.key;
    s->spec.texW = p.w;
    s->spec.texH = p.h;
    surfaces.push_back(std::move(s));
    return *surfaces.back();
  }
  void refresh(Surface& s) { refreshGeometry(s, link, head, now, true); }
  void updateMasks(bool visible) {
    tzo::vitrd::updateMasks(masks, {surfaces, opt, spec}, link, visible, head, now);
  }
  std::string captured(const std::function<void()>& f) {
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
  }
};

TEST_F(SteamScene, EveryPanelIsPlacedWhereTheRuntimeShowsIt) {
  for (const Panel& p : kPanels) {
    SCOPED_TRACE(p.key);
    Surface& s = addSurface(p);
    refresh(s);
    EXPECT_EQ(s.geoLabel, p.label);
    EXPECT_V3_NEAR(geometryCentre(s.geometry, float(p.w), float(p.h)), p.centre, 1e-4);
    // The normal faces the wearer, and nothing is seen edge-on.
    EXPECT_GT(dot(s.geometry.N, normalize(head.t - p.centre)), 0.9f);
  }
  EXPECT_NEAR(link.metresPerSteamPx, 0.98f / 1920, 1e-8);
  EXPECT_NEAR(surfaces[0]->geometry.mpp, kSteamPixelM, 1e-8);
}

TEST_F(SteamScene, MasksCoverEveryVisiblePanel) {
  addSurface(kPanels[0]);  // only the main window is backed by glass
  updateMasks(true);
  // Main, bar, footer, notifications and volume level once; the keyboard twice (glass size and
  // Steam's own).
  ASSERT_EQ(masks.quads.size(), 7u);
  EXPECT_TRUE(masks.complete);
  for (const Panel& p : kPanels) {
    bool covered = false;
    for (const MaskQuad& q : masks.quads) covered = covered || maskContains(q, p.centre);
    EXPECT_TRUE(covered) << p.key;
  }

  ctlOk({"steam", "valve.steam.gamepadui.keyboard", "--hide"});
  ctlOk({"steam", "valve.steam.gamepadui.notifications", "--remove"});
  now += kSecond / 4;
  updateMasks(true);
  EXPECT_EQ(masks.quads.size(), 4u);
  EXPECT_TRUE(masks.complete);

  now += kSecond / 4;
  updateMasks(false);
  EXPECT_TRUE(masks.quads.empty());
}

TEST_F(SteamScene, RecreatedOverlayFoundByTheTwoSecondLookupPrintsTheNewHandleOnce) {
  Surface& s = addSurface(kPanels[0]);
  refresh(s);
  uint64_t before = s.steamHandle;
  ASSERT_EQ(s.geoLabel, "steam");
  ctlOk({"steam", kPanels[0].key, "--recreate", "--at", "0.1", "1.5", "-1.5"});

  std::string out = captured([&] {
    now += 2 * kSecond + 1;  // the confirming lookup is due before anything is measured
    refresh(s);
    for (int i = 0; i < 12; i++) {
      now += kSecond / 4;
      refresh(s);
    }
  });
  // The label stays "steam": the handle line is all that is printed.
  EXPECT_EQ(out, "main: Steam overlay valve.steam.gamepadui.main has a new handle\n");
  EXPECT_EQ(s.geoLabel, "steam");
  EXPECT_V3_NEAR(geometryCentre(s.geometry, 1920, 1080), (v3{0.1f, 1.5f, -1.5f}), 1e-4);
  EXPECT_NE(s.steamHandle, before);
  EXPECT_EQ(s.steamHandle, overlay(kPanels[0].key).handle);
}

TEST_F(SteamScene, RecreatedOverlayBetweenLookupsIsFoundASecondAfterTheLastLookup) {
  Surface& s = addSurface(kPanels[1]);
  refresh(s);
  ASSERT_EQ(s.geoLabel, "steam");
  uint64_t lookedUp = now;
  ctlOk({"steam", kPanels[1].key, "--recreate", "--at", "0", "1.15", "-1.35"});

  now = lookedUp + kSecond / 2;
  refresh(s);  // the old handle is gone
  EXPECT_EQ(s.geoLabel, "stale(no transform)");
  EXPECT_V3_NEAR(geometryCentre(s.geometry, 1920, 200), kPanels[1].centre, 1e-4);
  now = lookedUp + kSecond;
  refresh(s);
  EXPECT_EQ(s.geoLabel, "stale(no overlay)");
  now = lookedUp + kSecond + 1;
  refresh(s);
  EXPECT_EQ(s.geoLabel, "steam");
  EXPECT_V3_NEAR(geometryCentre(s.geometry, 1920, 200), (v3{0, 1.15f, -1.35f}), 1e-4);
}

TEST_F(SteamScene, RemovedOverlayLeavesTheLastPlacementInForce) {
  Surface& s = addSurface(kPanels[4]);
  refresh(s);
  ctlOk({"steam", kPanels[4].key, "--remove"});
  for (int i = 0; i < 3; i++) {
    now += 3 * kSecond;
    refresh(s);
  }
  EXPECT_EQ(s.geoLabel, "stale(no overlay)");
  EXPECT_FALSE(s.geometryFetched);
  EXPECT_V3_NEAR(geometryCentre(s.geometry, 720, 180), kPanels[4].centre, 1e-4);
}

}  // namespace
