// Render targets shared with SteamVR's compositor: each is a linear "AB24" buffer (bytes R, G, B, A)
// whose DMA-buf descriptor the daemon draws into through a renderbuffer and the compositor samples
// after import. Also the ring of three targets per overlay and the retirement of a ring whose
// overlay may still be reading it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "gfx.h"

// Opaque on purpose: a GBM buffer object on the device, the sim backend's own record in the sim.
struct gbm_bo;

namespace tzo {

struct DmaTarget {
  gbm_bo* bo = nullptr;  // none when the target is empty
  int fd = -1;           // DMA-buf descriptor of plane 0
  uint32_t stride = 0;   // bytes per row of plane 0
  uint32_t offset = 0;   // byte offset of plane 0
  EGLImageKHR image = EGL_NO_IMAGE_KHR;
  GLuint rb = 0;  // storage bound to `image`
  GLuint fb = 0;  // `rb` as colour attachment 0
  int width = 0;
  int height = 0;
  uint64_t handle = 0;  // SteamVR's shared texture handle; 0 when not imported
  const char* failedStep = nullptr;  // the step the last create failed at, for its caller's message

  // Creates the buffer, its renderbuffer and framebuffer in an empty target (framebuffer 0 is bound
  // afterwards): whole, or not at all. On false the failed step is printed to standard error and
  // kept in `failedStep`, and whatever part had been made is released again: the target is empty,
  // ready for another try.
  bool create(Gfx& gfx, int w, int h);
};

// Releases SteamVR's reference to an imported buffer (the IPC resource manager's UnrefResource).
using UnrefResourceFn = std::function<void(uint64_t handle)>;

// Releases every part of `t` in the one order used everywhere (SteamVR's reference first, the memory
// last) and leaves it empty. An empty target is left as it is. Without `unref` a handle is forgotten.
void releaseTarget(Gfx& gfx, DmaTarget& t, const UnrefResourceFn& unref);

// True when every field holds its empty value.
bool isEmpty(const DmaTarget& t);

// A target whose overlay may still be reading it, released once `expiresNs` (monotonic) has come.
struct Retired {
  DmaTarget target;
  uint64_t expiresNs = 0;
};

// How long a retired target outlives its retirement.
constexpr uint64_t kRetireGraceNs = 500'000'000;

// A surface's layout changed: moves each target that has memory to the end of `retired` (expiring
// `kRetireGraceNs` after `nowNs`), leaves the ring empty and every `cleared` flag false.
void retireRing(std::array<DmaTarget, 3>& targets, std::array<bool, 3>& cleared,
                std::vector<Retired>& retired, uint64_t nowNs);
// Releases and removes, in list order, every entry whose time has come (`expiresNs` <= `nowNs`).
void releaseExpired(Gfx& gfx, std::vector<Retired>& retired, uint64_t nowNs, const UnrefResourceFn& unref);
// Teardown: releases every entry regardless of time and empties the list.
void releaseAllRetired(Gfx& gfx, std::vector<Retired>& retired, const UnrefResourceFn& unref);

// Starts a frame in `t`: binds its framebuffer, sets the viewport to the whole target and the clear
// colour to transparent black; a target not yet `cleared` since its creation is cleared whole (the
// scissor test disabled first) and marked.
void beginRingTarget(const DmaTarget& t, bool& cleared);
// After rendering into `writeIdx`: it becomes the target to submit and the next one is written.
void advanceRing(int& writeIdx, int& submitIdx);

}  // namespace tzo
