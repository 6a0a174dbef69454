// Any bytes as a device spec: never a crash, and every value the reader lets through is usable.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "layout.h"
#include "spec.h"

using namespace tzo::gizmod;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SpecCheck check;
  Spec s;
  std::string text(reinterpret_cast<const char*>(data), size);
  applySpecText(text, s, check);
  bool finite = std::isfinite(s.rot.w + s.rot.x + s.rot.y + s.rot.z) &&
                std::isfinite(s.centre.x + s.centre.y + s.centre.z) &&
                std::isfinite(s.worldRot.w + s.worldRot.x + s.worldRot.y + s.worldRot.z) &&
                std::isfinite(s.worldCentre.x + s.worldCentre.y + s.worldCentre.z);
  // Positive finite scales whose layout the GPU holds within the budget of render targets.
  const Layout l = makeLayout(s.scale, s.nanoScale);
  const bool sized = s.scale > 0 && s.nanoScale > 0 && std::isfinite(s.scale) && std::isfinite(s.nanoScale) &&
                     l.texW <= check.maxTexture && l.texH <= check.maxTexture &&
                     uint64_t(l.texW) * uint64_t(l.texH) * kTargetBytesPerPixel <= kTargetBudgetBytes;
  if (!finite || !sized) std::abort();
  return 0;
}
