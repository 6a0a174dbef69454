/*
 * Reads and writes the runtime's settings, which have two layers: defaults and values that were
 * set. A write parses its text into the setting's kind, stores it, and then answers through the
 * same lookup as a read, so the reply shows what is in effect afterwards. Without arguments, both
 * layers are merged into one listing, and the keys present in the set layer are named separately.
 */
#include "settings_ctl.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <map>

#include <openvr.h>

#include "ctl_text.h"
#include "json.h"
#include "service_names.h"

namespace vrsim {
namespace {

using namespace ctl;

const char* kindName(uint8_t kind) {
  // Indexed by the kind's number, so the order must match the setting kinds, with string last.
  static const char* const kNames[] = {"none", "bool", "int32", "float", "string"};
  return kind <= SettingString ? kNames[kind] : "none";
}

std::string valueJson(const SettingValue& v) {
  switch (v.kind) {
    case SettingBool: return boolText(v.boolean);
    case SettingInt32: return std::to_string(v.integer);
    case SettingFloat: return num(v.real);
    case SettingString: return jsonEscape(v.text);
  }
  return "null";
}

bool isSet(const SettingsStore& s, const std::string& section, const std::string& key) {
  // Looks with find(), which unlike operator[] adds no empty section to the store.
  auto sec = s.set.find(section);
  return sec != s.set.end() && sec->second.count(key);
}

// VALUE as the setting's own kind when it has one, else as what it reads as: true or false, a
// whole number, a number, or text.
bool parseValue(const std::string& text, uint8_t kind, SettingValue& out) {
  char* end = nullptr;
  // strtol reports overflow only through errno, which must be cleared beforehand to tell it from
  // an older error.
  errno = 0;
  long whole = std::strtol(text.c_str(), &end, 10);
  bool isWhole = !text.empty() && *end == '\0' && errno == 0 && whole >= INT32_MIN && whole <= INT32_MAX;
  float real = 0;
  bool isReal = parseFloat(text, real);
  bool isBool = text == "true" || text == "false";
  // Whole numbers are tried before other numbers because "7" reads as both. So "7" becomes an
  // int32, "7.5" a float and "yes" a string, while "7" for a setting that is already a float stays
  // a float.
  if (kind == SettingNone) kind = isBool ? SettingBool : isWhole ? SettingInt32 : isReal ? SettingFloat : SettingString;
  // Filled in even when the text does not fit the kind, so the result counts only if true is
  // returned.
  out = SettingValue{};
  out.kind = kind;
  switch (kind) {
    case SettingBool:
      out.boolean = text == "true";
      return isBool;
    case SettingInt32:
      out.integer = static_cast<int32_t>(whole);
      return isWhole;
    case SettingFloat:
      out.real = real;
      return isReal;
    default:
      out.text = text;
      return true;
  }
}

CtlReply one(const SettingsStore& s, const std::string& section, const std::string& key) {
  const SettingValue* v = settingInEffect(s, section, key);
  if (!v)
    return fail("no setting " + section + " " + key + " (" + settingsErrorName(vr::VRSettingsError_UnsetSettingHasNoDefault) +
                ")");
  return done("{\"section\": " + jsonEscape(section) + ", \"key\": " + jsonEscape(key) + ", \"value\": " + valueJson(*v) +
              ", \"kind\": \"" + kindName(v->kind) + "\", \"set\": " + boolText(isSet(s, section, key)) + "}");
}

CtlReply all(const SettingsStore& s) {
  // The sections and keys of both layers, in order, each with the value in effect.
  std::map<std::string, std::map<std::string, const SettingValue*>> merged;
  // The set layer comes second, so its values replace the defaults of the same key. The pointers
  // lead into the store itself, which works because the loops bind by reference and nothing is
  // written before the listing is done.
  for (const auto* layer : {&s.defaults, &s.set})
    for (const auto& [section, keys] : *layer)
      for (const auto& [key, v] : keys) merged[section][key] = &v;
  std::string j = "{\"settings\": {";
  std::string changed;
  bool firstSection = true;
  for (const auto& [section, keys] : merged) {
    j.append(firstSection ? "" : ", ").append(jsonEscape(section)).append(": {");
    bool first = true;
    for (const auto& [key, v] : keys) {
      j.append(first ? "" : ", ").append(jsonEscape(key)).append(": ").append(valueJson(*v));
      // Named as "section/key", whether or not the set value differs from the default.
      if (isSet(s, section, key)) changed.append(changed.empty() ? "" : ", ").append(jsonEscape(section + "/" + key));
      first = false;
    }
    j += "}";
    firstSection = false;
  }
  return done(j + "}, \"set\": [" + changed + "]}");
}

}  // namespace

CtlReply controlSettings(Runtime& rt, const std::vector<std::string>& a) {
  static const char* usage = "usage: settings [SECTION KEY [VALUE]]";
  if (a.size() == 1) return all(rt.settings);
  if (a.size() != 3 && a.size() != 4) return fail(usage);
  const std::string &section = a[1], &key = a[2];
  if (section.empty() || key.empty() || section.size() >= vr::k_unMaxSettingsKeyLength ||
      key.size() >= vr::k_unMaxSettingsKeyLength)
    return fail("settings: a section and a key of 1 to 127 bytes");
  if (a.size() == 4) {
    // The value in effect, even a default, fixes the kind that a new value must have.
    const SettingValue* now = settingInEffect(rt.settings, section, key);
    SettingValue v;
    // now is not null in the message: an unknown setting is parsed with SettingNone, which picks a
    // kind the text fits and so cannot fail.
    if (!parseValue(a[3], now ? now->kind : uint8_t(SettingNone), v))
      return fail("settings: " + section + " " + key + " is a " + kindName(now->kind) + ", not " + jsonEscape(a[3]));
    uint32_t error = writeSetting(rt.settings, section, key, v);
    if (error != vr::VRSettingsError_None) return fail(std::string("settings: ") + settingsErrorName(error));
  }
  return one(rt.settings, section, key);
}

}  // namespace vrsim
