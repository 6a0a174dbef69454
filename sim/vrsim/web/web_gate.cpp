#include "web_gate.h"

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "gate_request.h"

namespace vrsim {

namespace {

uint64_t nowNs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

// A client that stops reading loses its connection after this long, as the HTTP server's own
// writes do.
constexpr int kClientWriteTimeoutSec = 2;
// How long accepting rests when this process has no descriptor left and no waiting one to drop.
constexpr int kAcceptPauseMs = 100;

// A place for one admitted connection, with the two threads that relay it, made at the start and
// kept: the number of the gate's threads never depends on what clients do.
struct Slot {
  int client = -1;
  int inner = -1;
  bool reserved = false;
  bool busy = false;
  std::string head;         // what the client sent before it was admitted
  uint64_t generation = 0;  // connections given to this place so far
  int running = 0;          // of its two threads, those still relaying the current one
  std::condition_variable work;
  std::thread up, down;
};

struct Waiting {
  uint64_t deadlineNs = 0;
  std::string bytes;
};

}  // namespace

struct WebGate {
  int listenFd = -1;
  int wakeFd = -1;
  int epollFd = -1;
  std::string innerPath, token;
  GateLimits limits;
  std::thread thread;
  std::atomic<bool> stopping{false};
  std::map<int, Waiting> waiting;  // the gate's thread only
  std::mutex mutex;                // guards what follows
  std::vector<std::unique_ptr<Slot>> slots;
  size_t served = 0, reserved = 0;  // busy places of each kind
};

namespace {

bool sendAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// A short answer from the gate itself to a connection it will not relay; best effort, the
// connection is closed right after.
void answer(int fd, const char* status, const char* why) {
  char text[256];
  int body = std::snprintf(nullptr, 0, "{\"error\": \"%s\"}", why);
  int n = std::snprintf(
      text, sizeof text,
      "HTTP/1.1 %s\r\nContent-Type: application/json\r\nContent-Length: %d\r\nRetry-After: 1\r\n"
      "Connection: close\r\n\r\n{\"error\": \"%s\"}",
      status, body, why);
  if (n > 0)
    (void)send(fd, text, std::min(static_cast<size_t>(n), sizeof text - 1), MSG_NOSIGNAL | MSG_DONTWAIT);
}

void wake(WebGate& g) {
  uint64_t one = 1;
  (void)!write(g.wakeFd, &one, sizeof one);
}

// The client's bytes to the HTTP server; the client's end of sending ends the server's reading, so
// an answer still in the making is sent.
void relayUp(const Slot& r) {
  char buf[64 * 1024];
  if (sendAll(r.inner, r.head.data(), r.head.size())) {
    for (;;) {
      ssize_t n = read(r.client, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 || !sendAll(r.inner, buf, static_cast<size_t>(n))) break;
    }
  }
  shutdown(r.inner, SHUT_WR);
}

// The server's bytes to the client; when the server is done with the connection (it closed it
// after an answer or an idle while), so is the client.
void relayDown(const Slot& r) {
  char buf[64 * 1024];
  for (;;) {
    ssize_t n = read(r.inner, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || !sendAll(r.client, buf, static_cast<size_t>(n))) break;
  }
  shutdown(r.client, SHUT_RDWR);
  shutdown(r.inner, SHUT_RDWR);
}

// One of a place's two threads: relays each connection given to the place in one direction; the
// last of the two to finish closes the connection and frees the place.
void slotThread(WebGate& g, Slot& s, bool up) {
  std::unique_lock<std::mutex> lock(g.mutex);
  for (uint64_t done = 0;;) {
    s.work.wait(lock, [&] { return g.stopping.load() || s.generation > done; });
    if (s.generation <= done) return;
    done = s.generation;
    lock.unlock();
    up ? relayUp(s) : relayDown(s);
    lock.lock();
    if (--s.running > 0) continue;
    close(s.client);
    close(s.inner);
    s.client = s.inner = -1;
    s.busy = false;
    (s.reserved ? g.reserved : g.served)--;
  }
}

int connectInner(const std::string& path) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  if (path.size() >= sizeof a.sun_path) return -1;
  std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    fd = -1;
  }
  return fd;
}

void forget(WebGate& g, int fd) {
  epoll_ctl(g.epollFd, EPOLL_CTL_DEL, fd, nullptr);
  g.waiting.erase(fd);
}

void drop(WebGate& g, int fd) {
  forget(g, fd);
  close(fd);
}

