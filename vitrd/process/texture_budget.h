// The budget of the surfaces' render targets: every surface has a ring of three full-size targets,
// and a spec may ask for many large surfaces (six of 8192 x 8192 px took 4.3 GB). Rings are
// allocated while they fit the budget and the GPU's largest renderbuffer; a surface beyond either
// is refused (not drawn) with one line and a "refused" member in the status file.
#pragma once

#include <cstdint>
#include <string>

namespace tzo::vitrd {

// All rings together, in bytes.
constexpr uint64_t kTextureBudgetBytes = 256ull << 20;

// The bytes of a ring of three w x h RGBA8 targets.
uint64_t ringBytes(int w, int h);

// Why a ring of w x h targets may not be allocated while other rings hold `inUseBytes`, given the
// GPU's largest renderbuffer side `maxSide` (0: unknown); "" when it may.
std::string textureRefusal(int w, int h, uint64_t inUseBytes, int maxSide);

}  // namespace tzo::vitrd
