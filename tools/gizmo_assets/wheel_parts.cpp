// The click wheel, the well it sits in and the centre button, as lathed rings around the wheel's
// axis. The wheel's texture covers the square around its outer radius.
#include <cmath>

#include "device_dims.h"
#include "models.h"
#include "shapes.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kAround = 96;  // segments around the wheel: under 0.1 px off round in a face image

}  // namespace

MeshBuilder wheelMesh(const WheelDims& w, double wheelY, double face, double recess, double thickness) {
  const double top = face - recess, bottom = top - thickness;
  const double innerRound = 0.0004, outerRound = 0.0006;
  Profile ring = join({
      line(w.innerR, bottom, w.innerR, top - innerRound, -1, 0),
      arc(w.innerR + innerRound, top - innerRound, innerRound, kPi, kPi / 2, 8),
      arc(w.wheelR - outerRound, top - outerRound, outerRound, kPi / 2, 0, 8),
      line(w.wheelR, top - outerRound, w.wheelR, bottom, 1, 0),
  });
  UvFn uv = [&](const P3& p) -> std::pair<double, double> {
    return {p.x / (2 * w.wheelR) + 0.5, (p.y - wheelY) / (2 * w.wheelR) + 0.5};
  };
  MeshBuilder m;
  lathe(m, Plane::XY, 0, wheelY, ring, kAround, uv);
  lathe(m, Plane::XY, 0, wheelY, line(w.innerR, bottom, w.wheelR, bottom, 0, -1), kAround, uv);
  return m;
}

MeshBuilder wellMesh(const WheelDims& w, double wheelY, double face, double depth) {
  MeshBuilder m;
  const double floor = face - depth;
  // The wall faces the axis; the floor reaches under the face so no gap opens at the rim.
  lathe(m, Plane::XY, 0, wheelY, line(w.wellR, face, w.wellR, floor, -1, 0), kAround);
  lathe(m, Plane::XY, 0, wheelY, line(0, floor, w.wellR + 0.0003, floor, 0, 1), kAround);
  return m;
}

MeshBuilder centerMesh(const WheelDims& w, double wheelY, double face, double recess, double travel) {
  const double top = face - recess, round = 0.0005;
  Profile cap = join({
      line(0, top, w.centerR - round, top, 0, 1),
      arc(w.centerR - round, top - round, round, kPi / 2, 0, 8),
      line(w.centerR, top - round, w.centerR, top - round - travel - 0.0008, 1, 0),
  });
  MeshBuilder m;
  lathe(m, Plane::XY, 0, wheelY, cap, kAround);
  return m;
}
