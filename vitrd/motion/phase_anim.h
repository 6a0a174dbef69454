// The progress animation of one cover, plate or slab (0 = absent, 1 = fully there), and of the room
// dimming: a spring, a linear ramp or a run of fixed length, retargeted without jumps.
#pragma once

#include <cstdint>

namespace tzo::vitrd {

struct PhaseAnim {
  bool on = false;      // given a first target
  float target = 0;     // 0..1
  float value = 0;      // 0..1
  float velocity = 0;   // per second (spring mode)
  float startDisp = 0;  // value - target when the current run began
  float startVel = 0;   // velocity when the current run began
  float from = 0;       // value when the current run began
  uint64_t t0 = 0;      // monotonic ns, start of the current run
  bool spring = false;  // spring mode, else linear
  float durMs = -1;     // explicit length of a full 0..1 run; below 0 = none

  // Switches the animation on at rest at `at`, as of `now`.
  void start(float at, uint64_t now);
  // The first target starts the animation there; a later, different one begins a new run from the
  // current value and velocity, so both stay continuous.
  void retarget(float to, uint64_t now);
  // Advances `value` to `now`; true while it still moves.
  bool step(uint64_t now, bool reduceMotion);
};

// The materialize set-up shared by covers, plates and slabs: an animation that is off starts at 0
// when it materializes, else at the target; mode and length come from the spec; a different
// target retargets it.
void aimPhase(PhaseAnim& a, float target, bool materialize, bool springMode, float durMs, uint64_t now);

// The progress a piece is drawn at: the --phase pin (at most 1) when it is 0 or more, else `value`.
float pinnedProgress(float pin, float value);

}  // namespace tzo::vitrd
