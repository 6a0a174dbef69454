// The render pass with the real glass program on llvmpipe: a cover drawn in two passes (the flat
// interior at quarter resolution, the edge band at full) against the same cover drawn in one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "glass/material.h"
#include "render_rig.h"
#include "steps/glass_draw.h"

using namespace tzo;
using namespace tzo::vitrd;

namespace {

float srgbToLinear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

// The rig's cover drawn in one pass straight over the whole backdrop, with no region to clip it:
// its shapes, its material at the dial's 0.5 for the smallest side `side`, at full progress.
std::vector<uint8_t> coverUnclipped(GlassRig& rig, float side) {
  MaterialInputs in;
  in.material = materialFor(rig.s.spec.material, 0.5f, side);
  in.phased = phaseMap(false, 1);
  in.metresPerPx = rig.v.metresPerSteamPx;
  in.minHalfSide = side / 2;
  GlassScene scene{&rig.s.geometry, rig.v.headPose.t, rig.s.spec.coverDz * rig.v.spec.unitM,
                   float(rig.s.spec.texW), float(rig.s.spec.texH)};
  GlassDraw d;
  d.rect = {0, 0, rig.s.backdropW, rig.s.backdropH};
  d.scale = rig.s.surfaceScale;
  d.shapes = &rig.s.spec.shapes;
  d.dz = scene.coverDz;
  d.material = materialUniforms(in);
  glBindFramebuffer(GL_FRAMEBUFFER, rig.target.fb);
  glDisable(GL_SCISSOR_TEST);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_SCISSOR_TEST);
  bindGlassFrame(rig.v.programs, rig.v.room.map, rig.v.vao, rig.v.holeTex, rig.v.opt.debugView);
  EXPECT_TRUE(drawGlass(rig.v.programs.progGlass, scene, d));
  glDisable(GL_SCISSOR_TEST);
  return rig.pixels();
}

TEST(GlassCover, TwoPassesMatchOnePassInTheInteriorAndExactlyInTheEdgeBand) {
  // 640 x 360 px drawn at scale 0.5: backdrop 320 x 180, the low texture 80 x 45.
  GlassRig rig(0.5f);
  SurfSpec s;
  s.name = "s";
  s.overlayKey = "valve.steam.gamepadui.main";
  s.texW = 640;
  s.texH = 360;
  s.material = "window";
  s.hasShapes = true;
  s.shapes = {{0, 0, 640, 360, 40}};
  rig.layOut(s);
  rig.render();
  ASSERT_TRUE(rig.s.lowTarget.created()) << "the cover was not drawn in two passes";
  std::vector<uint8_t> two = rig.pixels();

  // The same cover in one pass, drawn directly over the whole backdrop.
  const float mpp = 0.98f / 640, side = 360;
  const Material m = materialFor("window", 0.5f, side);
  ASSERT_EQ(rig.v.metresPerSteamPx, mpp);
  ASSERT_EQ(rig.s.surfaceScale, 0.5f);
  std::vector<uint8_t> one = coverUnclipped(rig, side);

  // Where every edge term has faded: deeper than the band from the rounded edge.
  const float inner = std::max(1.6f * std::max(m.darkW / mpp, 2.f), std::min(side / 2, m.bezel / mpp)) +
                      1.5f / (0.5f / 4) + 2;
  float worstInterior = 0, worstBand = 0;
  for (int y = 0; y < rig.s.backdropH; y++)
    for (int x = 0; x < rig.s.backdropW; x++) {
      const float lx = (x + 0.5f) / 0.5f - 320, ly = (y + 0.5f) / 0.5f - 180;
      const float qx = std::fabs(lx) - 320 + 40, qy = std::fabs(ly) - 180 + 40;
      const float dist =
          std::hypot(std::max(qx, 0.f), std::max(qy, 0.f)) + std::min(std::max(qx, qy), 0.f) - 40;
      float diff = 0;
      for (int c = 0; c < 4; c++) {
        const float a = srgbToLinear(px(two, rig.width(), x, y)[c] / 255.f);
        const float b = srgbToLinear(px(one, rig.width(), x, y)[c] / 255.f);
        const float alpha =
            std::fabs(float(px(two, rig.width(), x, y)[c]) - float(px(one, rig.width(), x, y)[c]));
        diff = std::max(diff, c == 3 ? alpha / 255 : std::fabs(a - b));
      }
      if (-dist > inner + 4)
        worstInterior = std::max(worstInterior, diff);
      else if (-dist < inner - 1)
        worstBand = std::max(worstBand, diff);
    }
  // The interior comes from the low texture through bilinear filtering. "window" frosts the room
  // at mip 3.6 of its 1024 texels, a blur about 4.3 degrees wide, while a low texel spans 8 Steam
  // px, 0.49 degrees at 1.43 m: interpolating a field that smooth errs by about (0.49 / 2.15)^2 / 8
  // of its contrast, under 0.0065, plus the output's 8-bit rounding (0.0015 linear at most in this
  // range). Within the band pass 2 runs the whole shader as one pass does: only rounding may differ.
  EXPECT_LT(worstInterior, 0.008f);
  EXPECT_LT(worstBand, 0.002f);
}

