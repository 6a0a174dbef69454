// Both daemons against a shared-memory directory they must not trust: made first by another user
// of the machine (a stranger uid inside this test's namespaces), or writable by others. Neither
// daemon opens anything in it: one line, exit 1, and what the stranger's links name is never made.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>

#include "gizmod_e2e.h"
#include "other_user.h"

namespace {

struct ForeignDir {
  const char* what;
  bool stranger;     // made by the stranger (else by root, this test)
  mode_t mode;
  const char* why;   // the refusal's reason, after "/dev/shm/tzo "
};

const ForeignDir kForeign[] = {
    {"another user's, open to all", true, 0777, "is owned by uid 47113, not by this user (uid 0) or root"},
    {"another user's, closed", true, 0755, "is owned by uid 47113, not by this user (uid 0) or root"},
    {"root's, group-writable", false, 0775, "may be written by other users (mode 0775)"},
    {"root's, sticky and open to all", false, 01777, "may be written by other users (mode 1777)"},
};

// `where` (/dev/shm/tzo, /tmp/tzo) as the case makes it, with links at `lockNames` pointing into a
// directory only root may write. False when the stranger could not make it.
bool makeForeignDir(const ForeignDir& c, const std::vector<std::string>& lockNames, const std::string& target,
                    const std::string& where = "/dev/shm/tzo") {
  std::filesystem::remove_all(where);
  auto plant = [&] {
    if (mkdir(where.c_str(), 0700) != 0 || chmod(where.c_str(), c.mode) != 0) return 1;
    for (const std::string& name : lockNames)
      if (symlink((target + "/" + std::to_string(&name - lockNames.data())).c_str(), name.c_str()) != 0) return 2;
    return 0;
  };
  if (!c.stranger) return plant() == 0;
  pid_t pid = forkAsStranger(plant);
  return pid > 0 && waitStranger(pid, 5000) == 0;
}

}  // namespace

TEST_F(GizmodE2E, NeitherDaemonUsesASharedDirectoryThatIsNotItsOwn) {
  if (!canBeAnotherUser()) GTEST_SKIP() << "needs root in the test's namespaces to be another user";
  startVrsim();
  writeDeviceSpec("{}");
  writeSpec({"main"});
  const std::string target = "/dev/shm/root-only";
  ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
  const std::string vitrdOut = "/dev/shm/tzo/" + tag + "-vitrd.json";
  const std::vector<std::string> locks = {out + ".lock", vitrdOut + ".lock"};
  for (const ForeignDir& c : kForeign) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(makeForeignDir(c, locks, target));
    const std::string reason = std::string("/dev/shm/tzo ") + c.why + "; refusing it";

    auto g = startGizmod();
    EXPECT_EQ(exitCode(*g), 1) << g->transcript();
    EXPECT_EQ(g->err, std::vector<std::string>{"cannot open the lock file " + locks[0] + ": " + reason})
        << g->transcript();

    auto v = startVitrd(vitrdArgs(prefix(), {"--out", vitrdOut}));
    EXPECT_EQ(exitCode(*v), 1) << v->transcript();
    EXPECT_GE(v->waitLine("cannot lock " + locks[1] + ": " + reason, 100, true), 0) << v->transcript();

    EXPECT_TRUE(std::filesystem::is_empty(target)) << "a daemon created a file through a planted link";
    EXPECT_FALSE(overlay("gizmod.pod").found);
  }
  std::filesystem::remove_all("/dev/shm/tzo");
  mkdir("/dev/shm/tzo", 0755);
}

