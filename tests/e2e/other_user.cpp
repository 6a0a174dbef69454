/*
 * Forks children that run under an unused uid and gid, and waits for them with a deadline.
 */
#include "other_user.h"

#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

bool canBeAnotherUser() {
  if (geteuid() != 0) return false;
  // Root alone does not prove it: a refused id change makes the child exit 126, not 0.
  pid_t pid = forkAsStranger([] { return 0; });
  return pid > 0 && waitStranger(pid, 5000) == 0;
}

pid_t forkAsStranger(const std::function<int()>& body) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  // Groups and gid go first, since dropping the uid gives up the right to change them.
  if (setgroups(0, nullptr) != 0 || setresgid(kStrangerGid, kStrangerGid, kStrangerGid) != 0 ||
      setresuid(kStrangerUid, kStrangerUid, kStrangerUid) != 0)
    _exit(126);
  _exit(body());
}

int waitStranger(pid_t pid, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
