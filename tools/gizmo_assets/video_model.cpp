// The video model: a plastic front plate with a rounded lip over a polished steel shell whose back
// curves round into the sides, the click wheel in its well, and the ports on the top and bottom
// walls. The face, the lip, the steel edge and the back share one outline, so their seams match.
#include <cmath>

#include "device_dims.h"
#include "models.h"
#include "shapes.h"

using namespace tzo::gizmod;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kStep = 0.002;  // longest straight piece of the outline

int pieces(double length) { return static_cast<int>(std::ceil(length / kStep)); }

}  // namespace

std::map<std::string, MeshBuilder> videoMeshes() {
  const Geo& g = VIDEO;
  const double face = g.depth / 2, back = -g.depth / 2;
  // The walls sit a hair inside the extents so the port plates on them stay within the box.
  const double hw = g.width / 2, hh = g.height / 2 - 0.0003;
  const double r = kVideoCorner;
  const Outline outline = roundedRect(hw, hh, r, 16, pieces(2 * (hw - r)), pieces(2 * (hh - r)));
  const double joint = face - kVideoPlateDepth;  // where the plastic meets the steel
  const double groove = 0.00012;

  std::map<std::string, MeshBuilder> out;

  MeshBuilder plate;
  {
    std::vector<std::pair<double, double>> boundary;
    for (const OutlinePt& p : offsetOutline(outline, -kVideoLip)) boundary.push_back({p.a, p.b});
    faceWithHole(plate, Plane::XY, boundary, 0, g.wheelY, kVideoWheel.wellR, face);
    Profile lip = join({
        arc(-kVideoLip, face - kVideoLip, kVideoLip, kPi / 2, 0, 10),
        line(0, face - kVideoLip, 0, joint + 0.0001, 1, 0),
    });
    sweep(plate, Plane::XY, outline, true, lip);
    sweep(plate, Plane::XY, outline, true, line(0, joint + 0.0001, -groove, joint, 0.1, -0.12));
  }
  out["duzadi_plate_black"] = plate;
  out["duzadi_plate_white"] = plate;

  MeshBuilder edge;
  sweep(edge, Plane::XY, outline, true, line(-groove, joint, 0, joint - 0.0001, 0.1, 0.12));
  sweep(edge, Plane::XY, outline, true,
        join({line(0, joint - 0.0001, 0, back + kVideoBackRound, 1, 0),
              arc(-kVideoBackRound, back + kVideoBackRound, kVideoBackRound, 0, -kPi / 2, 10)}));
  out["duzadi_steel_edge"] = edge;

  // Seen from behind, +x is on the left: the mask is mirrored so its engraving reads correctly.
  MeshBuilder steelBack;
  flatFace(steelBack, Plane::XY, offsetOutline(outline, -kVideoBackRound), 0, 0, back, true,
           [&](const P3& p) -> std::pair<double, double> {
             return {0.5 - p.x / g.width, 0.5 + p.y / g.height};
           });
  out["duzadi_steel_back"] = steelBack;

  MeshBuilder well = wellMesh(kVideoWheel, g.wheelY, face, 0.0028);
  out["duzadi_well_black"] = well;
  out["duzadi_well_white"] = well;
  MeshBuilder wheel = wheelMesh(kVideoWheel, g.wheelY, face, 0.0003, 0.0014);
  out["duzadi_wheel_black"] = wheel;
  out["duzadi_wheel_white"] = wheel;
  MeshBuilder center = centerMesh(kVideoWheel, g.wheelY, face, 0.00035, g.buttonTravel);
  out["duzadi_center_black"] = center;
  out["duzadi_center_white"] = center;

  // Ports, as dark plates just outside the walls: the headphone jack and the hold switch (with its
  // slider) on top, the dock connector below. Plane XZ puts the plate's height along y.
  MeshBuilder ports;
  const double topWall = hh + 0.00003, bottomWall = -hh - 0.00003;
  lathe(ports, Plane::XZ, kVideoJackX, kVideoPortZ, line(0, topWall, 0.00175, topWall, 0, 1), 64);
  lathe(ports, Plane::XZ, kVideoJackX, kVideoPortZ,
        line(0.00175, topWall, 0.0021, topWall - 0.00003, 0.5, 0.87), 64);
  flatFace(ports, Plane::XZ, roundedRect(0.0035, 0.0011, 0.001, 8, 4, 1), kVideoHoldX, kVideoPortZ, topWall,
           false);
  box(ports, {kVideoHoldX - 0.0018, hh + 0.000125, kVideoPortZ}, {0.0012, 0.000125, 0.0007});
  flatFace(ports, Plane::XZ, roundedRect(0.0105, 0.0013, 0.0008, 8, 16, 1), 0, kVideoPortZ, bottomWall, true);
  box(ports, {0, -hh - 0.00006, kVideoPortZ}, {0.0092, 0.00001, 0.00035});
  out["duzadi_ports"] = ports;
  return out;
}
