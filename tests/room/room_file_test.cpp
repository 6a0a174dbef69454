// The room map file's bytes: layout, the checks that make a file ignored, and the atomic write.
#include "room/room_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

using namespace tzo;
using namespace tzo::vitrd;

namespace {

namespace fs = std::filesystem;

// Byte i is 7i + 3 modulo 256, so neighbours differ and shifted or swapped bytes show: byte 36 is
// 255 and byte 37 wraps to 6.
std::vector<uint8_t> pixelsFor(int w, int h) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(i * 7 + 3);
  return px;
}

// The expected file is built with the real header encoder. Its layout is pinned byte by byte in
// the first test below, so the others can rely on it.
std::vector<uint8_t> fileBytes(int w, int h, bool centreSet, v3 centre, const std::vector<uint8_t>& px) {
  std::vector<uint8_t> b = encodeRoomHeader(w, h, centreSet, centre);
  b.insert(b.end(), px.begin(), px.end());
  return b;
}

// A file that can't be opened gives an empty vector, so a missing file fails a comparison with
// expected bytes.
std::vector<uint8_t> readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class RoomFileDir : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running in parallel out of each other's directory, and
    // clearing it first removes what a crashed run with the same id left.
    dir = fs::temp_directory_path() / ("room_file_test." + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    path = (dir / "vitrd-room.bin").string();
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
  std::string path;
};

TEST(RoomFileHeader, IsMagicThenLittleEndianSizeFlagAndCentre) {
  std::vector<uint8_t> h = encodeRoomHeader(1024, 512, true, {1.5f, -2.0f, 0.25f});
  ASSERT_EQ(h.size(), 32u);
  EXPECT_EQ(std::string(h.begin(), h.begin() + 8), "TZOROOM1");
  // Width, height and flag are four bytes each, from offset 8: 1024 is 0x0400, stored as 00 04 00
  // 00. The centre follows at 20 as three floats, 1.5 being 0x3fc00000, and ends the header at 32.
  const uint8_t sizes[] = {0x00, 0x04, 0, 0, 0x00, 0x02, 0, 0, 1, 0, 0, 0};
  EXPECT_EQ(std::memcmp(h.data() + 8, sizes, sizeof sizes), 0);
  const uint8_t centre[] = {0x00, 0x00, 0xc0, 0x3f, 0x00, 0x00, 0x00, 0xc0, 0x00, 0x00, 0x80, 0x3e};
  EXPECT_EQ(std::memcmp(h.data() + 20, centre, sizeof centre), 0);
  EXPECT_EQ(encodeRoomHeader(1024, 512, false, {})[16], 0);
}

TEST(RoomFileParse, RoundTripsPixelsAndCentre) {
  std::vector<uint8_t> px = pixelsFor(8, 4);
  for (bool set : {true, false}) {
    std::vector<uint8_t> b = fileBytes(8, 4, set, {0.1f, 1.1f, -0.3f}, px);
    RoomFile f;
    ASSERT_TRUE(parseRoomFile(b.data(), b.size(), 8, 4, f));
    EXPECT_EQ(f.width, 8);
    EXPECT_EQ(f.height, 4);
    EXPECT_EQ(f.centreSet, set);
    // Exact comparison is right here, since the floats' bits are stored unchanged. The centre is
    // expected back even when the flag says it is not set.
    EXPECT_EQ(f.centre.x, 0.1f);
    EXPECT_EQ(f.centre.y, 1.1f);
    EXPECT_EQ(f.centre.z, -0.3f);
    EXPECT_EQ(f.pixels, px);
  }
}

TEST(RoomFileParse, AnyNonZeroFlagMeansTheCentreIsSet) {
  std::vector<uint8_t> b = fileBytes(2, 1, false, {}, pixelsFor(2, 1));
  // This is the top byte of the flag at 16 to 19, making it 0x80000000: a reader that looked at
  // the low byte only, or tested for a positive signed value, would miss it.
  b[19] = 0x80;
  RoomFile f;
  ASSERT_TRUE(parseRoomFile(b.data(), b.size(), 2, 1, f));
  EXPECT_TRUE(f.centreSet);
}

