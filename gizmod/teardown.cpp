// The shut-down and the release of everything the daemon made. Start-up and the loop make, in this
// order: the lock (runGizmod), SteamVR, the GPU context, the programs, the model, the overlay, the
// video texture, and the targets of each layout; releaseAll undoes them in the reverse order, each
// step written out here rather than left to the process's exit.
#include <cstdio>

#include "gizmod.h"
#include "log.h"
#include "log_event.h"
#include "video.h"

namespace tzo::gizmod {

namespace {

void releaseProgram(Program& p) {
  if (p.id) glDeleteProgram(p.id);
  p = {};
}

}  // namespace

void Gizmod::shutDown() {
  logging::say("gizmod", logging::Level::info, "gizmod: stopping");
  logging::event("gizmod", "stopping");
  // The overlay goes before the textures it shows.
  destroyOverlay();
  freeTargets();
  writeStatus(false, frames, 0, 0);
  releaseAll();
}

void Gizmod::releaseAll() {
  freeTargets();
  releaseVideo(video);
  destroyOverlay();
  releaseModel(model);
  // A program still in use outlives its deletion (with its shaders) until another is used.
  if (gfx.context != EGL_NO_CONTEXT) glUseProgram(0);
  for (int m = kPodMaterials - 1; m >= 0; m--) releaseProgram(podMaterial[m]);
  releaseProgram(pod);
  gfx.teardown();
  if (vrInited) vr::VR_Shutdown();
  vrInited = false;
  vrSystem = nullptr;
  vrOverlay = nullptr;
  vrIpc = nullptr;
  vrInput = nullptr;
  vrRenderModels = nullptr;
  closeIdleWait(idleWait);
  releaseLocks(std::span(&lock, 1));
}

}  // namespace tzo::gizmod
