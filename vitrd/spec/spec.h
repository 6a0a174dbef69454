// The layer spec: the JSON document in which the client describes the glass to draw, and the
// records it is read into. The reader is lenient: a key that is absent, of the wrong kind or out of
// range falls back to its default, is clamped, or drops only its own entry. Lengths in px are pixels
// of the surface's Steam texture (origin top-left, y down); depths are in units of `unitM` metres.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "json.h"
#include "pose.h"
#include "spec/color.h"

namespace tzo::vitrd {

// Materialize settings of a cover, slab or plate, from the keys "phase", "appear", "phaseMs" and
// "appearAt" of the object that carries them.
struct PhaseSpec {
  float phase = 1;           // target progress 0..1
  bool materialize = false;  // start from 0 and spring to `phase`
  float phaseMs = -1;        // transition length; -1 = the motion default
  double appearAt = 0;       // wall-clock ms since the epoch; 0 = now
};

// The hole a popped element leaves in the cover.
struct HoleSpec {
  bool on = false;
  float shadow = 0.35f;                   // alpha 0..1
  float y = 9;                            // downward shadow offset, px, -200..200
  float blur = 27;                        // px, 0..400
  Color fill;                             // flat tone inside the clip rectangle
  std::array<std::vector<Color>, 4> edges;  // top, right, bottom, left; at most 8 each
  bool hasClip = false;
  float clip[4] = {0, 0, 0, 0};  // x0, y0, x1, y1 with x1 > x0, y1 > y0
};

// A raised slab under a popped element of the Steam interface.
struct SlabSpec {
  std::string id;                  // 1..128 bytes; keeps its atlas cell across specs
  std::string material = "liquid";  // "none" draws no glass
  float w = 0, h = 0;              // at least 1
  float r = 0;
  bool placed = false;  // both "x" and "y" were given
  float x = 0, y = 0;
  float dz = 0.015f;
  float ox = 0, oy = 0;  // offset of the drawn glass from the element
  Color tint;
  Color fill;
  HoleSpec hole;
  PhaseSpec phaseSpec;
};

// A flat plate at the cover's depth, clipped to the texture.
struct PlateSpec {
  std::string id;  // never empty, at most 128 bytes
  std::string material = "liquid";
  float x = 0, y = 0, w = 0, h = 0;
  float r = 0;  // at most half the smaller side
  PhaseSpec phaseSpec;
  Color tint;
  Color fill;
  bool occluder = false;
  float shadow = -1;   // contact-shadow override 0..1; -1 = the material's own
  double exitAt = 0;   // wall-clock ms at which the fade-out starts; 0 = never
  float exitMs = 0;    // fade length, 0..2000
};

// A rounded rectangle of the cover: top-left corner, size and corner radius.
struct ShapeSpec {
  float x = 0, y = 0, w = 0, h = 0, r = 0;
};

// A feed mask on the surface: a rectangle lifted `dz` toward the viewer.
struct MaskSpec {
  float x = 0, y = 0, w = 0, h = 0, dz = 0;
};

// A world-space feed mask: the parallelogram O + a U + b V, a and b in 0..1, in metres.
struct WorldMask {
  v3 O, U, V;
};

constexpr int kMaxPlates = 32;
constexpr int kMaxDroppedPlateIds = 32;
constexpr int kMaxSpecMasks = 8;
constexpr int kMaxEdgeColors = 8;

struct SurfSpec {
  std::string name;        // identity across specs, 1..128 bytes
  std::string overlayKey;  // the Steam overlay this surface backs
  std::string material = "window";
  int32_t texW = 0, texH = 0;  // 1..8192
  float radius = 0;
  bool visible = true;
  bool armed = false;  // hidden but kept ready; always false when visible
  bool hasShapes = false;  // "shapes" was an array, even an empty one
  std::vector<ShapeSpec> shapes;
  bool quadValid = false;
  v3 quadO, quadU, quadV;  // world position of px (0,0), steps per px right and down
  std::vector<SlabSpec> slabs;
  PhaseSpec phaseSpec;
  bool morphActive = false;
  std::string morphToken;
  double morphAt = 0;  // wall-clock ms
  std::vector<PlateSpec> plates;
  std::vector<std::string> droppedPlateIds;  // the first 32 ids not taken
  uint64_t droppedPlateCount = 0;            // every plate not taken
  float coverDz = 0.001f;
  std::vector<MaskSpec> masks;
  bool scaleFromOverlay = false;
  bool stereo = false;
  float cropLo = 0, cropHi = 1;
};

struct Spec {
  int64_t seq = 0;
  float dial = 0.5f;
  float refract = 1, frost = 1, light = 1;
  float hueK = 0;
  Color hue;
  bool stereo = true;
  bool reduceMotion = false;
  float unitM = 0.369f;
  float roomDim = 0;
  std::vector<WorldMask> masks;
  std::vector<SurfSpec> surfaces;
};

// Reads a whole layer-spec document into `out`. False, with the message in `error` and `out`
// untouched, when the text is not one JSON value ("JSON error at byte N"), has trailing data
// ("trailing data at byte N") or is not an object ("spec is not an object").
bool parseSpec(const std::string& text, Spec& out, std::string& error);

// Fills every field of `out` from the keys of `v`; defaults when `v` is not an object.
void readPhase(const JVal& v, PhaseSpec& out);

// At most 100 bytes of `s` in which every byte other than an ASCII letter, digit, '-' or '.' is '_'.
std::string sanitizeKey(const std::string& s);

// The id text of a numeric id: whole numbers below 9e15 in magnitude as integers, others "%.17g".
std::string numId(double d);

// Appends the colours of an "edges" object to `hole.edges`; does nothing unless `v` is an object.
void readEdges(const JVal* v, HoleSpec& hole);

// The built-in spec of the demo option: the main window with three slabs.
extern const char* const kDemoSpec;

}  // namespace tzo::vitrd
