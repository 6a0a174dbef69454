/*
 * Judges a directory by its type, owner and mode bits, and applies that test to each level of a
 * shared-memory path, giving the first objection found.
 */
#include "trusted_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "paths.h"
#include "utf8.h"

namespace tzo {

std::string distrustedDir(const std::string& dir) {
  struct stat st;
  // lstat does not follow a link, so a link to a directory is itself refused as not a directory.
  if (lstat(dir.c_str(), &st) != 0) return "";
  const std::string name = logSafe(dir);
  if (!S_ISDIR(st.st_mode)) return name + " is not a directory";
  if (st.st_uid != geteuid() && st.st_uid != 0)
    return name + " is owned by uid " + std::to_string(st.st_uid) + ", not by this user (uid " +
           std::to_string(geteuid()) + ") or root";
  if (st.st_mode & (S_IWGRP | S_IWOTH)) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", unsigned(st.st_mode & 07777));
    return name + " may be written by other users (mode " + mode + ")";
  }
  return "";
}

std::string distrustedShmPath(const std::string& path) {
  const std::string root = kShmDir;
  if (path.rfind(root + "/", 0) != 0) return "";
  const std::string dir = dirname(path);
  // With root R and dir R/a/b, `at` becomes R, R/a, then R/a/b.
  for (std::string at = root;; at = dir.substr(0, dir.find('/', at.size() + 1))) {
    if (std::string why = distrustedDir(at); !why.empty()) return why;
    if (at.size() >= dir.size()) return "";
  }
}

}  // namespace tzo
