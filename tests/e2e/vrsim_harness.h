// Starting vrsim as a real process on a private socket, and running `vrsim ctl` against it.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct Vrsim {
  pid_t pid = -1;  // the vrserver process
  std::string dir;     // private scratch directory (socket, scene, captures)
  std::string socket;
};

struct CtlResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// A fresh private directory for one test.
std::string makeScratchDir();
// Starts `vrsim run` on dir/vrsim.sock (with an optional scene file and further run options) and
// waits for its ready line; the lines printed before it go to `before`. Sets VRSIM_SOCKET so the
// client library in this process finds it.
bool startVrsim(Vrsim& v, const std::string& dir, const std::string& scene = "",
                const std::vector<std::string>& options = {}, std::vector<std::string>* before = nullptr);
// Stops it with "ctl stop" (SIGKILL when that fails) and reaps it.
void stopVrsim(Vrsim& v);
CtlResult ctl(const Vrsim& v, const std::vector<std::string>& args);
// Runs `vrsim ARGS...` to its end; killed (exit code -1) when it runs longer than `timeoutMs`.
CtlResult runVrsim(const std::vector<std::string>& args, int timeoutMs);
// The first line of /proc/<pid>/comm, or "" when the process is gone.
std::string commOf(pid_t pid);
// Number of entries in /proc/<pid>/fd.
int openDescriptors(pid_t pid);
// A number member of a flat JSON reply (e.g. "vrcompositor"), via the project's JSON reader.
double jsonNumber(const std::string& json, const std::string& key);
