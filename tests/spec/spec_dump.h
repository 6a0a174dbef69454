// A text of every field of a Spec, so that tests can compare whole records and show differences.
#pragma once

#include <cstdio>
#include <string>

#include "spec/spec.h"

using namespace tzo;
using namespace tzo::vitrd;

// Nine significant digits tell any two distinct floats apart, so a float field that is off by one
// unit in the last place still changes the text. The price is that rounding shows: 0.369 stored in
// a float prints as 0.368999988, and expected strings must be written that way.
inline std::string dumpNum(double d) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.9g", d);
  return buf;
}

// Doubles (wall-clock times) in full.
inline std::string dumpD(double d) {
  // Seventeen significant digits bring a double back exactly. With sign, point and exponent that
  // is about 24 characters, so 40 bytes leave room.
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", d);
  return buf;
}

inline std::string dumpColor(const Color& c) {
  // The channels of an unset colour are not printed, so two unset colours compare equal whatever
  // their channels hold.
  if (!c.set) return "unset";
  std::string o = "(";
  o += dumpNum(c.r) + " " + dumpNum(c.g) + " " + dumpNum(c.b) + " " + dumpNum(c.a) + ")";
  return o;
}

inline std::string dumpV3(const v3& v) { return "[" + dumpNum(v.x) + " " + dumpNum(v.y) + " " + dumpNum(v.z) + "]"; }

// The duration goes through dumpNum, but the start time needs dumpD: at nine digits
// 1700000000123.5 would lose everything below ten thousand.
inline std::string dumpPhase(const PhaseSpec& p) {
  return "phase " + dumpNum(p.phase) + (p.materialize ? " materialize" : "") + " ms " + dumpNum(p.phaseMs) +
         " at " + dumpD(p.appearAt);
}

// The text depends on s.placed: " placed " or " at " stands before the same coordinates, so two
// slabs at equal positions still differ when only one has the flag.
inline std::string dumpSlab(const SlabSpec& s) {
  std::string o = "slab " + s.id + " " + s.material + " " + dumpNum(s.w) + "x" + dumpNum(s.h) + " r " +
                  dumpNum(s.r) + (s.placed ? " placed " : " at ") + dumpNum(s.x) + "," + dumpNum(s.y) + " dz " +
                  dumpNum(s.dz) + " off " + dumpNum(s.ox) + "," + dumpNum(s.oy) + " tint " + dumpColor(s.tint) +
                  " fill " + dumpColor(s.fill) + " " + dumpPhase(s.phaseSpec);
  const HoleSpec& h = s.hole;
  o += "\n  hole " + std::string(h.on ? "on" : "off") + " shadow " + dumpNum(h.shadow) + " y " + dumpNum(h.y) +
       " blur " + dumpNum(h.blur) + " fill " + dumpColor(h.fill);
  // A bar opens each edge list even when the list is empty, so a colour that moves to another edge
  // changes the text. Four empty edges print as "| | | |".
  for (const auto& edge : h.edges) {
    o += " |";
    for (const Color& c : edge) {
      o += ' ';
      o += dumpColor(c);
    }
  }
  if (h.hasClip)
    o += " clip " + dumpNum(h.clip[0]) + " " + dumpNum(h.clip[1]) + " " + dumpNum(h.clip[2]) + " " + dumpNum(h.clip[3]);
  return o + "\n";
}

// The exit time is printed in full like the other clock times, while its duration gets nine
// digits.
inline std::string dumpPlate(const PlateSpec& p) {
  return "plate " + p.id + " " + p.material + " " + dumpNum(p.x) + "," + dumpNum(p.y) + " " + dumpNum(p.w) + "x" +
         dumpNum(p.h) + " r " + dumpNum(p.r) + " " + dumpPhase(p.phaseSpec) + " tint " + dumpColor(p.tint) +
         " fill " + dumpColor(p.fill) + (p.occluder ? " occluder" : "") + " shadow " + dumpNum(p.shadow) +
         " exit " + dumpD(p.exitAt) + "/" + dumpNum(p.exitMs) + "\n";
}

inline std::string dumpSurface(const SurfSpec& s) {
  std::string o = "surface " + s.name + " key " + s.overlayKey + " " + s.material + " " + std::to_string(s.texW) +
                  "x" + std::to_string(s.texH) + " radius " + dumpNum(s.radius) + (s.visible ? " visible" : "") +
                  (s.armed ? " armed" : "") + " " + dumpPhase(s.phaseSpec) + " coverDz " + dumpNum(s.coverDz) +
                  (s.scaleFromOverlay ? " from-overlay" : "") + (s.stereo ? " stereo" : "") + " crop " +
                  dumpNum(s.cropLo) + ".." + dumpNum(s.cropHi) + "\n";
  // The flag is printed apart from the list, so a surface with an empty shape list differs from
  // one without any.
  if (s.hasShapes) o += " shapes";
  for (const ShapeSpec& sh : s.shapes)
    o += " (" + dumpNum(sh.x) + " " + dumpNum(sh.y) + " " + dumpNum(sh.w) + " " + dumpNum(sh.h) + " " + dumpNum(sh.r) + ")";
  // The vectors are left out while the quad is invalid; a test that cares about their values then
  // has to look at them directly, as QuadNeedsAllThreeVectors does.
  if (s.quadValid) o += " quad " + dumpV3(s.quadO) + dumpV3(s.quadU) + dumpV3(s.quadV);
  // A token that remains on an inactive morph is printed too, so it cannot go unnoticed in a
  // comparison.
  if (s.morphActive || !s.morphToken.empty()) o += " morph " + s.morphToken + " " + dumpD(s.morphAt);
  for (const MaskSpec& m : s.masks)
    o += " mask (" + dumpNum(m.x) + " " + dumpNum(m.y) + " " + dumpNum(m.w) + " " + dumpNum(m.h) + " " + dumpNum(m.dz) + ")";
  // This newline is written even if none of the optional parts above were, which is why the
  // expected demo text holds an empty line.
  o += "\n";
  for (const SlabSpec& sl : s.slabs) o += dumpSlab(sl);
  for (const PlateSpec& p : s.plates) o += dumpPlate(p);
  // The total and the ids are separate fields, and the total may be larger than the number of ids
  // listed.
  o += "dropped " + std::to_string(s.droppedPlateCount);
  for (const std::string& id : s.droppedPlateIds) o += " " + id;
  return o + "\n";
}

inline std::string dumpSpec(const Spec& s) {
  std::string o = "seq " + std::to_string(s.seq) + " dial " + dumpNum(s.dial) + " tune " + dumpNum(s.refract) + " " +
                  dumpNum(s.frost) + " " + dumpNum(s.light) + " hueK " + dumpNum(s.hueK) + " hue " + dumpColor(s.hue) +
                  (s.stereo ? " stereo" : "") + (s.reduceMotion ? " reduce" : "") + " unitM " + dumpNum(s.unitM) +
                  " roomDim " + dumpNum(s.roomDim) + "\n";
  // Masks and surfaces are printed in stored order, so a change of order alone makes two dumps
  // differ.
  for (const WorldMask& m : s.masks) o += "world mask " + dumpV3(m.O) + dumpV3(m.U) + dumpV3(m.V) + "\n";
  for (const SurfSpec& surf : s.surfaces) o += dumpSurface(surf);
  return o;
}
