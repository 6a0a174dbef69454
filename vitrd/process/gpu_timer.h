// GpuTimer: GPU time of a pass measured with a ring of four timer queries, read back a few frames
// later so the CPU never waits for a result. Does nothing without timer queries.
#pragma once

#include <vector>

struct Gfx;

struct GpuTimer {
  Gfx* gfx = nullptr;
  unsigned queries[4] = {0, 0, 0, 0};
  bool pending[4] = {false, false, false, false};
  int index = 0;
  bool active = false;
  float smoothed = 0;  // ms
  float last = 0;      // ms
  bool hasValue = false;
  bool keepSamples = false;
  std::vector<float> samples;  // ms, only with keepSamples

  // Creates the four query objects when the context has timer queries.
  void create(Gfx* g);
  void start();
  void stop();
  // Reads every finished query; a disjoint period discards what was read in this call.
  void collect();
  // Deletes the query objects (the context must still be current).
  void release();
};
