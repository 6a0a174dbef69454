// The state page: its sequence lock never hands out a torn copy and gives up on a writer stuck in
// an update, its seals keep every mapping but vrsim's read-only, and its answers are bit for bit
// what vrsim's request handler answers at the same moment, for fixed, animated and absent devices.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "control.h"
#include "publish.h"
#include "requests.h"
#include "state_page.h"
#include "wire.h"

namespace {

using namespace vrsim;

// A world whose every word holds `k`.
PageWorld uniformWorld(uint64_t k) {
  uint64_t words[kWorldWords];
  for (uint64_t& w : words) w = k;
  PageWorld w;
  std::memcpy(static_cast<void*>(&w), words, sizeof w);
  return w;
}

bool uniform(const PageWorld& w, size_t bytes, uint64_t& k) {
  uint64_t words[kWorldWords];
  std::memcpy(words, &w, sizeof words);
  k = words[0];
  for (size_t i = 1; i < bytes / 8; i++)
    if (words[i] != k) return false;
  return true;
}

struct Page {
  int fd = -1;
  StatePage* rw = nullptr;
  const StatePage* ro = nullptr;

  Page() {
    rw = createStatePage(fd);
    if (rw) ro = mapStatePage(fd);
  }
  ~Page() {
    unmapStatePage(ro);
    unmapStatePage(rw);
    if (fd >= 0) close(fd);
  }
};

TEST(VrsimStatePage, ReadersNeverSeeATornWorld) {
  Page p;
  ASSERT_TRUE(p.ro);
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (uint64_t k = 1; !stop.load(std::memory_order_relaxed); k++) writeWorld(*p.rw, uniformWorld(k));
  });
  // Whole copies and the short prefix the dashboard reads, from two readers at once.
  // Each reads until it has a thousand copies of at least fifty versions (or for 3 s on a very
  // busy machine).
  auto reader = [&](size_t bytes, long& good, long& versions) {
    uint64_t last = 0;
    uint64_t until = monoNs() + 3000000000ull;
    while ((good < 1000 || versions < 50) && monoNs() < until) {
      PageWorld w;
      if (!readWorld(*p.ro, w, bytes)) continue;
      uint64_t k;
      ASSERT_TRUE(uniform(w, bytes, k)) << "a torn copy of " << bytes << " bytes at version " << k;
      good++;
      if (k != last) versions++;
      last = k;
    }
  };
  long good[2] = {0, 0}, versions[2] = {0, 0};
  std::thread whole([&] { reader(sizeof(PageWorld), good[0], versions[0]); });
  std::thread prefix([&] { reader(offsetof(PageWorld, devices), good[1], versions[1]); });
  whole.join();
  prefix.join();
  stop = true;
  writer.join();
  // The readers overlapped the writer: they got copies of many versions.
  EXPECT_GT(good[0], 100);
  EXPECT_GT(good[1], 100);
  EXPECT_GT(versions[0], 10);
  EXPECT_GT(versions[1], 10);
}

TEST(VrsimStatePage, AWriterStuckInAnUpdateMakesReadsGiveUp) {
  Page p;
  ASSERT_TRUE(p.ro);
  writeWorld(*p.rw, uniformWorld(5));
  uint32_t seq = p.rw->seq.load();
  p.rw->seq.store(seq + 1);  // vrsim stopped between its odd and even sequence
  PageWorld w;
  EXPECT_FALSE(readWorld(*p.ro, w));
  vr::TrackedDevicePose_t pose{};
  EXPECT_FALSE(posesFromPage(*p.ro, monoNs(), 0, &pose, 1));
  bool visible;
  EXPECT_FALSE(dashboardFromPage(*p.ro, visible));
  p.rw->seq.store(seq + 2);
  uint64_t k;
  ASSERT_TRUE(readWorld(*p.ro, w));
  EXPECT_TRUE(uniform(w, sizeof w, k) && k == 5);
}

