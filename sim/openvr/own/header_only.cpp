// Our OpenVR header declares no interface beyond the five that served.cpp hands out, and no older
// release's.
#include "served.h"

namespace vrsim {

void* headerOnlyInterface(const char*) { return nullptr; }

// Older releases are served by the runtime module only, built against the SDK's header.
void* historyInterface(const char*) { return nullptr; }

}  // namespace vrsim
