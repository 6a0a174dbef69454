// A surface's ring of three DMA-buf targets: created lazily on the first frame that needs them,
// imported into SteamVR, released in one order everywhere (the import first, the memory last).
#include <cstdio>

#include "dma_import.h"
#include "process/vitrd.h"

bool Vitrd::ensureBuffers(Surface& s) {
  for (DmaTarget& t : s.targets) {
    if (t.bo) continue;
    if (!t.create(gfx, s.eyes * s.texWidth, s.texHeight)) {
      releaseTarget(t);
      return false;
    }
    if (!importTarget(vrIpc, t)) {
      std::printf("ImportDmabuf failed for %s (%dx%d)\n", s.key.c_str(), s.texWidth, s.texHeight);
      releaseTarget(t);
      return false;
    }
  }
  return true;
}

UnrefResourceFn Vitrd::unref() { return unrefWith(vrIpc); }

void Vitrd::releaseTarget(DmaTarget& t) { ::releaseTarget(gfx, t, unref()); }

void Vitrd::releaseRing(Surface& s) {
  for (int i = 0; i < 3; i++) {
    releaseTarget(s.targets[i]);
    s.cleared[i] = false;
  }
  s.writeIdx = 0;
  s.submitIdx = -1;
  s.hasFrame = false;
}

void Vitrd::releaseSurface(Surface& s) {
  if (s.overlay != 0 && vrOverlay) vrOverlay->DestroyOverlay(s.overlay);
  s.overlay = 0;
  s.lowTarget.release();
  s.coverTarget.release();
  releaseRing(s);
}
