// The dumps' pixel rules, paths, lines and files, without a GPU: straight alpha and its rounding,
// the first eye of a two-eye texture, the known mask's path and count, the phase and "dumped"
// lines, the view's slabs and margin, and PNG files that are written whole or not at all.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "dump/dump_image.h"
#include "dump/dump_lines.h"
#include "dump/png_file.h"
#include "dump/view.h"
#include "dump_files.h"
#include "state/vitrd.h"

using namespace tzo;
using namespace tzo::vitrd;

namespace {

TEST(StraightAlpha, UnpremultipliesWithRoundingAndLeavesEmptyAndOpaquePixels) {
  struct Case {
    std::array<uint8_t, 4> in, out;
  };
  const Case cases[] = {
      {{64, 64, 64, 128}, {128, 128, 128, 128}},  // (64 x 255 + 64) / 128 = 128
      {{0, 10, 255, 0}, {0, 10, 255, 0}},         // alpha 0: as it is
      {{12, 200, 255, 255}, {12, 200, 255, 255}}, {{1, 0, 1, 1}, {255, 0, 255, 1}},
      {{200, 100, 3, 100}, {255, 255, 8, 100}},  // clamped at 255; (3 x 255 + 50) / 100 = 8
      {{127, 0, 33, 254}, {128, 0, 33, 254}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> px(c.in.begin(), c.in.end());
    unpremultiply(px);
    EXPECT_EQ(std::vector<uint8_t>(c.out.begin(), c.out.end()), px) << int(c.in[0]) << "/" << int(c.in[3]);
  }
  // The view's copy goes back: (128 x 128 + 127) / 255 = 64.
  EXPECT_EQ(premultiplied({128, 255, 0, 128}), (std::vector<uint8_t>{64, 128, 0, 128}));
  EXPECT_EQ(premultiplied({9, 8, 7, 255}), (std::vector<uint8_t>{9, 8, 7, 255}));
}

TEST(FirstEye, CropColumnsAndCellHalvesGoBackToTheOneEyeLayout) {
  // A 2 x 8 by 6 texture: backdrop rows 0..2, one cell (1, 4, 2 x 2) drawn at 2..3 for the first eye
  // and 4..5 for the second. Every pixel holds its own x, y, and 1 + x / 8 (the half it lies in).
  const int W = 8, H = 6;
  std::vector<uint8_t> full(size_t(2 * W) * H * 4);
  for (int y = 0; y < H; y++)
    for (int x = 0; x < 2 * W; x++) {
      uint8_t* p = &full[(size_t(y) * 2 * W + size_t(x)) * 4];
      p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = uint8_t(1 + x / W), p[3] = 255;
    }
  std::vector<uint8_t> eye = firstEyeImage(full, W, H, 3, 2, 6, {{{2, 4, 2, 2}, 1}});
  ASSERT_EQ(eye.size(), size_t(W) * H * 4);
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      const uint8_t* p = &eye[(size_t(y) * W + size_t(x)) * 4];
      int fromX = -1;
      if (y < 3 && x >= 2 && x < 6) fromX = x;                 // the first eye's columns
      if (y >= 4 && x >= 1 && x < 3) fromX = 2 * 1 + (x - 1);  // the cell's first half
      if (fromX < 0) {
        EXPECT_EQ(p[3], 0) << x << "," << y << " should be empty";
      } else {
        EXPECT_EQ(p[0], fromX) << x << "," << y;
        EXPECT_EQ(p[1], y);
        EXPECT_EQ(p[2], 1) << x << "," << y << " comes from the second eye";
      }
    }
  // A cell whose doubled position runs off the texture is cut, not read beyond it.
  std::vector<uint8_t> edge = firstEyeImage(full, W, H, 3, 0, 8, {{{14, 4, 4, 2}, 7}});
  EXPECT_EQ(edge[(size_t(4) * W + 7) * 4 + 0], 14);
}

TEST(RoomDumpRules, KnownMaskPathAndSeenCount) {
  const std::pair<const char*, const char*> paths[] = {
      {"/tmp/x/room.png", "/tmp/x/room-known.png"},         {"/tmp/x/room", "/tmp/x/room-known.png"},
      {"/tmp/a.png.d/room", "/tmp/a.png.d/room-known.png"},  // stays in the directory it made
      {"/tmp/x/room.png.png", "/tmp/x/room.png-known.png"}, {"room.PNG", "room.PNG-known.png"},
  };
  for (const auto& [in, out] : paths) EXPECT_EQ(knownMaskPath(in), out) << in;
  EXPECT_EQ(countSeen({0, 127, 128, 255, 64}), 2u);
  EXPECT_EQ(alphaOf({1, 2, 3, 4, 5, 6, 7, 8}), (std::vector<uint8_t>{4, 8}));
  EXPECT_EQ(rgbOf({1, 2, 3, 4, 5, 6, 7, 8}), (std::vector<uint8_t>{1, 2, 3, 5, 6, 7}));
}

Surface phasedSurface() {
  Surface s;
  s.spec.name = "main";
  s.surfacePhase.on = true;
  s.surfacePhase.value = 0.25f;
  for (const char* id : {"a", "b"}) {
    SlabSlot slot;
    slot.spec.id = id;
    s.slabSlots.push_back(slot);
  }
  s.slabSlots[1].phase.on = true;
  s.slabSlots[1].phase.value = 0.7f;
  PlateSlot plate;
  plate.spec.id = "p";
  s.plateSlots.push_back(plate);
  return s;
}

TEST(PhaseLine, PinnedOrAnimatedValuesOfCoverSlabsAndPlates) {
  Surface s = phasedSurface();
  struct Case {
    float pin;
    const char* values;
  };
  const Case cases[] = {
      {0.5f, "main=0.500 a=0.500 b=0.500 plate:p=0.500"},
      {-1, "main=0.250 a=1.000 b=0.700 plate:p=1.000"},  // an animation that is off shows 1
      {1.5f, "main=1.000 a=1.000 b=1.000 plate:p=1.000"},
      {0, "main=0.000 a=0.000 b=0.000 plate:p=0.000"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(phaseLine(s, c.pin, 12.345678, 7),
              std::string("phase ") + c.values + " (t=12.3457, spec seq 7)")
        << c.pin;
}

TEST(DumpedLine, OffNormalAngleIsNeverNan) {
  const v3 centre{0, 1.1f, -1.43f};
  EXPECT_NEAR(offNormalDegrees({0, 0, 1}, centre, {0, 1.1f, 0}), 0, 1e-9);
  EXPECT_NEAR(offNormalDegrees({0, 0, 1}, centre, centre), 90, 1e-4);        // the head at the centre
  EXPECT_NEAR(offNormalDegrees({0, 0, 0}, centre, {0, 1.1f, 0}), 90, 1e-4);  // no normal
  EXPECT_NEAR(offNormalDegrees({0, 0, 1}, centre, {0, 1.1f, -3}), 180, 1e-3);
  EXPECT_NEAR(offNormalDegrees({0, 0, 1}, centre, centre + v3{0.5f, 0, 0.8660254f}), 30, 1e-3);
  // Normals whose float rounding puts the cosine above 1 for a head straight on the normal.
  int rounded = 0;
  for (int i = 1; i < 400; i++) {
    v3 n = normalize(v3{0.1f * float(i), 0.37f, 0.73f + 0.01f * float(i % 17)});
    double len = std::sqrt(double(n.x) * n.x + double(n.y) * n.y + double(n.z) * n.z);
    rounded += len > 1;
    double deg = offNormalDegrees(n, {0, 0, 0}, n * 2.0f);
    ASSERT_TRUE(std::isfinite(deg)) << i;
    EXPECT_LT(deg, 0.05) << i;
  }
  EXPECT_GT(rounded, 0) << "no normal exercised the clamp";

  Geometry g;
  g.valid = true;
  g.O = {-0.49f, 1.375f, -1.43f};
  g.U = {0.98f / 1920, 0, 0};
  g.V = {0, -0.98f / 1920, 0};
  g.N = {0, 0, 1};
  EXPECT_EQ(dumpedLine("/d/main.png", 1440, 810, "test", g, 1920, 1080, {0, 1.1f, 0}),
            "dumped /d/main.png (1440x810, geometry test: centre 0.00 1.10 -1.43, 0.98 x 0.55 m, head 1.43 m "
            "away at 0 deg off-normal)");
}

TEST(ViewLayout, MarginAndTheSixteenNearestSlabs) {
  const std::array<float, 3> margins[] = {
      {64, 36, 48}, {1920, 1080, 153.6f}, {4000, 10, 200}, {600, 700, 56}};
  for (const auto& m : margins) EXPECT_FLOAT_EQ(viewMargin(int(m[0]), int(m[1])), m[2]) << m[0];

  Surface s;
  s.spec.texW = 400;
  s.spec.texH = 200;
  s.surfaceScale = 0.5f;
  // 20 slabs, dz 20 down to 1 with every fourth at the same dz as its neighbour.
  for (int i = 0; i < 20; i++) {
    SlabSlot slot;
    slot.spec.id = std::string("s").append(std::to_string(i));
    slot.spec.dz = float(20 - i - (i % 4 == 1 ? 1 : 0));
    slot.spec.w = 40;
    slot.spec.h = 20;
    slot.x = 10 * i, slot.y = 300, slot.w = 20, slot.h = 10;
    s.slabSlots.push_back(slot);
  }
  std::vector<ViewSlab> slabs = viewSlabs(s, 0.5f);
  ASSERT_EQ(slabs.size(), kMaxViewSlabs);
  std::vector<float> dz;
  for (const ViewSlab& v : slabs) dz.push_back(v.dz * 2);
  std::vector<float> want;
  for (int i = 19; i >= 0; i--) want.push_back(float(20 - i - (i % 4 == 1 ? 1 : 0)));
  std::stable_sort(want.begin(), want.end());
  want.resize(kMaxViewSlabs);
  EXPECT_EQ(dz, want);
  // Equal depths keep the spec's order: s1 (dz 18) and s2 (dz 18) in that order.
  for (size_t i = 0; i + 1 < slabs.size(); i++)
    if (slabs[i].dz == slabs[i + 1].dz) {
      EXPECT_LT(slabs[i].cell[0], slabs[i + 1].cell[0]);
    }

  // One slab's values: unplaced, so centred on the surface; shown at its offset; its own box as the
  // hole; the default colour. A clip and a fill replace those.
  Surface one;
  one.spec.texW = 400;
  one.spec.texH = 200;
  one.surfaceScale = 0.5f;
  SlabSlot slot;
  slot.spec.w = 40, slot.spec.h = 20, slot.spec.ox = 3, slot.spec.oy = -2, slot.spec.r = 6,
  slot.spec.dz = 0.02f;
  slot.x = 100, slot.y = 300, slot.w = 20, slot.h = 10;
  one.slabSlots.push_back(slot);
  ViewSlab v = viewSlabs(one, 0.5f)[0];
  EXPECT_EQ(std::vector<float>(v.rect, v.rect + 4), (std::vector<float>{183, 88, 40, 20}));
  EXPECT_EQ(std::vector<float>(v.cell, v.cell + 4), (std::vector<float>{100, 300, 20, 10}));
  EXPECT_FLOAT_EQ(v.dz, 0.01f);
  EXPECT_EQ(std::vector<float>(v.hole, v.hole + 4), (std::vector<float>{180, 90, 220, 110}));
  EXPECT_EQ(std::vector<float>(v.info, v.info + 4), (std::vector<float>{3, -2, 6, 0}));
  EXPECT_EQ(std::vector<float>(v.col, v.col + 4), (std::vector<float>{0.78f, 0.80f, 0.84f, 1}));
  SlabSlot& sp = one.slabSlots[0];
  sp.spec.placed = true, sp.spec.x = 5, sp.spec.y = 6, sp.spec.material = "none";
  sp.spec.hole.hasClip = true;
  float clip[4] = {1, 2, 30, 40};
  std::copy(clip, clip + 4, sp.spec.hole.clip);
  sp.spec.fill = {true, 0.1f, 0.2f, 0.3f, 0.5f};
  v = viewSlabs(one, 0.5f)[0];
  EXPECT_EQ(std::vector<float>(v.rect, v.rect + 4), (std::vector<float>{8, 4, 40, 20}));
  EXPECT_EQ(std::vector<float>(v.hole, v.hole + 4), (std::vector<float>{1, 2, 30, 40}));
  EXPECT_EQ(v.info[3], 1);
  EXPECT_EQ(std::vector<float>(v.col, v.col + 4), (std::vector<float>{0.1f, 0.2f, 0.3f, 1}));
}

TEST(PngFile, WrittenWholeAndDecodable) {
  std::string dir = scratch("png");
  std::string path = dir + "/grey.png";
  std::vector<uint8_t> px = {10, 20, 30, 40, 50, 60};  // 2 x 1 RGB
  std::string error;
  ASSERT_TRUE(writePng(path, 2, 1, 3, px.data(), 6, error)) << error;
  int w = 0, h = 0, n = 0;
  unsigned char* back = stbi_load(path.c_str(), &w, &h, &n, 0);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(w, 2);
  EXPECT_EQ(h, 1);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(std::vector<uint8_t>(back, back + 6), px);
  stbi_image_free(back);
  EXPECT_EQ(entries(dir), (std::vector<std::string>{"grey.png"}));
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);  // the wearer's room is nobody else's to read

  // Links planted under the final name or a fixed temporary name are replaced, never written through.
  std::string victim = dir + "/victim";
  std::FILE* f = std::fopen(victim.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("keep", f);
  std::fclose(f);
  ASSERT_EQ(unlink(path.c_str()), 0);
  ASSERT_EQ(symlink(victim.c_str(), path.c_str()), 0);
  ASSERT_EQ(symlink(victim.c_str(), (path + ".tmp").c_str()), 0);
  ASSERT_TRUE(writePng(path, 2, 1, 3, px.data(), 6, error)) << error;
  EXPECT_EQ(std::filesystem::file_size(victim), 4u);
  EXPECT_FALSE(std::filesystem::is_symlink(path));
  EXPECT_EQ(entries(dir), (std::vector<std::string>{"grey.png", "grey.png.tmp", "victim"}));

  // No directory: the reason, and nothing left behind.
  std::string missing = dir + "/none/x.png";
  EXPECT_FALSE(writePng(missing, 2, 1, 3, px.data(), 6, error));
  EXPECT_EQ(error, "No such file or directory");
  EXPECT_FALSE(exists(dir + "/none"));
}

TEST(PngFile, DumpDirectoryIsMadeOrTheReasonGiven) {
  std::string dir = scratch("dirs");
  std::string error;
  EXPECT_TRUE(makeDumpDir(dir, error)) << error;
  EXPECT_TRUE(makeDumpDir(dir + "/a/b//c", error)) << error;
  struct stat st;
  ASSERT_EQ(stat((dir + "/a/b/c").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  std::FILE* f = std::fopen((dir + "/file").c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_FALSE(makeDumpDir(dir + "/file", error));
  EXPECT_EQ(error, "Not a directory");
  EXPECT_FALSE(makeDumpDir(dir + "/file/sub/deeper", error));
  EXPECT_EQ(error, "Not a directory");
}

// A file system that is full or read-only (a tmpfs mounted for the test in its own namespace).
class FullDisk : public ::testing::Test {
 protected:
  std::string dir;
  void mountTmpfs(unsigned long flags, const char* options) {
    dir = scratch("mnt");
    if (mount("tmpfs", dir.c_str(), "tmpfs", flags, options) != 0)
      GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  }
  void TearDown() override {
    if (!dir.empty()) umount(dir.c_str());
  }
};

TEST_F(FullDisk, ACutWriteLeavesThePreviousFileAndNoTemporary) {
  mountTmpfs(0, "size=16k");
  if (IsSkipped()) return;
  std::string path = dir + "/noise.png";
  std::vector<uint8_t> small(4 * 4 * 3, 7);
  std::string error;
  ASSERT_TRUE(writePng(path, 4, 4, 3, small.data(), 12, error)) << error;
  struct stat before;
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  // Noise does not compress: far more than the 16 KiB that the file system holds.
  std::vector<uint8_t> noise(256 * 256 * 3);
  uint32_t x = 12345;
  for (uint8_t& b : noise) b = uint8_t((x = x * 1103515245u + 12345u) >> 24);
  EXPECT_FALSE(writePng(path, 256, 256, 3, noise.data(), 256 * 3, error));
  EXPECT_EQ(error, "No space left on device");
  struct stat after;
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_size, before.st_size);
  EXPECT_EQ(entries(dir), (std::vector<std::string>{"noise.png"}));
}

TEST_F(FullDisk, ReadOnlyDirectory) {
  mountTmpfs(MS_RDONLY, nullptr);
  if (IsSkipped()) return;
  std::vector<uint8_t> px(3, 0);
  std::string error;
  EXPECT_FALSE(writePng(dir + "/x.png", 1, 1, 3, px.data(), 3, error));
  EXPECT_EQ(error, "Read-only file system");
  EXPECT_FALSE(makeDumpDir(dir + "/sub", error));
  EXPECT_EQ(error, "Read-only file system");
}

}  // namespace
