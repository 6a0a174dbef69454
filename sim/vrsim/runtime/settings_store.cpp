/*
 * Looks settings up in two layers of section, key and value maps: what was set while running
 * first, then the shipped defaults. Reads go through settingInEffect and then convert the value
 * found to the kind asked for; writes and removals touch only the set layer, so the defaults
 * survive both. The read, write and remove calls report through EVRSettingsError codes, and a
 * refused write leaves the store as it was.
 */
#include "settings_store.h"

#include <openvr.h>

#include <cmath>
#include <limits>

namespace vrsim {
namespace {

SettingValue boolean(bool b) {
  SettingValue v;
  v.kind = SettingBool;
  v.boolean = b;
  return v;
}

SettingValue integer(int32_t i) {
  SettingValue v;
  v.kind = SettingInt32;
  v.integer = i;
  return v;
}

SettingValue real(float f) {
  SettingValue v;
  v.kind = SettingFloat;
  v.real = f;
  return v;
}

SettingValue text(const char* t) {
  SettingValue v;
  v.kind = SettingString;
  v.text = t;
  return v;
}

bool numeric(uint8_t kind) { return kind == SettingBool || kind == SettingInt32 || kind == SettingFloat; }

// Call it only for kinds that pass numeric(): a string would fall through to `real`. A double
// holds each int32 and each float exactly, so nothing is lost before the final conversion.
double numberOf(const SettingValue& v) {
  return v.kind == SettingBool ? (v.boolean ? 1.0 : 0.0) : v.kind == SettingInt32 ? v.integer : v.real;
}

// Truncates toward zero and clamps: 2.9 gives 2, -2.9 gives -2 and 3e9 gives 2147483647. NaN and
// the infinities give 0 instead of a limit. The range checks must precede the cast, since casting
// an out-of-range double to int32_t is undefined behaviour.
int32_t toInt32(double d) {
  if (!std::isfinite(d)) return 0;
  d = std::trunc(d);
  if (d >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (d <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(d);
}

}  // namespace

// The helper used for a key fixes its kind, and with it how the key can be read: one made by
// text() answers only string reads, while boolean(), integer() and real() keys answer reads of one
// another's kinds.
SettingsStore defaultSettings() {
  SettingsStore s;
  auto& steamvr = s.defaults["steamvr"];
  steamvr["supersampleScale"] = real(1.0f);
  steamvr["allowSupersampleFiltering"] = boolean(true);
  steamvr["motionSmoothing"] = boolean(false);
  steamvr["enableHomeApp"] = boolean(false);
  steamvr["requireHmd"] = text("");
  steamvr["forcedDriver"] = text("");
  steamvr["activateMultipleDrivers"] = boolean(false);
  steamvr["displayDebug"] = boolean(false);
  steamvr["background"] = text("");
  steamvr["backgroundCameraHeight"] = real(1.6f);
  steamvr["gridColor"] = text("");
  steamvr["playAreaColor"] = text("");
  steamvr["mirrorView"] = integer(0);
  steamvr["startDashboardFromAppLaunch"] = boolean(true);
  steamvr["enableSafeMode"] = boolean(false);
  steamvr["enableLinuxVulkanAsync"] = boolean(true);
  auto& dashboard = s.defaults["dashboard"];
  dashboard["enableDashboard"] = boolean(true);
  dashboard["arcadeMode"] = boolean(false);
  dashboard["allowVRGamepadUI"] = boolean(true);
  dashboard["dashboardScale"] = real(1.0f);
  dashboard["desktopScale"] = real(1.0f);
  auto& bounds = s.defaults["collisionBounds"];
  bounds["CollisionBoundsStyle"] = integer(0);
  bounds["CollisionBoundsGroundPerimeterOn"] = boolean(false);
  bounds["CollisionBoundsCenterMarkerOn"] = boolean(false);
  bounds["CollisionBoundsPlaySpaceOn"] = boolean(false);
  bounds["CollisionBoundsFadeDistance"] = real(0.7f);
  bounds["CollisionBoundsWallHeight"] = real(2.43f);
  bounds["CollisionBoundsColorGammaR"] = integer(0);
  bounds["CollisionBoundsColorGammaG"] = integer(255);
  bounds["CollisionBoundsColorGammaB"] = integer(255);
  bounds["CollisionBoundsColorGammaA"] = integer(153);
  auto& camera = s.defaults["camera"];
  camera["enableCamera"] = boolean(true);
  camera["enableCameraForCollisionBounds"] = boolean(false);
  camera["cameraBoundsStrength"] = integer(78);
  s.defaults["notifications"]["DoNotDisturb"] = boolean(false);
  auto& power = s.defaults["power"];
  power["turnOffScreensTimeout"] = real(5.0f);
  power["turnOffControllersTimeout"] = real(300.0f);
  power["pauseCompositorOnStandby"] = boolean(true);
  auto& audio = s.defaults["audio"];
  audio["enablePlaybackDeviceOverride"] = boolean(false);
  audio["playbackDeviceOverride"] = text("");
  audio["enablePlaybackMirror"] = boolean(false);
  return s;
}

// The pointer refers into `s` and dangles once that entry is removed.
const SettingValue* settingInEffect(const SettingsStore& s, const std::string& section, const std::string& key) {
  for (const auto* layer : {&s.set, &s.defaults}) {
    auto sec = layer->find(section);
    // A section can exist in the set layer without holding this key; the search must then go on to
    // the defaults.
    if (sec == layer->end()) continue;
    auto it = sec->second.find(key);
    if (it != sec->second.end()) return &it->second;
  }
  return nullptr;
}

uint32_t readSetting(const SettingsStore& s, const std::string& section, const std::string& key, uint8_t kind,
                     SettingValue& out) {
  // Cleared before any check, so that a failed read hands back a zero value and not what the
  // caller had in `out`.
  out = SettingValue{};
  out.kind = kind;
  if (section.empty() || key.empty() || kind == SettingNone || kind > SettingString) return vr::VRSettingsError_ReadFailed;
  const SettingValue* v = settingInEffect(s, section, key);
  if (!v) return vr::VRSettingsError_UnsetSettingHasNoDefault;
  if (kind == SettingString) {
    if (v->kind != SettingString) return vr::VRSettingsError_ReadFailed;
    out.text = v->text;
    return vr::VRSettingsError_None;
  }
  if (!numeric(v->kind)) return vr::VRSettingsError_ReadFailed;
  // All three numeric fields are filled whatever kind was asked. The default
  // CollisionBoundsFadeDistance of 0.7 reads as true, 0 and 0.7: the bool comes from the
  // untruncated number. An integer beyond 2^24 may be rounded in `real`, as 16777217 becomes
  // 16777216.
  double d = numberOf(*v);
  out.boolean = d != 0;
  out.integer = toInt32(d);
  out.real = static_cast<float>(d);
  return vr::VRSettingsError_None;
}

uint32_t writeSetting(SettingsStore& s, const std::string& section, const std::string& key, const SettingValue& v) {
  if (section.empty() || key.empty() || v.kind == SettingNone || v.kind > SettingString)
    return vr::VRSettingsError_WriteFailed;
  // The limit covers all sections together, so the keys are counted across the whole set layer on
  // each write.
  size_t count = 0;
  for (const auto& [name, keys] : s.set) count += keys.size();
  auto sec = s.set.find(section);
  bool replaces = sec != s.set.end() && sec->second.count(key);
  // Replacing a key does not grow the store: with 4096 values set, a change to one of them still
  // succeeds and a new key is refused.
  if (!replaces && count >= kMaxSetSettings) return vr::VRSettingsError_WriteFailed;
  // Only the field that matches the kind is copied, so a text passed along with, say, an integer
  // is not kept.
  SettingValue stored;
  stored.kind = v.kind;
  if (v.kind == SettingBool) stored.boolean = v.boolean;
  if (v.kind == SettingInt32) stored.integer = v.integer;
  if (v.kind == SettingFloat) stored.real = v.real;
  if (v.kind == SettingString) stored.text = v.text;
  // Creates the section when needed. It comes after the checks, so a refused write leaves no empty
  // section behind.
  s.set[section][key] = stored;
  return vr::VRSettingsError_None;
}

// Removing something that was not set also succeeds.
uint32_t removeSetting(SettingsStore& s, const std::string& section, const std::string& key) {
  auto sec = s.set.find(section);
  if (sec == s.set.end()) return vr::VRSettingsError_None;
  if (key.empty()) {
    s.set.erase(sec);
  } else {
    sec->second.erase(key);
    // A section goes with its last key, so the set layer holds no empty sections.
    if (sec->second.empty()) s.set.erase(sec);
  }
  return vr::VRSettingsError_None;
}

}  // namespace vrsim
