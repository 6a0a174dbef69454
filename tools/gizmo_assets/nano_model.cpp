// The nano: an extruded aluminium shell (a rounded-rectangle section along y) closed by two white
// plastic end caps, with the wheel in its well on the face and the ports on the caps' ends. The
// shell, its back and the caps share one section outline and one list of heights, so every seam
// between them matches exactly.
#include <cmath>

#include "device_dims.h"
#include "models.h"
#include "shapes.h"

using namespace tzo::gizmod;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kArc = 12;     // segments of each rounded corner of the section
constexpr int kAcross = 18;  // pieces of the flat front and back across x (2 mm)
constexpr int kAlong = 42;   // pieces of the shell along y (2 mm)

// The print texture's plain border: where the caps' sides sample.
constexpr double kCapSideU = 0.004, kCapSideV = 0.5;

}  // namespace

std::map<std::string, MeshBuilder> nanoMeshes() {
  const Geo& g = NANO;
  const double hw = g.width / 2, hd = g.depth / 2, hf = hw - kNanoCorner;
  // The caps' ends sit a hair inside the extents so the port plates on them stay within the box.
  const double end = g.height / 2 - 0.0003;
  const double y0 = -kNanoShellY, y1 = kNanoShellY;
  // Section in (x, z), counter-clockwise seen from +y... from the back-right corner: right side,
  // front-right corner, front (x falling), front-left corner, left side, back-left corner, back.
  const Outline section = roundedRect(hw, hd, kNanoCorner, kArc, kAcross, 2);
  const size_t frontStart = 2 * kArc + 2, frontEnd = frontStart + kAcross;
  const size_t backStart = 4 * kArc + 4 + kAcross;

  std::vector<double> ys;
  for (int k = 0; k <= kAlong; k++) ys.push_back(y0 + (y1 - y0) * k / kAlong);
  Profile along;
  for (double y : ys) along.push_back({0, y, 1, 0});

  std::map<std::string, MeshBuilder> out;

  // Shell: the face around the wheel's well, then both sides from the front's edge to the back's.
  MeshBuilder shell;
  {
    std::vector<std::pair<double, double>> boundary;  // counter-clockwise seen from the front
    Outline front = slice(section, frontStart, frontEnd);
    for (size_t i = front.size() - 1; i > 0; i--) boundary.push_back({front[i].a, y0});
    for (double y : ys)
      if (y < y1) boundary.push_back({hf, y});
    for (size_t i = 0; i + 1 < front.size(); i++) boundary.push_back({front[i].a, y1});
    for (size_t k = ys.size() - 1; k > 0; k--) boundary.push_back({-hf, ys[k]});
    faceWithHole(shell, Plane::XY, boundary, 0, g.wheelY, kNanoWheel.wellR, hd);
    sweep(shell, Plane::XZ, slice(section, frontEnd, backStart), false, along);
    sweep(shell, Plane::XZ, slice(section, 0, frontStart), false, along);
  }
  out["nano_shell_silver"] = shell;

  // Back: the flat between the back corners, one strip per height. Seen from behind +x is on the
  // left, so the mask is mirrored to read correctly.
  MeshBuilder back;
  {
    Outline flat = slice(section, backStart, 0);
    UvFn uv = [&](const P3& p) -> std::pair<double, double> {
      return {0.5 - p.x / g.width, (p.y - y0) / (y1 - y0)};
    };
    for (size_t i = 0; i + 1 < flat.size(); i++)
      for (size_t k = 0; k + 1 < ys.size(); k++) {
        auto at = [&](size_t a, size_t b) {
          P3 p{flat[a].a, ys[b], -hd};
          auto [u, v] = uv(p);
          return Vtx{p, {0, 0, -1}, u, v};
        };
        back.quad(at(i, k), at(i + 1, k), at(i + 1, k + 1), at(i, k + 1));
      }
  }
  out["nano_back_silver"] = back;

  // End caps: the section carried on past the shell, rounded into a flat end that carries the
  // print. Seen from above the top end's image has +x to the right and -z up; seen from below the
  // bottom end's has +x to the right and +z up.
  UvFn side = [](const P3&) -> std::pair<double, double> { return {kCapSideU, kCapSideV}; };
  for (int s = -1; s <= 1; s += 2) {
    MeshBuilder cap;
    const double from = s * kNanoShellY, to = s * end;
    const double r = kNanoCapRound;
    sweep(cap, Plane::XZ, section, true,
          join({line(0, from, 0, to - s * r, 1, 0), arc(-r, to - s * r, r, 0, s * kPi / 2, 12)}), side);
    flatFace(cap, Plane::XZ, offsetOutline(section, -r), 0, 0, to, s < 0,
             [&](const P3& p) -> std::pair<double, double> {
               return {p.x / g.width + 0.5, 0.5 - s * p.z / g.depth};
             });
    out[s > 0 ? "nano_cap_top" : "nano_cap_bottom"] = cap;
  }

  // Ports: flat plates just outside the caps' ends, coloured from the palette. The hold switch (a
  // slot with its slider and the orange flag it uncovers) on top; the headphone jack and the dock
  // connector below.
  MeshBuilder ports;
  {
    auto swatch = [](Swatch c) {
      return UvFn([c](const P3&) -> std::pair<double, double> { return {swatchU(c), 0.5}; });
    };
    const double top = end + 0.00003, bottom = -end - 0.00003;
    flatFace(ports, Plane::XZ, roundedRect(0.0032, 0.0009, 0.0008, 8, 4, 1), kNanoHoldX, 0, top, false,
             swatch(Swatch::Black));
    flatFace(ports, Plane::XZ, roundedRect(0.0009, 0.00055, 0.0003, 4, 1, 1), kNanoHoldX + 0.0018, 0,
             top + 0.00003, false, swatch(Swatch::Orange));
    box(ports, {kNanoHoldX - 0.0012, end + 0.00014, 0}, {0.001, 0.00014, 0.0006}, swatchU(Swatch::LightGrey),
        0.5);
    lathe(ports, Plane::XZ, kNanoJackX, 0, line(0, bottom, 0.0016, bottom, 0, -1), 64, swatch(Swatch::Black));
    lathe(ports, Plane::XZ, kNanoJackX, 0, line(0.0016, bottom, 0.002, bottom, 0, -1), 64,
          swatch(Swatch::DarkGrey));
    flatFace(ports, Plane::XZ, roundedRect(0.008, 0.0009, 0.0008, 8, 12, 1), kNanoDockX, 0, bottom, true,
             swatch(Swatch::Black));
    flatFace(ports, Plane::XZ, roundedRect(0.007, 0.00025, 0.0002, 4, 12, 1), kNanoDockX, 0, bottom - 0.00003,
             true, swatch(Swatch::LightGrey));
  }
  out["nano_ports"] = ports;

  out["nano_well"] = wellMesh(kNanoWheel, g.wheelY, hd, 0.0015);
  out["nano_wheel_white"] = wheelMesh(kNanoWheel, g.wheelY, hd, 0.0002, 0.0007);
  out["nano_wheel_black"] = out["nano_wheel_white"];
  out["nano_center_silver"] = centerMesh(kNanoWheel, g.wheelY, hd, 0.00025, g.buttonTravel);
  return out;
}
