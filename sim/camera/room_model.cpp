/*
 * Colours a view ray by finding where it leaves a box and painting the point it hits.
 * roomBoxSurface takes the nearest of three per-axis distances and hands the hit point's two
 * in-plane coordinates to the painter of that wall, floor or ceiling. roomStripesSurface works
 * from the direction's angles alone. The painters mix colours before the power 2.2, and the two
 * Colour functions apply it once to the finished result.
 */
#include "room_model.h"

#include <algorithm>
#include <cmath>

using namespace tzo;

namespace {

constexpr float kPi = 3.14159265f;

v3 mix(v3 a, v3 b, float t) { return a + (b - a) * t; }

float fract(float x) { return x - std::floor(x); }
float smoothstep(float e0, float e1, float x) {
  float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}
v3 srgbIn(v3 c) { return {std::pow(c.x, 2.2f), std::pow(c.y, 2.2f), std::pow(c.z, 2.2f)}; }
bool inBox(float x, float y, float x0, float y0, float x1, float y1) {
  return x0 <= x && x <= x1 && y0 <= y && y <= y1;
}
v3 grey(float g) { return {g, g, g}; }
// GLSL's length of a 2-vector.
float length2d(float x, float y) { return std::sqrt(x * x + y * y); }

v3 frontWall(float u, float v) {
  // s runs from 0 to 1 across a stripe 0.09 wide, while fract(u / 0.18) alternates the tone: u =
  // 0.10 gives 0.56, the darker one.
  float s = fract(u / 0.09f);
  v3 c = fract(u / 0.18f) >= 0.5f ? v3{0.30f, 0.19f, 0.11f} : v3{0.42f, 0.27f, 0.16f};
  c = c * (0.55f + 0.45f * smoothstep(0, 0.12f, s) * (1 - smoothstep(0.88f, 1, s)));
  if (inBox(u, v, -1.62f, -0.25f, -1.595f, 1.35f) || inBox(u, v, -0.72f, 0.30f, -0.695f, 1.50f) ||
      inBox(u, v, 0.475f, -0.10f, 0.50f, 1.20f) || inBox(u, v, 1.30f, 0.40f, 1.325f, 1.50f))
    c = {1.0f, 0.98f, 0.92f};
  // The picture is tested before the larger box below, so that box shows only as a border 0.03
  // wide.
  if (inBox(u, v, -0.32f, 0.08f, 0.30f, 0.62f)) {
    c = mix({0.95f, 0.65f, 0.35f}, {0.25f, 0.45f, 0.85f}, smoothstep(0.1f, 0.6f, v));
    float sun = 1 - smoothstep(0.07f, 0.08f, length2d(u - 0.10f, v - 0.30f));
    c = mix(c, {1.0f, 0.85f, 0.3f}, sun);
    if (v < 0.20f + 0.08f * std::sin(9 * u)) c = {0.15f, 0.45f, 0.2f};
  } else if (inBox(u, v, -0.35f, 0.05f, 0.33f, 0.65f)) {
    c = grey(0.92f);
  }
  if (v > -0.36f && v < -0.30f) c = {0.75f, 0.62f, 0.45f};
  if (v < -0.36f) c = c * 0.45f;
  return c;
}

v3 leftWall(float u, float v) {
  if (!inBox(u, v, -1.6f, -0.25f, -0.2f, 1.05f)) return {0.30f, 0.48f, 0.50f};
  return std::fabs(u + 0.9f) < 0.025f || std::fabs(v - 0.40f) < 0.025f ? grey(0.85f) : v3{1.0f, 0.99f, 0.96f};
}

v3 rightWall(float u, float v) {
  v3 c{0.70f, 0.60f, 0.48f};
  if (v < -0.35f && u > -1.8f && u < 0.2f) c = v3{0.62f, 0.12f, 0.14f} * (v < -0.62f ? 0.75f : 1.0f);
  float plant = 1 - smoothstep(0.30f, 0.34f, length2d(u + 2.0f, (v - 0.05f) * 0.8f));
  return mix(c, {0.20f, 0.50f, 0.18f}, plant);
}

v3 floorColour(float fx, float fz) {
  if (inBox(fx, fz, -1.2f, -1.8f, 1.0f, -0.4f)) return {0.16f, 0.24f, 0.52f};
  // floor and & 1 keep the tiles alternating below zero: fx = -0.2, fz = 0.2 gives -1 + 0, and -1
  // & 1 is 1, the dark tile.
  int tile = (static_cast<int>(std::floor(fx / 0.5f)) + static_cast<int>(std::floor(fz / 0.5f))) & 1;
  return tile == 0 ? v3{0.40f, 0.38f, 0.35f} : v3{0.26f, 0.25f, 0.23f};
}

v3 ceilingColour(float fx, float fz) {
  // The shift by 0.5 centres the lamps on multiples of 1.6, with gx and gz running from -0.5 to
  // 0.5 around each.
  float gx = fract(fx / 1.6f + 0.5f) - 0.5f, gz = fract(fz / 1.6f + 0.5f) - 0.5f;
  float lamp = 1 - smoothstep(0.16f, 0.2f, 1.6f * length2d(gx, gz));
  return mix({0.78f, 0.78f, 0.76f}, {1.0f, 0.97f, 0.9f}, lamp);
}

// Distance along d from `from` to the wall d heads for on one axis.
float axisT(float from, float d, float lo, float hi) {
  float bound = (d >= 0 ? hi : lo) - from;
  float sign = d + 1e-7f > 0 ? 1.0f : (d + 1e-7f < 0 ? -1.0f : 0.0f);
  // The lower limit on |d| avoids a division by zero: d = 0 from 0 towards 2.4 gives 240000, so
  // another axis wins the minimum.
  return bound / (sign * std::max(std::fabs(d), 1e-5f));
}

}  // namespace

