// The action manifest and binding files as vrsim reads them, and the action states it derives
// from its controllers between updates.
#include <gtest/gtest.h>

#include "action_manifest.h"
#include "app_input.h"

using namespace vrsim;

namespace {

// The order matters to the tests below, which index the parsed actions by position: scroll is 0,
// buzz is 3 and x is 4. The capitals in the first name are there to be lowered, so that
// /actions/Main and /actions/main count as one set.
const char* kActions = R"({"actions": [
  {"name": "/actions/Main/in/Scroll", "type": "vector2"},
  {"name": "/actions/main/in/press", "type": "boolean"},
  {"name": "/actions/main/in/hand", "type": "pose"},
  {"name": "/actions/main/out/buzz", "type": "vibration"},
  {"name": "/actions/other/in/x", "type": "vector1"}
]})";

// Parses kActions anew on each call, so bindings added to one copy never show up in another. The
// check is an EXPECT because gtest's ASSERT macros return without a value and would not compile in
// a function that returns a manifest.
ActionManifest manifest() {
  ActionManifest m;
  std::string error;
  EXPECT_TRUE(readActionManifest(kActions, m, error)) << error;
  return m;
}

}  // namespace

// The sets are those the actions' names lie in (lower case), shared by their actions.
TEST(ActionManifest, SetsComeFromTheActionsNames) {
  ActionManifest m = manifest();
  // Five actions give two sets, since a set is listed once however many actions lie in it. Each
  // action's set field is an index into this list, so buzz has 0 and x has 1.
  ASSERT_EQ(m.sets, (std::vector<std::string>{"/actions/main", "/actions/other"}));
  ASSERT_EQ(m.actions.size(), 5u);
  EXPECT_EQ(m.actions[0].name, "/actions/main/in/scroll");
  EXPECT_EQ(m.actions[0].set, 0u);
  EXPECT_EQ(m.actions[3].set, 0u);
  EXPECT_EQ(m.actions[4].set, 1u);
  EXPECT_EQ(m.actions[4].type, ActionType::Vector1);
}

