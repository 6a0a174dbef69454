// A camera for the capture's tests, in the test's own process: a camera ring attached at a path of
// the V4L2 emulation and a thread publishing frames at a given rate. Pixel (x, y) of frame f holds
// R = (x + f) & 255, G = y & 255, B = 200, so every frame is bright and tells where it came from.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "camera_ring.h"

struct SyntheticCamera {
  std::string path;
  simcam::CameraRing* ring = nullptr;
  int ringFd = -1;
  std::thread thread;
  std::atomic<bool> stop{false};
  std::atomic<bool> stalled{false};
  std::atomic<uint64_t> published{0};
  uint32_t width = 0, height = 0, stride = 0;
  int hz = 100;

  // Attaches a width x height camera at `path` (rows of `stride` bytes, 0: width x 3) that
  // delivers `hz` frames a second; false when the ring cannot be made.
  bool start(const std::string& devicePath, uint32_t w, uint32_t h, int rate = 100, uint32_t rowBytes = 0);
  // Stops publishing and detaches the path.
  void end();
  ~SyntheticCamera() { end(); }

  simcam::RingDevice& device() { return ring->device; }
};

// This process's open descriptors, and its mappings of the camera's shared memory (rings and
// buffers), for leak checks.
int openDescriptorCount();
int mappingCount();
// Polls `pred` every 2 ms for up to `ms`.
bool eventually(int ms, const std::function<bool()>& pred);
