// The asset readers on bytes: the OBJ subset (what counts as a triangle, index checks, skipped
// lines) and the RGBA header (sizes in 64 bits, the texture limit), as tables of cases.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "model/mesh.h"
#include "model/rgba.h"

using namespace tzo::gizmod;

namespace {

// Three positions, texture coordinates and normals, enough for one triangle.
const std::string kData =
    "v 1 2 3\nv 4 5 6\nv 7 8 9\n"
    "vt 0.1 0.2\nvt 0.3 0.4\nvt 0.5 0.6\n"
    "vn 0 0 1\nvn 0 1 0\nvn 1 0 0\n";

// One row of the OBJ table. The count is in vertices, three per accepted triangle, and the test
// multiplies it by the floats per vertex.
struct ObjCase {
  const char* what;
  std::string text;
  int vertices;       // -1: the text is refused
  const char* error;  // part of the reason when refused
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's description as
// the parameter value, instead of a dump of its bytes.
void PrintTo(const ObjCase& c, std::ostream* os) { *os << c.what; }

class ObjCases : public ::testing::TestWithParam<ObjCase> {};

// A refused row must fail and name its reason; an accepted row is checked only for its vertex
// count, since the order of the floats has its own test below.
TEST_P(ObjCases, VerticesOrRefusal) {
  const ObjCase& c = GetParam();
  std::vector<float> v;
  std::string error;
  bool ok = parseObj(c.text, v, error);
  if (c.vertices < 0) {
    EXPECT_FALSE(ok);
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  } else {
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(v.size(), static_cast<size_t>(c.vertices) * kFloatsPerVertex);
  }
}

// Faces may refer only to data on earlier lines, and kData supplies three entries of each kind, so
// index 4 is the first one out of range. Skipped lines are often proved through that: a bad
// position leaves two, which makes index 3 fail, and a two-number normal is not counted as the
// fourth. The quad rows add a fourth position so that the quad's own indices are valid and only
// its corner count matters. 4294967297 is 2^32 + 1, which would wrap to the valid index 1 in 32
// bits.
INSTANTIATE_TEST_SUITE_P(
    Obj, ObjCases,
    ::testing::Values(
        ObjCase{"one triangle after its data", kData + "f 1/1/1 2/2/2 3/3/3\n", 3, ""},
        ObjCase{"only quads load no triangle", kData + "v 0 0 0\nf 1/1/1 2/2/2 3/3/3 4/1/1\n", -1,
                "no triangles"},
        ObjCase{"a quad among triangles is skipped",
                kData + "v 0 0 0\nf 1/1/1 2/2/2 3/3/3\nf 1/1/1 2/2/2 3/3/3 4/1/1\n", 3, ""},
        ObjCase{"texture index before any vt", "v 1 2 3\nv 4 5 6\nv 7 8 9\nvn 0 0 1\nf 1/1/1 2/1/1 3/1/1\n",
                -1, "line 5: face index out of range"},
        ObjCase{"position index 0", kData + "f 0/1/1 2/2/2 3/3/3\n", -1, "out of range"},
        ObjCase{"relative (negative) index", kData + "f -1/1/1 2/2/2 3/3/3\n", -1, "out of range"},
        ObjCase{"index past the data read so far", kData + "f 1/1/1 2/2/2 4/3/3\n", -1, "out of range"},
        ObjCase{"an index that overflows 32 bits is out of range, not 1",
                kData + "f 4294967297/1/1 2/2/2 3/3/3\n", -1, "out of range"},
        ObjCase{"a huge index is out of range", kData + "f 1/1/1 2/2/2 3/3/99999999999999999999999999\n", -1,
                "out of range"},
        ObjCase{"corners without a texture index are skipped", kData + "f 1//1 2//2 3//3\n", -1,
                "no triangles"},
        ObjCase{"positions only are skipped", kData + "f 1 2 3\n", -1, "no triangles"},
        ObjCase{"text after the third corner is skipped", kData + "f 1/1/1 2/2/2 3/3/3 # x\n", -1,
                "no triangles"},
        ObjCase{"corners run together are skipped", kData + "f 1/1/12/2/2 3/3/3\n", -1, "no triangles"},
        ObjCase{"blanks, tabs and CRLF around corners", kData + "f  1/1/1\t2/2/2   3/3/3 \r\n", 3, ""},
        ObjCase{"CRLF throughout",
                "v 1 2 3\r\nv 4 5 6\r\nv 7 8 9\r\nvt 0 0\r\nvn 0 0 1\r\nf 1/1/1 2/1/1 3/1/1\r\n", 3, ""},
        ObjCase{"a position that does not convert is skipped",
                "v 1 2 x\nv 4 5 6\nv 7 8 9\nvt 0 0\nvn 0 0 1\nf 1/1/1 2/1/1 3/1/1\n", -1, "out of range"},
        ObjCase{"a normal with two numbers is skipped", kData + "vn 1 2\nf 1/1/4 2/2/2 3/3/3\n", -1,
                "out of range"},
        ObjCase{"comments, objects, groups, smoothing and materials are ignored",
                "# c\no x\ng y\ns 1\nusemtl m\nmtllib m.mtl\nvp 1 2\n" + kData + "f 1/1/1 2/2/2 3/3/3\n", 3,
                ""},
        ObjCase{"one-byte lines and no final line feed", "\nf\n" + kData + "f 1/1/1 2/2/2 3/3/3", 3, ""},
        ObjCase{"several triangles in file order", kData + "f 1/1/1 2/2/2 3/3/3\nf 3/3/3 2/2/2 1/1/1\n", 6,
                ""},
        ObjCase{"an empty file", "", -1, "no triangles"}));

TEST(Obj, VertexLayoutIsPositionNormalTextureInFileOrder) {
  std::vector<float> v;
  std::string error;
  // Each corner mixes different indices, so swapping texture and normal would show. 3/1/2 means
  // position 3, texture 1 and normal 2, which gives 7 8 9, then 0 1 0, then 0.1 0.2.
  ASSERT_TRUE(parseObj(kData + "f 3/1/2 1/3/3 2/2/1\n", v, error)) << error;
  const std::vector<float> want = {7, 8, 9, 0, 1, 0, 0.1f, 0.2f,  //
                                   1, 2, 3, 1, 0, 0, 0.5f, 0.6f,  //
                                   4, 5, 6, 0, 0, 1, 0.3f, 0.4f};
  EXPECT_EQ(v, want);
}

TEST(Obj, RefusalLeavesTheOutputAlone) {
  std::vector<float> v = {42};
  std::string error;
  EXPECT_FALSE(parseObj(kData + "f 1/1/1 2/2/2 3/3/3\nf 9/1/1 2/2/2 3/3/3\n", v, error));
  EXPECT_EQ(v, std::vector<float>{42});
  EXPECT_EQ(error, "line 11: face index out of range");
}

// A header with the given magic and size and `pixelBytes` bytes after it.
std::vector<uint8_t> rgbaFile(uint32_t w, uint32_t h, size_t pixelBytes, const char* magic = "RGBA") {
  // The filler is non-zero so that the sum over the pixels of an accepted image cannot be 0.
  std::vector<uint8_t> d(12 + pixelBytes, 7);
  std::memcpy(d.data(), magic, 4);
  // Width and height are stored least significant byte first, at offsets 4 and 8, whatever the
  // byte order of the host: 0x8000 becomes 00 80 00 00.
  for (int b = 0; b < 4; b++) {
    d[4 + b] = static_cast<uint8_t>(w >> (8 * b));
    d[8 + b] = static_cast<uint8_t>(h >> (8 * b));
  }
  return d;
}

// One row of the header table. The error text is compared only when the row is refused, as a part
// of the full message.
struct RgbaCase {
  const char* what;
  std::vector<uint8_t> bytes;
  uint32_t maxSide;
  bool ok;
  const char* error;
};

void PrintTo(const RgbaCase& c, std::ostream* os) { *os << c.what; }

class RgbaCases : public ::testing::TestWithParam<RgbaCase> {};

TEST_P(RgbaCases, AcceptedOrRefused) {
  const RgbaCase& c = GetParam();
  RgbaView img;
  std::string error;
  // An exact-size copy, so reading past the end is caught under AddressSanitizer.
  std::unique_ptr<uint8_t[]> exact(new uint8_t[c.bytes.size()]);
  std::memcpy(exact.get(), c.bytes.data(), c.bytes.size());
  bool ok = parseRgba(exact.get(), c.bytes.size(), c.maxSide, img, error);
  EXPECT_EQ(ok, c.ok) << error;
  if (ok) {
    // The view points into the caller's buffer just after the 12-byte header; nothing is copied,
    // so the buffer must outlive the view.
    EXPECT_EQ(img.pixels, exact.get() + 12);
    // Every pixel byte lies inside the buffer.
    size_t sum = 0;
    for (size_t i = 0; i < static_cast<size_t>(img.width) * img.height * 4; i++) sum += img.pixels[i];
    EXPECT_GT(sum, 0u);
  } else {
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rgba, RgbaCases,
    ::testing::Values(
        RgbaCase{"exactly 12 + W x H x 4 bytes", rgbaFile(3, 2, 24), 4096, true, ""},
        RgbaCase{"one byte shorter", rgbaFile(3, 2, 23), 4096, false, "needs 36"},
        RgbaCase{"extra bytes are ignored", rgbaFile(3, 2, 100), 4096, true, ""},
        RgbaCase{"11 bytes", {'R', 'G', 'B', 'A', 1, 0, 0, 0, 1, 0, 0}, 4096, false, "not an RGBA file"},
        RgbaCase{"another magic", rgbaFile(1, 1, 4, "RGBX"), 4096, false, "not an RGBA file"},
        RgbaCase{"width 0", rgbaFile(0, 5, 0), 4096, false, "outside 1..4096"},
        RgbaCase{"height 0", rgbaFile(5, 0, 0), 4096, false, "outside 1..4096"},
        RgbaCase{"wider than the texture limit", rgbaFile(4097, 1, 4097 * 4), 4096, false,
                 "4097 x 1 outside"},
        RgbaCase{"taller than the texture limit", rgbaFile(1, 4097, 4097 * 4), 4096, false, "outside"},
        // 0x8000 x 0x8000 x 4 is 2^32: a 32-bit product wraps to 0 and a bare header would pass.
        RgbaCase{"W x H x 4 of 2^32 on a bare header", rgbaFile(0x8000, 0x8000, 0), 0x10000, false,
                 "needs 4294967308"},
        // 0x40000001 x 4 wraps to 4 in 32 bits: one pixel's bytes would pass for a billion.
        RgbaCase{"a billion pixels in 4 bytes", rgbaFile(0x40000001, 1, 4), 0xffffffffu, false,
                 "needs 4294967312"},
        RgbaCase{"the largest header", rgbaFile(0xffffffffu, 0xffffffffu, 16), 0xffffffffu, false, "needs"},
        // (2^32 - 2) x (2^31 + 1) x 4 + 12 wraps to 4 in 64 bits: a bare header would pass under no limit.
        RgbaCase{"W x H x 4 + 12 of 2^64 + 4 on a bare header", rgbaFile(0xfffffffeu, 0x80000001u, 0), 0xffffffffu,
                 false, "needs more than 2^64"}));

// The asset files as the daemon reads them: what is not a regular file is refused without blocking
// (a FIFO's open would wait for a writer) and without reading (a device of endless zeros), a mesh
// past its cap is refused by its size, and of a texture only what its header names is read.
struct AssetFile {
  const char* what;
  // Chooses the reader: readRgbaFile when true, readObjFile when false.
  bool texture;
  // Creates the entry at the given path and returns whether that worked; the test stops if it did
  // not.
  std::function<bool(const std::string& path)> make;
  const char* error;     // part of the reason; empty: accepted
  size_t bytes = 0;      // accepted texture: the bytes read
};

// The file is closed even after a short write, because fclose stands first in the condition. Its
// result counts too, since buffered bytes may fail to reach the file only at that point.
bool writeBytes(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

std::string asText(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

TEST(AssetFiles, WrongKindsAndSizesAreRefusedWithoutBlockingOrReadingThem) {
  // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
  // not a pointer to a literal.
  char tmpl[] = "/tmp/tzo-assets-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  auto fifo = [](const std::string& p) { return mkfifo(p.c_str(), 0644) == 0; };
  // A link to the device needs no privilege, unlike creating a device node. The expected message
  // names the character device, so the reader has to judge the link's target.
  auto zeros = [](const std::string& p) { return symlink("/dev/zero", p.c_str()) == 0; };
  auto directory = [](const std::string& p) { return mkdir(p.c_str(), 0755) == 0; };
  // The oversized mesh is made by truncate, which extends an empty file to 64 MiB plus one byte
  // without writing data. The large texture header asks for 16384 x 16384 x 4 + 12 = 1073741836
  // bytes from a file of 16. The last texture holds 4132 bytes, of which exactly 36 may be read.
  const AssetFile cases[] = {
      {"mesh: FIFO", false, fifo, "cannot read (is a FIFO, not a regular file)"},
      {"mesh: device of zeros", false, zeros, "cannot read (is a character device, not a regular file)"},
      {"mesh: directory", false, directory, "cannot read (is a directory, not a regular file)"},
      {"mesh: one byte past the cap", false,
       [](const std::string& p) { return writeBytes(p, "") && truncate(p.c_str(), off_t(kMeshCap) + 1) == 0; },
       "more than the 67108864 read"},
      {"mesh: one triangle", false, [](const std::string& p) { return writeBytes(p, kData + "f 1/1/1 2/2/2 3/3/3\n"); },
       ""},
      {"texture: FIFO", true, fifo, "is a FIFO, not a regular file"},
      {"texture: device of zeros", true, zeros, "is a character device, not a regular file"},
      // Read by what the file holds, not by what the header claims (1 GiB here).
      {"texture: a large header on a short file", true,
       [](const std::string& p) { return writeBytes(p, asText(rgbaFile(16384, 16384, 4))); }, "needs 1073741836"},
      {"texture: bytes past the pixels are not read", true,
       [](const std::string& p) { return writeBytes(p, asText(rgbaFile(3, 2, 24 + 4096))); }, "", 36},
  };
  int n = 0;
  for (const AssetFile& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir + "/" + std::to_string(n++);
    ASSERT_TRUE(c.make(path));
    std::string error;
    bool ok;
    if (c.texture) {
      std::string bytes;
      RgbaView img;
      ok = readRgbaFile(path, 16384, bytes, img, error);
      if (ok) {
        EXPECT_EQ(bytes.size(), c.bytes);
      }
      // Checked for refused files as well: 4132 bytes is the largest texture file in the table, so
      // a buffer sized from the 1 GiB header claim would fail here.
      EXPECT_LE(bytes.size(), 12u + 24 + 4096);
    } else {
      std::vector<float> vertices;
      ok = readObjFile(path, vertices, error);
      if (ok) {
        EXPECT_EQ(vertices.size(), 3u * kFloatsPerVertex);
      }
    }
    // An empty expected reason marks a row that must be accepted.
    EXPECT_EQ(ok, *c.error == 0) << error;
    if (!ok) {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
  }
  // Removes the link to the device itself, not what it points to.
  std::filesystem::remove_all(dir);
}

// The count depends on the longer side alone: one level plus one for each halving, rounded down,
// until it reaches 1. 858 halves nine times (429, 214, 107, 53, 26, 13, 6, 3, 1), giving 10
// levels.
TEST(Rgba, MipLevelsOfAFullChain) {
  EXPECT_EQ(mipLevels(1, 1), 1);
  EXPECT_EQ(mipLevels(256, 64), 9);
  EXPECT_EQ(mipLevels(64, 256), 9);
  EXPECT_EQ(mipLevels(2, 1), 2);
  EXPECT_EQ(mipLevels(3, 3), 2);
  EXPECT_EQ(mipLevels(512, 858), 10);
  EXPECT_EQ(mipLevels(16384, 1), 15);
}

TEST(WindowQuad, CoversTheWindowInFrontOfTheFace) {
  for (const Geo* g : {&VIDEO, &NANO}) {
    std::vector<float> v = windowQuadVertices(*g);
    // Stops here on a wrong size, because the loops below index six whole vertices.
    ASSERT_EQ(v.size(), 6u * kFloatsPerVertex);
    // The starting values are reversed so that the first vertex replaces them; this relies on the
    // quad's coordinates lying within -1..1.
    float minX = 1, maxX = -1, minY = 1, maxY = -1;
    for (size_t i = 0; i < 6; i++) {
      const float* p = &v[i * kFloatsPerVertex];
      minX = std::min(minX, p[0]);
      maxX = std::max(maxX, p[0]);
      minY = std::min(minY, p[1]);
      maxY = std::max(maxY, p[1]);
      // The quad floats 0.00008 in front of the face plane at half the depth.
      EXPECT_FLOAT_EQ(p[2], g->depth / 2 + 0.00008f);
      EXPECT_EQ(p[3], 0);
      EXPECT_EQ(p[4], 0);
      EXPECT_EQ(p[5], 1);
      // Texture coordinates run 0..1 from the lower left corner.
      EXPECT_EQ(p[6], p[0] < 0 ? 0 : 1);
      // The window is centred on x = 0 but on y = lcdY, so the lower and upper edges are told
      // apart by lcdY and not by the sign of y.
      EXPECT_EQ(p[7], p[1] < g->lcdY ? 0 : 1);
    }
    EXPECT_FLOAT_EQ(minX, -g->winW / 2);
    EXPECT_FLOAT_EQ(maxX, g->winW / 2);
    EXPECT_FLOAT_EQ(minY, g->lcdY - g->winH / 2);
    EXPECT_FLOAT_EQ(maxY, g->lcdY + g->winH / 2);
    // Both triangles face +z (counter-clockwise seen from the front).
    for (size_t t = 0; t < 2; t++) {
      const float* a = &v[(t * 3) * kFloatsPerVertex];
      const float* b = &v[(t * 3 + 1) * kFloatsPerVertex];
      const float* c = &v[(t * 3 + 2) * kFloatsPerVertex];
      // The z component of the cross product of edges ab and ac, positive for counter-clockwise
      // order: (0,0), (1,0), (0,1) gives 1, and swapping the last two gives -1.
      float cross = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
      EXPECT_GT(cross, 0);
    }
  }
}

}  // namespace
