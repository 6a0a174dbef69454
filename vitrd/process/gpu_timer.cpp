/*
 * Times GPU work by cycling through elapsed-time queries. Starting opens the query at the current
 * index, stopping marks it pending and moves on, and collecting later turns finished ones into
 * milliseconds. Creation must come first, since without it the other calls do nothing.
 */
#include "process/gpu_timer.h"

#include <GLES3/gl3.h>
#include <GLES2/gl2ext.h>

#include "gfx.h"

void GpuTimer::create(Gfx* g) {
  gfx = g;
  if (!gfx || !gfx->timerQueries) return;
  glGenQueries(4, queries);
}

void GpuTimer::start() {
  // When the slot's old result is still unread, this pass goes unmeasured, and the matching stop
  // does nothing because active stays false.
  if (!gfx || !gfx->timerQueries || queries[index] == 0 || pending[index]) return;
  glBeginQuery(GL_TIME_ELAPSED_EXT, queries[index]);
  active = true;
}

void GpuTimer::stop() {
  if (!active) return;
  glEndQuery(GL_TIME_ELAPSED_EXT);
  pending[index] = true;
  index = (index + 1) % 4;
  active = false;
}

void GpuTimer::collect() {
  if (!gfx || !gfx->timerQueries) return;
  // Nothing to read: leave the disjoint flag (and the GL driver) alone on idle iterations.
  if (!pending[0] && !pending[1] && !pending[2] && !pending[3]) return;
  // Reading the flag also resets it, so one read covers the whole loop.
  GLint disjoint = 0;
  glGetIntegerv(GL_GPU_DISJOINT_EXT, &disjoint);
  for (int k = 0; k < 4; k++) {
    int i = (index + k) % 4;  // oldest first, so `last` ends on the newest result
    if (!pending[i]) continue;
    GLuint available = 0;
    glGetQueryObjectuiv(queries[i], GL_QUERY_RESULT_AVAILABLE, &available);
    if (!available) continue;
    GLuint64 ns = 0;
    gfx->getQueryObjectui64(queries[i], GL_QUERY_RESULT, &ns);
    pending[i] = false;
    if (disjoint) continue;
    float ms = static_cast<float>(static_cast<double>(ns) / 1e6);
    last = ms;
    if (keepSamples) samples.push_back(ms);
    // The first result seeds the average; later ones move it a tenth of the way, so 4 then 5 gives
    // 4.1.
    smoothed = hasValue ? smoothed + 0.1f * (ms - smoothed) : ms;
    hasValue = true;
  }
}

void GpuTimer::release() {
  if (queries[0] != 0) glDeleteQueries(4, queries);
  for (int i = 0; i < 4; i++) {
    queries[i] = 0;
    pending[i] = false;
  }
  active = false;
}
