/*
 * Computes on the CPU, in plain loops over float images, the filling of a partly known equirect
 * room map and the blending of a camera frame into it. decodeMap turns stored bytes into a linear
 * image; referenceFill averages that down to one texel, then works back up, filling gaps from
 * coarser levels and from known colours in the same row. referenceStats reads the last push level,
 * so it needs a finished FillReference. For the camera, referenceFeedHit projects a map texel into
 * the feed and yields the weight that referenceBlend takes. Nothing is kept between calls.
 */
#include "room_reference.h"

#include <algorithm>
#include <cmath>

#include "room_model.h"

using namespace tzo;

namespace {

constexpr float kPi = 3.14159265f;

Rgba operator+(Rgba a, Rgba b) { return {a.r + b.r, a.g + b.g, a.b + b.b, a.a + b.a}; }
Rgba operator*(Rgba a, float s) { return {a.r * s, a.g * s, a.b * s, a.a * s}; }

v3 rgb(const Rgba& c) { return {c.r, c.g, c.b}; }
v3 mix(v3 a, v3 b, float t) { return a + (b - a) * t; }

// The remainder of a negative number is negative in C++, so n is added before the second one:
// wrap(-1, 32) gives 31.
int wrap(int i, int n) { return ((i % n) + n) % n; }

// GL's bilinear filter at uv: repeat in u when wrapU, else clamped; always clamped in v.
Rgba bilinear(const Image& im, float u, float v, bool wrapU) {
  // Texel centres lie at half coordinates: u = 0.5 / w gives x = 0, which takes texel 0 alone.
  float x = u * im.w - 0.5f;
  float y = v * im.h - 0.5f;
  int x0 = static_cast<int>(std::floor(x));
  int y0 = static_cast<int>(std::floor(y));
  float fx = x - x0;
  float fy = y - y0;
  auto fetch = [&](int xi, int yi) {
    xi = wrapU ? wrap(xi, im.w) : std::clamp(xi, 0, im.w - 1);
    yi = std::clamp(yi, 0, im.h - 1);
    return im.at(xi, yi);
  };
  Rgba top = fetch(x0, y0) * (1 - fx) + fetch(x0 + 1, y0) * fx;
  Rgba bottom = fetch(x0, y0 + 1) * (1 - fx) + fetch(x0 + 1, y0 + 1) * fx;
  return top * (1 - fy) + bottom * fy;
}

Rgba premultiplied(Rgba c) { return {c.r * c.a, c.g * c.a, c.b * c.a, c.a}; }

// Only the map holds straight colour, so only the first level multiplies by alpha; doing it again
// would darken later levels. Unknown texels thus add no colour, and dividing by alpha gives back
// the mean of the known ones. The clamp counts a one-texel-high source's row twice, which leaves
// the average right.
Image pushLevel(const Image& src, int w, int h, bool fromMap) {
  Image out(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      Rgba sum;
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
          Rgba c = src.at(std::min(2 * x + dx, src.w - 1), std::min(2 * y + dy, src.h - 1));
          sum = sum + (fromMap ? premultiplied(c) : c);
        }
      out.at(x, y) = sum * 0.25f;
    }
  return out;
}

Image sectorsOf(const Image& push0) {
  Image out(32, push0.h);
  int n = std::min(std::max(1, push0.w / 32), 64);
  for (int y = 0; y < push0.h; ++y)
    for (int x = 0; x < 32; ++x) {
      Rgba sum;
      for (int i = 0; i < n; ++i) sum = sum + push0.at(std::min(x * n + i, push0.w - 1), y);
      out.at(x, y) = sum * (1.0f / n);
    }
  return out;
}

// The thresholds of the row fill, with the same allowance for half-float storage as the shader.
constexpr float kStored = 5e-4f;

Image rowFill(const Image& sectors) {
  Image out(sectors.w, sectors.h);
  int count = sectors.w;
  for (int y = 0; y < sectors.h; ++y)
    for (int x = 0; x < count; ++x) {
      Rgba c = sectors.at(x, y);
      if (c.a > 0.35f + kStored) {
        out.at(x, y) = {c.r / c.a, c.g / c.a, c.b / c.a, 1};
        continue;
      }
      int dl = 0, dr = 0;
      v3 left, right;
      // In a ring of 32 sectors, 16 steps each way reach all the others. A distance of 0 means
      // nothing found yet, so the nearest hit on each side is kept.
      for (int i = 1; i <= 16; ++i) {
        Rgba l = sectors.at(wrap(x - i, count), y);
        if (!dl && l.a > 0.15f + kStored) {
          dl = i;
          left = rgb(l) * (1 / l.a);
        }
        Rgba r = sectors.at(wrap(x + i, count), y);
        if (!dr && r.a > 0.15f + kStored) {
          dr = i;
          right = rgb(r) * (1 / r.a);
        }
      }
      bool have = dl || dr;
      // The nearer side weighs more: dl = 1 and dr = 3 mix at 0.25, three quarters left.
      v3 nb = dl && dr ? mix(left, right, float(dl) / float(dl + dr)) : (dl ? left : right);
      Rgba o;
      if (c.a > 0.001f) {
        v3 own = rgb(c) * (1 / c.a);
        // A thinly known sector leans on its neighbours: alpha 0.07 keeps 0.2 of its own colour.
        // The share reaches 1 near the threshold above, so there is no visible jump between the
        // two cases.
        v3 col = have ? mix(nb, own, c.a / 0.35f) : own;
        o = {col.x, col.y, col.z, 1};
      } else if (have) {
        o = {nb.x, nb.y, nb.z, 1};
      }
      out.at(x, y) = o;
    }
  return out;
}

}  // namespace

