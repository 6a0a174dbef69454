// A daemon state with the in-memory overlay stand-in, a wearer at (0, 1.6, 0) looking along -z and
// helpers to add surfaces and compare vectors.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "fake_overlay.h"
#include "overlay/placement.h"
#include "state/vitrd.h"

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

struct GeometryFixture : ::testing::Test {
  FakeOverlay fake;
  std::unique_ptr<Vitrd> d;
  Pose head;
  uint64_t now = 100 * kSecond;

  void SetUp() override {
    d = std::make_unique<Vitrd>(Options{});
    d->runtime.vrOverlay = &fake;
    head.t = {0, 1.6f, 0};
    d->headValid = true;
  }

  Surface& addSurface(const std::string& name, const std::string& key, int w = 1920, int h = 1080) {
    auto s = std::make_unique<Surface>();
    s->spec.name = name;
    s->spec.overlayKey = key;
    s->spec.texW = w;
    s->spec.texH = h;
    d->surfaces.push_back(std::move(s));
    return *d->surfaces.back();
  }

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

  void refresh(Surface& s, bool fetch = true) { d->refreshGeometry(s, head, now, fetch); }
};
