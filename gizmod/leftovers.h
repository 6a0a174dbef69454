// What the checked build of gizmod looks for once its teardown is done: GL objects still alive
// just before the context goes, and descriptors and target mappings the process did not have
// before start-up. Each finding is one line of text naming what was left.
#pragma once

#include <string>
#include <vector>

namespace tzo::gizmod {

// Every name up to a bound that is still a texture, renderbuffer, framebuffer, buffer, vertex
// array, program or shader of the current context, as "texture 3" and so on.
std::vector<std::string> liveGLObjects();

// The process's open descriptors, as "N -> target".
std::vector<std::string> openDescriptors();
// The mappings of shared-memory buffers (memfd) the process holds, one line of /proc/self/maps each.
std::vector<std::string> bufferMappings();
// The entries of `after` that `before` does not hold.
std::vector<std::string> newEntries(const std::vector<std::string>& before, const std::vector<std::string>& after);

}  // namespace tzo::gizmod
