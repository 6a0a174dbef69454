// Keeping the state page (state_page.h) in step with the runtime. Every change to what the page
// holds happens while a request or a loop event is handled, so the server publishes after each and
// before any reply goes out: an application that hears of a change finds it in the page.
#pragma once

#include "runtime.h"

namespace vrsim {

// Makes the runtime's state page; without one, applications ask everything over the socket.
void openStatePage(Runtime& rt);
void closeStatePage(Runtime& rt);
// Writes the world when it differs from what the page holds, and every application's count of
// queued events.
void publishState(Runtime& rt);
// Gives client `c` its slot (the one it has, when it asks again); false without a page.
bool assignPageSlot(Runtime& rt, Client& c);
// Frees the client's slot (it is leaving).
void releasePageSlot(Runtime& rt, Client& c);

}  // namespace vrsim
