// gizmod's command line: options in any order, each word compared whole, a value option taking the
// next argument (the empty string when it is the last).
#pragma once

#include <string>

namespace tzo::gizmod {

struct GizmodOptions {
  std::string spec = "/dev/shm/tzo/gizmod.json";
  std::string out = "/dev/shm/tzo/gizmod-out.json";
  std::string model;  // asset directory; required
  std::string key = "gizmod.pod";
  float fps = 72;
  bool orphanOk = false;
};

// -1 to go on, else the exit code (BadArguments) after the one refusal line on standard error.
int parseGizmodOptions(int argc, char** argv, GizmodOptions& opts);

}  // namespace tzo::gizmod
