/*
 * Feeds the glass shader and issues its draws. bindGlassFrame sets up the textures and uniforms
 * that stay the same through a frame; drawGlass then adds what belongs to one rectangle:
 * placement, shapes, casters, material and, where used, the cover and low-resolution views.
 * Uniforms keep their values between draws, so optional groups sit behind a switch or count that
 * is sent each time. coverLod stands apart as plain arithmetic for a value the cover view carries.
 */
#include "glass/glass_draw.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>

#include "glass/cover_shapes.h"
#include "glass/hole_tones.h"
#include "state/vitrd.h"

namespace {

void vec3(Program& p, const char* name, v3 v) { glUniform3f(p.loc(name), v.x, v.y, v.z); }

// Boxes go out as centre and half size: x = 10 with w = 40 becomes centre 30 and half width 20.
// Radii are limited to what the box can hold.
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

// Sends the casters as parallel arrays of four floats each, caster i starting at i * 4. The list
// order has to be kept, because holeTones writes the edge tones of caster i into row i of its
// texture.
void setCasters(Program& p, const std::vector<Caster>* casters) {
  const int n = casters ? int(std::min(casters->size(), size_t(kMaxCasters))) : 0;
  glUniform1i(p.loc("uNSh"), n);
  // The count of 0 is already sent, so the arrays may keep the values of an earlier draw.
  if (n == 0) return;
  float box[kMaxCasters * 4] = {}, par[kMaxCasters * 4] = {}, clip[kMaxCasters * 4] = {},
                          fill[kMaxCasters * 4] = {};
  for (int i = 0; i < n; i++) {
    const Caster& c = (*casters)[size_t(i)];
    float* b = box + i * 4;
    b[0] = c.cx, b[1] = c.cy, b[2] = c.hw, b[3] = c.hh;
    float* q = par + i * 4;
    q[0] = c.radius, q[1] = c.alpha, q[2] = c.down, q[3] = c.soft;
    // Shadows leave their crop and fill entries at zero, which the arrays start with.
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

}  // namespace

// Leaves `unit` as the active texture unit, so a later plain glBindTexture acts on it.
void bindUnit(GlassUnit unit, unsigned texture) {
  glActiveTexture(GLenum(GL_TEXTURE0 + unit));
  glBindTexture(GL_TEXTURE_2D, texture);
}

void bindGlassFrame(Vitrd& v) {
  Program& p = v.progGlass;
  glUseProgram(p.id);
  glBindVertexArray(v.vao);
  glDisable(GL_BLEND);
  // Has to come before the units are bound: when it creates the texture, it binds it on whichever
  // unit is active and would replace that unit's texture.
  ensureHoleTexture(v.holeTex);
  bindUnit(kUnitRoom, v.room.filled.texture);
  // Takes the last entry of the room's push list as the average, or no texture while the list is
  // empty.
  bindUnit(kUnitRoomAvg, v.room.push.empty() ? 0 : v.room.push.back().texture);
  bindUnit(kUnitCover, 0);
  bindUnit(kUnitLow, 0);
  bindUnit(kUnitHoles, v.holeTex);
  glUniform1i(p.loc("uRoom"), kUnitRoom);
  glUniform1i(p.loc("uRoomAvg"), kUnitRoomAvg);
  glUniform1i(p.loc("uCover"), kUnitCover);
  glUniform1i(p.loc("uLow"), kUnitLow);
  glUniform1i(p.loc("uHoleTex"), kUnitHoles);
  glUniform2f(p.loc("uRoomSize"), float(v.room.width), float(v.room.height));
  vec3(p, "uCenter", v.room.centre);
  glUniform1f(p.loc("uRadius"), v.room.radius);
  glUniform3fv(p.loc("uKeyL"), 1, kKeyLight);
  glUniform1i(p.loc("uDebug"), v.opt.debugView);
}

bool drawGlass(Program& p, const GlassScene& scene, const GlassDraw& d) {
  if (!d.shapes || d.shapes->empty() || d.rect.empty()) return false;
  glViewport(d.rect.x, d.rect.y, d.rect.w, d.rect.h);
  glScissor(d.rect.x, d.rect.y, d.rect.w, d.rect.h);

  glUniform2f(p.loc("uOrigin"), d.originX, d.originY);
  glUniform1f(p.loc("uScale"), d.scale);
  glUniform1i(p.loc("uPass"), d.pass);
  glUniform2f(p.loc("uElemOff"), d.elemX, d.elemY);
  setShapes(p, *d.shapes);

  const Geometry& g = *scene.geometry;
  vec3(p, "uO", g.O);
  vec3(p, "uU", g.U);
  vec3(p, "uV", g.V);
  vec3(p, "uN", g.N);
  glUniform1f(p.loc("uDz"), d.dz);
  glUniform1f(p.loc("uCoverDz"), scene.coverDz);
  vec3(p, "uEye", scene.eye);

  // Sent for each draw, also when off; otherwise a draw without a cover would inherit the previous
  // draw's setting along with its stale cover sizes.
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
  setCasters(p, d.casters);
  setMaterialUniforms(p, d.material);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  return true;
}

float coverLod(int roomWidth, float metresPerPx, float coverScale, float distance) {
  const double texelDeg = double(metresPerPx) / coverScale / std::max(double(distance), 0.3) * 57.2958;
  return float(std::log2(360.0 / std::max(roomWidth, 1) / texelDeg));
}
