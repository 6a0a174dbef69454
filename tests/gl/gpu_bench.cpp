// Prints what the sim's GPU layer costs: creating and releasing a ring of three targets of a
// headset-sized surface, and the read-back that every submission pays in the sim build (a real
// DMA-buf needs none), per megapixel, so frame budgets measured in the sim can subtract it.
// Optional arguments: width height (default 1440 1632).
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "../bench/bench_timing.h"
#include "dma_target.h"
#include "sim_readback.h"

using namespace tzo;

namespace {

using bench::Clock;
using bench::msSince;
using Stats = bench::Figures;

Stats stats(std::vector<double> v) { return bench::figuresOf(std::move(v)); }

void clearTo(const DmaTarget& t, float grey) {
  glBindFramebuffer(GL_FRAMEBUFFER, t.fb);
  glViewport(0, 0, t.width, t.height);
  glClearColor(grey, grey, grey, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glFinish();
}

}  // namespace

int main(int argc, char** argv) {
  int w = argc > 2 ? std::atoi(argv[1]) : 1440;
  int h = argc > 2 ? std::atoi(argv[2]) : 1632;
  Gfx gfx;
  if (!gfx.init()) return 1;
  std::printf("%s", gfxSummary(gfx).c_str());
  double megapixels = double(w) * h / 1e6;

  // Ring of three: create all three, then release all three.
  std::vector<double> create, release;
  for (int rep = 0; rep < 25; rep++) {
    std::array<DmaTarget, 3> ring;
    auto t0 = Clock::now();
    for (DmaTarget& t : ring)
      if (!t.create(gfx, w, h)) return 1;
    glFinish();
    create.push_back(msSince(t0));
    t0 = Clock::now();
    for (DmaTarget& t : ring) releaseTarget(gfx, t, {});
    glFinish();
    release.push_back(msSince(t0));
  }
  Stats c = stats(create), r = stats(release);
  std::printf("ring of three %dx%d: create %.3f ms (min %.3f), release %.3f ms (min %.3f), together %.3f ms\n", w,
              h, c.median, c.min, r.median, r.min, c.median + r.median);

  // Read-back: the first one of a new target also faults its memfd pages in.
  std::vector<double> first, steady;
  for (int rep = 0; rep < 10; rep++) {
    DmaTarget t;
    if (!t.create(gfx, w, h)) return 1;
    clearTo(t, 0.5f);
    auto t0 = Clock::now();
    tzoSimReadBack(t.fd);
    first.push_back(msSince(t0));
    for (int i = 0; i < 4; i++) {
      clearTo(t, 0.25f * i);
      t0 = Clock::now();
      tzoSimReadBack(t.fd);
      steady.push_back(msSince(t0));
    }
    releaseTarget(gfx, t, {});
  }
  Stats f = stats(first), s = stats(steady);
  std::printf("read-back %dx%d (%.2f MP): %.3f ms (min %.3f) = %.3f ms per MP; first of a new target %.3f ms = %.3f "
              "ms per MP\n",
              w, h, megapixels, s.median, s.min, s.median / megapixels, f.median, f.median / megapixels);
  gfx.teardown();
  return 0;
}
