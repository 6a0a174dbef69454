// The wearer's virtual keyboard as an application opens it: for one of its overlays (or for the
// application itself), with the text typed so far. `ctl keyboard` types into it.
#pragma once

#include <cstdint>
#include <string>

namespace vrsim {

constexpr size_t kMaxKeyboardText = 4095;  // bytes

struct Keyboard {
  bool shown = false;
  int owner = 0;         // the client it is shown for
  uint64_t overlay = 0;  // its overlay, 0 for the application itself
  uint64_t userValue = 0;
  uint32_t charMax = 0;  // characters it takes, 0 for no limit but kMaxKeyboardText
  bool minimal = false;  // KeyboardFlag_Minimal: the text comes at Done, no character events
  std::string text;      // kept after it closes, for GetKeyboardText
};

}  // namespace vrsim
