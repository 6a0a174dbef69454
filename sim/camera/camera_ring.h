// The frames of the simulated passthrough camera as their publisher (vrsim, or a test's synthetic
// source) hands them to the V4L2 emulation: a sealed memfd that the publisher maps read-write and
// every reader maps read-only. It holds what the device reports (present, format, size, stride and
// the faults a driver can show) and the last few frames, each under a sequence lock, so a reader
// never keeps a frame the publisher was overwriting. A frame appears only once it is due (its
// exposure plus the camera's latency): readers take what is there.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace simcam {

constexpr uint32_t kRingMagic = 0x4d414356;  // "VCAM"
constexpr uint32_t kRingVersion = 1;
constexpr uint32_t kRingSlots = 4;
// The largest frame a ring is made for by default (8192 bytes a line, 2048 lines).
constexpr size_t kDefaultSlotBytes = 16u << 20;

// V4L2 fourcc of packed RGB24, what the camera delivers unless told otherwise.
constexpr uint32_t kFourccRgb24 = 0x33424752;  // 'R','G','B','3'

// The memory-mapped streaming step the device refuses (`vrsim ctl camera --no-mmap STEP`).
enum MmapStep : uint32_t {
  StepNone = 0,
  StepReqbufs = 1,
  StepQuerybuf = 2,
  StepMmap = 3,
  StepQbuf = 4,
  StepStreamon = 5,
};
const char* mmapStepName(uint32_t step);
// "REQBUFS", "QUERYBUF", "mmap", "QBUF", "STREAMON" (any case); StepNone for anything else.
uint32_t mmapStepNamed(const char* name);

// What the device reports and how it misbehaves, read by the emulation at each call.
struct RingDevice {
  std::atomic<uint32_t> present{1};
  std::atomic<uint32_t> fourcc{kFourccRgb24};
  std::atomic<uint32_t> width{1280};
  std::atomic<uint32_t> height{960};
  std::atomic<uint32_t> stride{1280 * 3};  // bytes per line as reported (0: the driver reports 0)
  std::atomic<uint32_t> noMmapStep{StepNone};
  std::atomic<uint32_t> eof{0};  // read() reports end of file, DQBUF fails with EPIPE
};

struct RingSlot {
  std::atomic<uint32_t> seq{0};  // odd while the publisher writes the slot
  std::atomic<uint32_t> width{0};
  std::atomic<uint32_t> height{0};
  std::atomic<uint32_t> stride{0};
  std::atomic<uint64_t> frame{0};  // frame number, from 1; 0 = empty
  std::atomic<uint64_t> exposureNs{0};
  std::atomic<uint64_t> bytes{0};
};

struct CameraRing {
  uint32_t magic = kRingMagic;
  uint32_t version = kRingVersion;
  uint32_t slots = kRingSlots;
  uint32_t reserved = 0;
  uint64_t slotBytes = 0;   // capacity of each slot's pixels, a multiple of 8
  uint64_t dataOffset = 0;  // where slot 0's pixels start, from the ring's start
  uint64_t totalBytes = 0;  // the mapping's length
  RingDevice device;
  alignas(64) std::atomic<uint32_t> wake{0};  // bumped (and woken) at every frame
  std::atomic<uint64_t> latest{0};            // number of the newest frame published
  RingSlot slot[kRingSlots];
};

static_assert(std::atomic<uint64_t>::is_always_lock_free && std::atomic<uint32_t>::is_always_lock_free,
              "the ring is shared between processes");

// The publisher's side. Makes a ring for frames up to `slotBytes` in a memfd sealed against
// resizing and any other writable mapping; `fd` (close-on-exec) maps read-only only. Null (fd -1)
// with errno when the system refuses.
CameraRing* createCameraRing(size_t slotBytes, int& fd);
void destroyCameraRing(CameraRing* ring);
// Publishes one RGB24 frame (rows of `stride` bytes); false when it does not fit a slot.
bool publishFrame(CameraRing& ring, const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t stride,
                  uint64_t exposureNs);

// A reader's side. Maps a ring received from the publisher read-only; null unless it is a sealed
// ring of this version. The caller keeps `fd`.
const CameraRing* mapCameraRing(int fd);
void unmapCameraRing(const CameraRing* ring);

// What the ring says of one frame.
struct RingFrame {
  uint64_t frame = 0;
  uint64_t exposureNs = 0;
  uint32_t width = 0, height = 0, stride = 0;
  uint64_t bytes = 0;  // stride x height
};
// Copies frame number `frame` into `dst` (room for `capacity` bytes) when the ring still holds it
// whole; false when it was overwritten (or is being written) meanwhile, or does not fit.
bool readFrame(const CameraRing& ring, uint64_t frame, RingFrame& out, uint8_t* dst, size_t capacity);
// Waits up to `timeoutMs` for a frame newer than `after`; true when there is one.
bool waitForFrame(const CameraRing& ring, uint64_t after, int timeoutMs);

}  // namespace simcam
