// Surfaces the two player models are built from: outlines swept along profiles (rounded edges),
// lathed rings (wheels, wells, buttons), flat faces bounded by an outline, with or without a round
// hole, and small boxes. Neighbouring surfaces are built from the same outline points, so their
// shared edges match exactly and no crack opens between them.
#pragma once

#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

#include "mesh_builder.h"

// A point of a closed convex outline in a plane, with its outward unit normal in that plane.
struct OutlinePt {
  double a = 0, b = 0;    // plane coordinates
  double na = 0, nb = 0;  // outward normal
};
using Outline = std::vector<OutlinePt>;  // counter-clockwise, the first point not repeated

// A rounded rectangle centred on the origin: half extents ha, hb, corner radius r, every corner
// with `arcSegments` segments, straight sides cut into `sideA` (along a) and `sideB` pieces.
Outline roundedRect(double ha, double hb, double r, int arcSegments, int sideA, int sideB);

// Each point moved along its normal by `offset` (negative: inwards). Exact for rounded rectangles
// while -offset stays below the corner radius.
Outline offsetOutline(const Outline& o, double offset);

// One smooth strip of a cross-section: outward offset from the outline, height along the sweep's
// axis, and the section's unit normal (outward part, axis part).
struct ProfilePt {
  double offset = 0, h = 0;
  double nOut = 0, nH = 0;
};
using Profile = std::vector<ProfilePt>;

// A circular arc of the section around (offset co, height ch), radius r, from angle t0 to t1
// (radians; 0 points outwards, pi/2 along +axis), in `segments` steps, normals pointing away from
// the arc's centre.
Profile arc(double co, double ch, double r, double t0, double t1, int segments);

// A straight piece of the section from (o0, h0) to (o1, h1) with the normal (nOut, nH).
Profile line(double o0, double h0, double o1, double h1, double nOut, double nH);

// The strips joined into one smooth strip (consecutive duplicates dropped).
Profile join(std::initializer_list<Profile> parts);

// Where plane coordinates and heights go in model space.
enum class Plane {
  XY,  // outline in x, y; heights along z
  XZ,  // outline in x, z; heights along y
};
P3 place(Plane plane, double a, double b, double h);
P3 placeNormal(Plane plane, double na, double nb, double nh);

using UvFn = std::function<std::pair<double, double>(const P3&)>;
inline std::pair<double, double> noUv(const P3&) { return {0, 0}; }

// The points from index `from` to index `to` (both included, wrapping past the end).
Outline slice(const Outline& o, size_t from, size_t to);

// The profile swept along the outline, closed (back to its first point) or open.
void sweep(MeshBuilder& m, Plane plane, const Outline& o, bool closed, const Profile& profile,
           const UvFn& uv = noUv);

// The flat region inside the outline (relative to the centre (ca, cb), star-shaped around it) at
// height h, facing +axis (or -axis when `down`), as a fan from the centre.
void flatFace(MeshBuilder& m, Plane plane, const Outline& o, double ca, double cb, double h, bool down,
              const UvFn& uv = noUv);

// The flat region between an outline (given as points only, counter-clockwise, star-shaped around
// the hole's centre) and a round hole of radius r around (ca, cb), at height h facing +axis. The
// hole's edge takes one point per outline point, on the ray from the centre.
void faceWithHole(MeshBuilder& m, Plane plane, const std::vector<std::pair<double, double>>& outline,
                  double ca, double cb, double r, double h, const UvFn& uv = noUv);

// A surface of revolution about the axis through (ca, cb): profile points give the radius as
// `offset` and the height as `h`, with (radial, axial) normals; `segments` steps around.
void lathe(MeshBuilder& m, Plane plane, double ca, double cb, const Profile& profile, int segments,
           const UvFn& uv = noUv);

// An axis-aligned box (all six faces), every vertex with the texture coordinate (u, v).
void box(MeshBuilder& m, P3 centre, P3 half, double u = 0, double v = 0);
