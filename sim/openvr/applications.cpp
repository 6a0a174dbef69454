// IVRApplications (the running applications and their keys, asked of vrsim at each call) and
// IVRNotifications (posted to and removed from vrsim's list).
#include <algorithm>
#include <cstring>

#include "client.h"
#include "interface_bases.h"
#include "service_names.h"

namespace vrsim {
namespace {

constexpr size_t kMaxKey = 127;  // k_unMaxApplicationKeyLength, its terminator included

// The key into the caller's buffer: BufferTooSmall (and the empty string) when it does not fit.
vr::EVRApplicationError copyKey(const std::string& key, char* out, uint32_t size) {
  // With no room even for a terminator, the buffer is left untouched.
  if (!out || size == 0) return vr::VRApplicationError_BufferTooSmall;
  // The terminator counts: a key of 5 characters needs a size of 6.
  if (key.size() + 1 > size) {
    out[0] = '\0';
    return vr::VRApplicationError_BufferTooSmall;
  }
  std::memcpy(out, key.c_str(), key.size() + 1);
  return vr::VRApplicationError_None;
}

// False means vrsim did not answer, and apps is then left as it was; true with an empty list means
// nothing is running.
bool running(std::vector<AppEntry>& apps) {
  ApplicationsReply a;
  if (!ask(ApplicationsRequest{}, a)) return false;
  apps = std::move(a.apps);
  return true;
}

// Used on the failure paths, so a caller that ignores the error reads an empty string and not what
// the buffer held before.
void clearKey(char* out, uint32_t size) {
  if (out && size > 0) out[0] = '\0';
}

// Holds no state: each query fetches the list again, so two calls in a row can see different
// applications.
struct Applications : IVRApplicationsBase {
  // Installed here means running under that key. It is also false when vrsim does not answer, as
  // process id 0 covers both cases.
  bool IsApplicationInstalled(const char* key) override { return GetApplicationProcessId(key) != 0; }

  uint32_t GetApplicationCount() override {
    std::vector<AppEntry> apps;
    return running(apps) ? static_cast<uint32_t>(apps.size()) : 0;
  }

  vr::EVRApplicationError GetApplicationKeyByIndex(uint32_t index, char* out, uint32_t size) override {
    std::vector<AppEntry> apps;
    if (!running(apps)) {
      clearKey(out, size);
      return vr::VRApplicationError_IPCFailed;
    }
    // Checked against the list fetched just now, because an application may have left since the
    // caller asked for the count.
    if (index >= apps.size()) {
      clearKey(out, size);
      return vr::VRApplicationError_InvalidIndex;
    }
    return copyKey(apps[index].key, out, size);
  }

  vr::EVRApplicationError GetApplicationKeyByProcessId(uint32_t pid, char* out, uint32_t size) override {
    std::vector<AppEntry> apps;
    if (!running(apps)) {
      clearKey(out, size);
      return vr::VRApplicationError_IPCFailed;
    }
    // The first entry with this process id wins if several share it.
    for (const AppEntry& e : apps)
      if (e.pid == pid) return copyKey(e.key, out, size);
    clearKey(out, size);
    return vr::VRApplicationError_NoApplication;
  }

  vr::EVRApplicationError IdentifyApplication(uint32_t pid, const char* key) override {
    // Refused before vrsim is asked: a null or empty key, or one over 127 characters.
    if (!key || !*key || std::strlen(key) > kMaxKey) return vr::VRApplicationError_InvalidParameter;
    IdentifyApplicationReply a;
    if (!ask(IdentifyApplicationRequest{pid, key}, a)) return vr::VRApplicationError_IPCFailed;
    // Two kinds of failure meet here: IPCFailed when no answer came, otherwise the code vrsim
    // itself returned.
    return static_cast<vr::EVRApplicationError>(a.error);
  }

  uint32_t GetApplicationProcessId(const char* key) override {
    std::vector<AppEntry> apps;
    // The null test comes first, since comparing a std::string with a null pointer below would be
    // undefined.
    if (!key || !running(apps)) return 0;
    for (const AppEntry& e : apps)
      if (e.key == key) return e.pid;
    return 0;
  }

  const char* GetApplicationsErrorNameFromEnum(vr::EVRApplicationError error) override {
    return applicationErrorName(static_cast<uint32_t>(error));
  }

  // vrsim runs no scene application (it refuses them at VR_Init).
  vr::EVRSceneApplicationState GetSceneApplicationState() override { return vr::EVRSceneApplicationState_None; }
  uint32_t GetCurrentSceneProcessId() override { return 0; }
};

struct Notifications : IVRNotificationsBase {
  vr::EVRNotificationError CreateNotification(vr::VROverlayHandle_t overlay, uint64_t userValue,
                                              vr::EVRNotificationType type, const char* text,
                                              vr::EVRNotificationStyle style, const vr::NotificationBitmap_t* image,
                                              vr::VRNotificationId* id) override {
    // Zeroed before the request, so the caller holds no stale id when vrsim cannot be reached.
    if (id) *id = 0;
    // The text is cut to what the runtime keeps (k_unNotificationTextMaxSize with its terminator).
    std::string words = text ? std::string(text, strnlen(text, vr::k_unNotificationTextMaxSize - 1)) : "";
    // An image counts only with data and both sides positive; otherwise 0 x 0 is sent. The request
    // carries its size, not its pixels.
    bool pixels = image && image->m_pImageData && image->m_nWidth > 0 && image->m_nHeight > 0;
    NotificationCreateReply a;
    if (!ask(NotificationCreateRequest{overlay, userValue, static_cast<uint32_t>(type), static_cast<uint32_t>(style),
                                       words, pixels ? image->m_nWidth : 0, pixels ? image->m_nHeight : 0},
             a))
      return vr::VRNotificationError_ServiceUnavailable;
    // The id is passed on even when a.error reports a failure, so the caller has to look at the
    // returned error first.
    if (id) *id = a.id;
    return static_cast<vr::EVRNotificationError>(a.error);
  }

  vr::EVRNotificationError RemoveNotification(vr::VRNotificationId id) override {
    NotificationRemoveReply a;
    if (!ask(NotificationRemoveRequest{id}, a)) return vr::VRNotificationError_ServiceUnavailable;
    return static_cast<vr::EVRNotificationError>(a.error);
  }
};

}  // namespace

// A function-local static is built once, on the first call, even with several threads calling.
// Callers share the one object and must not delete it.
vr::IVRApplications* applicationsInterface() {
  static Applications a;
  return &a;
}

vr::IVRNotifications* notificationsInterface() {
  static Notifications n;
  return &n;
}

}  // namespace vrsim
