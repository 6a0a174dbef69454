// The identity of a file that another process replaces: what the daemon compares to decide whether
// to read it again.
#pragma once

#include <cstdint>

struct FileStamp {
  uint64_t ino = 0;
  int64_t size = -1;
  int64_t sec = 0;
  int64_t nsec = 0;  // modification time

  bool operator==(const FileStamp&) const = default;
};
