// The room update over the camera's footprint against today's whole-map path, on llvmpipe: the
// footprint's integration (with its copy back into the other map) leaves both maps byte for byte
// as the whole-map pass does, for poses ahead, across the seam and over the poles; the fill around
// the footprint equals the whole fill there, keeps the previous fill elsewhere (within a stated
// bound of the whole fill in a mostly known room), and is the whole fill again at every
// kWholeFillEvery-th update.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "room_gl.h"

using namespace tzo;
using namespace tzo::vitrd;

namespace {

constexpr int W = 1024;
constexpr int H = 512;
constexpr float kPi = 3.14159265f;
const v3 kCentre{0, 1.6f, 0};

// The feed eye a little off the map centre, as the head's offset leaves it.
Pose aimed(float yaw, float pitch, float roll) {
  return aimedPose(yaw, pitch, roll, kCentre + v3{0.032f, 0.01f, -0.02f});
}

// A feed frame of gradients and a checker, different per `seed`, so that blends and mips show.
std::vector<uint8_t> feedFrame(int seed) {
  const int fw = 320, fh = 240;
  std::vector<uint8_t> f(size_t(fw) * fh * 4);
  for (int y = 0; y < fh; ++y)
    for (int x = 0; x < fw; ++x) {
      uint8_t* p = &f[(size_t(y) * fw + x) * 4];
      p[0] = uint8_t((x * 255 / fw + seed * 40) & 255);
      p[1] = uint8_t((y * 255 / fh + seed * 90) & 255);
      p[2] = uint8_t(((x / 8 + y / 8) % 2) * 160 + seed * 13);
      p[3] = 255;
    }
  return f;
}

struct Shot {
  const char* name;
  float yaw, pitch, roll;
};
const Shot kShots[] = {
    {"ahead", 0.1f, 0.05f, 0},          {"across the seam", kPi, 0.1f, 0.2f},
    {"left of the seam", 2.7f, -0.3f, 0}, {"right of the seam", -2.8f, 0.2f, -0.3f},
    {"up over the pole", 0.5f, 1.45f, 0.6f}, {"down over the pole", -1.5f, -1.35f, 0},
    {"rolled, level", 1.2f, 0, 1.1f},
};

// Masks the camera sees in some shots, so the skipped texels show too.
std::vector<MaskQuad> someMasks() {
  return {{kCentre + v3{-0.5f, 0.3f, -1.4f}, {1, 0, 0}, {0, -1, 0}, -0.05f, 0.6f, -0.05f, 0.4f}};
}

// Today's path (wholePass) makes every feed mip and draws the whole map; the daemon's makes the
// mips the pass reads and draws the footprint.
void integrateShot(Room& room, const Shot& s, int seed, bool wholePass) {
  std::vector<uint8_t> f = feedFrame(seed);
  room.setFeed(f.data(), 320, 240, wholePass ? 0 : feedLevelsRead(feedLod(FeedCalib{}.su, 320, W)));
  if (wholePass) room.mapsMatch = false;
  room.ema = 0.45f;
  ASSERT_TRUE(room.integrate(aimed(s.yaw, s.pitch, s.roll), FeedCalib{}, someMasks()));
}

Room& centredRoom(Room& room) {
  freshRoom(room);
  room.centre = kCentre;
  room.centreSet = true;
  return room;
}

int firstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  auto m = std::mismatch(a.begin(), a.end(), b.begin());
  return m.first == a.end() ? -1 : int((m.first - a.begin()) / 4);
}

TEST(RoomPartial, FootprintIntegrationLeavesBothMapsAsTheWholePass) {
  Room whole, part;
  centredRoom(whole);
  centredRoom(part);
  int seed = 0;
  for (const Shot& s : kShots) {
    SCOPED_TRACE(s.name);
    integrateShot(whole, s, seed, true);
    integrateShot(part, s, seed, false);
    ++seed;
    std::vector<uint8_t> want = currentMapBytes(whole);
    int at = firstDifference(want, currentMapBytes(part));
    ASSERT_EQ(at, -1) << "current map differs first at texel " << at % W << "," << at / W;
    // The other map holds the same, so the next footprint need not redraw the rest.
    at = firstDifference(want, readTargetBytes(part.other()));
    ASSERT_EQ(at, -1) << "other map differs first at texel " << at % W << "," << at / W;
  }
  // A map rewritten from outside is drawn whole by the next integration.
  std::vector<uint8_t> grey = uniformMap(W, H, 90, 100, 110, 200);
  uploadMap(whole, grey);
  uploadMap(part, grey);
  integrateShot(whole, kShots[0], 9, true);
  integrateShot(part, kShots[0], 9, false);
  EXPECT_EQ(firstDifference(currentMapBytes(whole), currentMapBytes(part)), -1);
  EXPECT_EQ(firstDifference(currentMapBytes(whole), readTargetBytes(part.other())), -1);
  whole.release();
  part.release();
}

// The filled map and all its mip levels, as stored.
std::vector<std::vector<uint8_t>> filledLevels(const Room& room) {
  std::vector<std::vector<uint8_t>> out;
  for (int l = 0; l < room.filled.levels; ++l) out.push_back(readTargetBytes(room.filled, l));
  return out;
}

