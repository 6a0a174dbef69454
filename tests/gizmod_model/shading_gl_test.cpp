// The "pod" program on llvmpipe, one flat quad per material facing the eye, against the shading
// formulas evaluated on the CPU (pod_reference.h) at the quad's pixels. Materials with value noise
// are compared by their mean over the quad, since sin-based hashes of large arguments differ
// between float on the GPU and double on the CPU while their averages agree; and pixel by pixel
// with the GPU's own hashes of the lattice points.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "gl_support.h"
#include "frame.h"
#include "model.h"
#include "pod_reference.h"
#include "pod_shaders.h"

using namespace tzo;
using namespace tzo::gizmod;

namespace {

constexpr int kW = 32, kH = 32;
constexpr double kPi = 3.14159265358979323846;
// A clear colour no material writes, so discarded fragments show.
constexpr float kClear[4] = {0.3f, 0.6f, 0.9f, 0.5f};

// The program gizmod draws a part of material `mat` with: its material's own, or the whole one.
Program& pod(int mat) {
  static Program whole, own[kPodMaterials];
  const bool byMaterial = mat >= 0 && mat < kPodMaterials;
  Program& p = byMaterial ? own[mat] : whole;
  if (!p.id) {
    testGfx();
    const std::string fragment = byMaterial ? podFragmentFor(Material(mat)) : std::string(kPodShaders[1].text);
    EXPECT_TRUE(linkProgram(p, std::string(kPodShaders[0].text), fragment, "pod"));
  }
  return p;
}

// A texture from rows of RGBA bytes (row 0 first), written and loaded as an asset file.
GLuint textureOf(int w, int h, const std::vector<uint8_t>& px) {
  std::string d = "RGBA";
  for (uint32_t v : {static_cast<uint32_t>(w), static_cast<uint32_t>(h)})
    for (int b = 0; b < 4; b++) d.push_back(static_cast<char>(v >> (8 * b)));
  d.append(px.begin(), px.end());
  std::string path = scratchDir("pod-tex") + "/t.rgba";
  writeText(path, d);
  return loadRgba(path);
}

// Rotation about x by `a` radians, row by row.
std::vector<double> aboutX(double a) {
  return {1, 0, 0, 0, std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a)};
}
std::vector<double> aboutY(double a) {
  return {std::cos(a), 0, std::sin(a), 0, 1, 0, -std::sin(a), 0, std::cos(a)};
}
const std::vector<double> kIdentity = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// The rotation that turns +z onto the unit direction d (about the axis z x d), row by row.
std::vector<double> turnZTo(D3 d) {
  double l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  d = {d.x / l, d.y / l, d.z / l};
  double c = d.z, s = std::sqrt(d.x * d.x + d.y * d.y);
  if (s < 1e-12) return kIdentity;
  double kx = -d.y / s, ky = d.x / s;  // unit axis z x d
  double t = 1 - c;
  return {c + kx * kx * t, kx * ky * t, ky * s, kx * ky * t, c + ky * ky * t, -kx * s, -ky * s, kx * s, c};
}
const D3 kKey = {-0.45, 0.80, 0.40};

struct QuadCase {
  const char* what;
  int mat = 4;
  D3 base = {0.25, 0.25, 0.24};
  double rough = 0.42;
  // The quad in model metres (= body metres, scale 1), at height z, its normal.
  double x0 = -0.01, x1 = 0.01, y0 = -0.01, y1 = 0.01, z = 0;
  D3 normal = {0, 0, 1};
  D3 eye = {0.002, 0.003, 0.25};
  std::vector<double> toWorld = kIdentity;
  // The texture: its size and rows (none when empty), and the texel a pixel samples (0..1).
  int texW = 0, texH = 0;
  std::vector<uint8_t> texels;
  std::function<bool(double u, double v, D4& texel)> texelAt;  // false: not a pure texel, skip
  double marker[2] = {0, 0};
  D3 wheel = {0, 0.0135, 0.0028};
  const Geo* geo = &VIDEO;  // uLcd and uWin
  bool byMean = false;
};

void PrintTo(const QuadCase& c, std::ostream* os) { *os << c.what; }

struct Drawn {
  std::vector<float> px;  // kW x kH RGBA floats, row 0 first
};