TEST(RoomFileParse, BytesAfterTheMapAreNotRead) {
  std::vector<uint8_t> px = pixelsFor(4, 2);
  std::vector<uint8_t> b = fileBytes(4, 2, false, {}, px);
  // A 4 x 2 map needs 32 + 32 = 64 bytes, and this input has 65. Longer input is accepted; shorter
  // input is refused.
  b.push_back(0xee);
  RoomFile f;
  ASSERT_TRUE(parseRoomFile(b.data(), b.size(), 4, 2, f));
  EXPECT_EQ(f.pixels, px);
}

struct Corruption {
  // Becomes the end of the test's name, so it may hold only letters, digits and underscores, and
  // has to be unique in the suite.
  const char* name;
  void (*apply)(std::vector<uint8_t>&);
};

class RoomFileIgnored : public ::testing::TestWithParam<Corruption> {};

TEST_P(RoomFileIgnored, LeavesTheRecordAlone) {
  std::vector<uint8_t> b = fileBytes(4, 2, true, {1, 2, 3}, pixelsFor(4, 2));
  GetParam().apply(b);
  RoomFile f;
  // A marker no valid file could produce: the parser has to finish its checks before it writes to
  // the record, or the marker is lost.
  f.width = -7;
  EXPECT_FALSE(parseRoomFile(b.data(), b.size(), 4, 2, f));
  EXPECT_EQ(f.width, -7);
  EXPECT_TRUE(f.pixels.empty());
}

const float kNan = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

void putFloat(std::vector<uint8_t>& b, size_t at, float v) { std::memcpy(b.data() + at, &v, 4); }

// Each case spoils one thing in a valid 64-byte file. OtherHeight claims 4 x 1, for which there
// are bytes enough, so only the comparison with the expected size refuses it. HugeWidth sets the
// sign bit of the width. HalfHeader stops just before the centre, and offsets 24 and 28 are the
// centre's y and z.
INSTANTIATE_TEST_SUITE_P(
    Cases, RoomFileIgnored,
    ::testing::Values(Corruption{"OtherMagic", [](std::vector<uint8_t>& b) { b[7] = '2'; }},
                      Corruption{"LowerCaseMagic", [](std::vector<uint8_t>& b) { b[0] = 't'; }},
                      Corruption{"OtherWidth", [](std::vector<uint8_t>& b) { b[8] = 8; }},
                      Corruption{"OtherHeight", [](std::vector<uint8_t>& b) { b[12] = 1; }},
                      Corruption{"HugeWidth", [](std::vector<uint8_t>& b) { b[11] = 0x80; }},
                      Corruption{"OneByteShort", [](std::vector<uint8_t>& b) { b.pop_back(); }},
                      Corruption{"HeaderOnly", [](std::vector<uint8_t>& b) { b.resize(32); }},
                      Corruption{"HalfHeader", [](std::vector<uint8_t>& b) { b.resize(20); }},
                      Corruption{"Empty", [](std::vector<uint8_t>& b) { b.clear(); }},
                      Corruption{"NanCentre", [](std::vector<uint8_t>& b) { putFloat(b, 24, kNan); }},
                      Corruption{"InfiniteCentre", [](std::vector<uint8_t>& b) { putFloat(b, 28, -kInf); }}),
    [](const ::testing::TestParamInfo<Corruption>& i) { return std::string(i.param.name); });

TEST_F(RoomFileDir, WriteIsTheWholeFileUnderItsNameWithNoTemporaryLeft) {
  std::vector<uint8_t> px = pixelsFor(1024, 512);
  ASSERT_TRUE(writeRoomFile(path, 1024, 512, true, {0, 1.1f, 0}, px.data()));
  // 1024 x 512 x 4 = 2097152 bytes of pixels and 32 of header.
  EXPECT_EQ(fs::file_size(path), 2097184u);
  EXPECT_FALSE(fs::exists(path + ".tmp"));
  EXPECT_EQ(readAll(path), fileBytes(1024, 512, true, {0, 1.1f, 0}, px));
  RoomFile f;
  ASSERT_TRUE(readRoomFile(path, 1024, 512, f));
  EXPECT_EQ(f.pixels, px);
}

// The map is a picture of the wearer's room: 0600 whatever the umask, over an older file that was
// readable by everyone, and not through a temporary a crash left readable.
struct Before {
  const char* name;
  void (*make)(const std::string& path);
};
// RoomFileDir is already a Test, so the parameter comes from WithParamInterface; TestWithParam
// would bring in a second Test base.
class RoomFileMode : public RoomFileDir, public ::testing::WithParamInterface<Before> {};

