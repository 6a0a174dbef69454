#include "ctl.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "json.h"
#include "png.h"
#include "view_ctl.h"
#include "messages.h"

namespace vrsim {
namespace {

constexpr uint64_t kCtlTimeoutNs = 5000000000ull;

int connectTo(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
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
  if (std::string why = peerRefusal(s, path); !why.empty()) {
    std::fprintf(stderr, "vrsim: not connecting: %s\n", why.c_str());
    close(s);
    return -1;
  }
  return s;
}

// Sends the command and collects its reply chunks; false (with a printed line) when the runtime
// does not answer.
bool exchange(int s, const std::vector<std::string>& args, bool& ok, std::string& text, std::vector<int>& fds) {
  Writer w;
  w.u32(OpControl);
  w.u32(1);
  encode(w, ControlRequest{args});
  if (!sendPacket(s, w.bytes, -1)) {
    std::fprintf(stderr, "vrsim: cannot send the command: %s\n", std::strerror(errno));
    return false;
  }
  uint64_t deadline = monoNs() + kCtlTimeoutNs;
  static char buf[kMaxPacket];
  for (;;) {
    int got = -1;
    long n = recvPacket(s, buf, sizeof buf, &got, deadline);
    if (n <= 0) {
      std::fprintf(stderr, "vrsim: the runtime did not answer (%s)\n", n == 0 ? "connection closed" : std::strerror(errno));
      return false;
    }
    if (got >= 0) fds.push_back(got);
    Reader r(buf, static_cast<size_t>(n));
    r.u32();  // the sequence number
    ControlReply chunk;
    if (!decode(r, chunk)) {
      std::fprintf(stderr, "vrsim: malformed answer from the runtime\n");
      return false;
    }
    ok = chunk.ok != 0;
    text += chunk.text;
    if (!chunk.more) return true;
  }
}

// Writes the texture whose buffer came with the capture answer, and adds the file to the answer.
bool finishCapture(const std::string& file, int fd, std::string& text) {
  JVal v;
  std::string error;
  if (fd < 0 || !readDocument(text, v, error) || v.kind != JVal::Object) {
    std::fprintf(stderr, "vrsim: the runtime sent no texture\n");
    return false;
  }
  const JVal* format = v.get("format");
  if (!writeCapturePng(fd, static_cast<uint32_t>(v.num("width", 0)), static_cast<uint32_t>(v.num("height", 0)),
                       static_cast<uint32_t>(v.num("stride", 0)), static_cast<uint32_t>(v.num("offset", 0)),
                       format && format->kind == JVal::String ? format->text : "", file, error)) {
    std::fprintf(stderr, "vrsim: capture: %s\n", error.c_str());
    return false;
  }
  text.pop_back();  // the closing brace
  text += ", \"file\": " + jsonEscape(file) + "}";
  return true;
}

}  // namespace

int runCtl(const std::string& socket, const std::vector<std::string>& args) {
  if (args.empty()) {
    std::fprintf(stderr, "vrsim: ctl needs a command (state, overlays, ...; see vrsim --help)\n");
    return 2;
  }
  std::vector<std::string> sent = args;
  std::string file, error;
  ViewRequest view;
  bool viewing = args[0] == "view";
  if (args[0] == "capture") {
    if (args.size() != 3) {
      std::fprintf(stderr, "vrsim: usage: vrsim ctl capture KEY FILE.png\n");
      return 2;
    }
    file = args[2];
    sent.pop_back();
  } else if (viewing) {
    if (!parseViewRequest(args, view, error)) {
      std::fprintf(stderr, "vrsim: %s\n", error.c_str());
      return 2;
    }
    sent = {"view"};  // the runtime sends the world; this process renders it
  } else if (args[0] == "place-box" && !placeBoxArgs(args, sent, error)) {
    std::fprintf(stderr, "vrsim: %s\n", error.c_str());
    return error.rfind("usage:", 0) == 0 ? 2 : 1;
  }
  int s = connectTo(socketPath(socket));
  if (s < 0) return 1;
  bool ok = false;
  std::string text;
  std::vector<int> fds;
  bool answered = exchange(s, sent, ok, text, fds);
  close(s);
  int code = 0;
  if (!answered) {
    code = 1;
  } else if (!ok) {
    std::fprintf(stderr, "vrsim: %s\n", text.c_str());
    code = 1;
  } else if (viewing) {
    std::string answer;
    if (finishView(view, text, fds, answer))
      std::printf("%s\n", answer.c_str());
    else
      code = 1;  // finishView printed why
  } else if (!file.empty() && !finishCapture(file, fds.empty() ? -1 : fds[0], text)) {
    code = 1;  // finishCapture printed why
  } else {
    std::printf("%s\n", text.c_str());
  }
  for (int fd : fds) close(fd);
  return code;
}

}  // namespace vrsim
