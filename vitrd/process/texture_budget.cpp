/*
 * Works out what a surface's ring of targets costs and words the reason when it may not be
 * allocated.
 */
#include "process/texture_budget.h"

#include <cstdio>

namespace tzo::vitrd {

namespace {

std::string mib(uint64_t bytes) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f MiB", double(bytes) / double(1 << 20));
  return buf;
}

}  // namespace

// Negative sides count as 0, and widening comes before multiplying. 1024 x 1024 gives 12 MiB.
uint64_t ringBytes(int w, int h) { return 3ull * uint64_t(w > 0 ? w : 0) * uint64_t(h > 0 ? h : 0) * 4; }

std::string textureRefusal(int w, int h, uint64_t inUseBytes, int maxSide) {
  const std::string size = std::to_string(w) + "x" + std::to_string(h);
  if (maxSide > 0 && (w > maxSide || h > maxSide))
    return "its " + size + " texture exceeds the GPU's limit of " + std::to_string(maxSide) + " px";
  const uint64_t need = ringBytes(w, h);
  // Filling the budget exactly is allowed. A 4096 x 4096 ring needs 192 MiB, so a second one is
  // refused.
  if (inUseBytes + need > kTextureBudgetBytes)
    return "its " + size + " texture (3 x " + mib(need / 3) + ") exceeds the texture budget of " +
           mib(kTextureBudgetBytes) + " (" + mib(inUseBytes) + " in use)";
  return "";
}

}  // namespace tzo::vitrd
