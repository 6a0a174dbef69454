// The generated asset directory (as the build wrote it) and its generator: every mesh of the part
// table loads, has unit normals and lies within its model's extents, faces and wheels sit where
// the daemon's uniforms say, curved edges are fine enough to look round, every texture has the
// size its file says; the generator writes the same bytes again and --check finds what differs.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "json.h"
#include "model/mesh.h"
#include "model/part_table.h"
#include "model/rgba.h"

using namespace tzo;
using namespace tzo::gizmod;

namespace {

const std::string kAssets = TZO_BINARY_DIR "/gizmod-assets";
const std::string kGenerator = TZO_GIZMO_ASSETS;
constexpr double kPi = 3.14159265358979323846;

struct Vert {
  double p[3], n[3], uv[2];
};

std::vector<Vert> meshOf(const std::string& name) {
  std::string text, error;
  EXPECT_TRUE(readFile(kAssets + "/" + name + "/" + name + ".obj", text)) << name;
  std::vector<float> f;
  EXPECT_TRUE(parseObj(text, f, error)) << name << ": " << error;
  std::vector<Vert> v(f.size() / kFloatsPerVertex);
  for (size_t i = 0; i < v.size(); i++)
    for (int k = 0; k < 8; k++) (k < 3 ? v[i].p[k] : k < 6 ? v[i].n[k - 3] : v[i].uv[k - 6]) = f[i * 8 + k];
  return v;
}

const Part& partNamed(const std::string& name) {
  static const std::vector<Part> parts = partTable();
  for (const Part& p : parts)
    if (p.name == name) return p;
  static Part none;
  ADD_FAILURE() << "no part " << name;
  return none;
}

double radial(const Vert& v, const Geo& g) { return std::hypot(v.p[0], v.p[1] - g.wheelY); }

TEST(GeneratedAssets, EveryMeshLoadsWithUnitNormalsInsideItsModel) {
  for (const Part& part : partTable()) {
    const Geo& g = geoFor(part.model);
    std::vector<Vert> v = meshOf(part.name);
    ASSERT_FALSE(v.empty()) << part.name;
    for (const Vert& x : v) {
      double len = std::sqrt(x.n[0] * x.n[0] + x.n[1] * x.n[1] + x.n[2] * x.n[2]);
      ASSERT_NEAR(len, 1, 1e-5) << part.name;
      ASSERT_LE(std::fabs(x.p[0]), g.width / 2 + 1e-6) << part.name;
      ASSERT_LE(std::fabs(x.p[1]), g.height / 2 + 1e-6) << part.name;
      ASSERT_LE(std::fabs(x.p[2]), g.depth / 2 + 1e-6) << part.name;
    }
  }
}

// An edge of a triangle whose ends have different normals approximates an arc; seen in a face
// image 500 pixels high, its midpoint must stay within half a pixel of that arc.
TEST(GeneratedAssets, CurvedEdgesLookRoundInA500PixelFaceImage) {
  for (const Part& part : partTable()) {
    const Geo& g = geoFor(part.model);
    const double pxPerMetre = 500 / g.height;
    std::vector<Vert> v = meshOf(part.name);
    double worst = 0;
    for (size_t t = 0; t < v.size(); t += 3)
      for (int e = 0; e < 3; e++) {
        const Vert& a = v[t + e];
        const Vert& b = v[t + (e + 1) % 3];
        double c = a.n[0] * b.n[0] + a.n[1] * b.n[1] + a.n[2] * b.n[2];
        double angle = std::acos(std::clamp(c, -1.0, 1.0));
        double len = std::hypot(a.p[0] - b.p[0], a.p[1] - b.p[1], a.p[2] - b.p[2]);
        worst = std::max(worst, len * angle / 8 * pxPerMetre);  // the arc's sagitta over the chord
        ASSERT_LT(angle, 12 * kPi / 180) << part.name << ": a facet wider than 12 degrees";
      }
    EXPECT_LT(worst, 0.5) << part.name;
  }
}

// Area of the triangles facing +z in the face's plane, and whether a point lies on one of them.
struct Face {
  double area = 0;
  std::vector<std::array<double, 6>> tris;
  bool covers(double x, double y) const {
    for (const auto& t : tris) {
      double d1 = (x - t[2]) * (t[1] - t[3]) - (t[0] - t[2]) * (y - t[3]);
      double d2 = (x - t[4]) * (t[3] - t[5]) - (t[2] - t[4]) * (y - t[5]);
      double d3 = (x - t[0]) * (t[5] - t[1]) - (t[4] - t[0]) * (y - t[1]);
      bool neg = d1 < 0 || d2 < 0 || d3<0, pos = d1> 0 || d2 > 0 || d3 > 0;
      if (!(neg && pos)) return true;
    }
    return false;
  }
};

Face faceOf(const std::vector<Vert>& v, double z) {
  Face f;
  for (size_t t = 0; t < v.size(); t += 3) {
    bool flat = true;
    for (int k = 0; k < 3; k++) flat = flat && std::fabs(v[t + k].p[2] - z) < 1e-7 && v[t + k].n[2] > 0.9999;
    if (!flat) continue;
    const double* a = v[t].p;
    const double* b = v[t + 1].p;
    const double* c = v[t + 2].p;
    f.area += std::fabs((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])) / 2;
    f.tris.push_back({a[0], a[1], b[0], b[1], c[0], c[1]});
  }
  return f;
}

