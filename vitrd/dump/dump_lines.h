// The lines a surface dump prints: the materialize phases it was drawn at, and where the surface
// lay relative to the head.
#pragma once

#include <cstdint>
#include <string>

#include "pose.h"

namespace tzo::vitrd {

struct Surface;
struct PhaseAnim;
struct Geometry;

// The progress an element is shown at, as the phase line prints it: the --phase pin clamped to
// 0..1 when it is 0 or more, else the animation's value while it is on, else 1.
float shownPhase(float pin, const PhaseAnim& anim);

// "phase NAME=v ID=v ... plate:ID=v ... (t=T, spec seq N)": the cover, every active slab and every
// plate, each value "%f" cut to 5 characters; `t` is the last phase step in seconds.
std::string phaseLine(const Surface& s, float pin, double t, long long seq);

// The angle in degrees between the unit normal `n` and the direction from `centre` to `head`:
// 90 when the head is at the centre, never NaN (the cosine is clamped; a zero normal gives 90).
double offNormalDegrees(v3 n, v3 centre, v3 head);

// "dumped PATH (WxH, geometry LABEL: centre X Y Z, W x H m, head D m away at A deg off-normal)".
std::string dumpedLine(const std::string& path, int texW, int texH, const std::string& label,
                       const Geometry& g, float steamW, float steamH, v3 head);

}  // namespace tzo::vitrd
