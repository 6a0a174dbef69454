/*
 * Renders one surface as seen from the head, off screen, and returns the picture as RGB bytes.
 * viewInputs first collects plain numbers from the surface and the sources, using viewPlane for
 * the picture plane and viewSlabs for the slabs, without touching GL. renderView then uploads the
 * texture, passes the numbers on through setUniforms, draws and reads back. It changes GL state
 * such as viewport, blending and the current program without restoring it, so later drawing has to
 * set its own.
 */
#include "dump/view.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "dump/dump_image.h"
#include "dump/readback.h"
#include "glass/render_layout.h"
#include "log.h"
#include "state/vitrd.h"
#include "texture_framebuffer.h"

namespace tzo::vitrd {

namespace {

// Uploads one vec4 member of every slab as a uniform array.
void setSlabArray(Program& p, const char* name, const std::vector<ViewSlab>& slabs,
                  float (ViewSlab::*field)[4]) {
  // The vec4s are packed end to end in slab order, so index i means the same slab in each of the
  // uniform arrays.
  std::vector<float> values;
  for (const ViewSlab& s : slabs) values.insert(values.end(), s.*field, s.*field + 4);
  glUniform4fv(p.loc(name), GLsizei(slabs.size()), values.data());
}

void setUniforms(Program& p, const ViewInputs& in) {
  // These unit numbers must match the glActiveTexture calls in renderView.
  glUniform1i(p.loc("uRoom"), 0);
  glUniform1i(p.loc("uTex"), 1);
  glUniform4f(p.loc("uRect"), in.rect[0], in.rect[1], in.rect[2], in.rect[3]);
  p.set("uO", in.O);
  p.set("uU", in.U);
  p.set("uV", in.V);
  p.set("uN", in.N);
  p.set("uPlaneO", in.plane.O);
  p.set("uPlaneU", in.plane.U);
  p.set("uPlaneV", in.plane.V);
  p.set("uEye", in.eye);
  p.set("uCenter", in.centre);
  glUniform1f(p.loc("uRadius"), in.radius);
  glUniform1i(p.loc("uPattern"), in.pattern);
  glUniform2f(p.loc("uTexSize"), float(in.texW), float(in.texH));
  glUniform1f(p.loc("uScale"), in.scale);
  glUniform2f(p.loc("uSteamSize"), in.steamW, in.steamH);
  glUniform1f(p.loc("uCoverDz"), in.coverDz);
  glUniform1i(p.loc("uContent"), in.content);
  glUniform1f(p.loc("uRoomDim"), in.roomDim);
  glUniform1i(p.loc("uNSlab"), int(in.slabs.size()));
  // uNSlab has been set to 0 by now, and there is no array data to upload.
  if (in.slabs.empty()) return;
  setSlabArray(p, "uSlabRect", in.slabs, &ViewSlab::rect);
  setSlabArray(p, "uSlabCell", in.slabs, &ViewSlab::cell);
  setSlabArray(p, "uPopHole", in.slabs, &ViewSlab::hole);
  setSlabArray(p, "uPopInfo", in.slabs, &ViewSlab::info);
  setSlabArray(p, "uPopCol", in.slabs, &ViewSlab::col);
  std::vector<float> dz;
  for (const ViewSlab& s : in.slabs) dz.push_back(s.dz);
  glUniform1fv(p.loc("uSlabDz"), GLsizei(dz.size()), dz.data());
}

GLuint makeTexture() {
  GLuint t = 0;
  glGenTextures(1, &t);
  glBindTexture(GL_TEXTURE_2D, t);
  // Just level 0 gets uploaded, and GL's default minifying filter expects mipmaps, so without this
  // the texture would be incomplete. The texture is left bound for the caller's upload.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return t;
}

}  // namespace

ViewPlane viewPlane(v3 O, v3 U, v3 V, v3 N, float steamW, float steamH, v3 eye) {
  const v3 centre = O + (steamW / 2) * U + (steamH / 2) * V;
  const v3 from = normalize(v3{0, 0, 0} - N);  // into the surface, as a head-on eye looks
  const v3 to = normalize(centre - eye);
  const v3 k = cross(from, to);
  // k is not normalized: its length is the sine of the angle, so s2 is the sine squared. It is
  // near 0 both head-on and with the eye straight behind, and turn divides by it, hence the early
  // return.
  const float s2 = dot(k, k), c = dot(from, to);
  // Head-on, or no direction to turn to: the surface's own plane, unchanged to the last bit.
  if (s2 < 1e-12f || c <= -1 + 1e-6f) return {O, U, V};
  // Rodrigues' rotation about k taking `from` to `to`.
  auto turn = [&](v3 x) { return c * x + cross(k, x) + ((1 - c) / s2 * dot(k, x)) * k; };
  // With N = (0, 0, 1), the centre at the origin and the eye at (1, 0, 1), k is (0, 0.71, 0) and c
  // is 0.71. U = (1, 0, 0) then turns into (0.71, 0, -0.71), at right angles to the line of sight.
  // The origin is worked back from the centre, which therefore stays where it was.
  const v3 u = turn(U), v = turn(V);
  return {centre - (steamW / 2) * u - (steamH / 2) * v, u, v};
}

// A larger side of 1000 gives 80; 400 would give 32 and is raised to 48; 3000 would give 240 and
// is cut to 200.
float viewMargin(int texW, int texH) { return std::clamp(0.08f * float(std::max(texW, texH)), 48.f, 200.f); }

std::vector<ViewSlab> viewSlabs(const Surface& s, float unitM) {
  std::vector<const SlabSlot*> order;
  for (const SlabSlot& slot : s.slabSlots) order.push_back(&slot);
  // Stable, so slabs of equal dz keep their slot order. When there are too many, the cut below
  // drops those with the greatest dz.
  std::stable_sort(order.begin(), order.end(),
                   [](const SlabSlot* a, const SlabSlot* b) { return a->spec.dz < b->spec.dz; });
  if (order.size() > kMaxViewSlabs) order.resize(kMaxViewSlabs);
  const float scale = s.surfaceScale > 0 ? s.surfaceScale : 1;
  std::vector<ViewSlab> out;
  for (const SlabSlot* slot : order) {
    const SlabSpec& sp = slot->spec;
    float px = 0, py = 0;
    slabPosition(sp, float(s.spec.texW), float(s.spec.texH), sp.w, sp.h, px, py);
    // Cell sizes are texture pixels: a cell 300 wide at scale 1.5 is shown 200 Steam pixels wide.
    // The fallback scale of 1 above avoids dividing by zero.
    float w = float(slot->w) / scale, h = float(slot->h) / scale;
    const bool filled = sp.fill.set && sp.fill.a > 0;
    // The slab is shown shifted by (ox, oy), while the hole stays at the unshifted place unless
    // the spec brings its own clip. A fill that is unset or fully transparent gets a light grey
    // instead.
    ViewSlab vs = {{px + sp.ox, py + sp.oy, w, h},
                   {float(slot->x), float(slot->y), float(slot->w), float(slot->h)},
                   sp.dz * unitM,
                   {px, py, px + w, py + h},
                   {sp.ox, sp.oy, sp.r, sp.material == "none" ? 1.f : 0.f},
                   {filled ? sp.fill.r : 0.78f, filled ? sp.fill.g : 0.80f, filled ? sp.fill.b : 0.84f, 1}};
    if (sp.hole.hasClip) std::copy(sp.hole.clip, sp.hole.clip + 4, vs.hole);
    out.push_back(vs);
  }
  return out;
}

ViewInputs viewInputs(const ViewSources& src, const Surface& s) {
  ViewInputs in;
  const int texW = s.spec.texW, texH = s.spec.texH;
  in.margin = viewMargin(texW, texH);
  const float m = in.margin;
  // A 1000 x 500 surface has a margin of 80, so at scale 1.5 the image is 1160 x 1.5 = 1740 by 660
  // x 1.5 = 990 pixels. The floor of 1 keeps the target from having no size.
  in.width = std::max(1, int(std::lround((float(texW) + 2 * m) * s.surfaceScale)));
  in.height = std::max(1, int(std::lround((float(texH) + 2 * m) * s.surfaceScale)));
  // Two corners, unlike a slab's rect, which is a corner and a size. The surface's own corner is
  // (0, 0), so the margin starts at negative coordinates.
  float rect[4] = {-m, -m, float(texW) + m, float(texH) + m};
  std::copy(rect, rect + 4, in.rect);
  in.O = s.geometry.O;
  in.U = s.geometry.U;
  in.V = s.geometry.V;
  in.N = s.geometry.N;
  in.eye = src.eye;
  in.plane = viewPlane(in.O, in.U, in.V, in.N, float(texW), float(texH), in.eye);
  in.centre = src.centre;
  in.radius = src.radius;
  in.pattern = src.pattern;
  // Texture pixels here, whereas steamW and steamH below are the spec's Steam pixels; the program
  // receives both.
  in.texW = s.texWidth;
  in.texH = s.texHeight;
  in.scale = s.surfaceScale;
  in.steamW = float(texW);
  in.steamH = float(texH);
  in.coverDz = s.spec.coverDz * src.unitM;
  in.content = src.content;
  in.roomDim = src.roomDim;
  in.slabs = viewSlabs(s, src.unitM);
  return in;
}

bool renderView(Program& prog, unsigned roomTexture, const std::vector<uint8_t>& premultipliedTex,
                const ViewInputs& in, std::vector<uint8_t>& rgb) {
  GLuint tex = makeTexture();
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, in.texW, in.texH, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               premultipliedTex.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  GLuint target = 0, fb = 0;
  bool ok = makeTextureFramebuffer(target, fb, in.width, in.height, GL_RGBA8, 1);
  if (!ok) {
    logging::say("dump", logging::Level::error, "view target %dx%d failed", in.width, in.height);
    clearGlErrors();  // the refused storage's error belongs to no later call
  } else {
    glViewport(0, 0, in.width, in.height);
    // Blending or a scissor box left on by earlier drawing would alter or clip the picture.
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glUseProgram(prog.id);
    setUniforms(prog, in);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, roomTexture);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, tex);
    // Nothing here binds fb, so the draw relies on makeTextureFramebuffer having left it bound.
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    std::vector<uint8_t> rgba;
    std::string error;
    ok = readRgba(fb, in.width, in.height, rgba, error);
    if (ok)
      rgb = rgbOf(rgba);
    else
      logging::say("dump", logging::Level::error, "view %dx%d: %s", in.width, in.height, error.c_str());
  }
  // Reached on success and failure alike. The delete calls ignore a name that is still 0.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fb);
  glDeleteTextures(1, &target);
  glDeleteTextures(1, &tex);
  return ok;
}

}  // namespace tzo::vitrd
