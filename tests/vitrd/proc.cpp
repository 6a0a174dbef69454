/*
 * Runs child processes for tests and collects their output as lines. Starting a child forks it
 * with one pipe each for stdout and stderr; pumping polls both and drains them into buffers that
 * are cut into lines. Waiting for a line or for the exit repeats short pumps until a monotonic
 * deadline, so output keeps flowing while a test waits. Searches see only what earlier pumps have
 * collected.
 */
#include "proc.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

long long nowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

// Text after the last line feed stays in the buffer: "a\nb" yields "a" and keeps "b" for the next
// read.
void splitLines(std::string& buf, std::vector<std::string>& lines) {
  size_t nl;
  while ((nl = buf.find('\n')) != std::string::npos) {
    lines.push_back(buf.substr(0, nl));
    buf.erase(0, nl + 1);
  }
}

// Sets the caller's descriptor to -1 at end of stream, which is how the other methods know that it
// is closed.
bool drain(int& fd, std::string& buf, std::vector<std::string>& lines) {
  char chunk[4096];
  for (;;) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n > 0) {
      buf.append(chunk, size_t(n));
      continue;
    }
    if (n == 0) {  // end of stream: keep a last unterminated line too
      splitLines(buf, lines);
      if (!buf.empty()) lines.push_back(buf);
      buf.clear();
      close(fd);
      fd = -1;
    }
    break;
  }
  splitLines(buf, lines);
  return fd >= 0;
}

}  // namespace

Proc::~Proc() {
  if (pid > 0 && !exited) {
    kill(pid, SIGKILL);
    waitExit(2000);
  }
  // Collects the last output after the kill, so that the check below sees it too.
  pump(0);
  if (outFd >= 0) close(outFd);
  if (errFd >= 0) close(errFd);
  // The GL checks of a test build: a failed GL call, or a uniform name no shader declares, is a
  // fault of the program that printed it, whatever the test looked at.
  for (const std::string& line : out)
    if (line.rfind("gl error: ", 0) == 0 || line.rfind("gl uniform: ", 0) == 0)
      ADD_FAILURE() << (argv0.empty() ? "a child" : argv0) << " printed: " << line;
}

bool Proc::start(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  argv0 = argv.empty() ? "" : argv[0];
  int o[2], e[2];
  if (pipe2(o, O_CLOEXEC) != 0) return false;
  if (pipe2(e, O_CLOEXEC) != 0) return false;
  pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    dup2(o[1], 1);
    dup2(e[1], 2);
    int devnull = open("/dev/null", O_RDONLY);
    if (devnull >= 0) dup2(devnull, 0);
    // putenv keeps the pointer it is given, hence the copy, which is never freed because exec
    // replaces the process.
    for (const std::string& kv : env) putenv(strdup(kv.c_str()));
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    // A failed exec shows up as exit code 127, while start itself has already returned true.
    _exit(127);
  }
  // While the parent held a write end open, reading would never reach end of stream.
  close(o[1]);
  close(e[1]);
  outFd = o[0];
  errFd = e[0];
  fcntl(outFd, F_SETFL, O_NONBLOCK);
  fcntl(errFd, F_SETFL, O_NONBLOCK);
  return true;
}

void Proc::pump(int ms) {
  pollfd p[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  if (outFd < 0 && errFd < 0) {
    // With both streams closed there is nothing to poll; sleeping keeps waiting loops from
    // spinning.
    if (ms > 0) usleep(useconds_t(ms) * 1000);
    return;
  }
  poll(p, 2, ms);
  if (outFd >= 0) drain(outFd, outBuf, out);
  if (errFd >= 0) drain(errFd, errBuf, err);
}

int Proc::findLine(const std::string& text, size_t from) const {
  for (size_t i = from; i < out.size(); i++)
    if (out[i].find(text) != std::string::npos) return int(i);
  return -1;
}

int Proc::countLines(const std::string& text) const {
  int n = 0;
  for (const std::string& l : out) n += l.find(text) != std::string::npos;
  return n;
}

// Searches from the first line collected, so a line printed before the call matches at once.
int Proc::waitLine(const std::string& text, int timeoutMs, bool fromErr) {
  long long end = nowMs() + timeoutMs;
  for (;;) {
    const std::vector<std::string>& lines = fromErr ? err : out;
    for (size_t i = 0; i < lines.size(); i++)
      if (lines[i].find(text) != std::string::npos) return int(i);
    long long left = end - nowMs();
    if (left <= 0) return -1;
    if (outFd < 0 && errFd < 0 && exited) return -1;
    pump(int(left < 50 ? left : 50));
    if (!exited) waitExit(0);
  }
}

bool Proc::waitExit(int timeoutMs) {
  long long end = nowMs() + timeoutMs;
  for (;;) {
    if (!exited) {
      int st = 0;
      pid_t r = waitpid(pid, &st, WNOHANG);
      if (r == pid) {
        exited = true;
        // A child that exits with 3 gives 3; one killed by SIGKILL (9) gives 137.
        status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      }
    }
    if (exited) {
      pump(0);
      pump(0);
      return true;
    }
    long long left = end - nowMs();
    if (left <= 0) return false;
    pump(int(left < 20 ? left : 20));
  }
}

void Proc::signal(int sig) {
  // A reaped pid may be reused by another process, and kill with -1 would reach many.
  if (pid > 0 && !exited) kill(pid, sig);
}

std::string Proc::transcript() const {
  std::string t = "--- stdout\n";
  for (const std::string& l : out) t += l + "\n";
  t += outBuf + "--- stderr\n";
  for (const std::string& l : err) t += l + "\n";
  return t + errBuf;
}

std::string runCommand(const std::vector<std::string>& argv, int& code, int timeoutMs,
                       const std::vector<std::string>& env) {
  Proc p;
  code = -1;
  if (!p.start(argv, env)) return "";
  // On timeout the partial output is dropped and the code stays -1.
  if (!p.waitExit(timeoutMs)) {
    p.signal(SIGKILL);
    p.waitExit(1000);
    return "";
  }
  code = p.status;
  std::string s;
  for (const std::string& l : p.out) s += l + "\n";
  return s;
}
