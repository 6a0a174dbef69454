// The spec file watch in the process: which directory events name the spec file, how a lost watch
// is noticed and re-added, and what the check does with files it must not apply (refused, missing,
// not a regular file). Applying a good spec needs SteamVR and is covered end to end.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "json.h"
#include "process/vitrd.h"
#include "spec/watch.h"

namespace {

void writeText(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr) << path;
  std::fputs(text.c_str(), f);
  std::fclose(f);
}

struct Watch : ::testing::Test {
  std::string root, dir, spec;
  std::unique_ptr<Vitrd> v;

  Watch() {
    char tmpl[] = "/tmp/vitrd-watch-XXXXXX";
    root = mkdtemp(tmpl);
    dir = root + "/shm";
    spec = dir + "/vitrd.json";
    Options opt;
    opt.spec = spec;
    v = std::make_unique<Vitrd>(opt);
  }
  ~Watch() override {
    if (v->watchFd >= 0) close(v->watchFd);
    std::system(("rm -rf " + root).c_str());
  }

  std::string check() {
    testing::internal::CaptureStdout();
    checkSpec(*v);
    return testing::internal::GetCapturedStdout();
  }
};

TEST(SpecFileName, IsThePartAfterTheLastSlash) {
  EXPECT_EQ(specFileName("/dev/shm/tzo/vitrd.json"), "vitrd.json");
  EXPECT_EQ(specFileName("vitrd.json"), "vitrd.json");
  EXPECT_EQ(specFileName("/a/b/"), "");
}

TEST_F(Watch, AMissingDirectoryIsWatchedOnceItExists) {
  uint64_t before = monoNowNs();
  watchSpec(*v);
  ASSERT_GE(v->watchFd, 0);
  EXPECT_LT(v->watchId, 0);
  EXPECT_GE(v->watchRetryNs, before + 2000000000ull) << "the next attempt waits 2 s";
  EXPECT_FALSE(drainSpecEvents(*v));

  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  watchSpec(*v);
  EXPECT_GE(v->watchId, 0);
  int id = v->watchId;
  watchSpec(*v);
  EXPECT_EQ(v->watchId, id) << "an existing watch is kept";
}

TEST_F(Watch, EventsNameTheSpecFileWhenItIsWrittenOrMovedIn) {
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  watchSpec(*v);
  ASSERT_GE(v->watchId, 0);

  writeText(dir + "/other.json", "{}");
  EXPECT_FALSE(drainSpecEvents(*v)) << "another file in the directory";
  writeText(dir + "/vitrd.json.tmp", "{}");
  EXPECT_FALSE(drainSpecEvents(*v));
  ASSERT_EQ(rename((dir + "/vitrd.json.tmp").c_str(), spec.c_str()), 0);
  EXPECT_TRUE(drainSpecEvents(*v)) << "replaced by rename";
  EXPECT_FALSE(drainSpecEvents(*v)) << "every event was read";

  writeText(spec, "{\"seq\": 2}");
  EXPECT_TRUE(drainSpecEvents(*v)) << "rewritten in place";

  // Many events at once take several reads of the 4096-byte block.
  for (int i = 0; i < 200; i++) writeText(dir + "/noise-with-a-long-name-" + std::to_string(i), "");
  writeText(spec, "{}");
  EXPECT_TRUE(drainSpecEvents(*v));
  EXPECT_GE(v->watchId, 0);
}

TEST_F(Watch, ADeletedOrMovedDirectoryEndsTheWatch) {
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  watchSpec(*v);
  ASSERT_GE(v->watchId, 0);
  ASSERT_EQ(rename(dir.c_str(), (root + "/moved").c_str()), 0);
  drainSpecEvents(*v);
  EXPECT_LT(v->watchId, 0);

  // The moved directory no longer reports anything; the new one at the path is watched again.
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  watchSpec(*v);
  ASSERT_GE(v->watchId, 0);
  writeText(root + "/moved/vitrd.json", "{}");
  EXPECT_FALSE(drainSpecEvents(*v));
  writeText(spec, "{}");
  EXPECT_TRUE(drainSpecEvents(*v));

  std::system(("rm -rf " + dir).c_str());
  drainSpecEvents(*v);
  EXPECT_LT(v->watchId, 0);
}

TEST_F(Watch, ARefusedDocumentIsReportedOnceAndReadAgainUntilItChanges) {
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  EXPECT_EQ(check(), "") << "no file: nothing happens";

  writeText(spec, "[1]");
  EXPECT_EQ(check(), spec + ": spec is not an object (keeping the previous spec)\n");
  EXPECT_EQ(v->specError, "spec is not an object");
  EXPECT_FALSE(v->specSeen);
  EXPECT_EQ(check(), "") << "the same refusal is not printed twice in a row";

  writeText(spec, "{\"seq\": 1,");
  std::string other = check();
  EXPECT_NE(other.find(spec + ": JSON error at byte "), std::string::npos) << other;
  EXPECT_NE(other.find(" (keeping the previous spec)\n"), std::string::npos) << other;
  writeText(spec, "[1]");
  EXPECT_EQ(check(), spec + ": spec is not an object (keeping the previous spec)\n") << "a different message again";
  EXPECT_TRUE(v->surfaces.empty());
}

TEST_F(Watch, OnlyARegularFileIsRead) {
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  // Opening a FIFO for reading would block the loop until a writer comes.
  ASSERT_EQ(mkfifo(spec.c_str(), 0644), 0);
  EXPECT_EQ(check(), "");
  unlink(spec.c_str());
  ASSERT_EQ(mkdir(spec.c_str(), 0755), 0);
  EXPECT_EQ(check(), "");
  EXPECT_TRUE(v->specError.empty());
}

}  // namespace
