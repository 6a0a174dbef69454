#include "proc.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

extern char** environ;

// The read ends of the child's stdout (0), stderr (1) and events (2, its descriptor 3). Both the
// reader thread and the test's own pump read them, under the lock, into `pending`, which only the
// test's thread takes lines from; a stream at its end stays open until the thread is stopped, so
// that no descriptor number is reused under the thread's poll.
constexpr int kStreams = 3;
struct ProcStreams {
  int fd[kStreams] = {-1, -1, -1};
  bool ended[kStreams] = {false, false, false};
  bool flushed[kStreams] = {false, false, false};  // the end's unterminated last line has been taken
  std::string pending[kStreams];
  int stop = -1;  // an eventfd that ends the thread
  std::mutex lock;
  std::condition_variable grew;
  std::thread reader;

  ~ProcStreams() {
    if (reader.joinable()) {
      uint64_t one = 1;
      (void)!write(stop, &one, sizeof one);
      reader.join();
    }
    for (int f : {fd[0], fd[1], fd[2], stop})
      if (f >= 0) close(f);
  }
};

namespace {

// Reads what stream `i` holds now into its pending bytes; true when anything came (or its end).
bool drainLocked(ProcStreams& s, int i) {
  bool any = false;
  char chunk[4096];
  while (!s.ended[i]) {
    ssize_t n = read(s.fd[i], chunk, sizeof chunk);
    if (n > 0) {
      s.pending[i].append(chunk, size_t(n));
      any = true;
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      s.ended[i] = true;
      any = true;
    } else if (errno == EAGAIN) {
      break;
    }
  }
  return any;
}

void readerLoop(ProcStreams& s) {
  for (;;) {
    pollfd p[kStreams + 1] = {{s.stop, POLLIN, 0}, {-1, POLLIN, 0}, {-1, POLLIN, 0}, {-1, POLLIN, 0}};
    bool open = false;
    {
      std::lock_guard<std::mutex> g(s.lock);
      for (int i = 0; i < kStreams; i++) {
        p[i + 1].fd = s.ended[i] ? -1 : s.fd[i];
        open = open || p[i + 1].fd >= 0;
      }
    }
    if (!open) return;
    if (poll(p, kStreams + 1, -1) < 0 && errno != EINTR) return;
    if (p[0].revents) return;
    std::lock_guard<std::mutex> g(s.lock);
    bool any = false;
    for (int i = 0; i < kStreams; i++) any = drainLocked(s, i) || any;
    if (any) s.grew.notify_all();
  }
}

void splitLines(std::string& buf, std::vector<std::string>& lines) {
  size_t nl;
  while ((nl = buf.find('\n')) != std::string::npos) {
    lines.push_back(buf.substr(0, nl));
    buf.erase(0, nl + 1);
  }
}

// The test's environment with each "NAME=value" of `extra` put in, in order, as putenv would: in
// place of the entry of that name, the last of one name winning.
std::vector<std::string> environmentWith(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e; e++) env.push_back(*e);
  for (const std::string& kv : extra) {
    const size_t nameEnd = kv.find('=') + 1;
    bool replaced = false;
    for (std::string& entry : env)
      if (!replaced && entry.compare(0, nameEnd, kv, 0, nameEnd) == 0) {
        entry = kv;
        replaced = true;
      }
    if (!replaced) env.push_back(kv);
  }
  return env;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> p;
  for (std::string& s : strings) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

}  // namespace

long long monoMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

Proc::Proc() = default;

Proc::~Proc() {
  if (pid > 0 && !exited) killGroup();
  pump(0);
  // The GL checks of a test build: a failed GL call, or a uniform name no shader declares, is a
  // fault of the program that printed it, whatever the test looked at.
  for (const std::string& line : out)
    if (line.rfind("gl error: ", 0) == 0 || line.rfind("gl uniform: ", 0) == 0)
      ADD_FAILURE() << (argv0.empty() ? "a child" : argv0) << " printed: " << line;
}

bool Proc::start(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  argv0 = argv.empty() ? "" : argv[0];
  // A process whose parent dies while this test still runs is handed to the test (not to the
  // machine's init), so that the test reaps it and it leaves /proc once it is gone.
  prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
  // Everything the child needs is made before the fork: between fork and exec only calls that are
  // safe in a copy of a threaded process.
  std::vector<std::string> args = argv;
  // The events go to descriptor 3 unless the test names a descriptor of its own.
  std::vector<std::string> withEvents = {"TZO_EVENTS_FD=3"};
  withEvents.insert(withEvents.end(), env.begin(), env.end());
  std::vector<std::string> environment = environmentWith(withEvents);
  std::vector<char*> argp = pointers(args), envp = pointers(environment);
  int o[2], e[2], ev[2];
  if (pipe2(o, O_CLOEXEC) != 0) return false;
  if (pipe2(e, O_CLOEXEC) != 0) {
    close(o[0]);
    close(o[1]);
    return false;
  }
  if (pipe2(ev, O_CLOEXEC) != 0) {
    for (int f : {o[0], o[1], e[0], e[1]}) close(f);
    return false;
  }
  int devnull = open("/dev/null", O_RDONLY | O_CLOEXEC);
  pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    dup2(o[1], 1);
    dup2(e[1], 2);
    // dup2 onto itself would keep close-on-exec.
    if (ev[1] == 3)
      fcntl(3, F_SETFD, 0);
    else
      dup2(ev[1], 3);
    if (devnull >= 0) dup2(devnull, 0);
    execve(argp[0], argp.data(), envp.data());
    _exit(127);
  }
  close(o[1]);
  close(e[1]);
  close(ev[1]);
  if (devnull >= 0) close(devnull);
  if (pid < 0) {
    close(o[0]);
    close(e[0]);
    close(ev[0]);
    return false;
  }
  setpgid(pid, pid);  // also here, so that a group kill straight after the start finds the group
  streams = std::make_unique<ProcStreams>();
  streams->fd[0] = o[0];
  streams->fd[1] = e[0];
  streams->fd[2] = ev[0];
  for (int f : {o[0], e[0], ev[0]}) fcntl(f, F_SETFL, O_NONBLOCK);
  streams->stop = eventfd(0, EFD_CLOEXEC);
  streams->reader = std::thread(readerLoop, std::ref(*streams));
  return true;
}

