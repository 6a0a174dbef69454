// The interface versions this build of the client library serves: exactly those of the OpenVR
// header it is compiled against, each with that header's method table.
#pragma once

namespace vrsim {

// The interface object for `version`, or null when this build does not serve it.
void* servedInterface(const char* version);
bool interfaceServed(const char* version);
// The interfaces that only one of the headers declares (the SDK's IVRCompositor), from the
// build's own source; null for any other version.
void* headerOnlyInterface(const char* version);

}  // namespace vrsim
