// The unknown-room fill on llvmpipe against the CPU evaluation of its rules, on small hand-made
// maps, with the half-float pyramid and with its RGBA8 fallback.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>

#include "room_gl.h"

using namespace tzo;

namespace {

constexpr int W = 1024;
constexpr int H = 512;

v3 rgbOf(const Rgba& c) { return {c.r, c.g, c.b}; }
v3 decoded(uint8_t r, uint8_t g, uint8_t b) {
  return {srgbToLinear(r / 255.0f), srgbToLinear(g / 255.0f), srgbToLinear(b / 255.0f)};
}
v3 mix(v3 a, v3 b, float t) { return a + (b - a) * t; }

// Largest channel difference.
float diff(v3 a, v3 b) {
  return std::max({std::fabs(a.x - b.x), std::fabs(a.y - b.y), std::fabs(a.z - b.z)});
}

struct Format {
  const char* name;
  bool halfFloat;
  float tol;  // what the pyramid's storage allows for a straight colour
};

class RoomFill : public ::testing::TestWithParam<Format> {
 protected:
  void SetUp() override {
    room = &freshRoom(GetParam().halfFloat);
    unsigned want = GetParam().halfFloat && testGfx().halfFloatTargets ? GL_RGBA16F : GL_RGBA8;
    ASSERT_EQ(room->pyramidFormat(), want);
    ASSERT_EQ(room->sectors.internalFormat, want);
    ASSERT_EQ(room->rows.internalFormat, want);
  }
  void fillWith(const std::vector<uint8_t>& map) {
    uploadMap(*room, map);
    room->fill();
  }
  Room* room = nullptr;
};

TEST_P(RoomFill, NothingKnownIsTheEmptyGreyWithAlphaZero) {
  fillWith(uniformMap(W, H, 0, 0, 0, 0));
  std::vector<uint8_t> bytes = readTargetBytes(room->filled);
  Image filled = decodeMap(bytes, W, H);
  float worst = 0;
  int nonZeroAlpha = 0;
  for (size_t i = 0; i < filled.px.size(); ++i) {
    worst = std::max(worst, diff(rgbOf(filled.px[i]), {0.06f, 0.06f, 0.0648f}));
    nonZeroAlpha += bytes[i * 4 + 3] != 0;
  }
  EXPECT_LT(worst, 0.003f);
  EXPECT_EQ(nonZeroAlpha, 0);
  float known = -1, luminance = -1;
  room->stats(known, luminance);
  EXPECT_EQ(known, 0.0f);
  EXPECT_EQ(luminance, 0.0f);
}

TEST_P(RoomFill, FullyKnownTexelsKeepTheirColourWithAlphaOne) {
  std::vector<uint8_t> map(static_cast<size_t>(W) * H * 4);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) setTexel(map, W, x, y, x & 255, y & 255, (x ^ y) & 255, 255);
  fillWith(map);
  std::vector<uint8_t> filled = readTargetBytes(room->filled);
  int off = 0;
  for (size_t i = 0; i < map.size(); ++i) off += std::abs(int(filled[i]) - int(map[i])) > 1;
  EXPECT_EQ(off, 0);
}

TEST_P(RoomFill, EveryMipLevelIsRebuiltAfterAFill) {
  fillWith(uniformMap(W, H, 90, 140, 200, 255));
  ASSERT_EQ(room->filled.levels, 11);
  for (int level = 0; level < room->filled.levels; ++level) {
    std::vector<uint8_t> px = readTargetBytes(room->filled, level);
    int off = 0;
    for (size_t i = 0; i < px.size(); i += 4)
      off += std::abs(px[i] - 90) > 1 || std::abs(px[i + 1] - 140) > 1 || std::abs(px[i + 2] - 200) > 1;
    EXPECT_EQ(off, 0) << "level " << level;
  }
}

// One known sector (32 map columns) in a band of rows: its colour fills every sector of those rows,
// whichever sector it is, including across the seam between sectors 31 and 0.
TEST_P(RoomFill, OneKnownSectorLendsItsColourAlongItsWholeRow) {
  for (int sector : {0, 31, 13}) {
    std::vector<uint8_t> map = uniformMap(W, H, 0, 0, 0, 0);
    for (int y = 200; y < 232; ++y)
      for (int x = 32 * sector; x < 32 * sector + 32; ++x) setTexel(map, W, x, y, 200, 120, 40, 255);
    fillWith(map);
    Image rows = readTargetImage(room->rows);
    v3 c = decoded(200, 120, 40);
    for (int y = 0; y < rows.h; ++y)
      for (int x = 0; x < rows.w; ++x) {
        const Rgba& r = rows.at(x, y);
        if (y >= 100 && y < 116) {
          EXPECT_EQ(r.a, 1.0f) << "sector " << x << " row " << y << " from " << sector;
          EXPECT_LT(diff(rgbOf(r), c), GetParam().tol)
              << "sector " << x << " row " << y << " from " << sector;
        } else {
          EXPECT_EQ(r.a, 0.0f) << "sector " << x << " row " << y;
        }
      }
    // Far across the row the filled map leans toward the row's colour, not the empty grey.
    Image filled = readDecoded(room->filled);
    int opposite = (32 * sector + 512 + 16) % W;
    float redness = filled.at(opposite, 216).r - filled.at(opposite, 216).b;
    EXPECT_GT(redness, 0.3f) << "from sector " << sector;
  }
}

