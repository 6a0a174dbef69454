/*
 * Pins down how vitrd reads its command line and what it prints when it refuses one. Each test
 * hands its arguments to run, which calls parseOptions with both output streams captured and
 * returns the code, the texts and the filled Options. Tables then compare fields for defaults,
 * words, clamped numbers and the derived status path, or compare the exact text of a refusal or of
 * the help. The last test passes the parsed Options on to chooseBackdrop and checks the choices
 * made from them together.
 */
#include "state/options.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "json.h"
#include "state/backdrop.h"

using namespace tzo;
using namespace tzo::vitrd;

namespace {

// The outcome of one call: code is -1 when the options were accepted, 0 after the help and 2 after
// a refusal.
struct Parsed {
  int code;
  std::string out, err;
  Options o;
};

Parsed run(std::vector<std::string> args) {
  args.insert(args.begin(), "vitrd");
  std::vector<char*> argv;
  // These pointers lead into the strings of args, so the program name has to be inserted before
  // this loop: a later insert could move the strings. The null pointer that ends argv is not part
  // of the count, which comes from args.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  Parsed r;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  r.code = parseOptions(int(args.size()), argv.data(), r.o);
  r.out = testing::internal::GetCapturedStdout();
  r.err = testing::internal::GetCapturedStderr();
  return r;
}

// The help is compared byte for byte with this fixture, so a change to the help text needs the
// same change there.
std::string helpFixture() {
  std::string s;
  EXPECT_TRUE(readFile(TZO_SOURCE_DIR "/tests/fixtures/vitrd-help.txt", s));
  return s;
}

TEST(Options, DefaultsWithNoArguments) {
  Parsed r = run({});
  EXPECT_EQ(r.code, -1);
  EXPECT_EQ(r.out, "");
  const Options& o = r.o;
  EXPECT_EQ(o.spec, "/dev/shm/tzo/vitrd.json");
  EXPECT_EQ(o.out, "/dev/shm/tzo/vitrd-out.json");
  EXPECT_EQ(o.keyPrefix, "vitrd.");
  EXPECT_EQ(o.feed, "/dev/video99");
  EXPECT_TRUE(o.dump.empty() && o.dumpRoom.empty() && o.shaders.empty() && o.selftest.empty());
  EXPECT_FALSE(o.once || o.force || o.demo || o.noFeed || o.noMask || o.orphanOk || o.mono || o.dumpView ||
               o.bench || o.testHole);
  EXPECT_FLOAT_EQ(o.zone[0], 0.15f);
  EXPECT_FLOAT_EQ(o.zone[1], 0.08f);
  EXPECT_FLOAT_EQ(o.zone[2], 0.25f);
  EXPECT_EQ(o.debugView, 0);
  EXPECT_EQ(o.dash, DashMode::Follow);
  EXPECT_FLOAT_EQ(o.scale, 0.75f);
  EXPECT_EQ(o.fps, 72);
  EXPECT_EQ(o.feedHz, 60);  // the help says 36; the parser starts at 60
  EXPECT_FLOAT_EQ(o.idleHz, 0.2f);
  EXPECT_EQ(o.warmup, 3);
  EXPECT_FLOAT_EQ(o.margin, 0.06f);
  EXPECT_FLOAT_EQ(o.roomDepth, 2.2f);
  EXPECT_EQ(o.predictMs, 20);
  EXPECT_EQ(o.timeout, 0);
  EXPECT_EQ(o.feedKeep, 4);
  EXPECT_EQ(o.testBackdrop, TestBackdrop::None);
  EXPECT_EQ(o.phase, -1);
  EXPECT_EQ(o.viewContent, ViewContent::None);
}

// One long command line, so an option that took one argument too many or too few would upset those
// after it. The values differ from the defaults and the clamped ones lie inside their ranges, so
// an ignored option shows. --out stands together with --key-prefix, and the explicit path has to
// win.
TEST(Options, EveryOptionSetsItsField) {
  Parsed r = run({"--spec", "s.json", "--out", "o.json", "--dump", "d", "--dump-room", "r.png", "--shaders", "sh",
               "--key-prefix", "k.", "--feed", "/dev/video3", "--no-feed", "--mono", "--no-mask", "--orphan-ok",
               "--debug-view", "3", "--dash", "on", "--zone", "1,2,3", "--test-head", "0.1,-0.2,0.3",
               "--dump-view", "--bench", "--phase", "0.4", "--selftest", "phase", "--view-content", "hero-art",
               "--once", "--force", "--demo", "--scale", "1.25", "--fps", "30", "--feed-hz", "12", "--idle-hz",
               "2", "--warmup", "1.5", "--margin", "0.1", "--room-depth", "3", "--predict-ms", "15", "--timeout",
               "9"});
  ASSERT_EQ(r.code, -1) << r.err;
  const Options& o = r.o;
  EXPECT_EQ(o.spec, "s.json");
  EXPECT_EQ(o.out, "o.json");
  EXPECT_EQ(o.dump, "d");
  EXPECT_EQ(o.dumpRoom, "r.png");
  EXPECT_EQ(o.shaders, "sh");
  EXPECT_EQ(o.keyPrefix, "k.");
  EXPECT_EQ(o.feed, "/dev/video3");
  EXPECT_TRUE(o.noFeed && o.mono && o.noMask && o.orphanOk && o.dumpView && o.bench && o.once && o.force &&
              o.demo);
  EXPECT_EQ(o.debugView, 3);
  EXPECT_EQ(o.dash, DashMode::On);
  EXPECT_EQ(o.zone[2], 3);
  EXPECT_FLOAT_EQ(o.testHead[1], -0.2f);
  EXPECT_FLOAT_EQ(o.phase, 0.4f);
  EXPECT_EQ(o.selftest, "phase");
  EXPECT_EQ(o.viewContent, ViewContent::HeroArt);
  // 1.25 is exact in binary and can be compared exactly; fractions such as 0.1 and 0.4 are not and
  // get the tolerant comparison.
  EXPECT_EQ(o.scale, 1.25f);
  EXPECT_EQ(o.fps, 30);
  EXPECT_EQ(o.feedHz, 12);
  EXPECT_EQ(o.idleHz, 2);
  EXPECT_EQ(o.warmup, 1.5f);
  EXPECT_FLOAT_EQ(o.margin, 0.1f);
  EXPECT_EQ(o.roomDepth, 3);
  EXPECT_EQ(o.predictMs, 15);
  EXPECT_EQ(o.timeout, 9);
}

// Later options override earlier ones, side effects included: stripes after room-hole has to clear
// the hole again. A test backdrop also turns the feed off, and a --feed path given after --no-feed
// does not turn it back on. Follow is the default, so the auto row first sets on; otherwise an
// ignored auto would go unnoticed.
TEST(Options, WordValues) {
  struct {
    std::vector<std::string> args;
    DashMode dash;
    TestBackdrop backdrop;
    ViewContent content;
    bool hole, noFeed;
  } cases[] = {
      {{"--dash", "off"}, DashMode::Off, TestBackdrop::None, ViewContent::None, false, false},
      {{"--dash", "on"}, DashMode::On, TestBackdrop::None, ViewContent::None, false, false},
      {{"--dash", "on", "--dash", "auto"},
       DashMode::Follow,
       TestBackdrop::None,
       ViewContent::None,
       false,
       false},
      {{"--test-backdrop", "room"}, DashMode::Follow, TestBackdrop::Room, ViewContent::None, false, true},
      {{"--test-backdrop", "room-hole"}, DashMode::Follow, TestBackdrop::Room, ViewContent::None, true, true},
      {{"--test-backdrop", "room-hole", "--test-backdrop", "stripes"},
       DashMode::Follow,
       TestBackdrop::Stripes,
       ViewContent::None,
       false,
       true},
      {{"--no-feed", "--feed", "/dev/video1"},
       DashMode::Follow,
       TestBackdrop::None,
       ViewContent::None,
       false,
       true},
      {{"--view-content", "hero"}, DashMode::Follow, TestBackdrop::None, ViewContent::Hero, false, false},
      {{"--view-content", "hero-art"},
       DashMode::Follow,
       TestBackdrop::None,
       ViewContent::HeroArt,
       false,
       false},
      {{"--view-content", "none"}, DashMode::Follow, TestBackdrop::None, ViewContent::None, false, false},
  };
  for (auto& c : cases) {
    Parsed r = run(c.args);
    ASSERT_EQ(r.code, -1) << c.args[0] << " " << r.err;
    EXPECT_EQ(r.o.dash, c.dash) << c.args[1];
    EXPECT_EQ(r.o.testBackdrop, c.backdrop) << c.args[1];
    EXPECT_EQ(r.o.viewContent, c.content) << c.args[1];
    EXPECT_EQ(r.o.testHole, c.hole) << c.args[1];
    EXPECT_EQ(r.o.noFeed, c.noFeed) << c.args[1];
  }
}

// The ranges are 1 to 144 for --fps, 0.25 to 1.5 for --scale, 0 to 60 for --idle-hz and 1 to 60
// for --feed-hz. Text that is no number is not refused but reads as 0 before the clamp, so "fast"
// gives 1 frame per second. Numbers without a clamp, such as a timeout of -5, pass unchanged.
TEST(Options, ClampsAndUncheckedNumbers) {
  struct {
    const char* opt;
    const char* value;
    float Options::*field;
    float want;
  } cases[] = {
      {"--fps", "500", &Options::fps, 144},     {"--fps", "0", &Options::fps, 1},
      {"--fps", "fast", &Options::fps, 1},      {"--fps", "nan", &Options::fps, 1},
      {"--scale", "2", &Options::scale, 1.5f},  {"--scale", "0.1", &Options::scale, 0.25f},
      {"--idle-hz", "-1", &Options::idleHz, 0}, {"--idle-hz", "61", &Options::idleHz, 60},
      {"--feed-hz", "100", &Options::feedHz, 60}, {"--feed-hz", "0", &Options::feedHz, 1},
      {"--timeout", "-5", &Options::timeout, -5}, {"--margin", "x", &Options::margin, 0},
      {"--phase", "7", &Options::phase, 7},     {"--warmup", "1e3", &Options::warmup, 1000},
  };
  for (auto& c : cases) {
    Parsed r = run({c.opt, c.value});
    ASSERT_EQ(r.code, -1);
    EXPECT_EQ(r.o.*c.field, c.want) << c.opt << " " << c.value;
  }
  EXPECT_EQ(run({"--debug-view", "two"}).o.debugView, 0);
}

// A value that reads as NaN or infinity would pass every later comparison (a --once whose
// --warmup is NaN never dumps); it reads like text that is no number: 0, then the clamps.
TEST(Options, NonFiniteNumbersReadAsZero) {
  // The order matters: zeroing comes before the clamp, so --fps inf ends at the lower bound 1 and
  // not at 144. For --phase the expected 0 differs from the default -1, which shows that the
  // option was stored and not skipped.
  struct {
    const char* opt;
    float Options::*field;
    float want;
  } cases[] = {
      {"--phase", &Options::phase, 0},
      {"--scale", &Options::scale, 0.25f},
      {"--fps", &Options::fps, 1},
      {"--feed-hz", &Options::feedHz, 1},
      {"--idle-hz", &Options::idleHz, 0},
      {"--warmup", &Options::warmup, 0},
      {"--margin", &Options::margin, 0},
      {"--room-depth", &Options::roomDepth, 0},
      {"--predict-ms", &Options::predictMs, 0},
      {"--timeout", &Options::timeout, 0},
  };
  for (auto& c : cases)
    for (const char* value : {"nan", "-nan", "inf", "-Infinity", "1e999"}) {
      Parsed r = run({c.opt, value});
      ASSERT_EQ(r.code, -1);
      EXPECT_EQ(r.o.*c.field, c.want) << c.opt << " " << value;
    }
  // Each component is judged alone: the finite 1 in the middle survives between two zeros.
  for (const char* opt : {"--zone", "--test-head"}) {
    Parsed r = run({opt, "nan,1,inf"});
    ASSERT_EQ(r.code, -1) << opt;
    // Converted to a string because == on two character pointers would compare addresses.
    const float* v = std::string(opt) == "--zone" ? r.o.zone : r.o.testHead;
    EXPECT_EQ(v[0], 0) << opt;
    EXPECT_EQ(v[1], 1) << opt;
    EXPECT_EQ(v[2], 0) << opt;
  }
}

TEST(Options, DerivedStatusPath) {
  EXPECT_EQ(run({"--key-prefix", "lab-"}).o.out, "/dev/shm/tzo/lab-out.json");
  // An explicit --out wins on either side of --key-prefix, so the derived path must not overwrite
  // it, whichever comes last. The default prefix is a special case: "vitrd." gives vitrd-out.json
  // with a hyphen, while "a b." keeps its dot.
  EXPECT_EQ(run({"--key-prefix", "lab-", "--out", "/x/o.json"}).o.out, "/x/o.json");
  EXPECT_EQ(run({"--out", "/x/o.json", "--key-prefix", "lab-"}).o.out, "/x/o.json");
  EXPECT_EQ(run({"--key-prefix", "vitrd."}).o.out, "/dev/shm/tzo/vitrd-out.json");
  // The raw prefix names the path; only the lock uses a sanitised form. A prefix that would lead
  // the path out of the directory is refused (below).
  EXPECT_EQ(run({"--key-prefix", "a b."}).o.out, "/dev/shm/tzo/a b.out.json");
}

// The argument after --spec is taken whatever it looks like, and it is not read a second time as
// an option.
TEST(Options, AValueThatLooksLikeAnOptionIsTheValue) {
  Parsed r = run({"--spec", "--demo"});
  ASSERT_EQ(r.code, -1);
  EXPECT_EQ(r.o.spec, "--demo");
  EXPECT_FALSE(r.o.demo);
}

// The error stays in sight: it and the usage line go to standard error, and the help is not
// printed after them.
TEST(Options, RefusalsPrintTheErrorThenTheUsageLine) {
  const std::string usage = std::string(kUsageLine) + "\n";
  EXPECT_NE(usage.find("--help"), std::string::npos) << "the usage line points at the help";
  // A word outside an option's list gets the same message as a missing value, and words are
  // case-sensitive, so ON is refused. There is no --name=value form and no bundling of short
  // options. The first error ends the reading: with --bogus before --help the help is never
  // reached.
  struct {
    std::vector<std::string> args;
    const char* err;
  } cases[] = {
      {{"--spec"}, "--spec needs a value\n"},
      {{"--demo", "--timeout"}, "--timeout needs a value\n"},
      {{"--dash", "maybe"}, "--dash needs a value\n"},
      {{"--dash", "ON"}, "--dash needs a value\n"},
      {{"--zone", "1,2"}, "--zone needs a value\n"},
      {{"--test-head", "1"}, "--test-head needs a value\n"},
      {{"--test-backdrop", "cave"}, "--test-backdrop needs a value\n"},
      {{"--view-content", "all"}, "--view-content needs a value\n"},
      {{"--selftest", "spring"}, "--selftest needs a value\n"},
      {{"--frobnicate"}, "unknown option --frobnicate\n"},
      {{"--fps=30"}, "unknown option --fps=30\n"},
      {{"-fh"}, "unknown option -fh\n"},
      {{"--bogus", "--help"}, "unknown option --bogus\n"},
      {{"--key-prefix", ""}, "--key-prefix must not be empty\n"},
      {{"--key-prefix", "../x"}, "--key-prefix must not contain \"/\" or be \".\" or \"..\"\n"},
      {{"--key-prefix", "a/b."}, "--key-prefix must not contain \"/\" or be \".\" or \"..\"\n"},
      {{"--key-prefix", "."}, "--key-prefix must not contain \"/\" or be \".\" or \"..\"\n"},
      {{"--key-prefix", ".."}, "--key-prefix must not contain \"/\" or be \".\" or \"..\"\n"},
      // With --out given as well: the prefix also names the lock and every overlay key.
      {{"--out", "/x/o.json", "--key-prefix", "../../x"},
       "--key-prefix must not contain \"/\" or be \".\" or \"..\"\n"},
  };
  for (auto& c : cases) {
    Parsed r = run(c.args);
    EXPECT_EQ(r.code, 2) << c.args[0];
    // Compared whole, so any further output on standard error, the help included, would fail here.
    EXPECT_EQ(r.err, c.err + usage);
    EXPECT_EQ(r.out, "") << c.args[0];
  }
}

// The counterpart of the --bogus --help refusal: reading goes from left to right and stops at the
// help, so the unknown option behind it raises no error. The help goes to standard output with
// code 0.
TEST(Options, HelpWinsWhenFirstAndIgnoresTheRest) {
  const std::string help = helpFixture();
  for (const char* h : {"-h", "--help"}) {
    Parsed r = run({h, "--bogus"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, help);
    EXPECT_EQ(r.err, "");
  }
}

}  // namespace

// What each --test-backdrop word makes of the surroundings: every source changes together, and a
// --test-head offset moves only the fixed head.
TEST(Options, TestBackdropChoosesEverySourceAtOnce) {
  // Without a test backdrop the fixed head stays at the origin even when --test-head is given.
  // With one it starts at (0, 1.1, 0) and the offset is added: -0.1 in y gives 1.0.
  struct {
    std::vector<std::string> args;
    HeadSource head;
    RoomSource room;
    TestBackdrop pattern;
    bool hole, window, dashboard;
    v3 fixedHead;
  } cases[] = {
      {{}, HeadSource::Runtime, RoomSource::Feed, TestBackdrop::None, false, false, false, {0, 0, 0}},
      {{"--test-head", "0.5,0,0"},
       HeadSource::Runtime,
       RoomSource::Feed,
       TestBackdrop::None,
       false,
       false,
       false,
       {0, 0, 0}},
      {{"--test-backdrop", "room"},
       HeadSource::Fixed,
       RoomSource::TestRoom,
       TestBackdrop::Room,
       false,
       true,
       true,
       {0, 1.1f, 0}},
      {{"--test-backdrop", "room-hole", "--test-head", "0.83,-0.1,0.2"},
       HeadSource::Fixed,
       RoomSource::TestRoom,
       TestBackdrop::Room,
       true,
       true,
       true,
       {0.83f, 1.0f, 0.2f}},
      {{"--test-backdrop", "stripes"},
       HeadSource::Fixed,
       RoomSource::TestRoom,
       TestBackdrop::Stripes,
       false,
       true,
       true,
       {0, 1.1f, 0}},
  };
  for (auto& c : cases) {
    Parsed r = run(c.args);
    ASSERT_EQ(r.code, -1) << r.err;
    Backdrop b = chooseBackdrop(r.o);
    // The first row has no arguments, so args[1] may be read only after the check for empty.
    const std::string what = c.args.empty() ? "no options" : c.args[1];
    EXPECT_EQ(b.head, c.head) << what;
    EXPECT_EQ(b.room, c.room) << what;
    EXPECT_EQ(b.pattern, c.pattern) << what;
    EXPECT_EQ(b.hole, c.hole) << what;
    EXPECT_EQ(b.testWindow, c.window) << what;
    EXPECT_EQ(b.dashboardShown, c.dashboard) << what;
    // The sum of 1.1 and -0.1 in float need not be exactly 1.0, hence the tolerance.
    EXPECT_NEAR(b.fixedHead.t.x, c.fixedHead.x, 1e-6) << what;
    EXPECT_NEAR(b.fixedHead.t.y, c.fixedHead.y, 1e-6) << what;
    EXPECT_NEAR(b.fixedHead.t.z, c.fixedHead.z, 1e-6) << what;
  }
}
