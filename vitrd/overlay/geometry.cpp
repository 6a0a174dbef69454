// Steam surface geometry: where the glass of each surface lies, from the layer spec's quad, the test
// backdrop's fixed window, the live Steam overlay measured through the runtime, or a guess in front
// of the head. Main thread only.
#include "overlay/geometry.h"

#include <cmath>
#include <cstdio>

#include "state/vitrd.h"
#include "utf8.h"

namespace tzo::vitrd {

namespace {

constexpr uint64_t kLookupUnknownNs = 1000000000ull;  // no handle yet: look up once a second
constexpr uint64_t kLookupKnownNs = 2000000000ull;    // confirm a known handle every 2 s
constexpr float kFallbackAheadM = 1.43f;
constexpr float kMaxMpp = 0.05f;  // beyond 5 cm per pixel a measurement is absurd

bool finite(v3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

v3 translation(const vr::HmdMatrix34_t& m) { return {m.m[0][3], m.m[1][3], m.m[2][3]}; }

// The vector along its own direction with the given length; zero stays zero.
v3 withLength(v3 v, float len) { return normalize(v) * len; }

}  // namespace

std::string rescaledLabel(float ratio) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "steam(rescaled x%.2f)", 1.0 / ratio);
  return buf;
}

bool Vitrd::fetchGeometry(vr::VROverlayHandle_t handle, float w, float h, Geometry& out) {
  if (!vrOverlay || handle == vr::k_ulOverlayHandleInvalid) return false;
  vr::HmdVector2_t scale{};
  if (vrOverlay->GetOverlayMouseScale(handle, &scale) != vr::VROverlayError_None) return false;
  float mx = scale.v[0] > 1 ? scale.v[0] : w;
  float my = scale.v[1] > 1 ? scale.v[1] : h;
  // Overlay coordinates run y up from the bottom-left corner: (0, my) is the top-left.
  const vr::HmdVector2_t at[3] = {{{0, 0}}, {{mx, 0}}, {{0, my}}};
  v3 P[3];
  for (int i = 0; i < 3; i++) {
    vr::HmdMatrix34_t m{};
    if (vrOverlay->GetTransformForOverlayCoordinates(handle, vr::TrackingUniverseStanding, at[i], &m) !=
        vr::VROverlayError_None)
      return false;
    P[i] = translation(m);
  }
  Geometry g;
  g.O = P[2];
  g.U = (P[1] - P[0]) * (1 / w);
  g.V = (P[0] - P[2]) * (1 / h);
  g.mpp = length(g.U);
  float lenV = length(g.V);
  // A runtime answer with a non-finite corner would poison every later placement and mask.
  if (!std::isfinite(g.mpp) || !std::isfinite(lenV) || !finite(g.O)) return false;
  if (g.mpp < 1e-6f || lenV < 1e-6f || g.mpp > kMaxMpp) return false;
  g.N = quadNormal(g.U, g.V);
  g.valid = true;
  g.fallback = false;
  out = g;
  return true;
}

const char* Vitrd::implausible(const Geometry& g, float w, float h, const Pose& head) const {
  v3 c = geometryCentre(g, w, h);
  if (length(c) < 0.05f) return "quad at the origin";
  if (!headValid) return nullptr;
  v3 d = head.t - c;
  float r = length(d);
  if (!(r >= 0.3f && r <= 5.0f)) return "quad not 0.3-5 m from the head";
  v3 n = quadNormal(g.U, g.V);
  v3 u = r > 1e-12f ? d * (1 / r) : v3{};
  if (std::fabs(dot(n, u)) < 0.2f) return "quad edge-on to the head";
  return nullptr;
}

Geometry Vitrd::fallbackGeometry(const Surface& s, const Pose& head) const {
  float w = float(s.spec.texW), h = float(s.spec.texH);
  // The head's forward axis (the negated third column) flattened onto the floor.
  v3 f{-head.m[2], 0, -head.m[8]};
  f = length(f) > 0.001f ? normalize(f) : v3{0, 0, -1};
  v3 c = head.t + kFallbackAheadM * f;
  Geometry g;
  g.U = kSteamPixelM * v3{-f.z, 0, f.x};
  g.V = {0, -kSteamPixelM, 0};
  g.N = f * -1;
  g.mpp = kSteamPixelM;
  g.O = c - (w / 2) * g.U - (h / 2) * g.V;
  g.valid = true;
  g.fallback = true;
  return g;
}

float Vitrd::rescaleToMain(Geometry& g, float w, float h) const {
  if (!(metresPerSteamPx > 0)) return 1;
  float ratio = g.mpp / metresPerSteamPx;
  if (ratio > 0.92f && ratio < 1.087f) return 1;
  v3 c = geometryCentre(g, w, h);
  g.U = withLength(g.U, metresPerSteamPx);
  g.V = withLength(g.V, metresPerSteamPx);
  g.O = c - (w / 2) * g.U - (h / 2) * g.V;
  g.mpp = metresPerSteamPx;
  return ratio;
}

