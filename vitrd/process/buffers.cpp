// A surface's ring of three DMA-buf targets: created lazily on the first frame that needs them,
// imported into SteamVR, released in one order everywhere (the import first, the memory last).
#include <cstdio>

#include "dma_import.h"
#include "log.h"
#include "process/texture_budget.h"
#include "state/vitrd.h"
#include "utf8.h"

namespace tzo::vitrd {

namespace {

// What the other surfaces' rings hold now.
uint64_t ringsInUse(const std::vector<std::unique_ptr<Surface>>& surfaces, const Surface& except) {
  uint64_t bytes = 0;
  for (const auto& u : surfaces)
    if (u.get() != &except)
      for (const DmaTarget& t : u->targets)
        if (t.bo) bytes += uint64_t(t.stride) * uint64_t(t.height);
  return bytes;
}

// Keeps why the surface is not drawn, printing it when it changes; false when there is a reason.
bool noteRefusal(Surface& s, const std::string& why) {
  if (why != s.textureRefusal && !why.empty())
    logging::say("process", logging::Level::warn, "surface %s: %s; not drawn", logSafe(s.spec.name).c_str(),
                 why.c_str());
  s.textureRefusal = why;
  return why.empty();
}

}  // namespace

bool ensureBuffers(const SurfaceLink& link, const std::vector<std::unique_ptr<Surface>>& surfaces, Surface& s) {
  const int w = s.eyes * s.texWidth, h = s.texHeight;
  bool complete = true;
  for (const DmaTarget& t : s.targets) complete = complete && t.bo;
  if (!complete) {
    GLint maxSide = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSide);
    if (!noteRefusal(s, textureRefusal(w, h, ringsInUse(surfaces, s), maxSide))) return false;
  }
  for (DmaTarget& t : s.targets) {
    if (t.bo) continue;
    if (!t.create(link.gfx, w, h)) {
      noteRefusal(s, "its " + std::to_string(w) + "x" + std::to_string(h) +
                         " texture could not be allocated (" +
                         (t.failedStep ? t.failedStep : "unknown step") + ")");
      releaseTarget(link.gfx, t, unrefWith(link.ipc));
      return false;
    }
    if (!importTarget(link.ipc, t)) {
      logging::say("process", logging::Level::error, "ImportDmabuf failed for %s (%dx%d)", s.key.c_str(),
                   s.texWidth, s.texHeight);
      releaseTarget(link.gfx, t, unrefWith(link.ipc));
      return false;
    }
  }
  return true;
}

UnrefResourceFn Vitrd::unref() { return unrefWith(runtime.vrIpc); }

void releaseRing(Gfx& gfx, const UnrefResourceFn& unref, Surface& s) {
  for (int i = 0; i < 3; i++) {
    tzo::releaseTarget(gfx, s.targets[i], unref);
    s.cleared[i] = false;
  }
  s.writeIdx = 0;
  s.submitIdx = -1;
  s.hasFrame = false;
}

SurfaceLink Vitrd::surfaceLink() { return {gfx, runtime.vrOverlay, runtime.vrIpc, overlays}; }

void releaseSurface(const SurfaceLink& link, Surface& s) {
  if (s.overlay != 0 && link.overlays) {
    link.overlays->DestroyOverlay(s.overlay);
    overlayRoomMade(link.life);
  }
  s.overlay = 0;
  s.lowTarget.release();
  s.coverTarget.release();
  releaseRing(link.gfx, unrefWith(link.ipc), s);
}

}  // namespace tzo::vitrd
