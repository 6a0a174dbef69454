// The room map file in use: saving and restoring through the room part, which files are
// ignored, when a save happens, and that a test backdrop never touches the file. Every test uses
// its own path; the daemon's real file is never read or written here.
#include "steps/room_keep.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "room_gl.h"

using namespace tzo;
using namespace tzo::vitrd;

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeAll(const std::string& path, const std::vector<uint8_t>& b) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

bool allZero(const std::vector<uint8_t>& b) {
  return std::all_of(b.begin(), b.end(), [](uint8_t c) { return c == 0; });
}

class RoomKeep : public ::testing::Test {
 protected:
  void SetUp() override {
    room = &freshRoom(state.map);
    dir = scratchDir("room-keep");
    path = dir + "/shm/tzo/vitrd-room.bin";
  }
  // A partly known room (a hole ahead) with a centre, as one integration.
  void paint(v3 centre = {0.25f, 1.2f, -0.5f}) {
    room->centre = centre;
    room->centreSet = true;
    std::vector<MaskQuad> hole = {{centre + v3{-0.5f, 0.3f, -1.4f}, {1, 0, 0}, {0, -1, 0}, 0, 1, 0, 0.6f}};
    room->drawTestRoom(roomGpu().programs.progTestroom, 0, true, hole);
  }
  void TearDown() override { state.map.release(); }
  // The room part and the wearer's backdrop, as the daemon keeps them.
  RoomState state;
  Backdrop backdrop;
  Room* room = nullptr;
  std::string dir, path;
};

TEST_F(RoomKeep, SaveThenRestoreRoundTripsTheMapBitForBitAndTheCentre) {
  paint();
  std::vector<uint8_t> saved = currentMapBytes(*room);
  float known, luminance;
  room->stats(known, luminance);
  ASSERT_TRUE(keepRoom(state, backdrop, path));
  EXPECT_EQ(fs::file_size(path), 2097184u);
  EXPECT_FALSE(fs::exists(path + ".tmp"));

  Room& restored = freshRoom(state.map);
  ASSERT_TRUE(allZero(currentMapBytes(restored)));
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(restoreRoom(state.map, backdrop, path));
  char line[200];
  std::snprintf(line, sizeof line, "room map restored from %s (%.0f%% known)\n", path.c_str(), known * 100);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), line);
  EXPECT_GT(known, 0.8f);
  EXPECT_LT(known, 0.99f);
  EXPECT_EQ(currentMapBytes(restored), saved);
  EXPECT_TRUE(restored.centreSet);
  EXPECT_EQ(restored.centre.x, 0.25f);
  EXPECT_EQ(restored.centre.y, 1.2f);
  EXPECT_EQ(restored.centre.z, -0.5f);
  // The restore filled the map: the filled map is no longer the empty grey where the room is known.
  Image filled = readDecoded(restored.filled);
  int x, y;
  texelToward({-1.035f, 0.9f, -2.3f}, 1024, 512, x, y);
  EXPECT_EQ(readTargetBytes(restored.filled)[(static_cast<size_t>(y) * 1024 + x) * 4 + 3], 255);
  EXPECT_GT(filled.at(x, y).r, 0.1f);
  // Nothing was integrated since: nothing to save.
  EXPECT_FALSE(keepRoom(state, backdrop, path));
}

