// Single instance: two exclusive file locks, one next to the status file and one named after the
// overlay key prefix, so two daemons share neither a status file nor a key prefix.
#pragma once

#include <string>

// Creates the file's directory, opens (creating, mode 0644, close-on-exec) and takes an exclusive
// non-blocking flock. The descriptor, or -1 with nothing left open. The file is never removed.
int lockPath(const std::string& path);

// The status file's lock: out + ".lock".
std::string outLockPath(const std::string& out);
// The key prefix's lock: "/dev/shm/tzo/" + the sanitised prefix + "lock".
std::string keyLockPath(const std::string& keyPrefix);
