// Room::integrate: one feed frame painted into the room map by the room update program.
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
  drawPass(other(), {maps[current].texture, feed.texture});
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
