// What vrsim does for each operation of wire_ops.h: one plain function per operation,
// answer<Name>(context, request, reply), called by handleRequest once the request has decoded.
// Each fills `reply` and returns false only when the request breaks the protocol in a way its
// fields alone cannot show (a count beyond its limit, a request out of turn): the client is then
// dropped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "messages.h"
#include "runtime.h"

using namespace tzo;

namespace vrsim {

// What a handler may use besides the request: the runtime, the client that asked and its
// descriptors. `fd` is the descriptor that came with the request (a handler that keeps it sets it
// to -1); `replyFd` one to send with the reply. Handlers that answer with their own packets
// append them to `replies`, each starting with `seq`.
struct RequestContext {
  Runtime& rt;
  Client& c;
  uint64_t nowNs;
  uint32_t seq;
  int& fd;
  int& replyFd;
  std::vector<OutPacket>& replies;
};

#define X(name, number, who, sends, request, reply) \
  bool answer##name(RequestContext& s, const name##Request& q, name##Reply& a);
VRSIM_OPS(X)
#undef X

// One line for vrsim's log about what an application did, control characters made '?'.
void logClientLine(const Client& c, std::string text);

// The input source handle of a path (GetInputSourceHandle's), made on first use; 0 when the table
// is full.
uint64_t sourceHandle(Runtime& rt, const std::string& path);
// The path of an input source handle; "" for one never given.
std::string sourcePath(const Runtime& rt, uint64_t handle);

// A pose as OpenVR's row-major 3 x 4 matrix.
Mat34 wireMatrix(const Pose& p);
// A queued event as a reply carries it, its age counted to `nowNs`.
WireEvent wireEvent(const Event& e, uint64_t nowNs);

}  // namespace vrsim
