// Any bytes as a device spec: never a crash, and every value the reader lets through is usable.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "spec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SpecCheck check;
  Spec s;
  std::string text(reinterpret_cast<const char*>(data), size);
  applySpecText(text, s, check);
  bool finite = std::isfinite(s.rot.w + s.rot.x + s.rot.y + s.rot.z) &&
                std::isfinite(s.centre.x + s.centre.y + s.centre.z) &&
                std::isfinite(s.worldRot.w + s.worldRot.x + s.worldRot.y + s.worldRot.z) &&
                std::isfinite(s.worldCentre.x + s.worldCentre.y + s.worldCentre.z);
  if (!finite || !(s.scale >= 0.25f && s.scale <= 4) || !(s.nanoScale >= 0.25f && s.nanoScale <= 4))
    std::abort();
  return 0;
}
