#include "gpu/gpu_timer.h"

#include <GLES3/gl3.h>
// After gl3.h, which defines what the extension header builds on.
#include <GLES2/gl2ext.h>

#include <cstdio>

#include "gfx.h"
#include "log.h"
#include "pose.h"

namespace tzo::vitrd {

namespace {

// GPU and CPU clocks tick apart; a true duration may overshoot the wall time by a tick or two.
constexpr uint64_t kClockSlackNs = 100'000;

// The time-elapsed query active in the context, 0 when none is.
GLuint currentTimeQuery() {
  GLint query = 0;
  glGetQueryiv(GL_TIME_ELAPSED_EXT, GL_CURRENT_QUERY, &query);
  return static_cast<GLuint>(query);
}

}  // namespace

void GpuTimer::create(Gfx* g, const char* timerName) {
  gfx = g;
  name = timerName;
  if (!gfx || !gfx->timerQueries) return;
  glGenQueries(4, queries);
}

void GpuTimer::start() {
  if (!gfx || !gfx->timerQueries || queries[index] == 0 || pending[index] || active) return;
  // A second begin would fail and leave the other pass's query to be ended by our stop.
  if (currentTimeQuery() != 0) return;
  beganNs[index] = monoNowNs();
  glBeginQuery(GL_TIME_ELAPSED_EXT, queries[index]);
  active = currentTimeQuery() == queries[index];
}

void GpuTimer::stop() {
  if (!active) return;
  active = false;
  // Ended by someone else: whatever it holds is not this pass, and the query now active is not ours.
  if (currentTimeQuery() != queries[index]) return;
  glEndQuery(GL_TIME_ELAPSED_EXT);
  pending[index] = true;
  index = (index + 1) % 4;
}

void GpuTimer::collect() {
  if (!gfx || !gfx->timerQueries) return;
  // Nothing to read: leave the disjoint flag (and the GL driver) alone on idle iterations.
  if (!pending[0] && !pending[1] && !pending[2] && !pending[3]) return;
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
    const uint64_t wallNs = monoNowNs() - beganNs[i];
    if (ns > wallNs + kClockSlackNs) {
      if (dropped++ == 0)
        logging::say("gpu", logging::Level::warn,
                     "%s timer: dropped a result of %.0f ms, longer than the %.1f ms since its query began; "
                     "later ones are dropped silently",
                     name, double(ns) / 1e6, double(wallNs) / 1e6);
      continue;
    }
    float ms = static_cast<float>(static_cast<double>(ns) / 1e6);
    last = ms;
    if (keepSamples) samples.push_back(ms);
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

}  // namespace tzo::vitrd
