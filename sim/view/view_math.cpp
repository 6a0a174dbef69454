/*
 * Turns a scene's poses, fields of view and texture bounds into quads, matrices and a draw order.
 * Poses chain by product, so an overlay reaches standing space through its device and an eye
 * through the head. Quads and draw order both go through overlayPose, so an overlay it rejects
 * gets neither. Nothing is kept between calls.
 */
#include "view_math.h"

#include <openvr.h>

#include <algorithm>
#include <cmath>
#include <numeric>

using namespace tzo;

namespace wearer {
namespace {

// Rotations are stored by rows, so a column, the pose's own axis in its parent space, takes every
// third element.
v3 column(const Pose& p, int c) { return {p.m[c], p.m[3 + c], p.m[6 + c]}; }

// The inverse of a rigid pose: the transposed rotation and -R^T t.
Pose inverse(const Pose& p) {
  Pose r;
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) r.m[3 * i + j] = p.m[3 * j + i];
  v3 t = r.apply(p.t);
  r.t = {-t.x, -t.y, -t.z};
  return r;
}

}  // namespace

Pose eyePose(const Scene& scene, int eye) { return scene.head * scene.eyes[eye == 1 ? 1 : 0].toHead; }

// The first device with a matching index decides. `out` is written even when that device's pose is
// invalid, so callers must test the result.
bool overlayPose(const Scene& scene, const Overlay& o, Pose& out) {
  if (o.relativeTo == Overlay::kAbsolute) {
    out = o.transform;
    return true;
  }
  for (const TrackedPose& d : scene.devices)
    if (d.index == o.relativeTo) {
      out = d.pose * o.transform;
      return d.valid;
    }
  return false;
}

void eyeBounds(const Overlay& o, int eye, float out[4]) {
  std::copy(o.bounds, o.bounds + 4, out);
  bool parallel = o.flags & vr::VROverlayFlags_SideBySide_Parallel;
  bool crossed = o.flags & vr::VROverlayFlags_SideBySide_Crossed;
  if (!parallel && !crossed) return;
  float mid = (o.bounds[0] + o.bounds[2]) / 2;
  // With bounds 0 to 1, eye 0 gets 0 to 0.5 when parallel and 0.5 to 1 when crossed; crossed wins
  // if both flags are set.
  bool leftHalf = (eye == 0) != crossed;
  if (leftHalf)
    out[2] = mid;
  else
    out[0] = mid;
}

float overlayHeight(const Overlay& o) {
  float b[4];
  eyeBounds(o, 0, b);
  float w = std::fabs(b[2] - b[0]) * static_cast<float>(o.pixels.width);
  float h = std::fabs(b[3] - b[1]) * static_cast<float>(o.pixels.height);
  // Written as negations so that NaN also lands here; an empty area gives a square.
  if (!(w > 0) || !(h > 0)) return o.width;
  return o.width * h / w;
}

bool overlayQuad(const Scene& scene, const Overlay& o, Quad& q) {
  Pose p;
  if (!overlayPose(scene, o, p)) return false;
  float w = o.width, h = overlayHeight(o);
  v3 x = column(p, 0), y = column(p, 1);
  q.right = x * w;
  q.down = y * -h;
  // The pose is the quad's centre: an unrotated 2 by 1 quad at the origin has its corner at (-1,
  // 0.5, 0).
  q.corner = p.t - q.right * 0.5f - q.down * 0.5f;
  return true;
}

void viewProjection(const Scene& scene, int eye, float out[16]) {
  const Fov& f = scene.eyes[eye == 1 ? 1 : 0].fov;
  const float n = 0.01f, far = 1000;
  float proj[16] = {};  // column-major
  proj[0] = 2 / (f.right - f.left);
  proj[5] = 2 / (f.top - f.bottom);
  // Shifts an asymmetric view: left -1.2 and right 0.8 give -0.2.
  proj[8] = (f.right + f.left) / (f.right - f.left);
  proj[9] = (f.top + f.bottom) / (f.top - f.bottom);
  proj[10] = -(far + n) / (far - n);
  proj[11] = -1;
  proj[14] = -2 * far * n / (far - n);
  Pose v = inverse(eyePose(scene, eye));
  float view[16] = {v.m[0], v.m[3], v.m[6], 0, v.m[1], v.m[4], v.m[7], 0,
                    v.m[2], v.m[5], v.m[8], 0, v.t.x,  v.t.y,  v.t.z,  1};
  for (int c = 0; c < 4; c++)
    for (int r = 0; r < 4; r++) {
      float s = 0;
      for (int k = 0; k < 4; k++) s += proj[k * 4 + r] * view[c * 4 + k];
      out[c * 4 + r] = s;
    }
}

std::vector<size_t> drawOrder(const Scene& scene, int eye) {
  std::vector<size_t> order;
  // Indexed by overlay, not by place in `order`, as the comparison needs.
  std::vector<float> distance(scene.overlays.size(), 0);
  v3 from = eyePose(scene, eye).t;
  for (size_t i = 0; i < scene.overlays.size(); i++) {
    const Overlay& o = scene.overlays[i];
    Pose p;
    if (!o.visible || !o.pixels.data || o.pixels.width == 0 || o.pixels.height == 0 ||
        !overlayPose(scene, o, p))
      continue;
    distance[i] = length(p.t - from);
    order.push_back(i);
  }
  // Stable, so full ties keep scene order and the later overlay lands on top.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const Overlay &oa = scene.overlays[a], &ob = scene.overlays[b];
    if (oa.sortOrder != ob.sortOrder) return oa.sortOrder < ob.sortOrder;
    return distance[a] > distance[b];
  });
  return order;
}

}  // namespace wearer
