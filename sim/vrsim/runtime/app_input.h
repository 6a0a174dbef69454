// One application's input actions: the manifest it set, the handles it was given for set and action
// names, and what each binding read at its previous UpdateActionState (for deltas, "changed" and
// the time of the last change).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "action_manifest.h"
#include "messages.h"
#include "world.h"

namespace vrsim {

constexpr size_t kMaxInputHandles = 4096;

struct BindingMemory {
  float x = 0, y = 0;
  bool state = false;
  uint64_t changedNs = 0;
};

struct AppInput {
  std::string manifestPath;  // the first manifest it set; another path is refused
  bool loaded = false;
  ActionManifest manifest;
  std::map<std::string, uint64_t> handles;  // lower-case set and action names
  std::map<uint64_t, std::string> names;
  uint64_t nextHandle = 0x600000001ull;
  std::vector<BindingMemory> memory;  // one per manifest binding
};

// The handle of a set or action name (lower-cased), made on first use; 0 when the table is full.
uint64_t inputHandle(AppInput& in, const std::string& name);

// The index of the set (or action) a handle names in the loaded manifest; false when it names none.
bool setOfHandle(const AppInput& in, uint64_t handle, size_t& set);
bool actionOfHandle(const AppInput& in, uint64_t handle, size_t& action);

// What an update reads from the world: each hand's controller (null when absent), its tracked
// device index and input source handle, and each binding's origin handle.
struct InputWorld {
  std::array<const Controller*, 2> hands{};
  std::array<uint32_t, 2> deviceIndex{};
  std::array<uint64_t, 2> handHandle{};
  std::vector<uint64_t> origins;  // per binding
};

// The state of every declared action for this update, `active[set][hand]` telling which sets are
// active on which hand; the bindings' memory moves on to what was read.
std::vector<ActionState> updateActionStates(AppInput& in, const InputWorld& w,
                                            const std::vector<std::array<bool, 2>>& active, uint64_t nowNs);

}  // namespace vrsim
