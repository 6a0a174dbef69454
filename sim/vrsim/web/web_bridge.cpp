#include "web_bridge.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>

namespace vrsim {

bool openBridge(WebBridge& b) {
  b.wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  return b.wakeFd >= 0;
}

void closeBridge(WebBridge& b) {
  std::lock_guard<std::mutex> lock(b.mutex);
  for (auto& c : b.waiting) c->abandoned = true;
  b.waiting.clear();
  if (b.wakeFd >= 0) close(b.wakeFd);
  b.wakeFd = -1;
  b.answered.notify_all();
}

bool askRuntime(WebBridge& b, const std::vector<std::string>& args, CtlReply& reply, uint64_t timeoutNs) {
  auto cmd = std::make_shared<WebCommand>();
  cmd->args = args;
  std::unique_lock<std::mutex> lock(b.mutex);
  if (b.wakeFd < 0 || b.waiting.size() >= kMaxWaitingWebCommands) {
    reply = {false, "the runtime is busy", {}};
    return false;
  }
  b.waiting.push_back(cmd);
  uint64_t one = 1;
  if (write(b.wakeFd, &one, sizeof one) < 0) {
    // The counter is full only when the loop has not read it for 2^64 - 1 wakes: it is awake.
  }
  bool done = b.answered.wait_for(lock, std::chrono::nanoseconds(timeoutNs), [&] { return cmd->done || b.wakeFd < 0; });
  if (!done) {
    cmd->abandoned = true;
    reply = {false, "the runtime did not answer in time", {}};
    return false;
  }
  reply = cmd->reply;
  return true;
}

bool answerWebCommands(Runtime& rt, WebBridge& b, uint64_t nowNs) {
  uint64_t count = 0;
  if (b.wakeFd >= 0 && read(b.wakeFd, &count, sizeof count) < 0) {
    // Nothing counted: commands may still wait from before the last read.
  }
  bool ran = false;
  for (;;) {
    std::shared_ptr<WebCommand> cmd;
    {
      std::lock_guard<std::mutex> lock(b.mutex);
      if (b.waiting.empty()) break;
      cmd = b.waiting.front();
      b.waiting.pop_front();
      if (cmd->abandoned) continue;
    }
    // The runtime is this thread's alone: the command runs without the lock.
    CtlReply r = runControl(rt, cmd->args, nowNs);
    ran = true;
    std::lock_guard<std::mutex> lock(b.mutex);
    if (cmd->abandoned) {
      for (int fd : r.fds) close(fd);
      continue;
    }
    cmd->reply = r;
    cmd->done = true;
    b.answered.notify_all();
  }
  return ran;
}

}  // namespace vrsim
