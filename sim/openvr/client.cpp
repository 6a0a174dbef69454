// Initialisation, the exported functions and the request/reply exchange with vrsim.
#include "client.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "names.h"
#include "not_simulated.h"
#include "reply_spin.h"
#include "served.h"

namespace vrsim {
namespace {

constexpr size_t kTrackedOps = 128;  // above every operation number
#define X(name, number, who, sends, request, reply) \
  static_assert(number < kTrackedOps, "each operation needs its own reply timing");
VRSIM_OPS(X)
#undef X

struct Connection {
  std::mutex mutex;
  int sock = -1;
  uint32_t seq = 0;
  uint32_t token = 0;
  bool initialised = false;
  std::string path;
  const StatePage* page = nullptr;  // mapped read-only while connected, when the runtime gave one
  uint32_t slot = kNoSlot;
  ReplySpin spin[kTrackedOps];  // per operation: how long its calls look for their reply
};

Connection& connection() {
  static Connection c;
  return c;
}

// Why the last connection attempt failed, and the description handed out for it.
std::mutex g_detailMutex;
std::string g_detail;
std::string g_describedDetail;

void setConnectDetail(const std::string& text) {
  std::lock_guard<std::mutex> lock(g_detailMutex);
  g_detail = text;
}

void closeLocked(Connection& c) {
  if (c.sock >= 0) close(c.sock);
  c.sock = -1;
  unmapStatePage(c.page);
  c.page = nullptr;
  c.slot = kNoSlot;
  forgetImports();
  forgetCameraStreams();
}

// True when the runtime's end of the socket is closed (it exited or was killed), without waiting.
bool hungUp(int sock) {
  pollfd pfd{sock, POLLRDHUP, 0};
  int n;
  do {
    n = poll(&pfd, 1, 0);
  } while (n < 0 && errno == EINTR);
  return n > 0 && (pfd.revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL)) != 0;
}

// Sends a whole packet, waiting for room in the socket buffer until the deadline.
bool sendUntil(int sock, const std::string& bytes, int passFd, uint64_t deadlineNs) {
  for (;;) {
    if (sendPacket(sock, bytes, passFd)) return true;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
    uint64_t now = monoNs();
    if (now >= deadlineNs) {
      errno = ETIMEDOUT;
      return false;
    }
    pollfd pfd{sock, POLLOUT, 0};
    poll(&pfd, 1, static_cast<int>((deadlineNs - now + 999999) / 1000000));
  }
}

enum class CallResult { Ok, Gone, TimedOut };

// Sends one request and waits for its reply. A descriptor that comes with the reply goes to
// *fdOut when the caller wants one, else it is closed.
CallResult exchange(Connection& c, Op op, const Writer& payload, std::string& reply, int passFd,
                    int* fdOut = nullptr) {
  uint32_t seq = ++c.seq;
  Writer w;
  w.u32(op);
  w.u32(seq);
  w.bytes += payload.bytes;
  uint64_t deadline = monoNs() + static_cast<uint64_t>(kCallTimeoutMs) * 1000000ull;
  if (!sendUntil(c.sock, w.bytes, passFd, deadline)) return errno == ETIMEDOUT ? CallResult::TimedOut : CallResult::Gone;
  static thread_local char buf[kMaxPacket];
  ReplySpin& spin = c.spin[static_cast<size_t>(op) % kTrackedOps];
  uint64_t sentNs = monoNs();
  uint64_t budget = spinBudgetNs(spin);
  bool looked = false;  // whether this call's look for its reply is over
  for (;;) {
    int fd = -1;
    long n = recvOne(c.sock, buf, sizeof buf, &fd);
    if (n == -1 && errno == EAGAIN) {
      if (!looked && monoNs() - sentNs < budget) continue;
      if (!looked) noteReply(spin, budget, false, 0);
      looked = true;
      n = recvPacket(c.sock, buf, sizeof buf, &fd, deadline);
    } else if (!looked && n > 0) {
      noteReply(spin, budget, true, monoNs() - sentNs);
      looked = true;
    }
    Reader r(buf, n > 0 ? static_cast<size_t>(n) : 0);
    uint32_t got = r.u32();
    if (fd >= 0 && (!fdOut || !r.ok || got != seq)) {
      close(fd);  // only the state page's reply carries one
      fd = -1;
    }
    if (n == -1 && errno == ETIMEDOUT) return CallResult::TimedOut;
    if (n <= 0 || !r.ok) return CallResult::Gone;
    if (got != seq) continue;  // the late reply to a call that already timed out
    reply.assign(buf + 4, static_cast<size_t>(n) - 4);
    if (fdOut) *fdOut = fd;
    return CallResult::Ok;
  }
}

// Maps the runtime's state page, unless $VRSIM_STATE_PAGE is 0; false when the runtime did not
// answer (a runtime that has no page to give, or a page that does not fit, is no failure: every
// call then goes over the socket).
bool askForStatePage(Connection& c) {
  const char* env = std::getenv("VRSIM_STATE_PAGE");
  if (env && std::strcmp(env, "0") == 0) return true;
  std::string reply;
  int fd = -1;
  if (exchange(c, OpStatePage, Writer{}, reply, -1, &fd) != CallResult::Ok) return false;
  StatePageReply page;
  if (decoded(reply, page) && page.given && fd >= 0 && page.slot < kPageSlots) {
    c.page = mapStatePage(fd);
    c.slot = c.page ? page.slot : kNoSlot;
  }
  if (fd >= 0) close(fd);
  return true;
}

// Opens the socket and says hello; the init error (None on success).
vr::EVRInitError connectLocked(Connection& c, vr::EVRApplicationType type) {
  c.path = socketPath("");
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (c.path.size() >= sizeof addr.sun_path) {
    setConnectDetail("the socket path " + c.path + " is too long");
    return vr::VRInitError_IPC_ConnectFailed;
  }
  std::memcpy(addr.sun_path, c.path.c_str(), c.path.size() + 1);
  int s = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (s < 0) {
    setConnectDetail(std::string("socket: ") + std::strerror(errno));
    return vr::VRInitError_IPC_ConnectFailed;
  }
  if (connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    int e = errno;
    close(s);
    setConnectDetail("no vrsim runtime answers at " + c.path + " (" + std::strerror(e) +
                     "); start one with \"vrsim run\"");
    return vr::VRInitError_IPC_ConnectFailed;
  }
  if (std::string why = peerRefusal(s, c.path); !why.empty()) {
    close(s);
    std::fprintf(stderr, "vrsim client: not connecting: %s\n", why.c_str());
    setConnectDetail(why);
    return vr::VRInitError_IPC_ConnectFailed;
  }
  c.sock = s;
  Writer w;
  encode(w, HelloRequest{static_cast<uint32_t>(type), kProtocolVersion});
  std::string reply;
  CallResult r = exchange(c, OpHello, w, reply, -1);
  if (r != CallResult::Ok) {
    closeLocked(c);
    setConnectDetail("the vrsim runtime at " + c.path +
                     (r == CallResult::TimedOut ? " did not answer in time" : " closed the connection"));
    return r == CallResult::TimedOut ? vr::VRInitError_IPC_ConnectFailedAfterMultipleAttempts
                                     : vr::VRInitError_IPC_ConnectFailed;
  }
  HelloReply hello;
  uint32_t error = decoded(reply, hello) ? hello.error : uint32_t(vr::VRInitError_IPC_CompositorInvalidConnectResponse);
  if (error == vr::VRInitError_None && !askForStatePage(c)) {
    setConnectDetail("the vrsim runtime at " + c.path + " did not answer the request for its state page");
    error = vr::VRInitError_IPC_ConnectFailed;
  }
  if (error != vr::VRInitError_None) closeLocked(c);
  return static_cast<vr::EVRInitError>(error);
}

}  // namespace

