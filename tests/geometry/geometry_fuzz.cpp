// Fuzzes Steam surface geometry and the feed masks with whatever the runtime and the layer spec
// might hand them: overlays of any size, place and orientation (NaN and infinities included),
// failing queries, recreated handles, spec quads and masks, heads near and far, and any clock.
// Checks that a refreshed surface always has a placement, that an accepted measurement is finite
// and within the pixel-size bounds, and that the mask list never exceeds its limit.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fake_overlay.h"
#include "state/vitrd.h"
#include "steps/masks.h"

using namespace tzo::vitrd;

namespace {

struct Bytes {
  const uint8_t* p;
  size_t n;

  uint8_t byte() {
    if (!n) return 0;
    n--;
    return *p++;
  }
  bool flag() { return byte() & 1; }
  // Mostly a value in lo..hi; now and then any float bit pattern.
  float value(float lo, float hi) {
    uint8_t mode = byte();
    if (mode < 224) return lo + (hi - lo) * float(byte()) / 255.0f;
    uint32_t bits =
        uint32_t(byte()) | uint32_t(byte()) << 8 | uint32_t(byte()) << 16 | uint32_t(byte()) << 24;
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }
  v3 vec(float lo, float hi) { return {value(lo, hi), value(lo, hi), value(lo, hi)}; }
};

bool finite(v3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

const char* keyOf(uint8_t b) {
  if (b % 8 == 6) return "";
  if (b % 8 == 7) return "other.overlay";
  return kSteam[b % 8];
}

}  // namespace

// The label and handle lines would only slow the fuzzer down.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!std::freopen("/dev/null", "w", stdout)) return 0;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes in{data, size};
  FakeOverlay fake;
  // The parts placing and masking use: the options, the placement link, the surfaces, the layer
  // spec and the masks.
  Options opt;
  opt.noMask = in.byte() == 0;
  opt.testBackdrop = in.byte() == 0 ? TestBackdrop::Room : TestBackdrop::None;
  PlacementLink link{&fake, chooseBackdrop(opt).testWindow, in.flag(), 0};
  // The main window's pixel size, when known, comes from an accepted measurement.
  if (in.flag()) link.metresPerSteamPx = in.value(1e-6f, 0.05f);
  if (!(link.metresPerSteamPx >= 1e-6f && link.metresPerSteamPx <= 0.05f)) link.metresPerSteamPx = 0;
  std::vector<std::unique_ptr<Surface>> surfaces;
  Spec spec;
  FeedMasks masks;

  for (int i = 0, n = in.byte() % 7; i < n; i++) {
    FakeSteam& s = fake.add(keyOf(in.byte()));
    s.mouseW = in.value(0, 4000);
    s.mouseH = in.value(0, 4000);
    s.centre = in.vec(-3, 3);
    s.right = in.vec(-1, 1);
    s.up = in.vec(-1, 1);
    s.widthM = in.value(0, 5);
    s.visible = in.flag();
    s.failMouseScale = in.byte() < 16;
    s.failTransforms = in.byte() % 4 == 0 ? in.byte() % 4 : 0;
  }
  for (int i = 0, n = 1 + in.byte() % 4; i < n; i++) {
    auto s = std::make_unique<Surface>();
    s->spec.name = in.flag() ? "main" : "panel";
    s->spec.overlayKey = keyOf(in.byte());
    s->spec.texW = 1 + in.byte() * 32;
    s->spec.texH = 1 + in.byte() * 32;
    s->spec.visible = in.flag();
    s->spec.scaleFromOverlay = in.flag();
    if (in.byte() < 32) {
      s->spec.quadValid = true;
      s->spec.quadO = in.vec(-3, 3);
      s->spec.quadU = in.vec(-0.01f, 0.01f);
      s->spec.quadV = in.vec(-0.01f, 0.01f);
    }
    for (int m = 0, nm = in.byte() % 9; m < nm; m++)
      s->spec.masks.push_back({in.value(-100, 2000), in.value(-100, 2000), 1 + in.value(0, 500),
                               1 + in.value(0, 500), in.value(-0.5f, 0.5f)});
    surfaces.push_back(std::move(s));
  }
  for (int i = 0, n = in.byte() % 9; i < n; i++)
    spec.masks.push_back({in.vec(-3, 3), in.vec(-2, 2), in.vec(-2, 2)});

  Pose head;
  head.t = in.vec(-3, 3);
  if (!finite(head.t)) head.t = {0, 1.6f, 0};
  uint64_t now = uint64_t(in.byte()) << 28;
  while (in.n) {
    uint8_t op = in.byte();
    now += uint64_t(in.byte()) * 20000000ull;
    if (op % 4 == 0 && !fake.steam.empty()) fake.recreate(fake.steam[in.byte() % fake.steam.size()].key);
    if (op % 3 == 0) {
      updateMasks(masks, {surfaces, opt, spec}, link, in.flag(), head, now);
      check(masks.quads.size() <= size_t(kMaxMaskQuads), "mask list within its limit");
      if (in.flag()) masks.builtNs = 0;
    }
    for (auto& sp : surfaces) {
      Surface& s = *sp;
      refreshGeometry(s, link, head, now, in.flag());
      check(s.geometry.valid, "a refreshed surface has a placement");
      check(!s.geoLabel.empty() && s.geoLabel != "none", "a refreshed surface has a label");
      if (s.geoLabel.rfind("steam", 0) == 0) {
        const Geometry& g = s.geometry;
        check(!g.fallback && finite(g.O) && finite(g.U) && finite(g.V) && finite(g.N), "measured is finite");
        check(g.mpp >= 1e-6f && g.mpp <= 0.05f, "measured pixel size within bounds");
      }
      if (s.geometry.fallback) check(finite(s.geometry.O) && finite(s.geometry.U), "the guess is finite");
    }
  }
  return 0;
}
