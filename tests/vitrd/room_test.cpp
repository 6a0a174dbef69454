// The room map learnt from vrsim's camera end to end: vitrd streams the simulated passthrough feed
// while the head sweeps the test room, and the map it keeps in its room file (read after it
// stopped) holds the room's colours and never the interface's; without masks the interface does
// show, so the check can fail. The stripes chart while the head yaws shows the shift that a camera
// latency other than the calibrated one leaves, and none when they match.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <thread>

#include "e2e.h"
#include "room/room_file.h"
#include "room_model.h"

using namespace tzo::vitrd;

namespace {

constexpr int W = 1024;
constexpr int H = 512;
constexpr float kPi = 3.14159265f;
constexpr float kDeg = kPi / 180;

// Equirectangular direction of a map texel's centre: u = 0.5 along -z, v = 0 straight up.
v3 texelDirection(float x, float y) {
  float theta = ((x + 0.5f) / W - 0.5f) * 2 * kPi;
  float phi = (0.5f - (y + 0.5f) / H) * kPi;
  return {std::sin(theta) * std::cos(phi), std::sin(phi), -std::cos(theta) * std::cos(phi)};
}

float linearToSrgb(float c) {
  c = std::clamp(c, 0.0f, 1.0f);
  return c < 0.0031308f ? 12.92f * c : 1.055f * std::pow(c, 1 / 2.4f) - 0.055f;
}
float srgbToLinear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }
int byteOf(float linear) { return static_cast<int>(std::lround(linearToSrgb(linear) * 255)); }

const uint8_t* texel(const RoomFile& m, int x, int y) { return &m.pixels[(size_t(y) * W + x) * 4]; }

// The overlays' colour on camera is magenta; nothing in the test room comes near it.
bool overlayLike(const uint8_t* p) { return p[0] - p[1] > 100 && p[2] - p[1] > 100; }

// vrsim's camera at 30 Hz, its frames delivered 60 ms after their exposure, filmed at 800 x 600: a
// lighter load than its full 1280 x 960 on a machine that runs other tests beside these.
const char kCamera[] = R"({"latency": 60, "size": [800, 600])";

// The gamepad interface of sim/vrsim/scenes/gamepadui.json with a camera and a head motion.
std::string sceneJson(const std::string& head, const std::string& camera, bool panels) {
  std::string steam = panels ? R"({
    "valve.steam.gamepadui.main": {"size": [1920, 1080], "at": [0, 1.6, -1.43], "width": 0.98, "visible": true},
    "valve.steam.gamepadui.floatingfooter": {"size": [1920, 96], "at": [0, 1.295, -1.42], "width": 0.98, "visible": true},
    "valve.steam.gamepadui.bar": {"size": [1920, 200], "at": [0, 1.19, -1.38], "ypr": [0, -15, 0], "width": 0.98, "visible": true},
    "valve.steam.gamepadui.keyboard": {"size": [1280, 400], "at": [0, 1.0, -1.0], "ypr": [0, -40, 0], "width": 0.75, "visible": true},
    "valve.steam.gamepadui.notifications": {"size": [720, 180], "at": [0.32, 1.95, -1.4], "ypr": [-12, 12, 0], "width": 0.3675, "visible": true},
    "valve.steam.gamepadui.volumelevel": {"size": [400, 100], "at": [0, 1.95, -1.4], "ypr": [0, 12, 0], "width": 0.2042, "visible": true}
  })"
                             : "{}";
  return "{\"head\": " + head + ", \"dashboard\": true, \"camera\": " + camera + ", \"steam\": " + steam + "}\n";
}

