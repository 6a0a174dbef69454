// gizmod_view's wait for a dump of its own: right after the request is made, the dump files are
// still the previous frame's (or missing), and gizmod writes the image before the description.
#pragma once

#include <string>

namespace tzo::gizmod {

// True once the dump at `image` and `description` is whole and, when `request` exists at the call,
// written after it: the request taken and both files replaced. False with one line in `error` when
// `waitMs` passes first.
bool awaitFreshDump(const std::string& request, const std::string& image, const std::string& description,
                    int waitMs, std::string& error);

}  // namespace tzo::gizmod
