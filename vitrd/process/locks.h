// Single instance: two exclusive file locks, one next to the status file and one named after the
// overlay key prefix, so two daemons share neither a status file nor a key prefix.
#pragma once

#include <string>

#include "lock_file.h"

// lockFile with its result apart: the descriptor, or -1 with nothing left open, `held` true when
// another process holds the lock (worth trying again later), otherwise `error` the system's reason
// (a missing or read-only directory, a path under a regular file). The file is never removed.
int lockPath(const std::string& path, bool& held, std::string& error);

// A lock file deleted or replaced while the daemon runs no longer keeps a second instance out, so
// the lock is checked again before each status write: while `path` names the locked file (same
// device and inode) nothing happens; otherwise the path is locked anew and `fd` becomes that lock.
// False when another process holds the path now. A negative `fd` (no lock taken) passes.
bool keepLock(int& fd, const std::string& path);

// The status file's lock: out + ".lock".
std::string outLockPath(const std::string& out);
// The key prefix's lock: "/dev/shm/tzo/" + the sanitised prefix + "lock".
std::string keyLockPath(const std::string& keyPrefix);
