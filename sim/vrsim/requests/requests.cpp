// The dispatch of every request: its header, who may send it, its fields decoded, its answer<Name>
// called and its reply sent, all from the table in wire_ops.h.
#include "requests.h"

#include <unistd.h>

#include "answers.h"
#include "wire.h"

namespace vrsim {
namespace {

// Who may send an operation (the `who` column of wire_ops.h).
enum class Access { Anyone, Greeting, Camera, App };
// Who sends its reply (the `sends` column).
enum class Answer { One, Own };

bool allowed(Access who, const Client& c) {
  switch (who) {
    case Access::Anyone: return true;
    case Access::Greeting: return !c.hello && !c.camera;
    case Access::Camera: return !c.hello;
    case Access::App: return c.hello;  // an application says hello before anything else
  }
  return false;
}

template <class Request>
bool run(bool (*handler)(RequestContext&, const Request&, typename Request::Reply&), Access who, Answer answer,
         RequestContext& s, Reader& r) {
  if (!allowed(who, s.c)) return false;
  Request q;
  if (!decode(r, q)) return false;
  typename Request::Reply a;
  if (!handler(s, q, a)) return false;
  if (answer == Answer::One) {
    Writer w;
    w.u32(s.seq);
    encode(w, a);
    s.replies.push_back({w.bytes, s.replyFd});
    s.replyFd = -1;
  }
  return true;
}

bool dispatch(uint32_t op, RequestContext& s, Reader& r) {
  switch (op) {
#define X(name, number, who, sends, request, reply) \
  case Op##name:                                     \
    return run<name##Request>(answer##name, Access::who, Answer::sends, s, r);
    VRSIM_OPS(X)
#undef X
  }
  return false;
}

}  // namespace

bool handleRequest(Runtime& rt, Client& c, const uint8_t* data, size_t size, int fd, uint64_t nowNs,
                   std::vector<OutPacket>& replies) {
  Reader r(data, size);
  uint32_t op = r.u32(), seq = r.u32();
  int replyFd = -1;
  RequestContext s{rt, c, nowNs, seq, fd, replyFd, replies};
  bool good = r.ok && dispatch(op, s, r);
  if (fd >= 0) close(fd);
  if (replyFd >= 0) close(replyFd);
  return good;
}

}  // namespace vrsim
