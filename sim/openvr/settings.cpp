// IVRSettings: every read and write is a request to vrsim's settings store. A name or value the
// wire cannot carry is refused here, with the error the runtime gives for it, rather than sent.
#include <algorithm>
#include <cstring>

#include "client.h"
#include "interface_bases.h"
#include "service_names.h"

namespace vrsim {
namespace {

// Kinds as the wire numbers them (sim/vrsim/runtime/settings_store.h).
enum : uint8_t { kBool = 1, kInt32 = 2, kFloat = 3, kString = 4 };
constexpr size_t kMaxName = 127;  // k_unMaxSettingsKeyLength, its terminator included
constexpr size_t kMaxText = 4096;

bool carried(const char* name) { return name && std::strlen(name) <= kMaxName; }

void report(vr::EVRSettingsError* peError, uint32_t error) {
  if (peError) *peError = static_cast<vr::EVRSettingsError>(error);
}

// The value of `kind`; the reply is zeroed when the runtime gave none.
SettingGetReply get(const char* section, const char* key, uint8_t kind, vr::EVRSettingsError* peError) {
  SettingGetReply a;
  if (!carried(section) || !carried(key)) {
    report(peError, vr::VRSettingsError_ReadFailed);
    return a;
  }
  if (!ask(SettingGetRequest{section, key, kind}, a)) {
    a = SettingGetReply{};
    a.error = vr::VRSettingsError_IPCFailed;
  }
  report(peError, a.error);
  return a;
}

void set(const char* section, const char* key, SettingSetRequest q, vr::EVRSettingsError* peError) {
  if (!carried(section) || !carried(key) || q.text.size() > kMaxText) {
    report(peError, vr::VRSettingsError_WriteFailed);
    return;
  }
  q.section = section;
  q.key = key;
  SettingSetReply a;
  report(peError, ask(q, a) ? a.error : uint32_t(vr::VRSettingsError_IPCFailed));
}

struct Settings : IVRSettingsBase {
  const char* GetSettingsErrorNameFromEnum(vr::EVRSettingsError eError) override {
    return settingsErrorName(static_cast<uint32_t>(eError));
  }

  void SetBool(const char* s, const char* k, bool v, vr::EVRSettingsError* e) override {
    set(s, k, SettingSetRequest{"", "", kBool, uint8_t(v ? 1 : 0), 0, 0, ""}, e);
  }
  void SetInt32(const char* s, const char* k, int32_t v, vr::EVRSettingsError* e) override {
    set(s, k, SettingSetRequest{"", "", kInt32, 0, v, 0, ""}, e);
  }
  void SetFloat(const char* s, const char* k, float v, vr::EVRSettingsError* e) override {
    set(s, k, SettingSetRequest{"", "", kFloat, 0, 0, v, ""}, e);
  }
  void SetString(const char* s, const char* k, const char* v, vr::EVRSettingsError* e) override {
    if (!v) {
      report(e, vr::VRSettingsError_WriteFailed);
      return;
    }
    set(s, k, SettingSetRequest{"", "", kString, 0, 0, 0, v}, e);
  }

  bool GetBool(const char* s, const char* k, vr::EVRSettingsError* e) override { return get(s, k, kBool, e).boolean != 0; }
  int32_t GetInt32(const char* s, const char* k, vr::EVRSettingsError* e) override { return get(s, k, kInt32, e).integer; }
  float GetFloat(const char* s, const char* k, vr::EVRSettingsError* e) override { return get(s, k, kFloat, e).real; }
  // A value longer than the buffer is cut to fit, always terminated.
  void GetString(const char* s, const char* k, char* out, uint32_t size, vr::EVRSettingsError* e) override {
    SettingGetReply a = get(s, k, kString, e);
    if (!out || size == 0) return;
    size_t n = std::min<size_t>(a.text.size(), size - 1);
    std::memcpy(out, a.text.data(), n);
    out[n] = '\0';
  }

  void RemoveSection(const char* s, vr::EVRSettingsError* e) override {
    if (!carried(s)) {
      report(e, vr::VRSettingsError_WriteFailed);
      return;
    }
    SettingRemoveReply a;
    report(e, ask(SettingRemoveRequest{s, ""}, a) ? a.error : uint32_t(vr::VRSettingsError_IPCFailed));
  }
  void RemoveKeyInSection(const char* s, const char* k, vr::EVRSettingsError* e) override {
    // An empty key would remove the whole section.
    if (!carried(s) || !carried(k) || !*k) {
      report(e, vr::VRSettingsError_WriteFailed);
      return;
    }
    SettingRemoveReply a;
    report(e, ask(SettingRemoveRequest{s, k}, a) ? a.error : uint32_t(vr::VRSettingsError_IPCFailed));
  }
};

}  // namespace

vr::IVRSettings* settingsInterface() {
  static Settings s;
  return &s;
}

}  // namespace vrsim