// Each entry binds only an input vrsim's controllers have to a declared action of the type that
// input gives; everything else is counted as skipped.
TEST(ActionManifest, BindingsTakeOnlyInputsTheControllersHaveForActionsOfTheirType) {
  struct Case {
    const char* what;
    // The text is spliced into the braces of /actions/main, so it must be a complete "key": value
    // pair without braces of its own around it. Each holds a single input, pose or haptic output,
    // which the counts below rely on.
    const char* entry;  // a member of the set's binding object
    bool binds;
  };
  const Case cases[] = {
      {"stick position to vector2", R"("sources": [{"path": "/user/hand/right/input/thumbstick", "inputs": {"position": {"output": "/actions/main/in/scroll"}}}])", true},
      {"joystick click, in capitals", R"("sources": [{"path": "/USER/HAND/LEFT/INPUT/JOYSTICK", "inputs": {"click": {"output": "/ACTIONS/MAIN/IN/PRESS"}}}])", true},
      {"stick touch to boolean", R"("sources": [{"path": "/user/hand/left/input/thumbstick", "inputs": {"touch": {"output": "/actions/main/in/press"}}}])", true},
      {"position to a boolean", R"("sources": [{"path": "/user/hand/right/input/thumbstick", "inputs": {"position": {"output": "/actions/main/in/press"}}}])", false},
      {"click to a vector2", R"("sources": [{"path": "/user/hand/right/input/thumbstick", "inputs": {"click": {"output": "/actions/main/in/scroll"}}}])", false},
      {"position to a vector1", R"("sources": [{"path": "/user/hand/right/input/thumbstick", "inputs": {"position": {"output": "/actions/other/in/x"}}}])", false},
      {"a trigger", R"("sources": [{"path": "/user/hand/right/input/trigger", "inputs": {"click": {"output": "/actions/main/in/press"}}}])", false},
      {"the head", R"("sources": [{"path": "/user/head/input/thumbstick", "inputs": {"click": {"output": "/actions/main/in/press"}}}])", false},
      {"a hand of another name", R"("sources": [{"path": "/user/hand/lefty/input/thumbstick", "inputs": {"click": {"output": "/actions/main/in/press"}}}])", false},
      {"an undeclared action", R"("sources": [{"path": "/user/hand/right/input/thumbstick", "inputs": {"click": {"output": "/actions/main/in/nothing"}}}])", false},
      {"a pose", R"("poses": [{"output": "/actions/main/in/hand", "path": "/user/hand/left/pose/tip"}])", true},
      {"a pose to a boolean", R"("poses": [{"output": "/actions/main/in/press", "path": "/user/hand/left/pose/raw"}])", false},
      {"the head's pose", R"("poses": [{"output": "/actions/main/in/hand", "path": "/user/head/pose/raw"}])", false},
      {"haptics", R"("haptics": [{"output": "/actions/main/out/buzz", "path": "/user/hand/right/output/haptic"}])", true},
      {"haptics on a pose action", R"("haptics": [{"output": "/actions/main/in/hand", "path": "/user/hand/right/output/haptic"}])", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh manifest for each case keeps m.bindings down to what this entry alone added.
    ActionManifest m = manifest();
    size_t skipped = 0;
    std::string error;
    // The three closing braces end the set, the bindings object and the document. The call must
    // succeed for the refused entries too: an entry that cannot be bound is skipped and is no
    // error for the file.
    ASSERT_TRUE(readActionBindings(std::string(R"({"bindings": {"/actions/main": {)") + c.entry + "}}}", m, skipped, error))
        << error;
    // With one candidate per entry, it lands either in bindings or in skipped: 1 and 0 when it
    // binds, 0 and 1 when it does not.
    EXPECT_EQ(m.bindings.size(), c.binds ? 1u : 0u);
    EXPECT_EQ(skipped, c.binds ? 0u : 1u);
  }
  ActionManifest m = manifest();
  size_t skipped = 0;
  std::string error;
  // Well-formed JSON without a bindings object does fail the whole read, unlike an entry that is
  // merely skipped, and the error has to name what was absent.
  EXPECT_FALSE(readActionBindings(R"({"controller_type": "knuckles"})", m, skipped, error));
  EXPECT_NE(error.find("\"bindings\" object"), std::string::npos) << error;
}

// vrsim's own controllers first, then thumbstick controllers, then whatever comes first.
TEST(ActionManifest, TheDefaultBindingForAThumbstickControllerIsChosen) {
  struct Case {
    std::vector<const char*> types;
    // An index into the manifest's defaults, or -1 when there are none.
    int chosen;
  };
  // Preference outranks position: knuckles at index 2 wins over oculus_touch at 1, and
  // vrsim_controller at 1 wins over knuckles at 0. A lone vive_controller is still taken, as the
  // fallback.
  const Case cases[] = {
      {{}, -1},
      {{"vive_controller"}, 0},
      {{"vive_controller", "oculus_touch", "knuckles"}, 2},
      {{"vive_controller", "oculus_touch"}, 1},
      {{"knuckles", "vrsim_controller"}, 1},
  };
  for (const Case& c : cases) {
    ActionManifest m;
    for (const char* t : c.types) m.defaults.push_back({t, std::string(t) + ".json"});
    EXPECT_EQ(chooseDefaultBinding(m), c.chosen) << c.types.size();
  }
}

// An action's update time counts from its value's last change, across updates that saw none.
TEST(ActionStates, UpdateTimeCountsFromTheLastChange) {
  AppInput in;
  in.manifest = manifest();
  in.loaded = true;
  size_t skipped = 0;
  std::string error;
  ASSERT_TRUE(readActionBindings(
      R"({"bindings": {"/actions/main": {"sources": [{"path": "/user/hand/right/input/thumbstick",
          "inputs": {"position": {"output": "/actions/main/in/scroll"}}}]}}})",
      in.manifest, skipped, error));
  Controller right;
  InputWorld w;
  // Only the second hand has a controller. It is held by pointer, so the stick values written in
  // the loop below reach updateActionStates without w being rebuilt.
  w.hands = {nullptr, &right};
  // An arbitrary number that is easy to recognise when it comes back as the state's origin.
  w.origins = {7};
  std::vector<std::array<bool, 2>> active = {{true, true}, {false, false}};
  const uint64_t s = 1000000000ull;
  struct Step {
    uint64_t atNs;
    float x;
    float updateTime, dx;
  };
  // Times are in seconds relative to the update, so they are zero or negative. The value changes
  // at 1 s, giving 0 and a delta of 0.5. At 1.5 s and 3 s it is unchanged, giving 1 - 1.5 = -0.5
  // and 1 - 3 = -2, both counted from 1 s and not from the previous update. At 4 s it moves from
  // 0.5 to -0.25, so the delta is -0.75 and the time is 0 again.
  const Step steps[] = {{1 * s, 0.5f, 0, 0.5f}, {s + s / 2, 0.5f, -0.5f, 0}, {3 * s, 0.5f, -2, 0}, {4 * s, -0.25f, 0, -0.75f}};
  for (const Step& step : steps) {
    right.stick.x = step.x;
    // The steps must run in order on the same in, because each expected delta and time depends on
    // the values seen by the earlier updates.
    std::vector<ActionState> states = updateActionStates(in, w, active, step.atNs);
    ASSERT_FALSE(states.empty());
    // Scroll is the first action declared in kActions, hence index 0; the loop at the end starts
    // from 1 for the rest.
    const ActionState& st = states[0];
    EXPECT_EQ(st.action, inputHandle(in, "/actions/main/in/scroll"));
    EXPECT_EQ(st.origin, 7u);
    EXPECT_TRUE(st.active);
    EXPECT_FLOAT_EQ(st.x, step.x);
    EXPECT_FLOAT_EQ(st.dx, step.dx) << step.atNs;
    EXPECT_FLOAT_EQ(st.updateTime, step.updateTime) << step.atNs;
    // Every other declared action is there, unbound and inactive.
    EXPECT_EQ(states.size(), in.manifest.actions.size());
    for (size_t i = 1; i < states.size(); i++) EXPECT_FALSE(states[i].active);
  }
}
