// The invisible box around the device and the overlay texture's layout: per face of the box one
// image for each eye, plus two copies of the video frame. Also the per-eye, per-face view and
// projection that draw what an eye sees of the device through one face.
#pragma once

#include <array>
#include <string>

#include "pose.h"

namespace tzo::gizmod {

// Pixels per body metre of a face image, the border rendered around each image, and the offset of
// each tile's first image from the start of its slot (published as "pad").
constexpr float kPixelsPerMetre = 4200;
constexpr int kTileBorder = 3;
constexpr int kTilePad = 7;
constexpr int kVideoW = 320;
constexpr int kVideoH = 240;

struct Tile {
  std::string name;  // "front", "back", "right", "left", "top" or "bottom"
  v3 centre;         // body metres
  v3 u;              // image x axis (to the right)
  v3 v;              // image y axis (up)
  v3 n;              // outward normal
  float sizeU = 0;
  float sizeV = 0;
  int x = 0, y = 0;  // lower left pixel of the left eye's image (GL order: y up)
  int w = 0, h = 0;  // image size without the border
};

struct Layout {
  std::array<Tile, 6> tiles;  // front, back, right, left, top, bottom
  int texW = 0, texH = 0;
  float hx = 0, hy = 0, hz = 0;  // half extents of the box, body metres
  int videoX = 0, videoY = 0;    // lower left pixel of the first video copy
};

Layout makeLayout(float scale, float nanoScale);

// What one eye sees of the device through one face: column-major matrices for GL, and the
// viewport (also the scissor) of the eye's image with its border.
struct TileView {
  float view[16];
  float proj[16];
  int vx = 0, vy = 0, vw = 0, vh = 0;
};

// False when the eye (body space) is not at least 2 mm outside the face's plane: nothing is drawn.
bool tileView(const Tile& t, v3 eye, int eyeIndex, TileView& out);

}  // namespace tzo::gizmod
