/*
 * Draws one surface off-screen through the render pass and reads the result back as bytes or
 * floats. The constructor builds the programs, layOut places the surface and makes the target,
 * render clears that target and draws each eye into it, and pixels reads it; layOut therefore has
 * to come before render and pixels. They share the record v, the surface s and one time taken at
 * construction, so repeated renders are drawn for the same moment.
 */
#include "render_rig.h"

#include <gtest/gtest.h>

#include <sstream>
#include <utility>

#include "steps/glass_draw.h"
#include "steps/programs.h"
#include "steps/render_eye.h"
#include "steps/slab_sync.h"

using namespace tzo;
using namespace tzo::vitrd;

// GLASS_INTERIOR picks one of two main functions in the same source. A shape is a centre (xy) and
// half extents (zw), tested strictly: (100, 50, 20, 10) covers x above 80 and below 120. The loop
// runs to the fixed array size and leaves at uNS.
std::string probeGlass(const std::string& uniforms, const std::string& body) {
  return R"(
uniform vec2 uOrigin;
uniform float uScale;
out vec4 oColor;
#ifdef GLASS_INTERIOR
uniform sampler2D uLow;
uniform vec2 uLowSize;
uniform float uLowScale;
void main() { oColor = textureLod(uLow, (gl_FragCoord.xy - uOrigin) / uScale * uLowScale / uLowSize, 0.0); }
#else
uniform int uNS;
uniform vec4 uShapes[8];
)" + uniforms + R"(
void main() {
  vec2 local = (gl_FragCoord.xy - uOrigin) / uScale;
  bool inside = false;
  for (int i = 0; i < 8; i++) {
    if (i >= uNS) break;
    if (all(lessThan(abs(local - uShapes[i].xy), uShapes[i].zw))) inside = true;
  }
)" + body + R"(
}
#endif
)";
}

// For example, pass 0 with uNSh 4 and uUnder 0 leaves (0.25, 0.25, 0, 1) inside a shape.
const std::string kProbeGlass = probeGlass(R"(
uniform int uPass;
uniform int uNSh;
uniform int uUnder;
uniform sampler2D uLow;
uniform sampler2D uCover;
)",
                                           R"(
  if (uPass == 1) {
    ivec2 p = ivec2(gl_FragCoord.xy);
    oColor = vec4(inside ? 0.5 : 0.0, 0.25 + 0.5 * texelFetch(uLow, p, 0).g, 0.25 + 0.5 * texelFetch(uCover, p, 0).g, 1.0);
    return;
  }
  oColor = inside ? vec4(float(uPass + 1) / 4.0, float(uNSh) / 16.0, float(uUnder), 1.0) : vec4(0.0);
)");

SurfSpec surfaceSpec(int w, int h, const char* material, std::vector<ShapeSpec> shapes) {
  SurfSpec s;
  // Moved in whole: GCC 12 at -O3 takes assigning the literals for an overlapping copy.
  s.name = std::string("s");
  s.overlayKey = std::string("valve.steam.gamepadui.main");
  s.texW = w;
  s.texH = h;
  s.material = material;
  // Has to be read before the move below, after which the vector's contents can't be relied on.
  s.hasShapes = !shapes.empty();
  s.shapes = std::move(shapes);
  return s;
}

SlabSpec slab(const char* id, float x, float y, float w, float h) {
  SlabSpec s;
  s.id = id;
  s.placed = true;
  s.x = x, s.y = y, s.w = w, s.h = h;
  return s;
}

RenderRig::RenderRig(const std::string& glassFrag, float scale) {
  v.gfx = testGfx();
  v.opt.scale = scale;
  v.opt.noFeed = true;
  probe = !glassFrag.empty();
  if (probe) {
    v.opt.shaders = scratchDir("probe-shaders");
    writeText(v.opt.shaders + "/glass.frag", glassFrag);
  }
  testing::internal::CaptureStderr();  // the warnings about the files not replaced
  // EXPECT and not ASSERT, here and below: a fatal assertion returns from its function, which a
  // constructor does not allow.
  EXPECT_TRUE(buildPrograms(v.programs, v.opt.shaders));
  testing::internal::GetCapturedStderr();
  // The vertex array is the one already bound in the context. The rig borrows it, so the
  // destructor does not delete it.
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, reinterpret_cast<GLint*>(&v.vao));
  if (!probe) {
    EXPECT_TRUE(v.room.map.init(v.gfx, v.programs.progRoomUpdate, v.programs.progPush, v.programs.progPull,
                                v.programs.progRow, v.programs.progHfill, v.vao, v.opt.roomDepth));
  }
  now = monoNowNs();
}