TEST(VrsimStatePage, OnlyVrsimsMappingCanWriteAndUnfitPagesAreRefused) {
  Page p;
  ASSERT_TRUE(p.ro);
  size_t bytes = static_cast<size_t>(lseek(p.fd, 0, SEEK_END));
  EXPECT_EQ(mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, p.fd, 0), MAP_FAILED);
  char zero = 0;
  EXPECT_EQ(pwrite(p.fd, &zero, 1, 0), -1);
  EXPECT_NE(ftruncate(p.fd, 16), 0);
  EXPECT_NE(mprotect(const_cast<StatePage*>(p.ro), bytes, PROT_READ | PROT_WRITE), 0);
  int again = open(("/proc/self/fd/" + std::to_string(p.fd)).c_str(), O_RDWR | O_CLOEXEC);
  if (again >= 0) {
    EXPECT_EQ(pwrite(again, &zero, 1, 0), -1);
    EXPECT_EQ(mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, again, 0), MAP_FAILED);
    close(again);
  }
  EXPECT_EQ(p.rw->magic, kPageMagic);  // nothing above got through

  // A descriptor that could shrink under the reader, is too small or is no page of this version.
  auto sealed = [&](bool seal, size_t size, uint32_t magic) {
    int fd = memfd_create("t", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    EXPECT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
    EXPECT_EQ(pwrite(fd, &magic, 4, 0), 4);
    if (seal) {
      EXPECT_EQ(fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW), 0);
    }
    return fd;
  };
  struct Case {
    const char* what;
    bool seal;
    size_t size;
    uint32_t magic;
  } cases[] = {{"not sealed", false, bytes, kPageMagic},
               {"too small", true, 64, kPageMagic},
               {"another magic", true, bytes, kPageMagic + 1}};
  for (const Case& c : cases) {
    int fd = sealed(c.seal, c.size, c.magic);
    const StatePage* got = mapStatePage(fd);
    EXPECT_EQ(got, nullptr) << c.what;
    unmapStatePage(got);
    close(fd);
  }
}

// A runtime with a page and one application that said hello, driven through the request handler.
struct Sim {
  Runtime rt;
  Client* c = nullptr;
  const StatePage* ro = nullptr;

  explicit Sim(const World& world) {
    initRuntime(rt, world, monoNs() - 5000000000ull);  // started 5 s ago
    openStatePage(rt);
    c = &addClient(1);
    publishState(rt);
    if (rt.page) ro = mapStatePage(rt.pageFd);
  }
  ~Sim() {
    unmapStatePage(ro);
    while (!rt.clients.empty()) dropClient(rt, rt.clients.begin()->first);
    closeStatePage(rt);
  }

  Client& addClient(int id) {
    Client client;
    client.id = id;
    client.pid = getpid();
    client.hello = true;
    rt.clients[id] = client;
    return rt.clients[id];
  }

  // The reply's payload; its descriptor (if any) in *fd, else closed.
  std::string send(Client& to, uint32_t op, const Writer& payload, uint64_t nowNs = 0, int* fd = nullptr) {
    Writer w;
    w.u32(op);
    w.u32(9);
    w.bytes += payload.bytes;
    std::vector<OutPacket> out;
    bool ok = handleRequest(rt, to, reinterpret_cast<const uint8_t*>(w.bytes.data()), w.bytes.size(), -1,
                            nowNs ? nowNs : monoNs(), out);
    publishState(rt);  // as the server does before it replies
    EXPECT_TRUE(ok && out.size() == 1);
    if (out.empty()) return {};
    if (fd) {
      *fd = out[0].fd;
    } else if (out[0].fd >= 0) {
      close(out[0].fd);
    }
    return out[0].bytes.substr(4);
  }

  // vrsim's answer to a pose query at `nowNs`, decoded as the client library does.
  std::vector<vr::TrackedDevicePose_t> socketPoses(uint64_t nowNs, float predict, uint32_t count) {
    Writer w;
    w.u32(vr::TrackingUniverseStanding);
    w.f32(predict);
    w.u32(count);
    std::string reply = send(*c, OpPoses, w, nowNs);
    Reader r(reply.data(), reply.size());
    std::vector<vr::TrackedDevicePose_t> poses(r.u32());
    for (vr::TrackedDevicePose_t& p : poses) {
      for (auto& row : p.mDeviceToAbsoluteTracking.m)
        for (float& v : row) v = r.f32();
      for (float& v : p.vVelocity.v) v = r.f32();
      for (float& v : p.vAngularVelocity.v) v = r.f32();
      p.eTrackingResult = static_cast<vr::ETrackingResult>(r.u32());
      p.bPoseIsValid = r.u8() != 0;
      p.bDeviceIsConnected = r.u8() != 0;
    }
    EXPECT_TRUE(r.done());
    return poses;
  }
};

