// Where a surface's glass lies this frame, chosen without side effects: which source places it
// (the spec's quad, the test backdrop's window, the placement kept while the runtime may not be
// asked, or the Steam overlay measured through the runtime), and from that source and what the
// runtime answered, the surface's new placement, its label and the main window's pixel size.
// refreshGeometry asks the runtime and applies the choice.
#pragma once

#include <string>

#include "overlay/geometry.h"
#include "pose.h"
#include "spec/spec.h"

namespace tzo::vitrd {

enum class PlacementSource {
  SpecQuad,    // the layer spec's fixed quad
  TestWindow,  // the test backdrop's window ahead of the wearer
  Kept,        // the runtime may not be asked: the placement in force, or a guess
  Measured,    // the Steam overlay, measured through the runtime
};

// The best source for the surface: a usable spec quad, then the test window, then (only when the
// runtime may be asked) the measurement.
PlacementSource placementSource(const SurfSpec& spec, bool testWindow, bool fetchAllowed);

// A surface's placement fields, before and after a choice.
struct Placed {
  Geometry geometry;       // the placement in force
  Geometry steamGeometry;  // the last accepted placement before any rescaling
  bool fetched = false;
  bool rescaled = false;
  std::string label = "none";
};

struct PlacementInput {
  PlacementSource source = PlacementSource::Kept;
  Pose head;
  bool headValid = false;
  float metresPerSteamPx = 0;  // the main window's pixel size; 0 until known
  // With source Measured: why the runtime gave no placement ("no overlay key", "no overlay", "no
  // transform"), or null when `measured` holds its answer.
  const char* failure = nullptr;
  Geometry measured;
};

struct PlacementChoice {
  Placed placed;
  float metresPerSteamPx = 0;  // the input's, or the main window's newly measured pixel size
  bool announce = false;       // a measurement's label: printed once per change
};

PlacementChoice choosePlacement(const SurfSpec& spec, const PlacementInput& in, const Placed& current);

// The reason a placement cannot be right, or null when it is plausible. Without a valid head pose
// only a quad at the origin is refused.
const char* implausible(const Geometry& g, float w, float h, const Pose& head, bool headValid);
// A guess 1.43 m ahead of the head, upright, at the default Steam pixel size.
Geometry fallbackGeometry(float w, float h, const Pose& head);
// Shrinks or grows g about its centre to the main window's pixel size; the measured-to-main
// ratio, or 1 when g was left alone (no main size known, or within 8 % of it).
float rescaleToMain(Geometry& g, float w, float h, float metresPerSteamPx);

}  // namespace tzo::vitrd
