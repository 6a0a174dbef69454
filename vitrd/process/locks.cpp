#include "process/locks.h"

#include "spec/spec.h"

std::string outLockPath(const std::string& out) { return out + ".lock"; }

std::string keyLockPath(const std::string& keyPrefix) {
  return "/dev/shm/tzo/" + sanitizeKey(keyPrefix) + "lock";
}
