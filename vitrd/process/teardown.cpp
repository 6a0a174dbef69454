// Vitrd::teardown: runs once on every exit path once the record exists, and copes with whatever
// start-up never created. What start-up made is released explicitly, last made first: the spec
// watch, the capture thread, (after the final status file) the overlays and targets, the GPU's
// timers, textures, room map, programs and vertex array, the GPU context, SteamVR. The locks are
// released last, so a successor waiting for them never overlaps with this instance's SteamVR
// resources.
#include <GLES3/gl3.h>
#include <unistd.h>

#include "process/bench.h"
#include "state/vitrd.h"
#include "status/status.h"
#include "steps/room_keep.h"

namespace tzo::vitrd {

void Vitrd::teardown() {
  printBenchSummary(renderTimer.samples, clockSamples);

  keepRoom(room, backdrop);

  specWatch.close();

  feed.capture.finish();

  // The exit code is settled: a lock found taken over now changes nothing but the write.
  if (runtime.vrSystem) writeOut(statusSources(*this), statusOutlet(*this), frameClock.lastWriteNs, true);

  if (runtime.vrOverlay) {
    for (auto& s : surfaces) releaseSurface(surfaceLink(), *s);
    releaseAllRetired(gfx, retired, unref());
  }
  surfaces.clear();
  retired.clear();

  if (gfx.context) {
    renderTimer.release();
    room.timer.release();
    if (holeTex) glDeleteTextures(1, &holeTex);
    holeTex = 0;
    room.map.release();
    releasePrograms();
    if (vao) glDeleteVertexArrays(1, &vao);
    vao = 0;
  }
  gfx.teardown();

  runtime.shutdown();

  locks.release();
}

}  // namespace tzo::vitrd
