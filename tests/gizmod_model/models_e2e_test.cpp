// gizmod on the generated assets, as a process against vrsim: both models in every finish, seen
// through dumps of the texture it hands off; the device's outline where the layout puts it; and a
// missing part stopping the start-up.
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>

#include "atomic_file.h"
#include "gizmo_assets/device_dims.h"
#include "gizmod_e2e.h"

using namespace tzo::gizmod;

namespace {

const std::string kAssets = TZO_BINARY_DIR "/gizmod-assets";

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// The device 0.3 m straight ahead of the default head, its face toward the eyes.
std::string facingSpec(const std::string& model, const std::string& finish) {
  return "{\"open\": true, \"model\": \"" + model + "\", \"finish\": \"" + finish +
         "\", \"world\": {\"rot\": [1, 0, 0, 0], \"centre\": [0, 1.6, -0.3]}}";
}

struct Front {
  int x = 0, y = 0, w = 0, h = 0;  // the left eye's front image, GL rows
  double hx = 0, hy = 0, hz = 0;   // the box
  double eye[3] = {0, 0, 0};       // the left eye in body space
};

class GizmodModels : public GizmodE2E {
 protected:
  void SetUp() override {
    GizmodE2E::SetUp();
    assets = kAssets;
    mkdir("/tmp/tzo", 0755);
  }

  // Writes the spec and waits for two more hand-offs, so a whole frame has been drawn with it.
  void show(const std::string& spec) {
    int64_t before = submits();
    writeDeviceSpec(spec);
    ASSERT_TRUE(eventually(10000, [&] { return submits() >= before + 2; }));
  }

  // One dump of the next frame, and where its left eye's front image lies.
  Picture dumped(Front& f) {
    unlink("/tmp/tzo/gizmod-dump.rgba");
    unlink("/tmp/tzo/gizmod-dump.json");
    EXPECT_TRUE(writeAtomic("/tmp/tzo/gizmod-dump.req", ""));
    EXPECT_TRUE(eventually(
        10000, [] { return !exists("/tmp/tzo/gizmod-dump.req") && exists("/tmp/tzo/gizmod-dump.json"); }));
    GizmodStatus s = status();
    const JVal* front = s.doc.get("tiles") ? s.doc.get("tiles")->get("front") : nullptr;
    const JVal* box = s.doc.get("box");
    if (front && front->items.size() == 4 && box && box->items.size() == 3) {
      f.x = int(front->items[0].number), f.y = int(front->items[1].number);
      f.w = int(front->items[2].number), f.h = int(front->items[3].number);
      f.hx = box->items[0].number, f.hy = box->items[1].number, f.hz = box->items[2].number;
    }
    std::string desc, error;
    JVal d;
    EXPECT_TRUE(readFile("/tmp/tzo/gizmod-dump.json", desc));
    EXPECT_TRUE(readDocument(desc, d, error)) << desc;
    const JVal* eyes = d.get("eyes");
    if (eyes && eyes->items.size() == 2 && eyes->items[0].items.size() == 3)
      for (int k = 0; k < 3; k++) f.eye[k] = eyes->items[0].items[k].number;
    return dumpImage();
  }
};

// The dump pixel that shows the model point (x, y, z) scaled into the body, seen by the left eye
// through the box's front face.
const uint8_t* pixelOf(const Picture& p, const Front& f, double scale, double x, double y, double z) {
  double px = x * scale, py = y * scale, pz = z * scale;
  double t = (f.hz - f.eye[2]) / (pz - f.eye[2]);
  double qx = f.eye[0] + t * (px - f.eye[0]), qy = f.eye[1] + t * (py - f.eye[1]);
  int col = f.x + int(std::floor((qx + f.hx) / (2 * f.hx) * f.w));
  int row = f.y + int(std::floor((qy + f.hy) / (2 * f.hy) * f.h));
  return p.at(col, row);
}

struct Look {
  const char* model;
  const char* finish;
  // What the face (the plate or the shell, above the wheel) and the wheel's ring look like.
  std::function<bool(const uint8_t*)> face, wheel;
};

bool dark(const uint8_t* p) { return p[0] < 70 && p[1] < 70 && p[2] < 70 && p[3] == 255; }
bool light(const uint8_t* p) { return p[0] > 100 && p[1] > 100 && p[2] > 100 && p[3] == 255; }
bool grey(const uint8_t* p) { return light(p) && std::abs(p[0] - p[2]) < 20; }

}  // namespace

