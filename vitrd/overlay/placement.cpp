// The choice of a surface's placement: pure, so that its rules are tested as a table.
#include "overlay/placement.h"

#include <cmath>
#include <cstdio>

namespace tzo::vitrd {

namespace {

constexpr float kFallbackAheadM = 1.43f;

// The vector along its own direction with the given length; zero stays zero.
v3 withLength(v3 v, float len) { return normalize(v) * len; }

// A fixed quad counts while both its edges have a length (one too long to measure in floats is as
// unusable as a zero one).
bool specQuadUsable(const SurfSpec& spec) {
  float quadU = length(spec.quadU), quadV = length(spec.quadV);
  return spec.quadValid && quadU > 1e-6f && quadV > 1e-6f && std::isfinite(quadU) && std::isfinite(quadV);
}

Geometry specQuad(const SurfSpec& spec) {
  Geometry g;
  g.valid = true;
  g.O = spec.quadO;
  g.U = spec.quadU;
  g.V = spec.quadV;
  g.N = quadNormal(g.U, g.V);
  g.mpp = length(spec.quadU);
  return g;
}

// Centred at (0, 1.1, -1.43) and facing +z.
Geometry testWindow(float w, float h) {
  Geometry g;
  g.valid = true;
  g.O = {-(w / 2) * kSteamPixelM, 1.1f + (h / 2) * kSteamPixelM, -1.43f};
  g.U = {kSteamPixelM, 0, 0};
  g.V = {0, -kSteamPixelM, 0};
  g.N = {0, 0, 1};
  g.mpp = kSteamPixelM;
  return g;
}

bool isMainWindow(const SurfSpec& spec) { return spec.name == "main" && spec.overlayKey == kSteamMainKey; }

void turnTowardHead(Geometry& g, float w, float h, const Pose& head) {
  if (dot(g.N, head.t - geometryCentre(g, w, h)) < 0) g.N = g.N * -1;
}

}  // namespace

std::string rescaledLabel(float ratio) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "steam(rescaled x%.2f)", 1.0 / ratio);
  return buf;
}

PlacementSource placementSource(const SurfSpec& spec, bool testWindow, bool fetchAllowed) {
  if (specQuadUsable(spec)) return PlacementSource::SpecQuad;
  if (testWindow) return PlacementSource::TestWindow;
  return fetchAllowed ? PlacementSource::Measured : PlacementSource::Kept;
}

PlacementChoice choosePlacement(const SurfSpec& spec, const PlacementInput& in, const Placed& current) {
  float w = float(spec.texW), h = float(spec.texH);
  PlacementChoice c{current, in.metresPerSteamPx, false};
  Placed& p = c.placed;
  switch (in.source) {
    case PlacementSource::SpecQuad:
      p.geometry = p.steamGeometry = specQuad(spec);
      p.fetched = true;
      p.rescaled = false;
      p.label = "spec";
      break;
    case PlacementSource::TestWindow:
      p.geometry = p.steamGeometry = testWindow(w, h);
      p.fetched = true;
      p.rescaled = false;
      p.label = "test";
      if (isMainWindow(spec)) c.metresPerSteamPx = kSteamPixelM;
      return c;  // it faces +z whatever the head does
    case PlacementSource::Kept:
      if (!p.geometry.valid) {
        p.geometry = fallbackGeometry(w, h, in.head);
        p.rescaled = false;
        p.label = "fallback(not fetched)";
      }
      break;
    case PlacementSource::Measured: {
      c.announce = true;
      const char* reason = in.failure ? in.failure : implausible(in.measured, w, h, in.head, in.headValid);
      if (!reason) {
        Geometry g = in.measured;
        p.steamGeometry = g;
        if (spec.overlayKey == kSteamMainKey || spec.scaleFromOverlay) {
          if (isMainWindow(spec)) c.metresPerSteamPx = g.mpp;
          p.rescaled = false;
          p.label = "steam";
        } else {
          float ratio = rescaleToMain(g, w, h, in.metresPerSteamPx);
          p.rescaled = ratio != 1;
          p.label = p.rescaled ? rescaledLabel(ratio) : "steam";
        }
        p.geometry = g;
        p.fetched = true;
      } else {
        // Keep the last measured placement, or guess in front of the head (recomputed every
        // time, so the guess follows the head).
        p.fetched = false;
        if (!p.geometry.valid || p.geometry.fallback) {
          p.geometry = fallbackGeometry(w, h, in.head);
          p.rescaled = false;
          p.label = fallbackLabel(reason);
        } else {
          p.label = staleLabel(reason);
        }
      }
      break;
    }
  }
  turnTowardHead(p.geometry, w, h, in.head);
  return c;
}

const char* implausible(const Geometry& g, float w, float h, const Pose& head, bool headValid) {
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

Geometry fallbackGeometry(float w, float h, const Pose& head) {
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

float rescaleToMain(Geometry& g, float w, float h, float metresPerSteamPx) {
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

}  // namespace tzo::vitrd
