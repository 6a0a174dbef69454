// Input actions as vrsim answers them: the application's action manifest and its default binding
// read from its files, handles for set and action names, and each action's state read from the
// simulated controllers at every UpdateActionState.
#include <openvr.h>

#include <algorithm>

#include "answers.h"
#include "app_file.h"

namespace vrsim {
namespace {

// Answers one client's OpenVR input requests from its AppInput. The first usable manifest is kept
// there; later requests resolve set and action handles against it, and an update turns the state
// of the two controllers into action states. Input sources travel as handles made from path
// strings by sourceHandle and are turned back into paths by sourcePath. Failures go into the
// reply's error, while the handlers themselves return true so the client stays connected. The two
// tables here are indexed by hand, 0 for left and 1 for right, and must stay in step.
constexpr uint32_t kHandDevice[2] = {1, 2};  // the left and right controllers' device indices
const char* const kHandPath[2] = {"/user/hand/left", "/user/hand/right"};

// Returns null for a controller that is not present; otherwise the pointer refers into `w` and
// must not outlive it.
const Controller* handController(const World& w, int hand) {
  const Controller& c = hand == 0 ? w.left : w.right;
  return c.present ? &c : nullptr;
}

// Reads the manifest at `path` and the default binding it names for vrsim's controllers; false
// with one phrase when the manifest cannot be used. A binding file that cannot be read leaves the
// actions unbound, with one line in the log.
bool loadManifest(const Client& c, const std::string& path, ActionManifest& m, std::string& error) {
  std::string text;
  if (!readApplicationFile(path, kMaxActionManifestBytes, text, error)) return false;
  if (!readActionManifest(text, m, error)) return false;
  int chosen = chooseDefaultBinding(m);
  // Having no default binding still counts as success: the manifest's sets and actions can be
  // used, they just have no inputs.
  if (chosen < 0) {
    logClientLine(c, "action manifest " + path + " names no default binding: its actions are not bound");
    return true;
  }
  std::string bindingPath = besideFile(path, m.defaults[size_t(chosen)].url), why;
  size_t skipped = 0;
  if (!readApplicationFile(bindingPath, kMaxActionManifestBytes, text, why) ||
      !readActionBindings(text, m, skipped, why)) {
    logClientLine(c, "binding file " + bindingPath + ": " + why + ": the actions are not bound");
  } else if (skipped > 0) {
    logClientLine(c, "binding file " + bindingPath + ": " + std::to_string(skipped) +
                         " entries name inputs vrsim's controllers lack or actions the manifest does not declare");
  }
  return true;
}

}  // namespace

bool answerActionManifest(RequestContext& s, const ActionManifestRequest& q, ActionManifestReply& a) {
  AppInput& in = s.c.input;
  a.error = vr::VRInputError_None;
  if (!in.manifestPath.empty()) {
    // As with a manifest the store names: the first one stays, another is a mismatch.
    if (q.path != in.manifestPath) a.error = vr::VRInputError_MismatchedActionManifest;
    return true;
  }
  // Loaded into a local, so a failure leaves the client's input state as it was. The path is
  // stored after success, which lets a client whose first manifest failed try again with the same
  // or another path.
  ActionManifest m;
  std::string error;
  if (!loadManifest(s.c, q.path, m, error)) {
    logClientLine(s.c, "action manifest " + q.path + ": " + error);
    a.error = vr::VRInputError_InvalidParam;
    return true;
  }
  in.manifestPath = q.path;
  in.manifest = std::move(m);
  in.loaded = true;
  in.memory.clear();
  return true;
}

bool answerActionHandle(RequestContext& s, const ActionHandleRequest& q, ActionHandleReply& a) {
  a.error = vr::VRInputError_None;
  a.handle = 0;
  // The name arrives with a length and could hold a NUL, which is refused. 255 bytes pass and 256
  // do not.
  if (q.name.empty() || q.name.size() > 255 || q.name.find('\0') != std::string::npos) {
    a.error = vr::VRInputError_InvalidParam;
  } else if ((a.handle = inputHandle(s.c.input, q.name)) == 0) {
    a.error = vr::VRInputError_MaxCapacityReached;
  }
  return true;
}

bool answerUpdateActions(RequestContext& s, const UpdateActionsRequest& q, UpdateActionsReply& a) {
  AppInput& in = s.c.input;
  a.error = vr::VRInputError_None;
  if (q.sets.empty()) {
    a.error = vr::VRInputError_NoActiveActionSet;
    return true;
  }
  InputWorld w;
  for (int hand = 0; hand < 2; hand++) {
    w.hands[hand] = handController(s.rt.world, hand);
    w.deviceIndex[hand] = kHandDevice[hand];
    w.handHandle[hand] = sourceHandle(s.rt, kHandPath[hand]);
  }
  // Indexed by the set's position in the manifest, then by hand. Entries are only switched on, so
  // several requested sets add up.
  std::vector<std::array<bool, 2>> active(in.manifest.sets.size(), {false, false});
  for (const ActiveSet& set : q.sets) {
    size_t main = 0, secondary = 0;
    // A secondary set counts only beside a restriction. Restricted to the left hand with main 0
    // and secondary 1, the loop below sets active[0][0] and active[1][1]; unrestricted, main is
    // active for both hands.
    bool hasSecondary = set.restrictTo != 0 && set.secondary != 0;
    bool restricted = set.restrictTo != 0;
    if (!setOfHandle(in, set.set, main) || (hasSecondary && !setOfHandle(in, set.secondary, secondary))) {
      a.error = vr::VRInputError_InvalidHandle;
      return true;
    }
    if (restricted && set.restrictTo != w.handHandle[0] && set.restrictTo != w.handHandle[1]) {
      a.error = vr::VRInputError_InvalidDevice;
      return true;
    }
    for (int hand = 0; hand < 2; hand++) {
      bool mine = !restricted || set.restrictTo == w.handHandle[hand];
      if (mine) active[main][hand] = true;
      if (!mine && hasSecondary) active[secondary][hand] = true;
    }
  }
  // Keeps the order of the bindings, so origins[i] belongs to bindings[i].
  for (const ActionBinding& b : in.manifest.bindings) w.origins.push_back(sourceHandle(s.rt, b.origin));
  a.states = updateActionStates(in, w, active, s.nowNs);
  return true;
}

bool answerActionOrigins(RequestContext& s, const ActionOriginsRequest& q, ActionOriginsReply& a) {
  const AppInput& in = s.c.input;
  size_t set = 0, action = 0;
  a.error = vr::VRInputError_None;
  if (!setOfHandle(in, q.set, set) || !actionOfHandle(in, q.action, action)) {
    a.error = vr::VRInputError_InvalidHandle;
    return true;
  }
  // An action that belongs to another set gives an empty list without an error. An origin bound
  // twice is listed once, and the list stops at 16.
  for (const ActionBinding& b : in.manifest.bindings) {
    uint64_t origin = sourceHandle(s.rt, b.origin);
    if (b.action == action && in.manifest.actions[action].set == set && origin && a.origins.size() < 16 &&
        std::find(a.origins.begin(), a.origins.end(), origin) == a.origins.end())
      a.origins.push_back(origin);
  }
  return true;
}

bool answerOriginInfo(RequestContext& s, const OriginInfoRequest& q, OriginInfoReply& a) {
  std::string path = sourcePath(s.rt, q.origin);
  // Stands unless one of the hand paths matches below.
  a.error = vr::VRInputError_InvalidHandle;
  for (int hand = 0; hand < 2; hand++) {
    std::string prefix = kHandPath[hand];
    // The prefix must end at a path boundary: "/user/hand/left/pose/raw" matches the left hand,
    // "/user/hand/leftover" does not.
    if (path.compare(0, prefix.size(), prefix) != 0 || (path.size() > prefix.size() && path[prefix.size()] != '/'))
      continue;
    std::string rest = path.substr(prefix.size());
    a.error = vr::VRInputError_None;
    a.devicePath = sourceHandle(s.rt, prefix);
    // A known path whose controller is absent is still answered without an error, but with the
    // invalid device index.
    a.deviceIndex = handController(s.rt.world, hand) ? kHandDevice[hand] : vr::k_unTrackedDeviceIndexInvalid;
    bool stick = rest == "/input/thumbstick" || rest == "/input/joystick";
    a.component = stick ? "thumbstick" : "";
    a.hand = hand == 0 ? "Left Hand" : "Right Hand";
    a.controller = "vrsim Controller";
    a.input = stick ? "Thumbstick" : rest.compare(0, 6, "/pose/") == 0 ? "Pose" : rest == "/output/haptic" ? "Haptics" : "";
  }
  return true;
}

}  // namespace vrsim
