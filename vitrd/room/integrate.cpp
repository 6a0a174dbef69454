// Room::integrate: one feed frame painted into the room map by the room update program, over the
// camera's footprint only.
#include <cmath>

#include "room/room.h"

namespace tzo::vitrd {

namespace {

constexpr float kPi = 3.14159265f;

// The inverse of a rigid pose (standing space to the pose's own space) as a column-major 4 x 4.
void inverseColumnMajor(const Pose& p, float (&out)[16]) {
  // The inverse rotation is the transpose: its row i is column i of p.m.
  v3 t = p.t;
  for (int r = 0; r < 3; ++r) {
    float tr = -(p.m[0 * 3 + r] * t.x + p.m[1 * 3 + r] * t.y + p.m[2 * 3 + r] * t.z);
    for (int c = 0; c < 3; ++c) out[c * 4 + r] = p.m[c * 3 + r];
    out[12 + r] = tr;
    out[r * 4 + 3] = 0;
  }
  out[15] = 1;
}

}  // namespace

float feedLod(float su, int feedWidth, int mapWidth) {
  float mapTexel = 2 * kPi / float(mapWidth);
  float feedTexel = 2 * std::atan(0.5f / std::fabs(su)) / float(feedWidth);
  return std::max(std::log2(mapTexel / feedTexel), 0.0f);
}

int feedLevelsRead(float lod) { return int(std::floor(std::max(lod, 0.0f))) + 2; }

bool Room::integrate(const Pose& feedPose, const FeedCalib& calib, const std::vector<MaskQuad>& masks) {
  if (feed.texture == 0 || !centreSet) return false;
  Program& p = *progUpdate;
  glDisable(GL_BLEND);
  glBindVertexArray(vao);
  glUseProgram(p.id);
  float view[16];
  inverseColumnMajor(feedPose, view);
  p.mat4("uFeedView", view);
  glUniform4f(p.loc("uAffine"), calib.su, calib.ou, calib.sv, calib.ov);
  p.set("uFeedPos", feedPose.t);
  p.set("uCenter", centre);
  p.set("uRadius", radius);
  p.set("uEma", ema);
  p.set("uFeedLod", feedLod(calib.su, feed.width, width));
  setMasks(p, masks);
  p.set("uPrev", 0);
  p.set("uFeed", 1);
  // Outside the camera's footprint the pass would write each texel back unchanged: it is drawn
  // there only when the other map does not already hold the same texels.
  footprint = mapsMatch ? feedFootprint(feedPose, calib, centre, radius, width, height)
                        : std::vector<MapRect>{{0, 0, width, height}};
  glEnable(GL_SCISSOR_TEST);
  for (const MapRect& r : footprint) {
    glScissor(r.x, r.y, r.w, r.h);
    drawPass(other(), {maps[current].texture, feed.texture});
  }
  glDisable(GL_SCISSOR_TEST);
  // The footprint copied back into the map that was current keeps both maps alike.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, other().framebuffer);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, maps[current].framebuffer);
  for (const MapRect& r : footprint)
    glBlitFramebuffer(r.x, r.y, r.x + r.w, r.y + r.h, r.x, r.y, r.x + r.w, r.y + r.h, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  mapsMatch = true;
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  current = 1 - current;
  ++updates;
  return true;
}

}  // namespace tzo::vitrd
