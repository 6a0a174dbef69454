#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "daemon_signals.h"
#include "paths.h"
#include "peers.h"
#include "process/bench.h"
#include "process/loop_steps.h"
#include "process/texture_budget.h"
#include "room/feed.h"
#include "state/locks.h"
#include "state/vitrd.h"

using namespace tzo;
using namespace tzo::vitrd;

namespace {

// The directory carries the process id, so parallel runs stay apart. A failing mkdir is ignored
// because every call after the first finds it there. Subdirectories within name are not created.
std::string scratch(const std::string& name) {
  std::string d = "/tmp/vitrd-process-test-" + std::to_string(getpid());
  mkdir(d.c_str(), 0755);
  return d + "/" + name;
}

bool isDir(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Read from the kernel rather than from argv, because Linux cuts command names to 15 characters
// and the peer checks compare against that short form.
std::string ownComm() {
  std::ifstream f("/proc/self/comm");
  std::string s;
  std::getline(f, s);
  return s;
}

}  // namespace

TEST(Paths, DirnameCases) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {{"/dev/shm/tzo/vitrd-out.json", "/dev/shm/tzo"},
               {"file.json", "."},
               {"/file", "/"},
               {"a/b", "a"},
               {"a/", "a"},
               {"/", "/"},
               {"", "."}};
  for (auto& c : cases) EXPECT_EQ(dirname(c.in), c.out) << c.in;
}

TEST(Paths, MkdirsMakesEveryLevelAndSkipsDoubledSlashes) {
  std::string base = scratch("mk");
  mkdirs(base + "//a///b/c");
  EXPECT_TRUE(isDir(base + "/a/b/c"));
  mkdirs(base + "/a/b/c");  // existing: nothing happens, nothing fails
  EXPECT_TRUE(isDir(base + "/a/b/c"));
}

TEST(Locks, SecondHolderIsRefusedUntilTheFirstCloses) {
  std::string path = scratch("locks/sub/vitrd-out.json.lock");
  bool held = true;
  std::string error;
  int a = lockPath(path, held, error);
  ASSERT_GE(a, 0) << "the directory is created on the way";
  // The refusal comes within one process, so the lock belongs to the open file and not to the
  // process. That lets a single test play both holders.
  EXPECT_EQ(lockPath(path, held, error), -1) << "an exclusive lock is held by another open file";
  EXPECT_TRUE(held);
  close(a);
  int b = lockPath(path, held, error);
  EXPECT_GE(b, 0);
  close(b);
  struct stat st;
  EXPECT_EQ(stat(path.c_str(), &st), 0) << "the lock file stays";
}

// Only a lock another process holds is "held"; a path that cannot be locked at all says why.
// The lock directories are the shared-memory directory that also holds the room map, and the status
// file's: under the usual umask 022 they would be listed by every local user.
TEST(Locks, TheDirectoriesMadeForALockAreOnlyTheUsers) {
  const std::string base = scratch("private");
  const mode_t old = umask(022);
  bool held = false;
  std::string error;
  int fd = lockPath(base + "/shm/tzo/vitrdlock", held, error);
  umask(old);
  ASSERT_GE(fd, 0) << error;
  close(fd);
  for (const std::string& d : {base, base + "/shm", base + "/shm/tzo"}) {
    struct stat st {};
    ASSERT_EQ(stat(d.c_str(), &st), 0) << d;
    EXPECT_EQ(st.st_mode & 0777, 0700u) << d;
  }
}

// Only a lock another process holds is "held"; a path that cannot be locked at all says why.
TEST(Locks, APathThatCannotBeLockedIsNotHeld) {
  std::string file = scratch("plain-file");
  std::FILE* f = std::fopen(file.c_str(), "w");
  std::fclose(f);
  std::string ro = scratch("read-only");
  mkdir(ro.c_str(), 0555);
  struct {
    std::string path;
    const char* error;
  } cases[] = {
      {file + "/x.lock", "Not a directory"},
      {"/proc/no-such-dir/x.lock", "No such file or directory"},
  };
  for (auto& c : cases) {
    // Starts as true so that the check below proves lockPath cleared it.
    bool held = true;
    std::string error;
    EXPECT_EQ(lockPath(c.path, held, error), -1) << c.path;
    EXPECT_FALSE(held) << c.path;
    EXPECT_EQ(error, c.error) << c.path;
  }
  // Root ignores the permission bits, so the read-only directory would not refuse it.
  if (geteuid() != 0) {
    bool held = true;
    std::string error;
    EXPECT_EQ(lockPath(ro + "/x.lock", held, error), -1);
    EXPECT_FALSE(held);
    EXPECT_EQ(error, "Permission denied");
  }
}

