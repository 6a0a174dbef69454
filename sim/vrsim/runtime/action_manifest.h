// An application's action manifest and the binding file vrsim applies to it, read into plain
// values: the action sets, the actions with their types, and which input of which simulated
// controller drives each action. Only inputs vrsim's controllers have are bound: each hand's
// thumbstick (its position, click and touch), its pose and its haptic output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vrsim {

// The types of the manifest's "type" member, in the order the wire's action states number them.
enum class ActionType : uint8_t { Boolean, Vector1, Vector2, Vector3, Pose, Skeleton, Vibration };

// What a binding reads: the thumbstick's deflection, its click or touch, the hand's pose, or its
// haptic output (accepted, nothing to feel).
enum class ActionSource : uint8_t { Position, Click, Touch, Pose, Haptic };

constexpr size_t kMaxActions = 256;
constexpr size_t kMaxActionSets = 64;
constexpr size_t kMaxBindings = 256;  // with every action unbound besides, an update's 512 states
constexpr size_t kMaxActionManifestBytes = 1 << 20;

struct ManifestAction {
  std::string name;  // lower case, as every name the application passes is compared
  ActionType type = ActionType::Boolean;
  size_t set = 0;  // index in ActionManifest::sets
};

struct ActionBinding {
  size_t action = 0;  // index in ActionManifest::actions
  int hand = 0;       // 0 left, 1 right
  ActionSource source = ActionSource::Position;
  std::string origin;  // the path it is bound on, e.g. "/user/hand/right/input/thumbstick"
};

struct DefaultBinding {
  std::string controllerType;
  std::string url;  // relative to the manifest's directory unless absolute
};

struct ActionManifest {
  std::vector<std::string> sets;  // lower case
  std::vector<ManifestAction> actions;
  std::vector<DefaultBinding> defaults;
  std::vector<ActionBinding> bindings;
};

// The manifest's sets (its "action_sets", and the set every action's name lies in), actions and
// default bindings. False with one phrase in `error` for a document that is not an object with an
// "actions" list, an action without a name of the form /actions/SET/in|out/NAME or with an unknown
// type, a name given twice, or more actions or sets than vrsim keeps.
bool readActionManifest(const std::string& text, ActionManifest& out, std::string& error);

// The default binding vrsim applies: the one for its own controllers ("vrsim_controller"), else
// for a thumbstick controller ("knuckles", "oculus_touch"), else the first; -1 when there is none.
int chooseDefaultBinding(const ActionManifest& m);

// Adds a binding file's bindings of the manifest's actions to `m.bindings`. An entry that names
// an input vrsim's controllers lack, an undeclared action or one of another type binds nothing
// and counts in `skipped`. False with one phrase in `error` when the document is no binding file
// (no "bindings" object).
bool readActionBindings(const std::string& text, ActionManifest& m, size_t& skipped, std::string& error);

// The lower-case form of a name, as action and set names are compared.
std::string lowerName(const std::string& s);

}  // namespace vrsim
