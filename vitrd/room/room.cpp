#include "room/room.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "log.h"
#include "texture_framebuffer.h"

namespace tzo::vitrd {

namespace {

constexpr TextureSampling kClamped{GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE};
constexpr TextureSampling kWrapU{GL_LINEAR, GL_LINEAR, GL_REPEAT, GL_CLAMP_TO_EDGE};
constexpr TextureSampling kWrapUMipmapped{GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_REPEAT, GL_CLAMP_TO_EDGE};

int mipLevels(int w, int h) {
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
  while (w > 1 || h > 1) {
    w = w > 3 ? w / 2 : 1;
    h = h > 3 ? h / 2 : 1;
    sizes.emplace_back(w, h);
  }
  return sizes;
}

bool Room::init(const Gfx& gfx, Program& update, Program& pushProg, Program& pullProg, Program& rowProg,
                Program& hfillProg, unsigned vertexArray, float roomRadius) {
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
  if (!makeTarget(sectors, 32, sectorRows, pyramidFormat(), 1, kClamped) ||
      !makeTarget(rows, 32, sectorRows, pyramidFormat(), 1, kWrapU)) {
    logging::sayErr("room", logging::Level::error, "room row fill targets");
    return false;
  }
  glClearColor(0, 0, 0, 0);
  for (Target& m : maps) {
    glBindFramebuffer(GL_FRAMEBUFFER, m.framebuffer);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  current = 0;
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
    complete = makeTarget(push.back(), w, h, format, 1, kClamped) && complete;
    complete = makeTarget(pull.back(), w, h, format, 1, kWrapU) && complete;
  }
  if (!complete) {
    for (Target& t : push) t.release();
    for (Target& t : pull) t.release();
    push.clear();
    pull.clear();
  }
  return complete;
}

void Room::fill() {
  glDisable(GL_BLEND);
  glBindVertexArray(vao);

  // Push: premultiplied means, each level from the one before (level 0 from the map).
  glUseProgram(progPush->id);
  glUniform1i(progPush->loc("uSrc"), 0);
  for (size_t i = 0; i < push.size(); ++i) {
    glUniform1i(progPush->loc("uFromMap"), i == 0 ? 1 : 0);
    drawPass(push[i], {i == 0 ? maps[current].texture : push[i - 1].texture});
  }

  // Sectors of each row, from push level 0.
  glUseProgram(progRow->id);
  glUniform1i(progRow->loc("uSrc"), 0);
  drawPass(sectors, {push[0].texture});

  // Row fill from the sectors.
  glUseProgram(progHfill->id);
  glUniform1i(progHfill->loc("uSrc"), 0);
  drawPass(rows, {sectors.texture});

  // Pull, coarsest first, then the filled map from the room map itself.
  glUseProgram(progPull->id);
  glUniform1i(progPull->loc("uFine"), 0);
  glUniform1i(progPull->loc("uCoarse"), 1);
  glUniform1i(progPull->loc("uRow"), 2);
  glUniform3f(progPull->loc("uEmpty"), emptyGrey, emptyGrey, emptyGrey * 1.08f);
  size_t last = push.size() - 1;
  glUniform1i(progPull->loc("uLast"), 1);
  glUniform1i(progPull->loc("uFineIsMap"), 0);
  // The coarse and row inputs are unused here but must not be the target being drawn.
  drawPass(pull[last], {push[last].texture, push[last].texture, rows.texture});
  glUniform1i(progPull->loc("uLast"), 0);
  for (size_t k = last; k-- > 0;) drawPass(pull[k], {push[k].texture, pull[k + 1].texture, rows.texture});
  glUniform1i(progPull->loc("uFineIsMap"), 1);
  drawPass(filled, {maps[current].texture, pull[0].texture, rows.texture});

  // The glass reads the room at coarse mips.
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, filled.texture);
  glGenerateMipmap(GL_TEXTURE_2D);
  for (GLenum unit : {GL_TEXTURE2, GL_TEXTURE1, GL_TEXTURE0}) {
    glActiveTexture(unit);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void Room::setFeed(const uint8_t* rgba, int w, int h) {
  if (feed.texture == 0 || feed.width != w || feed.height != h) {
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
  if (glGetError() != GL_NO_ERROR) c[3] = -1;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  known = c[3];
  luminance = 0;
  if (known > 1e-4f) {
    float luma = (0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2]) / known;
    luminance = std::pow(std::max(0.0f, luma), 1 / 2.2f);
  }
}

void Room::setMasks(Program& prog, const std::vector<MaskQuad>& masks) {
  int n = std::min<int>(static_cast<int>(masks.size()), kMaxMaskQuads);
  std::vector<float> o, u, v, e;
  for (int i = 0; i < n; ++i) {
    const MaskQuad& q = masks[static_cast<size_t>(i)];
    o.insert(o.end(), {q.origin.x, q.origin.y, q.origin.z});
    u.insert(u.end(), {q.right.x, q.right.y, q.right.z});
    v.insert(v.end(), {q.down.x, q.down.y, q.down.z});
    e.insert(e.end(), {q.uMin, q.uMax, q.vMin, q.vMax});
  }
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
  current = 0;
}

}  // namespace tzo::vitrd
