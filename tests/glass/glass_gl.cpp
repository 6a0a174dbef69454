/*
 * Turns a GlassScene held in CPU memory into one GL draw and brings the pixels back as floats, so
 * that a test can hold them against referenceFragment. A test starts from baseScene, changes
 * fields or calls setShapes and setMaterial, then draws; drawSceneSplit picks the program, uploads
 * the scene's textures, sets the uniforms, draws, reads back and frees the textures and target
 * again. The linked programs stay in static storage between draws, and a GL context must be
 * current before one is first asked for.
 */
#include "glass_gl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "glass/glass_variants.h"

using namespace tzo;
using namespace tzo::vitrd;

namespace {

// The float branch hands the V4 arrays straight to GL, which relies on V4 being four packed
// floats. The texture stays bound to the active unit, and the caller deletes it.
GLuint upload(const CpuTexture& t, GLenum internal, bool nearest) {
  GLuint tex = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  const int levels = int(t.levels.size());
  for (int l = 0; l < levels; l++) {
    if (internal == GL_RGBA8) {
      std::vector<unsigned char> bytes;
      // Rounding to the nearest byte keeps small integers stored as n / 255 exact: a count of 2
      // held as 2 / 255 becomes byte 2, where truncation could give 1.
      for (const V4& v : t.levels[size_t(l)])
        for (float c : {v.x, v.y, v.z, v.w})
          bytes.push_back((unsigned char)std::lround(std::clamp(c, 0.f, 1.f) * 255));
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      glTexImage2D(GL_TEXTURE_2D, l, GL_RGBA8, t.w[size_t(l)], t.h[size_t(l)], 0, GL_RGBA, GL_UNSIGNED_BYTE,
                   bytes.data());
    } else {
      glTexImage2D(GL_TEXTURE_2D, l, internal, t.w[size_t(l)], t.h[size_t(l)], 0, GL_RGBA, GL_FLOAT,
                   t.levels[size_t(l)].data());
    }
  }
  // Ends the chain at the last level uploaded. Without this a one-level texture under a mipmap
  // filter would be incomplete, since GL by default expects levels down to 1 x 1.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, nearest ? GL_NEAREST : GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, nearest ? GL_NEAREST : GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, t.repeatU ? GL_REPEAT : GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return tex;
}

// Gives a sampler the scene leaves unset one transparent black texel, because upload needs at
// least one level. The room and the hole texture are uploaded without this, so a scene must fill
// them.
CpuTexture orEmpty(const CpuTexture& t) {
  return t.levels.empty() ? makeTexture(
                                1, 1, [](int, int) { return V4{}; }, false)
                          : t;
}

}  // namespace

Program& glassProgram() { return glassProgram(true, true); }

Program& glassProgram(bool under, bool holes) {
  static Program p[4];
  // Each combination has its own slot: holes without a cover behind gives 0 + 2 = 2. An id of 0
  // marks a slot not linked yet.
  Program& q = p[(under ? 1 : 0) + (holes ? 2 : 0)];
  if (q.id == 0) q = helperProgram(glassDefines(under, holes) + builtinShader("glass.frag"));
  return q;
}

Program& sceneProgram(const GlassScene& s) {
  bool holes = false;
  // A caster counts as a hole when its crop has positive width: (60, 30, 140, 70) does, as 140 >
  // 60, while a slab shadow's all-zero crop does not. The limit of 16 keeps the index inside the
  // array.
  for (int i = 0; i < std::min(s.nsh, 16); i++) holes = holes || s.shClip[size_t(i)].z > s.shClip[size_t(i)].x;
  return glassProgram(s.under == 1, holes);
}

// The mirror of sceneMaterial. A new material field has to be added to both, or its value is lost
// before the draw.
void setMaterial(GlassScene& s, const MaterialUniforms& u) {
  s.bezel = u.bezel, s.thick = u.thick, s.lensThick = u.lensThick, s.lens = u.lens, s.disp = u.disp;
  s.frost = u.frost, s.edgeFrost = u.edgeFrost, s.edgeClear = u.edgeClear, s.tintA = u.tintA;
  s.hue = {u.hue[0], u.hue[1], u.hue[2], u.hue[3]};
  s.bandMid = u.bandMid, s.bandK = u.bandK, s.dim = u.dim, s.spec = u.spec, s.gloss = u.gloss,
  s.fill = u.fill;
  s.fres = u.fres, s.sheen = u.sheen, s.dark = u.dark, s.darkW = u.darkW, s.occ = u.occ, s.shadow = u.shadow;
  s.shadowW = u.shadowW, s.shadowY = u.shadowY, s.alpha = u.alpha;
  s.tintC = {u.tintC[0], u.tintC[1], u.tintC[2], u.tintC[3]};
  s.fillC = {u.fillC[0], u.fillC[1], u.fillC[2], u.fillC[3]};
  s.occl = u.occl, s.flat = u.flat, s.feather = u.feather;
}

