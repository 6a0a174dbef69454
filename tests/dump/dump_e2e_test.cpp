// vitrd's dumps against vrsim: the start-up dump of --once with the test room (every file, its
// size and channels, the lines in order), SIGUSR1 while idle to the default paths (one frame drawn,
// the texture equal to what the compositor was handed, a second signal replacing the files), and
// dump places that cannot be written or made, which are reported while the daemon goes on.
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <thread>

#include "dump/dump_image.h"
#include "dump_files.h"
#include "e2e.h"

using namespace tzo::vitrd;

namespace {

// A first frame compiles the glass program on llvmpipe, which takes seconds on a loaded machine;
// the waits only bound a hang, they time nothing.
constexpr int kSlowMs = 30000;

ino_t inode(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Each text at or after the previous one's line; the index of the last, or -1.
int inOrder(const Proc& p, const std::vector<std::string>& texts) {
  int at = 0;
  for (const std::string& t : texts) {
    at = p.findLine(t, size_t(at));
    if (at < 0) return -1;
  }
  return at;
}

class DumpE2E : public VitrdE2E {
 protected:
  void writeWindowSpec() {
    // A window (so the texture has atlas rows) with one slab.
    std::FILE* f = std::fopen((dir + "/spec.json").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(
        "{\"seq\": 5, \"surfaces\": [{\"name\": \"main\", \"overlayKey\": \"valve.steam.gamepadui.main\", "
        "\"texW\": 64, \"texH\": 36, \"material\": \"window\", \"radius\": 6, \"visible\": true, "
        "\"slabs\": [{\"id\": \"pop\", \"w\": 20, \"h\": 10, \"x\": 8, \"y\": 6, \"dz\": 0.05}]}]}\n",
        f);
    std::fclose(f);
  }
};

TEST_F(DumpE2E, OnceWithTheTestRoomWritesEveryDumpInOrder) {
  startVrsim();
  writeWindowSpec();
  std::string d = dir + "/out", room = dir + "/maps/room.png";
  auto v = startVitrd(vitrdArgs(prefix(), {"--once", "--test-backdrop", "room", "--warmup", "0.2", "--dump",
                                           d, "--dump-view", "--dump-room", room, "--phase", "0.5"}));
  ASSERT_EQ(exitCode(*v, kSlowMs), 0) << v->transcript();
  EXPECT_GE(
      inOrder(*v,
              {"dump frame: gpu ",
               "dumped room map " + room + " and " + dir +
                   "/maps/room-known.png (100.0% of texels seen, 1 updates)",
               "phase main=0.500 pop=0.500 (t=", "dumped " + d + "/main.png (48x288, geometry test: centre ",
               "dumped " + d + "/main-view.png (120x99: the surface plus 48 px around, eye 0.00 1.10 0.00)",
               "exit 0"}),
      0)
      << v->transcript();
  EXPECT_NE(v->findLine("spec seq 5)"), -1);
  // Texture width per eye by texture height, straight alpha; the view in RGB; the maps.
  const struct {
    std::string path;
    int w, h, n;
  } files[] = {{d + "/main.png", 48, 288, 4},
               {d + "/main-view.png", 120, 99, 3},
               {room, 1024, 512, 3},
               {dir + "/maps/room-known.png", 1024, 512, 1}};
  for (const auto& f : files) {
    Png p = load(f.path);
    EXPECT_EQ(p.w, f.w) << f.path;
    EXPECT_EQ(p.h, f.h) << f.path;
    EXPECT_EQ(p.n, f.n) << f.path;
  }
  EXPECT_EQ(entries(d), (std::vector<std::string>{"main-view.png", "main.png"}));
  EXPECT_EQ(entries(dir + "/maps"), (std::vector<std::string>{"room-known.png", "room.png"}));
  Png known = load(dir + "/maps/room-known.png");
  EXPECT_EQ(std::count(known.px.begin(), known.px.end(), 255), 1024 * 512);  // the test room is all known
}

TEST_F(DumpE2E, SigusrOneWhileIdleDumpsTheSubmittedTextureToTheDefaultPaths) {
  startVrsim();
  writeWindowSpec();
  auto v = startVitrd(vitrdArgs(prefix()));
  ASSERT_GE(v->waitEvent("overlay", "first_texture", {{"key", key("main")}}, kSlowMs), 0) << v->transcript();
  ASSERT_TRUE(eventually(2000, [&] { return overlay(key("main")).submits >= 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  int64_t before = overlay(key("main")).submits;
  ASSERT_LT(v->findLine("dashboard visible"), 0);

  const std::string base = "/tmp/tzo/vitrd-dump/";
  v->signal(SIGUSR1);
  ASSERT_GE(v->waitLine("dumped " + base + "main.png (48x288, ", kSlowMs), 0) << v->transcript();
  EXPECT_GE(inOrder(*v, {"dump frame: gpu ",
                         "dumped room map " + base + "room.png and " + base + "room-known.png (",
                         "phase main=", "dumped " + base + "main.png"}),
            0)
      << v->transcript();
  EXPECT_EQ(overlay(key("main")).submits, before + 1) << "one frame for the dump";

  // The file is the compositor's texture with straight alpha.
  std::string captured = dir + "/captured.png";
  ctlOk({"capture", key("main"), captured});
  int w = 0, h = 0, n = 0;
  unsigned char* c = stbi_load(captured.c_str(), &w, &h, &n, 4);
  ASSERT_NE(c, nullptr);
  std::vector<uint8_t> straight(c, c + size_t(w) * size_t(h) * 4);
  stbi_image_free(c);
  unpremultiply(straight);
  Png dumped = load(base + "main.png");
  ASSERT_EQ(dumped.w, w);
  ASSERT_EQ(dumped.h, h);
  ASSERT_EQ(dumped.n, 4);
  size_t differ = 0;
  for (size_t i = 0; i < straight.size(); i++) differ += straight[i] != dumped.px[i];
  EXPECT_EQ(differ, 0u);

  // A second signal replaces both files (each through its own new file).
  ino_t texture = inode(base + "main.png"), map = inode(base + "room.png");
  v->signal(SIGUSR1);
  ASSERT_TRUE(eventually(kSlowMs, [&] {
    v->pump(10);
    return v->countLines("dumped " + base + "main.png") == 2;
  })) << v->transcript();
  EXPECT_NE(inode(base + "main.png"), texture);
  EXPECT_NE(inode(base + "room.png"), map);
  EXPECT_EQ(load(base + "main.png").w, 48);
  EXPECT_EQ(v->countLines("dumped room map "), 2);
  v->signal(SIGTERM);
  EXPECT_EQ(exitCode(*v), 0);
}

TEST_F(DumpE2E, PlacesThatCannotBeWrittenOrMadeAreReportedAndTheDaemonGoesOn) {
  startVrsim();
  writeWindowSpec();
  std::string ro = dir + "/ro";
  ASSERT_EQ(mkdir(ro.c_str(), 0755), 0);
  if (mount("tmpfs", ro.c_str(), "tmpfs", MS_RDONLY, nullptr) != 0)
    GTEST_SKIP() << "cannot mount a read-only tmpfs";
  std::FILE* f = std::fopen((dir + "/file").c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);

  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> lines;  // in order
    std::vector<std::string> never;
  };
  const Case cases[] = {
      {"read-only",
       {"--dump", ro, "--dump-room", ro + "/room.png"},
       {"cannot write " + ro + "/room.png: Read-only file system",
        "phase main=", "cannot write " + ro + "/main.png: Read-only file system"},
       {"dumped "}},
      // One directory for both dumps that cannot be made: said once.
      {"no directory",
       {"--dump", dir + "/file/sub", "--dump-room", dir + "/file/sub/room.png"},
       {"cannot create dump directory " + dir + "/file/sub: Not a directory"},
       {"dumped ", "phase main="}},
  };
  for (const Case& c : cases) {
    auto v = startVitrd(vitrdArgs(prefix(), c.args));
    ASSERT_GE(v->waitEvent("overlay", "first_texture", {}, kSlowMs), 0) << v->transcript();
    v->signal(SIGUSR1);
    ASSERT_GE(v->waitLine("dump frame: gpu ", kSlowMs), 0) << c.what << "\n" << v->transcript();
    ASSERT_GE(v->waitLine(c.lines.back(), kSlowMs), 0) << c.what << "\n" << v->transcript();
    EXPECT_GE(inOrder(*v, c.lines), 0) << c.what << "\n" << v->transcript();
    for (const std::string& line : c.lines) EXPECT_EQ(v->countLines(line), 1) << c.what << ": " << line;
    for (const std::string& text : c.never) EXPECT_EQ(v->countLines(text), 0) << c.what << ": " << text;
    // Still running and serving: it redraws when asked and stops cleanly.
    ctlOk({"dashboard", "on"});
    ASSERT_GE(v->waitEvent("process", "dashboard", {{"visible", true}}, kSlowMs), 0) << c.what;
    v->signal(SIGTERM);
    EXPECT_EQ(exitCode(*v), 0) << c.what << "\n" << v->transcript();
    ctlOk({"dashboard", "off"});
  }
  EXPECT_FALSE(exists(dir + "/file/sub"));
  umount(ro.c_str());
}

// A --once run makes nothing but its dumps: one that cannot be written ends it with 1. What stands
// at a dump path and is not a regular file (a FIFO, a device node: made here in this test's own
// /tmp) is left alone with one line, never renamed over.
TEST_F(DumpE2E, OnceFailsWhenADumpCannotBeWrittenAndLeavesWhatIsNoFileAlone) {
  startVrsim();
  std::FILE* f = std::fopen((dir + "/file").c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  const std::string fifo = dir + "/fifo.png", device = dir + "/null.png";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const bool haveDevice = mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  struct Case {
    std::string room;
    std::string line;
    mode_t type;  // what is left at the path
  };
  std::vector<Case> cases = {
      {fifo, "cannot write " + fifo + ": is a FIFO, not a regular file", S_IFIFO},
      {dir + "/file/room.png", "cannot create dump directory " + dir + "/file: Not a directory", 0},
  };
  if (haveDevice)
    cases.push_back({device, "cannot write " + device + ": is a character device, not a regular file", S_IFCHR});
  for (const Case& c : cases) {
    auto v = startVitrd(vitrdArgs(prefix(), {"--demo", "--once", "--test-backdrop", "room", "--warmup", "0",
                                             "--dump-room", c.room}));
    EXPECT_EQ(exitCode(*v, kSlowMs), 1) << c.room << "\n" << v->transcript();
    EXPECT_GE(v->findLine(c.line), 0) << v->transcript();
    EXPECT_LT(v->findLine("dumped room map"), 0) << v->transcript();
    EXPECT_GE(v->findLine("exit 1"), 0) << v->transcript();
    struct stat st;
    if (c.type) {
      ASSERT_EQ(lstat(c.room.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & S_IFMT, c.type) << c.room;
    }
  }
}

}  // namespace
