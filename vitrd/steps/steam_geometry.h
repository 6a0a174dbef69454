// Placing a surface from what the runtime shows: the Steam overlay looked up and measured, the
// choice of overlay/placement.h applied to the surface, each change of label printed once.
#pragma once

#include <openvr.h>

#include <cstdint>

#include "overlay/geometry.h"
#include "pose.h"
#include "state/backdrop.h"

namespace tzo::vitrd {

struct Surface;
struct Vitrd;

// What placing a surface reads and changes beyond the surface: the runtime's overlays (null:
// nothing is measured), the backdrop's test window, whether a head pose was ever valid, and the
// main window's pixel size, which measuring the main window sets.
struct PlacementLink {
  vr::IVROverlay* overlay = nullptr;
  bool testWindow = false;
  bool headValid = false;
  float metresPerSteamPx = 0;
};

// The placement link of the runtime's overlays, the backdrop (its test window), the head's validity
// and the main pixel size known so far. keepPlacement takes the pixel size measured back.
PlacementLink placementLink(vr::IVROverlay* overlays, const Backdrop& backdrop, bool headValid,
                            float metresPerSteamPx);
void keepPlacement(float& metresPerSteamPx, const PlacementLink& link);

// The overlay's placement from three of its corners through the runtime, at w x h pixels: false
// when the runtime refuses, or answers with a corner that is not finite or a pixel beyond 5 cm.
bool fetchGeometry(vr::IVROverlay* overlay, vr::VROverlayHandle_t handle, float w, float h, Geometry& out);

// The surface's Steam overlay looked up (at most once a second while unknown, every 2 s while
// known) and measured: null with `out` set, or why there is no measurement.
const char* measureSteamOverlay(Surface& s, vr::IVROverlay* overlay, uint64_t now, float w, float h,
                                Geometry& out);

// The surface's placement for this frame, chosen by choosePlacement and applied.
void refreshGeometry(Surface& s, PlacementLink& link, const Pose& head, uint64_t now, bool fetchAllowed);

}  // namespace tzo::vitrd
