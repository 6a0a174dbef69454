// A daemon's locks while it runs: a second taker is refused, a replaced lock file is locked anew,
// and a lock another process took over ends the instance once and for good.
#include "single_instance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

using namespace tzo;

namespace {

struct Locks : ::testing::Test {
  std::string dir;
  void SetUp() override {
    char tmpl[] = "/tmp/tzo-single-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { (void)!std::system(("rm -rf " + dir).c_str()); }

  // Puts a fresh file in place of `path` (rename: the old one lives on only as our descriptor).
  void replace(const std::string& path) {
    const std::string fresh = path + ".new";
    close(open(fresh.c_str(), O_CREAT | O_WRONLY, 0644));
    ASSERT_EQ(rename(fresh.c_str(), path.c_str()), 0);
  }
  // A child that takes `path` and keeps it until `release` is written to; waits until it holds it.
  pid_t holdElsewhere(const std::string& path, int (&release)[2]) {
    int ready[2];
    EXPECT_EQ(pipe(ready), 0);
    EXPECT_EQ(pipe(release), 0);
    pid_t child = fork();
    if (child == 0) {
      FileLock l = lockFile(path);
      (void)!write(ready[1], l.fd >= 0 ? "y" : "n", 1);
      char c;
      (void)!read(release[0], &c, 1);
      _exit(0);
    }
    char c = 0;
    EXPECT_EQ(read(ready[0], &c, 1), 1);
    EXPECT_EQ(c, 'y');
    close(ready[0]);
    close(ready[1]);
    return child;
  }
  // Takes both locks, then puts a fresh file in place of the second's.
  void takeAndReplaceSecond(HeldLock (&locks)[2]) {
    FileLock attempt;
    ASSERT_TRUE(takeLock(locks[0], attempt));
    ASSERT_TRUE(takeLock(locks[1], attempt));
    replace(locks[1].path);
  }
  static std::string check(std::span<HeldLock> locks, bool& lost, bool& held) {
    testing::internal::CaptureStdout();
    held = locksStillHeld(locks, lost);
    return testing::internal::GetCapturedStdout();
  }
};

}  // namespace

TEST_F(Locks, ASecondTakerIsToldTheLockIsHeldUntilItIsReleased) {
  HeldLock mine{dir + "/a.lock"}, second{dir + "/a.lock"};
  FileLock attempt;
  ASSERT_TRUE(takeLock(mine, attempt));
  EXPECT_FALSE(takeLock(second, attempt));
  EXPECT_TRUE(attempt.held);
  EXPECT_EQ(second.fd, -1);

  HeldLock missing{dir + "/no/such/dir.lock"};
  EXPECT_FALSE(takeLock(missing, attempt));
  EXPECT_FALSE(attempt.held);
  EXPECT_FALSE(attempt.error.empty());

  HeldLock both[] = {mine, HeldLock{dir + "/b.lock"}};
  ASSERT_TRUE(takeLock(both[1], attempt));
  releaseLocks(both);
  EXPECT_EQ(both[0].fd, -1);
  EXPECT_EQ(both[1].fd, -1);
  EXPECT_TRUE(takeLock(second, attempt));
  close(second.fd);
}

TEST_F(Locks, AReplacedFileIsLockedAnewAndKeepsOthersOut) {
  HeldLock locks[] = {HeldLock{dir + "/out.lock"}, HeldLock{dir + "/key.lock"}};
  takeAndReplaceSecond(locks);

  bool lost = false, held = false;
  const std::string out = check(locks, lost, held);
  EXPECT_TRUE(held);
  EXPECT_FALSE(lost);
  EXPECT_NE(out.find("was replaced; locked it again"), std::string::npos) << out;
  // The file now at the path is ours.
  FileLock other = lockFile(locks[1].path);
  EXPECT_TRUE(other.held);
  EXPECT_EQ(check(locks, lost, held), "");
  EXPECT_TRUE(held);
  releaseLocks(locks);
}

TEST_F(Locks, ALockTakenOverByAnotherProcessEndsTheInstanceOnce) {
  HeldLock locks[] = {HeldLock{dir + "/out.lock"}, HeldLock{dir + "/key.lock"}};
  takeAndReplaceSecond(locks);
  int release[2];
  pid_t child = holdElsewhere(locks[1].path, release);

  bool lost = false, held = true;
  EXPECT_EQ(check(locks, lost, held), locks[1].path + " was replaced and another process holds it; stopping\n");
  EXPECT_FALSE(held);
  EXPECT_TRUE(lost);

  // Even once the other process lets go, this instance stays stopped and says nothing more.
  (void)!write(release[1], "x", 1);
  int st = 0;
  waitpid(child, &st, 0);
  EXPECT_EQ(check(locks, lost, held), "");
  EXPECT_FALSE(held);
  close(release[0]);
  close(release[1]);
  releaseLocks(locks);
}
