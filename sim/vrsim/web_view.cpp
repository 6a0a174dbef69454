/*
 * Draws the wearer's two eyes side by side and offers the pair as a numbered JPEG. publishView
 * copies the runtime's world into a shared scene and raises its version when something differs;
 * renderLoop copies that scene out under the mutex, draws it unlocked and stores the finished
 * frame for awaitFrame. Requests drive it all: awaitFrame sets a deadline, and once it has passed
 * publishView returns at once and the render thread only naps.
 */
#include "web_view.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "camera.h"
#include "png.h"
#include "runtime.h"
#include "wire.h"

namespace vrsim {
namespace {

constexpr int kRenderThreads = 2;
constexpr int kJpegQuality = 80;

void napNs(uint64_t ns) {
  timespec ts{static_cast<time_t>(ns / 1000000000ull), static_cast<long>(ns % 1000000000ull)};
  nanosleep(&ts, nullptr);
}

// A differing byte counts as a change even between values that compare equal; the price is one
// more drawing.
bool sameQuad(const CameraQuad& a, const CameraQuad& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

bool sameMotion(const Motion& a, const Motion& b) {
  if (std::memcmp(&a.position, &b.position, sizeof a.position) != 0 || std::memcmp(&a.ypr, &b.ypr, sizeof a.ypr) != 0)
    return false;
  // Sizes are compared first, so memcmp stays within both paths.
  return a.loop == b.loop && a.startS == b.startS && a.path.size() == b.path.size() &&
         (a.path.empty() || std::memcmp(a.path.data(), b.path.data(), a.path.size() * sizeof a.path[0]) == 0);
}

// Both eyes side by side, left first, as RGB rows.
void renderPair(const ViewScene& s, uint64_t nowNs, std::vector<uint8_t>& rgb) {
  // With eyes 100 pixels wide, a row is 600 bytes and the right eye's part starts at byte 300.
  const uint32_t stride = 2 * kViewEyeWidth * 3;
  rgb.resize(size_t(stride) * kViewEyeHeight);
  std::vector<uint8_t> eye(size_t(kViewEyeWidth) * 3 * kViewEyeHeight);
  Pose head = poseAt(s.head, runtimeSecondsAt(s.startNs, nowNs));
  for (int e = 0; e < 2; e++) {
    CameraView view;
    Pose offset;
    offset.t = s.eyes[e];
    view.camera = head * offset;
    view.width = kViewEyeWidth;
    view.height = kViewEyeHeight;
    view.stride = kViewEyeWidth * 3;
    view.quads = s.quads;
    renderCameraFrame(view, eye.data(), kRenderThreads);
    for (uint32_t y = 0; y < kViewEyeHeight; y++)
      std::memcpy(rgb.data() + size_t(y) * stride + size_t(e) * kViewEyeWidth * 3, eye.data() + size_t(y) * view.stride,
                  view.stride);
  }
}

void renderLoop(ViewStream& v) {
  std::vector<uint8_t> rgb;
  // Matches no version publishView has counted up to, so the first wanted pass draws whatever
  // scene there is.
  uint64_t drawnVersion = UINT64_MAX;
  uint64_t seq = 0;
  uint64_t lastNs = 0;
  std::vector<uint64_t> recent;  // when the frames of the last second were made
  while (!v.stop.load(std::memory_order_acquire)) {
    uint64_t now = monoNs();
    recent.erase(std::remove_if(recent.begin(), recent.end(), [&](uint64_t t) { return now - t > 1000000000ull; }),
                 recent.end());
    v.fpsTimes100.store(static_cast<uint32_t>(recent.size() * 100), std::memory_order_release);
    if (!viewWanted(v, now)) {
      // awaitFrame does not notify when it moves the deadline, so it is polled here; a new request
      // is noticed after about 20 ms.
      napNs(20000000);
      continue;
    }
    if (now - lastNs < kViewFramePeriodNs) {
      napNs(kViewFramePeriodNs - (now - lastNs));
      continue;
    }
    ViewScene scene;
    uint64_t version;
    {
      std::unique_lock<std::mutex> lock(v.mutex);
      // A still world is drawn once; an animated head keeps moving on its own.
      if (v.sceneVersion == drawnVersion && v.scene.head.path.size() < 2 && v.latest) {
        // Needs no predicate: after a wake-up or the time limit, the loop checks stop, demand and
        // version afresh.
        v.changed.wait_for(lock, std::chrono::milliseconds(100));
        continue;
      }
      // Copied so that drawing runs without the mutex, which publishView and awaitFrame need.
      scene = v.scene;
      version = v.sceneVersion;
    }
    uint64_t start = monoNs();
    renderPair(scene, start, rgb);
    auto frame = std::make_shared<ViewFrame>();
    frame->seq = ++seq;
    frame->width = 2 * kViewEyeWidth;
    frame->height = kViewEyeHeight;
    // A failed encode leaves drawnVersion behind, so the scene is tried again; the skipped number
    // does no harm, as awaitFrame only looks for a greater one.
    if (!encodeJpeg(rgb.data(), frame->width, frame->height, kJpegQuality, frame->jpeg)) continue;
    lastNs = monoNs();
    v.renderNs.store(lastNs - start, std::memory_order_release);
    v.rendered.fetch_add(1, std::memory_order_acq_rel);
    recent.push_back(lastNs);
    // The version copied with the scene, not the current one: if 6 was published while 5 was being
    // drawn, 6 is still drawn next.
    drawnVersion = version;
    std::lock_guard<std::mutex> lock(v.mutex);
    v.latest = std::move(frame);
    v.changed.notify_all();
  }
}

}  // namespace

bool ViewScene::operator==(const ViewScene& o) const {
  if (!sameMotion(head, o.head) || startNs != o.startNs || quads.size() != o.quads.size() ||
      std::memcmp(eyes, o.eyes, sizeof eyes) != 0)
    return false;
  for (size_t i = 0; i < quads.size(); i++)
    if (!sameQuad(quads[i], o.quads[i])) return false;
  return true;
}

void startViewStream(ViewStream& v) {
  v.stop.store(false);
  v.thread = std::thread(renderLoop, std::ref(v));
}

void stopViewStream(ViewStream& v) {
  v.stop.store(true, std::memory_order_release);
  {
    std::lock_guard<std::mutex> lock(v.mutex);
    v.changed.notify_all();
  }
  if (v.thread.joinable()) v.thread.join();
}

bool viewWanted(const ViewStream& v, uint64_t nowNs) {
  return nowNs < v.wantedUntilNs.load(std::memory_order_acquire);
}

void publishView(const Runtime& rt, ViewStream& v) {
  if (!viewWanted(v, monoNs())) return;
  ViewScene s;
  s.head = rt.world.head;
  s.eyes[0] = rt.world.eyeLeft;
  s.eyes[1] = rt.world.eyeRight;
  s.startNs = rt.startNs;
  s.quads = steamQuads(rt);
  std::lock_guard<std::mutex> lock(v.mutex);
  // Version 0 means nothing was published yet, so the first scene goes in even if it equals the
  // default one.
  if (v.sceneVersion > 0 && s == v.scene) return;
  v.scene = std::move(s);
  v.sceneVersion++;
  v.changed.notify_all();
}

std::shared_ptr<const ViewFrame> awaitFrame(ViewStream& v, uint64_t after, uint64_t waitNs) {
  v.wantedUntilNs.store(monoNs() + kViewWantedForNs, std::memory_order_release);
  std::unique_lock<std::mutex> lock(v.mutex);
  // With `after` at 12, frame 12 keeps the caller waiting and frame 13 is returned at once.
  v.changed.wait_for(lock, std::chrono::nanoseconds(waitNs), [&] {
    return v.stop.load(std::memory_order_acquire) || (v.latest && v.latest->seq > after);
  });
  if (v.latest && v.latest->seq > after) return v.latest;
  return nullptr;
}

}  // namespace vrsim
