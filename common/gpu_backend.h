// The few steps where the headset and the sim differ, behind Gfx::init, DmaTarget::create and the
// release of a target. Exactly one backend is linked: common/device/ (GBM on the render node) in the
// device build, sim/gpu/ (surfaceless EGL, memfd buffers) in the sim build. Only gfx.cpp and
// dma_target.cpp call these.
#pragma once

#include "dma_target.h"
#include "gfx.h"
#include "log.h"

namespace tzo {

// The one standard-error line of a failed step; false for the caller to return.
inline bool failStep(const char* step) {
  logging::sayErr("gpu", logging::Level::error, "%s", step);
  return false;
}
// The same for a target, which also keeps the step for its caller's message.
inline bool failStep(DmaTarget& t, const char* step) {
  t.failedStep = step;
  return failStep(step);
}

// Opens what the display is created on (the device: render node and GBM device). Prints its own
// failure line.
bool gpuOpenDevice(Gfx& gfx);
// The platform display of that device, not yet initialised; EGL_NO_DISPLAY on failure (silent).
EGLDisplay gpuPlatformDisplay(Gfx& gfx, PFNEGLGETPLATFORMDISPLAYEXTPROC getPlatformDisplay);
// Undoes gpuOpenDevice after the display is terminated; resets `gbm` and `fd`.
void gpuCloseDevice(Gfx& gfx);

// Allocates the memory of `t` (`width`, `height` already set) and gives it to a new renderbuffer,
// which is left bound: `bo`, `fd`, `stride`, `offset`, `image` and `rb`. Prints its own failure line;
// whatever was created stays in `t`, for DmaTarget::create to release with the rest.
bool gpuCreateBuffer(Gfx& gfx, DmaTarget& t);
// Destroys `bo` (after the descriptor is closed) and forgets it.
void gpuDestroyBuffer(Gfx& gfx, DmaTarget& t);

}  // namespace tzo
