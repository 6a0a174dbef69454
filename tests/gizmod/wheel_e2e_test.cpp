// The click wheel end to end: vrsim's thumbsticks move what gizmod hands the compositor, as its
// dumps show. Drawn with the generated player assets, so that the wheel, its marker and the centre
// button are the real parts.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>
#include <utility>

#include "atomic_file.h"
#include "gizmod_e2e.h"
#include "layout.h"
#include "model.h"

using namespace tzo::gizmod;

namespace {

constexpr float kScale = 1.375f;  // the default size of the "video" model
const Layout kLayout = makeLayout(kScale, 1.3125f);

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// The dump of the next drawn frame, with the eyes it was drawn from.
bool dumpNow(Picture& image, v3 eyes[2], const std::function<Picture()>& readImage) {
  unlink("/tmp/tzo/gizmod-dump.rgba");
  unlink("/tmp/tzo/gizmod-dump.json");
  if (!writeAtomic("/tmp/tzo/gizmod-dump.req", "")) return false;
  if (!eventually(5000,
                  [] { return !exists("/tmp/tzo/gizmod-dump.req") && exists("/tmp/tzo/gizmod-dump.json"); }))
    return false;
  std::string text, error;
  JVal doc;
  if (!readFile("/tmp/tzo/gizmod-dump.json", text) || !readDocument(text, doc, error)) return false;
  const JVal* list = doc.get("eyes");
  if (!list || list->items.size() != 2 || !readVec3(&list->items[0], eyes[0]) ||
      !readVec3(&list->items[1], eyes[1]))
    return false;
  image = readImage();
  return image.w == kLayout.texW && image.h == kLayout.texH;
}

// Where a point of the model (model metres) lands in eye e's front image, GL pixels.
bool onFront(v3 modelPoint, v3 eye, int e, float& px, float& py) {
  TileView tv;
  if (!tileView(kLayout.tiles[0], eye, e, tv)) return false;
  const v3 p = modelPoint * kScale;
  float view[4], clip[4];
  for (int r = 0; r < 4; r++)
    view[r] = tv.view[r] * p.x + tv.view[4 + r] * p.y + tv.view[8 + r] * p.z + tv.view[12 + r];
  for (int r = 0; r < 4; r++)
    clip[r] = tv.proj[r] * view[0] + tv.proj[4 + r] * view[1] + tv.proj[8 + r] * view[2] +
              tv.proj[12 + r] * view[3];
  px = float(tv.vx) + (clip[0] / clip[3] * 0.5f + 0.5f) * float(tv.vw);
  py = float(tv.vy) + (clip[1] / clip[3] * 0.5f + 0.5f) * float(tv.vh);
  return true;
}

// The pixels where two dumps differ, and how many of them lie farther than `radius` pixels from
// the point each eye's front image shows of `centre`.
struct Difference {
  int differing = 0;
  int outside = 0;
};
Difference compare(const Picture& a, const Picture& b, v3 centre, float radiusM, const v3 eyes[2]) {
  float cx[2], cy[2];
  for (int e = 0; e < 2; e++) onFront(centre, eyes[e], e, cx[e], cy[e]);
  const float radius = radiusM * kScale * kPixelsPerMetre;
  Difference d;
  for (int y = 0; y < a.h; y++) {
    for (int x = 0; x < a.w; x++) {
      const uint8_t *p = a.at(x, y), *q = b.at(x, y);
      if (std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) + std::abs(p[3] - q[3]) <= 3)
        continue;
      d.differing++;
      bool near = false;
      for (int e = 0; e < 2; e++) near = near || std::hypot(float(x) - cx[e], float(y) - cy[e]) <= radius;
      if (!near) d.outside++;
    }
  }
  return d;
}