// A whole header came: the connection gets a place if one is free to it, else the gate's answer.
void admit(WebGate& g, int fd, std::string bytes) {
  forget(g, fd);
  bool reserved = false, placed = false;
  {
    std::lock_guard<std::mutex> lock(g.mutex);
    if (g.served < g.limits.served) {
      placed = true;
    } else if (g.reserved < g.limits.reserved && headerCarriesToken(bytes, g.token)) {
      placed = reserved = true;
    }
  }
  if (!placed) {
    answer(fd, "503 Service Unavailable", "the page serves as many connections as it can; try again");
    close(fd);
    return;
  }
  const int inner = connectInner(g.innerPath);
  const int flags = fcntl(fd, F_GETFL);
  timeval tv{kClientWriteTimeoutSec, 0};
  if (inner < 0 || flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 ||
      setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) != 0) {
    answer(fd, "503 Service Unavailable", "the page's server cannot be reached");
    close(fd);
    if (inner >= 0) close(inner);
    return;
  }
  // Only this thread gives places, and a place is free for every count below its limit.
  std::lock_guard<std::mutex> lock(g.mutex);
  for (auto& slot : g.slots) {
    Slot& s = *slot;
    if (s.busy) continue;
    (reserved ? g.reserved : g.served)++;
    s.busy = true;
    s.reserved = reserved;
    s.client = fd;
    s.inner = inner;
    s.head = std::move(bytes);
    s.running = 2;
    s.generation++;
    s.work.notify_all();
    return;
  }
}

// Reads what a waiting connection sent; admits it once its header is whole.
void readWaiting(WebGate& g, int fd) {
  auto it = g.waiting.find(fd);
  if (it == g.waiting.end()) return;
  std::string& bytes = it->second.bytes;
  char buf[4096];
  for (;;) {
    ssize_t n = recv(fd, buf, std::min(sizeof buf, g.limits.maxHeaderBytes + 1 - bytes.size()), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n <= 0) return drop(g, fd);
    bytes.append(buf, static_cast<size_t>(n));
    if (requestHeaderEnd(bytes) > 0) return admit(g, fd, std::move(bytes));
    if (bytes.size() > g.limits.maxHeaderBytes) {
      answer(fd, "431 Request Header Fields Too Large", "the request's header is too long");
      return drop(g, fd);
    }
  }
}

void dropOldestWaiting(WebGate& g) {
  auto oldest = std::min_element(g.waiting.begin(), g.waiting.end(), [](const auto& a, const auto& b) {
    return a.second.deadlineNs < b.second.deadlineNs;
  });
  if (oldest != g.waiting.end()) drop(g, oldest->first);
}

// Takes the connections the kernel holds, half a waiting pool at a time: a connection accepted in
// one round is read in the next before it can be pushed out. False when out of descriptors with
// none to give back.
bool acceptAll(WebGate& g) {
  for (size_t taken = 0; taken < std::max<size_t>(1, g.limits.waiting / 2); taken++) {
    int fd = accept4(g.listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EMFILE || errno == ENFILE) {
        if (g.waiting.empty()) return false;
        dropOldestWaiting(g);
        continue;
      }
      return true;
    }
    if (g.waiting.size() >= g.limits.waiting) dropOldestWaiting(g);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = fd;
    if (epoll_ctl(g.epollFd, EPOLL_CTL_ADD, fd, &ev) != 0) {
      close(fd);
      continue;
    }
    g.waiting[fd] = Waiting{nowNs() + g.limits.headerDeadlineNs, {}};
    // A browser's header is usually there already: it is admitted before a crowd behind it can
    // push it out of the waiting pool.
    readWaiting(g, fd);
  }
  return true;
}

// Closes the waiting connections whose deadline passed; the wait until the next deadline in ms, or
// -1 when none waits.
int expireWaiting(WebGate& g) {
  uint64_t now = nowNs(), next = UINT64_MAX;
  for (auto it = g.waiting.begin(); it != g.waiting.end();) {
    int fd = it->first;
    uint64_t deadline = it->second.deadlineNs;
    ++it;
    if (deadline <= now) {
      answer(fd, "408 Request Timeout", "the request's header came too slowly");
      drop(g, fd);
    } else {
      next = std::min(next, deadline);
    }
  }
  return next == UINT64_MAX ? -1 : static_cast<int>((next - now + 999999) / 1000000);
}

