/*
 * Runs vrsim as a child process and controls it through further short runs of the same program.
 * startVrsim fills in the directory and socket path, launches the runtime, waits for its ready
 * line and points this process's client library at the socket. After that ctl can send commands,
 * until stopVrsim ends the process. The /proc readers take a plain pid and need no Vrsim.
 */
#include "vrsim_harness.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "json.h"

using namespace tzo;

namespace {

// vrsim on a loaded machine (llvmpipe draws beside it on every core) still gets ready in well
// under a second; a start that has not by then is stuck.
constexpr int kReadyMs = 10000;

}  // namespace

std::string vrsimPath() { return VRSIM_BIN; }

std::string makeScratchDir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/vrsim-e2e-XXXXXX";
  // mkdtemp overwrites the X's in place, so it needs a writable, NUL-terminated copy. The result
  // is an empty string when it fails.
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  return mkdtemp(buf.data()) ? std::string(buf.data()) : std::string();
}

bool startVrsimProcess(Proc& p, const std::string& socket, const std::string& scene,
                       const std::vector<std::string>& options) {
  std::vector<std::string> argv{vrsimPath(), "run", "--socket", socket};
  if (!scene.empty()) argv.insert(argv.end(), {"--scene", scene});
  argv.insert(argv.end(), options.begin(), options.end());
  if (!p.start(argv)) {
    std::fprintf(stderr, "vrsim: could not start %s\n", argv[0].c_str());
    return false;
  }
  // The ready line comes first on standard output (after the web page's address, when it serves
  // one), naming the socket it answers on.
  int ready = p.waitLine("vrsim ready", kReadyMs);
  // The whole line must match, so a runtime that is ready on another socket counts as a failed
  // start.
  if (ready >= 0 && p.out[size_t(ready)] == "vrsim ready " + socket) return true;
  std::fprintf(stderr, "vrsim did not get ready on %s:\n%s\n", socket.c_str(), p.transcript().c_str());
  return false;
}

void stopVrsimProcess(Proc& p, const std::string& socket) {
  if (p.pid <= 0) return;
  if (!p.exited && vrsimCtl(socket, {"stop"}).exitCode == 0) p.waitExit(3000);
  // Runs even after a clean stop, to catch what is left of the process group.
  p.killGroup();
}

CtlResult vrsimCtl(const std::string& socket, const std::vector<std::string>& args, int timeoutMs) {
  std::vector<std::string> argv{vrsimPath(), "ctl", "--socket", socket};
  argv.insert(argv.end(), args.begin(), args.end());
  return runProgram(argv, timeoutMs);
}

bool startVrsim(Vrsim& v, const std::string& dir, const std::string& scene, const std::vector<std::string>& options,
                std::vector<std::string>* before) {
  v.dir = dir;
  v.socket = dir + "/vrsim.sock";
  bool ready = startVrsimProcess(v.proc, v.socket, scene, options);
  if (before) {
    before->clear();
    // After a failed start there is no ready line to break at, so the caller gets everything that
    // was printed.
    for (const std::string& line : v.proc.out) {
      if (line.rfind("vrsim ready", 0) == 0) break;
      before->push_back(line);
    }
  }
  setenv("VRSIM_SOCKET", v.socket.c_str(), 1);
  return ready;
}

void stopVrsim(Vrsim& v) { stopVrsimProcess(v.proc, v.socket); }

CtlResult ctl(const Vrsim& v, const std::vector<std::string>& args) { return vrsimCtl(v.socket, args); }

CtlResult runVrsim(const std::vector<std::string>& args, int timeoutMs) {
  std::vector<std::string> argv{vrsimPath()};
  argv.insert(argv.end(), args.begin(), args.end());
  return runProgram(argv, timeoutMs);
}

std::string commOf(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/comm");
  std::string line;
  std::getline(f, line);
  return line;
}

int openDescriptors(pid_t pid) {
  DIR* d = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
  if (!d) return -1;
  int n = 0;
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.') n++;
  closedir(d);
  return n;
}

double jsonNumber(const std::string& json, const std::string& key) {
  JVal v;
  std::string error;
  // -1e300 stands for an unreadable reply or a missing member, since -1 is a real value in
  // replies.
  if (!readDocument(json, v, error)) return -1e300;
  return v.num(key, -1e300);
}