bool samePose(const vr::TrackedDevicePose_t& a, const vr::TrackedDevicePose_t& b) {
  return std::memcmp(&a.mDeviceToAbsoluteTracking, &b.mDeviceToAbsoluteTracking, sizeof a.mDeviceToAbsoluteTracking) == 0 &&
         std::memcmp(&a.vVelocity, &b.vVelocity, sizeof a.vVelocity) == 0 &&
         std::memcmp(&a.vAngularVelocity, &b.vAngularVelocity, sizeof a.vAngularVelocity) == 0 &&
         a.eTrackingResult == b.eTrackingResult && a.bPoseIsValid == b.bPoseIsValid &&
         a.bDeviceIsConnected == b.bDeviceIsConnected;
}

std::vector<PathKey> keysEvery(double step, int n) {
  std::vector<PathKey> keys;
  for (int i = 0; i < n; i++)
    keys.push_back({i * step, {0.1f * static_cast<float>(i % 3), 1.6f, -0.05f * static_cast<float>(i)},
                    {20.f * static_cast<float>(i % 4), 5.f * static_cast<float>(i % 2), 0}});
  return keys;
}

TEST(VrsimStatePage, PosesAreWhatVrsimAnswersAtTheSameMoment) {
  World still = defaultWorld();
  World moving = defaultWorld();
  moving.head.path = keysEvery(0.7, 6);  // a looping walk with turns
  moving.left.present = false;
  moving.right.motion.path = keysEvery(1.5, 4);  // stops at its last key
  moving.right.motion.loop = false;
  World full = moving;
  full.head.path = keysEvery(0.1, static_cast<int>(kPageKeys));
  const float predictions[] = {0, 0.011f, -0.5f, 3.f, NAN, INFINITY};
  const uint32_t counts[] = {1, 3, 16};
  const double offsets[] = {0, 0.3456, 2.71, 7.9, 30};
  for (const World* world : {&still, &moving, &full}) {
    Sim sim(*world);
    ASSERT_TRUE(sim.ro);
    for (double offset : offsets) {
      uint64_t at = sim.rt.startNs + static_cast<uint64_t>(offset * 1e9);
      for (float predict : predictions) {
        for (uint32_t count : counts) {
          SCOPED_TRACE(testing::Message() << "world " << (world == &still ? "still" : world == &moving ? "moving" : "full")
                                          << " at " << offset << " s, predict " << predict << ", count " << count);
          std::vector<vr::TrackedDevicePose_t> want = sim.socketPoses(at, predict, count);
          std::vector<vr::TrackedDevicePose_t> got(count);
          ASSERT_TRUE(posesFromPage(*sim.ro, at, predict, got.data(), count));
          ASSERT_EQ(want.size(), count);
          for (uint32_t i = 0; i < count; i++) EXPECT_TRUE(samePose(got[i], want[i])) << "device " << i;
        }
      }
    }
  }
  // A path longer than the page holds is asked for over the socket.
  World tooLong = defaultWorld();
  tooLong.right.motion.path = keysEvery(0.1, static_cast<int>(kPageKeys) + 1);
  Sim sim(tooLong);
  vr::TrackedDevicePose_t poses[3];
  EXPECT_TRUE(posesFromPage(*sim.ro, monoNs(), 0, poses, 2));
  EXPECT_FALSE(posesFromPage(*sim.ro, monoNs(), 0, poses, 3));
}

