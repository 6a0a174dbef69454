#include "wearer_view.h"

#include <openvr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>

#include "program.h"
#include "view_math.h"
#include "view_shaders.h"

using namespace tzo;

namespace wearer {
namespace {

constexpr int kMaxEyeSide = 4096;

// What the view composites as the runtime does; any other flag that changes how an overlay looks
// is drawn without its effect and reported.
constexpr uint32_t kLookFlags =
    vr::VROverlayFlags_Panorama | vr::VROverlayFlags_StereoPanorama | vr::VROverlayFlags_ProtectedContent;

std::string shaderText(const char* name) {
  for (const ViewShaderText& s : kViewShaders)
    if (std::strcmp(s.name, name) == 0) return std::string(s.text);
  return {};
}

// `defines` go after the header, before the room's functions and the fragment shader.
GLuint buildProgram(const char* vert, const char* frag, bool withRoom, const char* name,
                    const char* defines = "") {
  std::string head = kShaderHeader;
  std::string fragment =
      head + defines + (withRoom ? std::string(kViewRoomShader[0].text) : "") + shaderText(frag);
  Program p;
  if (!linkProgram(p, head + shaderText(vert), fragment, name)) return 0;
  return p.id;
}

// Sets the uniform on the program in use, so glUseProgram(program) must come first. A name the
// linked program lacks gives location -1, which GL ignores without an error.
void uniform(GLuint program, const char* name, float x, float y, float z, float w) {
  glUniform4f(glGetUniformLocation(program, name), x, y, z, w);
}

void uniform(GLuint program, const char* name, v3 v) {
  glUniform3f(glGetUniformLocation(program, name), v.x, v.y, v.z);
}

void uniform(GLuint program, const char* name, int v) { glUniform1i(glGetUniformLocation(program, name), v); }

void uniform(GLuint program, const char* name, float v) {
  glUniform1f(glGetUniformLocation(program, name), v);
}

bool makeTarget(GLuint& fbo, GLuint& colour, int w, int h) {
  if (!fbo) glGenFramebuffers(1, &fbo);
  if (!colour) glGenRenderbuffers(1, &colour);
  glBindRenderbuffer(GL_RENDERBUFFER, colour);
  // sRGB storage: the blending happens in linear light and the bytes read back are sRGB.
  glRenderbufferStorage(GL_RENDERBUFFER, GL_SRGB8_ALPHA8, w, h);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) return true;
  std::printf("wearer view: cannot make a %dx%d sRGB target\n", w, h);
  return false;
}

// The picture's target and the passthrough's of the same size.
bool ensureTargets(Renderer& r, int w, int h) {
  if (r.fbo && r.fbW == w && r.fbH == h) return true;
  r.roomDrawnFrom.clear();
  if (!makeTarget(r.fbo, r.colour, w, h) || !makeTarget(r.roomFbo, r.roomColour, w, h)) {
    r.fbW = r.fbH = 0;
    return false;
  }
  r.fbW = w;
  r.fbH = h;
  return true;
}

// Copies one whole target of the renderer's size into another, texel for texel.
void copyTarget(const Renderer& r, GLuint from, GLuint to) {
  glDisable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
  glBlitFramebuffer(0, 0, r.fbW, r.fbH, 0, 0, r.fbW, r.fbH, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, r.fbo);
}

// The textures uploaded during one render, by the pixels they hold: overlays that show the same
// buffer (a box's faces) and the two eyes of a pair upload it once.
using Uploads = std::map<const uint8_t*, GLuint>;

// Uploads an overlay's pixels unless this render already did, or the same identity was uploaded
// for it last time.
GLuint textureFor(Renderer& r, const Overlay& o, Uploads& uploads) {
  const Pixels& px = o.pixels;
  if (auto done = uploads.find(px.data); done != uploads.end()) return done->second;
  CachedTexture& t = r.textures[o.key];
  if (t.tex && px.identity != 0 && t.identity == px.identity && t.width == px.width &&
      t.height == px.height) {
    uploads[px.data] = t.tex;
    return t.tex;
  }
  const bool sameSize = t.tex && t.width == px.width && t.height == px.height;
  if (!t.tex) glGenTextures(1, &t.tex);
  glBindTexture(GL_TEXTURE_2D, t.tex);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(px.stride / 4));
  // A new submission of the same size refills the storage it has rather than making it again.
  if (sameSize)
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(px.width), static_cast<GLsizei>(px.height),
                    GL_RGBA, GL_UNSIGNED_BYTE, px.data);
  else
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(px.width), static_cast<GLsizei>(px.height),
                 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glGenerateMipmap(GL_TEXTURE_2D);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, px.bgra ? GL_BLUE : GL_RED);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, px.bgra ? GL_RED : GL_BLUE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, px.opaque ? GL_ONE : GL_ALPHA);
  t.width = px.width;
  t.height = px.height;
  t.identity = px.identity;
  uploads[px.data] = t.tex;
  return t.tex;
}

