// The descriptors of the buffers this process imported, so that a submission can first have the
// sim's GPU backend copy the drawn pixels into the buffer that vrsim reads.
#pragma once

#include <cstdint>

namespace vrsim {

void rememberImport(uint64_t handle, int fd);
void forgetImport(uint64_t handle);
// Copies the current pixels of the render target behind `handle` into its buffer, when the handle
// came from an import of a target that the GPU backend still has.
void readBackImport(uint64_t handle);

}  // namespace vrsim