void gateLoop(WebGate& g) {
  bool paused = false;
  uint64_t resumeNs = 0;
  while (!g.stopping.load()) {
    int timeout = expireWaiting(g);
    if (paused) {
      uint64_t now = nowNs();
      if (now >= resumeNs) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = g.listenFd;
        epoll_ctl(g.epollFd, EPOLL_CTL_MOD, g.listenFd, &ev);
        paused = false;
      } else {
        int rest = static_cast<int>((resumeNs - now + 999999) / 1000000);
        timeout = timeout < 0 ? rest : std::min(timeout, rest);
      }
    }
    epoll_event events[256];
    int n = epoll_wait(g.epollFd, events, 256, timeout);
    bool incoming = false;
    for (int i = 0; i < n; i++) {
      int fd = events[i].data.fd;
      if (fd == g.wakeFd) {
        uint64_t count;
        (void)!read(g.wakeFd, &count, sizeof count);
      } else if (fd == g.listenFd) {
        incoming = true;  // after the waiting ones are read, which new ones could push out
      } else {
        readWaiting(g, fd);
      }
    }
    if (incoming && !acceptAll(g)) {
      // Out of descriptors: the kernel keeps the connections queued until some are freed.
      epoll_event ev{};
      ev.data.fd = g.listenFd;
      epoll_ctl(g.epollFd, EPOLL_CTL_MOD, g.listenFd, &ev);
      paused = true;
      resumeNs = nowNs() + kAcceptPauseMs * 1000000ull;
    }
  }
}

bool watch(int epollFd, int fd) {
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = fd;
  return epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &ev) == 0;
}

}  // namespace

int listenPrivately(std::string& path) {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/vrsim-web-XXXXXX";
  // mkdtemp makes a fresh directory of mode 0700: nobody else can reach a socket inside.
  if (!mkdtemp(dir.data())) {
    std::fprintf(stderr, "vrsim: cannot make a private directory for the web page: %s\n",
                 std::strerror(errno));
    return -1;
  }
  path = dir + "/http.sock";
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  int fd = path.size() < sizeof a.sun_path ? socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0) : -1;
  if (fd >= 0) std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
  if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 ||
      listen(fd, SOMAXCONN) != 0) {
    std::fprintf(stderr, "vrsim: cannot listen on %s for the web page: %s\n", path.c_str(),
                 std::strerror(errno));
    if (fd >= 0) close(fd);
    removePrivateSocket(path);
    return -1;
  }
  return fd;
}

void removePrivateSocket(const std::string& path) {
  if (path.empty()) return;
  unlink(path.c_str());
  rmdir(path.substr(0, path.find_last_of('/')).c_str());
}

WebGate* startWebGate(int listenFd, const std::string& innerPath, const std::string& token,
                      const GateLimits& limits) {
  auto* g = new WebGate;
  g->listenFd = listenFd;
  g->innerPath = innerPath;
  g->token = token;
  g->limits = limits;
  g->wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  g->epollFd = epoll_create1(EPOLL_CLOEXEC);
  int flags = fcntl(listenFd, F_GETFL);
  if (g->wakeFd < 0 || g->epollFd < 0 || flags < 0 || fcntl(listenFd, F_SETFL, flags | O_NONBLOCK) != 0 ||
      !watch(g->epollFd, listenFd) || !watch(g->epollFd, g->wakeFd)) {
    std::fprintf(stderr, "vrsim: cannot start the web page's gate: %s\n", std::strerror(errno));
    if (g->wakeFd >= 0) close(g->wakeFd);
    if (g->epollFd >= 0) close(g->epollFd);
    close(listenFd);
    delete g;
    return nullptr;
  }
  for (size_t i = 0; i < limits.served + limits.reserved; i++) {
    g->slots.push_back(std::make_unique<Slot>());
    Slot& s = *g->slots.back();
    s.up = std::thread([g, &s] { slotThread(*g, s, true); });
    s.down = std::thread([g, &s] { slotThread(*g, s, false); });
  }
  g->thread = std::thread([g] { gateLoop(*g); });
  return g;
}

void stopWebGate(WebGate* g) {
  if (!g) return;
  g->stopping = true;
  wake(*g);
  if (g->thread.joinable()) g->thread.join();
  close(g->listenFd);
  for (auto& [fd, w] : g->waiting) close(fd);
  {
    // The relays in progress end when their sockets are shut; idle places end at the flag.
    std::lock_guard<std::mutex> lock(g->mutex);
    for (auto& s : g->slots) {
      if (s->busy) {
        shutdown(s->client, SHUT_RDWR);
        shutdown(s->inner, SHUT_RDWR);
      }
      s->work.notify_all();
    }
  }
  for (auto& s : g->slots) {
    s->up.join();
    s->down.join();
  }
  close(g->wakeFd);
  close(g->epollFd);
  delete g;
}

}  // namespace vrsim