class RoomE2E : public VitrdE2E {
 protected:
  void SetUp() override {
    VitrdE2E::SetUp();
    // One daemon per test in this namespace: the room file is this test's alone once removed.
    unlink(kRoomFile);
  }
  // A glass surface on the main window at its true pixel size (the fixture's small textures would
  // make every other panel's measured pixels, and so its mask, thirty times too large), drawn at
  // the smallest scale to keep frames cheap.
  void writeMainSpec() {
    std::ofstream(dir + "/spec.json") << "{\"seq\": 1, \"surfaces\": [{\"name\": \"main\", "
                                         "\"overlayKey\": \"valve.steam.gamepadui.main\", \"texW\": 1920, "
                                         "\"texH\": 1080, \"material\": \"liquid\", \"visible\": true}]}\n";
  }
  // Starts vrsim on the scene and vitrd on the camera with `extra` arguments, calibrated for a
  // camera latency of `calibratedMs` (HOME points at the test's directory, where the calibration
  // file is written; 14 ms is the default without one).
  std::unique_ptr<Proc> startWithCamera(const std::string& scene, const std::vector<std::string>& extra,
                                        int calibratedMs) {
    std::string cfg = dir + "/.config/tzokit";
    mkdir((dir + "/.config").c_str(), 0755);
    mkdir(cfg.c_str(), 0755);
    std::ofstream(cfg + "/feed.cfg") << "0.5617 0.4998 -0.9998 0.4997 " << calibratedMs << " 1\n";
    std::string path = dir + "/scene.json";
    std::ofstream(path) << scene;
    startVrsim(path);
    auto p = std::make_unique<Proc>();
    std::vector<std::string> argv = {vitrdPath(), "--key-prefix", prefix(), "--spec", dir + "/spec.json",
                                     "--scale", "0.25"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    EXPECT_TRUE(p->start(argv, {"VRSIM_SOCKET=" + socket, "HOME=" + dir}));
    EXPECT_GE(p->waitLine("feed calibration " + cfg + "/feed.cfg", 5000), 0) << p->transcript();
    return p;
  }
  // Stops vitrd with SIGTERM (it keeps the room map on the way out) and reads the room file.
  RoomFile stopAndReadRoom(Proc& v) {
    v.signal(SIGTERM);
    EXPECT_EQ(exitCode(v, 10000), 0) << v.transcript();
    RoomFile m;
    EXPECT_TRUE(readRoomFile(kRoomFile, W, H, m)) << "no room file\n" << v.transcript();
    return m;
  }
  // The first room integration, which the status line counts.
  void waitForIntegrations(Proc& v) {
    ASSERT_GE(v.waitLine("feed /dev/video99 ", 10000), 0) << v.transcript();
    ASSERT_TRUE(eventually(10000, [&] {
      v.pump(0);
      std::ifstream in(outPath(prefix()));
      std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      size_t at = s.find("\"room_updates\": ");
      return at != std::string::npos && std::atoi(s.c_str() + at + 16) >= 3;
    })) << v.transcript();
  }
  // The stripes chart's shift in the map, in degrees of azimuth, for a 60 ms camera calibrated as
  // `calibratedMs`.
  float stripeShiftDeg(int calibratedMs);
};

// Texels that the sweep showed whole many times (within the limits of azimuth and elevation: a
// texel seen only in the frame's fading border keeps some of the black it started from for a few
// sightings) whose room colour is the same over their neighbourhood (four texels, 1.4 degrees, each way:
// the feed's decimation, mip and the pose's jitter over frames blur edges by about that) and from
// every place the feed eye takes while the head turns (its 32 mm offset): there the map must hold
// that colour, whatever blur the feed's decimation and mips leave at edges.
struct FlatCheck {
  int flat = 0, matched = 0, overlay = 0, known = 0;
  std::string worst;
};

FlatCheck checkFlatRegions(const RoomFile& m, v3 head, int tolerance, float azLimitDeg, float elLimitDeg) {
  FlatCheck r;
  const v3 eyes[] = {{0, 0, 0}, {0.032f, 0, 0}, {-0.032f, 0, 0}, {0, 0, 0.032f}, {0, 0, -0.032f}};
  for (int y = 0; y < H; y += 2)
    for (int x = 0; x < W; x += 2) {
      const uint8_t* p = texel(m, x, y);
      if (p[3] == 0) continue;
      r.known++;
      if (overlayLike(p)) r.overlay++;
      v3 dir = texelDirection(float(x), float(y));
      if (p[3] < 255 || std::fabs(std::atan2(dir.x, -dir.z)) > azLimitDeg * kDeg ||
          std::fabs(std::asin(dir.y)) > elLimitDeg * kDeg)
        continue;
      bool flat = true;
      v3 ref;
      for (int k = 0; k < 5 && flat; ++k) {
        v3 eye = head + eyes[k];
        for (int dy = -4; dy <= 4 && flat; dy += 2)
          for (int dx = -4; dx <= 4 && flat; dx += 2) {
            v3 X = m.centre + texelDirection(float(x + dx), float(y + dy)) * 2.2f;
            v3 c = roomBoxColour(eye - kRoomCentre, normalize(X - eye));
            if (k == 0 && dx == -4 && dy == -4) ref = c;
            flat = c.x == ref.x && c.y == ref.y && c.z == ref.z;
          }
      }
      if (!flat) continue;
      r.flat++;
      int want[3] = {byteOf(ref.x), byteOf(ref.y), byteOf(ref.z)};
      int off = std::max({std::abs(p[0] - want[0]), std::abs(p[1] - want[1]), std::abs(p[2] - want[2])});
      if (off <= tolerance) {
        r.matched++;
      } else if (r.worst.size() < 400) {
        char line[120];
        std::snprintf(line, sizeof line, "(%d,%d) %d %d %d want %d %d %d; ", x, y, p[0], p[1], p[2], want[0],
                      want[1], want[2]);
        r.worst += line;
      }
    }
  return r;
}

// The head turns from 70 degrees right to 70 degrees left over 10 s at the interface's height,
// looking slightly down, so the status lines at 5 s and 10 s see the known share grow.
const char kSweep[] =
    R"({"position": [0, 1.6, 0], "path": [{"t": 0, "ypr": [-70, -5, 0]}, {"t": 10, "ypr": [70, -5, 0]}], "loop": false})";

TEST_F(RoomE2E, SweepingTheRoomLearnsItsColoursAndNeverTheInterface) {
  writeMainSpec();
  auto v = startWithCamera(sceneJson(kSweep, std::string(kCamera) + "}", true), {"--feed-hz", "10"}, 60);
  waitForIntegrations(*v);
  // Two status lines' measures: the room map seen more the second time, the feed's luminance known.
  int first = v->waitEvent("status", "line", {}, 14000);
  ASSERT_GE(first, 0) << v->transcript();
  ASSERT_TRUE(eventually(8000, [&] {
    v->pump(0);
    return findEvent(v->events, "status", "line", {}, size_t(first) + 1) >= 0;
  })) << v->transcript();
  const JVal& line1 = v->events.events[size_t(first)];
  const JVal& line2 = v->events.events[size_t(findEvent(v->events, "status", "line", {}, size_t(first) + 1))];
  const double k1 = line1.num("known", -1) * 100, k2 = line2.num("known", -1) * 100;
  EXPECT_GT(k1, 0) << v->transcript();
  EXPECT_GT(k2, k1 + 3) << k1 << " then " << k2;
  EXPECT_GT(line2.num("env", 0), 0.005) << "the feed's luminance is known";

  RoomFile m = stopAndReadRoom(*v);
  ASSERT_TRUE(m.centreSet);
  EXPECT_NEAR(m.centre.y, 1.6f, 0.01f);
  // The camera sees 42 degrees to either side and 26 up and down of the head, which turns 70
  // degrees either way, looking 5 degrees down.
  FlatCheck r = checkFlatRegions(m, {0, 1.6f, 0}, 4, 85, 12);
  EXPECT_GT(r.flat, 2000) << "too little of the room was seen to judge";
  // Within 4 of 255 in every channel: the feed's bytes, their decimation and the map's sRGB storage.
  EXPECT_EQ(r.matched, r.flat) << r.worst;
  EXPECT_EQ(r.overlay, 0) << "the interface was learnt as room";
}

// The same room without masks: the main window's magenta shows where it stands, so the check
// above can fail.
TEST_F(RoomE2E, WithoutMasksTheInterfaceIsLearntWhereTheMainWindowIs) {
  writeMainSpec();
  auto v = startWithCamera(
      sceneJson(R"({"position": [0, 1.6, 0], "ypr": [0, -5, 0]})", std::string(kCamera) + "}", true),
      {"--feed-hz", "10", "--no-mask"}, 60);
  waitForIntegrations(*v);
  RoomFile m = stopAndReadRoom(*v);
  int overlay = 0, atWindow = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const uint8_t* p = texel(m, x, y);
      if (p[3] < 128 || !overlayLike(p)) continue;
      overlay++;
      // The main window spans 0.98 x 0.55 m at 1.43 m ahead: about 38 x 22 degrees.
      v3 d = texelDirection(float(x), float(y));
      float az = std::atan2(d.x, -d.z) / kDeg, el = std::asin(d.y) / kDeg;
      if (std::fabs(az) < 19 && std::fabs(el) < 11) atWindow++;
    }
  EXPECT_GT(atWindow, 3000);
  EXPECT_GT(overlay, atWindow);  // the panels below and above it as well
}

