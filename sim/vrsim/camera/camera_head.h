// The head as the camera's filming thread knows it: the motion last published and the one it
// replaced, with the moment it took over. A frame is stamped with its exposure time, so it must
// show the head as it was then: an exposure just before a `vrsim ctl head` jump was of the old
// pose, even when the frame is filmed after the jump, and a frame filmed ahead of an exposure
// that the jump then preceded no longer shows its own moment.
#pragma once

#include <cstdint>

#include "pose.h"
#include "tracking.h"

namespace vrsim {

struct HeadTrack {
  Motion current;
  Motion before;         // the motion `current` replaced
  uint64_t sinceNs = 0;  // monotonic time `current` took over; earlier exposures were of `before`
};

// The published head at `nowNs`: a motion other than the current one takes over then.
void followHead(HeadTrack& track, const Motion& published, uint64_t nowNs);

// The head's pose at the exposure (monotonic ns), from the motion in force then; `startNs` is the
// runtime's start, where the motions' time begins.
tzo::Pose headAtExposure(const HeadTrack& track, uint64_t startNs, uint64_t exposureNs);

}  // namespace vrsim