MaterialUniforms sceneMaterial(const GlassScene& s) {
  MaterialUniforms u{};
  u.bezel = s.bezel, u.thick = s.thick, u.lensThick = s.lensThick, u.lens = s.lens, u.disp = s.disp;
  u.frost = s.frost, u.edgeFrost = s.edgeFrost, u.edgeClear = s.edgeClear, u.tintA = s.tintA;
  u.hue[0] = s.hue.x, u.hue[1] = s.hue.y, u.hue[2] = s.hue.z, u.hue[3] = s.hue.w;
  u.bandMid = s.bandMid, u.bandK = s.bandK, u.dim = s.dim, u.spec = s.spec, u.gloss = s.gloss,
  u.fill = s.fill;
  u.fres = s.fres, u.sheen = s.sheen, u.dark = s.dark, u.darkW = s.darkW, u.occ = s.occ, u.shadow = s.shadow;
  u.shadowW = s.shadowW, u.shadowY = s.shadowY, u.alpha = s.alpha;
  u.tintC[0] = s.tintC.x, u.tintC[1] = s.tintC.y, u.tintC[2] = s.tintC.z, u.tintC[3] = s.tintC.w;
  u.fillC[0] = s.fillC.x, u.fillC[1] = s.fillC.y, u.fillC[2] = s.fillC.z, u.fillC[3] = s.fillC.w;
  u.occl = s.occl, u.flat = s.flat, u.feather = s.feather;
  return u;
}

// Takes top-left corner and size, and stores centre and half size: (10, 10, 180, 80) becomes (100,
// 50, 90, 40). `radii` needs an entry for each shape stored. Slots beyond the new list keep their
// old values.
void setShapes(GlassScene& s, const std::vector<V4>& xywh, const std::vector<float>& radii) {
  s.ns = int(xywh.size());
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
  for (size_t i = 0; i < xywh.size() && i < 8; i++) {
    const V4& r = xywh[i];
    s.shapes[i] = {r.x + r.z / 2, r.y + r.w / 2, r.z / 2, r.w / 2};
    s.rads[i] = clampedRadius(r.z, r.w, radii[i]);
    x0 = std::min(x0, r.x), y0 = std::min(y0, r.y), x1 = std::max(x1, r.x + r.z),
    y1 = std::max(y1, r.y + r.w);
  }
  s.shapeC = {(x0 + x1) / 2, (y0 + y1) / 2};
  s.half = {(x1 - x0) / 2, (y1 - y0) / 2};
}

CpuTexture uniformRoom(V4 c) {
  return makeTexture(
      64, 32, [c](int, int) { return c; }, true);
}

CpuTexture splitRoom(float split, V4 a, V4 b, int w, int h) {
  // The texel's centre decides its side: at width 256 and split 0.47, texel 119 (0.4668) gets `a`
  // and texel 120 (0.4707) gets `b`.
  return makeTexture(
      w, h, [=](int x, int) { return (float(x) + 0.5f) / float(w) < split ? a : b; }, true);
}

CpuTexture stripesRoom() {
  return makeTexture(
      128, 64,
      [](int x, int y) {
        // Stripes are 4 texels wide, dark first. The 128 columns hold 32 of them, ending on a
        // bright one, so the alternation continues across the wrap in u.
        const float k = ((x / 4) % 2) ? 0.8f : 0.05f;
        return V4{k, k * (0.5f + 0.5f * float(y) / 64), 0.3f, 1};
      },
      true);
}

