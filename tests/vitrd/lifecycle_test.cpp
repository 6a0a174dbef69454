// vitrd's life against vrsim: the start-up lines, drawing only while something changes and the
// glass shows, --timeout, and the teardown on SIGTERM.
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <thread>

#include "e2e.h"
#include "stb_decode.h"

// One start and stop is checked twice, first through the printed lines and then through the
// structured events, so the two accounts of a run cannot drift apart unnoticed.
TEST_F(VitrdE2E, StartupLinesInOrderThenTexturesWhileVisible) {
  startVrsim();
  ctlOk({"dashboard", "on"});
  writeSpec({"main"});
  auto v = startVitrd(vitrdArgs(prefix()));
  ASSERT_GE(v->waitEvent("overlay", "first_texture", {{"key", key("main")}}, 8000), 0) << v->transcript();
  const char* order[] = {"starting (spec ", "GL ", "vrserver pid ", "feed calibration ",
                         "created overlay " , "dashboard visible", "first texture on "};
  // Each search starts at the previous hit, so a line that exists but came too early counts as
  // missing. The index itself is not stepped past the hit, which is why the check is `i >= at`.
  int at = 0;
  for (const char* line : order) {
    int i = v->findLine(line, size_t(at));
    ASSERT_GE(i, at) << "missing or out of order: " << line << "\n" << v->transcript();
    at = i;
  }
  // The loop above matched fragments; this compares the whole line, so extra text after the key
  // would fail here.
  EXPECT_EQ(v->out[size_t(v->findLine("created overlay "))], "created overlay " + key("main"));
  EXPECT_NE(v->out[0].find("out " + outPath(prefix()) + ", key prefix " + prefix() + ", scale 0.75"),
            std::string::npos) << v->out[0];

  OverlayInfo o = overlay(key("main"));
  ASSERT_TRUE(o.found);
  EXPECT_GE(o.submits, 1);
  EXPECT_EQ(o.width, 1.0);
  EXPECT_TRUE(o.flags & (1u << 21)) << "not premultiplied";
  EXPECT_EQ(o.mouseW, 48);
  EXPECT_EQ(o.mouseH, 27);
  std::string first = v->out[size_t(v->findLine("first texture on "))];
  EXPECT_NE(first.find("SteamVR reports 48x27"), std::string::npos) << first;
  EXPECT_NE(first.find("mouse scale 48x27"), std::string::npos) << first;

  // Visible: a head that moves is followed by new frames.
  int64_t before = overlay(key("main")).submits;
  // The submit count is read before the head moves, so growth beyond it includes no frame that had
  // already been counted.
  ctlOk({"head", "0.05", "1.6", "0"});
  EXPECT_TRUE(eventually(2000, [&] { return overlay(key("main")).submits > before; }));

  v->signal(SIGTERM);
  EXPECT_EQ(exitCode(*v), 0);
  // The same life in its events, in order, each with its fields.
  struct Expected {
    const char* tag;
    const char* name;
    // The list's backing array lives as long as `events` because the array is brace-initialised in
    // place. An Expected copied out of it, or returned from a function, would hold a dangling
    // list.
    std::initializer_list<tzo::logging::Field> fields;
  };
  const std::string mainKey = key("main");
  const Expected events[] = {{"overlay", "created", {{"key", mainKey}}},
                             {"process", "dashboard", {{"visible", true}}},
                             {"overlay", "first_texture", {{"key", mainKey}}},
                             {"process", "exit", {{"code", 0}}}};
  int from = 0;
  for (const Expected& e : events) {
    const int i = findEvent(v->events, e.tag, e.name, e.fields, size_t(from));
    ASSERT_GE(i, from) << "missing or out of order: " << e.tag << " " << e.name;
    from = i;
  }
  // The streamed message is evaluated when the assertion fails, so `front()` is not called on an
  // empty list.
  EXPECT_TRUE(v->events.bad.empty()) << v->events.bad.front();
}

