// What placing surfaces and rebuilding the feed masks costs against vrsim serving the whole
// gamepad interface: one surface refresh (with and without its lookup) and one full mask rebuild
// (the main surface plus five unbacked overlays), each as p50 / p99 over many runs.
//   build/tests/geometry/masks_bench [RUNS]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "vrsim_harness.h"
#include "state/vitrd.h"
#include "steps/masks.h"
#include "steps/steam_geometry.h"

using namespace tzo::vitrd;

namespace {

// Both figures are in microseconds.
struct Figures {
  double p50, p99;
};

// Sorts the run times and picks by index: for 2000 runs, p50 is entry 1000 and p99 entry 1980. At
// least one run is needed, since an empty list has no entry to pick.
template <typename F>
Figures timeRuns(int runs, F&& f) {
  std::vector<double> us;
  for (int i = 0; i < runs; i++) {
    uint64_t t0 = monoNowNs();
    f(i);
    us.push_back(double(monoNowNs() - t0) / 1e3);
  }
  std::sort(us.begin(), us.end());
  return {us[us.size() / 2], us[std::min(us.size() - 1, us.size() * 99 / 100)]};
}

}  // namespace

int main(int argc, char** argv) {
  // atoi gives 0 for text that is not a number, which the lower limit turns into 10 runs.
  int runs = argc > 1 ? std::max(10, std::atoi(argv[1])) : 2000;
  // The process id keeps benchmarks running at the same time on separate sockets.
  std::string socket = "/tmp/masks-bench-" + std::to_string(getpid()) + ".sock";
  Proc vrsim;
  std::string scene = std::string(TZO_SOURCE_DIR) + "/sim/vrsim/scenes/gamepadui.json";
  if (!startVrsimProcess(vrsim, socket, scene)) return 1;
  // Has to be set before VR_Init, which connects to the simulator.
  setenv("VRSIM_SOCKET", socket.c_str(), 1);
  vr::EVRInitError err = vr::VRInitError_None;
  vr::VR_Init(&err, vr::VRApplication_Overlay);
  if (err != vr::VRInitError_None) {
    std::fprintf(stderr, "VR_Init: %s\n", vr::VR_GetVRInitErrorAsEnglishDescription(err));
    return 1;
  }
  PlacementLink link{vr::VROverlay(), false, true, 0};
  std::vector<std::unique_ptr<Surface>> surfaces;
  Options opt;
  Spec spec;
  FeedMasks masks;
  auto s = std::make_unique<Surface>();
  s->spec.name = "main";
  s->spec.overlayKey = kSteamMainKey;
  s->spec.texW = 1920;
  s->spec.texH = 1080;
  surfaces.push_back(std::move(s));
  Surface& main = *surfaces[0];
  Pose head;
  head.t = {0, 1.6f, 0};
  uint64_t now = monoNowNs();

  // The label lines go nowhere while timing.
  std::fflush(stdout);
  int savedOut = dup(1);
  int devNull = open("/dev/null", O_WRONLY);
  dup2(devNull, 1);
  // The clock passed in is advanced by hand, 1 ms per run. The first run looks the overlay up; a
  // known handle is confirmed only after more than 2 s, so lookups are far too rare to reach p99.
  Figures measure = timeRuns(runs, [&](int) { refreshGeometry(main, link, head, now += 1000000, true); });
  // Steps of 2.1 s exceed the two-second confirmation interval, so every run includes a lookup.
  Figures lookup =
      timeRuns(runs, [&](int) { refreshGeometry(main, link, head, now += 2100000000ull, true); });
  // A quarter of a second is the shortest interval between rebuilds; with a smaller step some
  // calls would return early and be timed as rebuilds.
  Figures rebuild = timeRuns(runs, [&](int) {
    updateMasks(masks, {surfaces, opt, spec}, link, true, head, now += 250000000ull);
  });
  size_t quads = masks.quads.size();
  // Buffered label lines must be written while descriptor 1 still points to /dev/null, or they
  // would appear among the results.
  std::fflush(stdout);
  dup2(savedOut, 1);
  close(savedOut);
  close(devNull);

  std::printf("surface refresh, known handle: p50 %.1f us, p99 %.1f us\n", measure.p50, measure.p99);
  std::printf("surface refresh with lookup:   p50 %.1f us, p99 %.1f us\n", lookup.p50, lookup.p99);
  std::printf("mask rebuild (%zu quads):       p50 %.1f us, p99 %.1f us\n", quads, rebuild.p50, rebuild.p99);
  // Microseconds times 4 per second, over 1e6 and times 100 for percent, is a division by 1e4: 500
  // us gives 0.20 %.
  std::printf("at 4 rebuilds a second: %.2f %% of one core\n", rebuild.p50 * 4 / 1e4);
  vr::VR_Shutdown();
  vrsim.signal(SIGTERM);
  vrsim.waitExit(3000);
  return 0;
}
