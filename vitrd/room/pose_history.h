// The head's recent poses, one per loop iteration, and the pose at a feed frame's exposure time.
// A frame is painted into the room map from where the head was when the camera exposed it, not
// from where it is when the frame arrives.
#pragma once

#include <cstdint>
#include <deque>
#include <utility>

#include "pose.h"

namespace tzo::vitrd {

// (monotonic ns, head pose), oldest first.
using PoseHistory = std::deque<std::pair<uint64_t, Pose>>;

// How long the history reaches back: older entries go while more than two remain.
inline constexpr uint64_t kPoseHistoryNs = 1500000000ull;
// An exposure farther than this from every recorded pose has no pose we know: tracking was lost
// (nothing recorded since), or the loop stalled (a gap in the history around it). Painting it at
// the nearest pose, or one interpolated across the gap, would smear the map.
inline constexpr uint64_t kPoseStaleNs = 100000000ull;

// Appends the pose taken at `now` and drops the entries older than kPoseHistoryNs while more than
// two remain.
void recordPose(PoseHistory& history, uint64_t now, const Pose& pose);

enum class PoseAt {
  found,  // `out` holds the pose
  empty,  // no pose was ever recorded
  stale,  // no entry lies within kPoseStaleNs of the time
};

// The head pose at time `t`: the oldest entry's before it, the newest entry's after it, else
// interpolated between the two entries around it; stale when no entry lies within kPoseStaleNs.
PoseAt poseAt(const PoseHistory& history, uint64_t t, Pose& out);

}  // namespace tzo::vitrd
