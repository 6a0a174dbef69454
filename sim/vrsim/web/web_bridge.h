// How the web server's threads reach the runtime: each control command waits in a short queue
// until the server loop, the only owner of the runtime, carries it out with the same runControl
// that `vrsim ctl` reaches, and hands the reply back. An eventfd wakes the loop; a full queue or a
// loop that does not answer in time fails the request, never the loop.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "control.h"

namespace vrsim {

constexpr size_t kMaxWaitingWebCommands = 64;
constexpr uint64_t kWebCommandTimeoutNs = 2000000000ull;

struct WebCommand {
  std::vector<std::string> args;
  CtlReply reply;
  bool done = false;
  bool abandoned = false;  // its asker stopped waiting: it is dropped, or its reply's descriptor closed
};

struct WebBridge {
  std::mutex mutex;
  std::condition_variable answered;
  std::deque<std::shared_ptr<WebCommand>> waiting;  // guarded by mutex
  int wakeFd = -1;                                  // eventfd, readable while commands wait
};

bool openBridge(WebBridge& b);
void closeBridge(WebBridge& b);

// From any thread but the loop's: runs `args` in the runtime and waits for the reply; false
// (with the reason in `reply.text`) when the queue is full or the runtime did not answer in time.
bool askRuntime(WebBridge& b, const std::vector<std::string>& args, CtlReply& reply,
                uint64_t timeoutNs = kWebCommandTimeoutNs);

// The loop's side: carries out every waiting command. True when any ran (the world may have
// changed).
bool answerWebCommands(Runtime& rt, WebBridge& b, uint64_t nowNs);

}  // namespace vrsim
