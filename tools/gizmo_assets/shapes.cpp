/*
 * Turns outlines and profiles into triangles added to a MeshBuilder. Some functions only make or
 * reshape point lists; sweep, flatFace, faceWithHole and lathe then map such points into model
 * space with place and emit them through tri or quad. Their vertices pass through vertex, which
 * normalises the normal and asks the UvFn for a texture coordinate from the model-space position.
 * Winding is not tracked here, since tri orients each triangle by its normals.
 */
#include "shapes.h"

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

Vtx vertex(P3 p, P3 n, const UvFn& uv) {
  auto [u, v] = uv(p);
  return Vtx{p, unit(n), u, v};
}

}  // namespace

Outline roundedRect(double ha, double hb, double r, int arcSegments, int sideA, int sideB) {
  Outline o;
  // Corner centres counter-clockwise from the lower right, each followed by the side after it.
  const double ca[4] = {ha - r, ha - r, -(ha - r), -(ha - r)};
  const double cb[4] = {-(hb - r), hb - r, hb - r, -(hb - r)};
  for (int c = 0; c < 4; c++) {
    double start = -kPi / 2 + c * kPi / 2;
    // The arc stops one step short because the side loop below adds its end point. Callers index
    // into the outline by these counts: with 12 arc segments, sideB 2 and sideA 18, the side along
    // +b starts at 12 + 2 + 12 = 26 and the outline has 88 points.
    for (int s = 0; s < arcSegments; s++) {
      double t = start + (kPi / 2) * s / arcSegments;
      o.push_back({ca[c] + r * std::cos(t), cb[c] + r * std::sin(t), std::cos(t), std::sin(t)});
    }
    // The straight side from this corner's end to the next corner's start.
    double end = start + kPi / 2;
    double ea = ca[c] + r * std::cos(end), eb = cb[c] + r * std::sin(end);
    // Corners 0 and 2 are followed by a side running along b, corners 1 and 3 by one along a.
    int n = c % 2 == 0 ? sideB : sideA;
    double na = std::cos(end), nb = std::sin(end);
    double ta = ca[(c + 1) % 4] + r * std::cos(end) - ea, tb = cb[(c + 1) % 4] + r * std::sin(end) - eb;
    // Step 0 is the corner's end, so n must be at least 1 to keep it; step n is left to the next
    // corner, which starts there.
    for (int s = 0; s < n; s++) o.push_back({ea + ta * s / n, eb + tb * s / n, na, nb});
  }
  return o;
}

Outline offsetOutline(const Outline& o, double offset) {
  Outline out = o;
  for (OutlinePt& p : out) {
    p.a += p.na * offset;
    p.b += p.nb * offset;
  }
  return out;
}

Profile arc(double co, double ch, double r, double t0, double t1, int segments) {
  Profile p;
  // Both ends are included, giving segments + 1 points, because a profile is open.
  for (int i = 0; i <= segments; i++) {
    double t = t0 + (t1 - t0) * i / segments;
    p.push_back({co + r * std::cos(t), ch + r * std::sin(t), std::cos(t), std::sin(t)});
  }
  return p;
}

Profile line(double o0, double h0, double o1, double h1, double nOut, double nH) {
  // The normal may have any length except zero, which would divide by zero here.
  double l = std::sqrt(nOut * nOut + nH * nH);
  return {{o0, h0, nOut / l, nH / l}, {o1, h1, nOut / l, nH / l}};
}

Profile join(std::initializer_list<Profile> parts) {
  Profile out;
  for (const Profile& part : parts)
    for (const ProfilePt& p : part) {
      // Position and normal must both match exactly. A line ending at offset 0 with normal (1, 0)
      // meets an arc with co = -r and t0 = 0 this way, and one copy goes. Points that share a
      // place but not a normal both stay, which makes a sharp edge.
      if (!out.empty() && out.back().offset == p.offset && out.back().h == p.h && out.back().nOut == p.nOut &&
          out.back().nH == p.nH)
        continue;
      out.push_back(p);
    }
  return out;
}

// For (a, b, h) = (1, 2, 3), XY gives (1, 2, 3) and XZ gives (1, 3, 2).
P3 place(Plane plane, double a, double b, double h) { return plane == Plane::XY ? P3{a, b, h} : P3{a, h, b}; }

P3 placeNormal(Plane plane, double na, double nb, double nh) { return place(plane, na, nb, nh); }

Outline slice(const Outline& o, size_t from, size_t to) {
  Outline out;
  // Only reaching `to` ends the loop, so it must be a valid index. Of 88 points, 70 to 0 yields
  // 19; equal indices yield one point.
  for (size_t i = from;; i = (i + 1) % o.size()) {
    out.push_back(o[i]);
    if (i == to) break;
  }
  return out;
}

