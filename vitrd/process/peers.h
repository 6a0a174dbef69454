// Finding processes by name through /proc: SteamVR's server and compositor are watched by their
// command names, never started.
#pragma once

#include <string>

// The first process (in /proc directory order, id at least 1) whose comm equals name; -1 if none.
int findPid(const std::string& name);

// Whether pid still runs a program called name (a reused id does not count, nor a process that
// has exited and waits to be reaped).
bool pidIs(int pid, const std::string& name);