// Other local users neither read the map nor list the directories made for it (the daemon usually
// runs with umask 022, which would leave them 0755 and 0644).
TEST_F(RoomKeep, TheFileAndTheDirectoriesMadeForItArePrivate) {
  paint();
  mode_t old = umask(022);
  bool kept = keepRoom(state, backdrop, path);
  umask(old);
  ASSERT_TRUE(kept);
  for (const std::string& d : {dir + "/shm", dir + "/shm/tzo"})
    EXPECT_EQ(fs::status(d).permissions(), fs::perms::owner_all) << d;
  EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(RoomKeep, AFileWithoutACentreLeavesTheCentreUnset) {
  paint();
  room->centreSet = false;
  ASSERT_TRUE(keepRoom(state, backdrop, path));
  Room& restored = freshRoom(state.map);
  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(restoreRoom(state.map, backdrop, path));
  ::testing::internal::GetCapturedStdout();
  EXPECT_FALSE(restored.centreSet);
}

TEST_F(RoomKeep, SavesOnlyWhenIntegratedSinceTheLastSave) {
  EXPECT_FALSE(keepRoom(state, backdrop, path));  // never integrated: no file at all
  EXPECT_FALSE(fs::exists(path));
  paint();
  EXPECT_TRUE(keepRoom(state, backdrop, path));
  EXPECT_EQ(state.savedUpdates, 1u);
  std::vector<uint8_t> first = readAll(path);
  EXPECT_FALSE(keepRoom(state, backdrop, path));
  paint({0, 1.1f, 0});
  EXPECT_TRUE(keepRoom(state, backdrop, path));
  EXPECT_EQ(state.savedUpdates, 2u);
  EXPECT_NE(readAll(path), first);
}

TEST_F(RoomKeep, AFailedSaveIsRetriedAtTheNextChance) {
  paint();
  fs::create_directories(path + ".tmp");  // the temporary name is blocked
  EXPECT_FALSE(keepRoom(state, backdrop, path));
  EXPECT_EQ(state.savedUpdates, 0u);
  fs::remove(path + ".tmp");
  EXPECT_TRUE(keepRoom(state, backdrop, path));
}

// A map that cannot be read back (here its framebuffer has no attachment, as after a lost context)
// is not saved: the previous file stays, and the save is tried again next time.
TEST_F(RoomKeep, AMapThatCannotBeReadBackLeavesThePreviousFile) {
  paint();
  ASSERT_TRUE(keepRoom(state, backdrop, path));
  std::vector<uint8_t> before = readAll(path);
  paint({0, 1.1f, 0});
  GLuint broken = 0;
  glGenFramebuffers(1, &broken);
  std::swap(room->maps[room->current].framebuffer, broken);
  EXPECT_FALSE(keepRoom(state, backdrop, path));
  std::swap(room->maps[room->current].framebuffer, broken);
  glDeleteFramebuffers(1, &broken);
  EXPECT_EQ(readAll(path), before);
  EXPECT_EQ(state.savedUpdates, 1u);
  EXPECT_TRUE(keepRoom(state, backdrop, path));
  EXPECT_NE(readAll(path), before);
}

struct BadFile {
  const char* name;
  void (*apply)(std::vector<uint8_t>&);
};

class RoomRestoreIgnores : public RoomKeep, public ::testing::WithParamInterface<BadFile> {};

TEST_P(RoomRestoreIgnores, AndTheRoomStartsEmpty) {
  paint();
  ASSERT_TRUE(keepRoom(state, backdrop, path));
  std::vector<uint8_t> bytes = readAll(path);
  GetParam().apply(bytes);
  writeAll(path, bytes);
  Room& restored = freshRoom(state.map);
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(restoreRoom(state.map, backdrop, path));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(allZero(currentMapBytes(restored)));
  EXPECT_FALSE(restored.centreSet);
  float known, luminance;
  restored.stats(known, luminance);
  EXPECT_EQ(known, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RoomRestoreIgnores,
    ::testing::Values(BadFile{"OtherMagic",
                              [](std::vector<uint8_t>& b) { std::memcpy(b.data(), "TZOROOM0", 8); }},
                      BadFile{"OtherWidth", [](std::vector<uint8_t>& b) { b[9] = 0x08; }},
                      BadFile{"OtherHeight", [](std::vector<uint8_t>& b) { b[13] = 0x01; }},
                      BadFile{"OneByteShort", [](std::vector<uint8_t>& b) { b.pop_back(); }},
                      BadFile{"Empty", [](std::vector<uint8_t>& b) { b.clear(); }}),
    [](const ::testing::TestParamInfo<BadFile>& i) { return std::string(i.param.name); });

TEST_F(RoomKeep, AMissingFileIsSilent) {
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(restoreRoom(state.map, backdrop, path));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST_F(RoomKeep, ATestBackdropNeitherReadsNorWritesTheFile) {
  paint();
  ASSERT_TRUE(keepRoom(state, backdrop, path));
  std::vector<uint8_t> before = readAll(path);
  auto stamp = fs::last_write_time(path);

  Options test;
  test.testBackdrop = TestBackdrop::Room;
  backdrop = chooseBackdrop(test);
  Room& r = freshRoom(state.map);
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(restoreRoom(state.map, backdrop, path));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(allZero(currentMapBytes(r)));

  paint();
  EXPECT_FALSE(keepRoom(state, backdrop, path));
  EXPECT_EQ(readAll(path), before);
  EXPECT_EQ(fs::last_write_time(path), stamp);
  std::string other = dir + "/never/vitrd-room.bin";
  EXPECT_FALSE(keepRoom(state, backdrop, other));
  EXPECT_FALSE(fs::exists(dir + "/never"));
}

}  // namespace