bool inside(const std::vector<MapRect>& rects, int x0, int y0, int x1, int y1) {
  for (const MapRect& r : rects)
    if (x0 >= r.x && x1 <= r.x + r.w && y0 >= r.y && y1 <= r.y + r.h) return true;
  return false;
}

// The texels of every level whose level 0 texels all lie in `rects` must be equal (mip levels
// within a stored step); elsewhere the largest difference of a stored byte.
struct Comparison {
  int insideMismatches = 0;
  int outsideMax = 0;
};
Comparison compare(const std::vector<std::vector<uint8_t>>& a, const std::vector<std::vector<uint8_t>>& b,
                   const std::vector<MapRect>& rects) {
  Comparison c;
  for (size_t l = 0; l < a.size(); ++l) {
    int w = std::max(1, W >> l), h = std::max(1, H >> l);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        bool in = inside(rects, x << l, y << l, (x + 1) << l, (y + 1) << l);
        for (int k = 0; k < 4; ++k) {
          size_t i = (size_t(y) * w + x) * 4 + k;
          int d = std::abs(int(a[l][i]) - int(b[l][i]));
          // The partial mip chain's blits round their coordinates unlike glGenerateMipmap.
          if (in) c.insideMismatches += d > (l == 0 ? 0 : 1);
          else c.outsideMax = std::max(c.outsideMax, d);
        }
      }
  }
  return c;
}

// One more shot per case into a room filled whole: the fill around its footprint against the
// whole fill of the same map. Inside the footprint they agree to the byte (the mips to a step);
// outside, the filled map keeps the previous fill (it lags by one update, corrupted nowhere), which
// in a mostly known room is within kMostlyKnownBound stored sRGB steps of the whole fill at every
// mip level. A sparse room
// lags much more (a shot into a room a quarter known moves the far fill by up to about 110 steps),
// which is why the glass is only ever shown a whole fill.
void checkFillAround(Room& room, bool mostlyKnown) {
  constexpr int kMostlyKnownBound = 3;
  int seed = 20;
  for (const Shot& s : kShots) {
    SCOPED_TRACE(s.name);
    std::vector<uint8_t> before = readTargetBytes(room.filled, 0);
    integrateShot(room, s, seed++, false);
    room.partialFills = 0;
    room.fillAround(room.footprint);
    std::vector<std::vector<uint8_t>> partial = filledLevels(room);
    float knownPartial = 0, lumPartial = 0;
    room.stats(knownPartial, lumPartial);
    room.fill();
    std::vector<std::vector<uint8_t>> whole = filledLevels(room);
    Comparison c = compare(partial, whole, room.footprint);
    EXPECT_EQ(c.insideMismatches, 0);
    if (mostlyKnown) {
      EXPECT_LE(c.outsideMax, kMostlyKnownBound);
    }
    int changedOutside = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        if (inside(room.footprint, x, y, x + 1, y + 1)) continue;
        size_t i = (size_t(y) * W + x) * 4;
        changedOutside += !std::equal(&before[i], &before[i] + 4, &partial[0][i]);
      }
    EXPECT_EQ(changedOutside, 0);
    // The statistics come from the push pyramid, which the partial fill keeps exact.
    float known = 0, lum = 0;
    room.stats(known, lum);
    EXPECT_EQ(knownPartial, known);
    EXPECT_EQ(lumPartial, lum);
  }
}

TEST(RoomPartial, FillAroundTheFootprintIsTheWholeFillThereAndLagsElsewhere) {
  Room room;
  centredRoom(room);
  // A sparse room: three shots, filled whole.
  int seed = 0;
  for (int i : {0, 2, 5}) {
    integrateShot(room, kShots[i], seed++, false);
    room.fill();
  }
  float known = 0, lum = 0;
  room.stats(known, lum);
  ASSERT_GT(known, 0.1f);
  ASSERT_LT(known, 0.5f);
  checkFillAround(room, false);

  // A mostly known room: the test room with a window-sized hole ahead.
  room.drawTestRoom(roomGpu().programs.progTestroom, 0, true,
                    {{kCentre + v3{-0.49f, 0.28f, -1.43f}, {1, 0, 0}, {0, -1, 0}, -0.21f, 1.19f, -0.14f, 0.81f}});
  room.stats(known, lum);
  ASSERT_GT(known, 0.9f);
  checkFillAround(room, true);
  room.release();
}

// Partial fills in a row leave the far texels further behind; the kWholeFillEvery-th update fills
// whole, after which the filled map is exactly a whole fill's.
TEST(RoomPartial, EveryFewUpdatesTheFillIsWholeAgain) {
  Room room, whole;
  centredRoom(room);
  centredRoom(whole);
  for (int i = 0; i < kWholeFillEvery; ++i) {
    const Shot& s = kShots[size_t(i) % std::size(kShots)];
    integrateShot(room, s, i, false);
    room.fillAround(room.footprint);
    integrateShot(whole, s, i, false);
    whole.fill();
    bool last = i == kWholeFillEvery - 1;
    EXPECT_EQ(room.partialFills, last ? 0 : i + 1);
    if (last) {
      for (int l = 0; l < room.filled.levels; ++l)
        EXPECT_EQ(firstDifference(readTargetBytes(room.filled, l), readTargetBytes(whole.filled, l)), -1)
            << "level " << l;
    }
  }
  room.release();
  whole.release();
}

}  // namespace