TEST(GeneratedAssets, TheFaceCarriesTheWindowAndLeavesTheWellOpen) {
  for (const char* name : {"duzadi_plate_black", "nano_shell_silver"}) {
    const Geo& g = geoFor(partNamed(name).model);
    std::vector<Vert> v = meshOf(name);
    double top = -1;
    for (const Vert& x : v) top = std::max(top, x.p[2]);
    EXPECT_NEAR(top, g.depth / 2, 1e-6) << name << ": the face lies at depth / 2";
    Face f = faceOf(v, g.depth / 2);
    ASSERT_GT(f.area, 0) << name;
    // The window (drawn 0.08 mm in front) lies wholly on the face, corners and edges' midpoints.
    for (double sx : {-0.5, 0.0, 0.5})
      for (double sy : {-0.5, 0.0, 0.5})
        EXPECT_TRUE(f.covers(sx * g.winW * 0.999, g.lcdY + sy * g.winH * 0.999))
            << name << " " << sx << "," << sy;
    // The wheel's well is a hole in the face.
    EXPECT_FALSE(f.covers(0, g.wheelY)) << name;
    EXPECT_FALSE(f.covers(g.markerRadius, g.wheelY)) << name;
  }
}

TEST(GeneratedAssets, WheelsSitRecessedInTheirWellsAroundTheirButtons) {
  const std::vector<std::array<const char*, 3>> sets = {
      {"duzadi_wheel_black", "duzadi_well_black", "duzadi_center_black"},
      {"duzadi_wheel_white", "duzadi_well_white", "duzadi_center_white"},
      {"nano_wheel_white", "nano_well", "nano_center_silver"},
      {"nano_wheel_black", "nano_well", "nano_center_silver"}};
  for (const auto& [wheelName, wellName, centerName] : sets) {
    const Geo& g = geoFor(partNamed(wheelName).model);
    double wheelIn = 1, wheelOut = 0, wheelTop = -1, wellWall = 1, centerOut = 0, centerTop = -1;
    for (const Vert& x : meshOf(wheelName)) {
      wheelIn = std::min(wheelIn, radial(x, g));
      wheelOut = std::max(wheelOut, radial(x, g));
      wheelTop = std::max(wheelTop, x.p[2]);
    }
    for (const Vert& x : meshOf(wellName))
      if (std::fabs(x.n[2]) < 0.01) wellWall = std::min(wellWall, radial(x, g));
    for (const Vert& x : meshOf(centerName)) {
      centerOut = std::max(centerOut, radial(x, g));
      centerTop = std::max(centerTop, x.p[2]);
    }
    EXPECT_LT(wheelTop, g.depth / 2) << wheelName << ": recessed below the face";
    EXPECT_LT(centerTop, wheelTop + 1e-9) << centerName;
    EXPECT_LT(wheelOut, wellWall) << wheelName << " fits its well";
    EXPECT_LT(centerOut, wheelIn) << centerName << " fits the wheel's opening";
    EXPECT_GT(g.markerRadius, wheelIn) << "the marker glows on the ring";
    EXPECT_LT(g.markerRadius, wheelOut);
    // Rocked fully, the wheel's rim still clears the face on the raised side by at most a millimetre.
    double rise = wheelOut * std::sin(g.rockDeg * kPi / 180);
    EXPECT_LT(wheelTop + rise - g.depth / 2, 0.001) << wheelName;
  }
}