// A lock file deleted and made again by someone else no longer excludes anybody: keepLock notices,
// takes the new file when it is free, and says false when another process holds it.
TEST(Locks, KeepLockFollowsAReplacedFile) {
  std::string path = scratch("keep/x.lock");
  bool held = false;
  std::string error;
  int fd = lockPath(path, held, error);
  ASSERT_GE(fd, 0) << error;
  // keepLock may replace the descriptor through its argument; the old number is kept to show that
  // it does not do so needlessly.
  int same = fd;
  EXPECT_TRUE(keepLock(fd, path));
  EXPECT_EQ(fd, same) << "unchanged while the path names the locked file";

  // The open descriptor keeps the deleted file and its lock alive, but anyone opening the path now
  // gets a different file and could lock that as well.
  unlink(path.c_str());
  testing::internal::CaptureStdout();
  EXPECT_TRUE(keepLock(fd, path)) << "a deleted lock is taken again";
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "lock file " + path + " was replaced; locked it again\n");
  struct stat mine, named;
  ASSERT_EQ(fstat(fd, &mine), 0);
  ASSERT_EQ(stat(path.c_str(), &named), 0);
  // Equal inodes prove that the descriptor refers to the file now at the path, not to the deleted
  // one.
  EXPECT_EQ(mine.st_ino, named.st_ino);

  unlink(path.c_str());
  int other = lockPath(path, held, error);  // a second instance's lock on the new file
  ASSERT_GE(other, 0);
  EXPECT_FALSE(keepLock(fd, path));
  close(other);
  close(fd);
  int none = -1;
  EXPECT_TRUE(keepLock(none, path)) << "no lock taken, nothing to keep";
}

TEST(Locks, LockNamesFollowTheStatusFileAndTheSanitisedPrefix) {
  EXPECT_EQ(outLockPath("/dev/shm/tzo/vitrd-out.json"), "/dev/shm/tzo/vitrd-out.json.lock");
  // Only "lock" is appended, so the dot comes from the prefix. In the next case the space and the
  // slash each turn into an underscore: "lab x/" becomes "lab_x_" and then "lab_x_lock".
  EXPECT_EQ(keyLockPath("vitrd."), "/dev/shm/tzo/vitrd.lock");
  EXPECT_EQ(keyLockPath("lab x/"), "/dev/shm/tzo/lab_x_lock");
}

TEST(Peers, FindsAndChecksProcessesByCommandName) {
  std::string comm = ownComm();
  // Not compared with getpid(), since another process may run under the same name.
  EXPECT_GE(findPid(comm), 1);
  EXPECT_TRUE(pidIs(getpid(), comm));
  EXPECT_FALSE(pidIs(getpid(), comm + "x"));
  EXPECT_FALSE(pidIs(getpid(), comm.substr(0, comm.size() - 1))) << "whole names only";
  // Far above the largest process id Linux hands out, so it cannot belong to a running process.
  EXPECT_FALSE(pidIs(0x7ffffff0, comm)) << "no such process";
  EXPECT_EQ(findPid("no-such-program"), -1);
}

TEST(Peers, AnExitedProcessAwaitingItsParentIsGone) {
  std::string comm = ownComm();
  pid_t child = fork();
  // _exit skips the exit handlers and stdio buffers inherited from the parent, so the child prints
  // no test output a second time.
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  // Not reaped yet: /proc still shows it, with our command name.
  for (int i = 0; i < 200 && pidIs(child, comm); i++) usleep(5000);
  // The loop above waits at most 200 x 5 ms = 1 s. The child is still unreaped here, so a mere
  // look for its /proc entry would call it present.
  EXPECT_FALSE(pidIs(child, comm));
  // Reaping removes the /proc entry, so the last check covers a missing process instead of a
  // zombie.
  waitpid(child, nullptr, 0);
  EXPECT_FALSE(pidIs(child, comm));
}

