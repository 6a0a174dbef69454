// vrsim's web page while another local user crowds its port: thousands of idle connections,
// headers sent a byte at a time, and every place the server has held by requests that never end.
// The wearer's token-bearing requests must still be answered promptly, and the crowd must be shed
// (idle and slow connections closed) rather than queued.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "other_user.h"
#include "vrsim_page_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kIdle = 3000;
constexpr int kSlow = 100;
// The places the page's server has for anyone; one more is kept for the token.
constexpr int kServed = 63;

int msSince(Clock::time_point t) {
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

// Room for the crowd's descriptors: the stranger inherits the limit.
bool raiseOpenFileLimit(rlim_t want) {
  rlimit r{};
  if (getrlimit(RLIMIT_NOFILE, &r) != 0) return false;
  if (r.rlim_cur >= want) return true;
  r.rlim_cur = want;
  if (r.rlim_max < want) r.rlim_max = want;
  return setrlimit(RLIMIT_NOFILE, &r) == 0;
}

bool closedByPeer(int fd) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, 0) <= 0) return false;
  char buf[512];
  return recv(fd, buf, sizeof buf, MSG_DONTWAIT) <= 0 || (p.revents & (POLLHUP | POLLERR));
}

bool waitByte(int fd, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  char c;
  return poll(&p, 1, timeoutMs) == 1 && read(fd, &c, 1) == 1;
}

bool stopAsked(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) == 1;
}

// Two numbers the stranger reports through a pipe.
void report(int fd, long a, long b) {
  char line[64];
  int n = std::snprintf(line, sizeof line, "%ld %ld\n", a, b);
  (void)!write(fd, line, static_cast<size_t>(n));
}

bool readReport(int fd, long& a, long& b) {
  char line[64] = {};
  ssize_t n = read(fd, line, sizeof line - 1);
  return n > 0 && std::sscanf(line, "%ld %ld", &a, &b) == 2;
}

struct Pipe {
  int fds[2] = {-1, -1};
  Pipe() { EXPECT_EQ(pipe(fds), 0); }
  ~Pipe() {
    for (int fd : fds)
      if (fd >= 0) close(fd);
  }
  int in() const { return fds[0]; }
  int out() const { return fds[1]; }
  void closeOut() {
    close(fds[1]);
    fds[1] = -1;
  }
};

class VrsimWebGate : public VrsimPageTest {
 protected:
  void SetUp() override {
    if (!canBeAnotherUser()) GTEST_SKIP() << "needs root in the test's namespaces to act as another user";
    VrsimPageTest::SetUp();
  }

  // One request on a new connection: its status (-1 without an answer in `timeoutMs`) and how long
  // the answer took.
  int timedRequest(const std::string& request, int& ms, int timeoutMs = 5000) const {
    auto start = Clock::now();
    std::string body;
    int status = exchange(request, body, timeoutMs);
    ms = msSince(start);
    return status;
  }
  std::string tokenStatus() const {
    return "GET /api/status HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(page.port) +
           "\r\nX-Vrsim-Token: " + page.token + "\r\n\r\n";
  }
};

}  // namespace

