/*
 * Feeds the glass programs their uniforms and issues their draws. bindGlassFrame writes the
 * frame-wide values into the programs, so it has to run before the draws, which add only what
 * differs from one to the next. glassProgramFor picks a variant from the draw's cover, depth flag
 * and casters, and drawGlassSplit cuts a draw into an edge band and deep rectangles and picks a
 * variant for each. The choice of program and the list of casters sent rest on the same reach
 * test, casterReaches.
 */
#include "steps/glass_draw.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>

#include "glass/hole_tones.h"
#include "glass/pass_two.h"
#include "overlay/geometry.h"
#include "room/room.h"
#include "steps/cover_shapes.h"

namespace tzo::vitrd {

namespace {

// Shapes go over as centre and half size: x 10 with w 40 becomes centre 30, half 20. Those past
// kMaxCoverShapes are not sent.
void setShapes(Program& p, const std::vector<ShapeSpec>& shapes) {
  const int n = int(std::min(shapes.size(), size_t(kMaxCoverShapes)));
  float boxes[kMaxCoverShapes * 4] = {};
  float radii[kMaxCoverShapes] = {};
  for (int i = 0; i < n; i++) {
    const ShapeSpec& s = shapes[size_t(i)];
    boxes[i * 4 + 0] = s.x + s.w / 2;
    boxes[i * 4 + 1] = s.y + s.h / 2;
    boxes[i * 4 + 2] = s.w / 2;
    boxes[i * 4 + 3] = s.h / 2;
    radii[i] = clampedRadius(s.w, s.h, s.r);
  }
  glUniform1i(p.loc("uNS"), n);
  glUniform4fv(p.loc("uShapes"), n, boxes);
  glUniform1fv(p.loc("uRads"), n, radii);
  const Box b = shapesBox(shapes);
  glUniform2f(p.loc("uShapeC"), (b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2);
  glUniform2f(p.loc("uHalf"), (b.x1 - b.x0) / 2, (b.y1 - b.y0) / 2);
}

void setCasters(Program& p, const std::vector<Caster>* casters) {
  const int n = casters ? int(std::min(casters->size(), size_t(kMaxCasters))) : 0;
  // The count is sent even when it is 0, because a uniform keeps its value in the program and the
  // previous draw's count would otherwise still apply.
  glUniform1i(p.loc("uNSh"), n);
  if (n == 0) return;
  float box[kMaxCasters * 4] = {}, par[kMaxCasters * 4] = {}, clip[kMaxCasters * 4] = {},
                          fill[kMaxCasters * 4] = {};
  for (int i = 0; i < n; i++) {
    const Caster& c = (*casters)[size_t(i)];
    float* b = box + i * 4;
    b[0] = c.cx, b[1] = c.cy, b[2] = c.hw, b[3] = c.hh;
    float* q = par + i * 4;
    q[0] = c.radius, q[1] = c.alpha, q[2] = c.down, q[3] = c.soft;
    // A plain shadow leaves its crop and fill at zero, and an unfilled hole leaves its fill at
    // zero, since the arrays start cleared.
    if (!c.hole) continue;
    float* k = clip + i * 4;
    k[0] = c.crop.x0, k[1] = c.crop.y0, k[2] = c.crop.x1, k[3] = c.crop.y1;
    if (c.filled) std::copy(c.fill, c.fill + 4, fill + i * 4);
  }
  glUniform4fv(p.loc("uShBox"), n, box);
  glUniform4fv(p.loc("uShPar"), n, par);
  glUniform4fv(p.loc("uShClip"), n, clip);
  glUniform4fv(p.loc("uShFill"), n, fill);
}

// The draw's rectangle in its local Steam px, a pixel wider each side; false without a scale.
bool localBox(const GlassDraw& d, float& x0, float& y0, float& x1, float& y1) {
  // Written as a negated comparison so that a NaN scale is refused along with zero and negative
  // ones.
  if (!(d.scale > 0)) return false;
  // With rect.x 100, rect.w 50, originX 20 and scale 2, x0 is (99 - 20) / 2 = 39.5 and x1 is (151
  // - 20) / 2 = 65.5.
  x0 = (float(d.rect.x - 1) - d.originX) / d.scale;
  x1 = (float(d.rect.x + d.rect.w + 1) - d.originX) / d.scale;
  y0 = (float(d.rect.y - 1) - d.originY) / d.scale;
  y1 = (float(d.rect.y + d.rect.h + 1) - d.originY) / d.scale;
  return true;
}

// The draw's casters less those that cannot reach its rectangle (all of them when one is a hole).
const std::vector<Caster>* reaching(const GlassDraw& d, std::vector<Caster>& kept) {
  float x0, y0, x1, y1;
  // Without a box there is nothing to test against, so the full list is passed on.
  if (!d.casters || d.casters->empty() || !localBox(d, x0, y0, x1, y1)) return d.casters;
  // Only the first kMaxCasters are looked at, as setCasters sends no more; a caster past the limit
  // must not move up into a place freed here.
  for (size_t i = 0; i < d.casters->size() && i < size_t(kMaxCasters); i++)
    if ((*d.casters)[i].hole) return d.casters;
  kept.clear();
  for (size_t i = 0; i < d.casters->size() && i < size_t(kMaxCasters); i++)
    if (casterReaches((*d.casters)[i], x0, y0, x1, y1)) kept.push_back((*d.casters)[i]);
  // The result points into the caller's vector, which has to outlive its use.
  return &kept;
}

}  // namespace

void bindUnit(GlassUnit unit, unsigned texture) {
  glActiveTexture(GLenum(GL_TEXTURE0 + unit));
  glBindTexture(GL_TEXTURE_2D, texture);
}

void bindGlassFrame(Programs& programs, const Room& room, unsigned vao, unsigned& holeTex, int debugView) {
  glBindVertexArray(vao);
  glDisable(GL_BLEND);
  // Comes before the binding of unit 4 below, which needs the texture name this fills in.
  ensureHoleTexture(holeTex);
  bindUnit(kUnitRoom, room.filled.texture);
  // The last level of the push chain serves as the average; with an empty chain the unit is left
  // without a texture.
  bindUnit(kUnitRoomAvg, room.push.empty() ? 0 : room.push.back().texture);
  bindUnit(kUnitCover, 0);
  bindUnit(kUnitLow, 0);
  bindUnit(kUnitHoles, holeTex);
  for (Program* glass :
       {&programs.progGlassPlain, &programs.progGlassUnder, &programs.progGlassHoles, &programs.progGlass,
        &programs.progGlassDeep, &programs.progGlassDeepHoles}) {
    Program& p = *glass;
    // glUniform calls write to the program in use, so each program is made current in turn. The
    // last one stays current, which is why drawGlass selects its own.
    glUseProgram(p.id);
    glUniform1i(p.loc("uRoom"), kUnitRoom);
    glUniform1i(p.loc("uRoomAvg"), kUnitRoomAvg);
    glUniform1i(p.loc("uCover"), kUnitCover);
    glUniform1i(p.loc("uLow"), kUnitLow);
    glUniform1i(p.loc("uHoleTex"), kUnitHoles);
    glUniform2f(p.loc("uRoomSize"), float(room.width), float(room.height));
    p.set("uCenter", room.centre);
    glUniform1f(p.loc("uRadius"), room.radius);
    glUniform3fv(p.loc("uKeyL"), 1, kKeyLight);
    glUniform1i(p.loc("uDebug"), debugView);
  }
}

Program& glassProgramFor(Programs& programs, const GlassDraw& d) {
  // Only a hole that reaches the rectangle needs the holes program: elsewhere the glass skips it,
  // and the holes program costs the headset's GPU about three times the plain one.
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  // When no box can be worked out, any hole among the casters counts as reaching the draw.
  const bool boxed = localBox(d, x0, y0, x1, y1);
  bool holes = false;
  if (d.casters)
    for (size_t i = 0; i < d.casters->size() && i < size_t(kMaxCasters); i++) {
      const Caster& c = (*d.casters)[i];
      holes = holes || (c.hole && (!boxed || casterReaches(c, x0, y0, x1, y1)));
    }
  // The cover is tested before the depth flag, so a draw that sees a cover never gets a deep
  // program.
  if (d.cover.on) return holes ? programs.progGlass : programs.progGlassUnder;
  if (d.deep) return holes ? programs.progGlassDeepHoles : programs.progGlassDeep;
  return holes ? programs.progGlassHoles : programs.progGlassPlain;
}

bool casterReaches(const Caster& c, float x0, float y0, float x1, float y1) {
  // The glass skips a caster wherever the point lies farther than its softness outside the box
  // moved down by its offset, unless the point lies in the hole's crop.
  const float sx0 = c.cx - c.hw - c.soft, sx1 = c.cx + c.hw + c.soft;
  // With cy 50, down 30, hh 10 and soft 5, the shadow spans rows 65 to 95.
  const float sy0 = c.cy + c.down - c.hh - c.soft, sy1 = c.cy + c.down + c.hh + c.soft;
  const bool shadow = sx1 >= x0 && sx0 <= x1 && sy1 >= y0 && sy0 <= y1;
  // The crop is tested apart from the shadow because it can extend past the shadow's box; a crop
  // without width does not count.
  const bool crop = c.hole && c.crop.x1 > c.crop.x0 && c.crop.x1 >= x0 && c.crop.x0 <= x1 &&
                    c.crop.y1 >= y0 && c.crop.y0 <= y1;
  // A NaN anywhere keeps the caster: the glass decides.
  return shadow || crop || !(std::isfinite(sx0 + sx1 + sy0 + sy1));
}

bool drawGlass(Program& p, const GlassScene& scene, const GlassDraw& d) {
  // Checked before any GL call, so a refused draw leaves the GL state untouched.
  if (!d.shapes || d.shapes->empty() || d.rect.empty()) return false;
  glUseProgram(p.id);
  glViewport(d.rect.x, d.rect.y, d.rect.w, d.rect.h);

  glUniform2f(p.loc("uOrigin"), d.originX, d.originY);
  glUniform1f(p.loc("uScale"), d.scale);
  glUniform1i(p.loc("uPass"), d.pass);
  glUniform2f(p.loc("uElemOff"), d.elemX, d.elemY);
  setShapes(p, *d.shapes);

  const Geometry& g = *scene.geometry;
  p.set("uO", g.O);
  p.set("uU", g.U);
  p.set("uV", g.V);
  p.set("uN", g.N);
  glUniform1f(p.loc("uDz"), d.dz);
  glUniform1f(p.loc("uCoverDz"), scene.coverDz);
  p.set("uEye", scene.eye);

  // Sent for every draw, so that a program last used with a cover does not keep the flag; the
  // cover's own values are sent only when there is one.
  glUniform1i(p.loc("uUnder"), d.cover.on ? 1 : 0);
  if (d.cover.on) {
    glUniform2f(p.loc("uCoverSize"), float(d.cover.width), float(d.cover.height));
    glUniform1f(p.loc("uCoverScale"), d.cover.scale);
    glUniform1f(p.loc("uCoverLod"), d.cover.lod);
    glUniform1i(p.loc("uCoverTaps"), d.cover.taps);
    glUniform2f(p.loc("uSteamSize"), scene.steamW, scene.steamH);
  }
  if (d.pass == 2) {
    glUniform2f(p.loc("uLowSize"), float(d.low.width), float(d.low.height));
    glUniform1f(p.loc("uLowScale"), d.low.scale);
    glUniform1f(p.loc("uInner"), d.low.inner);
  }
  // Holds the reduced caster list until setCasters has copied it into uniforms.
  std::vector<Caster> kept;
  setCasters(p, reaching(d, kept));
  setMaterialUniforms(p, d.material);
  // The three vertices come without per-draw vertex data, and the vertex array bound by
  // bindGlassFrame is relied on here.
  drawClipped(d.rect, d.clips, [] { glDrawArrays(GL_TRIANGLES, 0, 3); });
  return true;
}

std::vector<ShapeSpec> drawnShapes(const std::vector<ShapeSpec>& shapes) {
  std::vector<ShapeSpec> drawn(shapes.begin(),
                               shapes.begin() + long(std::min(shapes.size(), size_t(kMaxCoverShapes))));
  // The same clamp as in setShapes, so the split is worked out on the corners that are drawn.
  for (ShapeSpec& sh : drawn) sh.r = clampedRadius(sh.w, sh.h, sh.r);
  return drawn;
}

// A bezel of 12 at scale 2 gives 12.5, and one of 0.4 gives 1.5. The scale must be positive, which
// drawGlassSplit checks before it calls this.
float bezelReach(const GlassDraw& d) {
  // The bezel's width is at most the material's and never below 1; past it the profile, the lens
  // and the light are flat, and a pixel that deep is wholly covered and casts no contact shadow.
  return std::max(1.f, d.material.bezel) + 1 / d.scale;
}

// The draw is taken by value because its rectangle and depth flag are rewritten for each piece.
bool drawGlassSplit(Programs& programs, const GlassScene& scene, GlassDraw d) {
  if (!d.shapes || d.shapes->empty() || d.rect.empty()) return false;
  // The split divides by the scale and measures with the bezel, so a scale that is not positive or
  // a bezel that is not finite falls back to one whole draw.
  if (d.cover.on || !(d.scale > 0) || !std::isfinite(d.material.bezel))
    return drawGlass(glassProgramFor(programs, d), scene, d);
  const PassTwoPieces pieces = splitPassTwo({d.rect.x, d.rect.y, d.rect.w, d.rect.h}, drawnShapes(*d.shapes),
                                            d.originX, d.originY, d.scale, bezelReach(d), {});
  for (const std::vector<PassRect>* part : {&pieces.band, &pieces.interior}) {
    d.deep = part == &pieces.interior;
    for (const PassRect& r : *part) {
      d.rect = {r.x, r.y, r.w, r.h};
      // The program is chosen again for each piece, so a hole makes only the pieces it reaches use
      // a holes program.
      drawGlass(glassProgramFor(programs, d), scene, d);
    }
  }
  return true;
}

// Compares the angle of a room texel with that of a cover texel, in powers of two. At 0.001 m per
// px, cover scale 1 and 1 m, a cover texel spans about 0.057 degrees; a room map 2048 wide has
// about 0.176 per texel, so the offset is about 1.6. Distances below 0.3 m count as 0.3, and a
// width below 1 as 1, which keeps both divisions finite.
float coverLod(int roomWidth, float metresPerPx, float coverScale, float distance) {
  const double texelDeg = double(metresPerPx) / coverScale / std::max(double(distance), 0.3) * 57.2958;
  return float(std::log2(360.0 / std::max(roomWidth, 1) / texelDeg));
}

}  // namespace tzo::vitrd