v3 roomBoxSurface(v3 from, v3 d, float* distance) {
  float tx = axisT(from.x, d.x, -2.6f, 2.4f), ty = axisT(from.y, d.y, -1.1f, 1.5f),
        tz = axisT(from.z, d.z, -2.3f, 2.8f);
  float t = std::min(std::min(tx, ty), tz);
  v3 p = from + d * t;
  if (distance) *distance = t;
  v3 c;
  // t is a copy of one of the three distances, so comparing floats for equality is exact here.
  if (t == tz && d.z < 0)
    c = frontWall(p.x, p.y);
  else if (t == tx && d.x < 0)
    c = leftWall(p.z, p.y);
  else if (t == tx)
    c = rightWall(p.z, p.y);
  else if (t == tz)
    c = {0.45f, 0.45f, 0.47f};
  else if (d.y < 0)
    c = floorColour(p.x, p.z);
  else
    c = ceilingColour(p.x, p.z);
  return c;
}

v3 roomBoxColour(v3 from, v3 d) { return srgbIn(roomBoxSurface(from, d, nullptr)); }

v3 roomStripesColour(v3 d) { return srgbIn(roomStripesSurface(d)); }

v3 roomStripesSurface(v3 d) {
  float az = std::atan2(d.x, -d.z) * 180 / kPi;
  // Rounding can push a unit vector's y just past 1, where asin would return NaN.
  float el = std::asin(std::clamp(d.y, -1.0f, 1.0f)) * 180 / kPi;
  float s = fract(az / 3) >= 0.5f ? 1.0f : 0.0f;
  // % keeps the sign of a negative operand, hence the + 3: el = -5 floors to -1 and becomes band
  // 2.
  int band = ((static_cast<int>(std::floor(el / 10)) % 3) + 3) % 3;
  v3 bc = band == 0 ? v3{0.9f, 0.25f, 0.2f} : band == 1 ? v3{0.2f, 0.75f, 0.3f} : v3{0.25f, 0.35f, 0.95f};
  // The tint is full up to 4.4 degrees from a band's middle and gone at 4.75, which leaves a
  // narrow untinted gap around each multiple of 10 degrees.
  float thin = 1 - smoothstep(0, 0.35f, std::fabs(fract(el / 10) - 0.5f) * 10 - 4.4f);
  return mix(grey(0.08f + 0.84f * s), bc, 0.35f * thin);
}
