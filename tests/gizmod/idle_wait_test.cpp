// gizmod's idle wait: it must end early for what the loop has to act on (the spec file replaced,
// the parent gone) and for nothing else in the spec's directory, and the loop must never miss a
// spec change, whether it waited or drew frames since the last look, or lost its watch.
#include "idle_wait.h"

#include <fcntl.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "atomic_file.h"

using namespace tzo::gizmod;

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint64_t kLongWaitNs = 3000000000ull;

int msOfWait(IdleWait& w, uint64_t ns) {
  auto t0 = Clock::now();
  waitIdle(w, ns);
  return int(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count());
}

uint64_t nowNs() { return uint64_t(Clock::now().time_since_epoch().count()); }

// A child that writes `path` after `ms` (when not empty) and then exits.
pid_t later(int ms, const std::string& path) {
  pid_t pid = fork();
  if (pid == 0) {
    usleep(useconds_t(ms) * 1000);
    if (!path.empty()) tzo::writeAtomic(path, "{\"open\": true}");
    _exit(0);
  }
  return pid;
}

class GizmodIdleWait : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/gizmod-idle-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    spec = dir + "/gizmod.json";
    ASSERT_TRUE(tzo::writeAtomic(spec, "{}"));
  }
  void TearDown() override {
    closeIdleWait(w);
    std::filesystem::remove_all(dir);
  }
  std::string dir, spec;
  IdleWait w;
};

}  // namespace

TEST_F(GizmodIdleWait, TheSpecReplacedEndsTheWaitAndIsReadOnce) {
  openIdleWait(w, spec, 0);
  EXPECT_TRUE(specMayHaveChanged(w, nowNs())) << "the first look reads the spec";
  pid_t writer = later(100, spec);
  EXPECT_LT(msOfWait(w, kLongWaitNs), 2000);
  waitpid(writer, nullptr, 0);
  EXPECT_TRUE(specMayHaveChanged(w, nowNs()));
  EXPECT_FALSE(specMayHaveChanged(w, nowNs())) << "one change is read once";
  EXPECT_TRUE(parentMayHaveChanged(w)) << "a parent not watched is asked about every time";
}

TEST_F(GizmodIdleWait, OtherFilesOfTheDirectoryNeitherEndTheWaitNorCountAsTheSpec) {
  openIdleWait(w, spec, 0);
  specMayHaveChanged(w, nowNs());
  pid_t writer = later(50, dir + "/gizmod-out.json");
  EXPECT_GE(msOfWait(w, 400000000ull), 390);
  waitpid(writer, nullptr, 0);
  EXPECT_FALSE(specMayHaveChanged(w, nowNs()));
}

// The frames drawn between two looks do not wait: the look itself finds what was queued.
TEST_F(GizmodIdleWait, AChangeWhileFramesWereDrawnIsFoundAtTheNextLook) {
  openIdleWait(w, spec, 0);
  specMayHaveChanged(w, nowNs());
  ASSERT_TRUE(tzo::writeAtomic(spec, "{\"open\": true}"));
  EXPECT_TRUE(specMayHaveChanged(w, nowNs()));
  ASSERT_EQ(utimensat(AT_FDCWD, spec.c_str(), nullptr, 0), 0);  // a touch changes its time
  EXPECT_TRUE(specMayHaveChanged(w, nowNs()));
  EXPECT_FALSE(specMayHaveChanged(w, nowNs()));
}

// Without a watch every look reads the spec, as the loop did before it waited on events; the
// directory made again is watched again.
TEST_F(GizmodIdleWait, ALostWatchFallsBackToLookingEveryTime) {
  openIdleWait(w, spec, 0);
  specMayHaveChanged(w, nowNs());
  std::filesystem::remove_all(dir);
  EXPECT_LT(msOfWait(w, kLongWaitNs), 2000) << "the directory's end is a change";
  for (int i = 0; i < 3; i++) EXPECT_TRUE(specMayHaveChanged(w, nowNs()));
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  EXPECT_TRUE(specMayHaveChanged(w, nowNs() + 3000000000ull)) << "the first look of the new watch";
  EXPECT_GE(w.watchId, 0);
  EXPECT_FALSE(specMayHaveChanged(w, nowNs()));
  EXPECT_TRUE(tzo::writeAtomic(spec, "{}"));
  EXPECT_TRUE(specMayHaveChanged(w, nowNs()));

  IdleWait none;
  openIdleWait(none, "", 0);
  EXPECT_TRUE(specMayHaveChanged(none, nowNs()));
  EXPECT_TRUE(specMayHaveChanged(none, nowNs()));
  closeIdleWait(none);
}

TEST_F(GizmodIdleWait, TheParentsEndEndsTheWaitAndIsAskedAbout) {
  pid_t parent = later(100, "");
  openIdleWait(w, spec, parent);
  ASSERT_GE(w.parentFd, 0);
  EXPECT_TRUE(parentMayHaveChanged(w)) << "not watched since the last question: asked";
  msOfWait(w, 1000000ull);
  EXPECT_FALSE(parentMayHaveChanged(w)) << "watched all the while and still there";
  EXPECT_LT(msOfWait(w, kLongWaitNs), 2000);
  EXPECT_TRUE(parentMayHaveChanged(w));
  waitpid(parent, nullptr, 0);
}
