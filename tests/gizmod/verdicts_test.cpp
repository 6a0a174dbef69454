// gizmod's steps say what should happen to the daemon and leave the stop to the loop: the status
// writer, once another process holds its lock, writes only "ok": false and returns a stop with
// TryLater, without stopping anything itself.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "daemon_signals.h"
#include "gizmod.h"

using namespace tzo;
using namespace tzo::gizmod;

namespace {

std::string contents(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct StatusVerdict : ::testing::Test {
  std::string dir;
  GizmodOptions opts;
  void SetUp() override {
    char tmpl[] = "/tmp/tzo-verdicts-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    opts.out = dir + "/out.json";
    resetStop();
  }
  void TearDown() override {
    resetStop();
    (void)!std::system(("rm -rf " + dir).c_str());
  }
};

}  // namespace

TEST_F(StatusVerdict, ALockTakenOverStopsTheDaemonThroughTheLoopOnly) {
  Gizmod g(opts);
  g.lock.path = opts.out + ".lock";
  FileLock attempt;
  ASSERT_TRUE(takeLock(g.lock, attempt));

  Verdict v = g.writeStatus(true, 7, 0, 0);
  EXPECT_FALSE(v.stop);
  EXPECT_NE(contents(opts.out).find("\"ok\": true"), std::string::npos);

  // Another process makes the lock file anew and holds it, as a second instance would.
  ASSERT_EQ(unlink(g.lock.path.c_str()), 0);
  int ready[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  pid_t child = fork();
  if (child == 0) {
    FileLock l = lockFile(opts.out + ".lock");
    (void)!write(ready[1], l.fd >= 0 ? "y" : "n", 1);
    char c;
    (void)!read(release[0], &c, 1);
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');

  testing::internal::CaptureStdout();
  v = g.writeStatus(true, 8, 0, 0);
  const std::string said = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(v.stop);
  EXPECT_EQ(v.code, ExitCode::TryLater);
  EXPECT_NE(said.find("was replaced and another process holds it; stopping"), std::string::npos) << said;
  EXPECT_NE(contents(opts.out).find("\"frames\": 7,"), std::string::npos) << "no \"ok\": true after the loss";
  EXPECT_FALSE(stopRequested()) << "the writer stops nothing itself";

  // The shut-down's last word is still written.
  v = g.writeStatus(false, 8, 0, 0);
  EXPECT_TRUE(v.stop);
  EXPECT_NE(contents(opts.out).find("\"ok\": false"), std::string::npos);

  (void)!write(release[1], "x", 1);
  int st = 0;
  waitpid(child, &st, 0);
  for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
  releaseLocks(std::span(&g.lock, 1));
}
