// The request handlers behind handleRequest, one per interface group. Each decodes the fields of
// its operations from `r` (positioned after the header), answers into `w`, and returns false for
// an operation it does not know or a packet of the wrong length.
#pragma once

#include "runtime.h"
#include "wire.h"

namespace vrsim {

// Overlays, textures, the dashboard and buffer import. `fd` is the descriptor that came with the
// packet; an import takes it (sets it to -1).
bool answerOverlay(Runtime& rt, Client& c, uint32_t op, Reader& r, int& fd, Writer& w);
// Tracking, display timing, properties, events, input sources and render-model components.
bool answerSystem(Runtime& rt, Client& c, uint32_t op, Reader& r, uint64_t nowNs, Writer& w);

// A pose as OpenVR's row-major 3 x 4 matrix (12 floats).
void writePose(Writer& w, const Pose& p);

}  // namespace vrsim