GlassScene baseScene() {
  GlassScene s;
  s.scale = 0.5f;
  // The surface's top-left corner: 200 px of 2 mm span x from -0.2 to 0.2, and y runs from 0.1
  // down to -0.1 because V points down.
  s.O = {-0.2f, 0.1f, -1};
  s.U = {0.002f, 0, 0};
  s.V = {0, -0.002f, 0};
  s.N = {0, 0, 1};
  s.eye = {0, 0, 0};
  s.keyL = {-0.29964066f, 0.89892197f, 0.3196167f};
  s.center = {0, 0, 0};
  s.radius = 3;
  const V4 grey{0.2f, 0.2f, 0.2f, 1};
  s.room = uniformRoom(grey);
  // Kept equal to the room's grey. A test that replaces the room and wants a matching average must
  // replace this too.
  s.roomAvg = makeTexture(
      1, 1, [grey](int, int) { return grey; }, false, false);
  s.holeTex = makeTexture(
      33, 16, [](int, int) { return V4{}; }, false, false);
  s.steamSize = {200, 100};
  setShapes(s, {{10, 10, 180, 80}}, {20});
  MaterialInputs in;
  in.material = materialFor("liquid", 0.5f, 80);
  in.metresPerPx = 0.002f;
  in.minHalfSide = 40;
  setMaterial(s, materialUniforms(in));
  return s;
}

Program& glassInteriorProgram() {
  static Program p = helperProgram("#define GLASS_INTERIOR\n" + builtinShader("glass.frag"));
  return p;
}

std::vector<V4> drawScene(const GlassScene& s, int w, int h) { return drawSceneSplit(s, w, h, nullptr); }

std::vector<V4> drawSceneSplit(const GlassScene& s, int w, int h, const PassTwoPieces* pieces) {
  Program& p = sceneProgram(s);
  FloatTarget target = makeFloatTarget(w, h);
  glDisable(GL_BLEND);
  // Off before the clear, because a scissor rectangle left enabled would limit the clear as well.
  // Blending is off so that the target receives the program's output unmixed.
  glDisable(GL_SCISSOR_TEST);
  glClearColor(0.3f, 0.6f, 0.9f, 0.5f);  // a draw that leaves a pixel out shows
  glClear(GL_COLOR_BUFFER_BIT);
  glUseProgram(p.id);

  const GLuint room = upload(s.room, GL_RGBA32F, false);
  const GLuint avg = upload(orEmpty(s.roomAvg), GL_RGBA32F, true);
  const GLuint cover = upload(orEmpty(s.cover), GL_RGBA32F, false);
  const GLuint low = upload(orEmpty(s.low), GL_RGBA32F, false);
  const GLuint hole = upload(s.holeTex, GL_RGBA8, true);
  // The position here is the texture unit, so this order must match `samplers` below.
  const GLuint units[] = {room, avg, cover, low, hole};
  for (int i = 0; i < 5; i++) {
    glActiveTexture(GLenum(GL_TEXTURE0 + i));
    glBindTexture(GL_TEXTURE_2D, units[i]);
  }
  glActiveTexture(GL_TEXTURE0);
  const char* samplers[] = {"uRoom", "uRoomAvg", "uCover", "uLow", "uHoleTex"};
  for (int i = 0; i < 5; i++) glUniform1i(p.loc(samplers[i]), i);

  auto v2 = [&](const char* n, V2 v) { glUniform2f(p.loc(n), v.x, v.y); };
  auto v3 = [&](const char* n, V3 v) { glUniform3f(p.loc(n), v.x, v.y, v.z); };
  auto f1 = [&](const char* n, float v) { glUniform1f(p.loc(n), v); };
  auto i1 = [&](const char* n, int v) { glUniform1i(p.loc(n), v); };
  v2("uOrigin", s.origin);
  f1("uScale", s.scale);
  v2("uElemOff", s.elemOff);
  i1("uNS", s.ns);
  // All 8 slots are sent whatever ns is, so nothing from an earlier scene stays in the shared
  // program. The pointer to the first float covers the whole array, as its elements are
  // contiguous.
  glUniform4fv(p.loc("uShapes"), 8, &s.shapes[0].x);
  glUniform1fv(p.loc("uRads"), 8, s.rads.data());
  v2("uShapeC", s.shapeC);
  v2("uHalf", s.half);
  v3("uO", s.O);
  v3("uU", s.U);
  v3("uV", s.V);
  v3("uN", s.N);
  f1("uDz", s.dz);
  v3("uEye", s.eye);
  v3("uKeyL", s.keyL);
  v3("uCenter", s.center);
  f1("uRadius", s.radius);
  // Read from the texture itself, unlike the cover's and the low texture's sizes, which are scene
  // fields the test must keep in step with their textures.
  v2("uRoomSize", {float(s.room.w[0]), float(s.room.h[0])});
  setMaterialUniforms(p, sceneMaterial(s));
  i1("uUnder", s.under);
  v2("uCoverSize", s.coverSize);
  f1("uCoverScale", s.coverScale);
  v2("uSteamSize", s.steamSize);
  f1("uCoverLod", s.coverLod);
  f1("uCoverDz", s.coverDz);
  i1("uCoverTaps", s.coverTaps);
  i1("uNSh", s.nsh);
  glUniform4fv(p.loc("uShBox"), 16, &s.shBox[0].x);
  glUniform4fv(p.loc("uShPar"), 16, &s.shPar[0].x);
  glUniform4fv(p.loc("uShClip"), 16, &s.shClip[0].x);
  glUniform4fv(p.loc("uShFill"), 16, &s.shFill[0].x);
  i1("uPass", s.pass);
  v2("uLowSize", s.lowSize);
  f1("uLowScale", s.lowScale);
  f1("uInner", s.inner);
  i1("uDebug", s.debug);

  if (!pieces) {
    glDrawArrays(GL_TRIANGLES, 0, 3);
  } else {
    // Each rectangle draws the same triangle as the whole draw, cut by the scissor, so fragments
    // keep their coordinates and the two results can be compared exactly. Pixels in no rectangle
    // keep the clear colour.
    glEnable(GL_SCISSOR_TEST);
    auto draw = [](const PassRect& r) {
      glScissor(r.x, r.y, r.w, r.h);
      glDrawArrays(GL_TRIANGLES, 0, 3);
    };
    for (const PassRect& r : pieces->band) draw(r);
    // Uniforms belong to a program, so the ones used here are set again. Texture bindings do not,
    // so unit 3 still holds the low texture.
    Program& q = glassInteriorProgram();
    glUseProgram(q.id);
    glUniform2f(q.loc("uOrigin"), s.origin.x, s.origin.y);
    glUniform1f(q.loc("uScale"), s.scale);
    glUniform1i(q.loc("uLow"), 3);
    glUniform2f(q.loc("uLowSize"), s.lowSize.x, s.lowSize.y);
    glUniform1f(q.loc("uLowScale"), s.lowScale);
    glUniform1f(q.loc("uAlpha"), s.alpha);
    for (const PassRect& r : pieces->interior) draw(r);
    glDisable(GL_SCISSOR_TEST);
  }
  const std::vector<float> raw = readFloats(target);
  for (GLuint t : units) glDeleteTextures(1, &t);
  freeFloatTarget(target);
  std::vector<V4> px(size_t(w) * size_t(h));
  for (size_t i = 0; i < px.size(); i++) px[i] = {raw[4 * i], raw[4 * i + 1], raw[4 * i + 2], raw[4 * i + 3]};
  return px;
}

