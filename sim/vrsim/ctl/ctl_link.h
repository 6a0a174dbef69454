// The control socket's client side: connects to a running vrsim and exchanges one control command
// for its reply. Shared by `vrsim ctl` and the client stand-in, which steers vrsim the same way.
#pragma once

#include <string>
#include <vector>

namespace vrsim {

// Connects to the runtime's socket at `path`; -1 (with a printed line) when nothing answers there
// or the peer is not a vrsim of this user.
int connectTo(const std::string& path);

// Sends the command and collects its reply chunks; false (with a printed line) when the runtime
// does not answer. `ok` is the runtime's verdict, `text` its answer, `fds` the descriptors it sent.
bool exchange(int s, const std::vector<std::string>& args, bool& ok, std::string& text, std::vector<int>& fds);

}  // namespace vrsim