void setMat3(Program& p, const char* name, const std::vector<double>& m) {
  // GL takes columns; m is row by row.
  float cols[9];
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) cols[c * 3 + r] = static_cast<float>(m[r * 3 + c]);
  glUniformMatrix3fv(p.loc(name), 1, GL_FALSE, cols);
}

// Draws the case's quad into the bound kW x kH framebuffer.
void drawQuad(const QuadCase& c) {
  Program& p = pod(c.mat);
  glViewport(0, 0, kW, kH);
  glClearColor(kClear[0], kClear[1], kClear[2], kClear[3]);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  GLuint tex = c.texels.empty() ? 0 : textureOf(c.texW, c.texH, c.texels);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, tex);

  const float n[3] = {static_cast<float>(c.normal.x), static_cast<float>(c.normal.y),
                      static_cast<float>(c.normal.z)};
  auto corner = [&](double u, double v) {
    return std::vector<float>{static_cast<float>(c.x0 + (c.x1 - c.x0) * u),
                              static_cast<float>(c.y0 + (c.y1 - c.y0) * v),
                              static_cast<float>(c.z),
                              n[0],
                              n[1],
                              n[2],
                              static_cast<float>(u),
                              static_cast<float>(v)};
  };
  std::vector<float> verts;
  for (auto [u, v] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}}) {
    std::vector<float> k = corner(u, v);
    verts.insert(verts.end(), k.begin(), k.end());
  }
  Mesh quad = uploadMesh(verts);

  glUseProgram(p.id);
  // Orthographic onto the quad's rectangle; depth 0 everywhere.
  const float sx = static_cast<float>(2 / (c.x1 - c.x0)), sy = static_cast<float>(2 / (c.y1 - c.y0));
  const float proj[16] = {sx,
                          0,
                          0,
                          0,
                          0,
                          sy,
                          0,
                          0,
                          0,
                          0,
                          0,
                          0,
                          static_cast<float>(-(c.x1 + c.x0) / (c.x1 - c.x0)),
                          static_cast<float>(-(c.y1 + c.y0) / (c.y1 - c.y0)),
                          0,
                          1};
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  p.mat4("uProj", proj);
  p.mat4("uView", identity);
  p.mat4("uModel", identity);
  p.set("uScale", 1.0f);
  p.set("uEye", static_cast<float>(c.eye.x), static_cast<float>(c.eye.y), static_cast<float>(c.eye.z));
  setMat3(p, "uToWorld", c.toWorld);
  p.set("uMat", c.mat);
  p.set("uBase", static_cast<float>(c.base.x), static_cast<float>(c.base.y), static_cast<float>(c.base.z));
  p.set("uRough", static_cast<float>(c.rough));
  p.set("uTex", 0);
  glUniform4f(p.loc("uMarker"), static_cast<float>(c.marker[0]), static_cast<float>(c.marker[1]), 0, 0);
  p.set("uWheel", static_cast<float>(c.wheel.x), static_cast<float>(c.wheel.y),
        static_cast<float>(c.wheel.z));
  const Geo& g = *c.geo;
  p.set("uLcd", g.lcdY, g.lcdW / 2, g.lcdH / 2);
  p.set("uWin", g.winW / 2, g.winH / 2, g.winRadius);
  glBindVertexArray(quad.vao);
  glDrawArrays(GL_TRIANGLES, 0, quad.count);
  glBindVertexArray(0);

  freeMesh(quad);
  if (tex) glDeleteTextures(1, &tex);
}

Drawn draw(const QuadCase& c) {
  FloatTarget t = makeFloatTarget(kW, kH);
  drawQuad(c);
  Drawn d{readFloats(t)};
  freeFloatTarget(t);
  return d;
}

// Into an 8-bit target, as the daemon's frames are: RGBA bytes, row 0 first.
std::vector<unsigned char> drawBytes(const QuadCase& c) {
  GLuint rb = 0, fb = 0;
  glGenRenderbuffers(1, &rb);
  glBindRenderbuffer(GL_RENDERBUFFER, rb);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kW, kH);
  glGenFramebuffers(1, &fb);
  glBindFramebuffer(GL_FRAMEBUFFER, fb);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
  drawQuad(c);
  std::vector<unsigned char> px = readBytes(kW, kH);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fb);
  glDeleteRenderbuffers(1, &rb);
  return px;
}

