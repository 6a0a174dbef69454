/*
 * Takes the directory part of a path by its text alone, and creates directories from the outermost
 * inwards.
 */
#include "paths.h"

#include <sys/stat.h>

namespace tzo {

std::string dirname(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

void mkdirs(const std::string& path, mode_t mode) {
  std::string prefix = !path.empty() && path[0] == '/' ? "/" : "";
  size_t i = 0;
  while (i < path.size()) {
    size_t end = path.find('/', i);
    if (end == std::string::npos) end = path.size();
    if (end > i) {  // doubled slashes give empty components: skipped
      if (!prefix.empty() && prefix.back() != '/') prefix += '/';
      prefix += path.substr(i, end - i);
      // For /a//b/c this runs on /a, /a/b and /a/b/c in turn, since mkdir needs the parent to
      // exist.
      mkdir(prefix.c_str(), mode);
    }
    i = end + 1;
  }
}

}  // namespace tzo
