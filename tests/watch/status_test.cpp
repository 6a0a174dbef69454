// The status file's text (members, order, precisions, the fixed caps), what it publishes per
// surface, its atomic replacement, the feed text and the five-second status line.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "json.h"
#include "process/loop_steps.h"
#include "state/vitrd.h"
#include "status/status.h"

using namespace tzo;
using namespace tzo::vitrd;

namespace {

// Tests pass this time in place of a clock reading, so ages come out exact. It is large enough
// that subtracting a session of 10 s from it does not wrap the unsigned value.
constexpr uint64_t kNow = 500000000000ull;  // 500 s on the monotonic clock
// A fraction of .25 is exact in binary, so the three decimals of "updated" are exactly .250.
constexpr double kWallS = 1700000000.25;

// Compared byte for byte, so the order and spacing of the members count. The end-to-end test of
// the demo spec spells out the same version and caps, so a change here has to be made there too.
const std::string kCaps =
    "\"version\": 3, \"caps\": [\"plates\", \"holes\", \"tint\", \"masks\", \"coverDz\", \"none\", \"offset\", "
    "\"dim\", \"scaleFrom\", \"unitM\", \"roomDim\", \"dimSlab\", \"holeEdges\", \"morph\", \"appearAt\", "
    "\"armed\", \"exitAt\", \"tune\", \"stereo\"]";

// The keys of the object that starts at `text[at]`, in document order (JVal sorts them).
std::vector<std::string> keysInOrder(const std::string& text, size_t at = 0) {
  std::vector<std::string> keys;
  JParser p(text);
  // `at` has to be the index of the object's opening brace. Parsing starts one byte after it.
  p.pos = at + 1;
  for (;;) {
    p.skipSpace();
    if (p.pos >= text.size() || text[p.pos] != '"') break;
    std::string key;
    // Malformed text ends the walk early instead of raising an error, so the caller sees a shorter
    // list and its comparison fails.
    if (!p.string(key)) break;
    keys.push_back(key);
    p.skipSpace();
    p.pos++;  // ':'
    JVal value;
    // The value is parsed and thrown away, which moves the position past nested objects. Their
    // keys therefore never mix with those of this object.
    if (!p.value(value, 1)) break;
    p.skipSpace();
    if (p.pos >= text.size() || text[p.pos] != ',') break;
    p.pos++;
  }
  return keys;
}

std::vector<std::string> strings(const JVal* arr) {
  std::vector<std::string> out;
  // A missing member gives an empty list, so the caller's size check fails instead of a null
  // pointer being followed.
  if (arr)
    for (const JVal& v : arr->items) out.push_back(v.text);
  return out;
}

// The parts the status is made of and written with, under the daemon record's names.
struct StatusParts {
  Options opt;
  std::vector<std::unique_ptr<Surface>> surfaces;
  Spec spec;
  FrameClock frameClock;
  RoomState room;
  FeedState feed;
  FeedMasks masks;
  GpuTimer renderTimer;
  Pose headPose;
  bool headValid = false;
  bool dashboardVisible = false;
  uint64_t lastSubmitNs = 0;
  bool tuneInited = false;
  Tune tune;
  Locks locks;

  StatusSources sources() const {
    // The initialisers are matched by position. The neighbouring flags headValid and
    // dashboardVisible are both bool, so swapping them would still compile and give wrong
    // documents.
    return {surfaces,     spec,       frameClock, room, feed, masks, renderTimer, headPose, headValid,
            dashboardVisible, lastSubmitNs, tuneInited, tune};
  }
  StatusOutlet outlet() { return {opt, locks, feed.capture, room.map}; }
};

struct Status : ::testing::Test {
  Options opt;
  std::unique_ptr<StatusParts> v;

  Status() {
    // With the feed turned off, doc() reports "off" whatever the capture's state is. A test of the
    // feed text has to get round this.
    opt.noFeed = true;
    v = std::make_unique<StatusParts>();
    // This is a copy: doc() reads v->opt, so a test that changes an option later has to change it
    // there and not in the fixture's own `opt`.
    v->opt = opt;
  }

