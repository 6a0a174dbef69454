// `vrsim env`: the shell lines that point OpenVR applications at this vrsim, through the SDK's
// path registry variables and vrsim's runtime module.
#pragma once

#include <string>

namespace vrsim {

// Prints `export NAME='value'` lines for VR_OVERRIDE, VR_CONFIG_PATH, VR_LOG_PATH and VRSIM_SOCKET;
// 0, or 1 with one line on standard error when no runtime module is installed or built.
int printEnv(const std::string& socket);

}  // namespace vrsim
