/*
 * Remembers one change of head motion and when it happened, so that an exposure on either side of
 * it gets the pose that held then.
 */
#include "camera_head.h"

namespace vrsim {

namespace {

bool sameKey(const PathKey& a, const PathKey& b) {
  return a.t == b.t && a.position.x == b.position.x && a.position.y == b.position.y &&
         a.position.z == b.position.z && a.ypr.x == b.ypr.x && a.ypr.y == b.ypr.y && a.ypr.z == b.ypr.z;
}

bool sameMotion(const Motion& a, const Motion& b) {
  if (a.path.size() != b.path.size() || a.loop != b.loop || a.startS != b.startS) return false;
  for (size_t i = 0; i < a.path.size(); i++)
    if (!sameKey(a.path[i], b.path[i])) return false;
  // With both times set to 0, only the base position and angles are compared.
  return sameKey({0, a.position, a.ypr}, {0, b.position, b.ypr});
}

}  // namespace

void followHead(HeadTrack& track, const Motion& published, uint64_t nowNs) {
  // Without this test, publishing the same motion again would overwrite `before` and move sinceNs.
  if (sameMotion(track.current, published)) return;
  track.before = track.current;
  track.current = published;
  track.sinceNs = nowNs;
}

tzo::Pose headAtExposure(const HeadTrack& track, uint64_t startNs, uint64_t exposureNs) {
  const Motion& m = exposureNs < track.sinceNs ? track.before : track.current;
  return poseAt(m, runtimeSecondsAt(startNs, exposureNs));
}

}  // namespace vrsim