  Surface& add(const std::string& name) {
    // The vector holds pointers, so a reference returned by an earlier add() stays valid when the
    // vector grows. Clearing the vector ends it.
    v->surfaces.push_back(std::make_unique<Surface>());
    Surface& s = *v->surfaces.back();
    s.spec.name = name;
    s.spec.texW = 200;
    s.spec.texH = 100;
    s.key = "t." + name;
    // Any value but 0 will do: 0 stands for a surface without an overlay, which makes a visible
    // surface unhealthy and leaves it out of the status line's counts.
    s.overlay = 7;
    return s;
  }

  std::string doc(bool exiting = false) {
    // The sources are gathered anew on each call, so whatever a test changed in `v` since the last
    // call is in the next document.
    return statusDocument(v->sources(), exiting, kNow, kWallS,
                          feedState(v->opt.noFeed, v->feed.capture, kNow));
  }

  JVal parsed(const std::string& text) {
    JVal root;
    std::string error;
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and so do not
    // compile in a function that returns one.
    EXPECT_TRUE(readDocument(text, root, error)) << error << "\n" << text;
    return root;
  }
};

TEST_F(Status, BeforeAnySpecTheDocumentIsExactlyTheFixedText) {
  // The whole text is compared, so this also fixes the defaults: a last submission time of 0 is
  // published as -1.0 and not as an age, and a document without surfaces is healthy.
  EXPECT_EQ(doc(), "{\"seq\": 0, \"pid\": " + std::to_string(getpid()) +
                       ", \"updated\": 1700000000.250, \"healthy\": true, \"fps\": 0.0, \"gpu_ms\": 0.00, "
                       "\"frames\": 0, \"dashboard\": false, " +
                       kCaps +
                       ", \"tune\": {\"dial\": 0.500, \"refract\": 1.000, \"frost\": 1.000, \"light\": 1.000, "
                       "\"hueK\": 0.000}, \"last_submit_s\": -1.0, \"room_ms\": 0.00, \"room_updates\": 0, "
                       "\"feed\": \"off\", \"surfaces\": {}}\n");
}

TEST_F(Status, TopLevelValuesAndTheFinalWrite) {
  v->spec.seq = -42;
  v->spec.dial = 0.7f;
  // The values are chosen to show the rounding: 71.96 becomes 72.0 with one decimal, and 3.456
  // becomes 3.46 with two.
  v->frameClock.fps = 71.96f;
  v->frameClock.cpuMs = 3.456f;
  v->frameClock.framesTotal = 1234;
  v->dashboardVisible = true;
  v->lastSubmitNs = kNow - 1500000000ull;
  // Set to differ from the room timer's value below. The document must show 1.23, so the timer
  // wins over the CPU time once it has a value.
  v->frameClock.roomCpuMs = 0.5f;
  v->room.timer.hasValue = true;
  v->room.timer.smoothed = 1.234f;
  v->room.map.updates = 99;
  add("main");

  std::string d = doc();
  EXPECT_NE(d.find("{\"seq\": -42, "), std::string::npos) << d;
  EXPECT_NE(d.find("\"healthy\": true, \"fps\": 72.0, \"gpu_ms\": 3.46, \"frames\": 1234, \"dashboard\": true, "),
            std::string::npos)
      << "without a render timer value gpu_ms is the CPU time\n"
      << d;
  EXPECT_NE(d.find("\"tune\": {\"dial\": 0.700, "), std::string::npos) << "the spec's dial before the easing\n" << d;
  EXPECT_NE(d.find("\"last_submit_s\": 1.5, \"room_ms\": 1.23, \"room_updates\": 99, \"feed\": \"off\", "
                   "\"surfaces\": {\"main\": "),
            std::string::npos)
      << d;
  // The full key list also shows that "exiting" is absent from an ordinary write.
  EXPECT_EQ(keysInOrder(d), (std::vector<std::string>{"seq", "pid", "updated", "healthy", "fps", "gpu_ms", "frames",
                                                      "dashboard", "version", "caps", "tune", "last_submit_s",
                                                      "room_ms", "room_updates", "feed", "surfaces"}));

  // From here the eased values are published: the dial reads 0.250 although the spec still says
  // 0.7.
  v->tuneInited = true;
  v->tune.dial = 0.25f;
  v->tune.hueK = 0.5f;
  v->renderTimer.hasValue = true;
  v->renderTimer.smoothed = 2.5f;
  std::string last = doc(true);
  // The frame clock still holds 71.96, so the 0.0 comes from the exiting flag alone. gpu_ms now
  // follows the render timer, 2.50 instead of the CPU time's 3.46.
  EXPECT_NE(last.find("\"healthy\": false, \"fps\": 0.0, \"gpu_ms\": 2.50, "), std::string::npos) << last;
  EXPECT_NE(last.find("\"tune\": {\"dial\": 0.250, \"refract\": 1.000, \"frost\": 1.000, \"light\": 1.000, "
                      "\"hueK\": 0.500}"),
            std::string::npos)
      << last;
  EXPECT_NE(last.find("\"feed\": \"off\", \"exiting\": true, \"surfaces\": "), std::string::npos) << last;
  JVal root = parsed(last);
  EXPECT_TRUE(root.get("exiting")->boolean);
}

TEST_F(Status, HealthyNeedsEveryVisibleSurfaceWithAnOverlayAndWorkingSubmissions) {
  Surface& a = add("a");
  Surface& b = add("b");
  b.spec.visible = false;
  b.overlay = 0;
  EXPECT_TRUE(parsed(doc()).get("healthy")->boolean) << "an invisible surface without overlay is fine";
  // Two failed submissions are tolerated and the third makes the document unhealthy, so the two
  // checks sit on both sides of the limit.
  a.submitFails = 2;
  EXPECT_TRUE(parsed(doc()).get("healthy")->boolean);
  a.submitFails = 3;
  EXPECT_FALSE(parsed(doc()).get("healthy")->boolean);
  // Cleared first, so that the missing overlay is the sole cause of the next result.
  a.submitFails = 0;
  a.overlay = 0;
  EXPECT_FALSE(parsed(doc()).get("healthy")->boolean);
}

TEST_F(Status, ATwoEyeSurfaceWithSlabsPlatesAndDropsIsPublishedInFull) {
  Surface& s = add("pane");
  // The fractions are of the whole texture, but two eyes share its width, so a width counts half.
  // The backdrop's right edge is 1000 / 2 / 1000 = 0.5 and its bottom is 500 / 640 = 0.78125.
  s.texWidth = 1000;
  s.texHeight = 640;
  s.backdropW = 1000;
  s.backdropH = 500;
  s.eyes = 2;
  s.surfaceScale = 0.5f;
  s.spec.stereo = true;
  s.spec.cropLo = 0.25f;
  s.spec.cropHi = 0.75f;
  s.spec.hasShapes = true;
  // Ten shapes, two above the cap: both "cover" and the "shapes" count must say 8.
  s.spec.shapes.assign(10, ShapeSpec{0, 0, 10, 10, 0});
  s.geoLabel = "steam";
  SlabSlot s1, s2;
  s1.spec.id = "s1";
  s1.spec.hole.on = true;
  // The left edge is 10 / 1000 = 0.01, and the right is (10 + 100 / 2) / 1000 = 0.06 because the
  // width spans both eyes. Top and bottom are not halved: 502 / 640 = 0.784375 and 542 / 640 =
  // 0.846875.
  s1.x = 10, s1.y = 502, s1.w = 100, s1.h = 40;
  s2.spec.id = "s2";
  s2.x = 120, s2.y = 502, s2.w = 50, s2.h = 20;
  s.slabSlots = {s1, s2};
  PlateSlot p1, p2;
  p1.spec.id = "p1";
  // The quote in the id checks the escaping: it must come out as \" in the list of plates.
  p2.spec.id = "p\"2";
  s.plateSlots = {p1, p2};
  s.spec.droppedPlateIds = {"x", "y", "z"};
  s.spec.droppedPlateCount = 3;
  // Inserted from n36 down to n00, so the ascending order in the document cannot come from the
  // order of insertion. With the three ids below there are 40, more than the list holds, while
  // "counts" must still give all 40.
  for (int i = 36; i >= 0; i--) {
    char id[16];
    std::snprintf(id, sizeof id, "n%02d", i);
    s.unplaceable.insert(id);
  }
  // The first byte is 0xc3, which sorts after ASCII when bytes are compared unsigned. It therefore
  // falls beyond the cut; a signed comparison would put it first.
  s.unplaceable.insert("\xc3\xa9");
  s.unplaceable.insert("a");
  s.unplaceable.insert("Z");

  std::string d = doc();
  size_t at = d.find("\"pane\": {");
  ASSERT_NE(at, std::string::npos) << d;
  std::string expectedHead =
      "\"pane\": {\"key\": \"t.pane\", \"texW\": 1000, \"texH\": 640, \"backdrop\": [0, 0, 0.500000, 0.781250], "
      "\"backdropScale\": 0.500000, \"cover\": 8, \"stereo\": true, \"crop\": [0.2500, 0.7500], "
      "\"geometry\": \"steam\", \"slabs\": {\"s1\": [0.010000, 0.784375, 0.060000, 0.846875], "
      "\"s2\": [0.120000, 0.784375, 0.145000, 0.815625]}, \"dropped\": [";
  // The text is compared in two pieces, up to the dropped list and after it. The list itself is
  // checked through the parser below.
  EXPECT_EQ(d.substr(at, expectedHead.size()), expectedHead);
  std::string expectedTail =
      "], \"plates\": [\"p1\", \"p\\\"2\"], \"droppedPlates\": [\"x\", \"y\", \"z\"], \"counts\": {\"shapes\": 8, "
      "\"plates\": 2, \"slabs\": 2, \"holes\": 1, \"dropped\": 40, \"droppedPlates\": 3}}}}\n";
  // Without this check a shorter document would make the subtraction below wrap, and substr would
  // throw instead of reporting a failure.
  ASSERT_GE(d.size(), expectedTail.size());
  EXPECT_EQ(d.substr(d.size() - expectedTail.size()), expectedTail);

  // The first 32 unplaceable ids in byte order.
  JVal root = parsed(d);
  std::vector<std::string> dropped = strings(root.get("surfaces")->get("pane")->get("dropped"));
  ASSERT_EQ(dropped.size(), 32u);
  EXPECT_EQ(dropped[0], "Z");
  EXPECT_EQ(dropped[1], "a");
  EXPECT_EQ(dropped[2], "n00");
  // "Z" and "a" take two of the 32 places, which leaves 30 for n00 to n29.
  EXPECT_EQ(dropped[31], "n29");
}

TEST_F(Status, CoverCountsAndOptionalMembers) {
  struct Case {
    bool hasShapes;
    size_t shapes;
    const char* material;
    double cover;
  } cases[] = {{false, 0, "window", 1}, {false, 0, "liquid", 0}, {true, 0, "window", 0}, {true, 3, "liquid", 3}};
  // One surface serves for all the cases, so each case sets the three members that decide the
  // cover. With no shapes given, "window" counts as one cover and "liquid" as none; an empty list
  // that was given counts 0 even for "window".
  Surface& s = add("s");
  for (const Case& c : cases) {
    s.spec.hasShapes = c.hasShapes;
    s.spec.shapes.assign(c.shapes, ShapeSpec{0, 0, 5, 5, 0});
    s.spec.material = c.material;
    JVal root = parsed(doc());
    const JVal* surf = root.get("surfaces")->get("s");
    EXPECT_EQ(surf->num("cover", -1), c.cover) << c.material << " " << c.shapes;
    EXPECT_EQ(surf->get("counts")->num("shapes", -1), c.cover);
  }
  // One eye, nothing dropped: no stereo, crop, dropped or droppedPlates members, and no view
  // before a head pose was ever valid.
  std::string d = doc();
  // The surface's object is the one that begins with "key", so the search lands on its opening
  // brace as keysInOrder needs.
  EXPECT_EQ(keysInOrder(d, d.find("{\"key\"")),
            (std::vector<std::string>{"key", "texW", "texH", "backdrop", "backdropScale", "cover", "geometry", "slabs",
                                      "plates", "counts"}));
  // The texture sizes are still 0 here; the fractions must come out as 0 and not as the result of
  // a division by zero.
  EXPECT_NE(d.find("\"backdrop\": [0, 0, 0.000000, 0.000000]"), std::string::npos) << "no texture yet\n" << d;
}

TEST_F(Status, ViewIsTheAngleAndDistanceFromTheHeadToTheSurfaceCentre) {
  Surface& s = add("s");
  v->headValid = true;
  s.geometry.valid = true;
  // U and V are steps per texture pixel. With the 200 x 100 texture the centre is O + 100 U + 50 V
  // = O + (1, -0.5, 0), so the origin (-1, 0.5, -2) puts it at (0, 0, -2), 2 m straight ahead. The
  // second origin gives (2, 0, -2): 45 degrees and 2.83 m.
  s.geometry.U = {0.01f, 0, 0};
  s.geometry.V = {0, -0.01f, 0};
  struct Case {
    v3 origin;
    const char* view;
  } cases[] = {
      {{-1, 0.5f, -2}, "\"view\": {\"offDeg\": 0.0, \"distM\": 2.00}"},   // straight ahead
      {{1, 0.5f, -2}, "\"view\": {\"offDeg\": 45.0, \"distM\": 2.83}"},   // 45 degrees right
      {{-1, 0.5f, 2}, "\"view\": {\"offDeg\": 180.0, \"distM\": 2.00}"},  // behind
      {{-1, 0.5f, 0}, "\"view\": {\"offDeg\": 180.0, \"distM\": 0.00}"},  // at the head
  };
  for (const Case& c : cases) {
    s.geometry.O = c.origin;
    EXPECT_NE(doc().find(c.view), std::string::npos) << c.view << "\n" << doc();
  }
  // Without a texture width there is no centre to measure to, so the member is left out although
  // the head pose and geometry are still valid.
  s.spec.texW = 0;
  EXPECT_EQ(doc().find("\"view\""), std::string::npos);
}

TEST_F(Status, NumbersThatAreNotFiniteStillGiveAReadableDocument) {
  // JSON has no spelling for NaN or infinity, so printing them as they are would make the whole
  // document unreadable to a client. They are published as 0.
  v->frameClock.fps = std::numeric_limits<float>::quiet_NaN();
  v->frameClock.cpuMs = std::numeric_limits<float>::infinity();
  Surface& s = add("s");
  s.surfaceScale = std::numeric_limits<float>::quiet_NaN();
  std::string d = doc();
  // Called for the expectation inside it; the returned tree is not needed.
  parsed(d);
  EXPECT_NE(d.find("\"fps\": 0.0, \"gpu_ms\": 0.00"), std::string::npos) << d;
}

TEST_F(Status, FeedText) {
  // Fresh parts drop the fixture's noFeed option, so the doc() call at the end shows the capture's
  // state and not "off".
  v = std::make_unique<StatusParts>();
  FeedCapture& c = v->feed.capture;
  EXPECT_EQ(feedState(false, c, kNow), "standby");
  c.attached = true;
  c.sessionStart = kNow - 1000000000ull;
  c.transport = "mmap x2";
  c.wanted = true;
  EXPECT_EQ(feedState(false, c, kNow), "live mmap x2");

  // Streaming without a frame handed over for more than 2 s: stalled, or black when the frames that
  // came since the last one handed over were black. Times are from the session's start (kNow - 1 s);
  // the capture thread stamps its times after the loop took its clock, so they may be later than it.
  constexpr uint64_t ms = 1000000ull;
  // The wait runs from the later of the session's start and the last frame handed over. The first
  // two rows sit on the limit: 1000 ms after kNow is exactly 2 s into the session and still live,
  // and one nanosecond more is stalled. In the rows with later stamps, a plain unsigned
  // subtraction would wrap to a huge age.
  struct Case {
    const char* what;
    uint64_t delivered, black, at;  // since kNow, 0 for none
    const char* text;
  } cases[] = {
      {"2 s from the session's start", 0, 0, 1000 * ms, "live mmap x2"},
      {"nothing for more than 2 s", 0, 0, 1000 * ms + 1, "stalled"},
      {"a frame 1.9 s ago", 500 * ms, 0, 2400 * ms, "live mmap x2"},
      {"the last frame 2.1 s ago", 500 * ms, 0, 2600 * ms, "stalled"},
      {"black frames since the last one handed over", 500 * ms, 2550 * ms, 2600 * ms, "black"},
      {"a black spell before the last frame handed over", 500 * ms, 400 * ms, 2600 * ms, "stalled"},
      {"a frame handed over after the black ones", 2580 * ms, 2550 * ms, 2600 * ms, "live mmap x2"},
      {"a frame stamped after the loop's clock", 2600 * ms + 1, 0, 2600 * ms, "live mmap x2"},
      {"black frames stamped after the loop's clock", 0, 2600 * ms + 1, 2600 * ms, "black"},
  };
  for (const Case& k : cases) {
    // 0 means that no such frame ever came, so it must stay 0 and not become kNow.
    c.lastDeliveredNs = k.delivered ? kNow + k.delivered : 0;
    c.lastBlackNs = k.black ? kNow + k.black : 0;
    EXPECT_EQ(feedState(false, c, kNow + k.at), k.text) << k.what;
  }
  c.lastDeliveredNs = kNow + 500 * ms;
  c.lastBlackNs = kNow + 2550 * ms;
  // The line prints the feed text it is handed; the rate of 0/s is its own, since no frames were
  // counted as delivered.
  EXPECT_NE(statusLine(v->sources(), 5, kNow, feedState(false, c, kNow + 2600 * ms), 0, 0)
                .find(" feed=black 0/s "),
            std::string::npos);
  // The last frame is 2.1 s old and the black ones came after it, yet the text is live, because
  // the newer session start restarts the wait.
  c.sessionStart = kNow + 2600 * ms + 1;  // a session started after the loop's clock
  EXPECT_EQ(feedState(false, c, kNow + 2600 * ms), "live mmap x2");
  c.sessionStart = 0;
  c.lastDeliveredNs = 0;
  c.lastBlackNs = 0;
  // The capture is still attached but no longer wanted for streaming, which reads "shot" followed
  // by the transport.
  c.wanted = false;
  c.transport = "read";
  EXPECT_EQ(feedState(false, c, kNow), "shot read");
  // `attached` is still true, so this also shows that a failure takes precedence over an
  // attachment.
  c.state = CaptureState::Failed;
  c.error = "open /dev/video99: No such file or directory";
  EXPECT_EQ(feedState(false, c, kNow), "failed: open /dev/video99: No such file or directory");
  EXPECT_NE(doc().find("\"feed\": \"failed: open /dev/video99: No such file or directory\""), std::string::npos);
}

struct StatusFile : Status {
  std::string dir;
  StatusFile() {
    char tmpl[] = "/tmp/vitrd-status-XXXXXX";
    // mkdtemp writes the chosen name into its argument, so the template has to be a writable array
    // and not a string literal.
    dir = mkdtemp(tmpl);
    v->opt.out = dir + "/out.json";
  }
  ~StatusFile() override { std::system(("rm -rf " + dir).c_str()); }

