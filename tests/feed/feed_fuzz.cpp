// What the capture reads from outside: frames of any geometry through `process` (odd input byte 0),
// and a camera ring as a hostile publisher could make it, mapped and read as the emulation does
// (even byte 0).
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "camera_ring.h"
#include "room/feed.h"

using namespace tzo::vitrd;

namespace {

void processFrame(const uint8_t* data, size_t size) {
  FeedCapture c;
  c.width = 1 + data[1] % 70;
  c.height = 1 + data[2] % 50;
  c.stride = c.width * 3 + data[3] % 9;
  c.keep = data[4] % 9;  // 0 too: at least 1
  if (c.process(data + 8, size - 8, 1)) {
    FeedFrame f;
    c.take(f);
    if (f.pixels.size() != size_t(f.width) * size_t(f.height) * 4) __builtin_trap();
  }
}

void readRing(const uint8_t* data, size_t size) {
  int fd = memfd_create("fuzz-camera", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return;
  size_t pages = (size + 4095) / 4096 * 4096;
  if (ftruncate(fd, off_t(pages)) == 0 && write(fd, data, size) == ssize_t(size) &&
      fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW) == 0) {
    if (const simcam::CameraRing* ring = simcam::mapCameraRing(fd)) {
      std::vector<uint8_t> frame(4096);
      uint64_t latest = ring->latest.load();
      for (uint64_t k = 0, f = latest > 4 ? latest - 4 : 0; k < 6; k++, f++) {
        simcam::RingFrame meta;
        simcam::readFrame(*ring, f, meta, frame.data(), frame.size());
      }
      simcam::waitForFrame(*ring, latest, 0);
      simcam::unmapCameraRing(ring);
    }
  }
  close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  if (data[0] & 1) {
    processFrame(data, size);
  } else {
    readRing(data, size);
  }
  return 0;
}