// The stripes chart far away, no panels, the head yawing left at 15 degrees a second; the glass
// hidden (forced streaming). The camera's frames are exposed 60 ms before they arrive while the
// daemon assumes `calibratedMs`: the map's stripes are shifted by the yaw during the difference.
// The stripes repeat every 3 degrees, so shifts are told apart within 1.5 degrees either way.
float RoomE2E::stripeShiftDeg(int calibratedMs) {
  std::ofstream(dir + "/spec.json") << "{\"seq\": 1, \"surfaces\": []}\n";
  // 15 degrees a second, a key every 3.75 degrees: vrsim turns the shorter way between keys, at a rate that
  // is constant to a few parts in a thousand over so short a step.
  std::string head = R"({"position": [0, 1.6, 0], "loop": false, "path": [)";
  for (int i = 0; i <= 120; ++i)
    head += (i ? ", " : "") + std::string("{\"t\": ") + std::to_string(i * 0.25) + ", \"ypr\": [" +
            std::to_string(i * 3.75) + ", 0, 0]}";
  head += "]}";
  const std::string camera = std::string(kCamera) + R"(, "room": "stripes"})";
  // The chart lies far away: so does the room sphere, or the eye's 32 mm offset from the head would
  // shift it by the parallax of a 2.2 m room.
  auto v =
      startWithCamera(sceneJson(head, camera, false),
                      {"--feed-hz", "10", "--force", "--dash", "off", "--room-depth", "1000"}, calibratedMs);
  waitForIntegrations(*v);
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  RoomFile m = stopAndReadRoom(*v);
  int code = 0;
  ctl({"stop"}, &code);
  vrsim->waitExit(3000);
  vrsim.reset();
  unlink(kRoomFile);
  // Rows 4 to 6 degrees up, in the middle of a colour band (no boundary lines): the stripes' grey
  // level against the chart turned by a trial shift, best least-squares fit.
  std::vector<std::pair<v3, float>> samples;
  for (int y = 0; y < H; ++y) {
    float el = std::asin(texelDirection(0, float(y)).y) / kDeg;
    if (el < 4 || el > 6) continue;
    for (int x = 0; x < W; ++x) {
      const uint8_t* p = texel(m, x, y);
      if (p[3] < 255) continue;
      float g = (srgbToLinear(p[0] / 255.0f) + srgbToLinear(p[1] / 255.0f) + srgbToLinear(p[2] / 255.0f)) / 3;
      samples.emplace_back(texelDirection(float(x), float(y)), g);
    }
  }
  EXPECT_GT(samples.size(), 500u) << v->transcript();
  float best = 0, bestErr = 1e30f;
  for (float shift = -1.5f; shift <= 1.5f; shift += 0.01f) {
    float c = std::cos(shift * kDeg), s = std::sin(shift * kDeg);
    double err = 0;
    for (const auto& [d, g] : samples) {
      // The chart at azimuth + shift: turned right (toward +x) by `shift`.
      v3 turned{c * d.x - s * d.z, d.y, s * d.x + c * d.z};
      v3 ref = roomStripesColour(turned);
      float rg = (ref.x + ref.y + ref.z) / 3;
      err += double(g - rg) * double(g - rg);
    }
    if (err < bestErr) {
      bestErr = float(err);
      best = shift;
    }
  }
  return best;
}

