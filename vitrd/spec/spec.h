// The layer spec records the geometry and masks read (the full reader lives with the spec code).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pose.h"

// A feed mask on the surface: a rectangle lifted `dz` toward the viewer.
struct MaskSpec {
  float x = 0, y = 0, w = 0, h = 0, dz = 0;
};

// A world-space feed mask: the parallelogram O + a U + b V, a and b in 0..1, in metres.
struct WorldMask {
  v3 O, U, V;
};

struct SurfSpec {
  std::string name;
  std::string overlayKey;
  int32_t texW = 0, texH = 0;
  bool visible = true;
  bool quadValid = false;
  v3 quadO, quadU, quadV;
  std::vector<MaskSpec> masks;
  bool scaleFromOverlay = false;
};

struct Spec {
  float unitM = 0.369f;
  std::vector<WorldMask> masks;
  std::vector<SurfSpec> surfaces;
};