PageAccess::PageAccess() : lock(connection().mutex) {
  Connection& c = connection();
  if (!c.page || c.sock < 0) return;
  if (hungUp(c.sock)) {
    closeLocked(c);
    return;
  }
  page = c.page;
  slot = c.slot;
}

bool call(Op op, const Writer& payload, std::string& reply, int passFd) {
  Connection& c = connection();
  std::lock_guard<std::mutex> lock(c.mutex);
  if (c.sock < 0) return false;
  CallResult r = exchange(c, op, payload, reply, passFd);
  if (r == CallResult::Gone) closeLocked(c);
  return r == CallResult::Ok;
}

bool eventFromWire(const WireEvent& e, vr::VREvent_t& out) {
  if (!e.has) return false;
  vr::VREvent_t got{};
  got.eventType = e.type;
  got.trackedDeviceIndex = e.device;
  got.eventAgeSeconds = e.age;
  static_assert(sizeof got.data == sizeof e.data);
  std::memcpy(&got.data, e.data.data(), sizeof got.data);
  out = got;
  return true;
}

vr::EVRInitError initRuntime(vr::EVRApplicationType type, uint32_t& token) {
  Connection& c = connection();
  std::lock_guard<std::mutex> lock(c.mutex);
  vr::EVRInitError error = vr::VRInitError_None;
  if (c.sock < 0) {
    error = connectLocked(c, type);
    if (error == vr::VRInitError_None) forgetNotes();
  }
  // Not connected now: the line goes to the application's standard error.
  if (error == vr::VRInitError_Init_InvalidApplicationType && type == vr::VRApplication_Scene)
    std::fprintf(stderr, "openvr: %s\n", kSceneRefused);
  if (error == vr::VRInitError_None) {
    c.token++;
    c.initialised = true;
  }
  token = error == vr::VRInitError_None ? c.token : 0;
  return error;
}

void shutdownRuntime() {
  Connection& c = connection();
  std::lock_guard<std::mutex> lock(c.mutex);
  closeLocked(c);
  c.initialised = false;
}

uint32_t initToken() {
  Connection& c = connection();
  std::lock_guard<std::mutex> lock(c.mutex);
  return c.token;
}

bool runtimeAnswers() {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string path = socketPath("");
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  int s = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (s < 0) return false;
  bool ok = connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(s);
  return ok;
}

void* genericInterface(const char* version, vr::EVRInitError* peError) {
  vr::EVRInitError error = vr::VRInitError_None;
  void* result = nullptr;
  {
    Connection& c = connection();
    std::lock_guard<std::mutex> lock(c.mutex);
    if (!c.initialised) error = vr::VRInitError_Init_NotInitialized;
  }
  if (error == vr::VRInitError_None) {
    result = servedInterface(version);
    if (!result) {
      error = vr::VRInitError_Init_InterfaceNotFound;
      noteRefusedVersion(version);
    }
  }
  if (peError) *peError = error;
  return result;
}

bool interfaceVersionValid(const char* version) {
  if (interfaceServed(version)) return true;
  noteRefusedVersion(version);
  return false;
}

const char* describeInitError(vr::EVRInitError error) {
  bool connectError = error == vr::VRInitError_IPC_ConnectFailed ||
                      error == vr::VRInitError_IPC_ConnectFailedAfterMultipleAttempts;
  std::lock_guard<std::mutex> lock(g_detailMutex);
  if (!connectError || g_detail.empty()) return initErrorDescription(error);
  g_describedDetail = std::string(initErrorDescription(error)) + ": " + g_detail;
  return g_describedDetail.c_str();
}

}  // namespace vrsim
