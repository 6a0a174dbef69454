// What a careless or hostile user of vrsim can do to it: a socket path that names a file, a scene
// that never ends, connections that never speak, names that are not UTF-8.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "json.h"
#include "other_user.h"
#include "utf8.h"
#include "vrsim_client.h"
#include "vrsim_harness.h"

namespace {

std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

int connectSilently(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  int s = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (s >= 0 && connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(s);
    return -1;
  }
  return s;
}

// vrsim removes only a socket no runtime answers on; a file or directory given as --socket is
// refused and left as it was, at start and at stop.
TEST(VrsimHostile, ASocketPathThatIsNoSocketIsLeftAlone) {
  std::string dir = makeScratchDir();
  std::string file = dir + "/notes.txt";
  std::ofstream(file) << "precious\n";
  std::string sub = dir + "/subdir";
  ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
  for (const std::string& path : {file, sub}) {
    CtlResult r = runVrsim({"run", "--socket", path}, 5000);
    EXPECT_EQ(r.exitCode, 1) << path << r.out;
    EXPECT_EQ(r.err, "vrsim: " + path + " exists and is not a socket; not replacing it\n");
  }
  EXPECT_EQ(slurp(file), "precious\n");
  struct stat st;
  EXPECT_TRUE(stat(sub.c_str(), &st) == 0 && S_ISDIR(st.st_mode));

  // A socket nobody answers on (a killed runtime's) is still taken over.
  std::string stale = dir + "/vrsim.sock";
  int s = socket(AF_UNIX, SOCK_SEQPACKET, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, stale.c_str(), stale.size() + 1);
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  close(s);
  Vrsim sim;
  ASSERT_TRUE(startVrsim(sim, dir));
  // Replaced by a file while it runs: the stop leaves the file.
  ASSERT_EQ(unlink(stale.c_str()), 0);
  std::ofstream(stale) << "not a socket\n";
  sim.proc.signal(SIGTERM);
  ASSERT_TRUE(sim.proc.waitExit(5000));
  EXPECT_EQ(slurp(stale), "not a socket\n");
}

// A scene that is a device or a FIFO is refused at once instead of being read for ever.
TEST(VrsimHostile, ASceneThatIsNoRegularFileIsRefusedAtOnce) {
  std::string dir = makeScratchDir();
  std::string fifo = dir + "/scene.json";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct {
    std::string scene;
    std::string why;
  } cases[] = {
      {"/dev/zero", "is a character device, not a regular file"},
      {fifo, "is a FIFO, not a regular file"},
      {dir + "/missing.json", "No such file or directory"},
  };
  for (auto& c : cases) {
    CtlResult r = runVrsim({"run", "--socket", dir + "/vrsim.sock", "--scene", c.scene}, 5000);
    EXPECT_EQ(r.exitCode, 1) << c.scene;
    EXPECT_EQ(r.err, "vrsim: cannot read scene " + c.scene + ": " + c.why + "\n");
  }
}

// Connections that never say hello cannot lock the runtime: the control path gets in while they
// fill every slot, and they are dropped after a short time.
TEST(VrsimHostile, SilentConnectionsNeitherLockTheRuntimeNorStay) {
  Vrsim sim;
  ASSERT_TRUE(startVrsim(sim, makeScratchDir()));
  std::vector<int> idle;
  for (int i = 0; i < 300; i++) {
    int s = connectSilently(sim.socket);
    ASSERT_GE(s, 0) << i;
    idle.push_back(s);
  }
  CtlResult r = ctl(sim, {"state"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  VrClient vr;
  EXPECT_EQ(initOverlayApp(vr), vr::VRInitError_None);

  // Within a few seconds every silent connection is closed by the runtime.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(6);
  size_t open = idle.size();
  while (open > 0 && std::chrono::steady_clock::now() < deadline) {
    open = 0;
    for (int s : idle) {
      pollfd p{s, POLLIN, 0};
      if (poll(&p, 1, 0) == 0 || !(p.revents & (POLLHUP | POLLIN))) open++;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(open, 0u);
  for (int s : idle) close(s);
  // The application that did say hello is still served.
  vr::VROverlayHandle_t h = 0;
  EXPECT_EQ(vr.overlay->CreateOverlay("e2e.after", "after", &h), vr::VROverlayError_None);
  EXPECT_EQ(ctl(sim, {"state"}).exitCode, 0);
  vr::VR_Shutdown();
  stopVrsim(sim);
}

// Whatever bytes an overlay's key or name holds, `ctl` prints valid JSON.
TEST(VrsimHostile, CtlOutputIsValidUtf8WhateverTheNames) {
  Vrsim sim;
  ASSERT_TRUE(startVrsim(sim, makeScratchDir()));
  VrClient vr;
  ASSERT_EQ(initOverlayApp(vr), vr::VRInitError_None);
  vr::VROverlayHandle_t h = 0;
  ASSERT_EQ(vr.overlay->CreateOverlay("e2e.bad\xff\xfe", "name \xed\xa0\x80\n", &h), vr::VROverlayError_None);
  CtlResult r = ctl(sim, {"overlays"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(isWellFormedUtf8(r.out)) << r.out;
  JVal v;
  std::string error;
  EXPECT_TRUE(readDocument(r.out, v, error)) << error;
  vr::VR_Shutdown();
  stopVrsim(sim);
}

}  // namespace

// Another user's listener at the path this user's client library would use (the /tmp fallback
// when XDG_RUNTIME_DIR is unset, or a planted VRSIM_SOCKET) is refused after connect, before a
// byte is sent: the application's init fails, `vrsim ctl` prints one line, and the listener reads
// nothing from either.
TEST(VrsimHostile, AListenerOfAnotherUserIsNotTalkedTo) {
  if (!canBeAnotherUser()) GTEST_SKIP() << "needs root in the test's namespaces to be another user";
  std::string dir = makeScratchDir();
  ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
  std::string path = dir + "/vrsim-0.sock";
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  // The stranger accepts whatever comes for a few seconds; its exit code is the bytes it read
  // (capped), so 0 means nothing of ours reached it.
  pid_t stranger = forkAsStranger([&] {
    int l = socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    if (bind(l, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(l, 8) != 0) return 100;
    if (write(ready[1], "r", 1) != 1) return 101;
    size_t got = 0;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < until) {
      pollfd p{l, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      int c = accept(l, nullptr, nullptr);
      char buf[4096];
      for (int i = 0; i < 20; i++) {
        pollfd q{c, POLLIN, 0};
        if (poll(&q, 1, 50) <= 0) continue;
        ssize_t n = recv(c, buf, sizeof buf, MSG_DONTWAIT);
        if (n <= 0) break;
        got += size_t(n);
      }
      close(c);
    }
    return int(got > 99 ? 99 : got);
  });
  ASSERT_GT(stranger, 0);
  char r = 0;
  ASSERT_EQ(read(ready[0], &r, 1), 1) << "the stranger could not listen";

  setenv("VRSIM_SOCKET", path.c_str(), 1);
  VrClient vr;
  EXPECT_EQ(initOverlayApp(vr), vr::VRInitError_IPC_ConnectFailed);
  CtlResult c = vrsimCtl(path, {"state"});
  EXPECT_EQ(c.exitCode, 1);
  EXPECT_EQ(c.err, "vrsim: not connecting: the listener at " + path + " runs as uid " +
                       std::to_string(kStrangerUid) + ", not as this user (uid 0)\n");
  EXPECT_EQ(waitStranger(stranger, 6000), 0) << "the other user's listener received our requests";
  close(ready[0]);
  close(ready[1]);
}

// `ctl view` writes its picture only over a regular file or nothing: a FIFO is not waited on (the
// command would never end), a device is not written (/dev/zero would swallow it and report
// success), a directory is not replaced; each is refused in one line and left as it was.
TEST(VrsimHostile, AViewTargetThatIsNoRegularFileIsRefused) {
  Vrsim sim;
  ASSERT_TRUE(startVrsim(sim, makeScratchDir()));
  std::string fifo = sim.dir + "/view.png", sub = sim.dir + "/pictures";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
  struct {
    std::string target;
    std::string why;
    mode_t type;
  } cases[] = {
      {fifo, "is a FIFO, not a regular file", S_IFIFO},
      {"/dev/zero", "is a character device, not a regular file", S_IFCHR},
      {sub, "is a directory, not a regular file", S_IFDIR},
  };
  for (auto& c : cases) {
    for (const char* which : {"pair", "left"}) {
      CtlResult r = ctl(sim, {"view", which, c.target, "--size", "32x32"});
      EXPECT_EQ(r.exitCode, 1) << c.target << " " << r.out;
      EXPECT_EQ(r.err, "vrsim: view: cannot write " + c.target + ": " + c.why + "\n");
      struct stat st;
      ASSERT_EQ(lstat(c.target.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & S_IFMT, c.type) << c.target;
    }
  }
  CtlResult good = ctl(sim, {"view", "left", sim.dir + "/view-ok.png", "--size", "32x32"});
  EXPECT_EQ(good.exitCode, 0) << good.err;
  stopVrsim(sim);
}
