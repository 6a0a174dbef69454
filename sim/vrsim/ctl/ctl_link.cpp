/*
 * Carries one command over a local packet socket. connectTo opens the connection and checks the
 * peer; exchange then sends a single request and joins the parts of the answer. Errors are printed
 * here, so callers only need the result.
 */
#include "ctl_link.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "messages.h"

namespace vrsim {
namespace {

constexpr uint64_t kCtlTimeoutNs = 5000000000ull;

}  // namespace

int connectTo(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The path must leave room for its terminating null, which is copied along with it.
  if (path.size() >= sizeof addr.sun_path) {
    std::fprintf(stderr, "vrsim: socket path %s is too long\n", path.c_str());
    return -1;
  }
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  int s = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (s < 0 || connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    std::fprintf(stderr, "vrsim: no runtime answers at %s (%s)\n", path.c_str(), std::strerror(errno));
    if (s >= 0) close(s);
    return -1;
  }
  // The peer is checked before anything has been sent to it.
  if (std::string why = peerRefusal(s, path); !why.empty()) {
    std::fprintf(stderr, "vrsim: not connecting: %s\n", why.c_str());
    close(s);
    return -1;
  }
  return s;
}

bool exchange(int s, const std::vector<std::string>& args, bool& ok, std::string& text, std::vector<int>& fds) {
  Writer w;
  w.u32(OpControl);
  w.u32(1);
  encode(w, ControlRequest{args});
  if (!sendPacket(s, w.bytes, -1)) {
    std::fprintf(stderr, "vrsim: cannot send the command: %s\n", std::strerror(errno));
    return false;
  }
  // One deadline of five seconds covers the whole answer, not each part.
  uint64_t deadline = monoNs() + kCtlTimeoutNs;
  static char buf[kMaxPacket];
  for (;;) {
    int got = -1;
    long n = recvPacket(s, buf, sizeof buf, &got, deadline);
    if (n <= 0) {
      std::fprintf(stderr, "vrsim: the runtime did not answer (%s)\n", n == 0 ? "connection closed" : std::strerror(errno));
      return false;
    }
    // Handed over before decoding, so the caller can close it even if the part is malformed.
    if (got >= 0) fds.push_back(got);
    Reader r(buf, static_cast<size_t>(n));
    r.u32();  // the sequence number
    ControlReply chunk;
    if (!decode(r, chunk)) {
      std::fprintf(stderr, "vrsim: malformed answer from the runtime\n");
      return false;
    }
    // Each part overwrites ok, so the last one decides, while the text grows until a part says no
    // more follow.
    ok = chunk.ok != 0;
    text += chunk.text;
    if (!chunk.more) return true;
  }
}

}  // namespace vrsim