void sweep(MeshBuilder& m, Plane plane, const Outline& o, bool closed, const Profile& profile,
           const UvFn& uv) {
  auto at = [&](size_t i, size_t j) {
    const OutlinePt& q = o[i % o.size()];
    // The wrap joins a closed outline's last piece to its first point; an open sweep stops before
    // needing it.
    const ProfilePt& s = profile[j];
    return vertex(place(plane, q.a + q.na * s.offset, q.b + q.nb * s.offset, s.h),
                  placeNormal(plane, q.na * s.nOut, q.nb * s.nOut, s.nH), uv);
  };
  const size_t pieces = closed ? o.size() : o.size() - 1;
  for (size_t j = 0; j + 1 < profile.size(); j++)
    for (size_t i = 0; i < pieces; i++) m.quad(at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1));
}

void flatFace(MeshBuilder& m, Plane plane, const Outline& o, double ca, double cb, double h, bool down,
              const UvFn& uv) {
  P3 n = placeNormal(plane, 0, 0, down ? -1 : 1);
  Vtx c = vertex(place(plane, ca, cb, h), n, uv);
  for (size_t i = 0; i < o.size(); i++) {
    const OutlinePt& p = o[i];
    const OutlinePt& q = o[(i + 1) % o.size()];
    m.tri(c, vertex(place(plane, ca + p.a, cb + p.b, h), n, uv),
          vertex(place(plane, ca + q.a, cb + q.b, h), n, uv));
  }
}

void faceWithHole(MeshBuilder& m, Plane plane, const std::vector<std::pair<double, double>>& outline,
                  double ca, double cb, double r, double h, const UvFn& uv) {
  P3 n = placeNormal(plane, 0, 0, 1);
  auto onHole = [&](const std::pair<double, double>& p) {
    double da = p.first - ca, db = p.second - cb;
    // An outline point on the centre has no ray and would divide by zero. With the centre at the
    // origin and r = 1, the point (3, 4) has l = 5 and lands on (0.6, 0.8).
    double l = std::sqrt(da * da + db * db);
    return vertex(place(plane, ca + r * da / l, cb + r * db / l, h), n, uv);
  };
  for (size_t i = 0; i < outline.size(); i++) {
    const auto& p = outline[i];
    const auto& q = outline[(i + 1) % outline.size()];
    m.quad(onHole(p), vertex(place(plane, p.first, p.second, h), n, uv),
           vertex(place(plane, q.first, q.second, h), n, uv), onHole(q));
  }
}

void lathe(MeshBuilder& m, Plane plane, double ca, double cb, const Profile& profile, int segments,
           const UvFn& uv) {
  auto at = [&](int i, size_t j) {
    // Wrapping i makes the last column reuse angle 0 exactly; the sine of a rounded 2 pi is not
    // quite 0 and would open a seam.
    double t = 2 * kPi * (i % segments) / segments;
    double c = std::cos(t), s = std::sin(t);
    const ProfilePt& p = profile[j];
    return vertex(place(plane, ca + p.offset * c, cb + p.offset * s, p.h),
                  placeNormal(plane, p.nOut * c, p.nOut * s, p.nH), uv);
  };
  // Where the radius is 0 two corners of the quad coincide, and tri drops the empty half, leaving
  // a fan.
  for (size_t j = 0; j + 1 < profile.size(); j++)
    for (int i = 0; i < segments; i++) m.quad(at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1));
}

void box(MeshBuilder& m, P3 c, P3 h, double tu, double tv) {
  for (int axis = 0; axis < 3; axis++)
    for (int side = -1; side <= 1; side += 2) {
      // Unit vectors: the face normal along `axis`, and the two others spanning the face.
      P3 e[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
      P3 n = e[axis] * side, u = e[(axis + 1) % 3], v = e[(axis + 2) % 3];
      // The half extents follow the same cyclic order as n, u and v: for axis 1 these are y, z and
      // x.
      double hn = axis == 0 ? h.x : axis == 1 ? h.y : h.z;
      double hu = axis == 0 ? h.y : axis == 1 ? h.z : h.x;
      double hv = axis == 0 ? h.z : axis == 1 ? h.x : h.y;
      P3 f = c + n * hn;
      auto at = [&](double su, double sv) { return Vtx{f + u * (su * hu) + v * (sv * hv), n, tu, tv}; };
      m.quad(at(-1, -1), at(1, -1), at(1, 1), at(-1, 1));
    }
}