class GizmodWheel : public GizmodE2E {
 protected:
  void SetUp() override {
    GizmodE2E::SetUp();
    mkdir("/tmp/tzo", 0755);  // the dump's directory, which the daemon never creates
    assets = std::string(TZO_BINARY_DIR) + "/gizmod-assets";
    ASSERT_TRUE(exists(assets + "/.stamp")) << "the generated assets are part of the build";
  }
  // Sets the right stick and lets the wheel settle (its slowest time constant is 0.15 s).
  void stick(const std::vector<std::string>& args) {
    std::vector<std::string> cmd = {"stick"};
    cmd.insert(cmd.end(), args.begin(), args.end());
    ctlOk(cmd);
    const int64_t from = submits();
    std::this_thread::sleep_for(std::chrono::milliseconds(900));
    // And at least two frames since: on a loaded llvmpipe one frame can outlast the pause.
    EXPECT_TRUE(eventually(20000, [&] { return submits() >= from + 2; }));
  }
  // The picture once the wheel has settled: dumps of successive frames until two agree, since on
  // a loaded llvmpipe the frames after a stick change can still show the wheel easing.
  Picture shot(v3 eyes[2]) {
    Picture p, next;
    EXPECT_TRUE(dumpNow(p, eyes, [this] { return dumpImage(); }));
    for (int i = 0; i < 8; i++) {
      if (!dumpNow(next, eyes, [this] { return dumpImage(); })) break;
      if (next.px == p.px) return next;
      p = std::move(next);
    }
    ADD_FAILURE() << "the picture did not settle";
    return p;
  }
};

TEST_F(GizmodWheel, SticksMoveTheMarkerRockTheWheelAndSinkTheButton) {
  auto g = startDrawing();
  const Geo& geo = VIDEO;
  v3 eyes[2];
  const Picture rest = shot(eyes);
  ASSERT_GT(rest.w, 0) << g->transcript();

  // Below the touch threshold the marker stays dark: the very same texture.
  stick({"right", "0.35", "0"});
  Picture weak = shot(eyes);
  EXPECT_EQ(compare(rest, weak, {0, geo.wheelY, geo.depth / 2}, 0, eyes).differing, 0);

  // Touched at 0.5 to the right: only the marker disc lights, where the right of the wheel is.
  stick({"right", "0.5", "0"});
  const Picture touched = shot(eyes);
  const v3 marker{geo.markerRadius, geo.wheelY, geo.depth / 2};
  Difference glow = compare(rest, touched, marker, 4 * geo.markerGlow, eyes);
  EXPECT_GT(glow.differing, 100);
  EXPECT_EQ(glow.outside, 0) << "the marker lit pixels away from its disc";

  // The same from the left hand: the stick deflected more drives the wheel, whichever hand.
  stick({"right", "0", "0"});
  stick({"left", "0.5", "0"});
  Picture leftHand = shot(eyes);
  EXPECT_EQ(compare(touched, leftHand, marker, 0, eyes).differing, 0);
  stick({"left", "0", "0"});

  // Clicked on the wheel's edge: the wheel rocks, so the wheel changes beyond the marker's disc.
  stick({"right", "0.5", "0", "--click"});
  Picture rocked = shot(eyes);
  Difference rock = compare(touched, rocked, {0, geo.wheelY, geo.depth / 2}, 0.021f, eyes);
  EXPECT_GT(rock.differing, 500);
  EXPECT_EQ(rock.outside, 0) << "the rock moved pixels away from the wheel";

  // Clicked near the middle: the marker is off and the centre button sinks; the wheel stays.
  stick({"right", "0.1", "0", "--click"});
  Picture pressed = shot(eyes);
  Difference press = compare(rest, pressed, {0, geo.wheelY, geo.depth / 2}, 0.009f, eyes);
  EXPECT_GT(press.differing, 20);
  EXPECT_EQ(press.outside, 0) << "the press moved pixels away from the centre button";

  // A controller whose render model has no thumbstick reads as centred.
  ctlOk({"controller", "right", "--no-thumbstick"});
  stick({"right", "0.5", "0", "--click"});
  Picture centred = shot(eyes);
  EXPECT_EQ(compare(rest, centred, marker, 0, eyes).differing, 0);
  g->signal(SIGTERM);
  EXPECT_TRUE(g->waitExit(5000));
}

}  // namespace
