/*
 * Runs vrui, the glass and the player as real processes against one vrsim socket, and reads back
 * what they did. The processes meet in files: vrui is given the spec paths that the glass and the
 * player read, and the status paths they report to. The queries parse vrsim's overlay listing or
 * the glass status file afresh on each call, so a test can poll them.
 */
#include "loop_e2e.h"

#include <chrono>
#include <thread>

#include "stb_decode.h"

namespace {

std::string binary(const char* path) { return std::string(TZO_BINARY_DIR) + path; }

}  // namespace

// Returns once vrui has reported its first glass spec, or fails after 10 s. A fatal assertion
// leaves only this function, so the calling test runs on unless it checks for the failure.
void LoopE2E::startVrui() {
  vrui = std::make_unique<Proc>();
  ASSERT_TRUE(vrui->start({binary("/sim/client/vrui"), "--socket", socket, "--glass-spec", glassSpec(), "--glass-status",
                           outPath(prefix()), "--player-spec", playerSpec(), "--player-status", playerStatus(),
                           "--player-key", playerKey(), "--glass-on", "main"}));
  ASSERT_GE(vrui->waitLine("glass spec 1", 10000), 0) << vrui->transcript();
}

std::unique_ptr<Proc> LoopE2E::startGlass(const std::vector<std::string>& extra) {
  std::vector<std::string> args = {"--key-prefix", prefix(), "--spec", glassSpec(), "--scale", "0.25", "--fps", "10"};
  args.insert(args.end(), extra.begin(), extra.end());
  return startVitrd(args);
}

// Unlike startVrui this does not wait for any output, and a failed start still returns a non-null
// Proc.
std::unique_ptr<Proc> LoopE2E::startPlayer() {
  auto p = std::make_unique<Proc>();
  EXPECT_TRUE(p->start({binary("/gizmod/gizmod"), "--model", binary("/gizmod-assets"), "--spec", playerSpec(), "--out",
                        playerStatus(), "--key", playerKey(), "--fps", "10"},
                       {"VRSIM_SOCKET=" + socket}));
  return p;
}

namespace {

// The overlay `key` of vrsim's listing, or null.
const tzo::JVal* listed(const tzo::JVal& root, const std::string& key) {
  // The result points into `root`, which must outlive it.
  const tzo::JVal* list = root.get("overlays");
  if (!list) return nullptr;
  for (const tzo::JVal& o : list->items)
    if (const tzo::JVal* k = o.get("key"); k && k->text == key) return &o;
  return nullptr;
}

}  // namespace

// False covers a hidden overlay, an unlisted one and an unreadable listing alike.
bool LoopE2E::shown(const std::string& key) {
  tzo::JVal root;
  std::string error;
  if (!tzo::readDocument(ctl({"overlays"}), root, error)) return false;
  const tzo::JVal* o = listed(root, key);
  const tzo::JVal* v = o ? o->get("visible") : nullptr;
  return v && v->boolean;
}

tzo::v3 LoopE2E::position(const std::string& key) {
  tzo::JVal root;
  std::string error;
  tzo::v3 p;
  if (!tzo::readDocument(ctl({"overlays"}), root, error)) return p;
  const tzo::JVal* o = listed(root, key);
  if (o) tzo::readVec3(o->get("position"), p);
  return p;
}

long long LoopE2E::glassSeq() { return static_cast<long long>(glassStatusNumber("seq")); }

// Gives -1 when the file is missing, does not parse or lacks the number, so glassSeq is -1 until a
// status exists.
double LoopE2E::glassStatusNumber(const char* name) {
  std::string text, error;
  tzo::JVal root;
  if (!tzo::readFile(outPath(prefix()), text) || !tzo::readDocument(text, root, error)) return -1;
  return root.num(name, -1);
}

// Settled means two pictures in a row, about 400 ms apart, with identical pixels. The first has no
// predecessor and is never compared. After 40 pictures, some 16 s of waiting, it gives up. On
// success `path` holds the settled picture.
bool LoopE2E::settledView(const std::string& path, const std::string& size) {
  ViewPicture last;
  for (int i = 0; i < 40; i++) {
    ctlOk({"view", "left", path, "--size", size});
    ViewPicture now = loadView(path);
    if (i > 0 && now.w == last.w && now.px == last.px) return true;
    last = std::move(now);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
  }
  return false;
}

ViewPicture loadView(const std::string& path) {
  ViewPicture p;
  EXPECT_TRUE(loadPngRgba(path, p.w, p.h, p.px)) << path;
  return p;
}
