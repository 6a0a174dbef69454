// Surfaces placed against the in-memory overlay stand-in, by a wearer at (0, 1.6, 0) looking along
// -z: with only the parts placing uses (PlacementFixture), with those the masks add
// (GeometryFixture); and a helper to compare vectors.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "fake_overlay.h"
#include "overlay/placement.h"
#include "state/vitrd.h"
#include "steps/masks.h"
#include "steps/steam_geometry.h"

using namespace tzo::vitrd;

inline constexpr const char* kMain = "valve.steam.gamepadui.main";
inline constexpr const char* kBar = "valve.steam.gamepadui.bar";
inline constexpr const char* kKeyboard = "valve.steam.gamepadui.keyboard";
inline constexpr uint64_t kSecond = 1000000000ull;

// Every component within tol; the message shows both vectors.
inline ::testing::AssertionResult v3Near(v3 a, v3 b, double tol) {
  if (std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") is not within "
                                       << tol << " of (" << b.x << ", " << b.y << ", " << b.z << ")";
}
#define EXPECT_V3_NEAR(...) EXPECT_TRUE(v3Near(__VA_ARGS__))

// A surface of w x h Steam pixels following the Steam overlay `key`.
inline std::unique_ptr<Surface> newSurface(const std::string& name, const std::string& key, int w, int h) {
  auto s = std::make_unique<Surface>();
  s->spec.name = name;
  s->spec.overlayKey = key;
  s->spec.texW = w;
  s->spec.texH = h;
  return s;
}

// What both fixtures share: the stand-in, the wearer, the clock and the Steam overlays.
struct SteamFixture : ::testing::Test {
  FakeOverlay fake;
  Pose head;
  uint64_t now = 100 * kSecond;

  // A Steam overlay centred 1.43 m ahead of the wearer, facing them, at the given pixel size.
  FakeSteam& addSteam(const std::string& key, float mouseW, float mouseH, float mpp,
                      v3 centre = {0, 1.6f, -1.43f}) {
    FakeSteam& s = fake.add(key);
    s.mouseW = mouseW;
    s.mouseH = mouseH;
    s.widthM = mpp * mouseW;
    s.centre = centre;
    return s;
  }
};

// Placing surfaces with only what placing uses: the runtime's overlays, the test window, the
// head's validity and the main pixel size (`link`).
struct PlacementFixture : SteamFixture {
  PlacementLink link;
  std::vector<std::unique_ptr<Surface>> surfaces;

  void SetUp() override {
    surfaces.clear();
    link = PlacementLink{&fake, false, true, 0};
    head = Pose{};
    head.t = {0, 1.6f, 0};
  }

  Surface& addSurface(const std::string& name, const std::string& key, int w = 1920, int h = 1080) {
    surfaces.push_back(newSurface(name, key, w, h));
    return *surfaces.back();
  }

  void refresh(Surface& s, bool fetch = true) { refreshGeometry(s, link, head, now, fetch); }
};

// The feed masks, built from the placement parts and the options and layer spec they read.
struct GeometryFixture : PlacementFixture {
  Options opt;
  Spec spec;
  FeedMasks masks;

  // Also a fresh start for a test that runs several cases.
  void SetUp() override {
    PlacementFixture::SetUp();
    opt = Options{};
    spec = Spec{};
    masks = FeedMasks{};
  }

  void updateMasks(bool visible) {
    tzo::vitrd::updateMasks(masks, {surfaces, opt, spec}, link, visible, head, now);
  }
};
