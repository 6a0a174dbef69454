// What gizmod hands the compositor, seen through its dumps and vrsim's captures: the video frames in
// both copies, the dump of exactly the handed-off texture, and the debug texts.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <thread>

#include "atomic_file.h"
#include "gizmod_e2e.h"
#include "other_user.h"
#include "layout.h"

using namespace tzo::gizmod;

namespace {

const Layout kDefault = makeLayout(1.375f, 1.3125f);

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// After a change of the video or debug file: the frame in flight may have read the file before it
// changed, so two more handed-off frames make sure one read it after (on a loaded llvmpipe a frame
// can take far longer than any fixed pause).
void twoMoreFrames(const std::function<int64_t()>& submits) {
  int64_t from = submits();
  EXPECT_TRUE(eventually(20000, [&] { return submits() >= from + 2; }));
}

// Asks for a dump and waits until both files are written and the request is gone.
bool dump() {
  unlink("/tmp/tzo/gizmod-dump.rgba");
  unlink("/tmp/tzo/gizmod-dump.json");
  if (!writeAtomic("/tmp/tzo/gizmod-dump.req", "")) return false;
  return eventually(5000, [] {
    return !exists("/tmp/tzo/gizmod-dump.req") && exists("/tmp/tzo/gizmod-dump.rgba") &&
           exists("/tmp/tzo/gizmod-dump.json");
  });
}

// Whether any pixel of the rectangle (GL rows) is not transparent black.
bool anyDrawn(const Picture& p, int x, int y, int w, int h) {
  for (int r = y; r < y + h; r++)
    for (int c = x; c < x + w; c++) {
      const uint8_t* q = p.at(c, r);
      if (q[0] | q[1] | q[2] | q[3]) return true;
    }
  return false;
}

bool inVideo(int x, int y) {
  return x >= kDefault.videoX && x < kDefault.videoX + 2 * kVideoW && y >= kDefault.videoY &&
         y < kDefault.videoY + kVideoH;
}

// Whether the pixel lies in the image (with its border) of a tile whose name is listed.
bool inTiles(int x, int y, const std::vector<std::string>& names) {
  for (const Tile& t : kDefault.tiles) {
    if (std::find(names.begin(), names.end(), t.name) == names.end()) continue;
    for (int e = 0; e < 2; e++) {
      int x0 = t.x - 3 + (t.w + 14) * e, y0 = t.y - 3;
      if (x >= x0 && x < x0 + t.w + 6 && y >= y0 && y < y0 + t.h + 6) return true;
    }
  }
  return false;
}

// The first pixel outside the video copies and the listed tiles that is drawn; "" when none is.
std::string strayPixel(const Picture& p, const std::vector<std::string>& tiles) {
  for (int y = 0; y < p.h; y++)
    for (int x = 0; x < p.w; x++) {
      const uint8_t* q = p.at(x, y);
      if (!(q[0] | q[1] | q[2] | q[3]) || inVideo(x, y) || inTiles(x, y, tiles)) continue;
      return std::to_string(x) + "," + std::to_string(y);
    }
  return "";
}

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

class GizmodFrames : public GizmodE2E {
 protected:
  void SetUp() override {
    GizmodE2E::SetUp();
    mkdir("/tmp/tzo", 0755);
    unlink("/tmp/tzo/gizmod-debug");
    unlink("/dev/shm/tzo/gizmod-video");
    for (const char* f :
         {"/tmp/tzo/gizmod-dump.req", "/tmp/tzo/gizmod-dump.rgba", "/tmp/tzo/gizmod-dump.json"})
      unlink(f);
  }
  void writeVideo(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {videoToolPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    int code = -1;
    runCommand(argv, code);
    ASSERT_EQ(code, 0);
  }
};

}  // namespace

TEST_F(GizmodFrames, EachVideoFrameAppearsByteEqualInBothCopiesAndAWrongSizeIsIgnored) {
  auto g = startDrawing();
  ASSERT_TRUE(dump());
  Picture before = dumpImage();
  ASSERT_EQ(before.w, 2496);
  const uint8_t* black = before.at(kDefault.videoX, kDefault.videoY);
  EXPECT_EQ(black[0] | black[1] | black[2], 0) << "opaque black until a frame comes";
  EXPECT_EQ(black[3], 255);

  // Each valid frame replaces the last, and a file with a new modification time is read again even
  // when its content is one shown before.
  Picture p;
  for (const char* pattern : {"5", "7", "5"}) {
    SCOPED_TRACE(std::string("pattern ") + pattern);
    writeVideo({"--pattern", pattern});
    std::string frame;
    ASSERT_TRUE(readFile("/dev/shm/tzo/gizmod-video", frame));
    ASSERT_EQ(frame.size(), 16u + 320 * 240 * 4);
    twoMoreFrames([this] { return submits(); });
    ASSERT_TRUE(dump());
    p = dumpImage();
    for (int copy = 0; copy < 2; copy++)
      for (int row = 0; row < kVideoH; row++) {
        const uint8_t* got = p.at(kDefault.videoX + copy * kVideoW, kDefault.videoY + row);
        ASSERT_EQ(std::memcmp(got, frame.data() + 16 + size_t(row) * kVideoW * 4, kVideoW * 4), 0)
            << "copy " << copy << ", file row " << row;
      }
  }

  writeVideo({"--pattern", "9", "--width", "640"});
  twoMoreFrames([this] { return submits(); });
  ASSERT_TRUE(dump());
  Picture after = dumpImage();
  EXPECT_EQ(std::memcmp(after.at(kDefault.videoX, kDefault.videoY), p.at(kDefault.videoX, kDefault.videoY),
                        kVideoW * 4),
            0)
      << "a 640-wide frame keeps the previous picture";
  EXPECT_FALSE(g->exited);
}

TEST_F(GizmodFrames, ADumpWaitsForADrawnFrameAndEqualsWhatTheCompositorGot) {
  auto g = startDrawing();
  writeDeviceSpec("{\"open\": false}");
  ASSERT_TRUE(submitsSettled());
  ASSERT_TRUE(writeAtomic("/tmp/tzo/gizmod-dump.req", ""));
  sleepMs(400);
  EXPECT_TRUE(exists("/tmp/tzo/gizmod-dump.req")) << "with the device closed the request waits";
  EXPECT_FALSE(exists("/tmp/tzo/gizmod-dump.rgba"));

  // The scene stands still, so every frame from now on is the same texture.
  writeDeviceSpec("{\"open\": true}");
  ASSERT_TRUE(eventually(5000, [] { return !exists("/tmp/tzo/gizmod-dump.req"); }));
  ASSERT_TRUE(eventually(2000, [] { return exists("/tmp/tzo/gizmod-dump.json"); }));
  Picture d = dumpImage();
  Picture c = capture();
  ASSERT_EQ(d.w, c.w);
  ASSERT_EQ(d.h, c.h);
  size_t diff = 0, flippedDiff = 0;
  size_t row = size_t(d.w) * 4;
  for (int y = 0; y < d.h; y++) {
    diff += std::memcmp(&d.px[size_t(y) * row], &c.px[size_t(y) * row], row) != 0;
    flippedDiff += std::memcmp(&d.px[size_t(y) * row], &c.px[size_t(d.h - 1 - y) * row], row) != 0;
  }
  EXPECT_EQ(diff, 0u) << "rows differ; flipped: " << flippedDiff;
  EXPECT_TRUE(d.px == c.px) << "the dump's rows are the compositor's rows";
  EXPECT_TRUE(anyDrawn(d, 0, 0, d.w, d.h));

  std::string desc;
  ASSERT_TRUE(readFile("/tmp/tzo/gizmod-dump.json", desc));
  // The default scene: eyes 0.032 m either side of the head at (0, 1.6, 0), the right controller
  // at (0.2, 1.3, -0.35) carrying the body unturned.
  EXPECT_EQ(desc,
            "{\"eyes\": [[-0.232000, 0.300000, 0.350000], [-0.168000, 0.300000, 0.350000]], "
            "\"model\": \"video\"}\n");
}

// gizmod_view run at once after the request waits for the dump the request asks for, not the one
// already on disk, and says in one line that none came when its wait passes.
TEST_F(GizmodFrames, TheViewerWaitsForTheDumpItsRequestAsksFor) {
  auto g = startDrawing();
  ASSERT_TRUE(dump());  // the previous dump, which the viewer must not take
  struct stat before {};
  ASSERT_EQ(lstat("/tmp/tzo/gizmod-dump.json", &before), 0);
  writeDeviceSpec("{\"open\": false}");
  ASSERT_TRUE(submitsSettled());
  ASSERT_TRUE(writeAtomic("/tmp/tzo/gizmod-dump.req", ""));
  const std::string prefix = dir + "/view";
  auto viewer = [&](const char* wait) {
    return std::vector<std::string>{viewToolPath(), out, "/tmp/tzo/gizmod-dump.rgba", "/tmp/tzo/gizmod-dump.json",
                                    prefix, "--wait", wait};
  };

  // Closed, the device draws nothing and the request waits: so does the viewer, then gives up.
  Proc late;
  ASSERT_TRUE(late.start(viewer("1")));
  ASSERT_TRUE(late.waitExit(20000));
  EXPECT_EQ(late.status, 1) << late.transcript();
  EXPECT_EQ(late.err, std::vector<std::string>{"gizmod_view: no dump came for the request "
                                               "/tmp/tzo/gizmod-dump.req within 1000 ms (gizmod dumps only a "
                                               "frame it draws: is the device open and the dashboard shown?)"})
      << late.transcript();
  EXPECT_FALSE(exists(prefix + "-left.png"));

  Proc v;
  ASSERT_TRUE(v.start(viewer("60")));
  EXPECT_FALSE(v.waitExit(800)) << "the viewer took the previous dump: " << v.transcript();
  writeDeviceSpec("{\"open\": true}");
  ASSERT_TRUE(v.waitExit(60000));
  EXPECT_EQ(v.status, 0) << v.transcript();
  EXPECT_TRUE(exists(prefix + "-left.png"));
  struct stat after {};
  ASSERT_EQ(lstat("/tmp/tzo/gizmod-dump.json", &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino) << "the viewer ended before the requested dump was written";
  EXPECT_FALSE(exists("/tmp/tzo/gizmod-dump.req"));
}

TEST_F(GizmodFrames, DebugTextsRestrictWhatIsDrawn) {
  auto g = startDrawing();
  // From the default scene the eyes see the front, top and left faces.
  ASSERT_TRUE(dump());
  Picture all = dumpImage();
  EXPECT_EQ(strayPixel(all, {"front", "top", "left"}), "");
  for (const char* face : {"front", "top", "left"}) {
    const Tile& t = *std::find_if(kDefault.tiles.begin(), kDefault.tiles.end(),
                                  [&](const Tile& x) { return x.name == face; });
    EXPECT_TRUE(anyDrawn(all, t.x, t.y, t.w, t.h)) << face << ", left eye";
    EXPECT_TRUE(anyDrawn(all, t.x + t.w + 14, t.y, t.w, t.h)) << face << ", right eye";
  }

  ASSERT_TRUE(writeAtomic("/tmp/tzo/gizmod-debug", "faces:front top\n"));
  twoMoreFrames([this] { return submits(); });
  ASSERT_TRUE(dump());
  Picture faces = dumpImage();
  EXPECT_EQ(strayPixel(faces, {"front", "top"}), "") << "the left face is not drawn";
  const Tile& front = kDefault.tiles[0];
  EXPECT_TRUE(anyDrawn(faces, front.x + front.w + 14, front.y, front.w, front.h));

  ASSERT_TRUE(writeAtomic("/tmp/tzo/gizmod-debug", "blank"));
  twoMoreFrames([this] { return submits(); });
  ASSERT_TRUE(dump());
  EXPECT_EQ(strayPixel(dumpImage(), {}), "") << "only the video copies";

  ASSERT_TRUE(writeAtomic("/tmp/tzo/gizmod-debug", "dot \n"));
  twoMoreFrames([this] { return submits(); });
  ASSERT_TRUE(dump());
  Picture dot = dumpImage();
  for (int y = 0; y < dot.h; y++)
    for (int x = 0; x < dot.w; x++) {
      if (inVideo(x, y)) continue;
      bool square = false;
      for (int e = 0; e < 2; e++) {
        int x0 = front.x + (front.w + 14) * e + front.w / 2 - 4, y0 = front.y + front.h / 2 - 4;
        square = square || (x >= x0 && x < x0 + 8 && y >= y0 && y < y0 + 8);
      }
      const uint8_t* q = dot.at(x, y);
      uint32_t v = uint32_t(q[0]) << 24 | uint32_t(q[1]) << 16 | uint32_t(q[2]) << 8 | q[3];
      ASSERT_EQ(v, square ? 0xffffffffu : 0u) << x << "," << y;
    }

  unlink("/tmp/tzo/gizmod-debug");
  twoMoreFrames([this] { return submits(); });
  ASSERT_TRUE(dump());
  EXPECT_TRUE(anyDrawn(dumpImage(), kDefault.tiles[3].x, kDefault.tiles[3].y, kDefault.tiles[3].w,
                       kDefault.tiles[3].h))
      << "without the file every face is drawn again";
}

TEST_F(GizmodFrames, FifosAtTheVideoDebugAndSpecPathsNeitherBlockNorCount) {
  auto g = startDrawing();
  ASSERT_EQ(mkfifo("/dev/shm/tzo/gizmod-video", 0644), 0);
  ASSERT_EQ(mkfifo("/tmp/tzo/gizmod-debug", 0644), 0);
  unlink(specPath.c_str());
  ASSERT_EQ(mkfifo(specPath.c_str(), 0644), 0);
  int64_t before = submits();
  EXPECT_TRUE(eventually(3000, [&] { return submits() > before + 2; })) << "frames go on\n"
                                                                        << g->transcript();
  ASSERT_TRUE(dump());
  Picture p = dumpImage();
  const uint8_t* video = p.at(kDefault.videoX, kDefault.videoY);
  EXPECT_EQ(video[0] | video[1] | video[2], 0) << "no frame was read from the FIFO";
  EXPECT_TRUE(anyDrawn(p, kDefault.tiles[3].x, kDefault.tiles[3].y, kDefault.tiles[3].w, kDefault.tiles[3].h))
      << "a FIFO holds no debug text";
  unlink("/dev/shm/tzo/gizmod-video");
  unlink("/tmp/tzo/gizmod-debug");
}

// A dump shows the wearer's hand and what the player shows: mode 0600, so another local user (a
// stranger uid in this test's namespaces) cannot read either file, whatever the umask.
TEST_F(GizmodFrames, ADumpIsReadableByTheDaemonsUserAlone) {
  if (!canBeAnotherUser()) GTEST_SKIP() << "needs root in the test's namespaces to be another user";
  auto g = startDrawing();
  ASSERT_TRUE(dump());
  for (const char* path : {"/tmp/tzo/gizmod-dump.rgba", "/tmp/tzo/gizmod-dump.json"}) {
    SCOPED_TRACE(path);
    struct stat st;
    ASSERT_EQ(stat(path, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    pid_t reader = forkAsStranger([&] { return open(path, O_RDONLY) >= 0 ? 1 : 0; });
    EXPECT_EQ(waitStranger(reader, 5000), 0) << "another user read the dump";
  }
}
