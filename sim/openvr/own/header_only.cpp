// Our OpenVR header declares no interface beyond the five that served.cpp hands out.
#include "served.h"

namespace vrsim {

void* headerOnlyInterface(const char*) { return nullptr; }

}  // namespace vrsim
