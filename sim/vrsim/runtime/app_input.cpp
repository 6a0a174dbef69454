/*
 * Gives out handles for action and set names, and turns the hands' controllers into one list of
 * action states per update. A handle stands for a name, not an index; setOfHandle and
 * actionOfHandle look that name up in the loaded manifest when asked. updateActionStates keeps one
 * memory slot per binding in AppInput, and compares each reading with it to get deltas and change
 * times.
 */
#include "app_input.h"

#include <cmath>

namespace vrsim {

// Both maps are written together so that either direction resolves. The name need not be in a
// manifest, which lets handles be made before one is loaded.
uint64_t inputHandle(AppInput& in, const std::string& name) {
  std::string lower = lowerName(name);
  if (auto it = in.handles.find(lower); it != in.handles.end()) return it->second;
  if (in.handles.size() >= kMaxInputHandles) return 0;
  uint64_t h = in.nextHandle++;
  in.handles[lower] = h;
  in.names[h] = lower;
  return h;
}

bool setOfHandle(const AppInput& in, uint64_t handle, size_t& set) {
  auto it = in.names.find(handle);
  if (!in.loaded || it == in.names.end()) return false;
  for (set = 0; set < in.manifest.sets.size(); set++)
    if (in.manifest.sets[set] == it->second) return true;
  return false;
}

bool actionOfHandle(const AppInput& in, uint64_t handle, size_t& action) {
  auto it = in.names.find(handle);
  if (!in.loaded || it == in.names.end()) return false;
  for (action = 0; action < in.manifest.actions.size(); action++)
    if (in.manifest.actions[action].name == it->second) return true;
  return false;
}

std::vector<ActionState> updateActionStates(AppInput& in, const InputWorld& w,
                                            const std::vector<std::array<bool, 2>>& active, uint64_t nowNs) {
  const ActionManifest& m = in.manifest;
  // Slots run parallel to m.bindings; added ones start zeroed, and existing ones keep their last
  // reading.
  in.memory.resize(m.bindings.size());
  std::vector<ActionState> out;
  std::vector<bool> bound(m.actions.size(), false);
  for (size_t b = 0; b < m.bindings.size(); b++) {
    const ActionBinding& binding = m.bindings[b];
    const ManifestAction& action = m.actions[binding.action];
    const Controller* c = w.hands[binding.hand];
    bound[binding.action] = true;
    ActionState s;
    s.action = inputHandle(in, action.name);
    s.device = w.handHandle[binding.hand];
    s.origin = b < w.origins.size() ? w.origins[b] : 0;
    s.type = static_cast<uint8_t>(action.type);
    s.deviceIndex = w.deviceIndex[binding.hand];
    // Pose and haptic bindings need only a present controller; the others need its thumbstick.
    bool readable = c && (binding.source == ActionSource::Pose || binding.source == ActionSource::Haptic ||
                          c->hasThumbstick);
    s.active = readable && active[action.set][binding.hand] ? 1 : 0;
    // An inactive binding reads as zero. If its set is switched off while x is 0.8, that update
    // reports dx = -0.8.
    BindingMemory now;
    if (s.active) {
      const Thumbstick& t = c->stick;
      if (binding.source == ActionSource::Position) {
        now.x = t.x;
        now.y = t.y;
      } else if (binding.source == ActionSource::Click) {
        now.state = t.click;
      } else if (binding.source == ActionSource::Touch) {
        now.state = thumbstickTouched(t);
      }
    }
    BindingMemory& before = in.memory[b];
    bool changed = now.x != before.x || now.y != before.y || now.state != before.state;
    // A changedNs of 0 marks a slot not yet read, so its first update counts as the time of
    // change.
    now.changedNs = changed || before.changedNs == 0 ? nowNs : before.changedNs;
    s.x = now.x;
    s.y = now.y;
    s.dx = now.x - before.x;
    s.dy = now.y - before.y;
    s.state = now.state ? 1 : 0;
    s.changed = now.state != before.state ? 1 : 0;
    // Seconds relative to now, hence negative: a change 20 ms ago gives -0.02.
    s.updateTime = -static_cast<float>(double(nowNs - now.changedNs) * 1e-9);
    before = now;
    out.push_back(s);
  }
  for (size_t a = 0; a < m.actions.size(); a++) {
    // An action with two bindings has two states by now; one with none gets a single state here,
    // without device or origin.
    if (bound[a]) continue;
    ActionState s;
    s.action = inputHandle(in, m.actions[a].name);
    s.type = static_cast<uint8_t>(m.actions[a].type);
    out.push_back(s);
  }
  return out;
}

}  // namespace vrsim
