// The glass program drawn on llvmpipe, compared with the CPU evaluation of its steps (whole images
// against the reference) and with the properties each step must have (pixels chosen for them).
#include <gtest/gtest.h>

#include <cmath>

#include "glass_gl.h"
#include "spec/spec.h"

using namespace tzo;
using namespace tzo::vitrd;

namespace {

constexpr int kW = 100, kH = 50;  // the base scene's 200 x 100 Steam px at scale 0.5
constexpr float kDeg = 0.0174533f;

V4 at(const std::vector<V4>& px, int x, int y, int w = kW) { return px[size_t(y) * size_t(w) + size_t(x)]; }

std::vector<V4> drawMatching(const GlassScene& s, float tol = 2e-3f, int w = kW, int h = kH) {
  const std::vector<V4> px = drawScene(s, w, h);
  const Diff d = compareWithReference(s, px, w, h);
  EXPECT_LT(d.worst, tol) << describe(d);
  return px;
}

V4 scaled(V4 v, float k) { return {v.x * k, v.y * k, v.z * k, v.w * k}; }

// A surface pixel (target px at the base scene's scale) as gl_FragCoord.
float frag(int px) { return float(px) + 0.5f; }

void expectRgba(V4 got, V4 want, float tol, const char* what) {
  EXPECT_NEAR(got.x, want.x, tol) << what;
  EXPECT_NEAR(got.y, want.y, tol) << what;
  EXPECT_NEAR(got.z, want.z, tol) << what;
  EXPECT_NEAR(got.w, want.w, tol) << what;
}

// The stripes chart through a strongly bending "clear" lens, frosted a little, with the room's
// average, a hue, sheen, the dark band and the occlusion, a colour tint and a fill: the whole
// chain at once.
GlassScene richScene() {
  GlassScene s = baseScene();
  s.room = stripesRoom();
  s.roomAvg = makeTexture(
      1, 1,
      [](int, int) {
        return V4{0.3f, 0.25f, 0.2f, 0.8f};
      },
      false, false);
  MaterialInputs in;
  in.material = materialFor("clear", 0.7f, 80);
  in.metresPerPx = 0.002f;
  in.minHalfSide = 40;
  in.tune.hue[0] = 1.2f, in.tune.hue[1] = 0.9f, in.tune.hue[2] = 1.1f, in.tune.hueK = 0.5f;
  in.look.tinted = true, in.look.tint[0] = 0.9f, in.look.tint[1] = 0.5f, in.look.tint[2] = 0.2f,
  in.look.tintK = 0.3f;
  in.look.filled = true, in.look.fill[2] = 1, in.look.fillA = 0.2f;
  in.roomDim = 0.3f;
  setMaterial(s, materialUniforms(in));
  return s;
}

TEST(GlassProgram, MatchesTheReferenceOverEveryRoomAndLook) {
  drawMatching(baseScene());
  drawMatching(richScene(), 4e-3f);
  GlassScene split = baseScene();
  split.room = splitRoom(0.47f, {0.6f, 0.1f, 0.05f, 1}, {0.05f, 0.1f, 0.6f, 1});
  split.disp = 0.2f;
  split.lens = 9 * kDeg;
  drawMatching(split, 4e-3f);
  // Two shapes, the second overlapping the first, and a room half unknown.
  GlassScene two = baseScene();
  setShapes(two, {{10, 10, 100, 80}, {80, 30, 110, 40}}, {20, 1e9f});
  two.room = makeTexture(
      64, 32,
      [](int, int y) {
        return V4{0.3f, 0.3f, 0.3f, y < 16 ? 1.f : 0.2f};
      },
      true);
  drawMatching(two, 4e-3f);
}

TEST(GlassProgram, CoverageIsHalfOnTheEdgeAndFullHalfAPixelInside) {
  GlassScene s = baseScene();
  s.scale = 1;
  s.shadow = 0;
  for (float alpha : {1.f, 0.4f}) {
    s.alpha = alpha;
    setShapes(s, {{10.5f, 10, 100, 80}}, {20});  // pixel 10's centre lies on the edge
    std::vector<V4> px = drawScene(s, 200, 100);
    EXPECT_FLOAT_EQ(at(px, 10, 50, 200).w, 0.5f * alpha);
    EXPECT_FLOAT_EQ(at(px, 11, 50, 200).w, alpha);
    EXPECT_EQ(at(px, 9, 50, 200).w, 0);
    setShapes(s, {{10, 10, 100, 80}}, {20});  // pixel 10's centre half a pixel inside
    px = drawScene(s, 200, 100);
    EXPECT_FLOAT_EQ(at(px, 10, 50, 200).w, alpha);
    EXPECT_EQ(at(px, 9, 50, 200).w, 0);  // its centre half a pixel outside
  }
}

TEST(GlassProgram, OutsideIsTransparentOrTheContactShadowBelowTheShape) {
  GlassScene s = baseScene();
  s.shadow = 0;
  std::vector<V4> px = drawScene(s, kW, kH);
  for (int x : {0, 2, 50, 97})
    for (int y : {0, 2, 47, 49}) expectRgba(at(px, x, y), {0, 0, 0, 0}, 0, "outside, no shadow");

  s.shadow = 0.5f;
  s.shadowW = 6;
  s.shadowY = 3;
  px = drawMatching(s);
  // Just below the bottom edge (Steam y 90) and as far above the top edge (y 10).
  const V4 below = at(px, 50, 46), above = at(px, 50, 3);
  EXPECT_EQ(below.x + below.y + below.z, 0);  // black
  const float ds = (frag(46) / s.scale - 90) - 3;
  const float k = 1 - [](float e0, float e1, float x) {
    const float t = std::clamp((x - e0) / (e1 - e0), 0.f, 1.f);
    return t * t * (3 - 2 * t);
  }(-1.8f, 6, ds);
  EXPECT_NEAR(below.w, 0.5f * k * k, 1e-4);
  EXPECT_GT(below.w, above.w);
  EXPECT_GT(below.w, 0.1f);
}

// The room map's u where the ray from P along d leaves the room sphere (radius r about the origin).
float roomU(V3 P, V3 d, float r) {
  const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  d = {d.x / len, d.y / len, d.z / len};
  const float b = P.x * d.x + P.y * d.y + P.z * d.z;
  const float c = P.x * P.x + P.y * P.y + P.z * P.z - r * r;
  const float t = -b + std::sqrt(std::max(b * b - c, 0.f));
  return std::atan2(P.x + d.x * t, -(P.z + d.z * t)) / (2 * 3.14159265f) + 0.5f;
}

// The left edge's lens band of a scene with a strong lens and no frost over a fine split map: a
// pixel whose straight ray and bent ray fall on either side of the split. Returns its target x.
struct SplitPixel {
  int x;
  float uStraight, uBent, uBentRed, uBentBlue;
};
SplitPixel lensPixel(const GlassScene& s, int y) {
  for (int x = 5; x < 12; x++) {
    const FragmentTerms t = referenceTerms(s, frag(x), frag(y));
    if (t.lensF < 0.3f) continue;
    const float lx = frag(x) / s.scale, ly = frag(y) / s.scale;
    const V3 base{s.O.x + s.U.x * lx, s.O.y + s.V.y * ly, s.O.z};
    const float len = std::sqrt(base.x * base.x + base.y * base.y + base.z * base.z);
    const V3 view{base.x / len, base.y / len, base.z / len};
    const float dev = s.lens * t.lensF;
    // On the left edge the band bends the ray inward, toward +x.
    auto bent = [&](float k) { return roomU(base, {view.x + std::tan(dev * k), view.y, view.z}, s.radius); };
    return {x, roomU(base, view, s.radius), bent(1), bent(1 - s.disp), bent(1 + s.disp)};
  }
  ADD_FAILURE() << "no lens pixel";
  return {};
}

// An exaggerated lens (20 degrees at the rim) without frost, tint or light.
GlassScene lensScene() {
  GlassScene s = baseScene();
  s.lens = 20 * kDeg;
  s.frost = s.edgeFrost = 0;
  s.disp = 0;
  s.tintA = 0;
  s.spec = s.fres = s.fill = 0;
  return s;
}

TEST(GlassProgram, TheBentRayShowsTheFarSideOfASplitInTheLensBand) {
  GlassScene s = lensScene();
  const SplitPixel p = lensPixel(s, 25);
  ASSERT_GT(p.uBent - p.uStraight, 0.01f);  // about 4 degrees or more
  const V4 nearC{0.6f, 0.05f, 0.05f, 1}, farC{0.05f, 0.05f, 0.6f, 1};
  s.room = splitRoom((p.uStraight + p.uBent) / 2, nearC, farC, 1024, 512);
  const std::vector<V4> px = drawMatching(s, 4e-3f);
  const V4 band = at(px, p.x, 25);
  EXPECT_GT(band.z, 2 * band.x) << "the lens band shows the near colour";
  // The flat face just past the bezel is unbent: it sees the near colour.
  const V4 flat = at(px, 12, 25);
  EXPECT_EQ(referenceTerms(s, frag(12), frag(25)).lensF, 0);
  EXPECT_GT(flat.x, 2 * flat.z);
}

TEST(GlassProgram, DispersionSeparatesRedAndBlueOnlyWhereTheBezelBends) {
  GlassScene s = lensScene();
  s.disp = 0.3f;
  const SplitPixel p = lensPixel(s, 25);
  ASSERT_GT(p.uBent - p.uBentRed, 0.003f);
  // Red's ray ends left of the split (on red); blue's, and the undispersed ray, right of it.
  s.room = splitRoom((p.uBentRed + p.uBent) / 2, {0.6f, 0.3f, 0.05f, 1}, {0.05f, 0.3f, 0.6f, 1}, 1024, 512);
  const std::vector<V4> dispersed = drawMatching(s, 4e-3f);
  s.disp = 0;
  const std::vector<V4> one = drawMatching(s, 4e-3f);
  // One ray shows one side of the split in all three channels; the dispersed pair shows red from
  // the red side and blue from the blue side.
  const V4 single = at(one, p.x, 25), both = at(dispersed, p.x, 25);
  const float low = std::min(single.x, single.z), high = std::max(single.x, single.z);
  EXPECT_GT(high, 2 * low) << single.x << " " << single.z;
  EXPECT_GT(std::min(both.x, both.z), 2 * low) << both.x << " " << both.z;
  // Away from the bezel dispersion changes nothing.
  for (int x : {20, 50, 80}) expectRgba(at(dispersed, x, 25), at(one, x, 25), 1e-6f, "flat face");
}

TEST(GlassProgram, NoLightWhereTheFlatFaceBegins) {
  GlassScene s = baseScene();
  s.room = stripesRoom();
  s.spec = 1, s.fres = 0.5f, s.fill = 0.07f;
  s.debug = 2;  // the light term only
  const std::vector<V4> px = drawMatching(s, 4e-3f);
  bool litBezel = false;
  for (int y = 5; y < 45; y++)
    for (int x = 5; x < 95; x++) {
      const FragmentTerms t = referenceTerms(s, frag(x), frag(y));
      if (t.d >= 0) continue;
      if (t.t >= 0.95f) {
        ASSERT_EQ(at(px, x, y).x, 0) << x << ", " << y << " t " << t.t;
      } else if (t.t < 0.5f && at(px, x, y).x > 0.05f) {
        litBezel = true;
      }
    }
  EXPECT_TRUE(litBezel);
  // The top edge faces the light and gets the crescent; the bottom edge far less.
  EXPECT_GT(at(px, 50, 5).x, 2 * at(px, 50, 44).x);
}

TEST(GlassProgram, TheOccluderIsUnlitAndAt055Brightness) {
  GlassScene lit = richScene();
  lit.fillC.w = 0;
  GlassScene dark = lit;
  lit.spec = lit.fres = lit.fill = 0;  // what the occluder keeps: everything but light
  dark.occl = 1;
  const std::vector<V4> a = drawMatching(lit, 4e-3f);
  const std::vector<V4> b = drawMatching(dark, 4e-3f);
  for (int y = 6; y < 45; y += 3)
    for (int x = 6; x < 95; x += 3) {
      const V4 p = at(a, x, y), q = at(b, x, y);
      if (p.w < 1) continue;
      EXPECT_NEAR(q.x, 0.55f * p.x, 2e-3) << x << ", " << y;
      EXPECT_NEAR(q.z, 0.55f * p.z, 2e-3) << x << ", " << y;
    }
}

// A slab seen through: a cover of one colour on the plane uCoverDz, the slab 12 mm in front.
GlassScene slabScene(V4 coverTexel) {
  GlassScene s = lensScene();
  s.room = uniformRoom({0.05f, 0.5f, 0.05f, 1});
  s.under = 1;
  s.dz = 0.012f;
  s.coverDz = 0.001f;
  s.cover = makeTexture(
      50, 25, [coverTexel](int, int) { return coverTexel; }, false);
  s.coverSize = {50, 25};
  s.coverScale = 0.25f;
  s.coverTaps = 9;
  s.coverLod = 0.5f;
  return s;
}

TEST(GlassProgram, AnOpaqueCoverBehindASlabHidesTheRoom) {
  const std::vector<V4> px = drawMatching(slabScene({0.6f, 0.05f, 0.05f, 1}), 4e-3f);
  for (int x : {7, 20, 50, 80}) {
    const V4 c = at(px, x, 25);
    EXPECT_GT(c.x, 3 * c.y) << x;
  }
  // A transparent cover lets the room show.
  const std::vector<V4> clear = drawMatching(slabScene({0, 0, 0, 0}), 4e-3f);
  const V4 c = at(clear, 50, 25);
  EXPECT_GT(c.y, 3 * c.x);
}

TEST(GlassProgram, ACoverPlaneBehindTheRayStartOrOutsideTheCoverShowsTheRoom) {
  // The cover's plane 5 cm in front of the slab: every ray meets it behind its start.
  GlassScene s = slabScene({0.6f, 0.05f, 0.05f, 1});
  s.coverDz = 0.05f;
  std::vector<V4> px = drawMatching(s, 4e-3f);
  for (int x : {7, 50, 92}) EXPECT_GT(at(px, x, 25).y, 3 * at(px, x, 25).x) << x;
  // A cover that ends left of the slab's view (its edge texels opaque, clamped to the edge): the
  // rays that meet its plane beyond it see the room, not a smear of its edge.
  s = slabScene({0.6f, 0.05f, 0.05f, 1});
  s.coverSize = {10, 25};
  s.cover = makeTexture(
      10, 25,
      [](int, int) {
        return V4{0.6f, 0.05f, 0.05f, 1};
      },
      false);
  px = drawMatching(s, 4e-3f);
  EXPECT_GT(at(px, 80, 25).y, 3 * at(px, 80, 25).x);
  EXPECT_GT(at(px, 10, 25).x, 3 * at(px, 10, 25).y);
}

TEST(GlassProgram, AFlatDimPlateIsOnlyItsFeatheredFill) {
  GlassScene s = baseScene();
  MaterialInputs in;
  in.material = materialFor("liquid", 0.5f, 80);
  in.look.flat = true;
  in.look.filled = true;
  in.look.fill[0] = 0.2f, in.look.fill[1] = 0.4f, in.look.fill[2] = 0.6f;
  in.look.fillA = 0.5f;
  in.phased = phaseMap(false, 0.5f);
  setMaterial(s, materialUniforms(in));
  s.room = stripesRoom();
  const std::vector<V4> px = drawMatching(s);
  const float a = s.alpha;
  // Target x 7 is Steam x 15, 5 px inside the edge: 5 / 8 of the fill.
  expectRgba(at(px, 7, 25), scaled({0.2f, 0.4f, 0.6f, 1}, 0.5f * 5 / 8 * a), 1e-5f, "feathered");
  expectRgba(at(px, 50, 25), scaled({0.2f, 0.4f, 0.6f, 1}, 0.5f * a), 1e-5f, "deep inside");
  expectRgba(at(px, 2, 25), {0, 0, 0, 0}, 0, "outside");
  // In pass 1 the fill is linear.
  s.pass = 1;
  const std::vector<V4> low = drawMatching(s);
  EXPECT_NEAR(at(low, 50, 25).y, srgbDecodeRef(0.4f) * 0.5f * a, 1e-5);
}

// A hole caster: box centre (100, 50) half (30, 15), crop (60, 30)..(140, 70).
GlassScene holeScene(V4 fill) {
  GlassScene s = baseScene();
  s.nsh = 1;
  s.shBox[0] = {100, 50, 30, 15};
  s.shPar[0] = {8, 0, 9, 12};  // no shadow: only the tones show
  s.shClip[0] = {60, 30, 140, 70};
  s.shFill[0] = fill;
  return s;
}

TEST(GlassProgram, HoleTonesFromTheEdgeSamplesAndTheFlatFillFallback) {
  // Flat fill: opaque, so the sRGB output is the fill itself wherever the crop holds the pixel.
  GlassScene s = holeScene({0.8f, 0.3f, 0.1f, 1});
  std::vector<V4> px = drawMatching(s);
  expectRgba(at(px, 50, 25), {0.8f, 0.3f, 0.1f, 1}, 1e-3f, "flat fill");
  EXPECT_LT(at(px, 25, 25).x, 0.7f);  // outside the crop: glass

  // Edge tones: the top edge two samples (red, then green), the other edges none (the fill).
  s = holeScene({0.1f, 0.1f, 0.9f, 1});
  s.holeTex = makeTexture(
      33, 16,
      [](int x, int y) {
        if (y != 0) return V4{};
        if (x == 0) return V4{1, 0, 0, 1};
        if (x == 1) return V4{0, 1, 0, 1};
        if (x == 32) return V4{2 / 255.f, 0, 0, 0};
        return V4{};
      },
      false, false);
  px = drawMatching(s);
  // Right under the top edge (Steam y 31), left part: red dominates; right part: green.
  const V4 left = at(px, 32, 15), right = at(px, 68, 15);
  EXPECT_GT(left.x, left.y);
  EXPECT_GT(left.x, left.z);
  EXPECT_GT(right.y, right.x);
  EXPECT_GT(right.y, right.z);
  // Near the bottom edge, whose count is 0, the flat fill's blue dominates.
  const V4 bottom = at(px, 50, 34);
  EXPECT_GT(bottom.z, bottom.x + bottom.y);
}

TEST(GlassProgram, HoleShadowAndFloorMatchTheReference) {
  GlassScene s = holeScene({0.5f, 0.5f, 0.5f, 0.6f});
  s.shPar[0] = {8, 0.5f, 9, 12};
  s.nsh = 2;  // and a slab shadow beside it
  s.shBox[1] = {40, 60, 15, 10};
  s.shPar[1] = {5, 0.4f, 4, 6};
  drawMatching(s);
}

// A scene whose flat face shows the room's luminance unchanged but for what a test adds: no tint,
// sheen, light or edge shade.
GlassScene plainScene(float grey) {
  GlassScene s = baseScene();
  const V4 c{grey, grey, grey, 1};
  s.room = uniformRoom(c);
  s.roomAvg = makeTexture(
      1, 1, [c](int, int) { return c; }, false, false);
  s.tintA = s.sheen = s.spec = s.fres = s.fill = s.dark = s.occ = s.shadow = 0;
  s.bandK = 0.3f;
  return s;
}

TEST(GlassProgram, AMidGreyRoomAtTheBandsMiddleKeepsItsLuminance) {
  // Perceptual luminance 0.314 is linear 0.314^2.2 (stored sRGB-encoded); a darker and a lighter
  // room are pulled toward it.
  const float mid = std::pow(0.314f, 2.2f), out = srgbEncode(mid);
  expectRgba(at(drawMatching(plainScene(mid)), 50, 25), {out, out, out, 1}, 1e-4f, "mid grey");
  const float dark = at(drawMatching(plainScene(0.01f)), 50, 25).x;
  const float light = at(drawMatching(plainScene(0.8f)), 50, 25).x;
  EXPECT_GT(dark, srgbEncode(0.01f));
  EXPECT_LT(dark, out);
  EXPECT_LT(light, srgbEncode(0.8f));
  EXPECT_GT(light, out);
}

TEST(GlassProgram, ShadeNeverDarkensMoreThan90PercentNorAHoleMoreThan95) {
  GlassScene lit = plainScene(0.3f);
  GlassScene shaded = lit;
  shaded.dark = 1;
  shaded.occ = 1;
  shaded.nsh = 3;  // three full-strength slab shadows over the middle, their slabs above it
  for (int i = 0; i < 3; i++) {
    shaded.shBox[size_t(i)] = {100, 26, 60, 10};
    shaded.shPar[size_t(i)] = {3, 1, 25, 6};
  }
  const std::vector<V4> a = drawMatching(lit), b = drawMatching(shaded);
  const float ratio = srgbDecodeRef(at(b, 50, 25).x) / srgbDecodeRef(at(a, 50, 25).x);
  EXPECT_NEAR(ratio, 0.1f, 2e-3);
  // A hole's shade, applied in sRGB, stops at 95 %.
  GlassScene holed = holeScene({0, 0, 0, 0});
  holed.room = lit.room;
  holed.shPar[0] = {8, 1, 0, 40};
  holed.nsh = 3;
  for (int i = 1; i < 3; i++)
    holed.shBox[size_t(i)] = holed.shBox[0], holed.shPar[size_t(i)] = holed.shPar[0],
    holed.shClip[size_t(i)] = holed.shClip[0];
  GlassScene open = holed;
  open.nsh = 0;
  const std::vector<V4> c = drawMatching(holed), d = drawMatching(open);
  EXPECT_NEAR(at(c, 50, 25).x / at(d, 50, 25).x, 0.05f, 1e-3);
}

TEST(GlassProgram, AnOpaqueFillReplacesTheGlassColourWhileCoverageFollowsTheShape) {
  GlassScene s = richScene();
  s.fillC = {0.9f, 0.2f, 0.4f, 1};
  s.alpha = 0.6f;
  s.scale = 1;
  setShapes(s, {{10.5f, 10, 150, 80}}, {20});
  const std::vector<V4> px = drawMatching(s, 4e-3f, 200, 100);
  expectRgba(at(px, 80, 50, 200), {0.9f * 0.6f, 0.2f * 0.6f, 0.4f * 0.6f, 0.6f}, 1e-5f, "inside");
  expectRgba(at(px, 12, 50, 200), {0.9f * 0.6f, 0.2f * 0.6f, 0.4f * 0.6f, 0.6f}, 1e-5f, "on the bezel");
  expectRgba(at(px, 10, 50, 200), {0.9f * 0.3f, 0.2f * 0.3f, 0.4f * 0.3f, 0.3f}, 1e-5f, "on the edge");
}

TEST(GlassProgram, PremultipliedSrgbInPasses0And2LinearInPass1) {
  GlassScene s = baseScene();
  s.alpha = 0.5f;
  s.pass = 1;
  const std::vector<V4> lin = drawMatching(s);
  s.pass = 0;
  const std::vector<V4> enc = drawMatching(s);
  for (int x : {20, 50, 80}) {
    const V4 l = at(lin, x, 25), e = at(enc, x, 25);
    EXPECT_EQ(l.w, 1);  // pass 1 keeps full coverage for the slabs; uAlpha applies later
    EXPECT_EQ(e.w, 0.5f);
    EXPECT_NEAR(e.x, 0.5f * srgbEncode(l.x), 1e-4) << x;
    EXPECT_NEAR(e.z, 0.5f * srgbEncode(l.z), 1e-4) << x;
  }
  // Pass 2 takes pass 1 deeper than uInner from the edge, and computes the band itself.
  s.pass = 2;
  s.inner = 12;
  s.low = makeTexture(
      50, 25,
      [](int, int) {
        return V4{0.1f, 0.2f, 0.3f, 1};
      },
      false);
  s.lowSize = {50, 25};
  s.lowScale = 0.25f;
  const std::vector<V4> two = drawMatching(s);
  expectRgba(at(two, 50, 25),
             {0.5f * srgbEncode(0.1f), 0.5f * srgbEncode(0.2f), 0.5f * srgbEncode(0.3f), 0.5f}, 1e-4f,
             "pass 2 interior");
  expectRgba(at(two, 7, 25), at(enc, 7, 25), 1e-5f, "pass 2 band");
  // Inside a hole's crop pass 2 computes everything.
  s.nsh = 1;
  s.shBox[0] = {100, 50, 10, 10};
  s.shPar[0] = {4, 0, 0, 4};
  s.shClip[0] = {90, 40, 110, 60};
  const std::vector<V4> holed = drawMatching(s);
  expectRgba(at(holed, 50, 25), at(enc, 50, 25), 1e-5f, "pass 2 in a hole");
}

TEST(GlassProgram, PassTwoSplitIntoBandAndInteriorDrawsTheSamePixels) {
  GlassScene s = richScene();
  s.alpha = 0.7f;
  s.origin = {3, -2};
  const std::vector<ShapeSpec> shapes = {{10, 10, 120, 80, 20}, {90, 20, 100, 70, 30}};
  setShapes(s, {{10, 10, 120, 80}, {90, 20, 100, 70}}, {20, 30});
  s.pass = 2;
  s.inner = 14;
  s.low = makeTexture(
      50, 25,
      [](int x, int y) {
        return V4{0.02f * float(x % 7), 0.3f, 0.01f * float(y), 1};
      },
      false);
  s.lowSize = {50, 25};
  s.lowScale = 0.25f;
  s.nsh = 1;  // a hole whose crop pass 2 computes whole
  s.shBox[0] = {60, 50, 10, 8};
  s.shPar[0] = {4, 0.3f, 3, 6};
  s.shClip[0] = {50, 40, 70, 60};
  const PassTwoPieces pieces =
      splitPassTwo({0, 0, kW, kH}, shapes, s.origin.x, s.origin.y, s.scale, s.inner, {{50, 40, 70, 60}});
  ASSERT_FALSE(pieces.interior.empty());
  const std::vector<V4> whole = drawScene(s, kW, kH);
  const std::vector<V4> split = drawSceneSplit(s, kW, kH, &pieces);
  for (int y = 0; y < kH; y++)
    for (int x = 0; x < kW; x++) {
      const V4 a = at(whole, x, y), b = at(split, x, y);
      ASSERT_TRUE(a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w) << x << ", " << y;
    }
}

TEST(GlassProgram, DebugViews) {
  GlassScene s = baseScene();
  s.room = makeTexture(
      64, 32,
      [](int, int) {
        return V4{0.2f, 0.2f, 0.2f, 0.6f};
      },
      true);
  s.dim = 0.25f;
  const int x = 50, y = 25;
  struct View {
    int debug;
    V4 want;
  };
  const float bg = srgbEncode(0.2f * 0.75f);
  const float known = srgbEncode(0.6f);
  const View views[] = {{1, {bg, bg, bg, 1}},
                        {2, {0, 0, 0, 1}},
                        {3, {1, 0, 0, 1}},
                        {4, {srgbEncode(0.5f), srgbEncode(0.5f), 0, 1}},
                        {5, {known, known, known, 1}}};
  for (const View& v : views) {
    s.debug = v.debug;
    const std::vector<V4> px = drawMatching(s);
    expectRgba(at(px, x, y), v.want, 2e-3f, ("view " + std::to_string(v.debug)).c_str());
  }
  // On the bezel view 3 shows the profile there.
  s.debug = 3;
  const std::vector<V4> px = drawMatching(s);
  const FragmentTerms t = referenceTerms(s, frag(6), frag(25));
  EXPECT_NEAR(at(px, 6, 25).x, srgbEncode(t.t), 2e-3);
  EXPECT_NEAR(at(px, 6, 25).y, srgbEncode(t.lensF), 2e-3);
  EXPECT_GT(at(px, 6, 25).y, 0.3f);
}

// The bezel's width B: the material's, at most the corner radius, yet never below 6 px for a
// tight corner, and never below 1. Debug view 3 shows t = depth / B on the flat side's middle.
TEST(GlassProgram, ATightCornerStillGetsABezelOfUpToSixPixels) {
  struct Case {
    float radius, bezel, width;
  };
  const Case cases[] = {{2, 10, 6}, {0, 10, 6}, {2, 4, 4}, {9, 20, 9}, {20, 0.5f, 1}};
  GlassScene s = baseScene();
  s.scale = 1;
  s.debug = 3;
  for (const Case& c : cases) {
    setShapes(s, {{10, 10, 180, 80}}, {c.radius});
    s.bezel = c.bezel;
    const std::vector<V4> px = drawScene(s, 200, 100);
    // Pixel centres half a pixel to four and a half pixels inside the left edge, mid-height.
    for (int x = 10; x <= 14; x++) {
      const float depth = frag(x) - 10;
      const float t = std::min(depth / c.width, 1.f);
      EXPECT_NEAR(at(px, x, 50, 200).x, srgbEncode(t), 2e-3)
          << "radius " << c.radius << ", bezel " << c.bezel << ", depth " << depth;
    }
  }
}

TEST(GlassProgram, TheWorstSpecValuesDrawOnlyFinitePixels) {
  Spec spec;
  std::string error;
  ASSERT_TRUE(parseSpec(R"({"surfaces": [{"name": "m", "texW": 200, "texH": 100, "slabs": [
      {"id": "a", "w": 1e38, "h": 1e38, "r": 1e39, "x": 1e39, "y": -1e39},
      {"id": "b", "w": 3, "h": 1e30, "r": -1e30, "x": 5, "y": 5},
      {"id": "c", "w": 40, "h": 20, "r": 1e30, "x": 20, "y": 20}]}]})",
                        spec, error))
      << error;
  const std::vector<SlabSpec>& slabs = spec.surfaces[0].slabs;
  ASSERT_EQ(slabs.size(), 3u);
  EXPECT_FALSE(slabs[0].placed);
  std::vector<V4> rects;
  std::vector<float> radii;
  for (const SlabSpec& sl : slabs) {
    rects.push_back({sl.placed ? sl.x : 0, sl.placed ? sl.y : 0, sl.w, sl.h});
    radii.push_back(sl.r);
  }
  for (int i = 0; i < 3; i++) {
    GlassScene s = richScene();
    setShapes(s, {rects[size_t(i)]}, {radii[size_t(i)]});
    s.shadow = 0.3f;
    for (int pass : {0, 1}) {
      s.pass = pass;
      const std::vector<V4> px = drawScene(s, kW, kH);
      for (const V4& p : px)
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && std::isfinite(p.w))
            << "slab " << i << " pass " << pass;
    }
  }
}

TEST(GlassProgram, ActiveUniformVectorsStayWithinTheGles30Minimum) {
  Program& p = glassProgram();
  GLint count = 0;
  glGetProgramiv(p.id, GL_ACTIVE_UNIFORMS, &count);
  int vectors = 0;
  for (GLint i = 0; i < count; i++) {
    char name[128];
    GLint size = 0;
    GLenum type = 0;
    glGetActiveUniform(p.id, GLuint(i), sizeof name, nullptr, &size, &type, name);
    // Counted as the minimum guarantees it: every element of every uniform a whole vector.
    vectors += size;
  }
  EXPECT_LE(vectors, 224);
  EXPECT_GT(vectors, 100);  // the arrays are really in use
  std::printf("glass program: %d active uniforms, %d vectors\n", count, vectors);
}

}  // namespace