// A 60 ms camera calibrated as 14 ms shifts the stripes by 15 degrees a second times the 46 ms
// between; matched latencies leave them in place (up to the frame's hand-off, a few milliseconds).
TEST_F(RoomE2E, ACameraLaterThanCalibratedShiftsTheStripesByTheYawMeanwhile) {
  float matched = stripeShiftDeg(60);
  float late = stripeShiftDeg(14);
  std::printf("stripes shifted by %.2f degrees with matched latencies, %.2f calibrated as 14 ms\n", matched,
              late);
  EXPECT_NEAR(matched, 0, 0.3f);
  EXPECT_NEAR(late - matched, 15 * 0.046f, 0.3f);
}

// --once waits for the first frame in the room map plus --warmup; a camera that delivers only black
// frames (which the capture drops) must not keep it waiting for ever: it dumps 10 s past --warmup.
TEST_F(RoomE2E, OnceWithABlackCameraStillEnds) {
  writeMainSpec();
  std::ofstream(dir + "/scene.json") << sceneJson(R"({"position": [0, 1.6, 0]})", std::string(kCamera) + "}",
                                                  true);
  startVrsim(dir + "/scene.json");
  ctlOk({"camera", "--black"});
  auto v = std::make_unique<Proc>();
  ASSERT_TRUE(v->start({vitrdPath(), "--key-prefix", prefix(), "--spec", dir + "/spec.json", "--scale",
                        "0.25", "--once", "--warmup", "0.5"},
                       {"VRSIM_SOCKET=" + socket, "HOME=" + dir}));
  long long start = monoMs();
  EXPECT_EQ(exitCode(*v, 20000), 0);
  EXPECT_LT(monoMs() - start, 16000);
  EXPECT_GE(v->findLine("no feed frame integrated 1"), 0) << v->transcript();
  EXPECT_GE(v->findLine("dump frame: "), 0) << v->transcript();
}

