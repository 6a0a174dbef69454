/*
 * Builds the text of the dump lines and leaves printing to the caller. phaseLine puts the surface,
 * its slabs and its plates through shownPhase, so one pin overrides their animations alike.
 * dumpedLine takes the centre from the geometry and hands it to offNormalDegrees along with the
 * head, so distance and angle refer to the same point.
 */
#include "dump/dump_lines.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "appendf.h"
#include "state/vitrd.h"

namespace tzo::vitrd {

namespace {

void appendValue(std::string& out, const std::string& id, float v) {
  char text[64];
  std::snprintf(text, sizeof text, "%f", double(v));
  // The cut truncates and does not round: 0.45678 is formatted as "0.456780" and comes out as
  // "0.456".
  out += id + "=" + std::string(text).substr(0, 5);
}

}  // namespace

float shownPhase(float pin, const PhaseAnim& anim) {
  // A pin of exactly 0 still counts as pinned; a negative one hands over to the animation.
  if (pin >= 0) return std::clamp(pin, 0.f, 1.f);
  return anim.on ? anim.value : 1.f;
}

std::string phaseLine(const Surface& s, float pin, double t, long long seq) {
  std::string line = "phase ";
  appendValue(line, s.spec.name, shownPhase(pin, s.surfacePhase));
  for (const SlabSlot& slot : s.slabSlots) {
    line += " ";
    appendValue(line, slot.spec.id, shownPhase(pin, slot.phase));
  }
  for (const PlateSlot& plate : s.plateSlots) {
    line += " plate:";
    appendValue(line, plate.spec.id, shownPhase(pin, plate.phase));
  }
  appendf(line, " (t=%.4f, spec seq %lld)", t, seq);
  return line;
}

double offNormalDegrees(v3 n, v3 centre, v3 head) {
  v3 to = head - centre;
  double d = std::sqrt(double(to.x) * to.x + double(to.y) * to.y + double(to.z) * to.z);
  double c = 0;
  if (d > 1e-12) c = (double(n.x) * to.x + double(n.y) * to.y + double(n.z) * to.z) / d;
  // Rounding can put the cosine of a head straight on the normal just above 1.
  if (!std::isfinite(c)) c = 0;
  // The finite check has to come first, since clamp passes a NaN through. A head at the centre
  // leaves c at 0, and acos(0) gives 90 degrees.
  return std::acos(std::clamp(c, -1.0, 1.0)) * 57.2958;
}

std::string dumpedLine(const std::string& path, int texW, int texH, const std::string& label,
                       const Geometry& g, float steamW, float steamH, v3 head) {
  v3 centre = geometryCentre(g, steamW, steamH);
  std::string line;
  appendf(line,
          "dumped %s (%dx%d, geometry %s: centre %.2f %.2f %.2f, %.2f x %.2f m, head %.2f m away at %.0f deg "
          "off-normal)",
          path.c_str(), texW, texH, label.c_str(), double(centre.x), double(centre.y), double(centre.z),
          double(length(g.U) * steamW), double(length(g.V) * steamH), double(length(head - centre)),
          offNormalDegrees(g.N, centre, head));
  return line;
}

}  // namespace tzo::vitrd
