/*
 * Creates, loads, reads and frees the GPU targets behind the room map. init has to come first: it
 * allocates the maps, pyramids, filled map and row targets, clears the maps and runs a first fill.
 * For a camera frame, setFeed uploads the image that Room::integrate then paints, using setMasks
 * for its uniforms and drawPass for the draw. stats reads the last push level, so its numbers are
 * as fresh as the last fill.
 */
#include "room/room.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "log.h"
#include "texture_framebuffer.h"

namespace tzo::vitrd {

namespace {

constexpr TextureSampling kClamped{GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE};
// Azimuth is circular, so a linear tap at u = 0 has to blend with the column at u = 1; v ends at
// the poles and clamps.
constexpr TextureSampling kWrapU{GL_LINEAR, GL_LINEAR, GL_REPEAT, GL_CLAMP_TO_EDGE};
constexpr TextureSampling kWrapUMipmapped{GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_REPEAT, GL_CLAMP_TO_EDGE};

int mipLevels(int w, int h) {
  // w | h keeps the top bit of the larger side, so the loop counts that side's bits: 1024 x 512
  // gives 11 levels, the last 1 x 1.
  int levels = 1;
  while ((w | h) >> levels) ++levels;
  return levels;
}

// Immutable texture storage with a framebuffer on its level 0; false when that is incomplete.
bool makeTarget(Target& t, int w, int h, GLenum format, int levels, const TextureSampling& s) {
  bool complete = makeTextureFramebuffer(t.texture, t.framebuffer, w, h, format, levels, s);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  t.width = w;
  t.height = h;
  t.levels = levels;
  t.internalFormat = format;
  return complete;
}

}  // namespace

void clearGlErrors() {
  // A bounded loop also survives a lost context, which may report its error for ever.
  for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; ++i) {
  }
}

void drawPass(const Target& t, std::initializer_list<GLuint> textures) {
  // The framebuffer, the viewport and the last texture unit used stay set afterwards; callers such
  // as integrate restore what they need.
  glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
  glViewport(0, 0, t.width, t.height);
  GLenum unit = GL_TEXTURE0;
  for (GLuint tex : textures) {
    glActiveTexture(unit++);
    glBindTexture(GL_TEXTURE_2D, tex);
  }
  glDrawArrays(GL_TRIANGLES, 0, 3);
}

std::vector<std::pair<int, int>> pyramidSizes(int width, int height) {
  std::vector<std::pair<int, int>> sizes;
  int w = std::max(1, width / 2);
  int h = std::max(1, height / 2);
  sizes.emplace_back(w, h);
  // A side that reaches 1 stays there while the other goes on halving: 1024 x 512 gives 512 x 256,
  // 256 x 128 and so on to 2 x 1 and 1 x 1, ten levels.
  while (w > 1 || h > 1) {
    w = w > 3 ? w / 2 : 1;
    h = h > 3 ? h / 2 : 1;
    sizes.emplace_back(w, h);
  }
  return sizes;
}

