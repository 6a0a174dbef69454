// What the checked build of gizmod looks for once its teardown is done: descriptors and target
// mappings the process did not have before start-up (GL objects alive at the context's release are
// reported by gl_leaks.h). Each finding is one line of text naming what was left.
#pragma once

#include <string>
#include <vector>

namespace tzo::gizmod {

// The process's open descriptors, as "N -> target".
std::vector<std::string> openDescriptors();
// The mappings of shared-memory buffers (memfd) the process holds, one line of /proc/self/maps each.
std::vector<std::string> bufferMappings();
// The entries of `after` that `before` does not hold.
std::vector<std::string> newEntries(const std::vector<std::string>& before, const std::vector<std::string>& after);

}  // namespace tzo::gizmod