// A cover whose material casts a contact shadow is drawn over its shapes' box widened by the
// shadow's reach, 0.009 m: within that region its shadow is the one drawn without any clip,
// outside it nothing. A window has no shadow and keeps the one pixel of margin.
TEST(GlassCover, TheContactShadowIsDrawnOutToItsReachBeyondTheShapes) {
  for (const char* material : {"liquid", "panel", "window"}) {
    SCOPED_TRACE(material);
    GlassRig rig(1);
    SurfSpec s;
    s.name = "s";
    s.overlayKey = "valve.steam.gamepadui.main";
    s.texW = 400;
    s.texH = 200;
    s.material = material;
    s.hasShapes = true;
    s.shapes = {{100, 50, 200, 100, 16}};
    rig.layOut(s);
    rig.render();
    const std::vector<uint8_t> drawn = rig.pixels();

    const float mpp = 0.98f / 400, side = 100;
    const Material m = materialFor(material, 0.5f, side);
    ASSERT_EQ(rig.v.metresPerSteamPx, mpp);
    const std::vector<uint8_t> whole = coverUnclipped(rig, side);

    const float reach = m.shadow > 0 ? 0.009f / mpp : 0;
    const int x0 = int(std::floor(100 - reach)) - 1, x1 = int(std::ceil(300 + reach)) + 1;
    const int y0 = int(std::floor(50 - reach)) - 1, y1 = int(std::ceil(150 + reach)) + 1;
    int wrong = 0, shadowBeyondTwo = 0;
    for (int y = 0; y < rig.height(); y++)
      for (int x = 0; x < rig.width(); x++) {
        // The glass itself may come from two passes: only the shadow around it is compared.
        if (x >= 100 && x < 300 && y >= 50 && y < 150) continue;
        const bool inRegion = x >= x0 && x < x1 && y >= y0 && y < y1;
        const uint8_t* got = px(drawn, rig.width(), x, y);
        const uint8_t* want = px(whole, rig.width(), x, y);
        const uint8_t none[4] = {0, 0, 0, 0};
        if (!std::equal(got, got + 4, inRegion ? want : none) && wrong++ < 5)
          ADD_FAILURE() << "pixel " << x << "," << y << " alpha " << int(got[3]) << ", wanted "
                        << int(inRegion ? want[3] : 0);
        if (y >= 152 && got[3] > 0) shadowBeyondTwo++;
      }
    EXPECT_EQ(wrong, 0);
    if (m.shadow > 0) {
      EXPECT_GT(shadowBeyondTwo, 100) << "no shadow two pixels below the cover";
    }
  }
}

}  // namespace
