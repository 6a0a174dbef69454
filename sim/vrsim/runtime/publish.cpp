/*
 * Copies the runtime's world and each client's queued event count into the state page. A publish
 * builds a fresh PageWorld and writes it only when its bytes differ from `rt.published`, while the
 * counts are written each time. Slots tie clients to places in the page: `rt.slotOwners` and the
 * client's `pageSlot` are set and cleared together.
 */
#include "publish.h"

#include <unistd.h>

#include <cstring>

namespace vrsim {
namespace {

void fillDevice(PageDevice& d, const Motion& m) {
  // The page has room for kPageKeys keys per device. A longer path is not cut short: only the
  // state is set and the other fields stay zero.
  if (m.path.size() > kPageKeys) {
    d.state = PageDeviceAsk;
    return;
  }
  d.state = PageDeviceHere;
  d.loop = m.loop ? 1 : 0;
  d.startS = m.startS;
  d.position = m.position;
  d.ypr = m.ypr;
  d.keyCount = static_cast<uint32_t>(m.path.size());
  for (size_t i = 0; i < m.path.size(); i++) d.keys[i] = m.path[i];
}

PageWorld pageWorldOf(const Runtime& rt) {
  PageWorld w;
  // Every byte is set, padding included, so that two worlds compare with memcmp.
  std::memset(static_cast<void*>(&w), 0, sizeof w);
  w.startNs = rt.startNs;
  w.displayHz = rt.world.displayHz;
  w.dashboard = rt.compositorUp && rt.world.dashboard ? 1 : 0;
  fillDevice(w.devices[0], rt.world.head);
  const Controller* controllers[2] = {&rt.world.left, &rt.world.right};
  for (int i = 0; i < 2; i++) {
    // An absent controller keeps the zeroed entry from the memset.
    if (!controllers[i]->present) continue;
    if (controllers[i]->tracked)
      fillDevice(w.devices[1 + i], controllers[i]->motion);
    else
      w.devices[1 + i].state = PageDeviceUntracked;
  }
  return w;
}

}  // namespace

void openStatePage(Runtime& rt) { rt.page = createStatePage(rt.pageFd); }

void closeStatePage(Runtime& rt) {
  unmapStatePage(rt.page);
  if (rt.pageFd >= 0) close(rt.pageFd);
  rt.page = nullptr;
  rt.pageFd = -1;
  // A page opened later starts without the world, so the next publish must write it even if
  // nothing has changed since.
  rt.worldPublished = false;
}

void publishState(Runtime& rt) {
  publishCamera(rt);
  if (!rt.page) return;
  PageWorld w = pageWorldOf(rt);
  if (!rt.worldPublished || std::memcmp(&w, &rt.published, sizeof w) != 0) {
    writeWorld(*rt.page, w);
    rt.published = w;
    rt.worldPublished = true;
  }
  for (const auto& [id, c] : rt.clients)
    if (c.pageSlot != kNoSlot) setEventsPending(*rt.page, c.pageSlot, static_cast<uint32_t>(c.events.size()));
}

bool assignPageSlot(Runtime& rt, Client& c) {
  if (!rt.page) return false;
  if (c.pageSlot != kNoSlot) return true;
  // The first free slot wins. Client ids start at 1, so 0 can mark a free one.
  for (uint32_t i = 0; i < kPageSlots; i++) {
    if (rt.slotOwners[i] != 0) continue;
    rt.slotOwners[i] = c.id;
    c.pageSlot = i;
    // Events may have been queued before the client asked for a slot, so the count starts at the
    // queue's present length.
    setEventsPending(*rt.page, i, static_cast<uint32_t>(c.events.size()));
    return true;
  }
  return false;
}

void releasePageSlot(Runtime& rt, Client& c) {
  if (c.pageSlot == kNoSlot) return;
  // Cleared before the slot is freed, so its next owner does not start with this client's count.
  if (rt.page) setEventsPending(*rt.page, c.pageSlot, 0);
  rt.slotOwners[c.pageSlot] = 0;
  c.pageSlot = kNoSlot;
}

}  // namespace vrsim