void Proc::pump(int ms) {
  if (!streams) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return;
  }
  ProcStreams& s = *streams;
  std::unique_lock<std::mutex> g(s.lock);
  for (int i = 0; i < kStreams; i++) drainLocked(s, i);
  auto somethingNew = [&] {
    for (int i = 0; i < kStreams; i++)
      if (!s.pending[i].empty() || (s.ended[i] && !s.flushed[i])) return true;
    return false;
  };
  if (allFlushed()) {  // every stream ended and taken in: only the wait is left
    g.unlock();
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return;
  }
  if (ms > 0 && !somethingNew()) s.grew.wait_for(g, std::chrono::milliseconds(ms), somethingNew);
  std::string* buf[2] = {&outBuf, &errBuf};
  std::vector<std::string>* lines[2] = {&out, &err};
  addEventBytes(events, s.pending[2]);
  s.pending[2].clear();
  if (s.ended[2]) s.flushed[2] = true;
  for (int i = 0; i < 2; i++) {
    buf[i]->append(s.pending[i]);
    s.pending[i].clear();
    splitLines(*buf[i], *lines[i]);
    if (s.ended[i] && !s.flushed[i]) {  // end of stream: keep a last unterminated line too
      if (!buf[i]->empty()) lines[i]->push_back(*buf[i]);
      buf[i]->clear();
      s.flushed[i] = true;
    }
  }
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

int Proc::waitLine(const std::string& text, int timeoutMs, bool fromErr) {
  long long end = monoMs() + timeoutMs;
  for (;;) {
    const std::vector<std::string>& lines = fromErr ? err : out;
    for (size_t i = 0; i < lines.size(); i++)
      if (lines[i].find(text) != std::string::npos) return int(i);
    long long left = end - monoMs();
    if (left <= 0) return -1;
    if (exited && allFlushed()) return -1;
    pump(int(left < 50 ? left : 50));
    if (!exited) waitExit(0);
  }
}

int Proc::waitEvent(std::string_view tag, std::string_view name,
                    std::initializer_list<tzo::logging::Field> fields, int timeoutMs) {
  long long end = monoMs() + timeoutMs;
  for (;;) {
    const int i = findEvent(events, tag, name, fields);
    if (i >= 0) return i;
    long long left = end - monoMs();
    if (left <= 0) return -1;
    if (exited && allFlushed()) return -1;
    pump(int(left < 50 ? left : 50));
    if (!exited) waitExit(0);
  }
}

bool Proc::allFlushed() const {
  if (!streams) return true;
  for (bool f : streams->flushed)
    if (!f) return false;
  return true;
}

bool Proc::waitExit(int timeoutMs) {
  long long end = monoMs() + timeoutMs;
  for (;;) {
    if (!exited && pid > 0) {
      int st = 0;
      pid_t r = waitpid(pid, &st, WNOHANG);
      if (r == pid) {
        exited = true;
        status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      }
    }
    if (exited) {
      pump(0);  // what it printed before it ended is in the pipes now
      return true;
    }
    long long left = end - monoMs();
    if (left <= 0) return false;
    pump(int(left < 20 ? left : 20));
  }
}

void Proc::signal(int sig) {
  if (pid > 0 && !exited) kill(pid, sig);
}

void Proc::killGroup() {
  if (pid <= 0) return;
  kill(-pid, SIGKILL);
  if (!exited) {
    kill(pid, SIGKILL);  // should it not have made its group yet
    waitExit(2000);
  }
  // Reaps the members that were handed to this test, for as long as SIGKILL takes to end them.
  for (long long end = monoMs() + 2000; monoMs() < end;) {
    pid_t r = waitpid(-pid, nullptr, WNOHANG);
    if (r < 0) break;  // none of them is this test's child
    if (r == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

std::string Proc::transcript() const {
  std::string t = "--- stdout\n";
  for (const std::string& l : out) t += l + "\n";
  t += outBuf + "--- stderr\n";
  for (const std::string& l : err) t += l + "\n";
  return t + errBuf;
}

CommandResult runProgram(const std::vector<std::string>& argv, int timeoutMs, const std::vector<std::string>& env) {
  CommandResult r;
  Proc p;
  if (!p.start(argv, env)) return r;
  bool ended = p.waitExit(timeoutMs);
  if (!ended) p.killGroup();
  r.exitCode = ended ? p.status : -1;
  r.out = joined(p.out) + p.outBuf;
  r.err = joined(p.err) + p.errBuf;
  return r;
}

std::string runCommand(const std::vector<std::string>& argv, int& code, int timeoutMs,
                       const std::vector<std::string>& env) {
  CommandResult r = runProgram(argv, timeoutMs, env);
  code = r.exitCode;
  return r.out;
}
