// The web page under load: fifty viewers pulling frames, tabs closed in the middle of a request or
// a response, and a client that asks for frames and never reads them. Meanwhile an application's
// calls must be answered as ever (the client library gives up after 200 ms, so a stalled loop
// shows as failed calls), and the runtime's memory and threads must level off: the last of
// several rounds may not need more than the first.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <regex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "vrsim_client.h"
#include "vrsim_harness.h"
#include "web_client.h"

namespace {

constexpr int kViewers = 50;
constexpr int kRounds = 5;
constexpr auto kRoundTime = std::chrono::seconds(3);

long statusField(pid_t pid, const std::string& field) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
  return -1;
}

}  // namespace

TEST(VrsimWebLoad, ViewersClosedTabsAndASlowClientNeitherStallTheRuntimeNorGrowIt) {
  // The view is drawn on llvmpipe all the while: two of its threads keep this test from crowding
  // the tests that run beside it.
  setenv("LP_NUM_THREADS", "2", 1);
  Vrsim sim;
  std::vector<std::string> banner;
  ASSERT_TRUE(startVrsim(sim, makeScratchDir(), "", {"--http", "0"}, &banner));
  const PageAddress page = pageAddress(banner);
  const int port = page.port;
  const std::string token = page.token;
  ASSERT_GT(port, 0) << "no page address among the start-up lines";
  const std::string frame = "/frame?token=" + token + "&after=";

  // The application whose calls must keep being answered.
  VrClient vr;
  ASSERT_EQ(initOverlayApp(vr), vr::VRInitError_None);
  std::atomic<bool> stop{false};
  std::atomic<long> calls{0}, failedCalls{0};
  std::atomic<double> slowestMs{0};
  std::thread app([&] {
    while (!stop) {
      vr::VROverlayHandle_t h = 0;
      vr::EVROverlayError e = vr::VROverlayError_None;
      double ms = millisOf([&] { e = vr.overlay->FindOverlay("valve.steam.gamepadui.main", &h); });
      calls++;
      if (e != vr::VROverlayError_None || h == 0) failedCalls++;
      if (ms > slowestMs) slowestMs = ms;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  // The head turns all the while, so every viewer keeps getting new frames to fetch.
  std::thread mover([&] {
    for (int i = 0; !stop; i++) {
      int s = connectTcp(port);
      std::string body = "[\"head\", \"0\", \"1.6\", \"0\", \"" + std::to_string(i % 360) + "\", \"0\", \"0\"]";
      std::string post = "POST /api/ctl HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                         "\r\nX-Vrsim-Token: " + token + "\r\nContent-Length: " + std::to_string(body.size()) +
                         "\r\nConnection: close\r\n\r\n" + body;
      std::string pending, reply;
      int status = 0;
      if (s >= 0 && sendAll(s, post)) readResponse(s, pending, status, reply, 3000);
      if (s >= 0) close(s);
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
  });

  std::vector<long> rss, threads;
  std::atomic<long> framesFetched{0};
  for (int round = 0; round < kRounds; round++) {
    const auto until = std::chrono::steady_clock::now() + kRoundTime;
    std::vector<std::thread> viewers;
    for (int v = 0; v < kViewers; v++) {
      viewers.emplace_back([&] {
        int s = connectTcp(port);
        std::string pending, body;
        uint64_t seq = 0;
        while (s >= 0 && std::chrono::steady_clock::now() < until) {
          int status = 0;
          if (!sendAll(s, get(port, frame + std::to_string(seq))) || !readResponse(s, pending, status, body, 5000)) {
            close(s);  // the server may end a kept-alive connection: a viewer reconnects
            pending.clear();
            s = connectTcp(port);
            continue;
          }
          if (status == 200) {
            seq++;
            framesFetched++;
          }
        }
        if (s >= 0) close(s);
      });
    }
    // Tabs closed with a request in flight, and in the middle of a response.
    std::thread closer([&] {
      for (int i = 0; std::chrono::steady_clock::now() < until; i++) {
        int s = connectTcp(port);
        if (s < 0) continue;
        sendAll(s, get(port, frame + "0"));
        if (i % 2) {
          char some[100];
          pollfd p{s, POLLIN, 0};
          if (poll(&p, 1, 1000) > 0) recv(s, some, sizeof some, 0);
        }
        close(s);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
    // A client that asks for many frames and reads none.
    int slow = connectTcp(port);
    int small = 4096;
    setsockopt(slow, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    std::string many;
    for (int i = 0; i < 200; i++) many += get(port, frame + "0");
    sendAll(slow, many);
    for (std::thread& t : viewers) t.join();
    closer.join();
    close(slow);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    rss.push_back(statusField(sim.proc.pid, "VmRSS"));
    threads.push_back(statusField(sim.proc.pid, "Threads"));
  }
  stop = true;
  app.join();
  mover.join();

  std::printf("frames fetched %ld; application calls %ld, %ld failed, slowest %.1f ms\n", framesFetched.load(),
              calls.load(), failedCalls.load(), slowestMs.load());
  for (int r = 0; r < kRounds; r++) std::printf("round %d: VmRSS %ld kB, %ld threads\n", r + 1, rss[r], threads[r]);
  EXPECT_GT(framesFetched.load(), kViewers * kRounds) << "the viewers were served";
  EXPECT_GT(calls.load(), 100);
  EXPECT_EQ(failedCalls.load(), 0) << "the runtime left an application's call unanswered for 200 ms";
  // Memory: after the first round's warm-up the rounds may swing, but not keep growing.
  const long firstKb = rss.front();
  const long lastPeak = *std::max_element(rss.begin() + kRounds / 2, rss.end());
  EXPECT_LT(lastPeak, firstKb + 8 * 1024) << "vrsim keeps growing under the same load";
  EXPECT_LE(threads.back(), threads.front()) << "threads left behind by connections";

  // And the page still answers at once.
  int s = connectTcp(port);
  std::string pending, body;
  int status = 0;
  ASSERT_TRUE(sendAll(s, get(port, "/api/status?token=" + token)));
  EXPECT_TRUE(readResponse(s, pending, status, body, 3000));
  EXPECT_EQ(status, 200);
  close(s);
  vr::VR_Shutdown();
  stopVrsim(sim);
}
