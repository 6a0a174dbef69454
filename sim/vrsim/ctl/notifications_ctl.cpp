/*
 * Prunes the runtime's notifications, then writes those left as one JSON object. Each entry refers
 * to its application and overlay by id, and these are looked up while writing because either may
 * be gone.
 */
#include "notifications_ctl.h"

#include <openvr.h>

#include "ctl_text.h"
#include "json.h"

namespace vrsim {
namespace {

const char* typeName(uint32_t type) {
  switch (type) {
    case vr::EVRNotificationType_Transient: return "transient";
    case vr::EVRNotificationType_Persistent: return "persistent";
    case vr::EVRNotificationType_Transient_SystemWithUserValue: return "system";
  }
  return "unknown";
}

}  // namespace

CtlReply listNotifications(Runtime& rt) {
  using namespace ctl;
  // Has to come before the loop, since it may change the list being walked.
  pruneNotifications(rt);
  std::string j = "{\"notifications\": [";
  bool first = true;
  for (const Notification& n : rt.notifications.list) {
    auto c = rt.clients.find(n.owner);
    auto o = rt.overlays.find(n.overlay);
    j.append(first ? "" : ", ").append("{\"id\": ").append(std::to_string(n.id));
    // An owner that is not found is given as pid 0, and an overlay that is not found as an empty
    // key.
    j.append(", \"pid\": ").append(std::to_string(c != rt.clients.end() ? c->second.pid : 0));
    j.append(", \"overlay\": ").append(jsonEscape(o != rt.overlays.end() ? o->second.key : ""));
    j.append(", \"userValue\": ").append(std::to_string(n.userValue));
    j.append(", \"type\": \"").append(typeName(n.type)).append("\", \"style\": ").append(std::to_string(n.style));
    j.append(", \"text\": ").append(jsonEscape(n.text)).append(", \"image\": ");
    // A width of 0 stands for no image, written as null in place of the [width, height] pair.
    if (n.imageWidth > 0)
      j.append("[").append(std::to_string(n.imageWidth)).append(", ").append(std::to_string(n.imageHeight)).append("]");
    else
      j.append("null");
    j += "}";
    first = false;
  }
  return done(j + "]}");
}

}  // namespace vrsim