// A 64x36 surface at scale 0.75 gives 48x27 per eye. The texture puts both eyes side by side,
// 96x27, while the mouse scale stays at one view's 48x27, so pointer coordinates do not double in
// width.
TEST_F(VitrdE2E, StereoTextureHoldsBothViewsAndTheMouseScaleOne) {
  startVrsim();
  std::FILE* f = std::fopen((dir + "/spec.json").c_str(), "w");
  ASSERT_NE(f, nullptr);
  // The stereo flag is set twice, for the whole spec and for the surface.
  std::fputs("{\"seq\": 1, \"stereo\": true, \"surfaces\": [{\"name\": \"main\", "
             "\"overlayKey\": \"valve.steam.gamepadui.main\", \"texW\": 64, \"texH\": 36, "
             "\"material\": \"liquid\", \"visible\": true, \"stereo\": true}]}\n",
             f);
  std::fclose(f);
  // The dashboard is not switched on in this test, so --force is what lets frames be drawn.
  auto v = startVitrd(vitrdArgs(prefix(), {"--force"}));
  ASSERT_GE(v->waitEvent("overlay", "first_texture", {}, 8000), 0) << v->transcript();
  std::string first = v->out[size_t(v->findLine("first texture on "))];
  EXPECT_NE(first.find("SteamVR reports 96x27"), std::string::npos) << first;
  EXPECT_NE(first.find("mouse scale 48x27"), std::string::npos) << first;
  OverlayInfo o = overlay(key("main"));
  EXPECT_EQ(o.texW, 96);
  EXPECT_EQ(o.texH, 27);
  EXPECT_EQ(o.mouseW, 48);
  EXPECT_EQ(o.mouseH, 27);
  v->signal(SIGTERM);
  EXPECT_EQ(exitCode(*v), 0);
}

TEST_F(VitrdE2E, HiddenDashboardDrawsNothingUntilForced) {
  startVrsim();
  writeSpec({"main"});
  auto v = startVitrd(vitrdArgs(prefix()));
  ASSERT_GE(v->waitEvent("overlay", "created", {}, 8000), 0) << v->transcript();
  // The spec's first application is drawn once, visible or not.
  ASSERT_TRUE(eventually(3000, [&] { return overlay(key("main")).submits >= 1; }));
  // The baseline is taken after the one unconditional draw; read earlier, that draw would look
  // like a frame drawn while hidden.
  int64_t settled = overlay(key("main")).submits;
  // A head move is what causes new frames when the glass shows, so the unchanged count after the
  // pause means drawing was held back, not that there was nothing to react to.
  ctlOk({"head", "0.2", "1.5", "0.1", "20", "5", "0"});
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  EXPECT_EQ(overlay(key("main")).submits, settled) << "drew while hidden with nothing changed";
  EXPECT_LT(v->findLine("dashboard visible"), 0);

  // Showing the dashboard is noticed at once; a moving head is then drawn.
  ctlOk({"dashboard", "on"});
  ASSERT_GE(v->waitEvent("process", "dashboard", {{"visible", true}}, 1000), 0) << v->transcript();
  ctlOk({"head", "0", "1.6", "0"});
  EXPECT_TRUE(eventually(2000, [&] { return overlay(key("main")).submits > settled; }));
  v->signal(SIGTERM);
  // The first daemon has to be gone before the next one starts: both use the same prefix and
  // status file, and a second holder of those locks is refused with 75.
  EXPECT_EQ(exitCode(*v), 0);

  // --force draws while hidden.
  ctlOk({"dashboard", "off"});
  auto f = startVitrd(vitrdArgs(prefix(), {"--force"}));
  ASSERT_GE(f->waitEvent("overlay", "first_texture", {}, 8000), 0) << f->transcript();
  int64_t forced = overlay(key("main")).submits;
  ctlOk({"head", "0.1", "1.6", "0", "10", "0", "0"});
  EXPECT_TRUE(eventually(2000, [&] { return overlay(key("main")).submits > forced; }));
  f->signal(SIGTERM);
  EXPECT_EQ(exitCode(*f), 0);
}

TEST_F(VitrdE2E, TimeoutOneEndsAfterAboutASecond) {
  startVrsim();
  writeSpec({"main"});
  // The clock starts before the process does, so the measured time includes start-up. That keeps
  // the lower bound of 1000 ms sound and is why the upper one leaves 3 s of slack.
  long long t0 = monoMs();
  auto v = startVitrd(vitrdArgs(prefix(), {"--timeout", "1"}));
  EXPECT_EQ(exitCode(*v, 6000), 0);
  long long ms = monoMs() - t0;
  EXPECT_GE(ms, 1000);
  EXPECT_LT(ms, 4000);
  ASSERT_FALSE(v->out.empty());
  EXPECT_EQ(v->out.back(), "exit 0") << v->transcript();
}