float srgbToLinear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

float linearToSrgb(float c) {
  c = std::clamp(c, 0.0f, 1.0f);
  return c < 0.0031308f ? 12.92f * c : 1.055f * std::pow(c, 1 / 2.4f) - 0.055f;
}

Image decodeMap(const std::vector<uint8_t>& bytes, int w, int h) {
  Image im(w, h);
  for (size_t i = 0; i < im.px.size(); ++i) {
    const uint8_t* b = &bytes[i * 4];
    // Alpha is a known amount, not a colour, so it skips the sRGB curve.
    im.px[i] = {srgbToLinear(b[0] / 255.0f), srgbToLinear(b[1] / 255.0f), srgbToLinear(b[2] / 255.0f),
                b[3] / 255.0f};
  }
  return im;
}

FillReference referenceFill(const Image& map, float emptyGrey) {
  FillReference f;
  int w = map.w / 2, h = map.h / 2;
  f.push.push_back(pushLevel(map, w, h, true));
  while (w > 1 || h > 1) {
    // Halves but stops at 1, so a 1024x512 map ends with levels of 2x1 and 1x1.
    w = w > 3 ? w / 2 : 1;
    h = h > 3 ? h / 2 : 1;
    f.push.push_back(pushLevel(f.push.back(), w, h, false));
  }
  f.sectors = sectorsOf(f.push[0]);
  f.rows = rowFill(f.sectors);

  size_t last = f.push.size() - 1;
  f.pull.resize(f.push.size());
  Rgba top = f.push[last].at(0, 0);
  f.pull[last] = Image(1, 1);
  f.pull[last].at(0, 0) = top.a > 1e-4f ? Rgba{top.r / top.a, top.g / top.a, top.b / top.a, 1}
                                        : Rgba{emptyGrey, emptyGrey, emptyGrey * 1.08f, 1};
  // Coarse to fine, since each level samples the finished one below it; testing before the
  // decrement keeps the unsigned index from wrapping at 0.
  for (size_t k = last; k-- > 0;) {
    const Image& fine = f.push[k];
    Image out(fine.w, fine.h);
    for (int y = 0; y < fine.h; ++y)
      for (int x = 0; x < fine.w; ++x) {
        Rgba c = fine.at(x, y);
        float kk = std::clamp(c.a, 0.0f, 1.0f);
        Rgba coarse = bilinear(f.pull[k + 1], (x + 0.5f) / fine.w, (y + 0.5f) / fine.h, true);
        // The push colour is already multiplied by alpha, so it is added as it is: alpha 0.25
        // leaves 0.75 for the coarser level.
        out.at(x, y) = {c.r + (1 - kk) * coarse.r, c.g + (1 - kk) * coarse.g, c.b + (1 - kk) * coarse.b, 1};
      }
    f.pull[k] = std::move(out);
  }

  f.filled = Image(map.w, map.h);
  for (int y = 0; y < map.h; ++y)
    for (int x = 0; x < map.w; ++x) {
      float u = (x + 0.5f) / map.w, v = (y + 0.5f) / map.h;
      Rgba c = premultiplied(map.at(x, y));
      float kk = std::clamp(c.a, 0.0f, 1.0f);
      v3 coarse = rgb(bilinear(f.pull[0], u, v, true));
      Rgba row = bilinear(f.rows, u, v, true);
      // Interpolation next to an empty sector lowers row.a; the division restores the colour while
      // the weight, at most 0.75, fades out.
      if (row.a > 0) coarse = mix(coarse, rgb(row) * (1 / row.a), 0.75f * row.a);
      f.filled.at(x, y) = {c.r + (1 - kk) * coarse.x, c.g + (1 - kk) * coarse.y, c.b + (1 - kk) * coarse.z,
                           kk};
    }
  return f;
}

void referenceStats(const FillReference& f, float& known, float& luminance) {
  Rgba c = f.push.back().at(0, 0);
  known = c.a;
  luminance = 0;
  if (known > 1e-4f)
    luminance = std::pow(std::max(0.0f, (0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b) / known), 1 / 2.2f);
}

