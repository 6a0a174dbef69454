/*
 * Keeps head poses in a queue ordered by time and looks up the pose that held at a given moment.
 * Times passed to recordPose must not decrease: the trimming, the binary search and the unsigned
 * subtractions all rely on that order.
 */
#include "room/pose_history.h"

#include <algorithm>

namespace tzo::vitrd {

void recordPose(PoseHistory& history, uint64_t now, const Pose& pose) {
  history.emplace_back(now, pose);
  while (history.size() > 2 && now - history.front().first > kPoseHistoryNs) history.pop_front();
}

PoseAt poseAt(const PoseHistory& history, uint64_t t, Pose& out) {
  if (history.empty()) return PoseAt::empty;
  const auto& [oldestNs, oldest] = history.front();
  const auto& [newestNs, newest] = history.back();
  if (t <= oldestNs) {
    if (oldestNs - t > kPoseStaleNs) return PoseAt::stale;
    out = oldest;
    return PoseAt::found;
  }
  if (t >= newestNs) {
    if (t - newestNs > kPoseStaleNs) return PoseAt::stale;
    out = newest;
    return PoseAt::found;
  }
  // The first entry later than t; the one before it is at or before t.
  auto later = std::upper_bound(history.begin(), history.end(), t,
                                [](uint64_t time, const auto& e) { return time < e.first; });
  // t lies strictly between the oldest and newest times here, so `later` is never begin() and the
  // step back is valid.
  auto earlier = later - 1;
  // With entries at 0 and 300 ms, t = 50 ms is interpolated at s = 1/6, but t = 150 ms is stale.
  if (t - earlier->first > kPoseStaleNs && later->first - t > kPoseStaleNs) return PoseAt::stale;
  uint64_t span = later->first - earlier->first;
  float s = float(double(t - earlier->first) / double(span == 0 ? 1 : span));
  out = poseLerp(earlier->second, later->second, s);
  return PoseAt::found;
}

}  // namespace tzo::vitrd