void Vitrd::refreshGeometry(Surface& s, const Pose& head, uint64_t now, bool fetchAllowed) {
  float w = float(s.spec.texW), h = float(s.spec.texH);
  auto turnTowardHead = [&] {
    if (dot(s.geometry.N, head.t - geometryCentre(s.geometry, w, h)) < 0) s.geometry.N = s.geometry.N * -1;
  };

  // A fixed quad from the layer spec wins while both its edges have a length (one too long to
  // measure in floats is as unusable as a zero one).
  float quadU = length(s.spec.quadU), quadV = length(s.spec.quadV);
  if (s.spec.quadValid && quadU > 1e-6f && quadV > 1e-6f && std::isfinite(quadU) && std::isfinite(quadV)) {
    Geometry g;
    g.valid = true;
    g.O = s.spec.quadO;
    g.U = s.spec.quadU;
    g.V = s.spec.quadV;
    g.N = quadNormal(g.U, g.V);
    g.mpp = quadU;
    s.geometry = s.steamGeometry = g;
    s.geometryFetched = true;
    s.rescaled = false;
    s.geoLabel = "spec";
    turnTowardHead();
    return;
  }

  // Next, the test backdrop's window, centred at (0, 1.1, -1.43) and facing +z.
  if (opt.testBackdrop >= 0) {
    Geometry g;
    g.valid = true;
    g.O = {-(w / 2) * kSteamPixelM, 1.1f + (h / 2) * kSteamPixelM, -1.43f};
    g.U = {kSteamPixelM, 0, 0};
    g.V = {0, -kSteamPixelM, 0};
    g.N = {0, 0, 1};
    g.mpp = kSteamPixelM;
    s.geometry = s.steamGeometry = g;
    s.geometryFetched = true;
    s.rescaled = false;
    s.geoLabel = "test";
    if (s.spec.name == "main" && s.spec.overlayKey == kSteamMainKey) metresPerSteamPx = kSteamPixelM;
    return;
  }

  // Not allowed to ask the runtime: keep what there is, or guess once.
  if (!fetchAllowed) {
    if (!s.geometry.valid) {
      s.geometry = fallbackGeometry(s, head);
      s.rescaled = false;
      s.geoLabel = "fallback(not fetched)";
    }
    turnTowardHead();
    return;
  }

  // Otherwise measure the Steam overlay.
  const char* reason = nullptr;
  Geometry g;
  if (s.spec.overlayKey.empty()) {
    reason = "no overlay key";
  } else {
    uint64_t every = s.steamHandle ? kLookupKnownNs : kLookupUnknownNs;
    // lastLookupNs 0 means never looked up (also after the spec changed the key).
    if (s.lastLookupNs == 0 || now - s.lastLookupNs > every) {
      s.lastLookupNs = now;
      vr::VROverlayHandle_t found = vr::k_ulOverlayHandleInvalid;
      if (!vrOverlay || vrOverlay->FindOverlay(s.spec.overlayKey.c_str(), &found) != vr::VROverlayError_None)
        found = vr::k_ulOverlayHandleInvalid;
      if (s.steamHandle != 0 && found != 0 && found != s.steamHandle)
        std::printf("%s: Steam overlay %s has a new handle\n", logSafe(s.spec.name).c_str(),
                    logSafe(s.spec.overlayKey).c_str());
      s.steamHandle = found;
    }
    if (s.steamHandle == 0) {
      reason = "no overlay";
    } else if (!fetchGeometry(s.steamHandle, w, h, g)) {
      s.steamHandle = 0;  // look it up again, a second after the last lookup
      reason = "no transform";
    } else {
      reason = implausible(g, w, h, head);
    }
  }

  if (!reason) {
    s.steamGeometry = g;
    if (s.spec.overlayKey == kSteamMainKey || s.spec.scaleFromOverlay) {
      if (s.spec.overlayKey == kSteamMainKey && s.spec.name == "main") metresPerSteamPx = g.mpp;
      s.geometry = g;
      s.rescaled = false;
      s.geoLabel = "steam";
    } else {
      float ratio = rescaleToMain(g, w, h);
      s.geometry = g;
      s.rescaled = ratio != 1;
      s.geoLabel = s.rescaled ? rescaledLabel(ratio) : "steam";
    }
    s.geometryFetched = true;
  } else {
    // A failed measurement: keep the last measured placement, or guess in front of the head
    // (recomputed every time, so the guess follows the head).
    s.geometryFetched = false;
    if (!s.geometry.valid || s.geometry.fallback) {
      s.geometry = fallbackGeometry(s, head);
      s.rescaled = false;
      s.geoLabel = fallbackLabel(reason);
    } else {
      s.geoLabel = staleLabel(reason);
    }
  }

  // Each change of label is printed once.
  if (s.geoLabel != s.printedLabel) {
    v3 c = geometryCentre(s.geometry, w, h);
    std::printf("geometry %s: %s (centre %.2f %.2f %.2f, %.2f x %.2f m)\n", logSafe(s.spec.name).c_str(),
                s.geoLabel.c_str(), c.x, c.y, c.z, length(s.geometry.U) * w, length(s.geometry.V) * h);
    s.printedLabel = s.geoLabel;
  }
  turnTowardHead();
}

}  // namespace tzo::vitrd
