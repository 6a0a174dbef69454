// Finding processes by name through /proc: SteamVR's server and compositor are watched by their
// command names, never started.
#pragma once

#include <string>

namespace tzo {

// The first process of this user (in /proc directory order, id at least 1) whose comm equals name
// and that has not exited (a zombie waiting to be reaped does not count); -1 if none. Other users'
// processes are never this daemon's runtime, whatever their names.
int findPid(const std::string& name);

// Whether pid still runs a program called name as this user (a reused id does not count, nor a
// process that has exited and waits to be reaped).
bool pidIs(int pid, const std::string& name);

// The daemon's parent: recorded at start, watched through the parent-death signal, and checked by
// the main loop. A parent id of 1 or less at start means there is nothing to watch.
// Asks the kernel for SIGTERM when the parent dies; false when the parent is already another
// process than `parentPid` (it died before the request took effect).
bool watchParent(int parentPid);
// Whether the process's parent is no longer `parentPid`.
bool parentChanged(int parentPid);

}  // namespace tzo
