/*
 * Takes text snapshots of the process's open descriptors and memfd mappings from /proc/self;
 * newEntries compares an earlier snapshot with a later one to show what was added in between.
 */
#include "leftovers.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace tzo::gizmod {

std::vector<std::string> openDescriptors() {
  std::vector<std::string> fds;
  DIR* d = opendir("/proc/self/fd");
  if (!d) return fds;
  const int own = dirfd(d);
  while (dirent* e = readdir(d)) {
    // Skips "." and "..", and the descriptor this listing itself holds, which is closed before the
    // return.
    if (e->d_name[0] < '0' || e->d_name[0] > '9' || std::atoi(e->d_name) == own) continue;
    char target[512];
    const std::string link = std::string("/proc/self/fd/") + e->d_name;
    ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    // readlink writes no terminator; a failed call leaves an empty target.
    target[n > 0 ? n : 0] = 0;
    fds.push_back(std::string(e->d_name) + " -> " + target);
  }
  closedir(d);
  std::sort(fds.begin(), fds.end());
  return fds;
}

std::vector<std::string> bufferMappings() {
  std::vector<std::string> maps;
  std::ifstream in("/proc/self/maps");
  for (std::string line; std::getline(in, line);)
    if (line.find("/memfd:") != std::string::npos) maps.push_back(line);
  return maps;
}

std::vector<std::string> newEntries(const std::vector<std::string>& before, const std::vector<std::string>& after) {
  std::vector<std::string> added;
  // Compared as whole lines: a descriptor number reopened on another target counts as new.
  for (const std::string& a : after)
    if (std::find(before.begin(), before.end(), a) == before.end()) added.push_back(a);
  return added;
}

}  // namespace tzo::gizmod