TEST(VrsimStatePage, ControlCommandsAndTheCompositorsEndReachThePage) {
  Sim sim(defaultWorld());
  ASSERT_TRUE(sim.ro);
  auto ctl = [&](std::vector<std::string> args) {
    Writer w;
    w.u32(static_cast<uint32_t>(args.size()));
    for (const std::string& a : args) w.str(a);
    sim.send(*sim.c, OpControl, w);
  };
  auto dashboard = [&] {
    bool visible = false;
    EXPECT_TRUE(dashboardFromPage(*sim.ro, visible));
    return visible;
  };
  EXPECT_FALSE(dashboard());
  ctl({"dashboard", "on"});
  EXPECT_TRUE(dashboard());
  sim.rt.compositorUp = false;  // what the server sets when vrcompositor ends
  publishState(sim.rt);
  EXPECT_FALSE(dashboard());

  ctl({"head", "0.5", "1.2", "-0.3", "90", "0", "0"});
  ctl({"controller", "left", "--absent"});
  vr::TrackedDevicePose_t poses[2];
  ASSERT_TRUE(posesFromPage(*sim.ro, monoNs(), 0, poses, 2));
  EXPECT_FLOAT_EQ(poses[0].mDeviceToAbsoluteTracking.m[0][3], 0.5f);
  EXPECT_FLOAT_EQ(poses[0].mDeviceToAbsoluteTracking.m[2][0], -1.f);  // turned left: its +x points to -z
  EXPECT_FALSE(poses[1].bPoseIsValid);
  EXPECT_EQ(poses[1].eTrackingResult, vr::TrackingResult_Uninitialized);

  // The display's timing, from the same clock as vrsim's answer.
  uint64_t at = sim.rt.startNs + 1234567890ull;
  std::string reply = sim.send(*sim.c, OpVsync, Writer{}, at);
  Reader r(reply.data(), reply.size());
  r.u8();
  float want = r.f32();
  uint64_t wantFrame = r.u64();
  float seconds;
  uint64_t frame;
  ASSERT_TRUE(vsyncFromPage(*sim.ro, at, seconds, frame));
  EXPECT_EQ(frame, wantFrame);
  EXPECT_EQ(std::memcmp(&seconds, &want, 4), 0);
}

TEST(VrsimStatePage, EachApplicationSeesItsOwnQueuedEvents) {
  Sim sim(defaultWorld());
  int fd = -1;
  std::string reply = sim.send(*sim.c, OpStatePage, Writer{}, 0, &fd);
  Reader r(reply.data(), reply.size());
  EXPECT_EQ(r.u8(), 1);
  uint32_t slot = r.u32();
  ASSERT_TRUE(r.done());
  ASSERT_GE(fd, 0);
  const StatePage* mine = mapStatePage(fd);  // the descriptor handed out is a page
  close(fd);
  ASSERT_TRUE(mine);
  sim.send(*sim.c, OpStatePage, Writer{});  // asking again keeps the slot
  EXPECT_EQ(sim.c->pageSlot, slot);

  Client& other = sim.addClient(2);
  sim.send(other, OpStatePage, Writer{});
  ASSERT_NE(other.pageSlot, kNoSlot);
  ASSERT_NE(other.pageSlot, slot);
  broadcastDashboardEvent(sim.rt, vr::VREvent_DashboardActivated, monoNs());
  queueEvent(*sim.c, vr::VREvent_Quit, 0, monoNs());
  publishState(sim.rt);
  EXPECT_EQ(eventsPendingFor(*mine, slot), 2u);
  EXPECT_EQ(eventsPendingFor(*mine, other.pageSlot), 1u);
  sim.send(*sim.c, OpPollEvent, Writer{});
  EXPECT_EQ(eventsPendingFor(*mine, slot), 1u);

  // A slot freed by a leaving application starts empty for the next one.
  uint32_t freed = other.pageSlot;
  dropClient(sim.rt, 2);
  EXPECT_EQ(eventsPendingFor(*mine, freed), 0u);
  Client& third = sim.addClient(3);
  sim.send(third, OpStatePage, Writer{});
  EXPECT_EQ(third.pageSlot, freed);
  EXPECT_EQ(eventsPendingFor(*mine, freed), 0u);
  unmapStatePage(mine);

  // Without a page the request is answered, with nothing given.
  closeStatePage(sim.rt);
  Client& fourth = sim.addClient(4);
  reply = sim.send(fourth, OpStatePage, Writer{}, 0, &fd);
  EXPECT_EQ(reply.substr(0, 1), std::string(1, '\0'));
  EXPECT_EQ(fd, -1);
}

}  // namespace