TEST_F(VitrdE2E, SigtermTearsDownOverlaysAndLocks) {
  startVrsim();
  // The second name has a space and an exclamation mark, both of which become underscores in the
  // key: "Main Menu!" gives "Main_Menu_".
  writeSpec({"main", "Main Menu!"});
  auto v = startVitrd(vitrdArgs(prefix(), {"--force"}));
  // The key is the prefix and the sanitised name; the friendly name keeps the name as it is.
  ASSERT_GE(v->waitEvent("overlay", "created", {{"key", key("Main_Menu_")}}, 8000), 0) << v->transcript();
  EXPECT_TRUE(overlay(key("main")).found);
  EXPECT_EQ(overlay(key("Main_Menu_")).name, "Tzovane glass (Main Menu!)");
  // Both locks are seen held here so that finding them free after the exit proves a release, not
  // that they were never taken.
  EXPECT_FALSE(lockFree(outPath(prefix()) + ".lock"));
  EXPECT_FALSE(lockFree("/dev/shm/tzo/" + prefix() + "lock"));
  v->signal(SIGTERM);
  EXPECT_EQ(exitCode(*v), 0);
  EXPECT_EQ(v->out.back(), "exit 0") << v->transcript();
  EXPECT_FALSE(overlay(key("main")).found);
  EXPECT_FALSE(overlay(key("Main_Menu_")).found);
  EXPECT_TRUE(lockFree(outPath(prefix()) + ".lock"));
  EXPECT_TRUE(lockFree("/dev/shm/tzo/" + prefix() + "lock"));
}

TEST_F(VitrdE2E, ASurfaceWithoutShapesThatIsNoWindowDrawsNothingAndSaysSoOnce) {
  startVrsim();
  ctlOk({"dashboard", "on"});
  writeSpec({"main"});
  auto v = startVitrd(vitrdArgs(prefix()));
  ASSERT_GE(v->waitEvent("overlay", "first_texture", {}, 8000), 0) << v->transcript();
  // More frames: the head moves.
  for (const char* x : {"0.05", "0.1"}) {
    int64_t before = overlay(key("main")).submits;
    ctlOk({"head", x, "1.6", "0"});
    EXPECT_TRUE(eventually(2000, [&] { return overlay(key("main")).submits > before; }));
  }
  std::string png = dir + "/main.png";
  ctlOk({"capture", key("main"), png});
  int w = 0, h = 0, n = 0;
  // The last argument asks for four channels whatever the PNG stores, which is what the `w * h *
  // 4` loop below relies on.
  unsigned char* px = stbi_load(png.c_str(), &w, &h, &n, 4);
  ASSERT_NE(px, nullptr) << png;
  EXPECT_EQ(w, 48);
  EXPECT_EQ(h, 27);
  // A "liquid" surface without shapes has no cover, and nothing else to draw.
  size_t nonzero = 0;
  for (int i = 0; i < w * h * 4; i++) nonzero += px[i] != 0;
  EXPECT_EQ(nonzero, 0u);
  stbi_image_free(px);
  EXPECT_EQ(v->countLines("surface main (material liquid) came without cover shapes; drawing no cover"), 1)
      << v->transcript();
  v->signal(SIGTERM);
  EXPECT_EQ(exitCode(*v), 0);
}

// The dashboard stays off and --force is not given, yet each surface must get its first texture
// exactly once.
TEST_F(VitrdE2E, OnceDrawsEverySurfaceDumpsAndExitsAfterTheWarmUp) {
  startVrsim();
  writeSpec({"main", "bar"});
  struct Case {
    const char* what;
    std::vector<std::string> feed;
    long long minMs;  // without the feed: warm-up + 1 s; with it: the warm-up after its first frame
  };
  // With a warm-up of 0.2 s the bounds are 200 + 1000 = 1200 ms without the feed and 200 ms with
  // it.
  const Case cases[] = {{"--no-feed", {"--no-feed"}, 1200}, {"the feed on", {}, 200}};
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--key-prefix", prefix(), "--spec", dir + "/spec.json", "--once",
                                     "--warmup", "0.2"};
    args.insert(args.end(), c.feed.begin(), c.feed.end());
    // The status file outlives the process, so the one from the first case would satisfy the check
    // at the end of the second if it were not removed.
    unlink(outPath(prefix()).c_str());
    long long t0 = monoMs();
    auto v = startVitrd(args);
    EXPECT_EQ(exitCode(*v, 8000), 0) << c.what << "\n" << v->transcript();
    long long ms = monoMs() - t0;
    EXPECT_GE(ms, c.minMs) << c.what;
    EXPECT_LT(ms, 5000) << c.what;
    for (const char* s : {"main", "bar"})
      EXPECT_EQ(v->countLines("first texture on " + key(s) + ":"), 1) << c.what << ": " << s;
    EXPECT_EQ(v->countLines("dump frame: gpu "), 1) << c.what << "\n" << v->transcript();
    ASSERT_FALSE(v->out.empty()) << c.what;
    EXPECT_EQ(v->out.back(), "exit 0") << c.what;
    EXPECT_EQ(access(outPath(prefix()).c_str(), R_OK), 0) << c.what << ": no status file";
  }
}