// The stranger keeps its crowd up for the whole window: whatever the page closes is opened again,
// and the slow connections add a header line every 250 ms without ever ending the header.
TEST_F(VrsimWebGate, AnIdleAndSlowHeaderCrowdLeavesTheTokenBearersStatusPrompt) {
  ASSERT_TRUE(raiseOpenFileLimit(kIdle + kSlow + 256));
  Pipe ready, stop, counts;
  const int port = page.port;
  pid_t stranger = forkAsStranger([&] {
    stop.closeOut();  // so that the parent's closing it is seen
    std::vector<int> idle, slow;
    auto openSlow = [&] {
      int s = connectTcp(port);
      if (s >= 0) sendAll(s, "GET /api/status HTTP/1.1\r\n");
      return s;
    };
    for (int i = 0; i < kIdle; i++) idle.push_back(connectTcp(port));
    for (int i = 0; i < kSlow; i++) slow.push_back(openSlow());
    (void)!write(ready.out(), "r", 1);
    long idleClosed = 0, slowClosed = 0;
    while (!stopAsked(stop.in())) {
      for (int& s : idle) {
        if (s >= 0 && !closedByPeer(s)) continue;
        idleClosed += s >= 0;
        if (s >= 0) close(s);
        s = connectTcp(port);
      }
      for (int& s : slow) {
        if (s >= 0 && !closedByPeer(s) && sendAll(s, "X-Slow: 1\r\n")) continue;
        slowClosed += s >= 0;
        if (s >= 0) close(s);
        s = openSlow();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    report(counts.out(), idleClosed, slowClosed);
    return 0;
  });
  ASSERT_GT(stranger, 0);
  ready.closeOut();
  counts.closeOut();
  ASSERT_TRUE(waitByte(ready.in(), 60000)) << "the stranger could not open its crowd";

  // Long enough for every idle and slow connection to meet its deadline more than once.
  int worst = 0, answered = 0, asked = 0;
  for (auto start = Clock::now(); msSince(start) < 6000; asked++) {
    int ms = 0;
    if (timedRequest(tokenStatus(), ms) == 200) answered++;
    worst = std::max(worst, ms);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  stop.closeOut();
  long idleClosed = -1, slowClosed = -1;
  EXPECT_TRUE(readReport(counts.in(), idleClosed, slowClosed));
  EXPECT_EQ(waitStranger(stranger, 30000), 0);

  EXPECT_EQ(answered, asked) << "token-bearing status requests went unanswered under the crowd";
  EXPECT_LT(worst, 1500) << "the slowest token-bearing status request took " << worst << " ms";
  // Shed, not queued: every idle connection was closed at least once, every slow one at least
  // twice in six seconds.
  EXPECT_GE(idleClosed, kIdle);
  EXPECT_GE(slowClosed, 2 * kSlow);
}

// The stranger's connections each get one quick answer and then send their next request a byte at
// a time, so every place they are given stays taken. The page's own files are then refused at once
// to everyone, while the token's status is still answered; the places come back when the stranger
// lets go.
TEST_F(VrsimWebGate, WhenEveryPlaceIsHeldTheLastIsKeptForTheToken) {
  constexpr int kHolders = kServed + 7;
  Pipe ready, stop, counts;
  const int port = page.port;
  pid_t stranger = forkAsStranger([&] {
    stop.closeOut();  // so that the parent's closing it is seen
    std::vector<int> held;
    long admitted = 0, refused = 0;
    for (int i = 0; i < kHolders; i++) {
      int s = connectTcp(port);
      std::string pending, body;
      int status = -1;
      if (s < 0 || !sendAll(s, get(port, "/")) || !readResponse(s, pending, status, body, 5000)) return 2;
      if (status == 200 && sendAll(s, "GET / HTTP/1.1\r\n")) {
        admitted++;
        held.push_back(s);
      } else {
        refused += status == 503;
        close(s);
      }
    }
    (void)!write(ready.out(), "r", 1);
    while (!stopAsked(stop.in())) {
      for (int s : held) sendAll(s, "X");
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    for (int s : held) close(s);
    report(counts.out(), admitted, refused);
    return 0;
  });
  ASSERT_GT(stranger, 0);
  ready.closeOut();
  counts.closeOut();
  ASSERT_TRUE(waitByte(ready.in(), 30000)) << "the stranger could not take the page's places";

  int ms = 0;
  EXPECT_EQ(timedRequest(get(port, "/"), ms), 503) << "a request without the token got a place";
  EXPECT_LT(ms, 1000);
  EXPECT_EQ(timedRequest(tokenStatus(), ms), 200);
  EXPECT_LT(ms, 1500);

  stop.closeOut();
  long admitted = -1, refused = -1;
  EXPECT_TRUE(readReport(counts.in(), admitted, refused));
  EXPECT_EQ(waitStranger(stranger, 10000), 0);
  EXPECT_EQ(admitted, kServed);
  EXPECT_EQ(refused, kHolders - kServed);

  int status = -1;
  for (auto start = Clock::now(); status != 200 && msSince(start) < 3000;) {
    status = timedRequest(get(port, "/"), ms);
    if (status != 200) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(status, 200) << "the places did not come back when the stranger let go";
}