  std::string written(bool exiting = false) {
    // Returns what writeOut printed, not what it wrote: an empty string means success, and the
    // file is read separately.
    testing::internal::CaptureStdout();
    writeOut(v->locks, v->opt.out, doc(exiting), v->frameClock.lastWriteNs);
    return testing::internal::GetCapturedStdout();
  }
};

TEST_F(StatusFile, IsReplacedWholeAndAFailureKeepsThePreviousFile) {
  add("main");
  EXPECT_EQ(written(), "");
  std::string first;
  ASSERT_TRUE(readFile(v->opt.out, first));
  EXPECT_EQ(first.back(), '\n');
  EXPECT_EQ(first.find('\n'), first.size() - 1) << "one line";
  parsed(first);
  struct stat st;
  EXPECT_NE(stat((v->opt.out + ".tmp").c_str(), &st), 0) << "the temporary file was moved over the path";

  // The temporary path cannot be opened: the message, and the previous file stays.
  ASSERT_EQ(mkdir((v->opt.out + ".tmp").c_str(), 0755), 0);
  // Reset so that a value above 0 afterwards can only come from the failed write.
  v->frameClock.lastWriteNs = 0;
  // The exiting document differs from the first one, so finding the old text in the file below
  // proves that nothing was written. A directory in the temporary file's place blocks the open
  // even for root, which a permission bit would not.
  EXPECT_EQ(written(true), "cannot write " + v->opt.out + "\n");
  EXPECT_GT(v->frameClock.lastWriteNs, 0u) << "the write time is kept after a failure too";
  std::string after;
  ASSERT_TRUE(readFile(v->opt.out, after));
  EXPECT_EQ(after, first);
  rmdir((v->opt.out + ".tmp").c_str());

  // What stands at the path is not a regular file (a directory, a FIFO): it is left alone, the
  // line says why, and no temporary file is left.
  v->opt.out = dir + "/sub";
  ASSERT_EQ(mkdir(v->opt.out.c_str(), 0755), 0);
  EXPECT_EQ(written(), "cannot write " + v->opt.out + ": is a directory, not a regular file\n");
  EXPECT_NE(stat((v->opt.out + ".tmp").c_str(), &st), 0);
  v->opt.out = dir + "/fifo";
  // No process reads this FIFO, so opening it for writing in the usual blocking way would hang the
  // test instead of failing it.
  ASSERT_EQ(mkfifo(v->opt.out.c_str(), 0644), 0);
  EXPECT_EQ(written(), "cannot write " + v->opt.out + ": is a FIFO, not a regular file\n");
  // Renaming a finished temporary file over the path would have turned the FIFO into a regular
  // file, so its type is checked as well as the message.
  ASSERT_EQ(lstat(v->opt.out.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));

  v->opt.out = dir + "/missing/out.json";
  EXPECT_EQ(written(), "cannot write " + v->opt.out + "\n");
}

TEST_F(Status, StatusLineFields) {
  v->dashboardVisible = true;
  Surface& a = add("a");
  a.geoLabel = "steam";
  a.plateSlots.resize(2);
  a.slabSlots.resize(1);
  a.fadingSlots.resize(1);
  a.unplaceable.insert("big");
  Surface& b = add("b");
  b.spec.visible = false;
  // The line covers 5 s, so the counters give 50 / 5 = 10.0 fps, 20 / 5 = 4.0 room updates a
  // second and, further down, 150 / 5 = 30 feed frames a second.
  v->frameClock.framesWindow = 50;
  v->frameClock.cpuMs = 1.5f;
  v->frameClock.roomUpdatesWindow = 20;
  v->room.timer.hasValue = true;
  v->room.timer.smoothed = 0.75f;
  v->room.skipped = 3;
  v->feed.env = 0.3f;
  v->masks.quads.resize(3);
  v->masks.complete = false;
  // 150 frames delivered since the last line; attached 1 s in finished sessions and for the last
  // 1.5 s of the running one: 2.5 s of the 5.
  v->feed.capture.delivered = 150;
  v->feed.capture.attachedNs = 2000000000ull;
  v->frameClock.attachedAtLine = 1000000000ull;
  v->feed.capture.attached = true;
  v->feed.capture.sessionStart = kNow - 1500000000ull;

  EXPECT_EQ(statusLine(v->sources(), 5.0, kNow, "live read", 0.25f, 0.5f),
            "dash=1 surfaces=1/2 fps=10.0 gpu=1.50ms(cpu+finish) cpu=1.50ms room=4.0/s (0.75ms, 3 skipped) "
            "feed=live read 30/s attached=50% known=25% lum=0.50 env=0.30 masks=3(incomplete) plates=2 "
            "slabs=1+1 fading, 1 dropped geo=a:steam,b:none\n");

  // Destroys the surfaces, so `a` and `b` must not be used from here on. With none left the
  // geometry list prints as "-".
  v->surfaces.clear();
  v->renderTimer.hasValue = true;
  v->renderTimer.smoothed = 4;
  v->masks.complete = true;
  v->feed.capture.attached = false;
  // Equal to the finished sessions' time with nothing attached now, so the share is 0%. Likewise
  // the 150 frames already counted at the last line leave a rate of 0/s.
  v->frameClock.attachedAtLine = 2000000000ull;
  v->frameClock.feedFramesAtLine = 150;
  // The fps and room rates are the same as before: statusLine reads the window's counters and does
  // not reset them.
  EXPECT_EQ(statusLine(v->sources(), 5.0, kNow, "off", -1, 0),
            "dash=1 surfaces=0/0 fps=10.0 gpu=4.00ms cpu=1.50ms room=4.0/s (0.75ms, 3 skipped) feed=off 0/s "
            "attached=0% known=-100% lum=0.00 env=0.30 masks=3 plates=0 slabs=0+0 fading, 0 dropped geo=-\n");
}

// A spec of 3000 surfaces where the runtime allows 128 overlays: the line counts and lists the 128,
// says how many wait for an overlay, and stays short however many there are.
TEST_F(Status, SurfacesWithoutAnOverlayAreOneCountAndTheLineStaysShort) {
  for (int i = 0; i < 3000; ++i) {
    Surface& s = add("surface-" + std::to_string(i));
    s.geoLabel = "none";
    // One plate on each of the 3000 surfaces, so "plates=128" shows that those without an overlay
    // are left out of the sums too.
    s.plateSlots.resize(1);
    if (i >= 128) s.overlay = 0;
  }
  const std::string line = statusLine(v->sources(), 5.0, kNow, "off", 0, 0);
  EXPECT_NE(line.find(" surfaces=128/128 (2872 without overlay) "), std::string::npos) << line;
  EXPECT_NE(line.find(" plates=128 "), std::string::npos) << line;
  EXPECT_LT(line.size(), kStatusGeoBytes + 400) << line;
  const std::string geo = line.substr(line.find(" geo=") + 5);
  // Each listed surface has one colon, as in "surface-0:none", so counting colons counts the
  // entries that fitted.
  const size_t listed = size_t(std::count(geo.begin(), geo.end(), ':'));
  EXPECT_GT(listed, 10u);
  EXPECT_EQ(geo.find("surface-0:none,surface-1:none,"), 0u) << geo;
  // The remainder is taken from the 128 surfaces with an overlay, not from all 3000.
  EXPECT_EQ(geo.substr(geo.rfind(',')), ",+" + std::to_string(128 - listed) + " more\n") << geo;
  EXPECT_EQ(geo.find("surface-128:"), std::string::npos) << "a surface without an overlay is not listed";
}

// The camera attached all along, and loop iterations that began 2 s before their bookkeeping (their
// calls to a stopped runtime waited that long): each share is of one window, never above 100 %, and
// the next line's window starts where the last one ended (not the whole session's attached time
// over one window). Seven seconds pass between the lines by moving every earlier time back.
TEST(Bookkeeping, TheAttachedShareOfALateIterationIsAtMostTheWholeWindow) {
  auto v = std::make_unique<StatusParts>();
  v->opt.noFeed = true;
  const uint64_t real = monoNowNs();
  v->feed.capture.attached = true;
  v->feed.capture.sessionStart = real - 60000000000ull;
  v->frameClock.lastStatusLineNs = real - 7000000000ull;
  // The session began 60 s ago and the last line was 7 s ago, so 53 s were already counted at that
  // line.
  v->frameClock.attachedAtLine = attachedTotalNs(v->feed.capture, v->frameClock.lastStatusLineNs);
  for (int line = 0; line < 2; ++line) {
    // The iteration starts 5.01 s after the last line, but its bookkeeping runs about 7 s after
    // it. Dividing 7 s of attachment by a 5.01 s window would give about 140%.
    const uint64_t iterationStart = v->frameClock.lastStatusLineNs + 5010000000ull;
    v->frameClock.lastWriteNs = iterationStart;
    LoopClock clock;
    clock.windowStartNs = iterationStart;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(bookkeeping(v->frameClock, clock, v->sources(), v->outlet(), iterationStart));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(" attached=100% "), std::string::npos) << "line " << line << ": " << out;
    // Both times move back by the same 7 s, so the total stored at the last line still holds. Had
    // bookkeeping left it at 53 s, the second line would find 14 s of attachment in a 7 s window.
    v->feed.capture.sessionStart -= 7000000000ull;
    v->frameClock.lastStatusLineNs -= 7000000000ull;
  }
}

TEST(AttachedTime, ARunningAttachmentCountsOnceAcrossLines) {
  FeedCapture c;
  c.attachedNs = 4000000000ull;
  EXPECT_EQ(attachedTotalNs(c, kNow), 4000000000ull);
  c.attached = true;
  c.sessionStart = kNow - 10000000000ull;
  // 4 s from finished sessions plus 10 s of the running one. The running part is worked out from
  // the time passed in, and `c` itself is left as it was.
  uint64_t atLine = attachedTotalNs(c, kNow);
  EXPECT_EQ(atLine, 14000000000ull);
  // Five seconds later the whole window was attached: 100 %, not the session's whole length.
  EXPECT_EQ(attachedTotalNs(c, kNow + 5000000000ull) - atLine, 5000000000ull);
}

}  // namespace
