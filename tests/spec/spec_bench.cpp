// Prints how long parseSpec takes on the built-in demo spec and on a busy 64 KB spec (many
// surfaces, slabs, holes, edges and plates). `spec_bench --sample BYTES` prints such a spec instead
// (the fuzzer's large seed is made this way); `spec_bench FILE` also times a spec file.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "spec/spec.h"
#include "spec_sample.h"

using namespace tzo;
using namespace tzo::vitrd;

namespace {

// Microseconds per parse: the best mean of five batches of at least 0.2 s each.
double microsPerParse(const std::string& text) {
  using clock = std::chrono::steady_clock;
  double best = 1e30;
  for (int batch = 0; batch < 5; batch++) {
    size_t reps = 0;
    const auto t0 = clock::now();
    double seconds = 0;
    while (seconds < 0.2) {
      Spec s;
      std::string err;
      if (!parseSpec(text, s, err)) {
        std::fprintf(stderr, "refused: %s\n", err.c_str());
        std::exit(1);
      }
      reps++;
      seconds = std::chrono::duration<double>(clock::now() - t0).count();
    }
    best = std::min(best, seconds / double(reps) * 1e6);
  }
  return best;
}

void report(const char* name, const std::string& text) {
  Spec s;
  std::string err;
  parseSpec(text, s, err);
  size_t slabs = 0, plates = 0;
  for (const SurfSpec& surf : s.surfaces) slabs += surf.slabs.size(), plates += surf.plates.size();
  const double us = microsPerParse(text);
  std::printf("%-12s %7zu bytes  %3zu surfaces %4zu slabs %4zu plates  parseSpec %9.1f us  %6.1f MB/s\n", name,
              text.size(), s.surfaces.size(), slabs, plates, us, double(text.size()) / us);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--sample") == 0) {
    std::fputs(sampleSpec(std::strtoul(argv[2], nullptr, 10)).c_str(), stdout);
    return 0;
  }
  report("demo spec", kDemoSpec);
  report("64 KB spec", sampleSpec(64 * 1024));
  if (argc == 2) {
    std::string text;
    if (!readFile(argv[1], text)) {
      std::fprintf(stderr, "cannot read %s\n", argv[1]);
      return 1;
    }
    report(argv[1], text);
  }
  return 0;
}
