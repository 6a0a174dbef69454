// The render pass with the real glass program on llvmpipe: a cover drawn in two passes (the flat
// interior at quarter resolution, the edge band at full) against the same cover drawn in one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "glass/glass_draw.h"
#include "glass/material.h"
#include "render_rig.h"

namespace {

float srgbToLinear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

// A rig with the built-in glass refracting the test room, seen from its centre.
struct GlassRig : RenderRig {
  explicit GlassRig(float scale) : RenderRig("", scale) {
    v.room.centre = {0, 1.6f, 0};
    v.room.centreSet = true;
    v.room.drawTestRoom(v.progTestroom, 0, false, {});
  }
};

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
  MaterialInputs in;
  in.material = m;
  in.phased = phaseMap(false, 1);
  in.metresPerPx = mpp;
  in.minHalfSide = side / 2;
  GlassScene scene{&rig.s.geometry, rig.v.headPose.t, rig.s.spec.coverDz * rig.v.spec.unitM, 640, 360};
  GlassDraw d;
  d.rect = {0, 0, rig.s.backdropW, rig.s.backdropH};
  d.scale = 0.5f;
  d.shapes = &rig.s.spec.shapes;
  d.dz = scene.coverDz;
  d.material = materialUniforms(in);
  glBindFramebuffer(GL_FRAMEBUFFER, rig.target.fb);
  glEnable(GL_SCISSOR_TEST);
  bindGlassFrame(rig.v);
  ASSERT_TRUE(drawGlass(rig.v.progGlass, scene, d));
  glDisable(GL_SCISSOR_TEST);
  std::vector<uint8_t> one = rig.pixels();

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

}  // namespace
