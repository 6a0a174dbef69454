/*
 * Casts one ray per pixel through the calibrated camera and colours it by whatever it meets first,
 * room or quad. renderCameraFrame splits the image into bands of rows, renderRows turns pixels
 * into rays in standing space, and shade picks the colour. The threads share the view, which they
 * only read, and the output buffer, where each writes its own rows.
 */
#include "camera_render.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

#include "room_model.h"

namespace vrsim {
namespace {

constexpr int kLutSize = 4096;

// sRGB byte of a wall colour as the test room writes it (before its power of 2.2), by table.
struct ByteTable {
  uint8_t byte[kLutSize + 1];
  ByteTable() {
    for (int i = 0; i <= kLutSize; i++) {
      // The input is undone with power 2.2 and encoded again with the sRGB curve: 0.5 becomes
      // 0.218 linear, then 0.504, which is byte 128.
      double lin = std::pow(double(i) / kLutSize, 2.2);
      double s = lin < 0.0031308 ? 12.92 * lin : 1.055 * std::pow(lin, 1 / 2.4) - 0.055;
      byte[i] = static_cast<uint8_t>(std::lround(std::clamp(s, 0.0, 1.0) * 255));
    }
  }
  uint8_t operator()(float c) const {
    int i = static_cast<int>(std::lround(std::clamp(c, 0.0f, 1.0f) * kLutSize));
    return byte[i];
  }
};

const ByteTable& table() {
  // C++ initialises a static local exactly once even when several row threads arrive here
  // together.
  static const ByteTable t;
  return t;
}

v3 rotate(const Pose& p, v3 d) {
  return {p.m[0] * d.x + p.m[1] * d.y + p.m[2] * d.z, p.m[3] * d.x + p.m[4] * d.y + p.m[5] * d.z,
          p.m[6] * d.x + p.m[7] * d.y + p.m[8] * d.z};
}

// Distance along d to the nearest quad the ray crosses, or `limit`.
float nearestQuad(const std::vector<CameraQuad>& quads, v3 eye, v3 d, float limit) {
  float best = limit;
  for (const CameraQuad& q : quads) {
    v3 n = cross(q.right, q.up);
    float dn = dot(d, n);
    // A ray almost parallel to the quad's plane would divide by nearly zero.
    if (std::fabs(dn) < 1e-9f) continue;
    float t = dot(q.centre - eye, n) / dn;
    // Drops quads behind the eye and those no nearer than the best so far.
    if (t <= 0 || t >= best) continue;
    v3 h = eye + d * t - q.centre;
    if (std::fabs(dot(h, q.right)) < q.halfWidth && std::fabs(dot(h, q.up)) < q.halfHeight) best = t;
  }
  return best;
}

void shade(const CameraView& view, v3 eye, v3 d, uint8_t* px) {
  // nearestQuad hands this limit back when nothing is hit, so the strict comparison below holds
  // only for a real hit.
  float wall = 1e9f;  // the chart lies beyond every overlay
  v3 c = view.stripes ? roomStripesSurface(normalize(d)) : roomBoxSurface(eye - kRoomCentre, d, &wall);
  if (nearestQuad(view.quads, eye, d, wall) < wall) {
    std::memcpy(px, kOverlayColour, 3);
    return;
  }
  const ByteTable& t = table();
  px[0] = t(c.x);
  px[1] = t(c.y);
  px[2] = t(c.z);
}

void renderRows(const CameraView& view, uint8_t* out, uint32_t y0, uint32_t y1) {
  const v3 eye = view.camera.t;
  for (uint32_t y = y0; y < y1; y++) {
    uint8_t* row = out + size_t(y) * view.stride;
    // Also clears any padding after the last pixel, and is the whole picture when the view is
    // black.
    std::memset(row, 0, view.stride);
    if (view.black) continue;
    // Inverts the camera model at the pixel's centre. With the default view, row 0 gives (0.0005 -
    // 0.4997) / -0.9998, about +0.499, so the top row looks upwards.
    float ty = ((y + 0.5f) / view.height - view.ov) / view.sv;
    for (uint32_t x = 0; x < view.width; x++) {
      float tx = ((x + 0.5f) / view.width - view.ou) / view.su;
      shade(view, eye, rotate(view.camera, {tx, ty, -1}), row + size_t(x) * 3);
    }
  }
}

bool sameQuad(const CameraQuad& a, const CameraQuad& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

bool sameView(const CameraView& a, const CameraView& b) {
  return std::memcmp(&a.camera, &b.camera, sizeof a.camera) == 0 && a.su == b.su && a.ou == b.ou &&
         a.sv == b.sv && a.ov == b.ov && a.width == b.width && a.height == b.height && a.stride == b.stride &&
         a.black == b.black && a.stripes == b.stripes &&
         std::equal(a.quads.begin(), a.quads.end(), b.quads.begin(), b.quads.end(), sameQuad);
}

void renderCameraFrame(const CameraView& view, uint8_t* out, int threads) {
  threads = std::clamp(threads, 1, 16);
  if (threads == 1) {
    renderRows(view, out, 0, view.height);
    return;
  }
  std::vector<std::thread> workers;
  // Rounded up so that no row is left over: 960 rows on 7 threads make bands of 138, the last one
  // shorter. With more threads than rows, min leaves the surplus bands empty.
  uint32_t step = (view.height + threads - 1) / threads;
  for (int i = 0; i < threads; i++) {
    uint32_t y0 = std::min(view.height, i * step), y1 = std::min(view.height, y0 + step);
    workers.emplace_back(renderRows, std::cref(view), out, y0, y1);
  }
  // The workers hold a reference to the caller's view and must end before this returns.
  for (std::thread& w : workers) w.join();
}

}  // namespace vrsim
