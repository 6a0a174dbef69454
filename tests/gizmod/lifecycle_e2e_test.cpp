// gizmod's life against vrsim: the start-up lines, its overlay and status file, the single-instance
// lock, start-up failures, the parent watch and the shut-down.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>

#include "atomic_file.h"
#include "gizmod_e2e.h"

TEST_F(GizmodE2E, StartsInOrderHandsOffFramesAndLeavesNothingBehind) {
  auto g = startDrawing();
  const char* order[] = {"gizmod: llvmpipe", "gizmod: ready (gizmod.pod)", "MSAA x",
                         "layout 2496x952 (scale 1.375)"};
  int at = 0;
  for (const char* line : order) {
    int i = g->findLine(line, size_t(at));
    ASSERT_GE(i, at) << "missing or out of order: " << line << "\n" << g->transcript();
    at = i;
  }

  // The mouse scale is set once the first frame has been handed over, which may land just after
  // the layout line: wait until it has left the runtime's default of 1.
  OverlayInfo o;
  ASSERT_TRUE(eventually(3000, [&] {
    o = overlay("gizmod.pod");
    return o.found && o.mouseW != 1;
  })) << "no mouse scale";
  EXPECT_EQ(o.name, "duzAdi");
  EXPECT_TRUE(o.flags & (1u << 21)) << "not premultiplied";
  EXPECT_EQ(o.width, 1.0);
  EXPECT_EQ(o.mouseW, 1248);
  EXPECT_EQ(o.mouseH, 952);
  EXPECT_EQ(o.texW, 2496);
  EXPECT_EQ(o.texH, 952);
  int64_t first = o.submits;
  EXPECT_TRUE(eventually(3000, [&] { return submits() > first + 3; })) << "frames keep coming";

  ASSERT_TRUE(eventually(3000, [&] { return status().frames > 0; }));
  const std::regex format(
      "\\{\"pid\": " + std::to_string(g->pid) +
      ", \"ok\": true, \"key\": \"gizmod.pod\", \"texW\": 2496, \"texH\": 952, \"pad\": 7, "
      "\"box\": \\[0\\.046487, 0\\.075156, 0\\.011563\\], \"tiles\": \\{\"front\": \\[7, 7, 390, 631\\], "
      "\"back\": \\[879, 7, 390, 631\\], \"right\": \\[1751, 7, 97, 631\\], \"left\": \\[2037, 7, 97, "
      "631\\], "
      "\"top\": \\[7, 716, 390, 97\\], \"bottom\": \\[879, 716, 390, 97\\]\\}, \"video\": \\[1744, 709, 320, "
      "240\\], "
      "\"frames\": [0-9]+, \"fps\": [0-9]+\\.[0-9]{6}, \"cpu_ms\": [0-9]+\\.[0-9]{6}, \"updated\": "
      "[0-9]+\\.000000\\}\n");
  GizmodStatus s = status();
  EXPECT_TRUE(std::regex_match(s.text, format)) << s.text;
  EXPECT_GT(s.fps, 0);

  g->signal(SIGTERM);
  EXPECT_EQ(exitCode(*g), 0);
  EXPECT_GE(g->findLine("gizmod: stopping"), 0);
  // The same life in its events, in order, each with its fields.
  const int ready = findEvent(g->events, "gizmod", "ready", {{"key", "gizmod.pod"}});
  const int layout = findEvent(g->events, "gizmod", "layout", {{"w", 2496}, {"h", 952}}, size_t(ready + 1));
  EXPECT_GE(ready, 0) << g->transcript();
  EXPECT_GT(layout, ready);
  EXPECT_GT(findEvent(g->events, "gizmod", "stopping", {}, size_t(layout + 1)), layout);
  s = status();
  EXPECT_TRUE(s.read);
  EXPECT_FALSE(s.ok);
  EXPECT_EQ(s.fps, 0);
  EXPECT_FALSE(overlay("gizmod.pod").found) << "the overlay is destroyed";
  std::string state = ctl({"state"});
  EXPECT_EQ(state.find("\"pid\": " + std::to_string(g->pid)), std::string::npos) << state;
  struct stat st;
  EXPECT_NE(stat((out + ".tmp").c_str(), &st), 0) << "no temporary file is left";
}

TEST_F(GizmodE2E, ASecondInstanceOnTheSameStatusFileExitsWith75) {
  startVrsim();
  writeDeviceSpec("{}");
  auto first = startGizmod();
  ASSERT_GE(first->waitEvent("gizmod", "ready", {}, 8000), 0) << first->transcript();
  auto second = startGizmod();
  EXPECT_EQ(exitCode(*second), 75);
  EXPECT_GE(second->findLine("another gizmod is running"), 0) << second->transcript();
  EXPECT_FALSE(first->exited);

  // Another status file (and key) may run beside it; its lock's directory inside the daemons' own
  // shared-memory directory is created on the way.
  out = "/dev/shm/tzo/" + tag + "/sub/out.json";
  auto third = startGizmod({"--key", "gizmod.other"});
  EXPECT_GE(third->waitEvent("gizmod", "ready", {{"key", "gizmod.other"}}, 8000), 0) << third->transcript();
  third->signal(SIGTERM);
  EXPECT_EQ(exitCode(*third), 0);
  first->signal(SIGTERM);
  EXPECT_EQ(exitCode(*first), 0);
}

