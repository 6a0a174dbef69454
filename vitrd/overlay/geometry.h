// Where a Steam surface lies in the world: the Geometry record and the small helpers around it.
// overlay/placement.h chooses a surface's placement (spec quad, test backdrop, the live Steam
// overlay, the fallback in front of the head); refreshGeometry (steps/steam_geometry.cpp)
// asks the runtime and applies the choice.
#pragma once

#include <string>

#include "pose.h"

namespace tzo::vitrd {

// Metres per Steam pixel when nothing better is known: 0.98 m across 1920 pixels. Used by the
// fallback and test placements and by the materials until the main window has been measured.
inline constexpr float kSteamPixelM = 0.0005104167f;

// The Steam client's main gamepad window; its pixel size is the one other surfaces are drawn at.
inline constexpr const char* kSteamMainKey = "valve.steam.gamepadui.main";

// A surface's world placement in standing space. Pixel (x, y) of a w x h surface lies at
// O + x U + y V.
struct Geometry {
  bool valid = false;
  bool fallback = false;  // guessed in front of the head, not measured
  v3 O;                   // texture pixel (0, 0), the top-left corner
  v3 U;                   // one pixel to the right
  v3 V;                   // one pixel downward
  v3 N;                   // unit normal, zero when U and V are parallel
  float mpp = 0;          // metres per pixel, |U|
};

inline v3 geometryCentre(const Geometry& g, float w, float h) { return g.O + (w / 2) * g.U + (h / 2) * g.V; }

// V x U normalised: toward the viewer for a quad seen with U to the right and V downward.
inline v3 quadNormal(v3 U, v3 V) { return normalize(cross(V, U)); }

// The labels that name a surface's source of placement ("stale(no overlay)", ...).
inline std::string staleLabel(const char* reason) { return std::string("stale(") + reason + ")"; }
inline std::string fallbackLabel(const char* reason) { return std::string("fallback(") + reason + ")"; }
std::string rescaledLabel(float ratio);

}  // namespace tzo::vitrd
