// vrsim as a real process on a private socket, and `vrsim ctl` against it, for every end-to-end
// test: the daemons' fixtures start it through the same calls.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "proc.h"

// What `vrsim ctl` and `vrsim` to its end answered.
using CtlResult = CommandResult;

struct Vrsim {
  Proc proc;           // the vrserver process, whose output stays in proc.out and proc.err
  std::string dir;     // private scratch directory (socket, scene, captures)
  std::string socket;
};

std::string vrsimPath();
// A fresh private directory for one test.
std::string makeScratchDir();

// Starts `vrsim run --socket SOCKET` (with an optional scene file and further run options) in `p`
// and waits for its ready line; the lines printed before it stay in p.out. False, with what it
// printed, when it ends or stays silent instead.
bool startVrsimProcess(Proc& p, const std::string& socket, const std::string& scene = "",
                       const std::vector<std::string>& options = {});
// Stops it with "ctl stop" (the process group killed when that fails or it lingers) and reaps it
// with the compositor it leaves behind when it was killed.
void stopVrsimProcess(Proc& p, const std::string& socket);
// `vrsim ctl --socket SOCKET ARGS...` to its end (killed after timeoutMs).
CtlResult vrsimCtl(const std::string& socket, const std::vector<std::string>& args, int timeoutMs = 10000);

// The same for a Vrsim on dir/vrsim.sock. startVrsim also sets VRSIM_SOCKET so that the client
// library in this process finds it; the lines printed before the ready line go to `before`.
bool startVrsim(Vrsim& v, const std::string& dir, const std::string& scene = "",
                const std::vector<std::string>& options = {}, std::vector<std::string>* before = nullptr);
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
