// IVRSettings: the runtime's settings store (settings_store.h), read and written by applications.
#include "answers.h"

namespace vrsim {

bool answerSettingGet(RequestContext& s, const SettingGetRequest& q, SettingGetReply& a) {
  SettingValue v;
  // Any error readSetting reports travels in the reply's error field; the handler returns true
  // either way, and the value fields are still filled from v.
  a.error = readSetting(s.rt.settings, q.section, q.key, q.kind, v);
  a.boolean = v.boolean ? 1 : 0;
  a.integer = v.integer;
  a.real = v.real;
  // Only the first 4096 bytes go back; longer text is cut there.
  a.text = v.text.substr(0, 4096);
  return true;
}

bool answerSettingSet(RequestContext& s, const SettingSetRequest& q, SettingSetReply& a) {
  SettingValue v;
  // The kind is stored beside all four values, copied whatever the kind is.
  v.kind = q.kind;
  v.boolean = q.boolean != 0;
  v.integer = q.integer;
  v.real = q.real;
  v.text = q.text;
  a.error = writeSetting(s.rt.settings, q.section, q.key, v);
  return true;
}

bool answerSettingRemove(RequestContext& s, const SettingRemoveRequest& q, SettingRemoveReply& a) {
  a.error = removeSetting(s.rt.settings, q.section, q.key);
  return true;
}

}  // namespace vrsim