// The CPU's fragment at a pixel centre; false when its texel is not a pure one.
bool fragmentAt(const QuadCase& c, int x, int y, Fragment& f) {
  double u = (x + 0.5) / kW, v = (y + 0.5) / kH;
  f.pos = f.model = {c.x0 + (c.x1 - c.x0) * u, c.y0 + (c.y1 - c.y0) * v, c.z};
  f.nrm = c.normal;
  f.eye = c.eye;
  for (int i = 0; i < 9; i++) f.toWorld[i] = c.toWorld[i];
  f.mat = c.mat;
  f.base = c.base;
  f.rough = c.rough;
  f.texel = {0, 0, 0, 1};
  if (c.texelAt && !c.texelAt(u, v, f.texel)) return false;
  f.marker[0] = c.marker[0];
  f.marker[1] = c.marker[1];
  f.wheel = c.wheel;
  f.lcd = {c.geo->lcdY, c.geo->lcdW / 2.0, c.geo->lcdH / 2.0};
  f.win = {c.geo->winW / 2.0, c.geo->winH / 2.0, c.geo->winRadius};
  return true;
}

class Material : public ::testing::TestWithParam<QuadCase> {};

TEST_P(Material, PixelsMatchTheFormulas) {
  const QuadCase& c = GetParam();
  Drawn d = draw(c);
  D4 gpuSum, cpuSum;
  int compared = 0, discarded = 0;
  for (int y = 0; y < kH; y++)
    for (int x = 0; x < kW; x++) {
      Fragment f;
      if (!fragmentAt(c, x, y, f)) continue;
      Shaded want = shade(f);
      const float* got = &d.px[(y * kW + x) * 4];
      if (want.discarded) {
        discarded++;
        for (int k = 0; k < 4; k++) ASSERT_EQ(got[k], kClear[k]) << "pixel " << x << "," << y << " was drawn";
        continue;
      }
      compared++;
      const double w[4] = {want.out.r, want.out.g, want.out.b, want.out.a};
      if (c.byMean) {
        gpuSum = {gpuSum.r + got[0], gpuSum.g + got[1], gpuSum.b + got[2], gpuSum.a + got[3]};
        cpuSum = {cpuSum.r + w[0], cpuSum.g + w[1], cpuSum.b + w[2], cpuSum.a + w[3]};
        continue;
      }
      for (int k = 0; k < 4; k++)
        ASSERT_NEAR(got[k], w[k], 2e-3) << "pixel " << x << "," << y << " channel " << k;
    }
  ASSERT_GT(compared, 0);
  if (c.byMean) {
    EXPECT_NEAR(gpuSum.r / compared, cpuSum.r / compared, 4e-3);
    EXPECT_NEAR(gpuSum.g / compared, cpuSum.g / compared, 4e-3);
    EXPECT_NEAR(gpuSum.b / compared, cpuSum.b / compared, 4e-3);
    EXPECT_EQ(gpuSum.a, compared);
  }
}

// A texture whose left half holds `left` and right half `right` (2 x 1 texels); pixels whose
// bilinear sample mixes the two are skipped.
void halves(QuadCase& c, std::vector<uint8_t> left, std::vector<uint8_t> right) {
  c.texW = 2;
  c.texH = 1;
  c.texels = left;
  c.texels.insert(c.texels.end(), right.begin(), right.end());
  c.texelAt = [left, right](double u, double, D4& t) {
    const std::vector<uint8_t>* k = u < 0.25 ? &left : u > 0.75 ? &right : nullptr;
    if (!k) return false;
    t = {(*k)[0] / 255.0, (*k)[1] / 255.0, (*k)[2] / 255.0, (*k)[3] / 255.0};
    return true;
  };
}

void solid(QuadCase& c, std::vector<uint8_t> rgba) { halves(c, rgba, rgba); }

