// --bench: the GPU clock samples taken by the loop and the summary printed at exit.
#include "process/bench.h"

#include <algorithm>
#include <cstdio>

#include "appendf.h"
#include "log.h"
#include "process/loop_steps.h"

namespace tzo::vitrd {

void sampleGpuClock(std::vector<float>& mhz, uint64_t& lastSampleNs, uint64_t now) {
  // At most one sample per 0.1 s; the stamp is set before the file is opened, so a missing file is
  // retried at that pace too.
  if (now - lastSampleNs <= 99999999ull) return;
  lastSampleNs = now;
  FILE* f = std::fopen("/sys/class/devfreq/3d00000.gpu/cur_freq", "re");
  if (!f) return;
  long long hz = 0;
  if (std::fscanf(f, "%lld", &hz) == 1 && hz > 0) mhz.push_back(float(double(hz) / 1e6));
  std::fclose(f);
}

void printBenchSummary(const std::vector<float>& frameMs, std::vector<float> clockMhz) {
  if (frameMs.size() <= 9) return;
  // Ten frames are the fewest that get here: one is dropped and nine stay, so t is never empty.
  std::vector<float> t(frameMs.begin() + frameMs.size() / 10, frameMs.end());
  std::sort(t.begin(), t.end());
  std::sort(clockMhz.begin(), clockMhz.end());
  size_t n = t.size();
  // Without samples the clock is 0 and the scaled time prints as 0; a 4 ms median at 451.5 MHz
  // scales to 2 ms.
  float clock = clockMhz.empty() ? 0 : clockMhz[clockMhz.size() / 2];
  float median = t[n / 2];
  logging::say("process", logging::Level::info,
               "bench: %zu frames, gpu median %.2f ms, p90 %.2f ms, min %.2f ms; GPU clock median %.0f MHz "
               "(%.2f ms at 903 MHz)",
               n, median, t[n * 9 / 10], t[0], clock, clock > 0 ? median * clock / 903 : 0.0f);
  int bins[8] = {};
  // 1.2 ms gives int(2.4) = 2, printed as <1.5; 3.5 ms and longer share the last bin.
  for (float ms : t) bins[std::min(int(ms * 2), 7)]++;
  std::string line = "bench: frames per 0.5 ms bin:";
  for (int b = 0; b < 7; b++) appendf(line, " %s%.1f:%d", "<", (b + 1) * 0.5, bins[b]);
  appendf(line, " %s%.1f:%d", ">=", 3.5, bins[7]);
  logging::say("process", logging::Level::info, "%s", line.c_str());
}

}  // namespace tzo::vitrd
