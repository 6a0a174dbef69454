// Benchmarks that run the daemons as processes: vitrd finds SteamVR by process name and both keep
// files at fixed paths, so such a benchmark runs itself again in private namespaces first.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace bench {

// Returns when this process already runs isolated (TZO_ISOLATED is set); otherwise becomes the
// same command under tests/vitrd/isolate.sh, and returns false only when that cannot start.
inline bool runIsolated(int argc, char** argv, const std::string& sourceDir) {
  if (getenv("TZO_ISOLATED")) return true;
  std::string isolate = sourceDir + "/tests/vitrd/isolate.sh";
  std::vector<char*> args = {isolate.data()};
  for (int i = 0; i < argc; i++) args.push_back(argv[i]);
  args.push_back(nullptr);
  execv(args[0], args.data());
  std::perror("isolate.sh");
  return false;
}

}  // namespace bench