bool Room::init(const Gfx& gfx, Program& update, Program& pushProg, Program& pullProg, Program& rowProg,
                Program& hfillProg, unsigned vertexArray, float roomRadius) {
  // The programs are borrowed: only their addresses are kept, so they must outlive every pass the
  // room draws.
  progUpdate = &update;
  progPush = &pushProg;
  progPull = &pullProg;
  progRow = &rowProg;
  progHfill = &hfillProg;
  vao = vertexArray;
  radius = roomRadius;

  for (Target& m : maps) {
    if (!makeTarget(m, width, height, GL_SRGB8_ALPHA8, 1, kWrapU)) {
      logging::sayErr("room", logging::Level::error, "room map target");
      return false;
    }
  }
  // A half-float pyramid that cannot be completed falls back to RGBA8 silently.
  if (!(gfx.halfFloatTargets && buildPyramid(GL_RGBA16F)) && !buildPyramid(GL_RGBA8)) {
    logging::sayErr("room", logging::Level::error, "room pyramid target");
    return false;
  }
  if (!makeTarget(filled, width, height, GL_SRGB8_ALPHA8, mipLevels(width, height), kWrapUMipmapped)) {
    logging::sayErr("room", logging::Level::error, "room filled target");
    return false;
  }
  int sectorRows = std::max(1, height / 2);
  // pyramidFormat() reads the first push level, so these targets can only be made after
  // buildPyramid has succeeded; before that it returns 0.
  if (!makeTarget(sectors, 32, sectorRows, pyramidFormat(), 1, kClamped) ||
      !makeTarget(rows, 32, sectorRows, pyramidFormat(), 1, kWrapU)) {
    logging::sayErr("room", logging::Level::error, "room row fill targets");
    return false;
  }
  // Alpha 0 marks every texel as unknown. Clearing both maps alike is what lets mapsMatch start
  // out true below.
  glClearColor(0, 0, 0, 0);
  for (Target& m : maps) {
    glBindFramebuffer(GL_FRAMEBUFFER, m.framebuffer);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // Generated before the first fill, which builds the filled map's mips. If init fails earlier the
  // names are still 0, which glDeleteFramebuffers ignores in release.
  glGenFramebuffers(2, mipFramebuffers);
  current = 0;
  mapsMatch = true;
  fill();
  return true;
}

bool Room::buildPyramid(unsigned format) {
  for (Target& t : push) t.release();
  for (Target& t : pull) t.release();
  push.clear();
  pull.clear();
  bool complete = true;
  for (auto [w, h] : pyramidSizes(width, height)) {
    push.emplace_back();
    pull.emplace_back();
    // makeTarget stands left of the && so that it runs for every level even after one has failed.
    complete = makeTarget(push.back(), w, h, format, 1, kClamped) && complete;
    complete = makeTarget(pull.back(), w, h, format, 1, kWrapU) && complete;
  }
  // A failed attempt leaves both pyramids empty, so init can try the next format from a clean
  // start.
  if (!complete) {
    for (Target& t : push) t.release();
    for (Target& t : pull) t.release();
    push.clear();
    pull.clear();
  }
  return complete;
}

void Room::setFeed(const uint8_t* rgba, int w, int h, int levelsRead) {
  if (feed.texture == 0 || feed.width != w || feed.height != h) {
    // glTexStorage2D storage is immutable, so a frame of another size needs a new texture rather
    // than a resize.
    feed.release();
    glGenTextures(1, &feed.texture);
    glBindTexture(GL_TEXTURE_2D, feed.texture);
    feed.width = w;
    feed.height = h;
    feed.levels = mipLevels(w, h);
    feed.internalFormat = GL_SRGB8_ALPHA8;
    glTexStorage2D(GL_TEXTURE_2D, feed.levels, GL_SRGB8_ALPHA8, w, h);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  } else {
    glBindTexture(GL_TEXTURE_2D, feed.texture);
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  // Levels past those the integration reads are neither made nor sampled.
  int levels = levelsRead > 0 ? std::min(levelsRead, feed.levels) : feed.levels;
  // Must come before glGenerateMipmap, which stops at this level. It is set again on each upload
  // because levelsRead may change: a lod of 1.3 reads 3 levels, so the maximum level is 2.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
  glGenerateMipmap(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, 0);
}

void Room::stats(float& known, float& luminance) {
  const Target& t = push.back();
  glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
  clearGlErrors();  // pending errors belong to someone else
  float c[4] = {0, 0, 0, 0};
  if (t.internalFormat == GL_RGBA16F) {
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_FLOAT, c);
  } else {
    unsigned char b[4] = {0, 0, 0, 0};
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, b);
    for (int i = 0; i < 4; ++i) c[i] = b[i] / 255.0f;
  }
  // The errors were drained above, so one seen here comes from the read-back. The -1 ends up in
  // `known` and also skips the luminance, which stays 0.
  if (glGetError() != GL_NO_ERROR) c[3] = -1;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  known = c[3];
  luminance = 0;
  if (known > 1e-4f) {
    // The level holds premultiplied means, so dividing by alpha gives the mean of the known part
    // alone: a weighted sum of 0.1 with known 0.5 gives 0.2, and about 0.48 after the 1 / 2.2
    // power. The threshold above keeps the divisor away from zero.
    float luma = (0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2]) / known;
    luminance = std::pow(std::max(0.0f, luma), 1 / 2.2f);
  }
}

void Room::setMasks(Program& prog, const std::vector<MaskQuad>& masks) {
  // Masks past kMaxMaskQuads are dropped without notice, so the order of the list decides which
  // ones count.
  int n = std::min<int>(static_cast<int>(masks.size()), kMaxMaskQuads);
  std::vector<float> o, u, v, e;
  for (int i = 0; i < n; ++i) {
    const MaskQuad& q = masks[static_cast<size_t>(i)];
    o.insert(o.end(), {q.origin.x, q.origin.y, q.origin.z});
    u.insert(u.end(), {q.right.x, q.right.y, q.right.z});
    v.insert(v.end(), {q.down.x, q.down.y, q.down.z});
    e.insert(e.end(), {q.uMin, q.uMax, q.vMin, q.vMax});
  }
  // The count is sent even when it is 0; otherwise the program would keep applying the masks of an
  // earlier call.
  glUniform1i(prog.loc("uNQ"), n);
  if (n == 0) return;
  glUniform3fv(prog.loc("uQO"), n, o.data());
  glUniform3fv(prog.loc("uQU"), n, u.data());
  glUniform3fv(prog.loc("uQV"), n, v.data());
  glUniform4fv(prog.loc("uQE"), n, e.data());
}

void Room::release() {
  for (Target& m : maps) m.release();
  for (Target& t : push) t.release();
  for (Target& t : pull) t.release();
  push.clear();
  pull.clear();
  filled.release();
  sectors.release();
  rows.release();
  feed.release();
  glDeleteFramebuffers(2, mipFramebuffers);
  // Zeroed names make a second release harmless. The centre, centreSet and the updates count are
  // not reset here and carry over into a later init.
  mipFramebuffers[0] = mipFramebuffers[1] = 0;
  current = 0;
  mapsMatch = false;
  footprint.clear();
}

}  // namespace tzo::vitrd
