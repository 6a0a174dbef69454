#version 320 es
// The player lit as in a photo studio: a procedural environment fixed in the room (dark walls, a
// grey ceiling and floor, a key soft box, a fill and a strip light) and eleven materials chosen by
// uMat. Every material is written as a diffuse colour under the studio's irradiance plus at most
// two studio reflections, so the environment is evaluated at two places in the program whatever
// the material (a software rasteriser runs every path for every fragment). Output is tone-mapped
// and gamma-encoded; the screen's glass is premultiplied over what lies behind it. Compiled with
// POD_MAT defined, the program draws that one material and holds no other material's code, which
// a software rasteriser would otherwise run for every fragment.
precision highp float;
precision highp int;

in vec3 vPos;
in vec3 vNrm;
in vec2 vUv;
in vec3 vModel;

uniform vec3 uEye;       // body space
uniform mat3 uToWorld;   // body to world rotation
uniform int uMat;
uniform vec3 uBase;      // linear
uniform float uRough;    // of the anodized metal
uniform sampler2D uTex;  // labels, engraving mask, cap print or port palette
uniform vec4 uMarker;    // angle (clockwise from the wheel's top), opacity
uniform vec3 uWheel;     // wheel centre y, marker radius, marker glow size
uniform vec3 uLcd;       // screen centre y, half width, half height
uniform vec3 uWin;       // window half width, half height, corner radius

out vec4 frag;

#ifdef POD_MAT
#define MAT POD_MAT
#else
#define MAT uMat
#endif

const vec3 KEY = vec3(-0.45, 0.80, 0.40) / length(vec3(-0.45, 0.80, 0.40));
const vec3 FILL = vec3(0.70, 0.35, 0.60) / length(vec3(0.70, 0.35, 0.60));
const vec3 WARM = vec3(1.0, 0.98, 0.95);

// Hermite step that also falls from 1 to 0 when e0 > e1 (smoothstep leaves that case undefined).
float ramp(float e0, float e1, float x) {
  float t = clamp((x - e0) / (e1 - e0), 0.0, 1.0);
  return t * t * (3.0 - 2.0 * t);
}

// The studio seen along r, blurred for a surface of that roughness.
vec3 envColor(vec3 r, float rough) {
  float y = r.y;
  float w = 0.03 + 0.6 * rough;
  vec3 c = mix(vec3(0.016, 0.017, 0.019), vec3(0.10, 0.105, 0.115), ramp(0.05 - w, 0.55 + w, y));
  c = mix(c, vec3(0.05, 0.048, 0.045), ramp(-0.05 + w, -0.35 - w, y));
  float lk = 0.004 + 0.9 * rough * rough;
  float key = exp(-(1.0 - dot(r, KEY)) / lk) * (0.004 / lk) * 6.0;
  float lf = 0.012 + 0.9 * rough * rough;
  float fill = exp(-(1.0 - dot(r, FILL)) / lf) * (0.012 / lf) * 1.5;
  float sw = 0.0015 + 0.25 * rough;
  float sx = r.x + 0.55;
  float strip = exp(-sx * sx / sw) * ramp(-0.2, 0.3, y) * ramp(0.95, 0.5, y) * 1.1 * (0.0015 / sw + 0.15 * rough);
  return c + vec3(key + fill) + WARM * strip;
}

vec3 irradiance(vec3 n) {
  return mix(vec3(0.05), vec3(0.22, 0.23, 0.25), 0.5 * n.y + 0.5) + WARM * max(dot(n, KEY), 0.0) * 0.32 +
         vec3(0.14 * max(dot(n, FILL), 0.0));
}

float schlick(float c) {
  float m = 1.0 - c;
  float m2 = m * m;
  return m2 * m2 * m;
}
float fresnel(float f0, float c) { return f0 + (1.0 - f0) * schlick(c); }
vec3 fresnel(vec3 f0, float c) { return f0 + (1.0 - f0) * schlick(c); }

float hash3(vec3 p) { return fract(sin(dot(p, vec3(127.1, 311.7, 74.7))) * 43758.5453); }

float vnoise(vec3 p) {
  vec3 i = floor(p);
  vec3 f = fract(p);
  f = f * f * (3.0 - 2.0 * f);
  float x00 = mix(hash3(i), hash3(i + vec3(1.0, 0.0, 0.0)), f.x);
  float x10 = mix(hash3(i + vec3(0.0, 1.0, 0.0)), hash3(i + vec3(1.0, 1.0, 0.0)), f.x);
  float x01 = mix(hash3(i + vec3(0.0, 0.0, 1.0)), hash3(i + vec3(1.0, 0.0, 1.0)), f.x);
  float x11 = mix(hash3(i + vec3(0.0, 1.0, 1.0)), hash3(i + vec3(1.0, 1.0, 1.0)), f.x);
  return mix(mix(x00, x10, f.y), mix(x01, x11, f.y), f.z);
}

