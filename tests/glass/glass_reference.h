// A CPU evaluation of the glass program's fragment steps, for comparison with what llvmpipe draws:
// the same uniforms, textures held as float mip chains sampled as GL samples them.
#pragma once

#include <array>
#include <functional>
#include <vector>

struct V2 {
  float x = 0, y = 0;
};
struct V3 {
  float x = 0, y = 0, z = 0;
};
struct V4 {
  float x = 0, y = 0, z = 0, w = 0;
};

// A texture as the sampler sees it: linear values, a full mip chain of 2 x 2 means.
struct CpuTexture {
  std::vector<std::vector<V4>> levels;
  std::vector<int> w, h;
  bool repeatU = false;  // u wraps (the room map); otherwise both axes clamp to the edge

  // textureLod with trilinear filtering.
  V4 sample(V2 uv, float lod) const;
  // texelFetch at level 0.
  V4 fetch(int x, int y) const;
};
CpuTexture makeTexture(int w, int h, const std::function<V4(int, int)>& texel, bool repeatU,
                       bool mips = true);

// Every uniform of the glass program, with the textures behind its samplers.
struct GlassScene {
  V2 origin;
  float scale = 1;
  V2 elemOff;
  int ns = 0;
  std::array<V4, 8> shapes{};
  std::array<float, 8> rads{};
  V2 shapeC, half;
  V3 O, U, V, N, eye, keyL;
  float dz = 0;
  V3 center;
  float radius = 3;
  CpuTexture room, roomAvg, cover, holeTex;
  float bezel = 8, thick = 0.5f, lensThick = 1.5f, lens = 0, disp = 0, frost = 0, edgeFrost = 0,
        edgeClear = 0, tintA = 0, bandMid = 0.314f, bandK = 1, dim = 0, spec = 0, gloss = 40, fill = 0,
        fres = 0, sheen = 0, dark = 0, darkW = 2, occ = 0, shadow = 0, shadowW = 12, shadowY = 6, alpha = 1;
  int under = 0;
  V2 coverSize{1, 1};
  float coverScale = 1;
  V2 steamSize{1, 1};
  float coverLod = 0, coverDz = 0;
  int coverTaps = 1;
  int nsh = 0;
  std::array<V4, 16> shBox{}, shPar{}, shClip{}, shFill{};
  V4 tintC, hue, fillC;
  int occl = 0, flat = 0;
  float feather = 8;
  int pass = 0;
  CpuTexture low;
  V2 lowSize{1, 1};
  float lowScale = 1;
  float inner = 0;
  int debug = 0;
};

// The program's output for the fragment whose gl_FragCoord.xy is (fx, fy).
V4 referenceFragment(const GlassScene& s, float fx, float fy);

// What the shader also computes on the way, for choosing test pixels.
struct FragmentTerms {
  float d = 0;      // union distance, Steam px
  float t = 0;      // bezel parameter
  float lensF = 0;  // refraction strength
  float light = 0;  // specular + transmitted + Fresnel, before tones
};
FragmentTerms referenceTerms(const GlassScene& s, float fx, float fy);

float srgbEncode(float c);
float srgbDecodeRef(float c);
