// The "pod" fragment shader's formulas on the CPU, in double precision, written step by step from
// their definitions (not from the shader's text), for the GL tests to compare pixels with.
#pragma once

#include <functional>

struct D3 {
  double x = 0, y = 0, z = 0;
};
struct D4 {
  double r = 0, g = 0, b = 0, a = 0;
};

double ramp(double e0, double e1, double x);
D3 envColor(D3 r, double rough);
D3 irradiance(D3 n);
double vnoise(D3 p);
// The value noise's hash of a lattice point: the formula's own by default, or `hash` (empty: the
// formula's again). The hash scales a sine by 43758, so for points far from 0 the last bits of
// the GPU's single-precision sine decide its value, which no CPU evaluation reproduces: a test may
// take the values the GPU computes for the same points, to check the rest of the noise exactly.
void useLatticeHash(std::function<double(D3)> hash);

// What one fragment sees: the interpolated values and the uniforms.
struct Fragment {
  D3 pos;                                           // vPos, body space
  D3 nrm;                                           // vNrm
  D3 model;                                         // vModel
  D3 eye;                                           // uEye
  double toWorld[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // uToWorld, row by row
  int mat = 0;
  D3 base;
  double rough = 0.42;
  D4 texel;                   // tex(vUv): the texture's value at the flipped coordinate, 0..1
  double marker[2] = {0, 0};  // angle, opacity
  D3 wheel;                   // centre y, marker radius, glow size
  D3 lcd;                     // centre y, half width, half height
  D3 win;                     // half width, half height, corner radius
};

struct Shaded {
  bool discarded = false;
  D4 out;
  // The anodized materials' grain, and the light that it scales: colour before the tone map =
  // lit x (1 + 0.1 grain) + coat.
  double grain = 0;
  D3 lit, coat;
};

Shaded shade(const Fragment& f);
