// What the e2e tests' small OpenVR client shares: initialising as an overlay application and
// memfd buffers that stand in for a target without the GPU.
#pragma once

#include <openvr.h>

#include <chrono>
#include <cstdint>
#include <string>

struct VrClient {
  vr::IVRSystem* system = nullptr;
  vr::IVROverlay* overlay = nullptr;
  vr::IVRIPCResourceManagerClient* resources = nullptr;
  vr::IVRInput* input = nullptr;
  vr::IVRRenderModels* models = nullptr;
};

// VR_Init as an overlay application and the five interfaces; the init error.
vr::EVRInitError initOverlayApp(VrClient& c);

// A sealed memfd of w x h RGBA pixels, every pixel `rgba`; -1 on failure.
int makeMemfdImage(int w, int h, uint32_t rgba);

// The attribute record the daemons fill for a linear "AB24" buffer.
vr::DmabufAttributes_t dmabufAttributes(int fd, int w, int h, uint32_t stride, uint32_t offset = 0);

// Milliseconds spent in f().
template <typename F>
double millisOf(F f) {
  auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}