TEST(Peers, EachWatchedSteamVRProcessThatWentIsReported) {
  // This test's own process runs under another name: as a remembered SteamVR id it has gone.
  const int gone = getpid();
  const std::string server = "SteamVR (vrserver " + std::to_string(gone) + ") went away; exiting\n";
  const std::string compositor =
      "vrcompositor " + std::to_string(gone) + " went away; exiting so a fresh vitrd can reconnect\n";
  struct {
    const char* what;
    int vrserver, vrcompositor;
    std::string lines;
  } cases[] = {
      {"both gone", gone, gone, server + compositor},
      {"server gone", gone, -1, server},
      {"compositor gone", -1, gone, compositor},
      {"neither found at start: nothing watched", -1, -1, ""},
  };
  for (auto& c : cases) {
    SteamVRWatch watch{c.vrserver, c.vrcompositor, 0};
    resetStop();
    testing::internal::CaptureStdout();
    SteamVRCheck early = watchPeers(watch, kSteamVRCheckNs - 1);  // within 2 s of the last look
    SteamVRCheck check = watchPeers(watch, kSteamVRCheckNs);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.lines) << c.what;
    EXPECT_FALSE(early.ran) << c.what;
    EXPECT_TRUE(check.ran) << c.what;
    EXPECT_EQ(check.gone(), !c.lines.empty()) << c.what;
    EXPECT_EQ(stopRequested(), !c.lines.empty()) << c.what;
    EXPECT_EQ(exitStatus(stopCode()), c.lines.empty() ? 0 : 75) << c.what;
  }
  resetStop();
}

// Of 100 samples, 90 remain: ten values from 0.27 to 0.72, nine times each. Sorted, index 45 holds
// 0.52 (the median) and index 81 holds 0.72 (p90). The five values up to 0.47 fill the first bin
// with 45 frames and the other five fill the second. A 9.0 that slipped through would appear in
// the last bin.
TEST(Bench, SummaryDropsTheWarmUpAndBinsByHalfMillisecond) {
  std::vector<float> ms;
  for (int i = 0; i < 10; i++) ms.push_back(9.0f);  // the first tenth: warm-up, dropped
  for (int i = 0; i < 90; i++) ms.push_back(0.27f + 0.05f * float(i % 10));  // 0.27 .. 0.72
  testing::internal::CaptureStdout();
  printBenchSummary(ms, {800, 903, 1000});
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "bench: 90 frames, gpu median 0.52 ms, p90 0.72 ms, min 0.27 ms; GPU clock median 903 MHz "
            "(0.52 ms at 903 MHz)\n"
            "bench: frames per 0.5 ms bin: <0.5:45 <1.0:45 <1.5:0 <2.0:0 <2.5:0 <3.0:0 <3.5:0 >=3.5:0\n");
  testing::internal::CaptureStdout();
  printBenchSummary(std::vector<float>(9, 1.0f), {});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "nine samples are too few";
}

TEST(FeedCalibration, FileIsAcceptedOnlyWhenPlausible) {
  struct {
    const char* text;
    bool loaded;
    float su;
    float latency;
    bool right;
  } cases[] = {
      {"0.6 0.5 -1.0 0.5 20 0", true, 0.6f, 20, false},
      {"0.6 0.5 -1.0 0.5 20", true, 0.6f, 20, true},     // no eye flag: the right eye
      {"0.6 0.5 -1.0 0.5 500 1", true, 0.6f, 14, true},  // implausible latency keeps 14 ms
      {"0.1 0.5 -1.0 0.5 20 1", false, 0.5617f, 14, true},
      {"0.6 0.5 -3.5 0.5 20 1", false, 0.5617f, 14, true},
      {"0.6 0.5 -1.0 0.5", false, 0.5617f, 14, true},
  };
  std::string path = scratch("feed.cfg");
  for (auto& c : cases) {
    std::ofstream(path) << c.text;
    FeedCalib calib;
    calib.loadFrom(path);
    EXPECT_EQ(calib.loaded, c.loaded) << c.text;
    EXPECT_FLOAT_EQ(calib.su, c.su) << c.text;
    EXPECT_FLOAT_EQ(calib.latencyMs, c.latency) << c.text;
    EXPECT_EQ(calib.rightEye, c.right) << c.text;
    EXPECT_EQ(calib.source, c.loaded ? path : "fallback") << c.text;
  }
}