namespace {

// Reaps `pid` (a child or an adopted orphan) within `ms`; its exit code, or -1.
int reap(pid_t pid, int ms) {
  for (long long end = monoMs() + ms; monoMs() <= end; usleep(20000)) {
    int st = 0;
    if (waitpid(pid, &st, WNOHANG) == pid) return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  }
  return -1;
}

}  // namespace

TEST_F(VitrdE2E, ParentExitStopsTheDaemonUnlessOrphansAreAllowed) {
  // Orphans come to this process, which can then reap the daemon once its parent is gone.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  startVrsim();
  writeSpec({"main"});
  struct Case {
    const char* what;
    std::vector<std::string> extra;
    bool stops;
  };
  const Case cases[] = {{"watched parent", {}, true}, {"--orphan-ok", {"--orphan-ok"}, false}};
  for (const Case& c : cases) {
    // The daemon's parent: a shell that starts it, then waits until it is killed.
    std::vector<std::string> argv = {"/bin/sh", "-c", "\"$0\" \"$@\" & exec sleep 30", vitrdPath()};
    for (const std::string& a : vitrdArgs(prefix(), c.extra)) argv.push_back(a);
    Proc parent;
    ASSERT_TRUE(parent.start(argv, {"VRSIM_SOCKET=" + socket}));
    ASSERT_GE(parent.waitEvent("overlay", "created", {}, 8000), 0) << c.what << "\n" << parent.transcript();
    int pid = 0;
    // The Proc's own pid is the shell's, so the daemon's is read from its first output line, after
    // the last "pid " in it.
    ASSERT_EQ(std::sscanf(parent.out[0].c_str() + parent.out[0].rfind("pid "), "pid %d", &pid), 1);
    parent.signal(SIGKILL);
    ASSERT_TRUE(parent.waitExit(2000));
    if (c.stops) {
      EXPECT_EQ(reap(pid, 3000), 0) << c.what;
    } else {
      // Time for a daemon that does watch its parent to notice and stop; -1 from the next call
      // then means it is still running.
      std::this_thread::sleep_for(std::chrono::milliseconds(700));
      EXPECT_EQ(reap(pid, 0), -1) << c.what << ": stopped without its parent\n" << parent.transcript();
      kill(pid, SIGTERM);
      EXPECT_EQ(reap(pid, 3000), 0) << c.what;
    }
    // The daemon inherited the shell's output pipe and goes on writing after the parent's death,
    // so its last lines are collected here before they are checked.
    parent.pump(100);
    ASSERT_FALSE(parent.out.empty());
    EXPECT_EQ(parent.out.back(), "exit 0") << c.what << "\n" << parent.transcript();
  }
}

// Lines whose text is what vitrd promises to print, word for word, in the order a life brings them:
// the overlay made, the glass shown, a refused spec, a surface dropped, the exit.
TEST_F(VitrdE2E, ContractTextsWordForWord) {
  startVrsim();
  ctlOk({"dashboard", "on"});
  const std::string spec = writeSpec({"bar"});
  auto v = startVitrd(vitrdArgs(prefix()));
  ASSERT_GE(v->waitEvent("overlay", "first_texture", {{"key", key("bar")}}, 8000), 0) << v->transcript();
  std::FILE* f = std::fopen(spec.c_str(), "w");
  ASSERT_NE(f, nullptr);
  // Valid JSON whose top level is an array, so the refusal concerns the spec's shape and not its
  // syntax.
  std::fputs("[1]\n", f);
  std::fclose(f);
  // The refusal must be seen before the file is written again, or the daemon might read just the
  // later content. That "bar" is then reported as removed also shows the earlier spec was still in
  // force.
  ASSERT_GE(v->waitEvent("spec", "refused", {{"path", spec}}, 3000), 0) << v->transcript();
  writeSpec({"main"});
  ASSERT_GE(v->waitEvent("spec", "surface_removed", {{"name", "bar"}}, 3000), 0) << v->transcript();
  v->signal(SIGTERM);
  ASSERT_EQ(exitCode(*v), 0);

  const std::string contract[] = {"created overlay " + key("bar"), "dashboard visible",
                                  spec + ": spec is not an object (keeping the previous spec)",
                                  "surface bar removed", "exit 0"};
  auto at = v->out.begin();
  for (const std::string& line : contract) {
    // Whole lines are compared for equality, and the search moves forward from the last match, so
    // both wording and order are held.
    auto found = std::find(at, v->out.end(), line);
    ASSERT_NE(found, v->out.end()) << "missing or out of order: " << line << "\n" << v->transcript();
    at = found;
  }
}