std::vector<QuadCase> cases() {
  std::vector<QuadCase> all;
  auto add = [&](QuadCase c) { all.push_back(c); };
  {
    QuadCase c;
    c.what = "well of base 0.25 facing +z: diffuse only";
    add(c);
    c.what = "well seen from behind its normal: lit as its front";
    c.normal = {0, 0, -1};
    add(c);
  }
  {
    QuadCase c;
    c.what = "black plastic under a clear coat, seen close and off-axis";
    c.mat = 0;
    c.base = {0.004, 0.004, 0.0045};
    c.eye = {0.01, -0.02, 0.03};
    add(c);
    c.what = "white plastic: the rougher reflection above base 0.5";
    c.base = {0.86, 0.86, 0.84};
    add(c);
    c.what = "an unknown id shades as plastic";
    c.mat = 11;
    add(c);
    c.what = "white plastic reflecting the key light";
    c.mat = 0;
    c.eye = {0.001, 0.002, 0.2};
    c.toWorld = turnZTo(kKey);
    add(c);
    c.what = "black plastic reflecting the key light (a sharper reflection)";
    c.base = {0.004, 0.004, 0.0045};
    add(c);
  }
  {
    QuadCase c;
    c.what = "polished steel reflecting the key light";
    c.mat = 1;
    c.base = {0.9, 0.9, 0.9};
    c.eye = {0.0, 0.0, 0.04};
    c.toWorld = turnZTo(kKey);
    add(c);
    // World up at -0.2 lies inside the floor's falling ramp (its edges reversed).
    c.what = "the floor in polished steel: a ramp with reversed edges";
    c.toWorld = aboutX(std::asin(0.2));
    add(c);
    c.what = "steel back: plain on the left, engraved on the right";
    c.mat = 2;
    c.toWorld = aboutY(0.5);
    halves(c, {0, 0, 0, 255}, {255, 255, 255, 255});
    add(c);
  }
  {
    QuadCase c;
    c.what = "click wheel print, no marker";
    c.mat = 3;
    c.x0 = -0.02, c.x1 = 0.02, c.y0 = VIDEO.wheelY - 0.02, c.y1 = VIDEO.wheelY + 0.02;
    c.eye = {0.003, VIDEO.wheelY, 0.1};
    c.wheel = {VIDEO.wheelY, VIDEO.markerRadius, VIDEO.markerGlow};
    solid(c, {200, 120, 40, 255});
    add(c);
    c.what = "click wheel with the marker glowing at the right";
    c.marker[0] = kPi / 2;
    c.marker[1] = 1;
    add(c);
    c.what = "click wheel with a half-faded marker at the lower left";
    c.marker[0] = -2.3;
    c.marker[1] = 0.5;
    add(c);
  }
  {
    QuadCase c;
    c.what = "ports: diffuse with a soft gloss";
    c.mat = 5;
    c.base = {0.03, 0.03, 0.035};
    c.toWorld = aboutY(-0.7);
    add(c);
  }
  {
    QuadCase c;
    c.what = "window over the screen with no video: premultiplied reflection inside, black border around";
    c.mat = 6;
    c.x0 = -VIDEO.winW / 2, c.x1 = VIDEO.winW / 2;
    c.y0 = VIDEO.lcdY - VIDEO.winH / 2, c.y1 = VIDEO.lcdY + VIDEO.winH / 2;
    c.z = VIDEO.depth / 2 + 0.00008;
    c.eye = {0.01, VIDEO.lcdY + 0.01, 0.08};
    c.toWorld = turnZTo(kKey);
    add(c);
    // Square corners: every pixel up to the window's corner is drawn.
    c.what = "the video window's corner is square";
    c.x0 = VIDEO.winW / 2 - 0.001, c.y0 = VIDEO.lcdY + VIDEO.winH / 2 - 0.001;
    add(c);
    c.what = "the nano window's rounded corners are discarded";
    c.geo = &NANO;
    c.x0 = NANO.winW / 2 - 0.001, c.x1 = NANO.winW / 2;
    c.y0 = NANO.lcdY + NANO.winH / 2 - 0.001, c.y1 = NANO.lcdY + NANO.winH / 2;
    c.z = NANO.depth / 2 + 0.00008;
    c.eye = {0.01, NANO.lcdY, 0.08};
    add(c);
    c.what = "the nano window's lower left corner too";
    c.x0 = -NANO.winW / 2, c.x1 = -NANO.winW / 2 + 0.001;
    c.y0 = NANO.lcdY - NANO.winH / 2, c.y1 = NANO.lcdY - NANO.winH / 2 + 0.001;
    add(c);
  }
  {
    QuadCase c;
    c.what = "anodized aluminium, silver";
    c.mat = 7;
    const Finish& f = NANO_FINISHES[0];
    c.base = {std::pow(f.r, 2.2), std::pow(f.g, 2.2), std::pow(f.b, 2.2)};
    c.rough = f.roughness;
    c.x0 = 0.005, c.x1 = 0.011, c.y0 = -0.003, c.y1 = 0.003, c.z = NANO.depth / 2;
    c.eye = {0.008, 0.0, 0.12};
    c.toWorld = aboutX(-0.8);
    c.byMean = true;
    add(c);
    c.what = "anodized aluminium, red, turned the other way";
    const Finish& red = NANO_FINISHES[5];
    c.base = {std::pow(red.r, 2.2), std::pow(red.g, 2.2), std::pow(red.b, 2.2)};
    c.rough = red.roughness;
    c.toWorld = aboutY(0.6);
    add(c);
    c.what = "anodized back: engraved on the right (paler, smoother, no grain)";
    c.mat = 8;
    halves(c, {0, 0, 0, 255}, {255, 255, 255, 255});
    add(c);
  }
  {
    QuadCase c;
    c.what = "end cap: white satin plastic with its print";
    c.mat = 9;
    c.toWorld = aboutX(-0.6);
    halves(c, {240, 240, 237, 255}, {150, 150, 154, 255});
    add(c);
    c.what = "palette ports: orange and black swatches";
    c.mat = 10;
    halves(c, {242, 112, 24, 255}, {14, 14, 15, 255});
    add(c);
  }
  return all;
}

