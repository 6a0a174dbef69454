// gizmod's status file: one line of JSON with the layout the client places the faces by, and the
// daemon's health. Replaced whole on every write.
#pragma once

#include <cstdint>
#include <string>

#include "layout.h"

namespace tzo::gizmod {

struct StatusValues {
  int pid = 0;
  bool ok = false;
  std::string key;
  int64_t frames = 0;
  float fps = 0;
  float cpuMs = 0;
  int64_t updated = 0;  // wall-clock seconds since the Unix epoch
};

// The document, line feed included. The key is written as a JSON string.
std::string statusText(const StatusValues& s, const Layout& l);

// Writes the document at `path` through writeAtomic; false with the reason in `error` when it was
// not written.
bool writeStatusFile(const std::string& path, const StatusValues& s, const Layout& l, std::string& error);

}  // namespace tzo::gizmod
