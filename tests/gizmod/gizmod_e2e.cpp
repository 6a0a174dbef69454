/*
 * Runs the gizmod daemon as a child process against the fixture's vrsim and gathers what it
 * produces. Control goes in through the spec file and vrsim's socket. Results come back as the
 * status file, vrsim's submit count and captures, and the raw dump image. SetUp has to run first,
 * since it fills the paths the other methods use.
 */
#include "gizmod_e2e.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "atomic_file.h"
#include "stb_decode.h"
#include "test_assets.h"

std::string gizmodPath() { return std::string(TZO_BINARY_DIR) + "/gizmod/gizmod"; }
std::string videoToolPath() { return std::string(TZO_BINARY_DIR) + "/tools/gizmod_video"; }
std::string viewToolPath() { return std::string(TZO_BINARY_DIR) + "/tools/gizmod_view"; }

void GizmodE2E::SetUp() {
  VitrdE2E::SetUp();
  assets = dir + "/assets";
  ASSERT_TRUE(writeTestAssets(assets));
  specPath = dir + "/gizmod.json";
  out = "/dev/shm/tzo/" + tag + "-out.json";
}

void GizmodE2E::writeDeviceSpec(const std::string& json) { ASSERT_TRUE(writeAtomic(specPath, json)); }

std::vector<std::string> GizmodE2E::gizmodArgs(const std::vector<std::string>& extra) {
  std::vector<std::string> args = {"--model", assets, "--spec", specPath, "--out", out};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

// Returns without waiting for the daemon to be ready; a failed start is recorded as a test failure
// and the Proc is still returned.
std::unique_ptr<Proc> GizmodE2E::startGizmod(const std::vector<std::string>& extra) {
  auto p = std::make_unique<Proc>();
  std::vector<std::string> argv = {gizmodPath()};
  for (const std::string& a : gizmodArgs(extra)) argv.push_back(a);
  EXPECT_TRUE(p->start(argv, {"VRSIM_SOCKET=" + socket}));
  return p;
}

std::unique_ptr<Proc> GizmodE2E::startDrawing(const std::string& spec) {
  startVrsim();
  ctlOk({"dashboard", "on"});
  writeDeviceSpec(spec);
  auto g = startGizmod();
  EXPECT_GE(g->waitEvent("gizmod", "layout", {}, 10000), 0) << g->transcript();
  EXPECT_TRUE(eventually(10000, [&] { return submits() > 0; })) << g->transcript();
  return g;
}

// Two polls at least a second apart must see the same count: with 7, 8, 8 the third poll succeeds.
// Starting at -1 keeps the first poll from matching.
bool GizmodE2E::submitsSettled() {
  int64_t landed = -1;
  return eventually(20000, [&] {
    int64_t now = submits();
    if (now == landed) return true;
    landed = now;
    std::this_thread::sleep_for(std::chrono::seconds(1));
    return false;
  });
}

// A file that loads but does not parse leaves read false with text still filled. Absent frames or
// fps give -1, distinct from a real 0.
GizmodStatus GizmodE2E::status() {
  GizmodStatus s;
  if (!readFile(out, s.text)) return s;
  std::string error;
  if (!readDocument(s.text, s.doc, error)) return s;
  s.read = true;
  const JVal* ok = s.doc.get("ok");
  s.ok = ok && ok->kind == JVal::Bool && ok->boolean;
  s.frames = int64_t(s.doc.num("frames", -1));
  s.fps = s.doc.num("fps", -1);
  s.updated = s.doc.num("updated", 0);
  s.texW = int(s.doc.num("texW", 0));
  s.texH = int(s.doc.num("texH", 0));
  return s;
}

Picture GizmodE2E::capture(const std::string& key) {
  Picture p;
  std::string png = dir + "/capture.png";
  ctlOk({"capture", key, png});
  loadPngRgba(png, p.w, p.h, p.px);
  return p;
}

// Expects "RGBA", two 32-bit sizes, then the pixels: a 2x3 image is exactly 12 + 24 = 36 bytes. A
// mismatch yields an empty Picture.
Picture GizmodE2E::dumpImage() {
  Picture p;
  std::string b;
  if (!readFile("/tmp/tzo/gizmod-dump.rgba", b) || b.size() < 12 || b.compare(0, 4, "RGBA") != 0) return p;
  int32_t wh[2];
  std::memcpy(wh, b.data() + 4, 8);
  size_t n = size_t(wh[0]) * size_t(wh[1]) * 4;
  if (wh[0] <= 0 || wh[1] <= 0 || b.size() != 12 + n) return p;
  p.w = wh[0];
  p.h = wh[1];
  p.px.assign(b.begin() + 12, b.end());
  return p;
}