Diff compareWithReference(const GlassScene& s, const std::vector<V4>& px, int w, int h,
                          bool (*keep)(const GlassScene&, float, float)) {
  Diff d;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      // Fragments are evaluated at pixel centres, as gl_FragCoord gives them.
      const float fx = float(x) + 0.5f, fy = float(y) + 0.5f;
      if (keep && !keep(s, fx, fy)) continue;
      const V4 want = referenceFragment(s, fx, fy);
      const V4& got = px[size_t(y) * size_t(w) + size_t(x)];
      const float e = std::max({std::fabs(got.x - want.x), std::fabs(got.y - want.y),
                                std::fabs(got.z - want.z), std::fabs(got.w - want.w)});
      // Negated so that a NaN error, for which every comparison is false, is taken too. It is
      // stored as 1e9, which fails any sensible tolerance and still compares normally afterwards.
      // If no pixel differs, x and y stay -1.
      if (!(e <= d.worst)) d = {std::isnan(e) ? 1e9f : e, x, y, got, want};
    }
  return d;
}

std::string describe(const Diff& d) {
  char b[256];
  std::snprintf(b, sizeof b, "worst %.5f at (%d, %d): got (%.4f %.4f %.4f %.4f), want (%.4f %.4f %.4f %.4f)",
                d.worst, d.x, d.y, d.got.x, d.got.y, d.got.z, d.got.w, d.want.x, d.want.y, d.want.z,
                d.want.w);
  return b;
}
