// One frame of the device: for each eye and each face of the box that the eye sees, the model
// drawn through that face into the face's image, in the framebuffer bound for drawing.
#pragma once

#include <string>

#include "layout.h"
#include "model.h"
#include "pod_shaders.h"
#include "program.h"
#include "spec.h"
#include "wheel.h"

namespace tzo::gizmod {

// Where the frame is seen from: both eyes in body space and the body's rotation in the room.
struct FrameView {
  v3 eyes[2];
  Pose body;
};

// The part-table variant of the finish: the nano is "black" only for "black", the "video" model
// "white" only for "white".
std::string finishVariant(bool nano, const std::string& finish);

// The "pod" programs a frame draws with: each part by its material's own (kPodMaterials of them,
// null: none), any other by the whole one.
struct PodPrograms {
  Program* whole;
  Program* byMaterial = nullptr;
};

// Renders into the bound framebuffer, whole-texture sized (`layout.texW` x `layout.texH`): cleared
// to transparent black, then the visible tiles of both eyes, subject to the debug text.
void renderFrame(PodPrograms pods, const Model& model, const Spec& spec, const Layout& layout, const Wheel& wheel,
                 const std::string& debugText, const FrameView& view);

// The rectangles a frame wrote, in pixels: each drawn tile's image with its border, and the debug
// dots' squares.
struct FrameRect {
  int x = 0, y = 0, w = 0, h = 0;
};
struct DrawnRects {
  FrameRect rects[2 * 6 + 2];
  int count = 0;
};

// renderFrame without its whole clear: each drawn rectangle is cleared before it is drawn and the
// rest of the framebuffer is left as it was. On a software rasteriser the whole multisampled
// target's clear and resolve are a large share of a frame, while the tiles the eyes see at once
// cover a fraction of the texture.
DrawnRects drawTiles(PodPrograms pods, const Model& model, const Spec& spec, const Layout& layout, const Wheel& wheel,
                     const std::string& debugText, const FrameView& view);

// The frame's texture from drawTiles' framebuffer `from` into `to` (both `w` x `h`): `to` cleared to
// transparent black, then only the drawn rectangles resolved, the same bytes as resolving the
// whole of a renderFrame. Leaves both framebuffers unbound.
void resolveDrawn(const DrawnRects& drawn, GLuint from, GLuint to, int w, int h);

// The device alone, as seen from `eye` (body space) through any view and projection (column-major),
// into the bound framebuffer with its viewport and depth state as they are: what a tile shows
// through its face, without the face.
void drawDevice(Program& pod, const Model& model, const Spec& spec, const Wheel& wheel, const Pose& body,
                v3 eye, const float view[16], const float proj[16]);

}  // namespace tzo::gizmod