TEST(GeneratedAssets, EveryTextureHasExactlyTheSizeItsHeaderSays) {
  for (const Part& part : partTable()) {
    if (part.texture.empty()) continue;
    std::string bytes, error;
    ASSERT_TRUE(readFile(kAssets + "/" + part.texture, bytes)) << part.texture;
    RgbaView img;
    ASSERT_TRUE(parseRgba(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 4096, img, error))
        << part.texture << ": " << error;
    EXPECT_EQ(bytes.size(), 12 + size_t(img.width) * img.height * 4) << part.texture;
    // Opaque everywhere, and not a blank: a print or an engraving is on it.
    bool opaque = true;
    std::map<uint32_t, int> colours;
    for (size_t i = 0; i < size_t(img.width) * img.height; i++) {
      const uint8_t* p = img.pixels + i * 4;
      opaque = opaque && p[3] == 255;
      colours[uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]]++;
    }
    EXPECT_TRUE(opaque) << part.texture;
    EXPECT_GE(colours.size(), 4u) << part.texture;
  }
}

int run(const std::string& command, std::string& output) {
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  output.clear();
  char buf[512];
  while (p && std::fgets(buf, sizeof buf, p)) output += buf;
  int status = p ? pclose(p) : -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Generator, WritesTheSameBytesAgainAndChecksADirectory) {
  std::string dir =
      std::filesystem::path(::testing::TempDir()) / ("tzo-gizmo-assets-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::string out;
  ASSERT_EQ(run(kGenerator + " " + dir, out), 0) << out;
  size_t files = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    files++;
    std::string rel = std::filesystem::relative(e.path(), dir).string(), a, b;
    ASSERT_TRUE(readFile(e.path().string(), a));
    ASSERT_TRUE(readFile(kAssets + "/" + rel, b)) << rel;
    EXPECT_TRUE(a == b) << rel << " differs from the build's copy";
  }
  EXPECT_EQ(files, 29u);

  ASSERT_EQ(run(kGenerator + " --check " + kAssets, out), 0) << out;
  EXPECT_EQ(out, "29 files in " + kAssets + " match\n");

  // One byte changed, one file gone: both named, exit 1.
  const std::string changed = "nano_ports/nano_ports_color.rgba",
                    gone = "duzadi_well_white/duzadi_well_white.obj";
  {
    std::fstream f(dir + "/" + changed, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(40);
    f.put('\x01');
  }
  std::filesystem::remove(dir + "/" + gone);
  ASSERT_EQ(run(kGenerator + " --check " + dir, out), 1) << out;
  EXPECT_EQ(out,
            dir + "/" + gone + ": missing\n" + dir + "/" + changed + ": differs from the generated file\n");

  EXPECT_EQ(run(kGenerator + " --font /nonexistent.ttf " + dir, out), 1);
  EXPECT_EQ(out, "cannot read font /nonexistent.ttf\n");
  EXPECT_EQ(run(kGenerator, out), 2);
  std::filesystem::remove_all(dir);
}

}  // namespace
