// The interface's focus, as the Steam client keeps it: which card of the main window is focused.
// vrsim holds it so that the page and `vrsim ctl` can move it; the client stand-in reads it and
// raises the focused card's glass.
#pragma once

#include <vector>
#include <string>

#include "control.h"

namespace vrsim {

// focus [N|next|prev]: moves the focus to card N (0-based) or the next or previous card; with no
// argument only answers. Answers {"focus": N, "cards": C, "moves": M}, M counting the moves.
CtlReply focusCommand(Runtime& rt, const std::vector<std::string>& args);

// focus-at left|right X Y: moves the focus to the main window's card that the eye sees at (X, Y),
// fractions of its picture from the top left (a click on the page's view); elsewhere it stays.
// Answers {"focus": N, "hit": card or -1, "moves": M}.
CtlReply focusAt(Runtime& rt, const std::vector<std::string>& args, uint64_t nowNs);

}  // namespace vrsim
