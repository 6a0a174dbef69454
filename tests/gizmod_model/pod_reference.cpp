/*
 * Computes the colour of one fragment from plain double-precision arithmetic. shade turns the
 * normal to the viewer, takes the normal and the reflected ray to world space, and picks a formula
 * by material number. Those formulas combine irradiance for diffuse light, envColor for
 * reflections and, for two materials, vnoise for grain. Most results then pass through one tone
 * curve, while the display and cut-away window corners return earlier. The only mutable state is
 * the replaceable lattice hash, which vnoise reads on each corner lookup.
 */
#include "pod_reference.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

D3 operator+(D3 a, D3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
D3 operator-(D3 a, D3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
D3 operator*(D3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
D3 operator*(D3 a, D3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
D3 all(double v) { return {v, v, v}; }
double dot(D3 a, D3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
D3 normalize(D3 a) { return a * (1 / std::sqrt(dot(a, a))); }
D3 mix(D3 a, D3 b, double t) { return a + (b - a) * t; }
D3 reflect(D3 i, D3 n) { return i - n * (2 * dot(n, i)); }
D3 rotate(const double* m, D3 v) {
  return {m[0] * v.x + m[1] * v.y + m[2] * v.z, m[3] * v.x + m[4] * v.y + m[5] * v.z,
          m[6] * v.x + m[7] * v.y + m[8] * v.z};
}
double fract(double v) { return v - std::floor(v); }

const D3 KEY = normalize({-0.45, 0.80, 0.40});
const D3 FILL = normalize({0.70, 0.35, 0.60});
const D3 WARM = {1.0, 0.98, 0.95};

double fresnel(double f0, double c) { return f0 + (1 - f0) * std::pow(1 - c, 5); }
D3 fresnel(D3 f0, double c) { return {fresnel(f0.x, c), fresnel(f0.y, c), fresnel(f0.z, c)}; }

double hash3(D3 p) { return fract(std::sin(dot(p, {127.1, 311.7, 74.7})) * 43758.5453); }

D3 powD(D3 c, double e) { return {std::pow(c.x, e), std::pow(c.y, e), std::pow(c.z, e)}; }

}  // namespace

// Clamps the position between the edges to 0..1 and smooths it, so a quarter of the way gives
// 0.15625. The edges may be given in falling order: ramp(0.95, 0.5, y) is 0 at y = 0.95 and 1 at
// 0.5. Equal edges would divide by zero.
double ramp(double e0, double e1, double x) {
  double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

D3 envColor(D3 r, double rough) {
  double y = r.y, w = 0.03 + 0.6 * rough;
  D3 c = mix({0.016, 0.017, 0.019}, {0.10, 0.105, 0.115}, ramp(0.05 - w, 0.55 + w, y));
  c = mix(c, {0.05, 0.048, 0.045}, ramp(-0.05 + w, -0.35 - w, y));
  // The lobe widens with roughness while 0.004 / lk lowers its peak. Roughness 0 peaks at 6;
  // roughness 0.3 gives lk = 0.085 and a peak of about 0.28.
  double lk = 0.004 + 0.9 * rough * rough;
  double key = std::exp(-(1 - dot(r, KEY)) / lk) * (0.004 / lk) * 6;
  double lf = 0.012 + 0.9 * rough * rough;
  double fill = std::exp(-(1 - dot(r, FILL)) / lf) * (0.012 / lf) * 1.5;
  double sw = 0.0015 + 0.25 * rough;
  double strip = std::exp(-(r.x + 0.55) * (r.x + 0.55) / sw) * ramp(-0.2, 0.3, y) * ramp(0.95, 0.5, y) * 1.1 *
                 (0.0015 / sw + 0.15 * rough);
  return c + all(key + fill) + WARM * strip;
}

D3 irradiance(D3 n) {
  return mix(all(0.05), {0.22, 0.23, 0.25}, 0.5 * n.y + 0.5) + WARM * (std::max(dot(n, KEY), 0.0) * 0.32) +
         all(0.14 * std::max(dot(n, FILL), 0.0));
}

// The function-local static is built on first use and starts empty, which vnoise takes as the
// signal to use hash3.
std::function<double(D3)>& latticeHash() {
  static std::function<double(D3)> hash;
  return hash;
}

void useLatticeHash(std::function<double(D3)> hash) { latticeHash() = std::move(hash); }

double vnoise(D3 p) {
  D3 i = {std::floor(p.x), std::floor(p.y), std::floor(p.z)};
  D3 f = {fract(p.x), fract(p.y), fract(p.z)};
  // Smooths the interpolation weights so their slope is zero at cell borders; neighbouring cells
  // then join without a crease.
  f = f * f * (all(3) - f * 2);
  auto h = [&](double a, double b, double c) {
    const D3 corner = i + D3{a, b, c};
    return latticeHash() ? latticeHash()(corner) : hash3(corner);
  };
  auto lerp = [](double a, double b, double t) { return a + (b - a) * t; };
  double z0 = lerp(lerp(h(0, 0, 0), h(1, 0, 0), f.x), lerp(h(0, 1, 0), h(1, 1, 0), f.x), f.y);
  double z1 = lerp(lerp(h(0, 0, 1), h(1, 0, 1), f.x), lerp(h(0, 1, 1), h(1, 1, 1), f.x), f.y);
  return lerp(z0, z1, f.z);
}

Shaded shade(const Fragment& fr) {
  D3 n = normalize(fr.nrm);
  D3 v = normalize(fr.eye - fr.pos);
  // A surface seen from behind is shaded as if it faced the eye, so the flip must come before nw,
  // r and cosT are derived from n.
  if (dot(n, v) < 0) n = n * -1;
  D3 nw = normalize(rotate(fr.toWorld, n));
  D3 r = normalize(rotate(fr.toWorld, reflect(v * -1, n)));
  double cosT = std::clamp(dot(n, v), 0.0, 1.0);
  double F = fresnel(0.04, cosT);
  D3 tex = {fr.texel.r, fr.texel.g, fr.texel.b};
  D3 col;
  Shaded s;
  switch (fr.mat) {
    case 1:
    case 2: {
      double etch = fr.mat == 2 ? fr.texel.r : 0;
      double rough = 0.06 + (0.38 - 0.06) * etch;
      D3 f0 = mix({0.90, 0.91, 0.93}, {0.74, 0.75, 0.78}, etch);
      col = fresnel(f0, cosT) * envColor(r, rough);
      break;
    }
    case 3: {
      D3 base = powD(tex, 2.2);
      col = base * irradiance(nw) + envColor(r, 0.45) * F;
      if (fr.marker[1] > 0.001) {
        double px = fr.model.x, py = fr.model.y - fr.wheel.x;
        // The angle runs from +y towards +x, so angle 0 puts the marker straight above the wheel
        // centre.
        double mx = std::sin(fr.marker[0]) * fr.wheel.y, my = std::cos(fr.marker[0]) * fr.wheel.y;
        double d = std::hypot(px - mx, py - my);
        col = col +
              D3{0.55, 0.72, 1.0} * (fr.marker[1] * std::exp(-d * d / (2 * fr.wheel.z * fr.wheel.z)) * 0.9);
      }
      break;
    }
    case 4:
      col = fr.base * irradiance(nw);
      break;
    case 5:
      col = fr.base * irradiance(nw) + envColor(r, 0.35) * (fresnel(0.3, cosT) * 0.5);
      break;
    case 6: {
      double px = fr.model.x, py = fr.model.y - fr.lcd.x;
      if (fr.win.z > 0) {
        // Measures how far the point lies beyond the inner rectangle left after removing the
        // corner radius. With half sizes 10 and 8 and radius 2, the point (10, 0) gives 2 and
        // stays, while (10, 8) gives 2.83 and is discarded.
        double qx = std::max(std::fabs(px) - (fr.win.x - fr.win.z), 0.0);
        double qy = std::max(std::fabs(py) - (fr.win.y - fr.win.z), 0.0);
        if (std::hypot(qx, qy) > fr.win.z) {
          s.discarded = true;
          return s;
        }
      }
      D3 refl = envColor(r, 0.02) * F;
      if (std::fabs(px) < fr.lcd.y && std::fabs(py) < fr.lcd.z) {
        // Over the display only the reflection is output. Its brightest channel becomes the alpha,
        // and the colour is multiplied by that alpha, so a dark reflection is nearly transparent.
        // The early return skips the common tone curve, which would also force alpha to 1.
        double a = std::clamp(std::max({refl.x, refl.y, refl.z}), 0.0, 1.0);
        D3 rgb = powD({refl.x / (1 + refl.x), refl.y / (1 + refl.y), refl.z / (1 + refl.z)}, 1 / 2.2) * a;
        s.out = {rgb.x, rgb.y, rgb.z, a};
        return s;
      }
      col = all(0.004) + refl;
      break;
    }
    case 7:
    case 8: {
      double etch = fr.mat == 8 ? fr.texel.r : 0;
      D3 gp = fr.model * 5200;
      // The weights add up to 1, so with hash values in 0..1 the grain stays within -0.5..0.5.
      double grain = 0.65 * vnoise(gp) + 0.35 * vnoise(gp * 2.3 + all(7.1)) - 0.5;
      D3 jitter = D3{vnoise(gp + all(3.1)), vnoise(gp + all(5.7)), vnoise(gp + all(9.2))} - all(0.5);
      D3 ng = normalize(n + jitter * (0.07 * (1 - etch)));
      D3 rg = normalize(rotate(fr.toWorld, reflect(v * -1, ng)));
      double cosG = std::clamp(dot(ng, v), 0.0, 1.0);
      // Etching blends the grainy roughness towards a flat 0.16: at etch 1 both the grain term
      // here and the normal jitter above vanish.
      double rough = (fr.rough + 0.08 * grain) + (0.16 - (fr.rough + 0.08 * grain)) * etch;
      D3 tint = mix(fr.base, mix(fr.base, all(0.85), 0.55), etch);
      D3 spec = fresnel(tint, cosG) * envColor(rg, rough);
      D3 diff = tint * irradiance(nw) * 0.85;
      D3 coat = envColor(r, 0.1) * (F * 0.5);
      col = (spec + diff) * (1 + 0.1 * grain) + coat;
      s.grain = grain;
      s.lit = spec + diff;
      s.coat = coat;
      break;
    }
    case 9: {
      D3 base = powD(tex, 2.2);
      col = base * irradiance(nw) * (1 - F) + envColor(r, 0.3) * (F * 0.6);
      break;
    }
    case 10: {
      D3 base = powD(tex, 2.2);
      col = base * irradiance(nw) + envColor(r, 0.35) * (fresnel(0.3, cosT) * 0.5 * std::max(base.x, 0.1));
      break;
    }
    default: {
      D3 diffuse = fr.base * irradiance(nw);
      D3 spec = envColor(r, fr.base.x > 0.5 ? 0.18 : 0.12) * F;
      D3 coat = envColor(r, 0.03) * F;
      col = diffuse * (1 - F) + spec * 0.5 + coat;
    }
  }
  // The lower clamp keeps a negative base out of the fractional power, which would give NaN. An
  // input of 1 becomes 1.1 / 1.55 = 0.71, then about 0.86.
  auto tone = [](double c) { return std::pow(std::max(c / (1 + 0.55 * c) * 1.1, 0.0), 1 / 2.2); };
  s.out = {tone(col.x), tone(col.y), tone(col.z), 1};
  return s;
}
