// `vrsim env`: the shell lines that point OpenVR applications at this vrsim, through the SDK's
// path registry variables and vrsim's runtime module.
#pragma once

#include <sys/types.h>

#include <string>

namespace vrsim {

// Where an OpenVR application is pointed: the runtime module's directory, the config and log
// directories and the socket (absolute).
struct OpenVRPaths {
  std::string runtime, config, log, socket;
};
// False with one line on standard error when no runtime module is installed or built.
bool openvrPaths(const std::string& socket, OpenVRPaths& out);

// Writes the user's OpenVR path registry ($XDG_CONFIG_HOME or ~/.config, openvr/openvrpaths.vrpath)
// naming this runtime, for applications that ignore the environment; a registry that names
// another runtime is left alone (one line says so). The temporary file beside it is created
// exclusively, never through a link.
struct WrittenRegistry {
  std::string path;  // empty when nothing was written
  dev_t dev = 0;     // the file this process wrote, to know it again at removal
  ino_t ino = 0;
};
WrittenRegistry registerRuntime(const OpenVRPaths& paths);
// Removes the registry written by registerRuntime, unless it has since been changed to name
// another runtime or replaced by another writer (a second vrsim that registered while this one ran).
void unregisterRuntime(const WrittenRegistry& registry, const OpenVRPaths& paths);

// Prints `export NAME='value'` lines for VR_OVERRIDE, VR_CONFIG_PATH, VR_LOG_PATH and VRSIM_SOCKET;
// 0, or 1 with one line on standard error when no runtime module is installed or built.
int printEnv(const std::string& socket);

}  // namespace vrsim
