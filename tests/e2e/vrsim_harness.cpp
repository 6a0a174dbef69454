#include "vrsim_harness.h"

#include <dirent.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "json.h"

namespace {

// Runs argv with stdout and stderr captured; returns the child's pid (stdout pipe in outFd).
pid_t spawn(const std::vector<std::string>& argv, int& outFd, int& errFd) {
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]);
    close(out[1]);
    close(err[0]);
    close(err[1]);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  outFd = out[0];
  errFd = err[0];
  return pid;
}

std::string readAll(int fd) {
  std::string s;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0) s.append(buf, static_cast<size_t>(n));
  close(fd);
  return s;
}

}  // namespace

std::string makeScratchDir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/vrsim-e2e-XXXXXX";
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  return mkdtemp(buf.data()) ? std::string(buf.data()) : std::string();
}

bool startVrsim(Vrsim& v, const std::string& dir, const std::string& scene, const std::vector<std::string>& options,
                std::vector<std::string>* before) {
  // This test process adopts vrsim's compositor when the server dies, and reaps it, so that a killed
  // process disappears from /proc instead of lingering as a zombie.
  prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
  v.dir = dir;
  v.socket = dir + "/vrsim.sock";
  std::vector<std::string> argv{VRSIM_BIN, "run", "--socket", v.socket};
  if (!scene.empty()) {
    argv.push_back("--scene");
    argv.push_back(scene);
  }
  argv.insert(argv.end(), options.begin(), options.end());
  int outFd, errFd;
  v.pid = spawn(argv, outFd, errFd);
  if (v.pid < 0) return false;
  close(errFd);
  // The ready line comes first on standard output (after the web page's address, when it serves
  // one); the rest is drained by a thread so vrsim never blocks on a full pipe.
  std::string line;
  for (;;) {
    line.clear();
    char c;
    ssize_t n;
    while ((n = read(outFd, &c, 1)) == 1 && c != '\n') line += c;
    if (n != 1 || line.rfind("vrsim ready", 0) == 0) break;
    if (before) before->push_back(line);
  }
  std::thread([outFd] {
    char buf[4096];
    while (read(outFd, buf, sizeof buf) > 0) {
    }
    close(outFd);
  }).detach();
  setenv("VRSIM_SOCKET", v.socket.c_str(), 1);
  return line == "vrsim ready " + v.socket;
}

void stopVrsim(Vrsim& v) {
  if (v.pid <= 0) return;
  if (ctl(v, {"stop"}).exitCode != 0) kill(v.pid, SIGKILL);
  waitpid(v.pid, nullptr, 0);
  // Reap an orphaned compositor, if the server was killed.
  while (waitpid(-1, nullptr, WNOHANG) > 0) {
  }
  v.pid = -1;
}

CtlResult ctl(const Vrsim& v, const std::vector<std::string>& args) {
  std::vector<std::string> argv{VRSIM_BIN, "ctl", "--socket", v.socket};
  argv.insert(argv.end(), args.begin(), args.end());
  CtlResult r;
  int outFd, errFd;
  pid_t pid = spawn(argv, outFd, errFd);
  if (pid < 0) return r;
  std::string err;
  std::thread errReader([&] { err = readAll(errFd); });
  r.out = readAll(outFd);
  errReader.join();
  r.err = err;
  int status = 0;
  waitpid(pid, &status, 0);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

CtlResult runVrsim(const std::vector<std::string>& args, int timeoutMs) {
  std::vector<std::string> argv{VRSIM_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  CtlResult r;
  int outFd, errFd;
  pid_t pid = spawn(argv, outFd, errFd);
  if (pid < 0) return r;
  int status = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      status = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Reap a compositor left behind by a killed server.
  while (waitpid(-1, nullptr, WNOHANG) > 0) {
  }
  r.out = readAll(outFd);
  r.err = readAll(errFd);
  r.exitCode = status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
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
  if (!readDocument(json, v, error)) return -1e300;
  return v.num(key, -1e300);
}
