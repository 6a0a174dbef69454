// The runtime's settings, as applications read and write them through IVRSettings and `vrsim ctl
// settings` shows and changes them: the defaults a runtime ships for the keys applications commonly
// read, and the values set since it started (kept in memory only). A set value hides its default;
// removing it brings the default back.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace vrsim {

// The kind of a setting's value (the wire's `kind`).
enum SettingKind : uint8_t { SettingNone = 0, SettingBool = 1, SettingInt32 = 2, SettingFloat = 3, SettingString = 4 };

struct SettingValue {
  uint8_t kind = SettingNone;
  bool boolean = false;
  int32_t integer = 0;
  float real = 0;
  std::string text;
};

// Set values beyond this many are refused (WriteFailed), so that no application can grow the
// runtime without bound.
constexpr size_t kMaxSetSettings = 4096;

struct SettingsStore {
  // section -> key -> value
  std::map<std::string, std::map<std::string, SettingValue>> defaults, set;
};

// The shipped defaults (steamvr, dashboard, collisionBounds, camera, notifications, power, audio).
SettingsStore defaultSettings();

// The value as `kind` asks, with EVRSettingsError's code: UnsetSettingHasNoDefault for a key
// neither set nor shipped, ReadFailed for a string asked of a number or a number of a string (the
// value is then the kind's zero). Numbers convert among themselves.
uint32_t readSetting(const SettingsStore& s, const std::string& section, const std::string& key, uint8_t kind,
                     SettingValue& out);
// Sets a value of any kind (replacing one of another kind); WriteFailed for an empty section or
// key, an unknown kind or a full store.
uint32_t writeSetting(SettingsStore& s, const std::string& section, const std::string& key, const SettingValue& v);
// Forgets the set value of one key, or of every key of the section when `key` is empty.
uint32_t removeSetting(SettingsStore& s, const std::string& section, const std::string& key);
// The value in effect (set, else shipped), or null.
const SettingValue* settingInEffect(const SettingsStore& s, const std::string& section, const std::string& key);

}  // namespace vrsim
