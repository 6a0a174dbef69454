// The state page: the part of vrsim's world that applications query all the time (tracked poses,
// the dashboard, the display's timing, whether events wait), published by vrsim in shared memory so
// that the client library answers those calls without a round trip, as the real runtime's client
// does. vrsim makes the page in a sealed memfd and hands it to each application after its hello;
// the application maps it read-only. The world is written under a sequence lock: vrsim makes the
// sequence odd, writes, and makes it even again; a reader copies and keeps the copy only when it saw
// the same even sequence before and after. Each application also has a slot holding the number of
// events queued for it (one word, no lock needed).
#pragma once

#include <openvr.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "tracking.h"

namespace vrsim {

constexpr uint32_t kPageMagic = 0x50535256;  // "VRSP"
constexpr uint32_t kPageVersion = 1;
// The tracked devices vrsim has: the headset (0) and the two controllers (1, 2).
constexpr uint32_t kPageDevices = 3;
// Path keys a device carries in the page; a longer animated path is answered over the socket.
constexpr uint32_t kPageKeys = 32;
// One per application vrsim can serve at once.
constexpr uint32_t kPageSlots = 256;
constexpr uint32_t kNoSlot = 0xffffffffu;
// A reader gives up after this many torn or in-progress copies (vrsim is stuck in an update) and
// the call goes over the socket instead, which waits for vrsim properly.
constexpr int kPageReadTries = 128;

enum PageDeviceState : uint32_t {
  PageDeviceAbsent = 0,  // not there: an invalid pose
  PageDeviceHere = 1,    // its motion is in the page
  PageDeviceAsk = 2,     // there, but its path is too long for the page: ask vrsim
  PageDeviceUntracked = 3,  // connected, but its pose is not valid
};

// A device's motion as the page holds it (Motion without the vector).
struct PageDevice {
  uint32_t state = PageDeviceAbsent;
  uint32_t loop = 1;
  uint32_t keyCount = 0;
  uint32_t reserved = 0;
  double startS = 0;
  tzo::v3 position;
  tzo::v3 ypr;
  PathKey keys[kPageKeys];
};

// Everything under the sequence lock.
struct PageWorld {
  uint64_t startNs = 0;  // CLOCK_MONOTONIC at which runtime second 0 lies
  float displayHz = 90;
  uint32_t dashboard = 0;  // the dashboard shows (and the compositor runs)
  PageDevice devices[kPageDevices];
};

static_assert(std::is_trivially_copyable_v<PageWorld> && sizeof(PageWorld) % 8 == 0 &&
                  sizeof(PathKey) == 32 && sizeof(PageDevice) % 8 == 0,
              "the page's world is copied as 64-bit words");
static_assert(std::atomic<uint64_t>::is_always_lock_free && std::atomic<uint32_t>::is_always_lock_free,
              "the page is shared between processes");

constexpr size_t kWorldWords = sizeof(PageWorld) / 8;

// The page as both sides map it. The header is written once, before the page is handed out.
struct StatePage {
  uint32_t magic = kPageMagic;
  uint32_t version = kPageVersion;
  uint32_t size = sizeof(StatePage);
  uint32_t slots = kPageSlots;
  alignas(64) std::atomic<uint32_t> seq{0};
  std::atomic<uint64_t> world[kWorldWords] = {};
  alignas(64) std::atomic<uint32_t> eventsPending[kPageSlots] = {};
};

// vrsim's side. Makes the page in a memfd sealed against resizing and against any later writable
// mapping: vrsim keeps the only one, and `fd` (close-on-exec) can only be mapped read-only. Null
// (with `fd` -1 and one line on standard error) when the system refuses.
StatePage* createStatePage(int& fd);
// Publishes `w` (vrsim's loop is the only writer).
void writeWorld(StatePage& page, const PageWorld& w);
void setEventsPending(StatePage& page, uint32_t slot, uint32_t count);
void unmapStatePage(const StatePage* page);

// The application's side. Maps a page received from vrsim read-only; null when the descriptor is
// not a page of this version, could shrink (a read would then fault) or cannot be mapped. The
// caller keeps ownership of `fd`.
const StatePage* mapStatePage(int fd);
// Copies the first `bytes` of the world (rounded up to whole words) into `out` under the sequence
// lock; false when no consistent copy came within kPageReadTries.
bool readWorld(const StatePage& page, PageWorld& out, size_t bytes = sizeof(PageWorld));
uint32_t eventsPendingFor(const StatePage& page, uint32_t slot);

// The answers vrsim would give at `nowNs` (CLOCK_MONOTONIC), from the page. False when the page
// cannot answer (a torn read that would not settle, a path too long for the page): the call then
// goes to vrsim.
bool posesFromPage(const StatePage& page, uint64_t nowNs, float predictSeconds, vr::TrackedDevicePose_t* poses,
                   uint32_t count);
bool dashboardFromPage(const StatePage& page, bool& visible);
bool vsyncFromPage(const StatePage& page, uint64_t nowNs, float& secondsSinceVsync, uint64_t& frame);

}  // namespace vrsim
