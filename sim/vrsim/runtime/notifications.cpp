/*
 * Holds posted notifications in one list in the Runtime record, shared by all clients. A post
 * prunes the list first, so the checks that follow count and compare entries whose client and
 * overlay still exist. Removal looks an entry up by id and owner together, so one client cannot
 * remove another's.
 */
#include "notifications.h"

#include <openvr.h>

#include <algorithm>

#include "runtime.h"

namespace vrsim {

// An entry also goes when its overlay exists but belongs to a different client than the poster.
void pruneNotifications(Runtime& rt) {
  auto& list = rt.notifications.list;
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](const Notification& n) {
                              auto o = rt.overlays.find(n.overlay);
                              return !rt.clients.count(n.owner) || o == rt.overlays.end() || o->second.owner != n.owner;
                            }),
             list.end());
}

uint32_t postNotification(Runtime& rt, Notification& n) {
  pruneNotifications(rt);
  auto o = rt.overlays.find(n.overlay);
  if (o == rt.overlays.end() || o->second.owner != n.owner) return vr::VRNotificationError_InvalidOverlayHandle;
  size_t own = 0;
  for (const Notification& m : rt.notifications.list) {
    own += m.owner == n.owner;
    // A system notification is identified by its user value: a second one is not accepted.
    if (n.type == vr::EVRNotificationType_Transient_SystemWithUserValue && m.type == n.type &&
        m.userValue == n.userValue)
      return vr::VRNotificationError_SystemWithUserValueAlreadyExists;
  }
  // Counted after pruning: with 31 live entries the post becomes the 32nd, with 32 it is refused.
  // A repeated system user value is reported before a full queue.
  if (own >= kMaxNotificationsPerClient) return vr::VRNotificationError_NotificationQueueFull;
  // The id is taken only after every check has passed, so a refused post uses none up and leaves
  // `n.id` as it was.
  n.id = rt.notifications.nextId++;
  if (rt.notifications.nextId == 0) rt.notifications.nextId = 1;  // 0 is no notification
  rt.notifications.list.push_back(n);
  return vr::VRNotificationError_OK;
}

uint32_t removeNotification(Runtime& rt, int owner, uint32_t id) {
  auto& list = rt.notifications.list;
  auto it = std::find_if(list.begin(), list.end(), [&](const Notification& n) { return n.id == id && n.owner == owner; });
  if (it == list.end()) return vr::VRNotificationError_InvalidNotificationId;
  list.erase(it);
  return vr::VRNotificationError_OK;
}

}  // namespace vrsim
