// Following the spec file without looking at it on every turn of the loop. An inotify watch on the
// file's directory says when an entry of the file's name was written and closed, created or moved
// in, and the idle wait is a poll on that watch, so a change also ends the wait at once. The file is
// looked at when an event named it, while there is no watch (no inotify, a directory that is not
// there yet or was moved or deleted: the watch is tried again every turn), and at least every
// kSpecCheckEveryNs for what a watch on the directory cannot see (a symbolic link's target).
#pragma once

#include <cstdint>
#include <string>

inline constexpr uint64_t kSpecCheckEveryNs = 250000000ull;

struct SpecWatch {
  int fd = -1;  // the inotify descriptor, -1 when inotify is not available
  int wd = -1;  // the watch on the directory, -1 while there is none
  uint64_t lastCheckNs = 0;
  bool named = false;  // a wait ended on an event that named the file
};

// Whether the spec file at `path` is to be looked at now: reads every pending event and (re)makes
// the watch when there is none. Making the watch counts as a reason to look, since the file may
// have changed while there was none.
bool specDue(SpecWatch& w, const std::string& path, uint64_t now);

// Waits `ns`, or less when an event names the file (or the watch ends) or a signal arrives. Events
// about other files in the directory are read and the wait goes on.
void waitOnSpec(SpecWatch& w, const std::string& path, uint64_t ns);

void closeSpecWatch(SpecWatch& w);