// Textures of overlays the scene no longer holds.
void dropStaleTextures(Renderer& r, const Scene& scene) {
  std::set<std::string> keys;
  for (const Overlay& o : scene.overlays) keys.insert(o.key);
  for (auto it = r.textures.begin(); it != r.textures.end();) {
    if (keys.count(it->first)) {
      ++it;
      continue;
    }
    glDeleteTextures(1, &it->second.tex);
    it = r.textures.erase(it);
  }
}

void note(Report& report, const std::string& key, const std::string& what) {
  for (const Unsupported& u : report.unsupported)
    if (u.key == key && u.what == what) return;
  report.unsupported.push_back({key, what});
}

// What of the overlay the view does not simulate.
void noteUnsupported(const Scene& scene, const Overlay& o, Report& report) {
  if (!o.visible) return;
  Pose p;
  if (!overlayPose(scene, o, p))
    note(report, o.key,
         "relative to tracked device " + std::to_string(o.relativeTo) + ", which has no valid pose");
  if (o.flags & kLookFlags) note(report, o.key, "flags " + std::to_string(o.flags & kLookFlags));
  if (o.curvature != 0) note(report, o.key, "curvature");
  if (o.pixels.data && o.textureType != vr::TextureType_SharedTextureHandle)
    note(report, o.key, "texture type " + std::to_string(o.textureType));
}

// Everything the passthrough of the eyes drawn depends on, in the order drawn; empty when there
// is no room to draw (a black clear costs nothing to repeat).
std::vector<float> passthroughFrom(const Scene& scene, Which which) {
  std::vector<float> from;
  if (!scene.room.shown) return from;
  from.push_back(scene.room.stripes ? 1 : 0);
  for (int i = 0, eyes = which == Which::Pair ? 2 : 1; i < eyes; i++) {
    int eye = which == Which::Right ? 1 : i;
    Pose e = eyePose(scene, eye);
    const Fov& f = scene.eyes[eye].fov;
    v3 at = e.t - scene.room.centre;
    from.insert(from.end(), {f.left, f.right, f.top, f.bottom, at.x, at.y, at.z});
    from.insert(from.end(), e.m, e.m + 9);
  }
  return from;
}

void drawPassthrough(Renderer& r, const Scene& scene, int eye) {
  if (!scene.room.shown) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    return;
  }
  Pose e = eyePose(scene, eye);
  const Fov& f = scene.eyes[eye].fov;
  const GLuint program = scene.room.stripes ? r.stripesProgram : r.roomProgram;
  glUseProgram(program);
  uniform(program, "uFov", f.left, f.right, f.top, f.bottom);
  // Row-major rotation into a column-major mat3: transposed on upload.
  glUniformMatrix3fv(glGetUniformLocation(program, "uEyeRot"), 1, GL_TRUE, e.m);
  uniform(program, "uFrom", e.t - scene.room.centre);
  glDrawArrays(GL_TRIANGLES, 0, 3);
}

void drawOverlays(Renderer& r, const Scene& scene, int eye, Uploads& uploads, Report& report) {
  float vp[16];
  viewProjection(scene, eye, vp);
  glUseProgram(r.overlayProgram);
  glUniformMatrix4fv(glGetUniformLocation(r.overlayProgram, "uViewProj"), 1, GL_FALSE, vp);
  uniform(r.overlayProgram, "uTex", 0);
  glEnable(GL_BLEND);
  // The source is added as it is and the background scaled by one minus the source alpha, so the
  // shader's output must already be multiplied by its alpha. At alpha 0.25 the background keeps
  // 0.75, and over a background of alpha 1 the sum stays 1.
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glActiveTexture(GL_TEXTURE0);
  for (size_t i : drawOrder(scene, eye)) {
    const Overlay& o = scene.overlays[i];
    Quad q;
    if (!overlayQuad(scene, o, q)) continue;
    float b[4];
    eyeBounds(o, eye, b);
    // textureFor binds only when it uploads, so cached textures need the bind here.
    glBindTexture(GL_TEXTURE_2D, textureFor(r, o, uploads));
    uniform(r.overlayProgram, "uCorner", q.corner);
    uniform(r.overlayProgram, "uRight", q.right);
    uniform(r.overlayProgram, "uDown", q.down);
    uniform(r.overlayProgram, "uBounds", b[0], b[1], b[2], b[3]);
    uniform(r.overlayProgram, "uPremultiplied", o.flags & vr::VROverlayFlags_IsPremultiplied ? 1 : 0);
    uniform(r.overlayProgram, "uSrgb", o.colorSpace == vr::ColorSpace_Linear ? 0 : 1);
    glUniform3f(glGetUniformLocation(r.overlayProgram, "uColour"), o.colour[0], o.colour[1], o.colour[2]);
    uniform(r.overlayProgram, "uAlpha", std::clamp(o.alpha, 0.0f, 1.0f));
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    report.drawn++;
  }
  glDisable(GL_BLEND);
}

}  // namespace

