// The web bridge: commands from other threads are carried out by the loop through runControl,
// in order and once; a command whose asker gave up is never carried out; a full queue refuses.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "runtime.h"
#include "web_bridge.h"
#include "wire.h"

using namespace vrsim;

namespace {

struct Fixture {
  Runtime rt;
  WebBridge bridge;
  Fixture() {
    initRuntime(rt, defaultWorld(), monoNs());
    EXPECT_TRUE(openBridge(bridge));
  }
  ~Fixture() { closeBridge(bridge); }
};

}  // namespace

TEST(WebBridge, TheLoopCarriesOutEveryThreadsCommands) {
  Fixture f;
  std::atomic<bool> stop{false};
  std::thread loop([&] {
    while (!stop) answerWebCommands(f.rt, f.bridge, monoNs());
  });
  std::vector<std::thread> askers;
  std::atomic<int> answered{0};
  for (int t = 0; t < 8; t++) {
    askers.emplace_back([&, t] {
      for (int i = 0; i < 25; i++) {
        CtlReply r;
        const char* side = t % 2 ? "left" : "right";
        if (askRuntime(f.bridge, {"stick", side, "0.5", "0"}, r) && r.ok) answered++;
      }
    });
  }
  for (std::thread& a : askers) a.join();
  CtlReply r;
  EXPECT_TRUE(askRuntime(f.bridge, {"dashboard", "on"}, r));
  EXPECT_TRUE(r.ok) << r.text;
  EXPECT_EQ(r.text.rfind("{\"dashboard\": true", 0), 0u) << r.text;
  stop = true;
  loop.join();
  EXPECT_EQ(answered.load(), 200);
  EXPECT_TRUE(f.rt.world.dashboard);
  EXPECT_FLOAT_EQ(f.rt.world.left.stick.x, 0.5f);
}

TEST(WebBridge, AnAbandonedCommandIsNeverCarriedOut) {
  Fixture f;
  CtlReply r;
  // Nobody answers: the asker gives up.
  EXPECT_FALSE(askRuntime(f.bridge, {"dashboard", "on"}, r, 20000000));
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.text.empty());
  // The loop comes round later and finds it abandoned: the world stays as it was.
  EXPECT_FALSE(answerWebCommands(f.rt, f.bridge, monoNs()));
  EXPECT_FALSE(f.rt.world.dashboard);
}

TEST(WebBridge, AFullQueueRefusesAtOnceAndAClosedBridgeReleasesItsWaiters) {
  Fixture f;
  std::vector<std::thread> waiting;
  for (size_t i = 0; i < kMaxWaitingWebCommands; i++)
    waiting.emplace_back([&] {
      CtlReply r;
      askRuntime(f.bridge, {"state"}, r);
    });
  // Wait until the queue is full, then one more is refused without waiting.
  for (int spin = 0; spin < 2000; spin++) {
    {
      std::lock_guard<std::mutex> lock(f.bridge.mutex);
      if (f.bridge.waiting.size() == kMaxWaitingWebCommands) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  auto t0 = std::chrono::steady_clock::now();
  CtlReply r;
  EXPECT_FALSE(askRuntime(f.bridge, {"state"}, r));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1)) << "a full queue must not make callers wait";
  // Closing wakes every waiter long before its time-out.
  t0 = std::chrono::steady_clock::now();
  closeBridge(f.bridge);
  for (std::thread& t : waiting) t.join();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1500));
}
