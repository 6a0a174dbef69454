// A path an application hands the runtime to read (its action manifest, an overlay's picture):
// vrsim reads it from elsewhere, so a relative one is made the application's, from its working
// directory.
#pragma once

#include <unistd.h>

#include <string>

namespace vrsim {

// `path` as an absolute path; "" when the working directory cannot be named.
inline std::string applicationPath(const char* path) {
  if (path[0] == '/') return path;
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) return "";
  return std::string(cwd) + "/" + path;
}

}  // namespace vrsim