// Sector 5 of a row is known at exactly 0.35 (colour A), sector 8 fully (colour B): sector 5 is
// not taken as known for itself, yet lends A to its neighbours. In another row sector 5 is known
// at exactly 0.15, which is too little to lend.
TEST_P(RoomFill, SharesAtTheThresholdsAreNotAboveThem) {
  std::vector<uint8_t> map = uniformMap(W, H, 0, 0, 0, 0);
  auto partSector = [&](int y0, int full, uint8_t partAlpha) {
    // `full` known texels, then one at partAlpha, in the 32 x 2 texels of sector 5.
    int n = 0;
    for (int x = 160; x < 192; x += 2)
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx, ++n) {
          if (n < full)
            setTexel(map, W, x + dx, y0 + dy, 40, 200, 90, 255);
          else if (n == full)
            setTexel(map, W, x + dx, y0 + dy, 40, 200, 90, partAlpha);
        }
    for (int x = 256; x < 288; ++x)
      for (int dy = 0; dy < 2; ++dy) setTexel(map, W, x, y0 + dy, 210, 60, 180, 255);
  };
  partSector(300, 22, 102);  // (22 + 0.4) / 64 = 0.35
  partSector(340, 9, 153);   // (9 + 0.6) / 64 = 0.15
  fillWith(map);
  Image rows = readTargetImage(room->rows);
  Image sectors = readTargetImage(room->sectors);
  float tol = GetParam().tol;
  EXPECT_NEAR(sectors.at(5, 150).a, 0.35f, 2e-3f);
  EXPECT_NEAR(sectors.at(5, 170).a, 0.15f, 2e-3f);
  v3 a = decoded(40, 200, 90), b = decoded(210, 60, 180);

  // At 0.35: its own colour (all its neighbour weight goes to itself), and A lent to 6 and 7.
  EXPECT_LT(diff(rgbOf(rows.at(5, 150)), a), tol);
  EXPECT_LT(diff(rgbOf(rows.at(6, 150)), mix(a, b, 1 / 3.0f)), tol);
  EXPECT_LT(diff(rgbOf(rows.at(7, 150)), mix(a, b, 2 / 3.0f)), tol);
  EXPECT_LT(diff(rgbOf(rows.at(4, 150)), a), tol);

  // At 0.15: sector 6 sees only B; sector 5 keeps its share of A over B.
  EXPECT_LT(diff(rgbOf(rows.at(6, 170)), b), tol);
  EXPECT_LT(diff(rgbOf(rows.at(5, 170)), mix(b, a, 0.15f / 0.35f)), tol);
  EXPECT_LT(diff(rgbOf(rows.at(4, 170)), b), tol);
}

TEST_P(RoomFill, StatsOfAHalfKnownMap) {
  std::vector<uint8_t> map = uniformMap(W, H, 0, 0, 0, 0);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W / 2; ++x) setTexel(map, W, x, y, 180, 150, 60, 255);
  fillWith(map);
  float known = 0, luminance = 0;
  room->stats(known, luminance);
  v3 c = decoded(180, 150, 60);
  float knownTol = GetParam().halfFloat ? 1e-3f : 1.01f / 255;  // RGBA8 holds 0.5 as 128 / 255
  EXPECT_NEAR(known, 0.5f, knownTol);
  EXPECT_NEAR(luminance, std::pow(0.2126f * c.x + 0.7152f * c.y + 0.0722f * c.z, 1 / 2.2f), 4e-3f);

  fillWith(uniformMap(W, H, 255, 255, 255, 128));
  room->stats(known, luminance);
  EXPECT_NEAR(known, 128 / 255.0f, 1e-3f);
  EXPECT_NEAR(luminance, 1.0f, 4e-3f);
}

INSTANTIATE_TEST_SUITE_P(Pyramid, RoomFill,
                         ::testing::Values(Format{"HalfFloat", true, 4e-3f}, Format{"Rgba8", false, 0.03f}),
                         [](const ::testing::TestParamInfo<Format>& i) { return std::string(i.param.name); });