// In a directory of its own a link under a lock's name is still never followed (it may have been
// left by anything running as this user): the start fails with the reason, and nothing is made.
TEST_F(GizmodE2E, ALinkAtTheLocksNameIsNotFollowed) {
  startVrsim();
  writeDeviceSpec("{}");
  const std::string target = dir + "/made-through-the-link";
  ASSERT_EQ(symlink(target.c_str(), (out + ".lock").c_str()), 0);
  auto g = startGizmod();
  EXPECT_EQ(exitCode(*g), 1) << g->transcript();
  EXPECT_GE(g->waitLine("cannot open the lock file " + out + ".lock: Too many levels of symbolic links", 100, true), 0)
      << g->transcript();
  struct stat st;
  EXPECT_NE(lstat(target.c_str(), &st), 0);
}

// /tmp/tzo holds gizmod's dumps (the wearer's hand) and the debug file and dump request it reads,
// and is made by whoever asks for a dump first: another user's, or one others may write, is never
// used. Since any user may make it, it stops only the dumps: gizmod draws on, says why once, and
// the dump request planted there is never served, nor its links written through.
TEST_F(GizmodE2E, GizmodDumpsNothingIntoADumpDirectoryThatIsNotItsOwn) {
  if (!canBeAnotherUser()) GTEST_SKIP() << "needs root in the test's namespaces to be another user";
  const std::string target = "/dev/shm/root-only-dumps";
  ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
  const std::vector<std::string> links = {"/tmp/tzo/gizmod-dump.rgba", "/tmp/tzo/gizmod-dump.json"};
  startVrsim();
  ctlOk({"dashboard", "on"});
  writeDeviceSpec("{\"open\": true}");
  for (const ForeignDir& c : kForeign) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(makeForeignDir(c, links, target, "/tmp/tzo"));
    // The request is the planter's too: root writes it into the directory as it stands.
    FILE* req = std::fopen("/tmp/tzo/gizmod-dump.req", "w");
    ASSERT_NE(req, nullptr);
    std::fclose(req);
    auto g = startGizmod();
    const int64_t before = submits();
    EXPECT_TRUE(eventually(10000, [&] { return submits() > before + 3; })) << g->transcript();
    const std::string line = "gizmod: cannot use /tmp/tzo for dumps: /tmp/tzo " + std::string(c.why) +
                             "; dumps and the debug file are off";
    EXPECT_GE(g->waitLine(line, 5000), 0) << g->transcript();
    EXPECT_EQ(g->countLines(line), 1) << g->transcript();
    EXPECT_TRUE(std::filesystem::exists("/tmp/tzo/gizmod-dump.req")) << "the planted request was served";
    EXPECT_TRUE(std::filesystem::is_empty(target)) << "a dump was written through a planted link";
    g->signal(SIGTERM);
    EXPECT_TRUE(g->waitExit(10000)) << g->transcript();
  }
  std::filesystem::remove_all("/tmp/tzo");
}

// Whichever daemon starts first makes the shared-memory directory, which holds vitrd's room map:
// both make it readable by their user alone.
TEST_F(GizmodE2E, TheSharedDirectoryIsPrivateWhicheverDaemonMakesIt) {
  startVrsim();
  writeDeviceSpec("{}");
  const std::string vitrdOut = "/dev/shm/tzo/" + tag + "-vitrd.json";
  struct Starter {
    const char* daemon;
    std::function<std::unique_ptr<Proc>()> start;
  };
  const Starter starters[] = {
      {"gizmod", [&] { return startGizmod(); }},
      {"vitrd", [&] { return startVitrd(vitrdArgs(prefix(), {"--out", vitrdOut})); }},
  };
  for (const Starter& s : starters) {
    SCOPED_TRACE(s.daemon);
    std::filesystem::remove_all("/dev/shm/tzo");
    auto p = s.start();
    struct stat st {};
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (lstat("/dev/shm/tzo", &st) != 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(S_ISDIR(st.st_mode)) << p->transcript();
    EXPECT_EQ(st.st_mode & 07777, 0700u) << p->transcript();
    p->killGroup();
  }
  std::filesystem::remove_all("/dev/shm/tzo");
  mkdir("/dev/shm/tzo", 0755);
}
