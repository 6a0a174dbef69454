// The notifications applications post on their overlays (IVRNotifications), kept until their owner
// removes them or goes, or their overlay does; `vrsim ctl notifications` lists them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vrsim {

struct Runtime;

// As a runtime's queue of them: an application that posts more than this many is refused.
constexpr size_t kMaxNotificationsPerClient = 32;

struct Notification {
  uint32_t id = 0;
  int owner = 0;  // client id
  uint64_t overlay = 0;
  uint64_t userValue = 0;
  uint32_t type = 0;   // EVRNotificationType
  uint32_t style = 0;  // EVRNotificationStyle
  std::string text;
  int32_t imageWidth = 0, imageHeight = 0;  // 0 x 0 without an image
  uint64_t postedNs = 0;
};

struct Notifications {
  std::vector<Notification> list;  // in the order posted
  uint32_t nextId = 1;
};

// Posts a notification of client `owner` on its overlay; EVRNotificationError's code, and the id
// in `n.id` when accepted.
uint32_t postNotification(Runtime& rt, Notification& n);
// Removes the caller's own notification `id`.
uint32_t removeNotification(Runtime& rt, int owner, uint32_t id);
// Forgets the notifications whose owner or overlay has gone.
void pruneNotifications(Runtime& rt);

}  // namespace vrsim
