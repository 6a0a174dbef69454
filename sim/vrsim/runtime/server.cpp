// `vrsim run`: the listening socket, the poll loop over the clients, the compositor process and
// the stop signals. The process names itself "vrserver" and forks "vrcompositor".
#include "server.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "env.h"
#include "json.h"
#include "outside_file.h"
#include "publish.h"
#include "requests.h"
#include "scene.h"
#include "web_server.h"
#include "wire.h"

namespace vrsim {
namespace {

constexpr int kPacketsPerWakeup = 64;
constexpr uint64_t kSpinNs = 50000;
constexpr size_t kMaxSceneBytes = 1u << 20;
// The poll set: the stop signals, the listening socket, the compositor's link, the web page's
// wake-up, then the clients.
constexpr size_t kFirstClientFd = 4;

bool fillAddress(const std::string& path, sockaddr_un& addr) {
  addr = {};
  addr.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// True when another runtime already answers at `path`.
bool someoneListens(const sockaddr_un& addr) {
  int s = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (s < 0) return false;
  bool listening = connect(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 || errno == EAGAIN;
  close(s);
  return listening;
}

int listenOn(const std::string& path, ino_t& inode) {
  sockaddr_un addr;
  if (!fillAddress(path, addr)) {
    std::fprintf(stderr, "vrsim: socket path %s is empty or too long\n", path.c_str());
    return -1;
  }
  if (someoneListens(addr)) {
    std::fprintf(stderr, "vrsim: another runtime answers at %s\n", path.c_str());
    return -1;
  }
  // Only a socket left behind by a runtime that was killed is removed; anything else at the path
  // (a file given by mistake) is not ours to destroy.
  struct stat old;
  if (lstat(path.c_str(), &old) == 0) {
    if (!S_ISSOCK(old.st_mode)) {
      std::fprintf(stderr, "vrsim: %s exists and is not a socket; not replacing it\n", path.c_str());
      return -1;
    }
    unlink(path.c_str());
  }
  int s = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (s < 0) {
    std::fprintf(stderr, "vrsim: socket: %s\n", std::strerror(errno));
    return -1;
  }
  mode_t mask = umask(077);  // only this user may connect (peers are checked again on accept)
  int b = bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  umask(mask);
  struct stat st;
  if (b != 0 || listen(s, 64) != 0 || stat(path.c_str(), &st) != 0) {
    std::fprintf(stderr, "vrsim: cannot listen on %s: %s\n", path.c_str(), std::strerror(errno));
    close(s);
    return -1;
  }
  inode = st.st_ino;
  return s;
}

// Forks the compositor process; it lives until its end of `pair` closes (the server exits or
// dies) or it is killed. Returns its pid and the server's end of the pair in `serverEnd` once the
// child carries its name: whoever looks for "vrcompositor" after the ready line must find it.
pid_t startCompositor(int listenFd, int& serverEnd) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return -1;
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid < 0) {
    close(pair[0]);
    close(pair[1]);
    return -1;
  }
  if (pid == 0) {
    prctl(PR_SET_NAME, "vrcompositor", 0, 0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    if (getppid() != parent) _exit(0);
    signal(SIGINT, SIG_IGN);  // the server ends it; a terminal's Ctrl-C reaches the server
    close(listenFd);
    close(pair[0]);
    char c = 'n';
    if (write(pair[1], &c, 1) != 1) _exit(0);  // named: the server may announce itself
    for (;;) {
      ssize_t r = read(pair[1], &c, 1);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
    }
    _exit(0);
  }
  close(pair[1]);
  char named = 0;
  ssize_t r;
  while ((r = read(pair[0], &named, 1)) < 0 && errno == EINTR) {
  }
  if (r != 1) {  // the child ended before naming itself
    close(pair[0]);
    waitpid(pid, nullptr, 0);
    errno = ECHILD;
    return -1;
  }
  serverEnd = pair[0];
  return pid;
}

void stopCompositor(Runtime& rt, bool announce) {
  if (rt.compositorUp && rt.compositorPid > 0) {
    kill(rt.compositorPid, SIGKILL);
    waitpid(rt.compositorPid, nullptr, 0);
  }
  if (rt.compositorLink >= 0) close(rt.compositorLink);
  rt.compositorLink = -1;
  if (rt.compositorUp && announce)
    std::printf("vrsim: vrcompositor (pid %d) is gone; overlay calls and imports now fail\n", rt.compositorPid);
  rt.compositorUp = false;
  // What showed the overlays is gone: none is visible (in `ctl overlays`, IsOverlayVisible, the view).
  for (auto& [h, o] : rt.overlays) o.visible = false;
}

// Sends what the client has queued; false when the client must be dropped.
bool flush(Client& c) {
  while (!c.out.empty()) {
    OutPacket& p = c.out.front();
    if (!sendPacket(c.fd, p.bytes, p.fd)) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
      return false;
    }
    if (p.fd >= 0) close(p.fd);
    c.outBytes -= p.bytes.size();
    c.out.pop_front();
  }
  return true;
}

// The connection that has said nothing for longest, or 0.
int oldestSilent(const Runtime& rt) {
  int id = 0;
  uint64_t since = UINT64_MAX;
  for (const auto& [i, c] : rt.clients)
    if (!c.spoke && c.acceptedNs < since) {
      since = c.acceptedNs;
      id = i;
    }
  return id;
}

void dropSilentClients(Runtime& rt, uint64_t now) {
  for (int id; (id = oldestSilent(rt)) != 0 && now - rt.clients[id].acceptedNs > kSilentConnectionNs;) {
    std::printf("vrsim: pid %d connected but said nothing for %.0f s; dropping it\n", rt.clients[id].pid,
                double(kSilentConnectionNs) / 1e9);
    dropClient(rt, id);
  }
}

void acceptClients(Runtime& rt, int listenFd) {
  for (;;) {
    int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    ucred cred{};
    socklen_t len = sizeof cred;
    // A full table makes room by dropping the longest silent connection, so that a control
    // command (or an application) always gets in while idle sockets hold the slots.
    if (rt.clients.size() >= kMaxClients + kControlRoom && oldestSilent(rt) != 0) {
      int id = oldestSilent(rt);
      std::printf("vrsim: dropped a connection of pid %d that said nothing, to make room\n",
                  rt.clients[id].pid);
      dropClient(rt, id);
    }
    if (rt.clients.size() >= kMaxClients + kControlRoom) {
      std::printf("vrsim: refused a connection: %zu clients already\n", rt.clients.size());
      close(fd);
      continue;
    }
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != getuid()) {
      std::printf("vrsim: refused a connection from uid %d (only uid %d may connect)\n", static_cast<int>(cred.uid),
                  static_cast<int>(getuid()));
      close(fd);
      continue;
    }
    Client c;
    c.id = rt.nextClientId++;
    c.fd = fd;
    c.pid = cred.pid;
    c.uid = cred.uid;
    c.acceptedNs = monoNs();
    rt.clients[c.id] = c;
  }
}

// Reads and answers the client's waiting packets; false when it must be dropped.
bool serveClient(Runtime& rt, Client& c) {
  static uint8_t buf[kMaxPacket];
  for (int i = 0; i < kPacketsPerWakeup; i++) {
    int fd = -1;
    long n = recvOne(c.fd, buf, sizeof buf, &fd);
    if (n == -1 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (n == 0) return false;
    if (n < 0) {
      if (n == -2) std::printf("vrsim: client pid %d sent an oversized packet; dropping it\n", c.pid);
      return false;
    }
    c.spoke = true;
    std::vector<OutPacket> replies;
    bool good = handleRequest(rt, c, buf, static_cast<size_t>(n), fd, monoNs(), replies);
    if (rt.killCompositorRequested) {
      // Before the answer goes out, so that whoever asked finds the process gone.
      rt.killCompositorRequested = false;
      stopCompositor(rt, true);
    }
    // Before the reply: whoever hears of a change must find it in the state page.
    publishState(rt);
    if (!good) {
      std::printf("vrsim: client pid %d sent a malformed request (%ld bytes); dropping it\n", c.pid, n);
      for (OutPacket& p : replies)
        if (p.fd >= 0) close(p.fd);
      return false;
    }
    for (OutPacket& p : replies) {
      c.outBytes += p.bytes.size();
      c.out.push_back(p);
    }
    if (c.outBytes > kMaxQueuedReplyBytes) {
      std::printf("vrsim: client pid %d does not read its replies; dropping it\n", c.pid);
      return false;
    }
    if (!flush(c)) return false;
  }
  return true;
}

}  // namespace

int runServer(const RunOptions& opt) {
  World world = defaultWorld();
  if (!opt.scene.empty()) {
    // A scene is kilobytes; a FIFO or a device (--scene /dev/zero) is refused, not waited on.
    OutsideFile scene;
    std::string error;
    if (readOutsideFile(opt.scene, kMaxSceneBytes, scene) != OutsideRead::Read) {
      std::fprintf(stderr, "vrsim: cannot read scene %s: %s\n", opt.scene.c_str(), scene.error.c_str());
      return 1;
    }
    if (!readScene(scene.bytes, world, error)) {
      std::fprintf(stderr, "vrsim: scene %s refused: %s\n", opt.scene.c_str(), error.c_str());
      return 1;
    }
    // A picture the scene names is found beside the scene.
    size_t slash = opt.scene.rfind('/');
    for (SteamPanel& p : world.steam)
      if (!p.picture.empty() && p.picture[0] != '/' && slash != std::string::npos)
        p.picture = opt.scene.substr(0, slash + 1) + p.picture;
  }
  setvbuf(stdout, nullptr, _IOLBF, 0);
  signal(SIGPIPE, SIG_IGN);
  rlimit lim;
  if (getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < lim.rlim_max) {
    lim.rlim_cur = lim.rlim_max;  // every imported buffer holds a descriptor
    setrlimit(RLIMIT_NOFILE, &lim);
  }

  Runtime rt;
  rt.socket = socketPath(opt.socket);
  rt.serverPid = getpid();
  ino_t inode = 0;
  int listenFd = listenOn(rt.socket, inode);
  if (listenFd < 0) return 1;

  prctl(PR_SET_NAME, "vrserver", 0, 0, 0);
  rt.compositorPid = startCompositor(listenFd, rt.compositorLink);
  rt.compositorUp = rt.compositorPid > 0;
  if (!rt.compositorUp) std::fprintf(stderr, "vrsim: cannot start vrcompositor: %s\n", std::strerror(errno));

  // The stop signals arrive through a descriptor in the poll loop (blocked after the fork, so the
  // compositor keeps the default actions).
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&stopSignals, s);
  sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
  int sigFd = signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK);
  initRuntime(rt, world, monoNs());
  openStatePage(rt);
  startCamera(rt);
  publishState(rt);
  WebServer* web = nullptr;
  if (!opt.http.empty()) {
    WebOptions wo;
    std::string error;
    if (!parseListenAddress(opt.http, wo.listen, error)) {
      std::fprintf(stderr, "vrsim: --http %s: %s\n", opt.http.c_str(), error.c_str());
    } else {
      wo.statusFiles = opt.statusFiles;
      web = startWeb(wo);
    }
    if (!web) {
      stopCamera(rt);
      closeStatePage(rt);
      stopCompositor(rt, false);
      close(listenFd);
      unlink(rt.socket.c_str());
      close(sigFd);
      return 1;
    }
  }

  OpenVRPaths paths;
  WrittenRegistry registry;
  if (opt.registerRuntime && openvrPaths(rt.socket, paths)) registry = registerRuntime(paths);
  std::printf("vrsim ready %s\n", rt.socket.c_str());
  std::printf("vrsim: vrserver pid %d, vrcompositor pid %d, scene %s\n", rt.serverPid, rt.compositorPid,
              opt.scene.empty() ? "<default>" : opt.scene.c_str());

  std::vector<pollfd> fds;
  std::vector<int> ids;
  uint64_t lastRequestNs = 0;
  while (!rt.stopRequested) {
    fds.clear();
    ids.clear();
    fds.push_back({sigFd, POLLIN, 0});
    fds.push_back({listenFd, POLLIN, 0});
    fds.push_back({rt.compositorLink, POLLIN, 0});  // a negative descriptor is skipped by poll
    fds.push_back({web ? webWakeFd(*web) : -1, POLLIN, 0});
    for (auto& [id, c] : rt.clients) {
      fds.push_back({c.fd, static_cast<short>(POLLIN | (c.out.empty() ? 0 : POLLOUT)), 0});
      ids.push_back(id);
    }
    // Applications make their calls in bursts: right after a request, look for the next one
    // without sleeping for a moment, since waking from poll costs more than the request itself.
    int waitMs = monoNs() - lastRequestNs < kSpinNs ? 0 : rt.stopByNs ? 20 : 1000;
    if (poll(fds.data(), fds.size(), waitMs) < 0 && errno != EINTR) {
      std::fprintf(stderr, "vrsim: poll: %s\n", std::strerror(errno));
      break;
    }
    if (fds[0].revents) {
      signalfd_siginfo info;
      if (read(sigFd, &info, sizeof info) > 0) {
        std::printf("vrsim: signal %u; stopping\n", info.ssi_signo);
        break;
      }
    }
    if (fds[2].revents) stopCompositor(rt, true);  // it died or was killed from outside
    if (fds[1].revents) acceptClients(rt, listenFd);
    if (fds[3].revents && web) serveWebCommands(rt, *web, monoNs());
    for (size_t i = 0; i < ids.size(); i++) {
      auto it = rt.clients.find(ids[i]);
      if (it == rt.clients.end() || fds[kFirstClientFd + i].revents == 0) continue;
      Client& c = it->second;
      bool keep = true;
      if (fds[kFirstClientFd + i].revents & POLLOUT) keep = flush(c);
      if (keep && (fds[kFirstClientFd + i].revents & (POLLIN | POLLHUP | POLLERR))) {
        keep = serveClient(rt, c);
        lastRequestNs = monoNs();
      }
      if (!keep) dropClient(rt, ids[i]);
    }
    dropSilentClients(rt, monoNs());
    publishState(rt);  // the compositor's end, a client dropped, a page command
    if (stopDue(rt, monoNs())) rt.stopRequested = true;
  }

  stopWeb(web);
  // Hand the last replies (the answer to "stop") to their clients before closing.
  for (auto& [id, c] : rt.clients) flush(c);
  stopCompositor(rt, false);
  while (!rt.clients.empty()) dropClient(rt, rt.clients.begin()->first);
  stopCamera(rt);
  closeStatePage(rt);
  close(listenFd);
  struct stat st;
  if (lstat(rt.socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_ino == inode)
    unlink(rt.socket.c_str());
  close(sigFd);
  unregisterRuntime(registry, paths);
  std::printf("vrsim stopped\n");
  return 0;
}

}  // namespace vrsim
