// An in-memory stand-in for the runtime's overlay queries that geometry and masks make: Steam
// overlays by key, each a flat rectangle in the world with a mouse scale, a visibility and faults.
#pragma once

#include <openvr.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "pose.h"

using namespace tzo;

struct FakeSteam {
  std::string key;
  uint64_t handle = 0;
  float mouseW = 1920, mouseH = 1080;  // overlay coordinate extent
  v3 centre{0, 1.6f, -1.43f};
  v3 right{1, 0, 0};  // unit axis along overlay x
  v3 up{0, 1, 0};     // unit axis along overlay y
  float widthM = 0.98f;
  bool visible = true;
  bool failMouseScale = false;
  int failTransforms = 0;  // the next this many transform queries fail
  bool nanTransform = false;
  bool own = false;  // created by this application: only such overlays may be destroyed

  float heightM() const { return widthM * mouseH / mouseW; }
  // World point of overlay coordinate (x, y): y runs up from the bottom-left corner.
  v3 at(float x, float y) const {
    v3 bottomLeft = centre - (widthM / 2) * right - (heightM() / 2) * up;
    return bottomLeft + (x / mouseW * widthM) * right + (y / mouseH * heightM()) * up;
  }
};

// Only the queries geometry and masks make are modelled; every other call fails.
struct FakeOverlay : vr::IVROverlay {
  std::vector<FakeSteam> steam;
  int lookups = 0;
  uint64_t nextHandle = 100;

  FakeSteam& add(const std::string& key) {
    FakeSteam s;
    s.key = key;
    s.handle = nextHandle++;
    steam.push_back(s);
    return steam.back();
  }
  FakeSteam* byKey(const std::string& key) {
    for (auto& s : steam)
      if (s.key == key) return &s;
    return nullptr;
  }
  FakeSteam* byHandle(uint64_t h) {
    for (auto& s : steam)
      if (s.handle == h) return &s;
    return nullptr;
  }
  // Steam destroys the overlay and creates it again under the same key: a new handle.
  void recreate(const std::string& key) { byKey(key)->handle = nextHandle++; }

  vr::EVROverlayError FindOverlay(const char* key, vr::VROverlayHandle_t* out) override {
    lookups++;
    FakeSteam* s = byKey(key);
    if (!s) return vr::VROverlayError_UnknownOverlay;
    *out = s->handle;
    return vr::VROverlayError_None;
  }
  bool IsOverlayVisible(vr::VROverlayHandle_t h) override {
    FakeSteam* s = byHandle(h);
    return s && s->visible;
  }
  vr::EVROverlayError GetOverlayMouseScale(vr::VROverlayHandle_t h, vr::HmdVector2_t* out) override {
    FakeSteam* s = byHandle(h);
    if (!s) return vr::VROverlayError_InvalidHandle;
    if (s->failMouseScale) return vr::VROverlayError_UnknownOverlay;
    out->v[0] = s->mouseW;
    out->v[1] = s->mouseH;
    return vr::VROverlayError_None;
  }
  vr::EVROverlayError GetTransformForOverlayCoordinates(vr::VROverlayHandle_t h, vr::ETrackingUniverseOrigin,
                                                        vr::HmdVector2_t c, vr::HmdMatrix34_t* out) override {
    FakeSteam* s = byHandle(h);
    if (!s) return vr::VROverlayError_InvalidHandle;
    if (s->failTransforms > 0) {
      s->failTransforms--;
      return vr::VROverlayError_UnknownOverlay;
    }
    v3 p = s->at(c.v[0], c.v[1]);
    if (s->nanTransform) p.x = NAN;
    v3 n = cross(s->right, s->up);
    float m[3][4] = {
        {s->right.x, s->up.x, n.x, p.x}, {s->right.y, s->up.y, n.y, p.y}, {s->right.z, s->up.z, n.z, p.z}};
    for (int r = 0; r < 3; r++)
      for (int k = 0; k < 4; k++) out->m[r][k] = m[r][k];
    return vr::VROverlayError_None;
  }

  // Creation refuses a key that is taken; only the application's own overlays can be destroyed.
  vr::EVROverlayError CreateOverlay(const char* key, const char*, vr::VROverlayHandle_t* out) override {
    creates++;
    if (keyInUseFaults > 0) {
      keyInUseFaults--;
      return vr::VROverlayError_KeyInUse;
    }
    if (byKey(key)) return vr::VROverlayError_KeyInUse;
    if (overlayLimit >= 0 && std::count_if(steam.begin(), steam.end(), [](const FakeSteam& o) { return o.own; }) >=
                                 overlayLimit)
      return vr::VROverlayError_OverlayLimitExceeded;
    FakeSteam& s = add(key);
    s.own = true;
    *out = s.handle;
    return vr::VROverlayError_None;
  }
  vr::EVROverlayError DestroyOverlay(vr::VROverlayHandle_t h) override {
    FakeSteam* s = byHandle(h);
    if (!s) return vr::VROverlayError_InvalidHandle;
    if (!s->own) return vr::VROverlayError_PermissionDenied;
    steam.erase(steam.begin() + (s - steam.data()));
    return vr::VROverlayError_None;
  }
  int creates = 0;
  int keyInUseFaults = 0;  // the next creations fail with KeyInUse although the key is free
  int overlayLimit = -1;   // creations fail with OverlayLimitExceeded while this many are ours

  // Not used by geometry, masks or the overlay lifecycle.
  vr::EVROverlayError SetOverlayFlag(vr::VROverlayHandle_t, vr::VROverlayFlags, bool) override { return kNo; }
  vr::EVROverlayError GetOverlayFlag(vr::VROverlayHandle_t, vr::VROverlayFlags, bool*) override {
    return kNo;
  }
  vr::EVROverlayError GetOverlayFlags(vr::VROverlayHandle_t, uint32_t*) override { return kNo; }
  vr::EVROverlayError SetOverlayWidthInMeters(vr::VROverlayHandle_t, float) override { return kNo; }
  vr::EVROverlayError GetOverlayWidthInMeters(vr::VROverlayHandle_t, float*) override { return kNo; }
  vr::EVROverlayError SetOverlayTransformAbsolute(vr::VROverlayHandle_t, vr::ETrackingUniverseOrigin,
                                                  const vr::HmdMatrix34_t*) override {
    return kNo;
  }
  vr::EVROverlayError ShowOverlay(vr::VROverlayHandle_t) override { return kNo; }
  vr::EVROverlayError HideOverlay(vr::VROverlayHandle_t) override { return kNo; }
  vr::EVROverlayError SetOverlayMouseScale(vr::VROverlayHandle_t, const vr::HmdVector2_t*) override {
    return kNo;
  }
  vr::EVROverlayError SetOverlayTexture(vr::VROverlayHandle_t, const vr::Texture_t*) override { return kNo; }
  vr::EVROverlayError GetOverlayTextureSize(vr::VROverlayHandle_t, uint32_t*, uint32_t*) override {
    return kNo;
  }
  bool IsDashboardVisible() override { return true; }
  const char* GetOverlayErrorNameFromEnum(vr::EVROverlayError) override { return "fake"; }

  static constexpr vr::EVROverlayError kNo = vr::VROverlayError_UnknownOverlay;
};
