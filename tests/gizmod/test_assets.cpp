/*
 * Writes one OBJ box for each entry of partTable(), as dir/name/name.obj, sized from the geometry
 * of the part's model. Shells and edges get a box of the full body, other parts a small one at the
 * wheel's height on the front face. The first failed write ends the run with false and leaves the
 * earlier files in place.
 */
#include "test_assets.h"

#include <sys/stat.h>

#include <cstdio>

#include "appendf.h"
#include "atomic_file.h"
#include "model.h"
#include "pose.h"

using namespace tzo;
using namespace tzo::gizmod;

namespace {

// A box of the given half sizes around `c`, two triangles per side, each corner v/vt/vn.
std::string box(v3 c, v3 half) {
  std::string s;
  // Bits 0, 1 and 2 of i choose the sign of x, y and z: i = 5 is (+, -, +), which OBJ counts as
  // vertex 6.
  for (int i = 0; i < 8; i++)
    appendf(s, "v %f %f %f\n", double(c.x + (i & 1 ? half.x : -half.x)),
            double(c.y + (i & 2 ? half.y : -half.y)), double(c.z + (i & 4 ? half.z : -half.z)));
  s += "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n";
  s += "vn -1 0 0\nvn 1 0 0\nvn 0 -1 0\nvn 0 1 0\nvn 0 0 -1\nvn 0 0 1\n";
  // Corners (1-based) of each side, counter-clockwise from outside.
  const int sides[6][4] = {{1, 5, 7, 3}, {2, 4, 8, 6}, {1, 2, 6, 5},
                           {3, 7, 8, 4}, {1, 3, 4, 2}, {5, 6, 8, 7}};
  // Side f uses normal f + 1, so `sides` and the vn lines must keep the same order.
  for (int f = 0; f < 6; f++) {
    const int* q = sides[f];
    appendf(s, "f %d/1/%d %d/2/%d %d/3/%d\n", q[0], f + 1, q[1], f + 1, q[2], f + 1);
    appendf(s, "f %d/1/%d %d/3/%d %d/4/%d\n", q[0], f + 1, q[2], f + 1, q[3], f + 1);
  }
  return s;
}

}  // namespace

bool writeTestAssets(const std::string& dir) {
  mkdir(dir.c_str(), 0755);
  for (const Part& p : partTable()) {
    const Geo& g = geoFor(p.model);
    bool body = p.name.find("shell") != std::string::npos || p.name.find("edge") != std::string::npos;
    std::string obj = body ? box({0, 0, 0}, {g.width / 2, g.height / 2, g.depth / 2})
                           : box({0, g.wheelY, g.depth / 2}, {0.006f, 0.006f, 0.0005f});
    std::string sub = dir + "/" + p.name;
    mkdir(sub.c_str(), 0755);
    if (!writeAtomic(sub + "/" + p.name + ".obj", obj)) return false;
  }
  return true;
}
