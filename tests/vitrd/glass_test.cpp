// What the compositor receives now that vitrd draws its glass: the demo spec's texture over the
// test room (cover, slab shadows, slab cells where the status file says, nothing else), a pinned
// phase of 0, and a stereo surface's two column ranges. vitrd and vrsim run as real processes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>

#include "e2e.h"
#include "json.h"
#include "stb_decode.h"

namespace {

struct Image {
  int w = 0, h = 0;
  std::vector<uint8_t> px;
  const uint8_t* at(int x, int y) const { return px.data() + (size_t(y) * size_t(w) + size_t(x)) * 4; }
};

void writeText(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr) << path;
  std::fputs(text.c_str(), f);
  std::fclose(f);
}

float linear(uint8_t c) {
  const float v = c / 255.f;
  return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

struct PixelRect {
  int x0, y0, x1, y1;  // half-open
  bool holds(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

struct GlassE2E : VitrdE2E {
  Image capture(const std::string& surface) {
    const std::string png = dir + "/" + surface + ".png";
    ctlOk({"capture", key(surface), png});
    Image img;
    EXPECT_TRUE(loadPngRgba(png, img.w, img.h, img.px)) << png;
    return img;
  }

  // The texture once its pieces have faded in (slabs' shadows 150 to 300 ms after placement, plates
  // on creation): two captures 300 ms apart agree, and frames have stopped.
  Image settled(const std::string& surface) {
    Image img = capture(surface);
    EXPECT_TRUE(eventually(30000, [&] {
      usleep(300000);
      Image next = capture(surface);
      const bool same = next.px == img.px;
      img = next;
      return same;
    })) << surface << " never settled";
    return img;
  }

  // The status file's slab cells of `surface`, in pixels of a w x h texture.
  std::vector<std::pair<std::string, PixelRect>> cells(const std::string& surface, int w, int h) {
    std::string text, error;
    JVal root;
    std::vector<std::pair<std::string, PixelRect>> out;
    if (!readFile(outPath(prefix()), text) || !readDocument(text, root, error)) {
      ADD_FAILURE() << "no status file: " << error;
      return out;
    }
    const JVal* surfaces = root.get("surfaces");
    const JVal* s = surfaces ? surfaces->get(surface) : nullptr;
    const JVal* slabs = s ? s->get("slabs") : nullptr;
    if (!slabs) return out;
    for (const auto& [id, cell] : slabs->members) {
      const JVal& r = cell;  // named: clang 14 lets no lambda capture a structured binding
      auto edge = [&](size_t i, int size) { return int(std::lround(r.items[i].number * size)); };
      out.push_back({id, {edge(0, w), edge(1, h), edge(2, w), edge(3, h)}});
    }
    return out;
  }

  std::unique_ptr<Proc> demo(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = {"--demo", "--test-backdrop", "room"};
    args.insert(args.end(), extra.begin(), extra.end());
    auto v = startVitrd(vitrdArgs(prefix(), args));
    // The first frame compiles the glass program: seconds on a busy machine's llvmpipe.
    EXPECT_GE(v->waitEvent("overlay", "first_texture", {{"key", key("main")}}, 60000), 0) << v->transcript();
    return v;
  }
};

TEST_F(GlassE2E, TheDemoTextureHoldsTheCoverItsShadowsAndTheThreeSlabsAndNothingElse) {
  startVrsim();
  auto v = demo();
  Image img = settled("main");
  ASSERT_EQ(img.w, 1440);
  ASSERT_EQ(img.h, 1632);
  const int backdropH = 810;

  // The cover: the whole backdrop with corners of 48 Steam px (36 px at scale 0.75), opaque inside
  // them and transparent beyond them ("window" casts no contact shadow of its own).
  EXPECT_EQ(img.at(2, 2)[3], 0);
  EXPECT_EQ(img.at(1437, 807)[3], 0);
  int holes = 0;
  for (int y = 40; y < backdropH - 40; y += 7)
    for (int x = 40; x < 1400; x += 7) holes += img.at(x, y)[3] != 255;
  EXPECT_EQ(holes, 0);
  EXPECT_EQ(img.at(36, 0)[3], 255);
  EXPECT_EQ(img.at(0, 400)[3], 255);

  // Three cells in the atlas rows where the status file says; every other atlas pixel is empty.
  auto list = cells("main", img.w, img.h);
  ASSERT_EQ(list.size(), 3u);
  int stray = 0;
  for (int y = backdropH; y < img.h; y++)
    for (int x = 0; x < img.w; x++) {
      bool inCell = false;
      for (const auto& c : list) inCell = inCell || c.second.holds(x, y);
      if (!inCell) stray += img.at(x, y)[3] != 0 || img.at(x, y)[0] != 0;
    }
  EXPECT_EQ(stray, 0);
  for (const auto& [id, c] : list) {
    EXPECT_GE(c.y0, backdropH + 2) << id;
    // The slab fills its cell: covered across the middle row from edge to edge (the pill's ends
    // reach the edge pixels' centres to within a hundredth of a pixel), rounded corners.
    const int midY = (c.y0 + c.y1) / 2;
    EXPECT_GE(img.at(c.x0, midY)[3], 250) << id;
    EXPECT_GE(img.at(c.x1 - 1, midY)[3], 250) << id;
    EXPECT_EQ(img.at(c.x0 - 1, midY)[3], 0) << id;
    EXPECT_EQ(img.at(c.x1, midY)[3], 0) << id;
    EXPECT_EQ(img.at((c.x0 + c.x1) / 2, (c.y0 + c.y1) / 2)[3], 255) << id;
    EXPECT_EQ(img.at(c.x0, c.y0)[3], 0) << id;
  }
  v->signal(SIGTERM);
  EXPECT_EQ(exitCode(*v), 0);
}

// The shade a slab of the demo casts on the cover at Steam point (x, y): "liquid" at 72 px across
// (cast strength 0.22 x (1 + 0.6 (log2(72 / 44) / 4 - 0.25))), lifted 0.015 x 0.369 m, its box the
// cell over the scale: 260 x 72 px at (120, 840) with radius 36.
float playShade(float x, float y) {
  const float F = 0.0005104167f, z = 0.015f * 0.369f;
  const float down = 0.3f * z / F, soft = (0.4f * z + 0.003f) / F;
  const float alpha = 0.22f * (1 + 0.6f * (std::log2(72.f / 44) / 4 - 0.25f));
  auto box = [](float px, float py) {  // rounded-box distance to the slab's box centred at (250, 876)
    const float qx = std::fabs(px - 250) - 130 + 36, qy = std::fabs(py - 876) - 36 + 36;
    return std::hypot(std::max(qx, 0.f), std::max(qy, 0.f)) + std::min(std::max(qx, qy), 0.f) - 36;
  };
  auto smooth = [](float e0, float e1, float v) {
    const float t = std::clamp((v - e0) / (e1 - e0), 0.f, 1.f);
    return t * t * (3 - 2 * t);
  };
  const float s = 1 - smooth(-0.4f * soft, soft, box(x, y - down));
  return alpha * s * s * smooth(-1, 1.5f, box(x, y));
}

TEST_F(GlassE2E, ASlabsShadowDarkensTheCoverBelowItAsComputed) {
  startVrsim();
  // The demo without its slabs: the same cover, no casters.
  writeText(dir + "/spec.json",
            "{\"seq\": 1, \"dial\": 0.5, \"surfaces\": [{\"name\": \"main\", \"overlayKey\": "
            "\"valve.steam.gamepadui.main\", \"texW\": 1920, \"texH\": 1080, \"radius\": 48, "
            "\"material\": \"window\", \"visible\": true}]}\n");
  Image images[2];
  for (int run = 0; run < 2; run++) {
    auto v = run == 0 ? demo() : startVitrd(vitrdArgs(prefix(), {"--test-backdrop", "room"}));
    ASSERT_GE(v->waitEvent("overlay", "first_texture", {{"key", key("main")}}, 60000), 0) << v->transcript();
    images[run] = settled("main");
    v->signal(SIGTERM);
    ASSERT_EQ(exitCode(*v), 0);
  }
  // The interior comes from the quarter-resolution pass: the shade there is the bilinear mix of
  // its values at the four nearest low texels (0.1875 texels per Steam px).
  auto expected = [](float x, float y) {
    const float tx = x * 0.1875f - 0.5f, ty = y * 0.1875f - 0.5f;
    const float ix = std::floor(tx), iy = std::floor(ty), fx = tx - ix, fy = ty - iy;
    auto at = [](float i, float j) { return 1 - playShade((i + 0.5f) / 0.1875f, (j + 0.5f) / 0.1875f); };
    return (at(ix, iy) * (1 - fx) + at(ix + 1, iy) * fx) * (1 - fy) +
           (at(ix, iy + 1) * (1 - fx) + at(ix + 1, iy + 1) * fx) * fy;
  };
  // Each channel of the shadowed pixel is the unshadowed one's linear value times 1 - shade,
  // encoded again; both pixels are rounded to 8 bits, so one step either way is allowed.
  auto encode = [](float l) {
    l = std::clamp(l, 0.f, 1.f);
    return 255 * (l <= 0.0031308f ? 12.92f * l : 1.055f * std::pow(l, 1 / 2.4f) - 0.055f);
  };
  int shaded = 0;
  for (int px = 160; px < 300; px += 9)
    for (int py = 676; py < 700; py++) {
      const float x = (px + 0.5f) / 0.75f, y = (py + 0.5f) / 0.75f, keep = expected(x, y);
      for (int c = 0; c < 3; c++) {
        const float want = encode(linear(images[1].at(px, py)[c]) * keep);
        EXPECT_NEAR(images[0].at(px, py)[c], want, 1.01f) << "pixel " << px << "," << py << " channel " << c;
      }
      shaded += keep < 0.9f;
    }
  EXPECT_GE(shaded, 16);  // the shadow's core was among them
}

TEST_F(GlassE2E, APinnedPhaseOfZeroLeavesEveryPixelZero) {
  startVrsim();
  auto v = demo({"--phase", "0", "--scale", "0.25"});
  Image img = capture("main");
  size_t nonzero = 0;
  for (uint8_t b : img.px) nonzero += b != 0;
  EXPECT_EQ(nonzero, 0u);
  v->signal(SIGTERM);
  EXPECT_EQ(exitCode(*v), 0);
}

TEST_F(GlassE2E, StereoWithACropDrawsEachEyesColumnsSideBySideAndNothingOutside) {
  startVrsim();
  writeText(dir + "/spec.json",
            "{\"seq\": 1, \"stereo\": true, \"surfaces\": [{\"name\": \"main\", "
            "\"overlayKey\": \"valve.steam.gamepadui.main\", \"texW\": 1000, \"texH\": 40, \"material\": "
            "\"window\", "
            "\"visible\": true, \"stereo\": true, \"crop\": [0.25, 0.75]}]}\n");
  ctlOk({"dashboard", "on"});
  auto v = startVitrd(vitrdArgs(prefix(), {"--scale", "1", "--test-backdrop", "room"}));
  ASSERT_GE(v->waitEvent("overlay", "first_texture", {{"key", key("main")}}, 60000), 0) << v->transcript();
  Image img = capture("main");
  ASSERT_EQ(img.w, 2000);
  int wrong = 0;
  for (int y = 0; y < img.h; y++)
    for (int x = 0; x < img.w; x++) {
      const bool drawn = y < 40 && x >= 250 && x < 1250;
      if ((img.at(x, y)[3] == 255) != drawn && wrong++ < 5)
        ADD_FAILURE() << "pixel " << x << "," << y << " alpha " << int(img.at(x, y)[3]);
    }
  EXPECT_EQ(wrong, 0);
  // The two copies show the same columns from two eyes: alike, not identical.
  int alike = 0, same = 0;
  for (int x = 250; x < 750; x++) {
    const uint8_t *a = img.at(x, 20), *b = img.at(x + 500, 20);
    alike += std::abs(a[1] - b[1]) <= 12;
    same += std::equal(a, a + 4, b);
  }
  EXPECT_GT(alike, 450);
  EXPECT_LT(same, 500);
  v->signal(SIGTERM);
  EXPECT_EQ(exitCode(*v), 0);
}

// Plates over a cover and beside a slab: a "dim" plate with an opaque fill is that fill wherever
// its feather (8 px) has ended, and a glass plate draws its own piece beyond the cover.
TEST_F(GlassE2E, PlatesOverTheCoverDrawWhereTheSpecPutsThem) {
  startVrsim();
  writeText(
      dir + "/spec.json",
      "{\"seq\": 1, \"surfaces\": [{\"name\": \"main\", \"overlayKey\": \"valve.steam.gamepadui.main\", "
      "\"texW\": 400, \"texH\": 200, \"material\": \"window\", \"visible\": true, "
      "\"shapes\": [{\"x\": 0, \"y\": 0, \"w\": 200, \"h\": 200, \"r\": 16}], "
      "\"plates\": [{\"id\": \"dim\", \"material\": \"dim\", \"x\": 40, \"y\": 40, \"w\": 100, \"h\": 60, "
      "\"r\": 8, \"fill\": \"#ff8000\"}, {\"id\": \"glass\", \"material\": \"panel\", \"x\": 250, \"y\": 50, "
      "\"w\": 100, \"h\": 80, \"r\": 12}], "
      "\"slabs\": [{\"id\": \"pop\", \"w\": 40, \"h\": 30, \"r\": 8, \"x\": 150, \"y\": 60, \"dz\": "
      "0.01}]}]}\n");
  ctlOk({"dashboard", "on"});
  auto v = startVitrd(vitrdArgs(prefix(), {"--scale", "1", "--test-backdrop", "room"}));
  ASSERT_GE(v->waitEvent("overlay", "first_texture", {{"key", key("main")}}, 60000), 0) << v->transcript();
  Image img = settled("main");
  ASSERT_EQ(img.w, 400);
  int wrong = 0, glass = 0, outside = 0;
  for (int y = 0; y < 200; y++)
    for (int x = 0; x < 400; x++) {
      const uint8_t* p = img.at(x, y);
      if (x >= 48 && x < 132 && y >= 48 && y < 92) {
        const uint8_t fill[4] = {255, 128, 0, 255};
        if (!std::equal(p, p + 4, fill) && wrong++ < 5)
          ADD_FAILURE() << "dim plate pixel " << x << "," << y << ": " << int(p[0]) << " " << int(p[1]) << " "
                        << int(p[2]) << " " << int(p[3]);
      } else if (x >= 262 && x < 338 && y >= 62 && y < 118) {  // inside its corners
        glass += p[3] == 255;
      } else if (x >= 200 && (y < 40 || y >= 150)) {
        outside += p[3] != 0;
      }
    }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(glass, 76 * 56) << "the glass plate beyond the cover";
  EXPECT_EQ(outside, 0) << "drawn beyond the cover and the plates";
  v->signal(SIGTERM);
  EXPECT_EQ(exitCode(*v), 0);
}

}  // namespace
