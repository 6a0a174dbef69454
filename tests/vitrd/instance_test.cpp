// Single instance: the status file's lock and the key prefix's lock, each named when held.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "e2e.h"

TEST_F(VitrdE2E, SecondInstanceIsRefusedByTheLockItShares) {
  startVrsim();
  writeSpec({"main"});
  auto first = startVitrd(vitrdArgs(prefix()));
  ASSERT_GE(first->waitEvent("overlay", "created", {}, 8000), 0) << first->transcript();

  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string stderrLine;
  };
  std::string otherOut = "/dev/shm/tzo/" + tag + "-other-out.json";
  std::vector<Case> cases = {
      {"same options", vitrdArgs(prefix()), "another vitrd holds " + outPath(prefix()) + ".lock"},
      {"same prefix, another --out", vitrdArgs(prefix(), {"--out", otherOut}),
       "another vitrd holds /dev/shm/tzo/" + prefix() + "lock (key prefix " + prefix() + ")"},
  };
  for (const Case& c : cases) {
    auto second = startVitrd(c.args);
    EXPECT_EQ(exitCode(*second), 75) << c.what;
    ASSERT_FALSE(second->err.empty()) << c.what;
    EXPECT_EQ(second->err.back(), c.stderrLine) << c.what;
    ASSERT_FALSE(second->out.empty()) << c.what;
    EXPECT_EQ(second->out.back(), "exit 75") << c.what;
    EXPECT_LT(second->findLine("created overlay"), 0) << c.what;
  }
  // The refused instances touched nothing of the first one.
  EXPECT_TRUE(overlay(key("main")).found);

  // Its own prefix (and so its own status file): both run.
  std::string own = tag + "-own.";
  auto third = startVitrd(vitrdArgs(own));
  EXPECT_GE(third->waitEvent("overlay", "created", {{"key", own + "main"}}, 8000), 0) << third->transcript();
  EXPECT_TRUE(overlay(key("main")).found);
  third->signal(SIGTERM);
  first->signal(SIGTERM);
  EXPECT_EQ(exitCode(*third), 0);
  EXPECT_EQ(exitCode(*first), 0);
}

// The directories vitrd makes for its status file and locks (usually the shared-memory directory
// that holds the room map) are listed by no other user, whatever the umask it was started with.
TEST_F(VitrdE2E, TheDirectoriesTheDaemonMakesAreTheUsersOnly) {
  startVrsim();
  writeSpec({"main"});
  const std::string made = dir + "/made", out = made + "/status/out.json";
  const mode_t old = umask(022);  // the daemon inherits it
  auto v = startVitrd(vitrdArgs(prefix(), {"--out", out}));
  umask(old);
  ASSERT_GE(v->waitLine("created overlay ", 8000), 0) << v->transcript();
  for (const std::string& d : {made, made + "/status"}) {
    struct stat st {};
    ASSERT_EQ(stat(d.c_str(), &st), 0) << d;
    EXPECT_EQ(st.st_mode & 0777, 0700u) << d;
  }
  v->signal(SIGTERM);
  EXPECT_EQ(exitCode(*v), 0);
}

// Only a lock another process holds is "try again later"; a status file that cannot be locked at
// all is a set-up error with the system's reason, so a supervisor does not retry for ever.
TEST_F(VitrdE2E, AStatusPathThatCannotBeLockedIsASetUpError) {
  startVrsim();
  writeSpec({"main"});
  std::string plain = dir + "/plain-file";
  std::FILE* f = std::fopen(plain.c_str(), "w");
  std::fclose(f);
  struct {
    std::string out;
    std::string reason;
  } cases[] = {
      {plain + "/out.json", "Not a directory"},
      {"/proc/no-such-dir/out.json", "No such file or directory"},
  };
  for (auto& c : cases) {
    auto p = startVitrd(vitrdArgs(prefix(), {"--out", c.out}));
    EXPECT_EQ(exitCode(*p), 1) << c.out;
    ASSERT_FALSE(p->err.empty()) << c.out;
    EXPECT_EQ(p->err.back(), "cannot lock " + c.out + ".lock: " + c.reason);
    EXPECT_EQ(p->out.back(), "exit 1") << c.out;
  }
}

// A lock file deleted while the daemon runs is locked again at the next status write; one that
// another process made and locked meanwhile stops the daemon (75), so two never take turns at one
// status file.
TEST_F(VitrdE2E, ReplacedLockFilesAreLockedAgainOrStopTheDaemon) {
  startVrsim();
  writeSpec({"main"});
  const std::string outLock = outPath(prefix()) + ".lock", keyLock = "/dev/shm/tzo/" + prefix() + "lock";
  auto v = startVitrd(vitrdArgs(prefix()));
  ASSERT_GE(v->waitEvent("overlay", "created", {}, 8000), 0) << v->transcript();

  // Deleted: taken again, and nobody else can have it.
  unlink(keyLock.c_str());
  ASSERT_GE(v->waitEvent("lock", "relocked", {{"path", keyLock}}, 4000), 0) << v->transcript();
  EXPECT_FALSE(lockFree(keyLock));

  // Made again and held by someone else (as a second instance would): the daemon stops. The new
  // file is locked before it takes the lock's name, so the daemon cannot take it back in between.
  const std::string fresh = outLock + ".new";
  int other = open(fresh.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  ASSERT_EQ(rename(fresh.c_str(), outLock.c_str()), 0);
  EXPECT_EQ(exitCode(*v, 6000), 75) << v->transcript();
  EXPECT_GE(v->findLine(outLock + " was replaced and another process holds it; stopping"), 0)
      << v->transcript();
  close(other);
}
