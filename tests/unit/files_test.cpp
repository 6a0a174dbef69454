// Files written for other processes and single-instance locks, as both daemons use them.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>

#include "atomic_file.h"
#include "json.h"
#include "lock_file.h"

using namespace tzo;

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

// What lies under the temporary name never leads the write into another file: a symbolic link is
// refused (the write fails, nothing is made at the path), and a regular file there (a crash's
// leftover, or a hard link to someone's file, whose bytes a truncating open would destroy) is
// unlinked and a new file made.
TEST(WriteAtomic, TheTemporaryNameNeverLeadsIntoAnotherFile) {
  struct {
    const char* what;
    int (*plant)(const char* target, const char* linkpath);
    bool written;
  } cases[] = {{"symbolic link", symlink, false}, {"hard link", link, true}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = scratch(std::string("through-") + c.what + ".json");
    std::string victim = scratch(std::string("victim-") + c.what);
    ASSERT_TRUE(writeAtomic(victim, "keep\n"));
    unlink((path + ".tmp").c_str());
    ASSERT_EQ(c.plant(victim.c_str(), (path + ".tmp").c_str()), 0);
    EXPECT_EQ(writeAtomic(path, "text\n"), c.written);
    EXPECT_EQ(contents(victim), "keep\n");
    EXPECT_EQ(exists(path), c.written);
    if (c.written) {
      EXPECT_EQ(contents(path), "text\n");
      EXPECT_FALSE(exists(path + ".tmp"));
    }
  }
}

// The mode asked for is the file's, whatever the umask lets through or a leftover had.
TEST(WriteAtomic, APrivateFileIsMode0600WhateverTheUmask) {
  std::string path = scratch("private.bin");
  ASSERT_TRUE(writeAtomic(path, "old\n"));
  ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  const mode_t old = umask(0);
  EXPECT_TRUE(writeAtomic(path, "secret\n", nullptr, 0600));
  umask(old);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// What stands at a path, made for a case: a FIFO, a directory, or (as root in this test's own
// namespaces, whose /tmp is a private tmpfs) a character device like /dev/null.
struct Planted {
  const char* what;
  const char* refusal;  // replaceRefusal's text
  bool (*make)(const std::string& path);
};

const Planted kPlanted[] = {
    {"FIFO", "is a FIFO, not a regular file", [](const std::string& p) { return mkfifo(p.c_str(), 0644) == 0; }},
    {"directory", "is a directory, not a regular file",
     [](const std::string& p) { return mkdir(p.c_str(), 0755) == 0; }},
    {"character device", "is a character device, not a regular file",
     [](const std::string& p) { return mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; }},
};

mode_t typeAt(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

TEST(WriteAtomic, LeavesWhatIsNoRegularFileAtThePathOrItsTemporary) {
  for (const Planted& p : kPlanted) {
    SCOPED_TRACE(p.what);
    const std::string path = scratch(std::string("planted-") + p.what);
    if (!p.make(path)) {
      EXPECT_EQ(std::string(p.what), "character device") << "only mknod needs root";
      continue;
    }
    const mode_t type = typeAt(path);
    EXPECT_EQ(replaceRefusal(path), p.refusal);
    std::string error;
    EXPECT_FALSE(writeAtomic(path, "status\n", &error));
    EXPECT_EQ(error, p.refusal);
    EXPECT_EQ(typeAt(path), type) << "left where it was, as it was";
    EXPECT_FALSE(exists(path + ".tmp"));

    // The same under the temporary name: not waited on (a FIFO's open would block), not written to.
    const std::string other = scratch(std::string("beside-") + p.what);
    ASSERT_TRUE(p.make(other + ".tmp"));
    EXPECT_FALSE(writeAtomic(other, "status\n", &error));
    EXPECT_EQ(typeAt(other + ".tmp"), type);
    EXPECT_FALSE(exists(other));
  }
  // A symbolic link at the path is replaced by the new file; what it names is not touched.
  const std::string victim = scratch("named"), link = scratch("link.json");
  ASSERT_TRUE(writeAtomic(victim, "keep\n"));
  unlink(link.c_str());
  ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
  EXPECT_EQ(replaceRefusal(link), "");
  EXPECT_TRUE(writeAtomic(link, "new\n"));
  EXPECT_EQ(contents(victim), "keep\n");
  EXPECT_EQ(typeAt(link), mode_t(S_IFREG));
}

// Something planted at the path after writeAtomic's first look and before its rename (the race a
// client can win): this test binary's own fchmod, which writeAtomic calls on its new temporary
// between the two, plants it once.
namespace {
std::function<void()> beforeChmod;
}  // namespace

extern "C" int fchmod(int fd, mode_t mode) {
  if (auto plant = std::exchange(beforeChmod, nullptr)) plant();
  return int(syscall(SYS_fchmod, fd, mode));
}

TEST(WriteAtomic, WhatAppearsAtThePathWhileItWritesIsLeftAlone) {
  for (const Planted& p : kPlanted) {
    SCOPED_TRACE(p.what);
    const std::string path = scratch(std::string("late-") + p.what);
    bool planted = false;
    beforeChmod = [&] { planted = p.make(path); };
    std::string error;
    const bool ok = writeAtomic(path, "status\n", &error);
    beforeChmod = nullptr;
    if (!planted) {
      EXPECT_EQ(std::string(p.what), "character device") << "only mknod needs root";
      continue;
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, p.refusal);
    EXPECT_NE(typeAt(path), mode_t(S_IFREG)) << "not replaced by the new file";
    EXPECT_EQ(replaceRefusal(path), p.refusal) << "still there, as it was planted";
    EXPECT_FALSE(exists(path + ".tmp"));
  }
}

TEST(LockFile, TellsAHeldLockFromAFileThatCannotBeOpened) {
  // No directory is made on the way: a lock in a missing one fails with the reason.
  FileLock none = lockFile(scratch("locks/sub/out.json.lock"));
  EXPECT_EQ(none.fd, -1);
  EXPECT_FALSE(none.held);
  EXPECT_EQ(none.error, "No such file or directory");
  EXPECT_FALSE(exists(scratch("locks")));

  std::string path = scratch("out.json.lock");
  FileLock a = lockFile(path);
  ASSERT_GE(a.fd, 0);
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
