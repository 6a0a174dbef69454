/*
 * Turns the JSON text of an action manifest and of a binding file into one ActionManifest, whose
 * parts refer to each other by vector index. readActionManifest has to run first: it resets the
 * structure and fills in sets, actions and default bindings. chooseDefaultBinding then picks an
 * entry from those defaults, and readActionBindings appends bindings by looking up the declared
 * actions. Action, set and input path names are lower-cased before they are compared. A bad
 * manifest entry for a set or an action fails the whole read, whereas a binding that does not fit
 * is counted and passed over.
 */
#include "action_manifest.h"

#include <algorithm>

#include "json.h"

using namespace tzo;

namespace vrsim {
namespace {

// The order must match ActionType, since typeNamed casts the position to the enum: "pose" at
// position 4 becomes ActionType::Pose.
const char* const kTypeNames[] = {"boolean", "vector1", "vector2", "vector3", "pose", "skeleton", "vibration"};

// The comparison is exact, so "Boolean" is no known type. `out` is written only on a match.
bool typeNamed(const std::string& name, ActionType& out) {
  for (size_t i = 0; i < std::size(kTypeNames); i++)
    if (name == kTypeNames[i]) {
      out = static_cast<ActionType>(i);
      return true;
    }
  return false;
}

// "/actions/SET/in/NAME" or ".../out/NAME": the set's name, "/actions/SET"; empty otherwise.
std::string setOfAction(const std::string& name) {
  const std::string prefix = "/actions/";
  if (name.compare(0, prefix.size(), prefix) != 0) return "";
  // For "/actions/main/in/grab" this slash is at 13, `rest` is "/in/grab" and the last slash is at
  // 16. The result is the first 13 characters, "/actions/main".
  size_t slash = name.find('/', prefix.size());
  if (slash == std::string::npos || slash == prefix.size()) return "";
  std::string rest = name.substr(slash);
  bool direction = rest.compare(0, 4, "/in/") == 0 || rest.compare(0, 5, "/out/") == 0;
  size_t last = name.rfind('/');
  // The slash after the direction must be the last one and must have a name behind it.
  // "/actions/main/in/a/b" fails because its next slash is at 16 but its last at 18;
  // "/actions/main/in/" fails for having nothing after the slash.
  if (!direction || last + 1 >= name.size() || name.find('/', slash + 1) != last) return "";
  return name.substr(0, slash);
}

// Gives list.size() when the string is absent, which addSet uses as its test.
size_t indexOf(const std::vector<std::string>& list, const std::string& s) {
  return static_cast<size_t>(std::find(list.begin(), list.end(), s) - list.begin());
}

// Sets are only ever appended, never reordered, so the indices stored in earlier actions stay
// valid.
size_t addSet(ActionManifest& m, const std::string& set) {
  size_t i = indexOf(m.sets, set);
  if (i == m.sets.size()) m.sets.push_back(set);
  return i;
}

// The pointer leads into the parsed document and is good only as long as that is.
const std::string* stringMember(const JVal& v, const char* key) {
  const JVal* m = v.get(key);
  return m && m->kind == JVal::String ? &m->text : nullptr;
}

// "/user/hand/left..." or "/user/hand/right...": the hand (0, 1) and what follows; -1 otherwise.
int handOf(const std::string& path, std::string& rest) {
  for (int hand = 0; hand < 2; hand++) {
    std::string prefix = hand == 0 ? "/user/hand/left" : "/user/hand/right";
    // The prefix must end at the end of the path or at a slash; otherwise "/user/hand/leftover"
    // would count as the left hand.
    if (path.compare(0, prefix.size(), prefix) == 0 && (path.size() == prefix.size() || path[prefix.size()] == '/')) {
      rest = path.substr(prefix.size());
      return hand;
    }
  }
  return -1;
}

// The action `output` names, if the manifest declares it with one of `types`.
bool declaredAction(const ActionManifest& m, const JVal& entry, std::initializer_list<ActionType> types, size_t& out) {
  const std::string* output = stringMember(entry, "output");
  if (!output) return false;
  std::string name = lowerName(*output);
  for (size_t i = 0; i < m.actions.size(); i++)
    if (m.actions[i].name == name) {
      out = i;
      // The first match settles it, because readActionManifest refuses duplicate names. `out` is
      // set even when the type does not fit, so callers may use it only on true.
      return std::find(types.begin(), types.end(), m.actions[i].type) != types.end();
    }
  return false;
}

void bind(ActionManifest& m, size_t action, int hand, ActionSource source, const std::string& origin, size_t& skipped) {
  // A full table is no error: the binding is dropped and counted like one that does not fit.
  if (m.bindings.size() >= kMaxBindings) {
    skipped++;
    return;
  }
  m.bindings.push_back({action, hand, source, lowerName(origin)});
}

// A "sources" entry: the thumbstick (or joystick, as other controllers name it) in any mode, its
// position, click and touch inputs.
void readSource(ActionManifest& m, const JVal& source, size_t& skipped) {
  const std::string* path = stringMember(source, "path");
  const JVal* inputs = source.get("inputs");
  std::string rest;
  int hand = path ? handOf(lowerName(*path), rest) : -1;
  bool stick = rest == "/input/thumbstick" || rest == "/input/joystick";
  // Without an inputs object the source counts once; otherwise its inputs are counted one by one.
  if (!inputs || inputs->kind != JVal::Object) {
    skipped++;
    return;
  }
  for (const auto& [input, entry] : inputs->members) {
    size_t action = 0;
    // Any name other than position and click falls to Touch here, so `known` is needed below to
    // turn away the rest.
    ActionSource what = input == "position" ? ActionSource::Position
                        : input == "click"  ? ActionSource::Click
                                            : ActionSource::Touch;
    bool known = input == "position" || input == "click" || input == "touch";
    bool typed = what == ActionSource::Position ? declaredAction(m, entry, {ActionType::Vector2}, action)
                                                : declaredAction(m, entry, {ActionType::Boolean}, action);
    // One unsuitable input does not spoil its neighbours. The hand test also covers a missing
    // path, so *path can be dereferenced after it.
    if (hand < 0 || !stick || !known || !typed) {
      skipped++;
      continue;
    }
    bind(m, action, hand, what, *path, skipped);
  }
}

// A "poses" or "haptics" entry: {"output": ACTION, "path": "/user/hand/left/pose/raw"} or
// ".../output/haptic".
void readPathEntry(ActionManifest& m, const JVal& entry, bool pose, size_t& skipped) {
  const std::string* path = stringMember(entry, "path");
  std::string rest;
  int hand = path ? handOf(lowerName(*path), rest) : -1;
  size_t action = 0;
  // Any name after "/pose/" is accepted, so raw and tip bind alike, while the haptic path must
  // match exactly.
  bool fits = pose ? rest.compare(0, 6, "/pose/") == 0 && declaredAction(m, entry, {ActionType::Pose}, action)
                   : rest == "/output/haptic" && declaredAction(m, entry, {ActionType::Vibration}, action);
  if (hand < 0 || !fits) {
    skipped++;
    return;
  }
  bind(m, action, hand, pose ? ActionSource::Pose : ActionSource::Haptic, *path, skipped);
}

// The member `key` of the document's root object when it is of `kind`; null otherwise, with the
// reader's error in `error` for a document that is no JSON at all (else `error` stays empty).
const JVal* documentMember(const std::string& text, const char* key, JVal::Kind kind, JVal& root, std::string& error) {
  error.clear();
  if (!readDocument(text, root, error)) return nullptr;
  // The result points into `root`, which is why the caller owns that value and must keep it alive
  // while using the member.
  const JVal* m = root.kind == JVal::Object ? root.get(key) : nullptr;
  return m && m->kind == kind ? m : nullptr;
}

}  // namespace

// Changes only A to Z, whatever the locale; the bytes of other characters stay as they are.
std::string lowerName(const std::string& s) {
  std::string out = s;
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool readActionManifest(const std::string& text, ActionManifest& out, std::string& error) {
  // Old contents go first, bindings included. After a failed read `out` may hold the part read so
  // far.
  out = {};
  JVal root;
  const JVal* actions = documentMember(text, "actions", JVal::Array, root, error);
  if (!actions) {
    if (error.empty()) error = "an action manifest is a JSON object with an \"actions\" list";
    return false;
  }
  if (const JVal* sets = root.get("action_sets"); sets && sets->kind == JVal::Array) {
    for (const JVal& s : sets->items) {
      const std::string* name = stringMember(s, "name");
      std::string set = name ? lowerName(*name) : "";
      // 9 is the length of "/actions/": "/actions/main" passes, the bare prefix fails on its size,
      // and "/actions/a/b" fails on the further slash.
      if (set.compare(0, 9, "/actions/") != 0 || set.size() == 9 || set.find('/', 9) != std::string::npos) {
        error = "an action set's name is not of the form /actions/SET";
        return false;
      }
      addSet(out, set);
    }
  }
  for (const JVal& a : actions->items) {
    const std::string* name = stringMember(a, "name");
    const std::string* type = stringMember(a, "type");
    std::string lower = name ? lowerName(*name) : "";
    std::string set = setOfAction(lower);
    ManifestAction action{lower, ActionType::Boolean, 0};
    // A missing name gives an empty set too, so past this check `name` is not null and the later
    // messages may dereference it.
    if (set.empty()) {
      error = "action " + (name ? jsonEscape(*name) : std::string("without a name")) +
              " is not named /actions/SET/in/NAME or /actions/SET/out/NAME";
      return false;
    }
    if (!type || !typeNamed(*type, action.type)) {
      error = "action " + *name + " has no known type (boolean, vector1, vector2, vector3, pose, skeleton, vibration)";
      return false;
    }
    // Lower-cased names are compared, so actions that differ only in case count as declared twice.
    for (const ManifestAction& earlier : out.actions)
      if (earlier.name == lower) {
        error = "action " + *name + " is declared twice";
        return false;
      }
    // A set that "action_sets" did not list is added here, so action.set always has an entry to
    // refer to.
    action.set = addSet(out, set);
    out.actions.push_back(action);
    // Tested after the insertion, so 256 actions are accepted and the 257th fails.
    if (out.actions.size() > kMaxActions || out.sets.size() > kMaxActionSets) {
      error = "more than " + std::to_string(kMaxActions) + " actions or " + std::to_string(kMaxActionSets) + " action sets";
      return false;
    }
  }
  if (const JVal* defaults = root.get("default_bindings"); defaults && defaults->kind == JVal::Array) {
    for (const JVal& d : defaults->items) {
      const std::string* type = stringMember(d, "controller_type");
      const std::string* url = stringMember(d, "binding_url");
      // An entry lacking either member, or with an empty URL, is left out without an error.
      if (type && url && !url->empty()) out.defaults.push_back({*type, *url});
    }
  }
  return true;
}

int chooseDefaultBinding(const ActionManifest& m) {
  // The type list is the outer loop, so preference beats file order: with oculus_touch at 0 and
  // knuckles at 1, the answer is 1.
  for (const char* type : {"vrsim_controller", "knuckles", "oculus_touch"})
    for (size_t i = 0; i < m.defaults.size(); i++)
      if (m.defaults[i].controllerType == type) return static_cast<int>(i);
  return m.defaults.empty() ? -1 : 0;
}

// Appends to m.bindings and adds to `skipped` without resetting either, so the caller sets the
// starting count.
bool readActionBindings(const std::string& text, ActionManifest& m, size_t& skipped, std::string& error) {
  JVal root;
  const JVal* bindings = documentMember(text, "bindings", JVal::Object, root, error);
  if (!bindings) {
    if (error.empty()) error = "a binding file is a JSON object with a \"bindings\" object";
    return false;
  }
  for (const auto& [set, b] : bindings->members) {
    (void)set;  // each entry names its action in full
    if (const JVal* sources = b.get("sources"); sources && sources->kind == JVal::Array)
      for (const JVal& s : sources->items) readSource(m, s, skipped);
    for (bool pose : {true, false})
      if (const JVal* list = b.get(pose ? "poses" : "haptics"); list && list->kind == JVal::Array)
        for (const JVal& e : list->items) readPathEntry(m, e, pose, skipped);
  }
  return true;
}

}  // namespace vrsim
