// Triangle lists as the asset generator builds them, and their OBJ text.
#pragma once

#include <string>
#include <vector>

struct P3 {
  double x = 0, y = 0, z = 0;
};
inline P3 operator+(P3 a, P3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline P3 operator-(P3 a, P3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline P3 operator*(P3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
P3 unit(P3 a);

struct Vtx {
  P3 p;
  P3 n;  // unit
  double u = 0, v = 0;
};

struct MeshBuilder {
  std::vector<Vtx> verts;  // three per triangle, counter-clockwise seen from the side the normals face

  // Adds the triangle wound to face its vertex normals; a degenerate one is dropped.
  void tri(const Vtx& a, const Vtx& b, const Vtx& c);
  // a, b, c, d around the quad: the triangles a b c and a c d.
  void quad(const Vtx& a, const Vtx& b, const Vtx& c, const Vtx& d);
  void append(const MeshBuilder& other);
};

// The OBJ text of a mesh: each distinct position, normal and texture coordinate once (in order of
// first use, numbers with 6 decimals), then one "f v/vt/vn v/vt/vn v/vt/vn" line per triangle.
std::string toObj(const MeshBuilder& mesh, const std::string& name);
