// Steam surface geometry: where the glass of each surface lies, from the layer spec's quad, the test
// backdrop's fixed window, the live Steam overlay measured through the runtime, or a guess in front
// of the head (overlay/placement.h chooses). Main thread only.
#include "steps/steam_geometry.h"

#include <cmath>
#include <cstdio>

#include "log.h"
#include "log_event.h"
#include "overlay/geometry.h"
#include "overlay/placement.h"
#include "state/vitrd.h"
#include "utf8.h"

namespace tzo::vitrd {

namespace {

constexpr uint64_t kLookupUnknownNs = 1000000000ull;  // no handle yet: look up once a second
constexpr uint64_t kLookupKnownNs = 2000000000ull;    // confirm a known handle every 2 s
constexpr float kMaxMpp = 0.05f;                      // beyond 5 cm per pixel a measurement is absurd

bool finite(v3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

v3 translation(const vr::HmdMatrix34_t& m) { return {m.m[0][3], m.m[1][3], m.m[2][3]}; }

}  // namespace

bool fetchGeometry(vr::IVROverlay* overlay, vr::VROverlayHandle_t handle, float w, float h, Geometry& out) {
  if (!overlay || handle == vr::k_ulOverlayHandleInvalid) return false;
  vr::HmdVector2_t scale{};
  if (overlay->GetOverlayMouseScale(handle, &scale) != vr::VROverlayError_None) return false;
  float mx = scale.v[0] > 1 ? scale.v[0] : w;
  float my = scale.v[1] > 1 ? scale.v[1] : h;
  // Overlay coordinates run y up from the bottom-left corner: (0, my) is the top-left.
  const vr::HmdVector2_t at[3] = {{{0, 0}}, {{mx, 0}}, {{0, my}}};
  v3 P[3];
  for (int i = 0; i < 3; i++) {
    vr::HmdMatrix34_t m{};
    if (overlay->GetTransformForOverlayCoordinates(handle, vr::TrackingUniverseStanding, at[i],
                                                             &m) != vr::VROverlayError_None)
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

PlacementLink placementLink(vr::IVROverlay* overlays, const Backdrop& backdrop, bool headValid,
                            float metresPerSteamPx) {
  return {overlays, backdrop.testWindow, headValid, metresPerSteamPx};
}

void keepPlacement(float& metresPerSteamPx, const PlacementLink& link) { metresPerSteamPx = link.metresPerSteamPx; }

void refreshGeometry(Surface& s, PlacementLink& link, const Pose& head, uint64_t now, bool fetchAllowed) {
  float w = float(s.spec.texW), h = float(s.spec.texH);
  PlacementInput in;
  in.source = placementSource(s.spec, link.testWindow, fetchAllowed);
  in.head = head;
  in.headValid = link.headValid;
  in.metresPerSteamPx = link.metresPerSteamPx;
  if (in.source == PlacementSource::Measured)
    in.failure = measureSteamOverlay(s, link.overlay, now, w, h, in.measured);

  Placed current{s.geometry, s.steamGeometry, s.geometryFetched, s.rescaled, s.geoLabel};
  PlacementChoice c = choosePlacement(s.spec, in, current);
  s.geometry = c.placed.geometry;
  s.steamGeometry = c.placed.steamGeometry;
  s.geometryFetched = c.placed.fetched;
  s.rescaled = c.placed.rescaled;
  s.geoLabel = c.placed.label;
  link.metresPerSteamPx = c.metresPerSteamPx;

  // Each change of a measurement's label is printed once.
  if (c.announce && logging::changed(s.labelSaid, s.geoLabel)) {
    v3 centre = geometryCentre(s.geometry, w, h);
    logging::say("overlay", logging::Level::info, "geometry %s: %s (centre %.2f %.2f %.2f, %.2f x %.2f m)",
                 logSafe(s.spec.name).c_str(), s.geoLabel.c_str(), centre.x, centre.y, centre.z,
                 length(s.geometry.U) * w, length(s.geometry.V) * h);
    logging::event("overlay", "geometry", {{"surface", s.spec.name}, {"label", s.geoLabel}});
  }
}

const char* measureSteamOverlay(Surface& s, vr::IVROverlay* overlay, uint64_t now, float w, float h,
                                Geometry& out) {
  if (s.spec.overlayKey.empty()) return "no overlay key";
  uint64_t every = s.steamHandle ? kLookupKnownNs : kLookupUnknownNs;
  // lastLookupNs 0 means never looked up (also after the spec changed the key).
  if (s.lastLookupNs == 0 || now - s.lastLookupNs > every) {
    s.lastLookupNs = now;
    vr::VROverlayHandle_t found = vr::k_ulOverlayHandleInvalid;
    if (!overlay ||
        overlay->FindOverlay(s.spec.overlayKey.c_str(), &found) != vr::VROverlayError_None)
      found = vr::k_ulOverlayHandleInvalid;
    if (s.steamHandle != 0 && found != 0 && found != s.steamHandle)
      logging::say("overlay", logging::Level::warn, "%s: Steam overlay %s has a new handle",
                   logSafe(s.spec.name).c_str(), logSafe(s.spec.overlayKey).c_str());
    s.steamHandle = found;
  }
  if (s.steamHandle == 0) return "no overlay";
  if (!fetchGeometry(overlay, s.steamHandle, w, h, out)) {
    s.steamHandle = 0;  // look it up again, a second after the last lookup
    return "no transform";
  }
  return nullptr;
}

}  // namespace tzo::vitrd