bool initRenderer(Renderer& r) {
  // A program per room: llvmpipe runs every side of a branch, so one program with both rooms would
  // pay for the stripes chart on every pixel of the box room and the other way round.
  r.roomProgram =
      buildProgram("fullscreen.vert", "passthrough.frag", true, "wearer passthrough", "#define STRIPES 0\n");
  r.stripesProgram = buildProgram("fullscreen.vert", "passthrough.frag", true, "wearer passthrough stripes",
                                  "#define STRIPES 1\n");
  r.overlayProgram = buildProgram("overlay.vert", "overlay.frag", false, "wearer overlay");
  if (!r.roomProgram || !r.stripesProgram || !r.overlayProgram) {
    std::printf("wearer view: the view's programs do not build\n");
    releaseRenderer(r);
    return false;
  }
  glGenVertexArrays(1, &r.vao);
  return true;
}

void releaseRenderer(Renderer& r) {
  for (auto& [key, t] : r.textures) glDeleteTextures(1, &t.tex);
  if (r.roomProgram) glDeleteProgram(r.roomProgram);
  if (r.stripesProgram) glDeleteProgram(r.stripesProgram);
  if (r.overlayProgram) glDeleteProgram(r.overlayProgram);
  if (r.vao) glDeleteVertexArrays(1, &r.vao);
  if (r.fbo) glDeleteFramebuffers(1, &r.fbo);
  if (r.colour) glDeleteRenderbuffers(1, &r.colour);
  if (r.roomFbo) glDeleteFramebuffers(1, &r.roomFbo);
  if (r.roomColour) glDeleteRenderbuffers(1, &r.roomColour);
  r = Renderer{};
}

bool renderView(Renderer& r, const Scene& scene, Which which, int eyeW, int eyeH, std::vector<uint8_t>& rgba,
                Report& report) {
  report = Report{};
  if (!r.roomProgram || eyeW < 1 || eyeH < 1 || eyeW > kMaxEyeSide || eyeH > kMaxEyeSide) {
    std::printf("wearer view: cannot render %dx%d (each side 1 to %d, after initRenderer)\n", eyeW, eyeH,
                kMaxEyeSide);
    return false;
  }
  int eyes = which == Which::Pair ? 2 : 1;
  int w = eyeW * eyes;
  while (glGetError() != GL_NO_ERROR) {
  }
  if (!ensureTargets(r, w, eyeH)) return false;
  dropStaleTextures(r, scene);
  for (const Overlay& o : scene.overlays) noteUnsupported(scene, o, report);
  glBindFramebuffer(GL_FRAMEBUFFER, r.fbo);
  glBindVertexArray(r.vao);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
  // The passthrough of every eye first, each in its own part of the target, then the overlays.
  std::vector<float> room = passthroughFrom(scene, which);
  // Compared bit for bit: 0 and -0 are one number but need not draw one picture.
  const bool kept = !room.empty() && room.size() == r.roomDrawnFrom.size() &&
                    std::memcmp(room.data(), r.roomDrawnFrom.data(), room.size() * sizeof(float)) == 0;
  if (kept) copyTarget(r, r.roomFbo, r.fbo);
  for (int i = 0; i < eyes && !kept; i++) {
    glViewport(i * eyeW, 0, eyeW, eyeH);
    glEnable(GL_SCISSOR_TEST);
    glScissor(i * eyeW, 0, eyeW, eyeH);
    drawPassthrough(r, scene, which == Which::Right ? 1 : i);
    glDisable(GL_SCISSOR_TEST);
  }
  if (!kept && !room.empty()) {
    copyTarget(r, r.fbo, r.roomFbo);
    r.roomDrawnFrom = std::move(room);
  }
  Uploads uploads;
  for (int i = 0; i < eyes; i++) {
    glViewport(i * eyeW, 0, eyeW, eyeH);
    glEnable(GL_SCISSOR_TEST);
    glScissor(i * eyeW, 0, eyeW, eyeH);
    drawOverlays(r, scene, which == Which::Right ? 1 : i, uploads, report);
    glDisable(GL_SCISSOR_TEST);
  }
  // The read-back's buffer stays with the renderer: a new one of 9 MB is zeroed and faulted in
  // page by page on every frame.
  std::vector<uint8_t>& flipped = r.readBack;
  flipped.resize(static_cast<size_t>(w) * eyeH * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, w, eyeH, GL_RGBA, GL_UNSIGNED_BYTE, flipped.data());
  glBindVertexArray(0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (GLenum e = glGetError(); e != GL_NO_ERROR) {
    std::printf("wearer view: GL error 0x%x while rendering\n", e);
    return false;
  }
  // Framebuffer row 0 is the bottom; the picture's is the top.
  size_t row = static_cast<size_t>(w) * 4;
  rgba.resize(flipped.size());
  for (int y = 0; y < eyeH; y++)
    std::memcpy(rgba.data() + static_cast<size_t>(y) * row,
                flipped.data() + static_cast<size_t>(eyeH - 1 - y) * row, row);
  return true;
}

}  // namespace wearer
