/*
 * Passes camera frames from one publisher to readers in other processes through a ring of slots in
 * sealed shared memory. The publisher creates the ring and its descriptor, readers map that
 * descriptor read-only, wait for a frame number above the last they saw and copy that frame out.
 * Each slot has a sequence number that is odd during writing and changes with every frame, so a
 * reader can detect an overwritten copy without a lock. Only one thread may publish, because frame
 * numbers and sequences are advanced by separate loads and stores.
 */
#include "camera_ring.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace simcam {
namespace {

// Rounds up to a multiple of unit, which must not be 0: for 13 and 8, 20 / 8 * 8 gives 16.
size_t roundUp(size_t n, size_t unit) { return (n + unit - 1) / unit * unit; }

size_t pageSize() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }

// The pixels of slot i as 64-bit words: copied with relaxed atomic loads and stores, so a reader
// racing the publisher reads a torn frame (which the sequence lock then discards), never undefined
// behaviour.
std::atomic<uint64_t>* words(const CameraRing& ring, uint32_t i) {
  auto* base = reinterpret_cast<const char*>(&ring) + ring.dataOffset + i * ring.slotBytes;
  return reinterpret_cast<std::atomic<uint64_t>*>(const_cast<char*>(base));
}

// The operations used are the shared ones, without the private flag, so that a wake reaches
// waiters in other processes.
long futex(const std::atomic<uint32_t>* word, int op, uint32_t value, const timespec* timeout) {
  return syscall(SYS_futex, reinterpret_cast<const uint32_t*>(word), op, value, timeout, nullptr, 0);
}

// The monotonic clock keeps deadlines right when the wall clock is set.
uint64_t nowNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

}  // namespace

const char* mmapStepName(uint32_t step) {
  switch (step) {
    case StepReqbufs:
      return "REQBUFS";
    case StepQuerybuf:
      return "QUERYBUF";
    case StepMmap:
      return "mmap";
    case StepQbuf:
      return "QBUF";
    case StepStreamon:
      return "STREAMON";
    default:
      return "none";
  }
}

uint32_t mmapStepNamed(const char* name) {
  // Relies on the steps having consecutive values. Case is ignored, and an unknown name gives
  // StepNone.
  for (uint32_t s = StepReqbufs; s <= StepStreamon; s++)
    if (strcasecmp(name, mmapStepName(s)) == 0) return s;
  return StepNone;
}

CameraRing* createCameraRing(size_t slotBytes, int& fd) {
  // Whole 8-byte words per slot leave room for the padded last word of a frame and keep every slot
  // aligned for the atomics.
  slotBytes = roundUp(slotBytes, 8);
  size_t dataOffset = roundUp(sizeof(CameraRing), pageSize());
  size_t total = roundUp(dataOffset + kRingSlots * slotBytes, pageSize());
  fd = memfd_create("vrsim-camera", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  void* map = MAP_FAILED;
  if (fd >= 0 && ftruncate(fd, static_cast<off_t>(total)) == 0)
    map = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  // The future-write seal keeps this mapping writable and refuses every other way of writing.
  if (map == MAP_FAILED ||
      fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_FUTURE_WRITE | F_SEAL_SEAL) != 0) {
    // munmap and close may overwrite errno, so the cause is saved and put back for the caller.
    int e = errno;
    if (map != MAP_FAILED) munmap(map, total);
    if (fd >= 0) close(fd);
    fd = -1;
    errno = e;
    return nullptr;
  }
  CameraRing* ring = new (map) CameraRing;
  ring->slotBytes = slotBytes;
  ring->dataOffset = dataOffset;
  ring->totalBytes = total;
  return ring;
}

void destroyCameraRing(CameraRing* ring) {
  // Removes only the mapping; the descriptor from createCameraRing stays the caller's to close.
  if (ring) munmap(ring, ring->totalBytes);
}

bool publishFrame(CameraRing& ring, const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t stride,
                  uint64_t exposureNs) {
  uint64_t bytes = uint64_t(stride) * height;
  if (bytes > ring.slotBytes) return false;
  // Numbering starts from latest + 1, and the remainder picks the slot, so a frame survives until
  // kRingSlots further frames have been published.
  uint64_t frame = ring.latest.load(std::memory_order_relaxed) + 1;
  uint32_t i = static_cast<uint32_t>(frame % kRingSlots);
  RingSlot& s = ring.slot[i];
  uint32_t seq = s.seq.load(std::memory_order_relaxed);
  // Odd marks the slot as being written: a sequence of 4 becomes 5 here and 6 once the frame is
  // complete.
  s.seq.store(seq + 1, std::memory_order_relaxed);
  // No store of the frame may become visible before the odd sequence.
  std::atomic_thread_fence(std::memory_order_release);
  std::atomic<uint64_t>* w = words(ring, i);
  size_t whole = bytes / 8;
  for (size_t k = 0; k < whole; k++) {
    uint64_t v;
    std::memcpy(&v, pixels + k * 8, 8);
    w[k].store(v, std::memory_order_relaxed);
  }
  // The last 1 to 7 bytes go into a zero-filled word, so nothing is read beyond the end of pixels.
  if (bytes % 8) {
    uint64_t v = 0;
    std::memcpy(&v, pixels + whole * 8, bytes % 8);
    w[whole].store(v, std::memory_order_relaxed);
  }
  s.width.store(width, std::memory_order_relaxed);
  s.height.store(height, std::memory_order_relaxed);
  s.stride.store(stride, std::memory_order_relaxed);
  s.bytes.store(bytes, std::memory_order_relaxed);
  s.exposureNs.store(exposureNs, std::memory_order_relaxed);
  s.frame.store(frame, std::memory_order_relaxed);
  // Release order makes the whole frame visible before the even sequence, and latest follows, so a
  // reader who sees the new number finds a finished slot.
  s.seq.store(seq + 2, std::memory_order_release);
  ring.latest.store(frame, std::memory_order_release);
  ring.wake.fetch_add(1, std::memory_order_release);
  futex(&ring.wake, FUTEX_WAKE, INT32_MAX, nullptr);
  return true;
}

