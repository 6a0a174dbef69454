/*
 * Publishes generated frames into a shared ring from a background thread, paced by the monotonic
 * clock. start() creates the ring, describes its geometry, attaches it and only then launches the
 * thread; end() undoes this in reverse. The two sides share atomics for stopping, stalling and
 * counting. The free functions count descriptors and mappings through /proc and poll a condition
 * until a deadline.
 */
#include "synthetic_camera.h"

#include <dirent.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "pose.h"
#include "sim_camera.h"

using namespace tzo;

bool SyntheticCamera::start(const std::string& devicePath, uint32_t w, uint32_t h, int rate,
                            uint32_t rowBytes) {
  path = devicePath;
  width = w;
  height = h;
  stride = rowBytes ? rowBytes : w * 3;
  hz = rate;
  ring = simcam::createCameraRing(size_t(stride) * h, ringFd);
  if (!ring) return false;
  ring->device.width = w;
  ring->device.height = h;
  ring->device.stride = stride;
  // On failure the ring and its descriptor stay with the object until end(), which the destructor
  // also calls.
  if (!simcam::attachLocalCamera(path, ringFd)) return false;
  thread = std::thread([this] {
    std::vector<uint8_t> frame(size_t(stride) * height);
    uint64_t period = 1000000000ull / uint64_t(hz);
    uint64_t next = monoNowNs();
    for (uint64_t f = 1; !stop.load(); f++) {
      for (uint32_t y = 0; y < height; y++)
        for (uint32_t x = 0; x < width; x++) {
          uint8_t* p = &frame[size_t(y) * stride + size_t(x) * 3];
          p[0] = uint8_t(x + f);
          p[1] = uint8_t(y);
          p[2] = 200;
        }
      // Advancing the deadline by whole periods keeps drawing time from adding up: at 100 Hz the
      // deadlines stay 10 ms apart. A late frame skips the sleep.
      next += period;
      uint64_t now = monoNowNs();
      if (next > now) {
        timespec ts{0, long(next - now)};
        nanosleep(&ts, nullptr);
      }
      // The frame number keeps counting during a stall, so red jumps ahead afterwards.
      if (stalled.load()) continue;
      simcam::publishFrame(*ring, frame.data(), width, height, stride, monoNowNs());
      published.fetch_add(1);
    }
  });
  return true;
}

void SyntheticCamera::end() {
  stop = true;
  // The thread writes into the ring, so it must have finished before the ring is destroyed.
  if (thread.joinable()) thread.join();
  if (!path.empty()) simcam::detachLocalCamera(path);
  path.clear();
  // The publisher's own mapping: the emulation's read-only one is its own.
  simcam::destroyCameraRing(ring);
  ring = nullptr;
  if (ringFd >= 0) close(ringFd);
  ringFd = -1;
}

// Includes ".", ".." and the descriptor opendir itself holds, so only differences between two
// calls mean anything.
int openDescriptorCount() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d)) n++;
    closedir(d);
  }
  return n;
}

int mappingCount() {
  int n = 0;
  if (std::FILE* f = std::fopen("/proc/self/maps", "r")) {
    char line[4096];
    while (std::fgets(line, sizeof line, f)) n += std::strstr(line, "memfd:vrsim-camera") != nullptr;
    std::fclose(f);
  }
  return n;
}

bool eventually(int ms, const std::function<bool()>& pred) {
  for (auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
       std::chrono::steady_clock::now() < end;) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // One last try after the deadline, so even 0 ms tests the condition once.
  return pred();
}
