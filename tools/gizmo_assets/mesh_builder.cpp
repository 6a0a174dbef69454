/*
 * Collects triangles as a flat vertex list, three entries each and nothing shared, then writes
 * that list as OBJ text. quad feeds tri, which drops slivers and settles the winding, while append
 * copies finished triangles untouched. Equal vertices are merged only in toObj, by comparing their
 * printed lines.
 */
#include "mesh_builder.h"

#include <cmath>
#include <cstdio>
#include <unordered_map>

P3 unit(P3 a) {
  double l = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
  return l > 0 ? a * (1 / l) : P3{0, 0, 1};
}

void MeshBuilder::tri(const Vtx& a, const Vtx& b, const Vtx& c) {
  P3 e1 = b.p - a.p, e2 = c.p - a.p;
  P3 g = {e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
  // The cross product is twice the triangle's area long, so this is the square of that: the 1e-26
  // limit means a length of 1e-13.
  double area2 = g.x * g.x + g.y * g.y + g.z * g.z;
  if (area2 < 1e-26) return;  // degenerate (a crease or a closed end): nothing to draw
  P3 n = a.n + b.n + c.n;
  // Swapping b and c reverses the winding while each vertex keeps its own normal and texture
  // coordinate. With a (0,0,0), b (0,1,0), c (1,0,0) and normals along +z, g.z is -1, so a, c, b
  // is stored.
  bool flipped = g.x * n.x + g.y * n.y + g.z * n.z < 0;
  verts.push_back(a);
  verts.push_back(flipped ? c : b);
  verts.push_back(flipped ? b : c);
}

void MeshBuilder::quad(const Vtx& a, const Vtx& b, const Vtx& c, const Vtx& d) {
  tri(a, b, c);
  tri(a, c, d);
}

void MeshBuilder::append(const MeshBuilder& other) {
  verts.insert(verts.end(), other.verts.begin(), other.verts.end());
}

namespace {

// Numbers as they are written; -0.000000 becomes 0.000000 so equal values share one line.
std::string num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6f", v);
  std::string s = buf;
  if (s == "-0.000000") s = "0.000000";
  return s;
}

// Appends `line` to `out` the first time it is seen; its 1-based index.
size_t indexOf(const std::string& line, std::unordered_map<std::string, size_t>& seen, std::string& out) {
  // The size is read before the insertion, so the first line gets 1. OBJ counts v, vt and vn
  // separately, hence one map for each.
  auto [it, fresh] = seen.emplace(line, seen.size() + 1);
  if (fresh) out += line + "\n";
  return it->second;
}

}  // namespace

std::string toObj(const MeshBuilder& mesh, const std::string& name) {
  std::unordered_map<std::string, size_t> positions, normals, uvs;
  std::string vText, vnText, vtText, fText;
  for (size_t t = 0; t < mesh.verts.size(); t += 3) {
    fText += "f";
    for (size_t k = 0; k < 3; k++) {
      const Vtx& v = mesh.verts[t + k];
      P3 n = unit(v.n);
      size_t pi = indexOf("v " + num(v.p.x) + " " + num(v.p.y) + " " + num(v.p.z), positions, vText);
      size_t ni = indexOf("vn " + num(n.x) + " " + num(n.y) + " " + num(n.z), normals, vnText);
      size_t ti = indexOf("vt " + num(v.u) + " " + num(v.v), uvs, vtText);
      fText += " " + std::to_string(pi) + "/" + std::to_string(ti) + "/" + std::to_string(ni);
    }
    fText += "\n";
  }
  return "# " + name + ", written by gizmo_assets: model metres, +z out of the device's face\no " + name +
         "\n" + vText + vtText + vnText + fText;
}
