// Helpers every glass daemon shader is compiled with (after the shader header).

const float PI = 3.14159265;

// Signed distance from p to a rounded rectangle centred at the origin with half-size b and corner
// radius r: negative inside.
float sdRoundRect(vec2 p, vec2 b, float r) {
  vec2 q = abs(p) - b + r;
  return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
}

// Direction of a texel of the equirectangular room map: u = 0.5 looks along -z, u grows toward +x,
// v = 0 is straight up and v = 1 straight down.
vec3 dirFromEquirect(vec2 uv) {
  float theta = (uv.x - 0.5) * 2.0 * PI;
  float phi = (0.5 - uv.y) * PI;
  return vec3(sin(theta) * cos(phi), sin(phi), -cos(theta) * cos(phi));
}

// The room map coordinate of a direction: the inverse of dirFromEquirect.
vec2 equirectFromDir(vec3 d) {
  return vec2(atan(d.x, -d.z) / (2.0 * PI) + 0.5, 0.5 - asin(clamp(d.y, -1.0, 1.0)) / PI);
}

// The ray from `from` along d meets the plane of the quad with top-left o, unit axes u (right) and
// v (down) and extents e = (uMin, uMax, vMin, vMax) ahead of `from`, strictly inside the extents.
bool quadHit(vec3 from, vec3 d, vec3 o, vec3 u, vec3 v, vec4 e) {
  vec3 n = cross(u, v);
  float dn = dot(d, n);
  if (abs(dn) < 1e-6) return false;
  float t = dot(o - from, n) / dn;
  if (t <= 0.0) return false;
  vec3 h = from + d * t - o;
  float a = dot(h, u);
  float b = dot(h, v);
  return a > e.x && a < e.y && b > e.z && b < e.w;
}

vec3 linearToSrgb(vec3 c) {
  c = clamp(c, 0.0, 1.0);
  return mix(1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, 12.92 * c, lessThan(c, vec3(0.0031308)));
}

float luma(vec3 c) { return dot(c, vec3(0.2126, 0.7152, 0.0722)); }
