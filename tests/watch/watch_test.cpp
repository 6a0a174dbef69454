// The spec file watch in the process: which directory events name the spec file, how a lost watch
// is noticed and re-added, and what the check does with files it must not apply (refused, missing,
// not a regular file). Applying a good spec needs SteamVR and is covered end to end.
#include "steps/watch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "json.h"

using namespace tzo;
using namespace tzo::vitrd;

namespace {

void writeText(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr) << path;
  std::fputs(text.c_str(), f);
  std::fclose(f);
}

// The spec watch and the reading of the file on their own parts: the watch, the identity of the
// file last read and the refusal last said; `applied` counts the specs that would be applied.
struct Watch : ::testing::Test {
  std::string root, dir, spec;
  SpecWatch watch;
  FileIdentity seen;
  tzo::logging::Change refusalSaid;
  int applied = 0;

  Watch() {
    char tmpl[] = "/tmp/vitrd-watch-XXXXXX";
    root = mkdtemp(tmpl);
    dir = root + "/shm";
    spec = dir + "/vitrd.json";
  }
  ~Watch() override {
    watch.close();
    std::system(("rm -rf " + root).c_str());
  }

  std::string check() {
    testing::internal::CaptureStdout();
    Spec s;
    applied += readChangedSpec(spec, seen, refusalSaid, s);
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
  watchSpec(watch, spec);
  ASSERT_GE(watch.watchFd, 0);
  EXPECT_LT(watch.watchId, 0);
  EXPECT_GE(watch.watchRetryNs, before + 2000000000ull) << "the next attempt waits 2 s";
  EXPECT_FALSE(drainSpecEvents(watch, spec));

  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  watchSpec(watch, spec);
  EXPECT_GE(watch.watchId, 0);
  int id = watch.watchId;
  watchSpec(watch, spec);
  EXPECT_EQ(watch.watchId, id) << "an existing watch is kept";
}

TEST_F(Watch, EventsNameTheSpecFileWhenItIsWrittenOrMovedIn) {
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  watchSpec(watch, spec);
  ASSERT_GE(watch.watchId, 0);

  writeText(dir + "/other.json", "{}");
  EXPECT_FALSE(drainSpecEvents(watch, spec)) << "another file in the directory";
  writeText(dir + "/vitrd.json.tmp", "{}");
  EXPECT_FALSE(drainSpecEvents(watch, spec));
  ASSERT_EQ(rename((dir + "/vitrd.json.tmp").c_str(), spec.c_str()), 0);
  EXPECT_TRUE(drainSpecEvents(watch, spec)) << "replaced by rename";
  EXPECT_FALSE(drainSpecEvents(watch, spec)) << "every event was read";

  writeText(spec, "{\"seq\": 2}");
  EXPECT_TRUE(drainSpecEvents(watch, spec)) << "rewritten in place";

  // Many events at once take several reads of the 4096-byte block.
  for (int i = 0; i < 200; i++) writeText(dir + "/noise-with-a-long-name-" + std::to_string(i), "");
  writeText(spec, "{}");
  EXPECT_TRUE(drainSpecEvents(watch, spec));
  EXPECT_GE(watch.watchId, 0);
}

TEST_F(Watch, ADeletedOrMovedDirectoryEndsTheWatch) {
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  watchSpec(watch, spec);
  ASSERT_GE(watch.watchId, 0);
  ASSERT_EQ(rename(dir.c_str(), (root + "/moved").c_str()), 0);
  drainSpecEvents(watch, spec);
  EXPECT_LT(watch.watchId, 0);

  // The moved directory no longer reports anything; the new one at the path is watched again.
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  watchSpec(watch, spec);
  ASSERT_GE(watch.watchId, 0);
  writeText(root + "/moved/vitrd.json", "{}");
  EXPECT_FALSE(drainSpecEvents(watch, spec));
  writeText(spec, "{}");
  EXPECT_TRUE(drainSpecEvents(watch, spec));

  std::system(("rm -rf " + dir).c_str());
  drainSpecEvents(watch, spec);
  EXPECT_LT(watch.watchId, 0);
}

TEST_F(Watch, ARefusedDocumentIsReportedOnceAndReadAgainWhenItChanges) {
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  EXPECT_EQ(check(), "") << "no file: nothing happens";

  writeText(spec, "[1]");
  EXPECT_EQ(check(), spec + ": spec is not an object (keeping the previous spec)\n");
  EXPECT_EQ(applied, 0);
  EXPECT_EQ(check(), "") << "the same refusal is not printed twice in a row";

  writeText(spec, "{\"seq\": 1,");
  std::string other = check();
  EXPECT_NE(other.find(spec + ": JSON error at byte "), std::string::npos) << other;
  EXPECT_NE(other.find(" (keeping the previous spec)\n"), std::string::npos) << other;
  writeText(spec, "[1]");
  EXPECT_EQ(check(), spec + ": spec is not an object (keeping the previous spec)\n")
      << "a different message again";
  EXPECT_EQ(applied, 0);
}

// A refused file is not read again until its identity changes: a document rewritten in place with
// the same size and modification time is not looked at, one with a new identity is.
TEST_F(Watch, ARefusedFileIsNotReadAgainUntilItsIdentityChanges) {
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  const std::string refused = "[1, 2, 3, 4, 5, 6]", accepted = "{\"surfaces\": 5   }";
  ASSERT_EQ(refused.size(), accepted.size());
  writeText(spec, refused);
  EXPECT_NE(check(), "");
  struct stat st;
  ASSERT_EQ(stat(spec.c_str(), &st), 0);
  writeText(spec, accepted);
  const timespec times[2] = {st.st_atim, st.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, spec.c_str(), times, 0), 0);
  tzo::logging::forget(refusalSaid);  // a read would print the refusal again, or apply
  EXPECT_EQ(check(), "");
  EXPECT_EQ(applied, 0) << "the file was read again";

  writeText(spec, "{\"surfaces\": 5}");
  EXPECT_EQ(check(), "");
  EXPECT_EQ(applied, 1) << "a new size is a new file";
}

// Whatever is at the path, the check returns at once and says what it found, once.
TEST_F(Watch, OnlyARegularFileWithinTheCapIsRead) {
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  // Opening a FIFO for reading would block the loop until a writer comes.
  ASSERT_EQ(mkfifo(spec.c_str(), 0644), 0);
  EXPECT_EQ(check(), spec + ": is a FIFO, not a regular file (keeping the previous spec)\n");
  EXPECT_EQ(check(), "");
  unlink(spec.c_str());
  ASSERT_EQ(mkdir(spec.c_str(), 0755), 0);
  EXPECT_EQ(check(), spec + ": is a directory, not a regular file (keeping the previous spec)\n");
  rmdir(spec.c_str());
  ASSERT_EQ(symlink("/dev/zero", spec.c_str()), 0);
  EXPECT_EQ(check(), spec + ": is a character device, not a regular file (keeping the previous spec)\n");
  unlink(spec.c_str());

  std::string big = "{\"pad\": \"" + std::string(size_t(1) << 20, ' ') + "\"}";
  writeText(spec, big);
  EXPECT_EQ(check(), spec + ": is " + std::to_string(big.size()) +
                         " bytes, more than the 1048576 read (keeping " + "the previous spec)\n");
  EXPECT_EQ(applied, 0);
  writeText(spec, "{}");
  EXPECT_EQ(check(), "");
  EXPECT_EQ(applied, 1);
}

}  // namespace
