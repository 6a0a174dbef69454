// Files written for other processes and single-instance locks, as both daemons use them.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "atomic_file.h"
#include "json.h"
#include "lock_file.h"

namespace {

std::string scratch(const std::string& name) {
  std::string dir = "/tmp/tzo-files-test-" + std::to_string(getpid());
  mkdir(dir.c_str(), 0755);
  return dir + "/" + name;
}

bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

std::string contents(const std::string& path) {
  std::string s;
  readFile(path, s);
  return s;
}

}  // namespace

TEST(WriteAtomic, ReplacesTheFileWholeAndLeavesNoTemporary) {
  std::string path = scratch("status.json");
  ASSERT_TRUE(writeAtomic(path, "old\n"));
  ASSERT_TRUE(writeAtomic(path, {"new", " ", "parts\n"}));
  EXPECT_EQ(contents(path), "new parts\n");
  EXPECT_FALSE(exists(path + ".tmp"));
}

TEST(WriteAtomic, AShortWriteKeepsTheOldFileAndRemovesTheTemporary) {
  std::string path = scratch("full.json");
  ASSERT_TRUE(writeAtomic(path, "good\n"));
  // A file size limit makes writes fail past 64 bytes, as a full tmpfs would.
  struct rlimit old;
  getrlimit(RLIMIT_FSIZE, &old);
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = {64, old.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  bool ok = writeAtomic(path, std::string(4096, 'x'));
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previous);
  EXPECT_FALSE(ok);
  EXPECT_EQ(contents(path), "good\n") << "a cut-off document never replaces a good one";
  EXPECT_FALSE(exists(path + ".tmp"));
}

TEST(WriteAtomic, RefusesATemporaryThatIsASymlink) {
  std::string path = scratch("linked.json");
  std::string victim = scratch("victim");
  ASSERT_TRUE(writeAtomic(victim, "keep\n"));
  unlink((path + ".tmp").c_str());
  ASSERT_EQ(symlink(victim.c_str(), (path + ".tmp").c_str()), 0);
  EXPECT_FALSE(writeAtomic(path, "text\n"));
  EXPECT_EQ(contents(victim), "keep\n");
  EXPECT_FALSE(exists(path));
}

TEST(LockFile, TellsAHeldLockFromAFileThatCannotBeOpened) {
  std::string path = scratch("locks/sub/out.json.lock");
  FileLock a = lockFile(path);
  ASSERT_GE(a.fd, 0) << "the directories are created on the way";
  FileLock b = lockFile(path);
  EXPECT_EQ(b.fd, -1);
  EXPECT_TRUE(b.held);
  close(a.fd);

  // A directory that is a regular file: no lock can be opened there, and nobody holds one.
  std::string blocker = scratch("not-a-dir");
  ASSERT_TRUE(writeAtomic(blocker, "x"));
  FileLock c = lockFile(blocker + "/out.json.lock");
  EXPECT_EQ(c.fd, -1);
  EXPECT_FALSE(c.held);
  EXPECT_FALSE(c.error.empty());
}