// A map of blocks, some unknown, some fully and some partly known, with scattered known specks:
// every texel of the filled map and of the row fill matches the CPU evaluation.
TEST(RoomFillReference, FilledMapMatchesTheCpuEvaluation) {
  Room& room = freshRoom(true);
  ASSERT_EQ(room.pyramidFormat(), static_cast<unsigned>(GL_RGBA16F));
  std::mt19937 rng(7);
  std::vector<uint8_t> map = uniformMap(W, H, 0, 0, 0, 0);
  for (int by = 0; by < H; by += 32)
    for (int bx = 0; bx < W; bx += 64) {
      int kind = rng() % 10;
      uint8_t r = rng() % 256, g = rng() % 256, b = rng() % 256;
      uint8_t a = kind < 4 ? 0 : kind < 7 ? 255 : static_cast<uint8_t>(20 + rng() % 200);
      for (int y = by; y < by + 32; ++y)
        for (int x = bx; x < bx + 64; ++x) setTexel(map, W, x, y, r, g, b, a);
    }
  for (int i = 0; i < 300; ++i) setTexel(map, W, rng() % W, rng() % H, rng() % 256, rng() % 256, 255, 255);
  uploadMap(room, map);
  room.fill();

  FillReference ref = referenceFill(decodeMap(map, W, H), room.emptyGrey);
  Image rows = readTargetImage(room.rows);
  float worstRow = 0;
  for (size_t i = 0; i < rows.px.size(); ++i) {
    worstRow = std::max(worstRow, diff(rgbOf(rows.px[i]), rgbOf(ref.rows.px[i])));
    EXPECT_EQ(rows.px[i].a, ref.rows.px[i].a) << "row fill texel " << i;
  }
  EXPECT_LT(worstRow, 4e-3f);

  std::vector<uint8_t> bytes = readTargetBytes(room.filled);
  Image filled = decodeMap(bytes, W, H);
  float worst = 0;
  int alphaOff = 0;
  for (size_t i = 0; i < filled.px.size(); ++i) {
    worst = std::max(worst, diff(rgbOf(filled.px[i]), rgbOf(ref.filled.px[i])));
    alphaOff += bytes[i * 4 + 3] != map[i * 4 + 3];
  }
  EXPECT_LT(worst, 0.01f);
  EXPECT_EQ(alphaOff, 0);

  float known, luminance, refKnown, refLuminance;
  room.stats(known, luminance);
  referenceStats(ref, refKnown, refLuminance);
  EXPECT_NEAR(known, refKnown, 1e-3f);
  EXPECT_NEAR(luminance, refLuminance, 2e-3f);
}

TEST(RoomInit, PyramidSizesHalveToOneByOne) {
  std::vector<std::pair<int, int>> want = {{512, 256}, {256, 128}, {128, 64}, {64, 32}, {32, 16},
                                           {16, 8},    {8, 4},     {4, 2},    {2, 1},   {1, 1}};
  EXPECT_EQ(pyramidSizes(1024, 512), want);
  Room& room = freshRoom(true);
  ASSERT_EQ(room.push.size(), want.size());
  ASSERT_EQ(room.pull.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(room.push[i].width, want[i].first);
    EXPECT_EQ(room.push[i].height, want[i].second);
    EXPECT_EQ(room.pull[i].width, want[i].first);
    EXPECT_EQ(room.pull[i].height, want[i].second);
  }
  EXPECT_EQ(room.sectors.width, 32);
  EXPECT_EQ(room.sectors.height, 256);
  EXPECT_EQ(room.rows.width, 32);
  EXPECT_EQ(room.rows.height, 256);
  EXPECT_EQ(room.maps[0].internalFormat, static_cast<unsigned>(GL_SRGB8_ALPHA8));
  EXPECT_EQ(room.filled.internalFormat, static_cast<unsigned>(GL_SRGB8_ALPHA8));
}

// init leaves transparent maps and a valid filled map behind.
TEST(RoomInit, StartsEmptyAndFilled) {
  Room& room = freshRoom(true);
  for (const Target& m : room.maps) {
    std::vector<uint8_t> px = readTargetBytes(m);
    EXPECT_EQ(std::count(px.begin(), px.end(), 0), static_cast<long>(px.size()));
  }
  Image filled = readDecoded(room.filled);
  EXPECT_LT(diff(rgbOf(filled.at(700, 30)), {0.06f, 0.06f, 0.0648f}), 0.003f);
  EXPECT_FALSE(room.centreSet);
  EXPECT_EQ(room.updates, 0u);
}

}  // namespace
