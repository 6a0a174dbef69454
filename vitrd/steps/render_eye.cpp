#include "steps/render_eye.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>
#include <vector>

#include "dma_target.h"
#include "glass/damage.h"
#include "glass/hole_cuts.h"
#include "glass/hole_tones.h"
#include "glass/low_target.h"
#include "glass/material.h"
#include "glass/material_uniforms.h"
#include "glass/pass_two.h"
#include "glass/render_layout.h"
#include "state/vitrd.h"
#include "steps/cover_shapes.h"
#include "steps/gather_casters.h"
#include "steps/glass_draw.h"

namespace tzo::vitrd {

namespace {

// Something that needs the cover's round blurred read lies this close to a piece (Steam px).
constexpr float kTapReach = 48;
// A damaged redraw reaches this many target pixels past what a change touches: two texels of the
// quarter-resolution interior that pass 2 filters, and the edge's anti-aliasing.
constexpr float kDamageMarginPx = 10;
// A retiring plate leaves the slabs' view of the cover once its fade falls below this.
constexpr float kLowPlateFade = 0.5f;
// The cover's contact shadow reaches this far beyond its shapes (metres).
constexpr float kShadowReachM = 0.009f;
// Plates lie this much in front of a cover copy they see (metres); slabs this much behind their lift.
constexpr float kPlateLiftM = 0.002f;
constexpr float kSlabSinkM = 0.0008f;

bool near(const Box& a, const Box& b) {
  return b.x1 >= a.x0 - kTapReach && b.x0 <= a.x1 + kTapReach && b.y1 >= a.y0 - kTapReach &&
         b.y0 <= a.y1 + kTapReach;
}

Box plateBox(const PlateSpec& p) { return {p.x, p.y, p.x + p.w, p.y + p.h}; }

Box widened(Box b, float by) { return {b.x0 - by, b.y0 - by, b.x1 + by, b.y1 + by}; }

Look lookWith(const Color& tint, const Color& fill) {
  Look l;
  l.tinted = tint.set;
  l.tint[0] = tint.r, l.tint[1] = tint.g, l.tint[2] = tint.b;
  l.tintK = tint.set ? tint.a : 0;
  l.filled = fill.set;
  l.fill[0] = fill.r, l.fill[1] = fill.g, l.fill[2] = fill.b;
  l.fillA = fill.set ? fill.a : 0;
  return l;
}

// Everything the draws of one surface for one eye share.
struct Eye {
  const RenderParts& parts;
  Surface& s;
  const DmaTarget& target;
  int eye;
  uint64_t now;
  EyeColumns cols;
  GlassScene scene;
  float F;     // metres per Steam pixel of the main surface
  float dial;  // the eased dial, or the spec's before the first easing
  std::vector<Caster> casters;
  std::vector<const PlateSlot*> plates;  // the visible ones
  bool slabs = false;                    // the surface has slab slots
  bool lowHolds = false;                 // the low texture holds this eye's cover or plates
  bool coverCopy = false;                // the cover copy holds this eye's cover
  // Where this frame redraws the target and the low texture (null: everywhere).
  const std::vector<PixelRect>* clips = nullptr;
  const std::vector<PixelRect>* lowClips = nullptr;

  float pin() const { return parts.opt.phase; }
  bool reduceMotion() const { return parts.spec.reduceMotion; }
  PixelRect backdrop() const { return {0, 0, s.backdropW, s.backdropH}; }
  // A backdrop region as this eye's copy holds it, limited to the eye's columns.
  PixelRect forEye(const PixelRect& r) const {
    const PixelRect shifted{r.x + cols.offset, r.y, r.w, r.h};
    return intersect(shifted, {cols.lo + cols.offset, 0, cols.hi - cols.lo, s.backdropH});
  }

  MaterialInputs inputs(const Material& m, float progress, const Look& look, bool samplesCover,
                        float halfSide) const {
    MaterialInputs in;
    in.material = m;
    in.phased = phaseMap(reduceMotion(), progress);
    in.look = look;
    in.tune = parts.tune;
    in.roomDim = parts.roomDim;
    in.samplesCover = samplesCover;
    in.metresPerPx = parts.metresPerSteamPx;
    in.minHalfSide = halfSide;
    return in;
  }