const CameraRing* mapCameraRing(int fd) {
  struct stat st;
  // Without the shrink seal the file could be cut short later, and touching the lost pages would
  // kill the reader with SIGBUS.
  int seals = fcntl(fd, F_GET_SEALS);
  if (seals < 0 || (seals & F_SEAL_SHRINK) == 0 || fstat(fd, &st) != 0 ||
      static_cast<size_t>(st.st_size) < sizeof(CameraRing))
    return nullptr;
  size_t size = static_cast<size_t>(st.st_size);
  void* map = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  if (map == MAP_FAILED) return nullptr;
  const CameraRing* ring = static_cast<const CameraRing*>(map);
  // The header must agree with the file's real size. The slot check divides the space instead of
  // multiplying slotBytes, which could overflow with a huge value.
  if (ring->magic != kRingMagic || ring->version != kRingVersion || ring->slots != kRingSlots ||
      ring->totalBytes != size || ring->slotBytes % 8 != 0 || ring->dataOffset % 8 != 0 ||
      ring->dataOffset < sizeof(CameraRing) || ring->dataOffset > size ||
      (size - ring->dataOffset) / kRingSlots < ring->slotBytes) {
    munmap(map, size);
    return nullptr;
  }
  return ring;
}

void unmapCameraRing(const CameraRing* ring) {
  if (ring) munmap(const_cast<CameraRing*>(ring), ring->totalBytes);
}

bool readFrame(const CameraRing& ring, uint64_t frame, RingFrame& out, uint8_t* dst, size_t capacity) {
  if (frame == 0) return false;
  uint32_t i = static_cast<uint32_t>(frame % kRingSlots);
  const RingSlot& s = ring.slot[i];
  uint32_t before = s.seq.load(std::memory_order_acquire);
  // An odd sequence means writing is under way; another frame number means that the slot has been
  // reused or not yet filled with this frame.
  if ((before & 1) || s.frame.load(std::memory_order_relaxed) != frame) return false;
  uint64_t bytes = s.bytes.load(std::memory_order_relaxed);
  if (bytes > ring.slotBytes || bytes > capacity) return false;
  out.frame = frame;
  out.exposureNs = s.exposureNs.load(std::memory_order_relaxed);
  out.width = s.width.load(std::memory_order_relaxed);
  out.height = s.height.load(std::memory_order_relaxed);
  out.stride = s.stride.load(std::memory_order_relaxed);
  out.bytes = bytes;
  const std::atomic<uint64_t>* w = words(ring, i);
  size_t whole = bytes / 8;
  for (size_t k = 0; k < whole; k++) {
    uint64_t v = w[k].load(std::memory_order_relaxed);
    std::memcpy(dst + k * 8, &v, 8);
  }
  if (bytes % 8) {
    uint64_t v = w[whole].load(std::memory_order_relaxed);
    std::memcpy(dst + whole * 8, &v, bytes % 8);
  }
  // The copy's loads complete before the sequence is read again.
  std::atomic_thread_fence(std::memory_order_acquire);
  // An unchanged sequence proves that no write overlapped the copy. On false, out and dst may hold
  // partial data and must not be used.
  return s.seq.load(std::memory_order_relaxed) == before && uint64_t(out.stride) * out.height == bytes;
}

bool waitForFrame(const CameraRing& ring, uint64_t after, int timeoutMs) {
  // A zero or negative timeout leaves one check of latest and no waiting.
  uint64_t deadline = nowNs() + uint64_t(timeoutMs > 0 ? timeoutMs : 0) * 1000000ull;
  for (;;) {
    // wake is read before latest. A frame published in between changes wake, so the futex call
    // returns at once instead of missing it.
    uint32_t wake = ring.wake.load(std::memory_order_acquire);
    if (ring.latest.load(std::memory_order_acquire) > after) return true;
    uint64_t now = nowNs();
    if (now >= deadline) return false;
    // Short naps: a publisher in another process that died mid-frame wakes nobody.
    uint64_t nap = std::min<uint64_t>(deadline - now, 5000000ull);
    timespec ts{0, static_cast<long>(nap)};
    // The result is not needed: after a wake, a timeout, a signal or a changed value, the loop
    // checks again. A 12 ms timeout thus sleeps in naps of about 5, 5 and 2 ms.
    futex(&ring.wake, FUTEX_WAIT, wake, &ts);
  }
}

}  // namespace simcam
