/*
 * Draws the camera's picture by casting one ray through each pixel: the room supplies a surface
 * colour, and a flat overlay colour replaces it where a quad is nearer. renderCameraFrame cuts the
 * image into bands of rows for its threads; each band prepares its own list of quads and shares
 * only the view, which is read and not written, and the colour table. sameView lets a caller skip
 * a redraw, so it has to compare every field the drawing reads.
 */
#include "camera_render.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

#include "room_model.h"

using namespace tzo;

namespace vrsim {
namespace {

constexpr int kLutSize = 4096;

// sRGB byte of a wall colour as the test room writes it (before its power of 2.2), by table.
struct ByteTable {
  // The extra entry gives a colour of exactly 1 its own index, 4096.
  uint8_t byte[kLutSize + 1];
  ByteTable() {
    for (int i = 0; i <= kLutSize; i++) {
      // A colour of 0.5 becomes about 0.2176 in linear light, then 0.504 in sRGB, which is byte
      // 128.
      double lin = std::pow(double(i) / kLutSize, 2.2);
      double s = lin < 0.0031308 ? 12.92 * lin : 1.055 * std::pow(lin, 1 / 2.4) - 0.055;
      byte[i] = static_cast<uint8_t>(std::lround(std::clamp(s, 0.0, 1.0) * 255));
    }
  }
  uint8_t operator()(float c) const {
    return byte[static_cast<int>(std::clamp(c, 0.0f, 1.0f) * kLutSize + 0.5f)];
  }
};

// Built on first use. C++ guards the initialisation of a local static, which matters because
// several row threads can arrive here together.
const ByteTable& table() {
  static const ByteTable t;
  return t;
}

v3 rotate(const Pose& p, v3 d) {
  return {p.m[0] * d.x + p.m[1] * d.y + p.m[2] * d.z, p.m[3] * d.x + p.m[4] * d.y + p.m[5] * d.z,
          p.m[6] * d.x + p.m[7] * d.y + p.m[8] * d.z};
}

// A quad as one frame's rays meet it from the eye: what does not change from pixel to pixel.
struct QuadFromEye {
  v3 normal, right, up;
  float toPlane;   // (centre - eye) . normal
  float eyeRight;  // (eye - centre) . right
  float eyeUp;     // (eye - centre) . up
  float halfWidth, halfHeight;
  uint32_t x0, y0, x1, y1;  // the pixels it may cover: its corners' bounds, a pixel wider
};

// Where a quad's corners land in the image; the whole image when one lies behind the camera.
void pixelBounds(const CameraView& view, const CameraQuad& q, QuadFromEye& out) {
  // Set first so that the early return below leaves the whole image as the bounds.
  out.x0 = out.y0 = 0;
  out.x1 = view.width;
  out.y1 = view.height;
  float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
  const Pose& c = view.camera;
  for (int corner = 0; corner < 4; corner++) {
    v3 w = q.centre + q.right * (corner & 1 ? q.halfWidth : -q.halfWidth) +
           q.up * (corner & 2 ? q.halfHeight : -q.halfHeight);
    v3 r = w - c.t;
    // Into the camera's frame: the transpose of its rotation.
    v3 p{c.m[0] * r.x + c.m[3] * r.y + c.m[6] * r.z, c.m[1] * r.x + c.m[4] * r.y + c.m[7] * r.z,
         c.m[2] * r.x + c.m[5] * r.y + c.m[8] * r.z};
    // A corner behind the camera or almost level with it has no usable image position, and
    // dividing by its depth would blow up.
    if (p.z > -1e-3f) return;
    float x = (view.su * (p.x / -p.z) + view.ou) * view.width,
          y = (view.sv * (p.y / -p.z) + view.ov) * view.height;
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    minY = std::min(minY, y);
    maxY = std::max(maxY, y);
  }
  // Clamped while still a float, because converting a negative or too large float to unsigned is
  // undefined.
  auto clampTo = [](float v, uint32_t hi) { return uint32_t(std::clamp(v, 0.0f, float(hi))); };
  // The slack covers the cast's rounding down: corners from 10.6 to 20.3 give columns 9 up to, but
  // not including, 22.
  out.x0 = clampTo(minX - 1, view.width);
  out.x1 = clampTo(maxX + 2, view.width);
  out.y0 = clampTo(minY - 1, view.height);
  out.y1 = clampTo(maxY + 2, view.height);
}

std::vector<QuadFromEye> quadsFrom(const CameraView& view) {
  std::vector<QuadFromEye> out;
  const v3 eye = view.camera.t;
  for (const CameraQuad& q : view.quads) {
    v3 n = cross(q.right, q.up);
    QuadFromEye f{n,
                  q.right,
                  q.up,
                  dot(q.centre - eye, n),
                  dot(eye - q.centre, q.right),
                  dot(eye - q.centre, q.up),
                  q.halfWidth,
                  q.halfHeight,
                  0,
                  0,
                  0,
                  0};
    pixelBounds(view, q, f);
    out.push_back(f);
  }
  return out;
}

// Whether the ray along d through pixel (x, y) meets a quad nearer than `limit`.
bool quadBefore(const std::vector<QuadFromEye>& quads, uint32_t x, uint32_t y, v3 d, float limit) {
  for (const QuadFromEye& q : quads) {
    if (x < q.x0 || x >= q.x1 || y < q.y0 || y >= q.y1) continue;
    float dn = dot(d, q.normal);
    // A ray almost parallel to the quad counts as a miss, which avoids dividing by nearly zero.
    if (std::fabs(dn) < 1e-9f) continue;
    // Quads are two-sided: toPlane -2 with dn -1 gives 2, and from behind both signs flip and the
    // result is the same. The distance counts lengths of `d`, which is not normalised, so `limit`
    // must be measured along the same `d`.
    float t = q.toPlane / dn;
    if (t <= 0 || t >= limit) continue;
    if (std::fabs(q.eyeRight + t * dot(d, q.right)) < q.halfWidth &&
        std::fabs(q.eyeUp + t * dot(d, q.up)) < q.halfHeight)
      return true;
  }
  return false;
}

void shade(const std::vector<QuadFromEye>& quads, uint32_t x, uint32_t y, v3 eye, v3 d, bool stripes,
           uint8_t* px) {
  float wall = 1e9f;  // the chart lies beyond every overlay
  v3 c = stripes ? roomStripesSurface(normalize(d)) : roomBoxSurface(eye - kRoomCentre, d, &wall);
  if (quadBefore(quads, x, y, d, wall)) {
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
  const std::vector<QuadFromEye> quads = quadsFrom(view);
  for (uint32_t y = y0; y < y1; y++) {
    uint8_t* row = out + size_t(y) * view.stride;
    // Clears the padding after the pixels too, and is all that a black frame needs.
    std::memset(row, 0, view.stride);
    if (view.black) continue;
    // Undoes the projection in pixelBounds at the pixel's centre: row 0 of 480 with ov 0.5 and sv
    // 1 gives 0.00104 - 0.5 = -0.49896.
    float ty = ((y + 0.5f) / view.height - view.ov) / view.sv;
    for (uint32_t x = 0; x < view.width; x++) {
      float tx = ((x + 0.5f) / view.width - view.ou) / view.su;
      shade(quads, x, y, eye, rotate(view.camera, {tx, ty, -1}), view.stripes, row + size_t(x) * 3);
    }
  }
}

// Comparing bytes can call equal values different, such as 0.0 and -0.0; that costs no more than
// an extra render.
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
  // Rounded up so the bands reach the last row: 10 rows on 4 threads give a step of 3 and bands
  // starting at 0, 3, 6 and 9.
  uint32_t step = (view.height + threads - 1) / threads;
  for (int i = 0; i < threads; i++) {
    // The limits keep late bands inside the image: with 5 rows on 4 threads the last is 5 to 5,
    // which draws nothing. Bands do not overlap, so the threads write without a lock.
    uint32_t y0 = std::min(view.height, i * step), y1 = std::min(view.height, y0 + step);
    workers.emplace_back(renderRows, std::cref(view), out, y0, y1);
  }
  // The threads hold a reference to `view` and write to `out`, so they must end before this
  // returns.
  for (std::thread& w : workers) w.join();
}

}  // namespace vrsim
