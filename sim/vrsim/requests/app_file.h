// Reading a file an application names (its action manifest and binding files): vrsim opens it with
// its own rights, so a path that runs through a symbolic link owned by another user (who could
// point it anywhere) is refused, as is anything but a regular file within the cap.
#pragma once

#include <cstddef>
#include <string>

namespace vrsim {

// The whole file at the absolute `path` into `bytes`. Every component is opened in turn without
// following links; a link is followed (at most 40 of them) only when this user or root owns it.
// False with one phrase in `error` (e.g. "/tmp/x is a link owned by uid 1001") otherwise.
bool readApplicationFile(const std::string& path, size_t cap, std::string& bytes, std::string& error);

// `name` relative to the directory of `file` (both absolute), unless `name` is absolute itself.
std::string besideFile(const std::string& file, const std::string& name);

}  // namespace vrsim
