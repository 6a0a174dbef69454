/*
 * Makes the page's JPEG frames on one thread and hands the newest to waiting web threads. A
 * request in awaitFrame moves a deadline forward; while it lies ahead, renderLoop asks the runtime
 * for a description of the world, draws and encodes it if its text changed, and swaps the result
 * in as the latest frame. The condition variable serves both directions: requests wake the
 * renderer, finished frames wake the requests. The bridge must outlive the stream's thread.
 */
#include "web_view.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "gfx.h"
#include "png.h"
#include "view_ctl.h"
#include "view_source.h"
#include "wearer_view.h"
#include "web_bridge.h"
#include "wire.h"

namespace vrsim {
namespace {

constexpr int kJpegQuality = 80;
constexpr uint64_t kAskTimeoutNs = 500000000ull;

void napNs(uint64_t ns) {
  timespec ts{static_cast<time_t>(ns / 1000000000ull), static_cast<long>(ns % 1000000000ull)};
  nanosleep(&ts, nullptr);
}

bool wanted(const ViewStream& v, uint64_t nowNs) { return nowNs < v.wantedUntilNs.load(std::memory_order_acquire); }

// One frame of the world the runtime described in `json` (with its textures' descriptors, which
// this takes), as RGB rows of both eyes side by side.
bool renderFrame(wearer::Renderer& renderer, ViewPixels& pixels, const std::string& json, std::vector<int>& fds,
                 std::vector<uint8_t>& rgb, int& w, int& h) {
  ViewSource src;
  std::string error;
  if (!readViewSource(json, fds, src, error)) {
    for (int fd : fds) close(fd);
    fds.clear();
    std::printf("vrsim: web view: %s\n", error.c_str());
    return false;
  }
  // src holds the descriptors from here on, so their numbers are dropped without closing them;
  // closing them here would take them away before fillViewPixels runs.
  fds.clear();
  std::vector<wearer::Unsupported> problems;
  fillViewPixels(src, pixels, problems);
  w = kViewEyeWidth;
  // Keeps the display's proportions: a 2000 x 2200 eye gives 480 * 2200 / 2000 = 528 rows. A width
  // of zero cannot be divided by and gives a square instead.
  h = src.eyeW > 0 ? std::clamp(kViewEyeWidth * src.eyeH / src.eyeW, 16, 4 * kViewEyeWidth) : kViewEyeWidth;
  std::vector<uint8_t> rgba;
  wearer::Report report;
  bool ok = wearer::renderView(renderer, src.scene, wearer::Which::Pair, w, h, rgba, report);
  releaseViewPixels(src, pixels);
  if (!ok) return false;
  // renderView was given one eye's width, but its rows hold the pair, so 480 becomes 960 from here
  // on.
  w *= 2;
  rgb.resize(size_t(w) * size_t(h) * 3);
  for (size_t i = 0, n = size_t(w) * size_t(h); i < n; i++)
    for (int c = 0; c < 3; c++) rgb[i * 3 + c] = rgba[i * 4 + c];
  return true;
}

void renderLoop(ViewStream& v) {
  Gfx gfx;
  wearer::Renderer renderer;
  if (!gfx.init() || !wearer::initRenderer(renderer)) {
    std::printf("vrsim: the web page's view cannot render (see above); it stays blank\n");
    gfx.teardown();
    return;
  }
  ViewPixels pixels;
  std::vector<uint8_t> rgb;
  std::string drawn;  // the world of the last frame: the same world is not drawn again
  uint64_t seq = 0, lastNs = 0;
  std::vector<uint64_t> recent;  // when the frames of the last second were made
  while (!v.stop.load(std::memory_order_acquire)) {
    uint64_t now = monoNs();
    recent.erase(std::remove_if(recent.begin(), recent.end(), [&](uint64_t t) { return now - t > 1000000000ull; }),
                 recent.end());
    v.fpsTimes100.store(static_cast<uint32_t>(recent.size() * 100), std::memory_order_release);
    if (!wanted(v, now)) {
      // Forgetting the world gives the first request after a pause a new frame even if nothing
      // moved meanwhile.
      drawn.clear();
      // Asleep until a viewer asks (awaitFrame wakes it), so an unwatched page costs nothing.
      std::unique_lock<std::mutex> lock(v.mutex);
      v.changed.wait_for(lock, std::chrono::seconds(1), [&] {
        return v.stop.load(std::memory_order_acquire) || wanted(v, monoNs());
      });
      continue;
    }
    if (now - lastNs < kViewFramePeriodNs) {
      napNs(kViewFramePeriodNs - (now - lastNs));
      continue;
    }
    // Set before asking, so a failed ask or an unchanged world also waits out the frame period
    // before the next try.
    lastNs = now;
    CtlReply r;
    if (!askRuntime(*v.bridge, {"view"}, r, kAskTimeoutNs) || !r.ok) {
      for (int fd : r.fds) close(fd);
      continue;
    }
    if (r.text == drawn) {
      for (int fd : r.fds) close(fd);
      continue;
    }
    uint64_t start = monoNs();
    auto frame = std::make_shared<ViewFrame>();
    if (!renderFrame(renderer, pixels, r.text, r.fds, rgb, frame->width, frame->height) ||
        !encodeJpeg(rgb.data(), static_cast<uint32_t>(frame->width), static_cast<uint32_t>(frame->height), kJpegQuality,
                    frame->jpeg))
      continue;
    // Remembered only after a successful encode, so a world that failed to draw is tried again.
    drawn = r.text;
    frame->seq = ++seq;
    uint64_t end = monoNs();
    v.renderNs.store(end - start, std::memory_order_release);
    v.rendered.fetch_add(1, std::memory_order_acq_rel);
    v.width.store(frame->width);
    v.height.store(frame->height);
    recent.push_back(end);
    std::lock_guard<std::mutex> lock(v.mutex);
    v.latest = std::move(frame);
    v.changed.notify_all();
  }
  wearer::releaseRenderer(renderer);
  gfx.teardown();
}

}  // namespace

void startViewStream(ViewStream& v, WebBridge& bridge) {
  v.bridge = &bridge;
  v.stop.store(false);
  v.thread = std::thread(renderLoop, std::ref(v));
}

void stopViewStream(ViewStream& v) {
  v.stop.store(true, std::memory_order_release);
  {
    // Waiters test the flag under the mutex, so taking it before notifying means one that tested
    // too early is already asleep and gets the wake-up.
    std::lock_guard<std::mutex> lock(v.mutex);
    v.changed.notify_all();
  }
  if (v.thread.joinable()) v.thread.join();
}

std::shared_ptr<const ViewFrame> awaitFrame(ViewStream& v, uint64_t after, uint64_t waitNs) {
  uint64_t now = monoNs();
  // Read before the deadline moves; afterwards the renderer would look awake, and a sleeping one
  // would go on sleeping until its one-second wait ran out.
  bool asleep = !wanted(v, now);
  v.wantedUntilNs.store(now + kViewWantedForNs, std::memory_order_release);
  std::unique_lock<std::mutex> lock(v.mutex);
  if (asleep) v.changed.notify_all();
  v.changed.wait_for(lock, std::chrono::nanoseconds(waitNs), [&] {
    return v.stop.load(std::memory_order_acquire) || (v.latest && v.latest->seq > after);
  });
  if (v.latest && v.latest->seq > after) return v.latest;
  return nullptr;
}

}  // namespace vrsim
