// The glass daemon's state: one Vitrd record, built in main after the command line is parsed and
// passed by reference to every operation, and one Surface per spec surface, owned by it.
// Members are grouped by the subsystem that gives them their behaviour; each subsystem adds its
// members here under its own heading, in the record's declaration order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <openvr.h>

#include "overlay/geometry.h"
#include "overlay/masks.h"
#include "pose.h"
#include "process/options.h"
#include "spec/spec.h"

struct Surface {
  // The surface's layer spec, copied on every application.
  SurfSpec spec;

  // Steam surface geometry (overlay/geometry.cpp).
  uint64_t steamHandle = 0;  // the Steam overlay found under spec.overlayKey; 0 = none
  Geometry geometry;         // the placement in force
  Geometry steamGeometry;    // the last accepted placement before any rescaling
  bool geometryFetched = false;
  bool rescaled = false;
  uint64_t lastLookupNs = 0;
  std::string geoLabel = "none";
  std::string printedLabel;
};

struct Vitrd {
  // Command line.
  Options opt;

  // Layer spec and surfaces.
  Spec spec;
  std::vector<std::unique_ptr<Surface>> surfaces;

  // Feed masks (overlay/masks.cpp).
  std::vector<MaskQuad> maskQuads;
  uint64_t masksBuiltNs = 0;  // 0 forces a rebuild at the next update
  uint64_t masksTimeNs = 0;
  bool masksComplete = false;
  bool masksWarned = false;

  // Metres per pixel of the main Steam window; 0 until known, never cleared.
  float metresPerSteamPx = 0;

  // SteamVR's overlay interface (null until fetched).
  vr::IVROverlay* vrOverlay = nullptr;

  Pose headPose;
  bool headValid = false;

  explicit Vitrd(const Options& o) : opt(o) {}
  Vitrd(const Vitrd&) = delete;
  Vitrd& operator=(const Vitrd&) = delete;

  // Steam surface geometry.
  bool fetchGeometry(vr::VROverlayHandle_t handle, float w, float h, Geometry& out);
  // The reason a placement cannot be right, or null when it is plausible.
  const char* implausible(const Geometry& g, float w, float h, const Pose& head) const;
  Geometry fallbackGeometry(const Surface& s, const Pose& head) const;
  // Shrinks or grows g about its centre to the main window's pixel size; the measured-to-main
  // ratio, or 1 when g was left alone.
  float rescaleToMain(Geometry& g, float w, float h) const;
  void refreshGeometry(Surface& s, const Pose& head, uint64_t now, bool fetchAllowed);

  // Feed masks. addMask is false only when the list was already full.
  bool addMask(std::vector<MaskQuad>& list, const Geometry& g, float w, float h, const float (&zone)[3],
               float margin) const;
  void updateMasks(bool visible, const Pose& head, uint64_t now);
};