INSTANTIATE_TEST_SUITE_P(Pod, Material, ::testing::ValuesIn(cases()));

QuadCase caseNamed(const std::string& what) {
  for (const QuadCase& c : cases())
    if (what == c.what) return c;
  ADD_FAILURE() << "no case " << what;
  return {};
}

// One texel of the top row and one of the bottom row: the shader flips v, so the quad's top shows
// the file's first row.
// The floor case reflects directions inside the floor's ramp, whose edges are reversed: there a
// smoothstep would be undefined, the formula falls from 1 to 0.
TEST(PodShading, TheFloorCaseLiesOnTheReversedRamp) {
  QuadCase c = caseNamed("the floor in polished steel: a ramp with reversed edges");
  const double w = 0.03 + 0.6 * 0.06;
  // Across the quad the ramp runs its whole fall, through the middle at the centre.
  std::vector<double> t;
  for (auto [x, y] : {std::pair{0, 0}, {kW / 2, kH / 2}, {kW - 1, kH - 1}}) {
    Fragment f;
    ASSERT_TRUE(fragmentAt(c, x, y, f));
    D3 v = {f.eye.x - f.pos.x, f.eye.y - f.pos.y, f.eye.z - f.pos.z};
    double l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // The mirror direction of a +z face: v with x and y negated, then turned to the world.
    D3 r = {-v.x / l, -v.y / l, v.z / l};
    double wy = c.toWorld[3] * r.x + c.toWorld[4] * r.y + c.toWorld[5] * r.z;
    t.push_back(ramp(-0.05 + w, -0.35 - w, wy));
  }
  EXPECT_GT(t[0], 0.99);
  EXPECT_GT(t[1], 0.2);
  EXPECT_LT(t[1], 0.8);
  EXPECT_LT(t[2], 0.01);
  EXPECT_NEAR(ramp(0.5, -0.5, 0.25), 0.15625, 1e-12);
}

TEST(PodShading, TheFilesFirstRowIsTheTopOfThePart) {
  QuadCase c;
  c.mat = 10;
  c.texW = 1;
  c.texH = 2;
  c.texels = {255, 0, 0, 255, 0, 0, 255, 255};
  Drawn d = draw(c);
  const float* top = &d.px[((kH - 1) * kW + kW / 2) * 4];
  const float* bottom = &d.px[(kW / 2) * 4];
  EXPECT_GT(top[0], 0.5f);
  EXPECT_LT(top[2], 0.2f);
  EXPECT_GT(bottom[2], 0.5f);
  EXPECT_LT(bottom[0], 0.2f);
}