RenderRig::~RenderRig() {
  // GL objects go first, while the context is current and v.gfx is still filled in; releaseTarget
  // needs it.
  releaseTarget(v.gfx, target, {});
  s.lowTarget.release();
  s.coverTarget.release();
  v.room.map.release();
  if (v.holeTex) glDeleteTextures(1, &v.holeTex);
  releasePrograms(v.programs);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  v.gfx = Gfx{};  // the context belongs to the test program
}

void RenderRig::layOut(const SurfSpec& spec, bool stereo) {
  s.spec = spec;
  s.spec.stereo = stereo;
  v.spec.stereo = stereo;
  if (!v.spec.surfaces.empty()) v.spec.surfaces.clear();
  v.spec.surfaces.push_back(s.spec);
  testing::internal::CaptureStdout();
  syncSlots(s, v.opt, v.spec, now - 2000000000ull);  // placed long enough ago to cast in full
  testing::internal::GetCapturedStdout();
  const float mpp = 0.98f / float(spec.texW);
  Geometry& g = s.geometry;
  g.valid = true;
  g.mpp = mpp;
  g.U = {mpp, 0, 0};
  g.V = {0, -mpp, 0};
  g.N = {0, 0, 1};
  // O is the surface's top left corner: from the centre, half the width back along U and half the
  // height back along V, which points down. At 980 x 600, mpp is 0.001 and O is (-0.49, 1.9,
  // -1.43).
  g.O = v3{0, 1.6f, -1.43f} - (spec.texW / 2.f) * g.U - (spec.texH / 2.f) * g.V;
  v.metresPerSteamPx = mpp;
  v.headPose = Pose{};
  v.headPose.t = {0, 1.6f, 0};
  // Releasing the old target first lets a test lay out again with another size. The new one holds
  // the eyes side by side, so stereo doubles its width.
  releaseTarget(v.gfx, target, {});
  ASSERT_TRUE(target.create(v.gfx, s.eyes * s.texWidth, s.texHeight));
}

void RenderRig::render(const uint8_t (&rgba)[4]) {
  glBindFramebuffer(GL_FRAMEBUFFER, target.fb);
  // glClear obeys the scissor box, so one left enabled would leave part of the target uncleared.
  glDisable(GL_SCISSOR_TEST);
  glClearColor(rgba[0] / 255.f, rgba[1] / 255.f, rgba[2] / 255.f, rgba[3] / 255.f);
  glClear(GL_COLOR_BUFFER_BIT);
  bool cleared = true;
  beginRingTarget(target, cleared);
  testing::internal::CaptureStdout();
  bindGlassFrame(v.programs, v.room.map, v.vao, v.holeTex, v.opt.debugView);
  for (int eye = 0; eye < s.eyes; eye++) {
    Pose p = v.headPose;
    // A mono surface is seen from the head itself; in stereo, eye 0 is at x = -0.032 and eye 1 at
    // x = 0.032 with the default offsets.
    if (s.eyes == 2) p.t = p.t + v.eyeOffsets[eye];
    renderEye(v.parts(), s, target, p, now, eye);
  }
  // The frame's own lines are not looked at, but the GL checks' are: a failed GL call is a fault,
  // and so is a uniform the frame sets that the built-in glass does not declare (a probe declares
  // only what it shows).
  std::istringstream printed(testing::internal::GetCapturedStdout());
  for (std::string line; std::getline(printed, line);)
    if (line.rfind("gl error: ", 0) == 0 || (!probe && line.rfind("gl uniform: ", 0) == 0))
      ADD_FAILURE() << "the frame printed: " << line;
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
  glFinish();
}

std::vector<uint8_t> RenderRig::pixels() {
  // readBytes is given no framebuffer, so the target has to be bound before it.
  glBindFramebuffer(GL_FRAMEBUFFER, target.fb);
  std::vector<uint8_t> out = readBytes(target.width, target.height);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return out;
}

std::vector<float> RenderRig::textureValues(const Target& t) {
  GLuint fb = 0;
  glGenFramebuffers(1, &fb);
  glBindFramebuffer(GL_FRAMEBUFFER, fb);
  // glReadPixels reads framebuffers, not textures, so the texture is attached to a temporary one
  // that is deleted before returning.
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.texture, 0);
  const size_t n = size_t(t.width) * size_t(t.height) * 4;
  std::vector<float> out(n);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  if (t.internalFormat == GL_RGBA8) {
    std::vector<uint8_t> bytes(n);
    glReadPixels(0, 0, t.width, t.height, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    for (size_t i = 0; i < n; i++) out[i] = bytes[i] / 255.f;
  } else {
    glReadPixels(0, 0, t.width, t.height, GL_RGBA, GL_FLOAT, out.data());
  }
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fb);
  return out;
}
