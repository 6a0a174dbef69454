// Prints, in one run: `process` on a 1280 x 960 RGB24 frame at the daemon's decimation of 4 against
// a memcpy of the same frame, and the time vrsim takes to film one camera frame of the gamepad
// interface's scene (the test room and its Steam overlays) against the camera's frame period, on
// one thread and on the four vrsim uses. Optional argument: repetitions (default 30).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../bench/bench_timing.h"
#include "camera.h"
#include "json.h"
#include "room/feed.h"
#include "runtime.h"
#include "scene.h"

using namespace tzo;
using namespace tzo::vitrd;

namespace {

using bench::Clock;
using bench::msSince;

template <typename F>
bench::Figures timeIt(int reps, F&& once) {
  once();
  std::vector<double> ms;
  for (int i = 0; i < reps; i++) {
    auto t0 = Clock::now();
    once();
    ms.push_back(msSince(t0));
  }
  return bench::figuresOf(std::move(ms));
}

}  // namespace

int main(int argc, char** argv) {
  int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;

  FeedCapture c;
  c.width = 1280;
  c.height = 960;
  c.stride = 1280 * 3;
  c.keep = 4;
  std::vector<uint8_t> frame(size_t(c.stride) * c.height), copy(frame.size());
  for (size_t i = 0; i < frame.size(); i++) frame[i] = uint8_t(i * 7 + 3);
  FeedFrame taken;
  uint64_t t = 1;
  bench::Figures process = timeIt(reps, [&] {
    c.process(frame.data(), frame.size(), t++);
    c.take(taken);
  });
  bench::Figures memcpyMs = timeIt(reps, [&] { std::memcpy(copy.data(), frame.data(), frame.size()); });
  std::printf("process 1280x960 RGB24 at 1/4 -> 320x240 RGBA: median %.3f ms, min %.3f ms\n", process.median,
              process.min);
  std::printf("memcpy of the same %zu bytes:        median %.3f ms, min %.3f ms (process / memcpy %.1fx)\n",
              frame.size(), memcpyMs.median, memcpyMs.min, process.median / memcpyMs.median);

  vrsim::World world = vrsim::defaultWorld();
  std::string text, error;
  std::string scene = std::string(TZO_SOURCE_DIR) + "/sim/vrsim/scenes/gamepadui.json";
  if (!readFile(scene, text) || !vrsim::readScene(text, world, error)) {
    std::fprintf(stderr, "cannot read %s %s\n", scene.c_str(), error.c_str());
    return 1;
  }
  vrsim::Runtime rt;
  vrsim::initRuntime(rt, world, 0);
  vrsim::CameraView view;
  Pose head = vrsim::poseAt(world.head, 0);
  Pose eye;
  eye.t = world.eyeRight;
  view.camera = head * eye;
  view.quads = vrsim::steamQuads(rt);
  std::vector<uint8_t> pixels(size_t(view.stride) * view.height);
  double period = 1000.0 / world.camera.hz;
  for (int threads : {1, 4}) {
    bench::Figures film =
        timeIt(std::max(3, reps / 3), [&] { vrsim::renderCameraFrame(view, pixels.data(), threads); });
    std::printf(
        "vrsim films a %ux%u camera frame (%zu Steam overlays) on %d thread%s: median %.2f ms, min %.2f ms, "
        "%.0f%% of the %.1f ms frame period\n",
        view.width, view.height, view.quads.size(), threads, threads == 1 ? "" : "s", film.median, film.min,
        film.median * 100 / period, period);
  }
  return 0;
}
