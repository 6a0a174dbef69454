// Names of OpenVR error codes, as the runtime reports them and as vrsim's control commands accept
// them ("VROverlayError_KeyInUse", "KeyInUse" or 17).
#pragma once

#include <cstdint>
#include <string>

namespace vrsim {

// "VROverlayError_UnknownOverlay" for 10; "VROverlayError_Unknown" for a code without a name.
const char* overlayErrorName(uint32_t error);
bool parseOverlayError(const std::string& text, uint32_t& error);

// "VRInitError_IPC_ConnectFailed" for 301; "VRInitError_Unknown" for a code without a name.
const char* initErrorSymbol(uint32_t error);
// A sentence describing the error.
const char* initErrorDescription(uint32_t error);
bool parseInitError(const std::string& text, uint32_t& error);

const char* eventTypeName(uint32_t type);

}  // namespace vrsim