// A lock file deleted while the daemon runs is locked again at the next status write; one that
// another process made and locked meanwhile stops the daemon (75) with "ok": false left behind.
TEST_F(GizmodE2E, AReplacedLockFileIsLockedAgainOrStopsTheDaemon) {
  startVrsim();
  writeDeviceSpec("{}");
  const std::string lock = out + ".lock";
  auto g = startGizmod();
  ASSERT_GE(g->waitEvent("gizmod", "ready", {}, 8000), 0) << g->transcript();

  // Deleted: taken again, and nobody else can have it.
  unlink(lock.c_str());
  ASSERT_GE(g->waitEvent("lock", "relocked", {{"path", lock}}, 4000), 0) << g->transcript();
  EXPECT_FALSE(lockFree(lock));
  EXPECT_FALSE(g->exited);

  // Made again and held by someone else (as a second instance would): the daemon stops. The
  // replacement is locked before it takes the lock's name, so the daemon's own re-lock at a status
  // write cannot take it first.
  const std::string replacement = lock + ".other";
  int other = open(replacement.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  ASSERT_EQ(rename(replacement.c_str(), lock.c_str()), 0);
  EXPECT_EQ(exitCode(*g, 6000), 75) << g->transcript();
  EXPECT_GE(g->findLine(lock + " was replaced and another process holds it; stopping"), 0) << g->transcript();
  GizmodStatus s = status();
  EXPECT_TRUE(s.read);
  EXPECT_FALSE(s.ok);
  close(other);
}

TEST_F(GizmodE2E, StartUpFailuresAndTheirExitCodes) {
  // A lock file that cannot be opened is a set-up error with its reason, not another instance.
  std::string blocker = dir + "/file";
  ASSERT_TRUE(writeAtomic(blocker, "x"));
  out = blocker + "/out.json";
  auto g = startGizmod();
  EXPECT_EQ(exitCode(*g), 1);
  EXPECT_GE(g->waitLine("cannot open the lock file " + blocker + "/out.json.lock: ", 100, true), 0)
      << g->transcript();
  EXPECT_LT(g->findLine("another gizmod is running"), 0);

  // A status path in a directory that does not exist: the same, and nothing is created for it.
  out = dir + "/none/a/out.json";
  g = startGizmod();
  EXPECT_EQ(exitCode(*g), 1);
  EXPECT_GE(g->waitLine("cannot open the lock file " + out + ".lock: No such file or directory", 100, true), 0)
      << g->transcript();
  struct stat st;
  EXPECT_NE(stat((dir + "/none").c_str(), &st), 0);

  // No runtime.
  out = "/dev/shm/tzo/" + tag + "-out.json";
  g = startGizmod();
  EXPECT_EQ(exitCode(*g), 75);
  EXPECT_GE(g->findLine("VR_Init: "), 0) << g->transcript();

  // A part that cannot be loaded.
  startVrsim();
  assets = dir + "/no-assets";
  g = startGizmod();
  EXPECT_EQ(exitCode(*g), 1);
  EXPECT_GE(g->findLine("cannot load duzadi_steel_back"), 0) << g->transcript();
  EXPECT_FALSE(overlay("gizmod.pod").found);
}

TEST_F(GizmodE2E, AParentsExitStopsTheDaemonUnlessOrphansAreAllowed) {
  // The orphaned daemon comes to this process, which reaps it and reads its exit code.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  int exitStatus = -1;
  auto reaped = [&](pid_t pid) {
    int st = 0;
    if (waitpid(pid, &st, WNOHANG) != pid) return false;
    exitStatus = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return true;
  };
  startVrsim();
  writeDeviceSpec("{}");
  for (bool orphanOk : {false, true}) {
    std::string log = dir + (orphanOk ? "/orphan.log" : "/child.log");
    std::string cmd = "VRSIM_SOCKET=" + socket + " " + gizmodPath();
    for (const std::string& a :
         gizmodArgs(orphanOk ? std::vector<std::string>{"--orphan-ok"} : std::vector<std::string>{}))
      cmd += " '" + a + "'";
    // The shell starts the daemon, reports its pid and exits once the daemon is ready.
    cmd += " >" + log + " 2>&1 & echo $!; while ! grep -q ready " + log + "; do sleep 0.05; done";
    int code = 0;
    std::string pidText = runCommand({"/bin/sh", "-c", cmd}, code, 10000);
    ASSERT_EQ(code, 0);
    pid_t pid = pid_t(std::stol(pidText));
    exitStatus = -1;
    bool gone = eventually(3000, [&] { return reaped(pid); });
    std::string text;
    readFile(log, text);
    if (orphanOk) {
      EXPECT_FALSE(gone) << text;
      kill(pid, SIGTERM);
      EXPECT_TRUE(eventually(3000, [&] { return reaped(pid); }));
    } else {
      EXPECT_TRUE(gone) << text;
    }
    EXPECT_EQ(exitStatus, 0);
    readFile(log, text);
    EXPECT_NE(text.find("gizmod: stopping"), std::string::npos) << text;
    EXPECT_FALSE(status().ok);
  }
}

// A key with a line feed (the runtime takes any bytes) cannot start a line of the log: it is
// printed with the byte written out, as vitrd prints names.
TEST_F(GizmodE2E, AKeyInTheLogCannotStartALineOfItsOwn) {
  startVrsim();
  auto g = startGizmod({"--key", "pod\ngizmod: stopping"});
  EXPECT_GE(g->waitLine("gizmod: ready (pod\\x0agizmod: stopping)", 30000), 0) << g->transcript();
  g->signal(SIGTERM);
  EXPECT_EQ(exitCode(*g), 0);
  int stopping = 0;
  for (const std::string& line : g->out) stopping += line == "gizmod: stopping";
  EXPECT_EQ(stopping, 1) << g->transcript();
}
