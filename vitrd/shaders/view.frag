// The view dump: what the wearer sees of one surface from uEye. Each pixel is a ray from the eye
// through a point of the picture plane (the Steam rectangle uRect, margin included, on the surface's
// plane turned to face the eye, so an off-axis view is foreshortened); it sees the room behind, the
// cover at its depth, optionally a stand-in for Steam's page, and every slab in front at its own
// depth, back to front.
uniform sampler2D uRoom;  // unit 0: the filled room map
uniform sampler2D uTex;   // unit 1: the dumped texture, premultiplied sRGB bytes
uniform vec4 uRect;       // x0, y0, x1, y1 of the view, Steam pixels
uniform vec3 uO;
uniform vec3 uU;
uniform vec3 uV;
uniform vec3 uN;
uniform vec3 uPlaneO;  // the picture plane: Steam pixel p lies at uPlaneO + uPlaneU p.x + uPlaneV p.y
uniform vec3 uPlaneU;
uniform vec3 uPlaneV;
uniform vec3 uEye;
uniform vec3 uCenter;
uniform float uRadius;
uniform int uPattern;  // the test room's pattern; -1 samples the room map
uniform vec2 uTexSize;
uniform float uScale;  // texture pixels per Steam pixel
uniform vec2 uSteamSize;
uniform float uCoverDz;
uniform int uContent;  // 0 none, 1 the page with holes where elements popped, 2 the whole page
uniform float uRoomDim;
uniform int uNSlab;
uniform vec4 uSlabRect[16];  // where each slab shows: x, y, w, h
uniform vec4 uSlabCell[16];  // its atlas cell, texture pixels
uniform float uSlabDz[16];
uniform vec4 uPopHole[16];  // x0, y0, x1, y1
uniform vec4 uPopInfo[16];  // ox, oy, radius, 1 for material "none"
uniform vec4 uPopCol[16];

in vec2 vUv;
out vec4 fragColor;

vec3 srgbDecode(vec3 c) {
  c = max(c, vec3(0.0));
  return mix(pow((c + 0.055) / 1.055, vec3(2.4)), c / 12.92, lessThan(c, vec3(0.04045)));
}

// Where the ray meets the plane dz in front of the surface, in Steam pixels; far outside every
// rectangle when the plane is not ahead of the eye.
vec2 planeHit(vec3 dir, float dz) {
  vec3 q = uO + uN * dz;
  float t = dot(q - uEye, uN) / dot(dir, uN);
  if (!(t > 0.0)) return vec2(-1e9);
  vec3 x = uEye + dir * t - q;
  return vec2(dot(x, uU) / dot(uU, uU), dot(x, uV) / dot(uV, uV));
}

// p inside the half-open rectangle from lo to hi.
bool inside(vec2 p, vec2 lo, vec2 hi) { return all(greaterThanEqual(p, lo)) && all(lessThan(p, hi)); }

// The dumped texture at texture pixel px as premultiplied linear colour.
vec4 texel(vec2 px) {
  vec4 s = textureLod(uTex, px / uTexSize, 0.0);
  if (s.a < 1e-4) return vec4(0.0);
  return vec4(srgbDecode(s.rgb / s.a) * s.a, s.a);
}

// The stand-in page at Steam pixel p.
vec3 art(vec2 p) {
  vec2 q = p / uSteamSize;
  vec3 c = mix(vec3(0.16, 0.20, 0.30), vec3(0.38, 0.22, 0.12), q.y);
  c *= 0.85 + 0.15 * sin((p.x + p.y) * 0.035);
  c += vec3(0.10, 0.07, 0.03) * smoothstep(0.6, 1.0, sin(0.011 * p.x - 0.004 * p.y));
  return srgbDecode(c);
}

// The point where the ray from `from` (metres from the room's centre) along d leaves the test
// room's box, relative to the centre.
vec3 boxExit(vec3 from, vec3 d) {
  vec3 lo = vec3(-2.6, -1.1, -2.3);
  vec3 hi = vec3(2.4, 1.5, 2.8);
  vec3 bound = vec3(d.x >= 0.0 ? hi.x : lo.x, d.y >= 0.0 ? hi.y : lo.y, d.z >= 0.0 ? hi.z : lo.z);
  vec3 tAxis = (bound - from) / (sign(d + 1e-7) * max(abs(d), vec3(1e-5)));
  float t = max(min(min(tAxis.x, tAxis.y), tAxis.z), 0.0);
  return from + d * t;
}

// The room the ray sees as the wearer sees it: the test room's walls met from the eye (its shading
// finds the wall again along the exit point's direction), the stripes chart at infinity, the room
// map on its sphere, whose far side the ray meets.
vec3 roomSeen(vec3 dir) {
  vec3 oc = uEye - uCenter;
  if (uPattern == 1) return testRoom(dir, 1);
  if (uPattern == 0) return testRoom(boxExit(oc, dir), 0);
  float b = dot(oc, dir);
  float t = -b + sqrt(max(b * b - (dot(oc, oc) - uRadius * uRadius), 0.0));
  vec3 d = normalize(uEye + dir * t - uCenter);
  return textureLod(uRoom, equirectFromDir(d), 0.0).rgb;
}

void main() {
  vec2 sp = uRect.xy + (uRect.zw - uRect.xy) * vUv;
  vec3 dir = normalize(uPlaneO + uPlaneU * sp.x + uPlaneV * sp.y - uEye);

  vec3 c = roomSeen(dir) * (1.0 - uRoomDim);

  vec2 q = planeHit(dir, uCoverDz);
  if (inside(q, vec2(0.0), uSteamSize)) {
    vec4 s = texel(q * uScale);
    c = c * (1.0 - s.a) + s.rgb;
  }

  if (uContent >= 1) {
    vec2 m = planeHit(dir, uCoverDz + 0.0004);
    bool popped = false;
    for (int i = 0; i < 16; ++i) {
      if (i >= uNSlab) break;
      popped = popped || inside(m, uPopHole[i].xy, uPopHole[i].zw);
    }
    if (inside(m, vec2(0.0), uSteamSize) && !(uContent == 1 && popped)) c = art(m);
  }

  for (int i = 0; i < 16; ++i) {
    if (i >= uNSlab) break;
    vec4 rect = uSlabRect[i];
    vec2 r = planeHit(dir, uSlabDz[i] - 0.0008) - rect.xy;
    if (inside(r, vec2(0.0), rect.zw) && uPopInfo[i].w < 0.5) {
      vec4 s = texel(uSlabCell[i].xy + r / rect.zw * uSlabCell[i].zw);
      c = c * (1.0 - s.a) + s.rgb;
    }
    vec2 e = planeHit(dir, uSlabDz[i]) - rect.xy;
    if (uContent >= 1 && inside(e, vec2(0.0), rect.zw)) {
      vec2 half_ = rect.zw * 0.5;
      float dist = sdRoundRect(e - half_, half_, min(uPopInfo[i].z, min(half_.x, half_.y)));
      float k = clamp(0.5 - dist, 0.0, 1.0);
      c = mix(art(rect.xy - uPopInfo[i].xy + e), srgbDecode(uPopCol[i].rgb), k);
    }
  }

  fragColor = vec4(linearToSrgb(c), 1.0);
}
