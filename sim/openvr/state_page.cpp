/*
 * Shares one block of memory between vrsim, which writes it, and applications, which only read it.
 * The writer creates the page and publishes whole worlds with writeWorld. A reader checks the page
 * once in mapStatePage; after that each query takes a private copy of the part it needs through
 * readWorld and computes its answer from the copy. Event counts stay outside the sequence, as
 * single atomics.
 */
#include "state_page.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

namespace vrsim {
namespace {

// The mapping's length: the page rounded up to whole memory pages.
size_t mappedBytes() {
  size_t unit = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  // With 4096-byte memory pages, a 5000-byte structure would give 8192.
  return (sizeof(StatePage) + unit - 1) / unit * unit;
}

// A moment's pause while vrsim is in the middle of an update.
inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

}  // namespace

StatePage* createStatePage(int& fd) {
  fd = memfd_create("vrsim-state", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  size_t bytes = mappedBytes();
  void* map = MAP_FAILED;
  // A new memfd is empty, so it needs its full length before it is mapped and before the seals fix
  // that length.
  if (fd >= 0 && ftruncate(fd, static_cast<off_t>(bytes)) == 0)
    map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  // The future-write seal keeps this mapping writable and refuses every other way of writing.
  if (map == MAP_FAILED ||
      fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_FUTURE_WRITE | F_SEAL_SEAL) != 0) {
    // Printed before the cleanup, because munmap and close may change errno.
    std::fprintf(stderr, "vrsim: cannot make the state page (%s); applications ask over the socket\n",
                 std::strerror(errno));
    if (map != MAP_FAILED) munmap(map, bytes);
    if (fd >= 0) close(fd);
    fd = -1;
    return nullptr;
  }
  return new (map) StatePage;
}

// Needs a single writer, as the sequence is loaded and stored in separate steps. From 6 it goes to
// 7 during the copy and to 8 after it.
void writeWorld(StatePage& page, const PageWorld& w) {
  uint64_t words[kWorldWords];
  std::memcpy(words, &w, sizeof words);
  uint32_t s = page.seq.load(std::memory_order_relaxed);
  page.seq.store(s + 1, std::memory_order_relaxed);
  // No word store may become visible before the odd sequence.
  std::atomic_thread_fence(std::memory_order_release);
  // Atomic stores let a reader copy at the same moment without a data race; the sequence check
  // discards a mix of old and new words.
  for (size_t i = 0; i < kWorldWords; i++) page.world[i].store(words[i], std::memory_order_relaxed);
  page.seq.store(s + 2, std::memory_order_release);
}

// An out-of-range slot, such as kNoSlot, is ignored.
void setEventsPending(StatePage& page, uint32_t slot, uint32_t count) {
  if (slot < kPageSlots) page.eventsPending[slot].store(count, std::memory_order_release);
}

void unmapStatePage(const StatePage* page) {
  if (page) munmap(const_cast<StatePage*>(page), mappedBytes());
}

const StatePage* mapStatePage(int fd) {
  struct stat st;
  int seals = fcntl(fd, F_GET_SEALS);
  // The size is checked before the header is read, since touching a mapping beyond the end of its
  // file raises SIGBUS. The shrink seal keeps the result true afterwards.
  if (seals < 0 || (seals & F_SEAL_SHRINK) == 0 || fstat(fd, &st) != 0 ||
      static_cast<size_t>(st.st_size) < mappedBytes())
    return nullptr;
  void* map = mmap(nullptr, mappedBytes(), PROT_READ, MAP_SHARED, fd, 0);
  if (map == MAP_FAILED) return nullptr;
  const StatePage* page = static_cast<const StatePage*>(map);
  if (page->magic != kPageMagic || page->version != kPageVersion || page->size != sizeof(StatePage) ||
      page->slots != kPageSlots) {
    munmap(map, mappedBytes());
    return nullptr;
  }
  return page;
}

bool readWorld(const StatePage& page, PageWorld& out, size_t bytes) {
  // Rounds up to whole words, so 20 bytes become 3, and never goes past the local array.
  size_t n = std::min(kWorldWords, (bytes + 7) / 8);
  uint64_t words[kWorldWords];
  for (int attempt = 0; attempt < kPageReadTries; attempt++) {
    uint32_t before = page.seq.load(std::memory_order_acquire);
    // An odd sequence uses up an attempt too, so a writer stopped halfway cannot hold the reader
    // forever.
    if (before & 1) {
      relax();
      continue;
    }
    for (size_t i = 0; i < n; i++) words[i] = page.world[i].load(std::memory_order_relaxed);
    // The copy's loads complete before the sequence is read again.
    std::atomic_thread_fence(std::memory_order_acquire);
    if (page.seq.load(std::memory_order_relaxed) == before) {
      // `out` changes only on success, and only in its first n words.
      std::memcpy(static_cast<void*>(&out), words, n * 8);
      return true;
    }
  }
  return false;
}

uint32_t eventsPendingFor(const StatePage& page, uint32_t slot) {
  return slot < kPageSlots ? page.eventsPending[slot].load(std::memory_order_acquire) : 0;
}

bool posesFromPage(const StatePage& page, uint64_t nowNs, float predictSeconds, vr::TrackedDevicePose_t* poses,
                   uint32_t count) {
  uint32_t devices = std::min(count, kPageDevices);
  PageWorld w;
  if (!readWorld(page, w, offsetof(PageWorld, devices) + devices * sizeof(PageDevice))) return false;
  // Checked for all devices before any pose is written, so on false the caller's array is
  // untouched. The keyCount limit also keeps the path copy below within `keys`.
  for (uint32_t i = 0; i < devices; i++)
    if (w.devices[i].state == PageDeviceAsk || w.devices[i].keyCount > kPageKeys) return false;
  double at = poseQuerySeconds(w.startNs, nowNs, predictSeconds);
  Motion m;
  for (uint32_t i = 0; i < count; i++) {
    const PageDevice* d = i < devices && w.devices[i].state == PageDeviceHere ? &w.devices[i] : nullptr;
    if (d) {
      m.position = d->position;
      m.ypr = d->ypr;
      m.loop = d->loop != 0;
      m.startS = d->startS;
      m.path.assign(d->keys, d->keys + d->keyCount);
    }
    bool untracked = i < devices && w.devices[i].state == PageDeviceUntracked;
    // Entries beyond the page's devices are filled as well, from a null motion: with a count of
    // 64, indices 3 to 63 take that route.
    poses[i] = untracked ? untrackedPose() : trackedPoseAt(d ? &m : nullptr, at);
  }
  return true;
}

bool dashboardFromPage(const StatePage& page, bool& visible) {
  PageWorld w;
  // Stopping at `devices` copies just the 16 bytes before it.
  if (!readWorld(page, w, offsetof(PageWorld, devices))) return false;
  visible = w.dashboard != 0;
  return true;
}

bool vsyncFromPage(const StatePage& page, uint64_t nowNs, float& secondsSinceVsync, uint64_t& frame) {
  PageWorld w;
  if (!readWorld(page, w, offsetof(PageWorld, devices))) return false;
  // Computed from the start time and refresh rate, so the frame count advances without vrsim
  // writing to the page.
  vsyncAt(runtimeSecondsAt(w.startNs, nowNs), w.displayHz, secondsSinceVsync, frame);
  return true;
}

}  // namespace vrsim
