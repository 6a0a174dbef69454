/*
 * Forks the test process to run a body with its streams redirected, then collects what it wrote.
 * The memory files are created before the fork so that both processes share them, and they are
 * read only after the wait, when the child can add nothing more. A separate helper cuts such text
 * into lines.
 */
#include "child.h"

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

std::string contents(int fd) {
  std::string all;
  char buf[65536];
  // The child's writes moved the file offset that both processes share, so a plain read would
  // start at the end; pread keeps its own position.
  for (off_t at = 0;;) {
    const ssize_t n = pread(fd, buf, sizeof buf, at);
    if (n <= 0) break;
    all.append(buf, size_t(n));
    at += n;
  }
  close(fd);
  return all;
}

}  // namespace

ChildStreams inChild(const std::function<void()>& body,
                     const std::vector<std::pair<std::string, std::string>>& env, bool events) {
  const int out = memfd_create("child-out", 0);
  const int err = memfd_create("child-err", 0);
  const int ev = events ? memfd_create("child-events", 0) : -1;
  // Text still buffered at the fork would be copied into the child and written twice.
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  if (pid == 0) {
    alarm(30);  // a body that hangs ends as a signal, not as a stuck test
    dup2(out, 1);
    dup2(err, 2);
    unsetenv("TZO_LOG");
    unsetenv("TZO_EVENTS_FD");
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    if (ev >= 0) setenv("TZO_EVENTS_FD", std::to_string(ev).c_str(), 1);
    body();
    std::fflush(stdout);
    std::fflush(stderr);
    // Skips the exit handlers inherited from the test process, and with them the stdio flush,
    // hence the two calls above.
    _exit(0);
  }
  ChildStreams r;
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid)
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = contents(out);
  r.err = contents(err);
  if (ev >= 0) r.events = contents(ev);
  return r;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t from = 0;
  while (from < text.size()) {
    const size_t nl = text.find('\n', from);
    if (nl == std::string::npos) {
      lines.push_back(text.substr(from));
      break;
    }
    lines.push_back(text.substr(from, nl - from));
    from = nl + 1;
  }
  return lines;
}
