#include "layout.h"

#include <algorithm>
#include <cmath>

namespace tzo::gizmod {

namespace {

int roundUp(int v, int m) { return (v + m - 1) / m * m; }

// Half away from zero, as lround does.
int pixels(float metres) { return int(std::lround(double(metres) * kPixelsPerMetre)); }

constexpr float kNear = 0.002f;
constexpr float kFar = 4;

}  // namespace

Layout makeLayout(float scale, float nanoScale) {
  Layout l;
  // Large enough for either model at its own size factor, plus a 4 mm margin.
  l.hx = std::max(0.0618f * scale, 0.04f * nanoScale) / 2 + 0.004f;
  l.hy = std::max(0.1035f * scale, 0.09f * nanoScale) / 2 + 0.004f;
  l.hz = std::max(0.011f * scale, 0.0065f * nanoScale) / 2 + 0.004f;
  const float hx = l.hx, hy = l.hy, hz = l.hz;
  l.tiles = {{
      {"front", {0, 0, hz}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 2 * hx, 2 * hy},
      {"back", {0, 0, -hz}, {-1, 0, 0}, {0, 1, 0}, {0, 0, -1}, 2 * hx, 2 * hy},
      {"right", {hx, 0, 0}, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}, 2 * hz, 2 * hy},
      {"left", {-hx, 0, 0}, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}, 2 * hz, 2 * hy},
      {"top", {0, hy, 0}, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}, 2 * hx, 2 * hz},
      {"bottom", {0, -hy, 0}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}, 2 * hx, 2 * hz},
  }};
  for (Tile& t : l.tiles) {
    t.w = pixels(t.sizeU);
    t.h = pixels(t.sizeV);
  }
  // Each slot holds the two eyes' images side by side, each with its border, and a gap.
  int cursor0 = 0, row0 = 0;
  for (int i = 0; i < 4; i++) {
    Tile& t = l.tiles[i];
    t.x = cursor0 + kTilePad;
    t.y = kTilePad;
    cursor0 += 2 * (t.w + 46);
    row0 = std::max(row0, t.h + 2 * kTilePad);
  }
  int cursor1 = 0, row1 = 0;
  for (int i = 4; i < 6; i++) {
    Tile& t = l.tiles[i];
    t.x = cursor1 + kTilePad;
    t.y = row0 + 71;
    cursor1 += 2 * (t.w + 46);
    row1 = std::max(row1, t.h + 2 * kTilePad);
  }
  l.videoX = cursor1;
  l.videoY = row0 + 64;
  l.texW = roundUp(std::max(cursor1 + 704, cursor0), 64);
  l.texH = roundUp(std::max(row1, kVideoH) + row0 + 64, 8);
  return l;
}

bool tileView(const Tile& t, v3 eye, int eyeIndex, TileView& out) {
  // The padded face: the image's border converted to metres (in floating point, so that the border
  // is not lost to an integer quotient).
  float a = float(t.w + 2 * kTileBorder) / float(t.w) * t.sizeU / 2;
  float b = float(t.h + 2 * kTileBorder) / float(t.h) * t.sizeV / 2;
  v3 p0 = t.centre - a * t.u - b * t.v;
  v3 p1 = t.centre + a * t.u + b * t.v;
  float d = dot(t.n, p0 - eye);
  if (!(d < -kNear)) return false;
  float dist = -d;
  float left = kNear * dot(t.u, p0 - eye) / dist;
  float right = kNear * dot(t.u, p1 - eye) / dist;
  float bottom = kNear * dot(t.v, p0 - eye) / dist;
  float top = kNear * dot(t.v, p1 - eye) / dist;

  // Column-major: element (row r, column c) at [c * 4 + r].
  float* p = out.proj;
  std::fill(p, p + 16, 0.0f);
  p[0] = 2 * kNear / (right - left);
  p[5] = 2 * kNear / (top - bottom);
  p[8] = (right + left) / (right - left);
  p[9] = (top + bottom) / (top - bottom);
  p[10] = -(kFar + kNear) / (kFar - kNear);
  p[11] = -1;
  p[14] = -2 * kFar * kNear / (kFar - kNear);

  float* v = out.view;
  const v3 rows[3] = {t.u, t.v, t.n};
  for (int r = 0; r < 3; r++) {
    v[0 * 4 + r] = rows[r].x;
    v[1 * 4 + r] = rows[r].y;
    v[2 * 4 + r] = rows[r].z;
    v[3 * 4 + r] = -dot(rows[r], eye);
    v[r * 4 + 3] = 0;
  }
  v[15] = 1;

  out.vx = t.x - kTileBorder + (t.w + 2 * kTilePad) * eyeIndex;
  out.vy = t.y - kTileBorder;
  out.vw = t.w + 2 * kTileBorder;
  out.vh = t.h + 2 * kTileBorder;
  return true;
}

}  // namespace tzo::gizmod
