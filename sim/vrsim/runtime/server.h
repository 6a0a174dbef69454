// `vrsim run`: serves the simulated runtime until `vrsim ctl stop`, SIGTERM, SIGINT or SIGHUP.
#pragma once

#include <string>
#include <vector>

namespace vrsim {

struct RunOptions {
  std::string scene;   // a scene file; empty: the default scene
  std::string socket;  // empty: $VRSIM_SOCKET, $XDG_RUNTIME_DIR/vrsim.sock or /tmp/vrsim-<uid>.sock
  std::string http;    // [ADDR:]PORT of the web page; empty: no page
  std::vector<std::string> statusFiles;  // the daemons' status files the page shows
  bool registerRuntime = false;  // write the user's OpenVR path registry while running (env.h)
};

// Returns the process exit code (0 after an orderly stop, 1 when it cannot start).
int runServer(const RunOptions& opt);

}  // namespace vrsim