TEST_P(RoomFileMode, IsReadableByItsOwnerOnly) {
  GetParam().make(path);
  // With no umask, the mode the writer asks for reaches the file unmasked, so one that relied on
  // the umask would fail. The mask belongs to the whole process, so it is put back before the
  // assertion, which may return early.
  mode_t old = umask(0);
  std::vector<uint8_t> px = pixelsFor(4, 2);
  bool written = writeRoomFile(path, 4, 2, false, {}, px.data());
  umask(old);
  ASSERT_TRUE(written);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The mask drops the file type bits and keeps the permission, set-id and sticky bits.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(readAll(path), fileBytes(4, 2, false, {}, px));
}

void plantFile(const std::string& path, mode_t mode) {
  std::ofstream(path) << "old";
  // chmod ignores the umask, so the planted file has exactly this mode.
  chmod(path.c_str(), mode);
}

// The mode given to open counts only when it creates the file, so a leftover temporary that was
// merely reopened would keep its 0666 and pass it on when renamed.
INSTANTIATE_TEST_SUITE_P(
    Cases, RoomFileMode,
    ::testing::Values(Before{"NoFile", [](const std::string&) {}},
                      Before{"AnOlderFileReadableByAll", [](const std::string& p) { plantFile(p, 0644); }},
                      Before{"ALeftoverTemporaryReadableByAll",
                             [](const std::string& p) { plantFile(p + ".tmp", 0666); }}),
    [](const ::testing::TestParamInfo<Before>& i) { return std::string(i.param.name); });

TEST_F(RoomFileDir, FailedWriteKeepsThePreviousFile) {
  std::vector<uint8_t> px = pixelsFor(4, 2);
  ASSERT_TRUE(writeRoomFile(path, 4, 2, false, {}, px.data()));
  std::vector<uint8_t> before = readAll(path);
  // The temporary name is taken by a directory, so the write cannot start.
  fs::create_directory(path + ".tmp");
  std::vector<uint8_t> other = pixelsFor(4, 2);
  // The second write differs in its first pixel byte, flag and centre, so any part of it reaching
  // the old file would show.
  other[0] ^= 0xff;
  EXPECT_FALSE(writeRoomFile(path, 4, 2, true, {1, 1, 1}, other.data()));
  EXPECT_EQ(readAll(path), before);
  EXPECT_FALSE(writeRoomFile((dir / "missing" / "room.bin").string(), 4, 2, false, {}, px.data()));

  // A FIFO where the map is kept is left alone, and the reason given.
  const std::string fifo = (dir / "fifo.bin").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string error;
  EXPECT_FALSE(writeRoomFile(fifo, 4, 2, false, {}, px.data(), &error));
  EXPECT_EQ(error, "is a FIFO, not a regular file");
  // Renaming a temporary over the path would have replaced the FIFO with a regular file.
  EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST_F(RoomFileDir, ReaderIgnoresMissingAndShortFiles) {
  RoomFile f;
  EXPECT_FALSE(readRoomFile(path, 4, 2, f));
  std::vector<uint8_t> b = fileBytes(4, 2, false, {}, pixelsFor(4, 2));
  b.pop_back();
  // The stream is a temporary, closed at the end of this statement, so the 63 bytes are on file
  // before the reader opens it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
  EXPECT_FALSE(readRoomFile(path, 4, 2, f));
  EXPECT_FALSE(readRoomFile(dir.string(), 4, 2, f));  // a directory reads as nothing
}

// Start-up reads the file on the only thread: a FIFO without a writer or an endless device at the
// path must be refused at once, not waited on (the test ends by an alarm if the reader blocks).
TEST_F(RoomFileDir, AFifoOrADeviceIsRefusedWithoutBlocking) {
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  // SIGALRM ends the process by default, so a blocked reader fails the run after five seconds
  // instead of hanging it. alarm(0) cancels it once both calls have returned.
  alarm(5);
  RoomFile f;
  EXPECT_FALSE(readRoomFile(path, 4, 2, f));
  EXPECT_FALSE(readRoomFile("/dev/zero", 4, 2, f));
  alarm(0);
  // The FIFO has to go first: opening it for writing would wait for a reader.
  fs::remove(path);
  std::vector<uint8_t> b = fileBytes(4, 2, false, {}, pixelsFor(4, 2));
  b.resize(b.size() + 100, 7);  // bytes after the pixels are not looked at
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
  EXPECT_TRUE(readRoomFile(path, 4, 2, f));
}

}  // namespace