TEST(PodShading, AMarkerAtOrBelowATenthOfAPercentIsNotDrawn) {
  QuadCase c = caseNamed("click wheel print, no marker");
  c.marker[0] = kPi / 2;
  Drawn none = draw(c);
  c.marker[1] = 0.001;
  Drawn atThreshold = draw(c);
  c.marker[1] = 0.002;
  Drawn faint = draw(c);
  EXPECT_EQ(atThreshold.px, none.px);
  EXPECT_NE(faint.px, none.px);
}

// Into an 8-bit target as the daemon renders: with the key light in the glass, no pixel's colour
// exceeds its alpha, and the dark reflections leave the screen nearly transparent.
TEST(PodShading, TheWindowIsPremultiplied) {
  QuadCase c =
      caseNamed("window over the screen with no video: premultiplied reflection inside, black border around");
  c.eye = {0, VIDEO.lcdY, 0.03};
  std::vector<unsigned char> px = drawBytes(c);
  int lit = 0, clear = 0;
  for (int i = 0; i < kW * kH; i++) {
    const unsigned char* p = &px[i * 4];
    for (int k = 0; k < 3; k++) ASSERT_LE(p[k], p[3]) << "pixel " << i;
    if (p[3] > 32 && p[3] < 255) lit++;
    if (p[3] < 8) clear++;
  }
  EXPECT_GT(lit, 0) << "the key light is not in the glass";
  EXPECT_GT(clear, 0) << "no dark reflection over the screen";
}

// The arguments of the anodized materials' five value-noise evaluations at a fragment.
std::vector<D3> noiseArguments(const Fragment& f) {
  const D3 gp = {f.model.x * 5200, f.model.y * 5200, f.model.z * 5200};
  auto plus = [&](double k, double c) { return D3{gp.x * k + c, gp.y * k + c, gp.z * k + c}; };
  return {gp, plus(2.3, 7.1), plus(1, 3.1), plus(1, 5.7), plus(1, 9.2)};
}

// The lattice points whose hashes the noise at `p` may use: the corners of its cell, and of the
// neighbouring cell where p lies on a face (the GPU's float position may fall on the other side,
// where the noise, continuous across faces, takes the same value).
void addCorners(D3 p, std::set<std::array<int, 3>>& points) {
  int lo[3], hi[3];
  const double c[3] = {p.x, p.y, p.z};
  for (int k = 0; k < 3; k++) {
    lo[k] = int(std::floor(c[k] - 1e-3));
    hi[k] = int(std::floor(c[k] + 1e-3)) + 1;
  }
  for (int x = lo[0]; x <= hi[0]; x++)
    for (int y = lo[1]; y <= hi[1]; y++)
      for (int z = lo[2]; z <= hi[2]; z++) points.insert({x, y, z});
}

// The pod program's own hash at each lattice point, evaluated on the GPU.
std::map<std::array<int, 3>, double> gpuHashes(const std::set<std::array<int, 3>>& points) {
  const std::string frag(kPodShaders[1].text);
  const size_t from = frag.find("float hash3(vec3 p)"), to = frag.find('\n', from);
  EXPECT_NE(from, std::string::npos) << "no hash3 in the pod program";
  Program p;
  EXPECT_TRUE(linkProgram(
      p,
      "#version 300 es\nvoid main() { gl_Position = vec4(float((gl_VertexID & 1) * 4 - 1), "
      "float((gl_VertexID & 2) * 2 - 1), 0.0, 1.0); }\n",
      "#version 300 es\nprecision highp float;\n" + frag.substr(from, to - from) +
          "\nuniform highp sampler2D uPts;\nout vec4 o;\nvoid main() {\n"
          "  o = vec4(hash3(texelFetch(uPts, ivec2(gl_FragCoord.xy), 0).xyz), 0.0, 0.0, 1.0);\n}\n",
      "hash"));
  std::vector<float> pts;
  for (const auto& q : points) pts.insert(pts.end(), {float(q[0]), float(q[1]), float(q[2]), 0});
  const int w = 256, h = (int(points.size()) + w - 1) / w;
  pts.resize(size_t(w) * size_t(h) * 4, 0);
  GLuint tex = 0, vao = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA32F, w, h);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_FLOAT, pts.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  FloatTarget t = makeFloatTarget(w, h);  // binds its own texture: the points' goes back on unit 0
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, tex);
  glViewport(0, 0, w, h);
  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);
  glUseProgram(p.id);
  glUniform1i(glGetUniformLocation(p.id, "uPts"), 0);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  const std::vector<float> values = readFloats(t);
  glBindVertexArray(0);
  glDeleteVertexArrays(1, &vao);
  freeFloatTarget(t);
  glDeleteTextures(1, &tex);
  glDeleteProgram(p.id);
  std::map<std::array<int, 3>, double> out;
  int k = 0;
  for (const auto& q : points) out[q] = values[size_t(k++) * 4];
  return out;
}