// The calibration is read at start-up on the main thread: a FIFO there must not hold it up, and a
// device is no calibration (the test ends by an alarm if the reader blocks).
TEST(FeedCalibration, AFifoOrADeviceIsNoCalibration) {
  std::string fifo = scratch("feed.fifo");
  unlink(fifo.c_str());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO for plain reading waits for a writer, and /dev/zero never reaches an end, so
  // either could hang a simple reader.
  alarm(5);
  for (const std::string& path : {fifo, std::string("/dev/zero")}) {
    FeedCalib calib;
    calib.loadFrom(path);
    EXPECT_FALSE(calib.loaded) << path;
  }
  alarm(0);
  unlink(fifo.c_str());
}

// Rings are allocated while they fit the budget and the GPU's largest renderbuffer.
TEST(TextureBudget, RefusesWhatExceedsTheBudgetOrTheGpu) {
  // Three textures of four bytes per pixel: 3 x 1440 x 810 x 4 = 13,996,800 bytes. A negative side
  // gives 0 instead of wrapping to a huge unsigned size.
  EXPECT_EQ(ringBytes(1440, 810), 3ull * 1440 * 810 * 4);
  EXPECT_EQ(ringBytes(-1, 810), 0u);
  // A 3072x3072 ring takes 3 x 36 = 108 MiB: with 108 in use the total of 216 fits into 256, with
  // 216 in use 324 does not. The 12288x64 ring needs just 9 MiB, so only the side limit can refuse
  // it.
  struct {
    int w, h;
    uint64_t inUse;
    int maxSide;
    const char* why;
  } cases[] = {
      {2880, 810, 0, 16384, ""},
      {6144, 6144, 0, 16384,
       "its 6144x6144 texture (3 x 144.0 MiB) exceeds the texture budget of 256.0 MiB (0.0 MiB in use)"},
      {3072, 3072, 108ull << 20, 16384, ""},  // 216 MiB together: fits
      {3072, 3072, 216ull << 20, 16384,
       "its 3072x3072 texture (3 x 36.0 MiB) exceeds the texture budget of 256.0 MiB (216.0 MiB in use)"},
      {12288, 64, 0, 8192, "its 12288x64 texture exceeds the GPU's limit of 8192 px"},
      {64, 9000, 0, 8192, "its 64x9000 texture exceeds the GPU's limit of 8192 px"},
      {12288, 64, 0, 0, ""},  // the limit unknown: only the budget counts
  };
  for (auto& c : cases) EXPECT_EQ(textureRefusal(c.w, c.h, c.inUse, c.maxSide), c.why) << c.w << "x" << c.h;
}

// The loop's drive from the command line: --once is forced and dumps at start (its driver then ends
// the run after the dump), --force only forces, a dump option only dumps.
TEST(LoopDrive, FromTheOptions) {
  struct {
    const char* what;
    bool once, force, bench;
    const char* dump;
    const char* dumpRoom;
    bool forced, everyFrame, startDump;
  } cases[] = {
      {"nothing", false, false, false, "", "", false, false, false},
      {"--once", true, false, false, "", "", true, false, true},
      {"--force", false, true, false, "", "", true, false, false},
      {"--dump", false, false, false, "/tmp/d", "", false, false, true},
      {"--dump-room", false, false, false, "", "/tmp/r.png", false, false, true},
      {"--bench", false, false, true, "", "", false, true, false},
  };
  for (auto& c : cases) {
    Options o;
    o.once = c.once;
    o.force = c.force;
    o.bench = c.bench;
    o.dump = c.dump;
    o.dumpRoom = c.dumpRoom;
    LoopDrive d = loopDrive(o);
    EXPECT_EQ(d.forced, c.forced) << c.what;
    EXPECT_EQ(d.everyFrame, c.everyFrame) << c.what;
    EXPECT_EQ(d.startDump, c.startDump) << c.what;
  }
}
