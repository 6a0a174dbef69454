#include "room/footprint.h"

#include <algorithm>
#include <cmath>

namespace tzo::vitrd {

namespace {

constexpr float kPi = 3.14159265f;
// Boundary samples per side of the feed frame; between two, the boundary's image bulges by far less
// than the margin.
constexpr int kSamplesPerSide = 48;
constexpr int kMarginTexels = 3;
// Within this much of a pole (in v) the azimuth swings too fast along the boundary to bound from
// samples: such footprints take the full width.
constexpr float kPolarV = 0.06f;
// A camera this close to the sphere (as a share of its radius) sees it at grazing angles: the whole
// map is the only safe bound.
constexpr float kInsideShare = 0.9f;

// The direction's map coordinates (equirectFromDir of the shaders).
void equirect(v3 d, float& u, float& v) {
  u = std::atan2(d.x, -d.z) / (2 * kPi) + 0.5f;
  v = 0.5f - std::asin(std::clamp(d.y, -1.0f, 1.0f)) / kPi;
}

// Rotation only: the pose's matrix times d.
v3 rotate(const Pose& p, v3 d) { return p.apply(d) - p.t; }
// The transposed rotation: standing space to the pose's own axes.
v3 unrotate(const Pose& p, v3 d) {
  return {p.m[0] * d.x + p.m[3] * d.y + p.m[6] * d.z, p.m[1] * d.x + p.m[4] * d.y + p.m[7] * d.z,
          p.m[2] * d.x + p.m[5] * d.y + p.m[8] * d.z};
}

// Where the camera ray along world direction d from o (relative to the centre, inside the sphere)
// meets the sphere, as a direction from the centre.
v3 sphereHit(v3 o, v3 d, float radius) {
  float dd = dot(d, d);
  float b = dot(o, d);
  float c = dot(o, o) - radius * radius;  // negative: inside
  float s = (-b + std::sqrt(std::max(0.0f, b * b - dd * c))) / dd;
  return o + d * s;
}

// The pole at direction `pole` from the centre lies in the camera's frame (with a little slack).
bool seesPole(const Pose& feed, const FeedCalib& k, v3 centre, float radius, v3 pole) {
  v3 q = unrotate(feed, centre + pole * radius - feed.t);
  if (q.z >= 0) return false;
  float u = k.su * (q.x / -q.z) + k.ou;
  float v = k.sv * (q.y / -q.z) + k.ov;
  return u > -0.02f && u < 1.02f && v > -0.02f && v < 1.02f;
}

MapRect wholeMap(int w, int h) { return {0, 0, w, h}; }

}  // namespace

std::vector<MapRect> feedFootprint(const Pose& feedPose, const FeedCalib& calib, v3 centre, float radius, int w,
                                   int h) {
  v3 o = feedPose.t - centre;
  if (!(radius > 0) || !(length(o) < kInsideShare * radius) || calib.su == 0 || calib.sv == 0)
    return {wholeMap(w, h)};

  std::vector<float> us;
  float vMin = 1, vMax = 0;
  for (int side = 0; side < 4; ++side)
    for (int i = 0; i < kSamplesPerSide; ++i) {
      float s = float(i) / kSamplesPerSide;
      float fu = side == 0 ? s : side == 1 ? 1 : side == 2 ? 1 - s : 0;
      float fv = side == 0 ? 0 : side == 1 ? s : side == 2 ? 1 : 1 - s;
      v3 eyeDir{(fu - calib.ou) / calib.su, (fv - calib.ov) / calib.sv, -1};
      v3 hit = sphereHit(o, rotate(feedPose, eyeDir), radius);
      float u = 0, v = 0;
      equirect(normalize(hit), u, v);
      if (!std::isfinite(u) || !std::isfinite(v)) return {wholeMap(w, h)};
      us.push_back(u);
      vMin = std::min(vMin, v);
      vMax = std::max(vMax, v);
    }
  bool north = seesPole(feedPose, calib, centre, radius, {0, 1, 0});
  bool south = seesPole(feedPose, calib, centre, radius, {0, -1, 0});
  if (north) vMin = 0;
  if (south) vMax = 1;

  auto row = [&](float v) { return v * float(h) - 0.5f; };  // the texel whose centre is at v
  int y0 = std::max(0, int(std::floor(row(vMin))) - kMarginTexels);
  int y1 = std::min(h - 1, int(std::ceil(row(vMax))) + kMarginTexels);
  if (north || south || vMin < kPolarV || vMax > 1 - kPolarV) return {{0, y0, w, y1 - y0 + 1}};

  // The azimuth arc: the complement of the widest gap between the sorted samples, around the circle.
  std::sort(us.begin(), us.end());
  float gap = us.front() + 1 - us.back();
  float start = us.front(), end = us.back();
  for (size_t i = 1; i < us.size(); ++i)
    if (us[i] - us[i - 1] > gap) {
      gap = us[i] - us[i - 1];
      start = us[i];
      end = us[i - 1] + 1;
    }
  int x0 = int(std::floor(start * float(w) - 0.5f)) - kMarginTexels;
  int x1 = int(std::ceil(end * float(w) - 0.5f)) + kMarginTexels;
  if (x1 - x0 + 1 >= w) return {{0, y0, w, y1 - y0 + 1}};
  // Bring the arc's start into the map, then split what runs past the seam.
  int shift = x0 < 0 ? w : x0 >= w ? -w : 0;
  x0 += shift;
  x1 += shift;
  if (x1 < w) return {{x0, y0, x1 - x0 + 1, y1 - y0 + 1}};
  return {{x0, y0, w - x0, y1 - y0 + 1}, {0, y0, x1 - w + 1, y1 - y0 + 1}};
}

std::vector<MapRect> coarserRects(const std::vector<MapRect>& rects, int w, int h, int cw, int ch) {
  std::vector<MapRect> out;
  // A level whose side collapses to 1 is reached whole along it.
  for (const MapRect& r : rects) {
    int x0 = cw == 1 ? 0 : std::max(0, r.x / 2 - 1);
    int x1 = cw == 1 ? 0 : std::min(cw - 1, (r.x + r.w - 1) / 2 + 1);
    int y0 = ch == 1 ? 0 : std::max(0, r.y / 2 - 1);
    int y1 = ch == 1 ? 0 : std::min(ch - 1, (r.y + r.h - 1) / 2 + 1);
    // The last texels of an odd-sized finer level are read by the coarser level's last ones.
    if (r.x + r.w >= w) x1 = cw - 1;
    if (r.y + r.h >= h) y1 = ch - 1;
    out.push_back({x0, y0, x1 - x0 + 1, y1 - y0 + 1});
  }
  return out;
}

std::vector<MapRect> fullRows(const std::vector<MapRect>& rects, int w) {
  std::vector<MapRect> out;
  for (const MapRect& r : rects) {
    bool merged = false;
    for (MapRect& o : out)
      if (r.y <= o.y + o.h && o.y <= r.y + r.h) {
        int y1 = std::max(o.y + o.h, r.y + r.h);
        o.y = std::min(o.y, r.y);
        o.h = y1 - o.y;
        merged = true;
      }
    if (!merged) out.push_back({0, r.y, w, r.h});
  }
  return out;
}

}  // namespace tzo::vitrd