v3 dirFromEquirect(float u, float v) {
  float theta = (u - 0.5f) * 2 * kPi;
  float phi = (0.5f - v) * kPi;
  return {std::sin(theta) * std::cos(phi), std::sin(phi), -std::cos(theta) * std::cos(phi)};
}

// Inverse of dirFromEquirect for unit directions; -z lands at u = v = 0.5. The clamp keeps a
// rounding excess out of asin.
void equirectFromDir(v3 d, float& u, float& v) {
  u = std::atan2(d.x, -d.z) / (2 * kPi) + 0.5f;
  v = 0.5f - std::asin(std::clamp(d.y, -1.0f, 1.0f)) / kPi;
}

void texelToward(v3 target, int w, int h, int& x, int& y) {
  float u, v;
  equirectFromDir(normalize(target), u, v);
  x = std::clamp(static_cast<int>(u * w), 0, w - 1);
  y = std::clamp(static_cast<int>(v * h), 0, h - 1);
}

v3 texelDir(int x, int y, int w, int h) { return dirFromEquirect((x + 0.5f) / w, (y + 0.5f) / h); }

v3 testRoomColour(v3 d, int pattern) {
  return pattern == 1 ? roomStripesColour(d) : roomBoxColour({0, 0, 0}, d);
}

// Quads past kMaxMaskQuads are ignored, as are planes behind the start or nearly parallel to the
// ray. d need not be unit length.
bool rayMasked(v3 from, v3 d, const std::vector<MaskQuad>& masks) {
  for (size_t i = 0; i < masks.size() && i < static_cast<size_t>(kMaxMaskQuads); ++i) {
    const MaskQuad& q = masks[i];
    v3 n = cross(q.right, q.down);
    float dn = dot(d, n);
    if (std::fabs(dn) < 1e-6f) continue;
    float t = dot(q.origin - from, n) / dn;
    if (t <= 0) continue;
    v3 h = from + d * t - q.origin;
    float a = dot(h, q.right), b = dot(h, q.down);
    if (a > q.uMin && a < q.uMax && b > q.vMin && b < q.vMax) return true;
  }
  return false;
}

// Only the yaw pose carries t, so pitch and roll turn the view without moving the position.
Pose aimedPose(float yaw, float pitch, float roll, v3 t) {
  Pose y = poseFrom({std::cos(yaw / 2), 0, std::sin(yaw / 2), 0}, t);
  Pose p = poseFrom({std::cos(pitch / 2), std::sin(pitch / 2), 0, 0}, {});
  Pose r = poseFrom({std::cos(roll / 2), 0, 0, std::sin(roll / 2)}, {});
  return y * p * r;
}

FeedHit referenceFeedHit(int x, int y, int w, int h, const FeedCamera& cam) {
  FeedHit hit;
  v3 X = cam.centre + texelDir(x, y, w, h) * cam.radius;
  // The inverse of the feed pose: the transposed rotation applied to X minus the position.
  v3 r = X - cam.pose.t;
  const float* m = cam.pose.m;
  v3 q{m[0] * r.x + m[3] * r.y + m[6] * r.z, m[1] * r.x + m[4] * r.y + m[7] * r.z,
       m[2] * r.x + m[5] * r.y + m[8] * r.z};
  hit.qz = q.z;
  // The camera looks along -z; the negated test also rejects NaN.
  if (!(q.z < -0.05f)) return hit;
  float tx = q.x / -q.z, ty = q.y / -q.z;
  hit.u = cam.su * tx + cam.ou;
  hit.v = cam.sv * ty + cam.ov;
  hit.edge = std::min({hit.u, 1 - hit.u, hit.v, 1 - hit.v});
  // Outside the picture edge is negative and the weight 0. Inside it rises smoothly over 0.04 of
  // the frame: edge 0.01 gives t = 0.25 and w of about 0.16.
  float t = std::clamp(hit.edge / 0.04f, 0.0f, 1.0f);
  hit.w = t * t * (3 - 2 * t);
  // Cast from the camera's position, not the map centre. A quad beyond the map point masks too, as
  // rayMasked has no far limit.
  if (hit.w > 0 && rayMasked(cam.pose.t, X - cam.pose.t, cam.masks)) {
    hit.masked = true;
    hit.w = 0;
  }
  return hit;
}

Rgba referenceBlend(const Rgba& prev, float w, v3 c, float ema) {
  // An unknown texel takes the new colour at full w, a fully known one only at w * ema. Alpha
  // never drops.
  float k = w * std::max(ema, 1 - prev.a);
  // Keeps a non-finite colour from spoiling the result through a multiplication by 0.
  if (w <= 0) c = rgb(prev);
  v3 out = mix(rgb(prev), c, k);
  return {out.x, out.y, out.z, std::max(prev.a, w)};
}