TEST_F(GizmodModels, BothModelsInEveryFinishStartAndShowTheirColours) {
  auto g = startDrawing(facingSpec("video", "black"));
  EXPECT_LT(g->findLine("cannot load"), 0) << g->transcript();

  const std::vector<Look> looks = {
      {"video", "black", dark, dark},
      {"video", "white", light, light},
      {"video", "silver", dark, dark},  // every other finish name: the black video model
      {"nano", "silver", grey, light},
      {"nano", "green", [](const uint8_t* p) { return p[1] > p[0] + 30 && p[1] > p[2] + 30; }, light},
      {"nano", "blue", [](const uint8_t* p) { return p[2] > p[0] + 30 && p[2] > p[1]; }, light},
      {"nano", "pink", [](const uint8_t* p) { return p[0] > p[1] + 30 && p[2] > p[1] + 10; }, light},
      {"nano", "red", [](const uint8_t* p) { return p[0] > p[1] + 50 && p[0] > p[2] + 50; }, light},
      {"nano", "black", dark, dark},
      {"nano", "gold", grey, light},  // unknown: silver, with the white wheel
  };
  for (const Look& l : looks) {
    SCOPED_TRACE(std::string(l.model) + " " + l.finish);
    show(facingSpec(l.model, l.finish));
    Front f;
    Picture p = dumped(f);
    ASSERT_GT(p.w, 0);
    const bool nano = std::string(l.model) == "nano";
    const Geo& geo = nano ? NANO : VIDEO;
    const double scale = nano ? 1.3125 : 1.375;
    const WheelDims& w = nano ? kNanoWheel : kVideoWheel;
    // The face between the wheel and the window; the ring halfway round to the lower right.
    const double faceY = (geo.wheelY + w.wellR + geo.lcdY - geo.winH / 2) / 2;
    const uint8_t* face = pixelOf(p, f, scale, 0, faceY, geo.depth / 2);
    const double ringR = (w.innerR + w.wheelR) / 2, a = 2.4;
    const uint8_t* ring =
        pixelOf(p, f, scale, ringR * std::sin(a), geo.wheelY + ringR * std::cos(a), geo.depth / 2);
    EXPECT_TRUE(l.face(face)) << "face " << int(face[0]) << " " << int(face[1]) << " " << int(face[2]) << " "
                              << int(face[3]);
    EXPECT_TRUE(l.wheel(ring)) << "ring " << int(ring[0]) << " " << int(ring[1]) << " " << int(ring[2]) << " "
                               << int(ring[3]);
  }
  EXPECT_FALSE(g->exited) << g->transcript();
}

// Points 1.5 mm inside the face's outline (off the screen) are opaque, points 1.5 mm outside it are
// transparent, at the pixels the layout, the box and the eye put them.
TEST_F(GizmodModels, TheFrontImageShowsTheDeviceWhereTheLayoutSays) {
  auto g = startDrawing(facingSpec("video", "white"));
  for (const char* model : {"video", "nano"}) {
    SCOPED_TRACE(model);
    show(facingSpec(model, "white"));
    Front f;
    Picture p = dumped(f);
    ASSERT_GT(p.w, 0);
    const bool nano = std::string(model) == "nano";
    const Geo& geo = nano ? NANO : VIDEO;
    const double scale = nano ? 1.3125 : 1.375;
    const double corner = nano ? 0.0008 : kVideoCorner, hw = geo.width / 2, hh = geo.height / 2;
    const double z = geo.depth / 2;
    int checked = 0;
    for (double d : {-0.0015, 0.0015}) {
      // Around the outline: the four sides' quarter points and the corners' middles.
      std::vector<std::pair<double, double>> pts;
      for (double s : {-0.5, 0.0, 0.5}) {
        pts.push_back({s * 2 * (hw - corner), hh + d});
        pts.push_back({s * 2 * (hw - corner), -hh - d});
        pts.push_back({hw + d, s * 2 * (hh - corner)});
        pts.push_back({-hw - d, s * 2 * (hh - corner)});
      }
      for (double sx : {-1.0, 1.0})
        for (double sy : {-1.0, 1.0}) {
          double r = corner + d, c = std::sqrt(0.5);
          pts.push_back({sx * (hw - corner + r * c), sy * (hh - corner + r * c)});
        }
      for (auto [x, y] : pts) {
        if (std::fabs(x) < geo.winW / 2 && std::fabs(y - geo.lcdY) < geo.winH / 2) continue;
        const uint8_t* px = pixelOf(p, f, scale, x, y, z);
        if (d < 0)
          EXPECT_EQ(px[3], 255) << "inside at " << x << ", " << y;
        else
          EXPECT_EQ(px[0] | px[1] | px[2] | px[3], 0) << "outside at " << x << ", " << y;
        checked++;
      }
    }
    EXPECT_GE(checked, 24);
  }
}

TEST_F(GizmodModels, AMissingPartStopsTheStartUpByName) {
  startVrsim();
  assets = dir + "/partial";
  std::filesystem::copy(kAssets, assets, std::filesystem::copy_options::recursive);
  std::filesystem::remove(assets + "/nano_cap_bottom/nano_cap_bottom.obj");
  auto g = startGizmod();
  EXPECT_EQ(exitCode(*g, 20000), 1);
  EXPECT_GE(g->findLine("cannot load nano_cap_bottom"), 0) << g->transcript();
  EXPECT_LT(g->findLine("cannot load nano_cap_top"), 0) << "the parts before it loaded";
  EXPECT_FALSE(overlay("gizmod.pod").found);
}

// Files of the wrong kind in the asset directory: a texture linked to a device of endless zeros is
// refused by its type (nothing is read from it) and its part drawn untextured; a FIFO in place of a
// mesh is refused without waiting for a writer, and stops the start-up by name.
TEST_F(GizmodModels, AFifoOrADeviceInPlaceOfAnAssetIsRefusedWithoutBlocking) {
  startVrsim();
  assets = dir + "/hostile";
  std::filesystem::copy(kAssets, assets, std::filesystem::copy_options::recursive);
  const std::string texture = assets + "/nano_back_mask/nano_back_mask.rgba";
  const std::string mesh = assets + "/nano_cap_bottom/nano_cap_bottom.obj";
  std::filesystem::remove(texture);
  ASSERT_EQ(symlink("/dev/zero", texture.c_str()), 0);
  std::filesystem::remove(mesh);
  ASSERT_EQ(mkfifo(mesh.c_str(), 0644), 0);
  auto g = startGizmod();
  EXPECT_EQ(exitCode(*g, 20000), 1) << g->transcript();
  EXPECT_GE(g->findLine("cannot load texture " + texture + ": cannot read (is a character device, not a regular file)"),
                         0)
      << g->transcript();
  EXPECT_GE(g->findLine(mesh + ": cannot read (is a FIFO, not a regular file)"), 0) << g->transcript();
  EXPECT_GE(g->findLine("cannot load nano_cap_bottom"), 0) << g->transcript();
}