// A runtime whose feed eye sits 7 cm off the head's centre is not believed: the default offset is
// used, and the start-up says so.
TEST_F(RoomE2E, AnImplausibleFeedEyeFallsBackToTheDefaultOffset) {
  writeMainSpec();
  std::ofstream(dir + "/scene.json") << "{\"eyes\": {\"left\": [-0.032, 0, 0], \"right\": [0.07, 0, 0]}}\n";
  startVrsim(dir + "/scene.json");
  auto v = std::make_unique<Proc>();
  ASSERT_TRUE(v->start(
      {vitrdPath(), "--key-prefix", prefix(), "--spec", dir + "/spec.json", "--no-feed", "--timeout", "1"},
      {"VRSIM_SOCKET=" + socket, "HOME=" + dir}));
  EXPECT_EQ(exitCode(*v, 8000), 0);
  EXPECT_GE(
      v->findLine("feed eye-to-head transform implausible (offset 0.070 0.000 0.000 m); using 0.032 0 0"), 0)
      << v->transcript();
}

// The room map's centre follows the head with a time constant of ten seconds: the head steps a metre
// to the right partway into the run, and a few seconds later the centre has covered the share of the
// step that an exponential approach with that time constant gives.
TEST_F(RoomE2E, TheRoomCentreFollowsTheHeadWithATimeConstantOfTenSeconds) {
  writeMainSpec();
  constexpr double kStepS = 8, kAfterS = 3;
  const long long began = monoMs();  // vrsim's clock starts after this
  auto v = startWithCamera(
      sceneJson(R"({"path": [{"t": 0, "position": [0, 1.6, 0]}, {"t": 8, "position": [0, 1.6, 0]},
                             {"t": 8.02, "position": [1, 1.6, 0]}], "loop": false})",
                std::string(kCamera) + "}", true),
      {"--feed-hz", "10"}, 60);
  const long long ready = monoMs();  // vrsim's clock started before this
  waitForIntegrations(*v);
  ASSERT_LT(monoMs() - began, (kStepS - 0.5) * 1000) << "vitrd saw the head only after it moved";
  while (monoMs() < ready + static_cast<long long>((kStepS + kAfterS) * 1000)) {
    v->pump(50);
  }
  const long long stopped = monoMs();
  RoomFile m = stopAndReadRoom(*v);
  ASSERT_TRUE(m.centreSet);
  // The step came at most (ready - began) earlier than the test's clock puts it.
  const double least = double(stopped - ready) / 1000 - kStepS - 0.02;
  const double most = double(stopped - began) / 1000 - kStepS + 1;  // and the stop's own time
  EXPECT_GE(m.centre.x, 1 - std::exp(-least / 10) - 0.02) << "after " << least << " s";
  EXPECT_LE(m.centre.x, 1 - std::exp(-most / 10) + 0.02) << "after " << most << " s";
  EXPECT_NEAR(m.centre.y, 1.6f, 1e-4f);
  EXPECT_NEAR(m.centre.z, 0, 1e-4f);
}

}  // namespace
