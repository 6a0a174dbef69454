// The wearer view's geometry, shared by the renderer and the functions of wearer_view.h that
// point at things in the picture: which part of its texture an eye sees of an overlay, the quad
// that part covers, the eye's projection, and the order the overlays are composited in.
#pragma once

#include <vector>

#include "wearer_view.h"

using namespace tzo;

namespace wearer {

// The texture bounds one eye sees: side-by-side stereo gives each eye its half of the overlay's
// bounds (crossed: the right eye the left half).
void eyeBounds(const Overlay& o, int eye, float out[4]);

// The quad of an eye's part of an overlay in standing space: its top-left corner and the vectors
// along its whole width and down its whole height.
struct Quad {
  v3 corner, right, down;
};
bool overlayQuad(const Scene& scene, const Overlay& o, Quad& q);

// Column-major projection times view for an eye (near 0.01 m, far 1000 m).
void viewProjection(const Scene& scene, int eye, float out[16]);

// Indices of the overlays to composite for an eye, back to front: visible, with pixels, placed;
// by sort order, then the farther first.
std::vector<size_t> drawOrder(const Scene& scene, int eye);

}  // namespace wearer
