// IVRApplications and IVRNotifications: the running applications with their keys, and the
// notifications they post.
#include <cstdio>
#include <fstream>

#include "answers.h"

namespace vrsim {
namespace {

// The key a runtime gives a process that has not identified itself: "system.generated." and its
// program's name.
std::string generatedKey(pid_t pid) {
  // The kernel's short name for the process; if it cannot be read or is empty, the pid stands in,
  // as in "system.generated.pid1234".
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  std::string key = "system.generated.";
  for (char ch : name)
    if (static_cast<unsigned char>(ch) > 0x20 && ch != 0x7f && key.size() < vr::k_unMaxApplicationKeyLength - 1) key += ch;
  return name.empty() ? key + "pid" + std::to_string(pid) : key;
}

// Generated on first use and then kept, so the key stays the same even if the process later
// changes its name.
const std::string& keyOf(Client& c) {
  if (c.appKey.empty()) c.appKey = generatedKey(c.pid);
  return c.appKey;
}

}  // namespace

bool answerApplications(RequestContext& s, const ApplicationsRequest&, ApplicationsReply& a) {
  // Connections that have not said hello, such as control commands, are not applications and are
  // left out.
  for (auto& [id, c] : s.rt.clients)
    if (c.hello) a.apps.push_back({static_cast<uint32_t>(c.pid), keyOf(c)});
  return true;
}

bool answerIdentifyApplication(RequestContext& s, const IdentifyApplicationRequest& q, IdentifyApplicationReply& a) {
  // A pid of 0 means the caller itself.
  pid_t pid = q.pid == 0 ? s.c.pid : static_cast<pid_t>(q.pid);
  Client* target = nullptr;
  for (auto& [id, c] : s.rt.clients)
    if (c.hello && c.pid == pid) target = &c;
  if (q.key.empty()) {
    a.error = vr::VRApplicationError_InvalidParameter;
  } else if (!target) {
    a.error = vr::VRApplicationError_UnknownApplication;
  } else {
    a.error = vr::VRApplicationError_None;
    // keyOf fills in missing keys on the way, so a generated key counts as taken as well. Other
    // connections of the same process are skipped, since they cannot conflict with it.
    for (auto& [id, c] : s.rt.clients)
      if (c.hello && &c != target && c.pid != pid && keyOf(c) == q.key) a.error = vr::VRApplicationError_AppKeyAlreadyExists;
    if (a.error == vr::VRApplicationError_None) target->appKey = q.key;
  }
  return true;
}

bool answerNotificationCreate(RequestContext& s, const NotificationCreateRequest& q, NotificationCreateReply& a) {
  Notification n;
  n.owner = s.c.id;
  n.overlay = q.overlay;
  n.userValue = q.userValue;
  n.type = q.type;
  n.style = q.style;
  n.text = q.text;
  // Both sides must lie within 1 to 16384; otherwise both are stored as 0 and the notification is
  // still posted, without an image size.
  bool image = q.imageWidth > 0 && q.imageHeight > 0 && q.imageWidth <= 16384 && q.imageHeight <= 16384;
  n.imageWidth = image ? q.imageWidth : 0;
  n.imageHeight = image ? q.imageHeight : 0;
  n.postedNs = s.nowNs;
  a.error = postNotification(s.rt, n);
  a.id = a.error == vr::VRNotificationError_OK ? n.id : 0;
  return true;
}

bool answerNotificationRemove(RequestContext& s, const NotificationRemoveRequest& q, NotificationRemoveReply& a) {
  // The caller's client id goes along, the same value that answerNotificationCreate stores as the
  // owner.
  a.error = removeNotification(s.rt, s.c.id, q.id);
  return true;
}

}  // namespace vrsim