void main() {
  vec3 n = normalize(vNrm);
  vec3 v = normalize(uEye - vPos);
  if (dot(n, v) < 0.0) n = -n;  // thin parts are two-sided
  vec3 nw = normalize(uToWorld * n);
  vec3 r = normalize(uToWorld * reflect(-v, n));
  float cosT = clamp(dot(n, v), 0.0, 1.0);
  float F = fresnel(0.04, cosT);
  // The file's first row is texture row 0 and holds the image's top.
  vec4 texel = texture(uTex, vec2(vUv.x, 1.0 - vUv.y));
  vec3 printed = pow(texel.rgb, vec3(2.2));

  // col = (kd x irradiance + w1 x env(r1, rough1)) x gain + w2 x env(r, rough2)
  vec3 kd = vec3(0.0);
  vec3 w1 = vec3(0.0);
  vec3 r1 = r;
  float rough1 = 0.0;
  float gain = 1.0;
  vec3 w2 = vec3(0.0);
  float rough2 = 0.0;

  if (MAT == 1 || MAT == 2) {  // polished steel, satin where engraved
    float etch = MAT == 2 ? texel.r : 0.0;
    rough1 = mix(0.06, 0.38, etch);
    w1 = fresnel(mix(vec3(0.90, 0.91, 0.93), vec3(0.74, 0.75, 0.78), etch), cosT);
  } else if (MAT == 3) {  // click wheel: printed satin plastic
    kd = printed;
    w1 = vec3(F);
    rough1 = 0.45;
  } else if (MAT == 4) {  // recessed well
    kd = uBase;
  } else if (MAT == 5) {  // ports
    kd = uBase;
    w1 = vec3(fresnel(0.3, cosT) * 0.5);
    rough1 = 0.35;
  } else if (MAT == 6) {  // window glass
    vec2 p = vModel.xy - vec2(0.0, uLcd.x);
    if (uWin.z > 0.0) {
      vec2 q = abs(p) - (uWin.xy - uWin.z);
      if (length(max(q, 0.0)) > uWin.z) discard;
    }
    w1 = vec3(F);
    rough1 = 0.02;
  } else if (MAT == 7 || MAT == 8) {  // anodized aluminium, paler and smoother where engraved
    float etch = MAT == 8 ? texel.r : 0.0;
    vec3 gp = vModel * 5200.0;
    float grain = 0.65 * vnoise(gp) + 0.35 * vnoise(2.3 * gp + 7.1) - 0.5;
    vec3 jitter = vec3(vnoise(gp + 3.1), vnoise(gp + 5.7), vnoise(gp + 9.2)) - 0.5;
    vec3 ng = normalize(n + 0.07 * (1.0 - etch) * jitter);
    r1 = normalize(uToWorld * reflect(-v, ng));
    float cosG = clamp(dot(ng, v), 0.0, 1.0);
    rough1 = mix(uRough + 0.08 * grain, 0.16, etch);
    vec3 tint = mix(uBase, mix(uBase, vec3(0.85), 0.55), etch);
    w1 = fresnel(tint, cosG);
    kd = tint * 0.85;
    gain = 1.0 + 0.1 * grain;
    w2 = vec3(F * 0.5);
    rough2 = 0.1;
  } else if (MAT == 9) {  // end caps: white satin plastic with a print
    kd = printed * (1.0 - F);
    w1 = vec3(F * 0.6);
    rough1 = 0.3;
  } else if (MAT == 10) {  // palette-coloured ports
    kd = printed;
    w1 = vec3(fresnel(0.3, cosT) * 0.5 * max(printed.r, 0.1));
    rough1 = 0.35;
  } else {  // plastic under a clear coat
    kd = uBase * (1.0 - F);
    w1 = vec3(0.5 * F);
    rough1 = uBase.r > 0.5 ? 0.18 : 0.12;
    w2 = vec3(F);
    rough2 = 0.03;
  }

  vec3 col = (kd * irradiance(nw) + w1 * envColor(r1, rough1)) * gain + w2 * envColor(r, rough2);

  if (MAT == 3 && uMarker.y > 0.001) {
    vec2 p = vModel.xy - vec2(0.0, uWheel.x);
    vec2 m = vec2(sin(uMarker.x), cos(uMarker.x)) * uWheel.y;
    float d = length(p - m);
    col += vec3(0.55, 0.72, 1.0) * uMarker.y * exp(-d * d / (2.0 * uWheel.z * uWheel.z)) * 0.9;
  }
  if (MAT == 6) {
    vec2 p = vModel.xy - vec2(0.0, uLcd.x);
    if (abs(p.x) < uLcd.y && abs(p.y) < uLcd.z) {
      // The screen shows through: only the glass's reflection lies over it, premultiplied.
      float a = clamp(max(col.r, max(col.g, col.b)), 0.0, 1.0);
      frag = vec4(pow(col / (1.0 + col), vec3(1.0 / 2.2)) * a, a);
      return;
    }
    col += 0.004;  // the black glossy border
  }
  col = col / (1.0 + 0.55 * col) * 1.1;
  frag = vec4(pow(max(col, 0.0), vec3(1.0 / 2.2)), 1.0);
}
