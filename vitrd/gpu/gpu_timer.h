// GpuTimer: GPU time of a pass measured with a ring of four timer queries, read back a few frames
// later so the CPU never waits for a result. Does nothing without timer queries.
//
// Only one time-elapsed query can be active in a context, so a timer begins nothing while any other
// is active (another timer's or anyone's) and never ends a query that is not its own. A result
// longer than the wall time since its query began cannot be a duration (a driver that lost the
// query's start reports its end timestamp instead): it is dropped, reported once, and never
// reaches the values below.
#pragma once

#include <cstdint>
#include <vector>

namespace tzo {
struct Gfx;
}  // namespace tzo

namespace tzo::vitrd {

struct GpuTimer {
  Gfx* gfx = nullptr;
  const char* name = "gpu";  // in the message about a dropped result
  unsigned queries[4] = {0, 0, 0, 0};
  bool pending[4] = {false, false, false, false};
  uint64_t beganNs[4] = {0, 0, 0, 0};  // monotonic time at each slot's begin
  int index = 0;
  bool active = false;
  float smoothed = 0;  // ms
  float last = 0;      // ms
  bool hasValue = false;
  bool keepSamples = false;
  std::vector<float> samples;  // ms, only with keepSamples
  uint64_t dropped = 0;        // results that could not be durations

  // Creates the four query objects when the context has timer queries.
  void create(Gfx* g, const char* timerName = "gpu");
  void start();
  void stop();
  // Reads every finished query; a disjoint period discards what was read in this call.
  void collect();
  // Deletes the query objects (the context must still be current).
  void release();
};

}  // namespace tzo::vitrd
