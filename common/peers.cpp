#include "peers.h"

#include <dirent.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tzo {

namespace {

// The first line of /proc/<entry>/comm without its line feed, at most 63 bytes.
bool readComm(const std::string& entry, std::string& out) {
  std::string path = "/proc/" + entry + "/comm";
  FILE* f = std::fopen(path.c_str(), "re");
  if (!f) return false;
  char buf[64];
  bool ok = std::fgets(buf, sizeof buf, f) != nullptr;
  std::fclose(f);
  if (!ok) return false;
  size_t n = std::strlen(buf);
  if (n > 0 && buf[n - 1] == '\n') buf[--n] = 0;
  out.assign(buf, n);
  return true;
}

// A process that has exited but not been reaped yet keeps its comm; it is gone all the same.
bool isZombie(const std::string& entry) {
  std::string path = "/proc/" + entry + "/stat";
  FILE* f = std::fopen(path.c_str(), "re");
  if (!f) return false;
  char buf[512];
  size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  buf[n] = 0;
  const char* close = std::strrchr(buf, ')');  // the command name may hold spaces and parentheses
  return close && close[1] == ' ' && close[2] == 'Z';
}

// Whether the process runs as this process's user (the owner of its /proc entry is its real uid).
// SteamVR runs as the wearer, as the daemons do: another user's processes of the same name (their
// own runtime, or a stand-in made to mislead) are not this daemon's runtime.
bool ownedByUs(const std::string& entry) {
  struct stat st;
  return stat(("/proc/" + entry).c_str(), &st) == 0 && st.st_uid == getuid();
}

}  // namespace

int findPid(const std::string& name) {
  DIR* d = opendir("/proc");
  if (!d) return -1;
  int found = -1;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    std::string comm;
    if (!readComm(e->d_name, comm) || comm != name || isZombie(e->d_name) || !ownedByUs(e->d_name)) continue;
    long pid = std::strtol(e->d_name, nullptr, 10);
    if (pid >= 1) {
      found = static_cast<int>(pid);
      break;
    }
  }
  closedir(d);
  return found;
}

bool pidIs(int pid, const std::string& name) {
  std::string entry = std::to_string(pid);
  std::string comm;
  return readComm(entry, comm) && comm == name && !isZombie(entry) && ownedByUs(entry);
}

bool watchParent(int parentPid) {
  if (parentPid <= 1) return true;
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  return !parentChanged(parentPid);
}

bool parentChanged(int parentPid) { return parentPid > 1 && static_cast<int>(getppid()) != parentPid; }

}  // namespace tzo