// The anodized materials' value noise (the octaves, their weights and offsets, the smoothing and
// the order of interpolation), pixel by pixel: with the hashes of the lattice points taken from
// the GPU, the formula gives each pixel's value. Engraved (etch 1) only the grain varies, and it
// scales the light, so each pixel's grain is read back from what was drawn; plain, the grain and
// the normal's jitter are compared through the colour.
TEST(PodShading, AnodizedNoiseMatchesTheFormulaPixelByPixel) {
  QuadCase etched = caseNamed("anodized back: engraved on the right (paler, smoother, no grain)");
  solid(etched, {255, 255, 255, 255});
  etched.texelAt = [](double, double, D4& t) {
    t = {1, 1, 1, 1};  // engraved all over
    return true;
  };
  const QuadCase plain = caseNamed("anodized aluminium, silver");
  const QuadCase red = caseNamed("anodized aluminium, red, turned the other way");

  std::set<std::array<int, 3>> points;
  for (const QuadCase* c : std::initializer_list<const QuadCase*>{&etched, &plain, &red})
    for (int y = 0; y < kH; y++)
      for (int x = 0; x < kW; x++) {
        Fragment f;
        ASSERT_TRUE(fragmentAt(*c, x, y, f));
        for (const D3& p : noiseArguments(f)) addCorners(p, points);
      }
  const std::map<std::array<int, 3>, double> hashes = gpuHashes(points);
  useLatticeHash([&](D3 q) { return hashes.at({int(q.x), int(q.y), int(q.z)}); });

  auto untone = [](double out) {
    const double c = std::pow(out, 2.2);
    return c / (1.1 - 0.55 * c);
  };
  int chosen = 0;
  double lowest = 1, highest = -1;
  const Drawn e = draw(etched);
  for (int y = 0; y < kH; y++)
    for (int x = 0; x < kW; x++) {
      Fragment f;
      fragmentAt(etched, x, y, f);
      chosen++;
      const Shaded want = shade(f);
      const float* got = &e.px[(y * kW + x) * 4];
      const double lit[3] = {want.lit.x, want.lit.y, want.lit.z},
                   coat[3] = {want.coat.x, want.coat.y, want.coat.z};
      for (int k = 0; k < 3; k++)
        ASSERT_NEAR(((untone(got[k]) - coat[k]) / lit[k] - 1) / 0.1, want.grain, 2e-3)
            << "engraved, pixel " << x << "," << y << " channel " << k;
      lowest = std::min(lowest, want.grain);
      highest = std::max(highest, want.grain);
    }
  EXPECT_EQ(chosen, kW * kH);
  EXPECT_GT(highest - lowest, 0.2) << "the grain hardly varies over the quad";
  for (const QuadCase* c : std::initializer_list<const QuadCase*>{&plain, &red}) {
    SCOPED_TRACE(c->what);
    const Drawn d = draw(*c);
    for (int y = 0; y < kH; y++)
      for (int x = 0; x < kW; x++) {
        Fragment f;
        fragmentAt(*c, x, y, f);
        const Shaded want = shade(f);
        const float* got = &d.px[(y * kW + x) * 4];
        const double w[3] = {want.out.r, want.out.g, want.out.b};
        for (int k = 0; k < 3; k++)
          ASSERT_NEAR(got[k], w[k], 2e-3) << "pixel " << x << "," << y << " channel " << k;
      }
  }
  useLatticeHash({});
}

}  // namespace
