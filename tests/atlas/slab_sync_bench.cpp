// Prints how long one spec application takes to place a surface's slabs when the spec carries far
// more of them than the atlas holds (a writer that keeps adding slabs), first and again, for a few
// slab sizes on a 1920 x 1080 window at the default scale.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "state/vitrd.h"
#include "steps/slab_sync.h"

using namespace tzo::vitrd;

namespace {

// One application; its report lines (layout, unplaceable slabs) are not what is measured.
double applySeconds(Surface& s, const Options& opt, const Spec& spec, uint64_t now) {
  std::fflush(stdout);
  const int saved = dup(1), devNull = open("/dev/null", O_WRONLY);
  dup2(devNull, 1);
  auto t0 = std::chrono::steady_clock::now();
  syncSlots(s, opt, spec, now);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  close(devNull);
  return seconds;
}

void run(int count, float side) {
  Surface s;
  Options opt;
  Spec spec;
  s.spec.name = "main";
  s.spec.texW = 1920;
  s.spec.texH = 1080;
  for (int i = 0; i < count; i++) {
    SlabSpec sl;
    sl.id = "slab" + std::to_string(i);
    sl.w = sl.h = side;
    s.spec.slabs.push_back(sl);
  }
  const double first = applySeconds(s, opt, spec, 1000000000ull);
  const double again = applySeconds(s, opt, spec, 2000000000ull);
  std::printf("%6d slabs of %3.0f px: %5zu placed, %5zu unplaceable; first %8.1f ms, again %8.1f ms\n", count,
               side, s.slabSlots.size(), s.unplaceable.size(), first * 1e3, again * 1e3);
}

}  // namespace

int main() {
  run(100, 40);
  run(3000, 40);
  run(10000, 40);
  run(10000, 13);
  run(16000, 1);
  return 0;
}