  // The view of the quarter-resolution cover for a piece at `piece` (`withPlates`: plates nearby
  // count too).
  CoverView coverView(const Target& t, const Box& piece, bool withPlates) const {
    CoverView c;
    c.on = true;
    c.width = t.width;
    c.height = t.height;
    c.scale = s.surfaceScale / 4;
    const float distance = length(geometryCentre(s.geometry, scene.steamW, scene.steamH) - scene.eye);
    c.lod = coverLod(parts.room.width, F, c.scale, distance);
    c.taps = 1;
    if (withPlates)
      for (const PlateSlot& p : s.plateSlots)
        if (plateProgress(p, pin()) > kVisibleProgress && near(piece, plateBox(p.spec))) c.taps = 9;
    for (const Caster& k : casters)
      if (k.hole && ((k.filled && k.fill[3] > 0.01f) || hasEdgeTones(k)) && near(piece, k.crop)) c.taps = 9;
    parts.coverTaps = c.taps;
    return c;
  }

  void ensureLow() {
    ensureLowTarget(s.lowTarget, quarterSide(s.backdropW), quarterSide(s.backdropH), lowFormat(parts.gfx));
  }

  // Draws into the low texture or the cover copy next: neither may stay bound for sampling.
  void bindLowForDrawing() {
    bindUnit(kUnitCover, 0);
    bindUnit(kUnitLow, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, s.lowTarget.framebuffer);
  }
};

void clearRect(const PixelRect& r, const std::vector<PixelRect>* clips = nullptr) {
  if (r.empty()) return;
  drawClipped(r, clips, [] { glClear(GL_COLOR_BUFFER_BIT); });
}

// Pass 2 over the cover's region `d.rect`: the glass program over the edge band and wherever a
// hole lies, the interior program (which only reads pass 1) over the rectangles wholly deeper in.
// The pixels are those of one pass-2 draw over the region; a rasteriser that runs the whole glass
// program for every fragment, whatever it returns early, is spared most of it.
void drawPassTwo(Eye& e, GlassDraw d, const std::vector<ShapeSpec>& shapes) {
  const std::vector<ShapeSpec> drawn = drawnShapes(shapes);
  std::vector<std::array<float, 4>> crops;
  for (const Caster& c : e.casters)
    if (c.hole) crops.push_back({c.crop.x0, c.crop.y0, c.crop.x1, c.crop.y1});
  const PassTwoPieces pieces = splitPassTwo({d.rect.x, d.rect.y, d.rect.w, d.rect.h}, drawn, d.originX,
                                            d.originY, d.scale, d.low.inner, crops);
  const RenderParts& parts = e.parts;
  for (const PassRect& r : pieces.band) {
    const PixelRect band = {r.x, r.y, r.w, r.h};
    for (const PixelRect& piece : cutAtHoles(band, d.originX, d.originY, d.scale, e.casters)) {
      d.rect = piece;
      drawGlassSplit(parts.programs, e.scene, d);
    }
  }
  if (pieces.interior.empty()) return;
  Program& p = parts.programs.progGlassInterior;
  glUseProgram(p.id);
  glUniform2f(p.loc("uOrigin"), d.originX, d.originY);
  glUniform1f(p.loc("uScale"), d.scale);
  glUniform1i(p.loc("uLow"), kUnitLow);
  glUniform2f(p.loc("uLowSize"), float(d.low.width), float(d.low.height));
  glUniform1f(p.loc("uLowScale"), d.low.scale);
  glUniform1f(p.loc("uAlpha"), d.material.alpha);
  for (const PassRect& r : pieces.interior) {
    glViewport(r.x, r.y, r.w, r.h);
    drawClipped({r.x, r.y, r.w, r.h}, d.clips, [] { glDrawArrays(GL_TRIANGLES, 0, 3); });
  }
}

// What the cover's draws of a frame are made of, besides its shapes.
struct CoverParams {
  Box box;  // the shapes and their contact shadow
  float reach = 0;  // how far the shadow reaches beyond the shapes, Steam px
  float scale = 0, lowScale = 0;
  float inner = 0;
  bool twoPasses = false;
  MaterialUniforms mu{};
};

CoverParams coverParams(const Eye& e, const std::vector<ShapeSpec>& shapes) {
  const Surface& s = e.s;
  CoverParams c;
  const float side = smallestSide(shapes);
  const Material m = materialFor(s.spec.material, e.dial, side);
  c.reach = m.shadow > 0 ? kShadowReachM / e.F : 0;
  c.box = widened(shapesBox(shapes), c.reach);
  c.scale = s.surfaceScale;
  c.lowScale = c.scale / 4;
  const float progress = pinnedProgress(e.pin(), s.surfacePhase.on ? s.surfacePhase.value : 1);
  c.inner = innerBand(m.darkW / e.F, m.bezel / e.F, side, c.scale);
  c.twoPasses = usesTwoPasses(c.inner, side, c.scale, e.parts.opt.debugView);
  c.mu = materialUniforms(e.inputs(m, progress, Look{}, false, side / 2));
  return c;
}

void drawCover(Eye& e, const std::vector<ShapeSpec>& shapes, const CoverParams& c) {
  const RenderParts& parts = e.parts;
  Surface& s = e.s;
  const Box box = c.box;
  const float scale = c.scale, lowScale = c.lowScale;
  const float inner = c.inner;
  const bool twoPasses = c.twoPasses;
  const MaterialUniforms mu = c.mu;

  GlassDraw d;
  d.shapes = &shapes;
  d.dz = e.scene.coverDz;
  d.material = mu;
  d.casters = &e.casters;
  if (twoPasses || e.slabs || !e.plates.empty()) {
    e.ensureLow();
    e.bindLowForDrawing();
    GlassDraw low = d;
    low.rect = {0, 0, s.lowTarget.width, s.lowTarget.height};
    low.scale = lowScale;
    low.pass = 1;
    low.clips = e.lowClips;
    if (!low.clips) glDisable(GL_SCISSOR_TEST);
    drawGlassSplit(parts.programs, e.scene, low);
    e.lowHolds = true;
    if (!e.plates.empty()) {
      ensureLowTarget(s.coverTarget, s.lowTarget.width, s.lowTarget.height, s.lowTarget.internalFormat);
      glBindFramebuffer(GL_READ_FRAMEBUFFER, s.lowTarget.framebuffer);
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s.coverTarget.framebuffer);
      glBlitFramebuffer(0, 0, s.lowTarget.width, s.lowTarget.height, 0, 0, s.coverTarget.width,
                        s.coverTarget.height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
      bindUnit(kUnitCover, s.coverTarget.texture);
      glGenerateMipmap(GL_TEXTURE_2D);
      e.coverCopy = true;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, e.target.fb);
    glEnable(GL_SCISSOR_TEST);
  }

  d.rect = e.forEye(pixelRegion(box, scale, e.backdrop()));
  d.originX = float(e.cols.offset);
  d.scale = scale;
  d.pass = twoPasses ? 2 : 0;
  d.clips = e.clips;
  if (!twoPasses) {
    const PixelRect region = d.rect;
    for (const PixelRect& piece : cutAtHoles(region, d.originX, d.originY, d.scale, e.casters)) {
      d.rect = piece;
      drawGlassSplit(parts.programs, e.scene, d);
    }
    return;
  }
  bindUnit(kUnitLow, s.lowTarget.texture);
  d.low = {s.lowTarget.width, s.lowTarget.height, lowScale, inner};
  if (!d.rect.empty()) drawPassTwo(e, d, shapes);
}

// One plate into the low texture (quarter scale, unfaded) or into the eye's part of the target.
void drawPlate(Eye& e, const PlateSlot& p, bool intoLow) {
  const PlateSpec& ps = p.spec;
  Surface& s = e.s;
  const Material m = materialFor(ps.material, e.dial, std::min(ps.w, ps.h));
  Look look = lookWith(ps.tint, ps.fill);
  look.occluder = ps.occluder;
  look.flat = ps.material == "dim";
  look.shadow = ps.shadow;
  const bool contactShadow = (ps.shadow >= 0 ? ps.shadow : m.shadow) > 0;
  const float margin = look.flat || look.occluder ? 2 : contactShadow ? kShadowReachM / e.F + 2 : 2;

  MaterialInputs in = e.inputs(m, plateProgress(p, e.pin()), look, e.coverCopy, std::min(ps.w, ps.h) / 2);
  if (!intoLow) {
    const float fade = plateExitFade(p, e.now);
    in.phased.shadow *= fade;
    in.phased.alpha *= fade;
  }
  const std::vector<ShapeSpec> shape = {{ps.x, ps.y, ps.w, ps.h, ps.r}};
  GlassDraw d;
  d.shapes = &shape;
  d.dz = e.scene.coverDz + (e.coverCopy ? kPlateLiftM : 0);
  d.material = materialUniforms(in);
  d.casters = &e.casters;
  if (e.coverCopy) d.cover = e.coverView(s.coverTarget, plateBox(ps), false);
  const Box region = widened(plateBox(ps), margin);
  if (intoLow) {
    d.scale = s.surfaceScale / 4;
    d.pass = 1;
    d.rect = pixelRegion(region, d.scale, {0, 0, s.lowTarget.width, s.lowTarget.height});
  } else {
    d.scale = s.surfaceScale;
    d.rect = e.forEye(pixelRegion(region, d.scale, e.backdrop()));
    d.originX = float(e.cols.offset);
  }
  drawGlass(glassProgramFor(e.parts.programs, d), e.scene, d);
}

void drawPlates(Eye& e) {
  Surface& s = e.s;
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  if (e.slabs) {
    e.ensureLow();
    e.bindLowForDrawing();
    if (!e.lowHolds) {
      glDisable(GL_SCISSOR_TEST);
      glClear(GL_COLOR_BUFFER_BIT);
      glEnable(GL_SCISSOR_TEST);
    }
    if (e.coverCopy) bindUnit(kUnitCover, s.coverTarget.texture);
    for (const PlateSlot* p : e.plates)
      if (plateExitFade(*p, e.now) >= kLowPlateFade) drawPlate(e, *p, true);
    e.lowHolds = true;
    glBindFramebuffer(GL_FRAMEBUFFER, e.target.fb);
  }
  if (e.coverCopy) bindUnit(kUnitCover, s.coverTarget.texture);
  for (const PlateSlot* p : e.plates) drawPlate(e, *p, false);
  glDisable(GL_BLEND);
}

void drawSlab(Eye& e, const SlabSlot& slot) {
  const SlabSpec& sl = slot.spec;
  if (sl.material == "none") return;
  Surface& s = e.s;
  const bool dim = sl.material == "dim";
  float x = 0, y = 0;
  slabPosition(sl, e.scene.steamW, e.scene.steamH, sl.w, sl.h, x, y);
  if (!dim) {
    x += sl.ox;
    y += sl.oy;
  }
  const PixelRect cell = cellForEye(slot, s.eyes, e.eye);
  const float scale = s.surfaceScale;
  const std::vector<ShapeSpec> shape = {{0, 0, float(slot.w) / scale, float(slot.h) / scale, sl.r}};
  const float side = std::min(sl.w, sl.h);
  const float halfSide = std::min(shape[0].w, shape[0].h) / 2;
  const float progress = slabProgress(slot, e.pin());

  GlassDraw d;
  d.rect = intersect(cell, {0, 0, s.eyes * s.texWidth, s.texHeight});
  d.originX = float(cell.x);
  d.originY = float(cell.y);
  d.scale = scale;
  d.elemX = x;
  d.elemY = y;
  d.shapes = &shape;
  if (dim) {
    Look look = lookWith(Color{}, sl.fill);
    look.flat = true;
    d.material =
        materialUniforms(e.inputs(materialFor("liquid", e.dial, side), progress, look, false, halfSide));
  } else {
    const bool under = e.lowHolds;
    d.dz = sl.dz * e.parts.spec.unitM - kSlabSinkM;
    d.material = materialUniforms(e.inputs(materialFor(sl.material, e.dial, side), progress,
                                           lookWith(sl.tint, Color{}), under, halfSide));
    if (under) d.cover = e.coverView(s.lowTarget, {x, y, x + shape[0].w, y + shape[0].h}, true);
  }
  drawGlass(glassProgramFor(e.parts.programs, d), e.scene, d);
}

void drawSlabs(Eye& e) {
  Surface& s = e.s;
  if (!e.slabs) return;
  if (e.lowHolds) {
    bindUnit(kUnitCover, s.lowTarget.texture);
    glGenerateMipmap(GL_TEXTURE_2D);
  }
  // Both halves of every cell are cleared before any slab is drawn, so that no clear reaches into
  // a slab drawn earlier.
  if (e.eye == 0) {
    const int w = s.eyes * s.texWidth;
    for (const SlabSlot& slot : s.slabSlots)
      clearRect(cellClearRect(slot, s.eyes, w, s.backdropH, s.texHeight));
    for (const SlabSlot& slot : s.fadingSlots)
      clearRect(cellClearRect(slot, s.eyes, w, s.backdropH, s.texHeight));
  }
  for (const SlabSlot& slot : s.slabSlots) drawSlab(e, slot);
  for (const SlabSlot& slot : s.fadingSlots) drawSlab(e, slot);
}

// The frames whose damage is followed: one eye, the cover alone (no plates, slabs or their
// shadows and holes), over a room map that has not changed since the frame before.
bool damageFollows(const Eye& e, const std::vector<ShapeSpec>& shapes) {
  return e.s.eyes == 1 && !shapes.empty() && !e.slabs && e.plates.empty() && e.casters.empty() &&
         !e.parts.roomChanged && e.parts.opt.debugView == 0;
}

void addVec(FrameKey& k, const v3& v) {
  k.add(v.x);
  k.add(v.y);
  k.add(v.z);
}

// Everything the cover's pixels read besides its shapes' radii (each shape's place is in it too).
FrameKey frameKey(const Eye& e, const std::vector<ShapeSpec>& shapes, const CoverParams& c) {
  static_assert(sizeof(MaterialUniforms) % sizeof(uint32_t) == 0 && std::is_trivially_copyable_v<MaterialUniforms>);
  FrameKey k;
  const Surface& s = e.s;
  for (int v : {s.backdropW, s.backdropH, s.texWidth, s.texHeight, e.target.width, e.target.height, e.cols.lo,
                e.cols.hi, e.cols.offset})
    k.add(v);
  k.add(s.surfaceScale);
  addVec(k, e.scene.eye);
  for (float v : {e.scene.coverDz, e.scene.steamW, e.scene.steamH}) k.add(v);
  for (const v3* v : {&s.geometry.O, &s.geometry.U, &s.geometry.V, &s.geometry.N}) addVec(k, *v);
  const Room& room = e.parts.room;
  for (int v : {room.width, room.height}) k.add(v);
  addVec(k, room.centre);
  k.add(room.radius);
  k.add(room.filled.texture);
  k.add(room.push.empty() ? 0u : room.push.back().texture);
  for (float v : {c.box.x0, c.box.y0, c.box.x1, c.box.y1, c.reach, c.scale, c.lowScale, c.inner}) k.add(v);
  k.add(int(c.twoPasses));
  uint32_t mu[sizeof(MaterialUniforms) / sizeof(uint32_t)];
  std::memcpy(mu, &c.mu, sizeof mu);
  for (uint32_t v : mu) k.add(unsigned(v));
  for (unsigned v : {s.lowTarget.framebuffer, s.lowTarget.texture, unsigned(s.lowTarget.width),
                     unsigned(s.lowTarget.height), s.lowTarget.internalFormat})
    k.add(v);
  const Programs& programs = e.parts.programs;
  for (const Program* p : {&programs.progGlass, &programs.progGlassPlain, &programs.progGlassUnder,
                           &programs.progGlassHoles, &programs.progGlassInterior, &programs.progGlassDeep,
                           &programs.progGlassDeepHoles})
    k.add(p->id);
  k.add(int(shapes.size()));
  for (const ShapeSpec& sh : shapes)
    for (float v : {sh.x, sh.y, sh.w, sh.h}) k.add(v);
  return k;
}

}  // namespace

void renderEye(const RenderParts& parts, Surface& s, const DmaTarget& target, const Pose& eyePose,
               uint64_t now, int eye, RingDamage* ring, int ringIndex) {
  Eye e{parts, s, target, eye, now, eyeColumns(s.backdropW, s.eyes, s.spec.cropLo, s.spec.cropHi, eye),
        {},    0, 0,      {},  {}};
  e.scene = {&s.geometry, eyePose.t, s.spec.coverDz * parts.spec.unitM, float(s.spec.texW),
             float(s.spec.texH)};
  e.F = materialMetresPerPx(parts.metresPerSteamPx);
  e.dial = parts.tuneInited ? parts.tune.dial : std::clamp(parts.spec.dial, 0.f, 1.f);
  e.casters = gatherCasters(
      s, {parts.opt.phase, parts.spec.reduceMotion, e.dial, parts.metresPerSteamPx, parts.spec.unitM}, now);
  uploadHoles(parts.holeTex, parts.holeTexUsed, e.casters);
  bindUnit(kUnitHoles, parts.holeTex);

  const std::vector<ShapeSpec> shapes = coverShapes(s, now, parts.spec.reduceMotion, parts.opt.phase);
  for (const PlateSlot& p : s.plateSlots)
    if (plateVisible(p, parts.opt.phase, now)) e.plates.push_back(&p);
  e.slabs = !s.slabSlots.empty() || !s.fadingSlots.empty();
  const CoverParams cover = shapes.empty() ? CoverParams{} : coverParams(e, shapes);

  std::vector<PixelRect> clips, lowClips;
  if (ring) {
    const bool follows = damageFollows(e, shapes);
    const FrameKey key = follows ? frameKey(e, shapes, cover) : FrameKey{};
    const ShapeReach reach{cover.mu.bezel, cover.twoPasses ? cover.inner : 0, cover.mu.shadowY, cover.reach,
                           kDamageMarginPx / cover.scale};
    const Redraw redraw = planRedraw(*ring, ringIndex, target.fb, follows ? &key : nullptr, shapes, reach);
    if (redraw.copyFromFb) {
      glBindFramebuffer(GL_READ_FRAMEBUFFER, redraw.copyFromFb);
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target.fb);
      glDisable(GL_SCISSOR_TEST);
      glBlitFramebuffer(0, 0, target.width, target.height, 0, 0, target.width, target.height, GL_COLOR_BUFFER_BIT,
                        GL_NEAREST);
    }
    if (!redraw.target.whole) {
      clips = damageRects(redraw.target, cover.scale, e.forEye(e.backdrop()));
      e.clips = &clips;
    }
    if (!redraw.low.whole) {
      lowClips = damageRects(redraw.low, cover.lowScale, {0, 0, s.lowTarget.width, s.lowTarget.height});
      e.lowClips = &lowClips;
    }
  }

  glBindFramebuffer(GL_FRAMEBUFFER, target.fb);
  glClearColor(0, 0, 0, 0);
  glEnable(GL_SCISSOR_TEST);
  clearRect(e.forEye(e.backdrop()), e.clips);

  if (!shapes.empty()) drawCover(e, shapes, cover);
  if (!e.plates.empty()) drawPlates(e);
  drawSlabs(e);
  parts.coverTaps = 9;
}

RenderParts renderParts(Vitrd& v) {
  return {v.programs,
          v.room.map,
          v.gfx,
          v.opt,
          v.spec,
          v.tune,
          v.tuneInited,
          roomDimValue(v.roomDimAnim),
          v.metresPerSteamPx,
          v.holeTex,
          v.holeTexUsed,
          v.coverTaps,
          v.room.changed};
}

}  // namespace tzo::vitrd
