// Single instance: two exclusive file locks, one next to the status file and one named after the
// overlay key prefix, so two daemons share neither a status file nor a key prefix.
#pragma once

#include <string>

#include "lock_file.h"

// The status file's lock: out + ".lock".
std::string outLockPath(const std::string& out);
// The key prefix's lock: "/dev/shm/tzo/" + the sanitised prefix + "lock".
std::string keyLockPath(const std::string& keyPrefix);
