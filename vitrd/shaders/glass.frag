// The glass: one draw per piece (a cover of up to eight rounded shapes, a plate, or a slab). The
// bezel refracts the room map (or, for slabs, the cover behind them) like a prism; the result is
// frosted, pulled into a luminance band, tinted, lit by one key light fixed in the world and
// shaded, then written premultiplied: sRGB-encoded in passes 0 and 2, linear in pass 1.
//
// The software rasteriser runs every path of this program for every fragment, so it is written
// with two calls of behind() only, loops that end at the uniform counts, and explicit levels on
// every lookup (derivatives are undefined after the non-uniform branches). For the same reason the
// parts that only some draws need are compiled out of the others: GLASS_NO_UNDER drops the cover
// seen behind slabs and plates, GLASS_NO_HOLES drops the holes among the casters, GLASS_NO_EDGE
// drops what only the bezel and the outside need (the bezel's profile, the lens, the light on the
// bezel, the contact shadow) for rectangles that lie wholly deeper than the bezel: there every one
// of those terms takes its deep-inside value, which the compiled-out text writes as a constant.
in vec2 vUv;
out vec4 oColor;

// Region: target pixels to region-local Steam px (y down).
uniform vec2 uOrigin;
uniform float uScale;
uniform vec2 uElemOff;

// Shapes: the glass is their union.
uniform int uNS;
uniform vec4 uShapes[8];  // centre x, y, half width, half height
uniform float uRads[8];
uniform vec2 uShapeC;
uniform vec2 uHalf;

// World placement of the surface.
uniform vec3 uO;
uniform vec3 uU;
uniform vec3 uV;
uniform vec3 uN;
uniform float uDz;
uniform vec3 uEye;
uniform vec3 uKeyL;

// Room map.
uniform vec3 uCenter;
uniform float uRadius;
uniform sampler2D uRoom;
uniform sampler2D uRoomAvg;
uniform vec2 uRoomSize;

// Material group (widths in Steam px, frost in mip levels, uLens in radians).
uniform float uBezel, uThick, uLensThick, uLens, uDisp, uFrost, uEdgeFrost, uEdgeClear, uTintA;
uniform float uBandMid, uBandK, uDim, uSpec, uGloss, uFill, uFres, uSheen, uDark, uDarkW, uOcc;
uniform float uShadow, uShadowW, uShadowY, uAlpha;

// The cover behind a slab or plate.
uniform int uUnder;
uniform sampler2D uCover;
uniform vec2 uCoverSize;
uniform float uCoverScale;
uniform vec2 uSteamSize;
uniform float uCoverLod;
uniform float uCoverDz;
uniform int uCoverTaps;

// Casters: slab shadows and holes.
uniform int uNSh;
uniform vec4 uShBox[16];   // centre x, y, half width, half height
uniform vec4 uShPar[16];   // radius, alpha, offset down, softness
uniform vec4 uShClip[16];  // hole crop x0, y0, x1, y1; x1 <= x0: not a hole
uniform vec4 uShFill[16];  // hole fill tone, sRGB and alpha
uniform sampler2D uHoleTex;

// Look.
uniform vec4 uTintC;
uniform vec4 uHue;
uniform vec4 uFillC;
uniform int uOccl;
uniform int uFlat;
uniform float uFeather;

// Passes.
uniform int uPass;
uniform sampler2D uLow;
uniform vec2 uLowSize;
uniform float uLowScale;
uniform float uInner;

uniform int uDebug;

// The share of the cover in the last background sample (0 when none).
float gCover;

// Rounded-box distance with its outward gradient (y down).
float sdRR(vec2 p, vec2 b, float r, out vec2 g) {
  vec2 q = abs(p) - b + r;
  vec2 m = max(q, 0.0);
  float l = length(m);
  g = l > 1e-5 ? m / l : (q.x > q.y ? vec2(1.0, 0.0) : vec2(0.0, 1.0));
  g = mix(g, -g, vec2(lessThan(p, vec2(0.0))));
  return l + min(max(q.x, q.y), 0.0) - r;
}

struct Dist {
  float d;  // union distance, Steam px
  vec2 g;   // the nearest shape's outward gradient
  float r;  // and its corner radius
};

// The union of the shapes: the nearest one wins, ties keep the earlier.
Dist sdf(vec2 q) {
  Dist best = Dist(1e9, vec2(0.0, -1.0), 0.0);
  int n = min(uNS, 8);
  for (int i = 0; i < n; i++) {
    vec2 g;
    float d = sdRR(q - uShapes[i].xy, uShapes[i].zw, uRads[i], g);
    if (d < best.d) best = Dist(d, g, uRads[i]);
  }
  return best;
}

vec3 srgbToLin(vec3 c) {
  return mix(pow((c + 0.055) / 1.055, vec3(2.4)), c / 12.92, vec3(lessThan(c, vec3(0.04045))));
}

float srgbLum(vec3 c) { return pow(max(luma(c), 0.0), 1.0 / 2.2); }

// Room-map uv where the ray from P along dir leaves the room sphere.
vec2 roomUVRay(vec3 P, vec3 dir) {
  vec3 oc = P - uCenter;
  float b = dot(oc, dir);
  float c = dot(oc, oc) - uRadius * uRadius;
  float t = -b + sqrt(max(b * b - c, 0.0));
  return equirectFromDir(normalize(P + dir * t - uCenter));
}

// Four taps in a rotated square one texel of the mip across: hides the mip's blockiness.
vec4 frosted(vec2 uv, float lod) {
  vec2 texel = exp2(lod) / uRoomSize;
  return 0.25 * (textureLod(uRoom, uv + vec2(0.5, 0.25) * texel, lod) +
                 textureLod(uRoom, uv + vec2(-0.25, 0.5) * texel, lod) +
                 textureLod(uRoom, uv + vec2(-0.5, -0.25) * texel, lod) +
                 textureLod(uRoom, uv + vec2(0.25, -0.5) * texel, lod));
}

// One tap of the cover; transparent outside it, whatever the texture's wrap mode can do.
vec4 coverTap(vec2 uv, float lod) {
  bool outside = any(lessThan(uv, vec2(0.0))) || any(greaterThan(uv, vec2(1.0)));
  return outside ? vec4(0.0) : textureLod(uCover, uv, lod);
}

const vec2 kRing[8] = vec2[8](vec2(0.924, 0.383), vec2(0.383, 0.924), vec2(-0.383, 0.924), vec2(-0.924, 0.383),
                              vec2(-0.924, -0.383), vec2(-0.383, -0.924), vec2(0.383, -0.924), vec2(0.924, -0.383));

// The cover at mip lod: one tap, or (taps 9) blurred isotropically by about 2^lod of its texels,
// the centre and a ring of eight at a finer mip, so that a plate a texel or two across stays
// round. The ring's loop ends at the taps asked for, so a one-tap read costs one tap.
vec4 coverFrost(vec2 uv, float lod, int taps) {
  float level = taps > 1 ? max(lod - 1.5, 0.0) : lod;
  vec2 radius = 0.6 * exp2(lod) / uCoverSize;
  vec4 sum = coverTap(uv, level);
  for (int i = 0; i < taps - 1; i++) sum += coverTap(uv + kRing[i] * radius, level);
  return sum / float(taps);
}

// What lies behind along a ray leaving the glass at P: linear rgb, alpha how well it is known.
// Slabs see the cover where the ray meets its plane in front of them; the room shows through
// where the cover is not opaque.
vec4 behind(vec3 P, vec3 dir, float lod, bool cheap) {
  gCover = 0.0;
  vec4 cover = vec4(0.0);
#ifndef GLASS_NO_UNDER
  float dn = dot(dir, uN);
  if (uUnder == 1 && dn < -1e-4) {
    float t = dot(uO + uN * uCoverDz - P, uN) / dn;
    // A cover plane behind the ray's start is not seen: it would be sampled at a mirrored point.
    if (t >= 0.0) {
      vec3 X = P + dir * t - uO;
      vec2 steam = vec2(dot(X, uU) / dot(uU, uU), dot(X, uV) / dot(uV, uV));
      vec2 uv = steam * uCoverScale / uCoverSize;
      float level = clamp(lod + uCoverLod, 0.0, 4.5);
      cover = coverFrost(uv, level, cheap || uCoverTaps < 2 ? 1 : 9);
      gCover = cover.a > 1e-3 ? cover.a : 0.0;
      if (cover.a > 0.996) return vec4(cover.rgb / cover.a, 1.0);
    }
  }
#endif
  vec2 uv = roomUVRay(P, dir);
  vec4 room = cheap ? textureLod(uRoom, uv, lod) : frosted(uv, lod);
  if (gCover > 0.0) room.rgb = cover.rgb + room.rgb * (1.0 - cover.a);
  return room;
}

// Caster i is a hole whose crop holds q.
bool inClip(int i, vec2 q) {
  vec4 c = uShClip[i];
  return c.z > c.x && all(greaterThanEqual(q, c.xy)) && all(lessThan(q, c.zw));
}

bool inAnyHole(vec2 q) {
  bool found = false;
#ifndef GLASS_NO_HOLES
  int n = min(uNSh, 16);
  for (int i = 0; i < n; i++) found = found || inClip(i, q);
#endif
  return found;
}

// The fill tone at q inside hole i (sRGB, straight alpha): each crop edge's tone (its samples
// interpolated along it, or the flat fill), blended by nearness, so that a sliver revealed off
// axis takes the tone of what lies just outside that edge.
vec4 holeTone(int i, vec2 q) {
  vec4 counts = min(floor(texelFetch(uHoleTex, ivec2(32, i), 0) * 255.0 + 0.5), vec4(8.0));
  if (counts.x + counts.y + counts.z + counts.w < 0.5) return uShFill[i];
  vec4 c = uShClip[i];
  vec2 f = clamp((q - c.xy) / max(c.zw - c.xy, vec2(1.0)), 0.0, 1.0);
  vec4 dist = max(vec4(q.y - c.y, c.z - q.x, c.w - q.y, q.x - c.x), 0.0);
  vec4 sum = vec4(0.0);
  float wsum = 0.0;
  for (int e = 0; e < 4; e++) {
    float n = counts[e];
    vec4 tone = uShFill[i];
    if (n > 0.0) {
      float along = (e == 0 || e == 2) ? f.x : f.y;
      float s = clamp(along * n - 0.5, 0.0, n - 1.0);
      int k0 = int(floor(s));
      int k1 = min(k0 + 1, int(n) - 1);
      tone = mix(texelFetch(uHoleTex, ivec2(e * 8 + k0, i), 0), texelFetch(uHoleTex, ivec2(e * 8 + k1, i), 0),
                 s - float(k0));
    }
    float w = 1.0 / ((dist[e] + 2.0) * (dist[e] + 2.0));
    sum += vec4(tone.rgb * tone.a, tone.a) * w;
    wsum += w;
  }
  sum /= wsum;
  return sum.a > 1e-4 ? vec4(sum.rgb / sum.a, sum.a) : vec4(0.0);
}

// Pass 1's colour where pass 2 reads it deep inside: no edge term reaches there.
vec4 lowInterior(vec2 local) {
  vec3 low = textureLod(uLow, local * uLowScale / uLowSize, 0.0).rgb;
  return vec4(linearToSrgb(low) * uAlpha, uAlpha);
}

#ifdef GLASS_INTERIOR
// The interior program: pass 2's deep inside drawn apart, in rectangles that lie wholly there.
void main() { oColor = lowInterior((gl_FragCoord.xy - uOrigin) / uScale); }
#else
void main() {
  gCover = 0.0;
  vec2 local = (gl_FragCoord.xy - uOrigin) / uScale;
  vec2 p = local - uShapeC;
  Dist sd = sdf(local);
  float d = sd.d;

  // The flat "dim" mode: only the fill, feathered inside the edge.
  if (uFlat == 1) {
    float fa = uFillC.a * clamp(-d / max(uFeather, 1.0), 0.0, 1.0) * uAlpha;
    oColor = vec4((uPass == 1 ? srgbToLin(uFillC.rgb) : uFillC.rgb) * fa, fa);
    return;
  }

  // Deep inside, pass 2 takes pass 1's low-resolution interior, which no edge term reaches.
  if (uPass == 2 && -d > uInner && !inAnyHole(local)) {
    oColor = lowInterior(local);
    return;
  }

  // One target pixel of anti-aliased coverage across the edge.
  float dpx = d * uScale;
  float inside = uPass == 1 ? 1.0 : clamp(0.5 - dpx, 0.0, 1.0);
#ifndef GLASS_NO_EDGE
  if (inside <= 0.0) {
    float a = 0.0;
    if (uShadow > 0.0) {
      float s = 1.0 - smoothstep(-0.3 * uShadowW, uShadowW, sdf(local - vec2(0.0, uShadowY)).d);
      a = uShadow * s * s * uAlpha;
    }
    oColor = vec4(0.0, 0.0, 0.0, a);
    return;
  }
#endif

  // Frames: the panel's own (right, up, toward the viewer) and the world's.
  vec2 gU = vec2(sd.g.x, -sd.g.y);
  vec2 pU = vec2(p.x, -p.y);
  vec3 Uh = normalize(uU);
  vec3 Vh = normalize(uV);
  vec3 base = uO + uU * (uElemOff.x + local.x) + uV * (uElemOff.y + local.y) + uN * uDz;
  vec3 view = normalize(base - uEye);
  vec3 Vl = -vec3(dot(view, Uh), -dot(view, Vh), dot(view, uN));
  vec3 L = normalize(vec3(dot(uKeyL, Uh), -dot(uKeyL, Vh), dot(uKeyL, uN)));
  vec2 Lp = normalize(L.xy + vec2(1e-4, 0.0));
  float facing = dot(gU, Lp);

  // Squircle bezel h(t) = (1 - (1 - t)^4)^(1/4), narrower than the corner so corners stay smooth.
#ifdef GLASS_NO_EDGE
  const float t = 1.0, dh = 0.0, slope = 0.0;
#else
  float B = max(1.0, min(uBezel, max(sd.r, 6.0)));
  float t = clamp(-d / B, 0.0, 1.0);
  float om = 1.0 - max(t, 0.015);
  float om3 = om * om * om;
  float dh = pow(1.0 - om3 * om, -0.75) * om3;
  float slope = t < 1.0 ? dh * uThick : 0.0;
#endif
  vec3 n = normalize(vec3(gU * slope, 1.0));

  // Coarse knowledge of what lies behind, and the room's mean colour.
  vec2 uvC = roomUVRay(base, view);
  vec4 coarse = textureLod(uRoom, uvC, 6.5);
  vec3 coarseB = coarse.rgb;
#ifndef GLASS_NO_UNDER
  if (uUnder == 1) coarseB = behind(base, view, 6.0, true).rgb;
#endif
  float known = max(clamp(coarse.a, 0.0, 1.0), gCover);
  vec4 avg = texelFetch(uRoomAvg, ivec2(0), 0);
  vec3 mean = avg.a > 1e-4 ? avg.rgb / avg.a : vec3(0.06, 0.06, 0.065);
  float unk = 1.0 - smoothstep(0.25, 0.85, known);

  // Refraction through the curved face and the flat back (index 1.5), with the deeper lens
  // profile so the bend spans the band; 1.118 is a vertical face's deviation. The face's angle a1
  // has tan a1 = the slope, the refracted a2 has sin a2 = sin a1 / 1.5, and the deviation
  // tan(a1 - a2) follows from the tangents without a trigonometric call.
  float lensF = 0.0;
  if (t < 0.999) {
    float tan1 = dh * uLensThick;
    float sin2 = tan1 * inversesqrt(1.0 + tan1 * tan1) / 1.5;
    float tan2 = sin2 * inversesqrt(1.0 - sin2 * sin2);
    lensF = (tan1 - tan2) / (1.0 + tan1 * tan2) / 1.118;
  }
  float dev = uLens * lensF;
  vec3 inW = -(Uh * gU.x - Vh * gU.y);

  float band = uLens > 1e-4 ? smoothstep(0.0, 0.25, lensF) : 0.0;
  float lod = mix(uFrost, uEdgeFrost, band) + unk;

  // The background: red and blue bent apart where the bezel bends (green halfway, without a third
  // lookup); one ray elsewhere. Unbent, a cover's interior reads the room along the view ray.
  bool bent = dev > 1e-4;
  int rays = bent && uDisp > 0.0 ? 2 : 1;
  vec4 got[2];
  for (int i = 0; i < rays; i++) {
    float k = rays == 1 ? 1.0 : (i == 0 ? 1.0 - uDisp : 1.0 + uDisp);
    vec3 dir = bent ? normalize(view + inW * tan(dev * k)) : view;
    got[i] = behind(base, dir, lod, false);
  }
  vec4 bgS = rays == 2 ? vec4(got[0].r, 0.5 * (got[0].g + got[1].g), got[1].b, got[1].a) : got[0];
  vec3 bg = bgS.rgb * (1.0 - uDim);

  // Tone: the room pulled toward the luminance band, keeping its hue.
  float lumR = max(luma(coarseB * (1.0 - uDim)), 1e-4);
  float Lr = pow(lumR, 1.0 / 2.2);
  float bandK = mix(uBandK, max(uBandK, 0.7), band * uEdgeClear);
  float Lg = uBandMid + 0.03 * gCover + (Lr - uBandMid) * bandK * (Lr < uBandMid ? 1.2 : 0.8);
  float lumG = pow(clamp(Lg, 0.02, 0.95), 2.2);
  vec3 rgb = bg * clamp(lumG / lumR, 0.25, 4.0);

  // Tint toward a cool neutral or the wearer's glass colour, and the room's own hue where unknown.
  // Glass over the cover adds half its tint where the cover shows; the lens band drops some.
  vec3 body = mix(vec3(0.97, 0.99, 1.04), uHue.rgb, clamp(uHue.a, 0.0, 1.0));
  vec3 hue = mix(body, mean / max(luma(mean), 1e-3), 0.35 * unk);
  rgb = mix(rgb, hue * lumG,
            clamp(uTintA * (1.0 - 0.5 * gCover) * (1.0 - 0.8 * uEdgeClear * band) + 0.1 * unk, 0.0, 0.95));

  // Colour tint, keeping a little of the room's brightness variation.
  if (uTintC.a > 0.0) {
    float vary = clamp(luma(rgb) / max(lumG, 1e-3), 0.75, 1.25);
    rgb = mix(rgb, uTintC.rgb * vary, uTintC.a);
  }

  // Sheen, top-down across the union.
  float ext = abs(uHalf.x * Lp.x) + abs(uHalf.y * Lp.y);
  float along = clamp(dot(pU, Lp) / max(ext, 1.0), -1.0, 1.0);
  rgb *= 1.0 + (0.07 * uSheen + 0.08 * unk) * along;

  // Edge shade: a soft dark band inside the edge, strongest away from the light, and occlusion
  // inside the lower edge.
  float away = 0.5 - 0.5 * facing;
  float e4 = smoothstep(0.0, 0.3 * uDarkW, -d) * (1.0 - smoothstep(0.3 * uDarkW, uDarkW, -d));
  float shade = uDark * e4 * (0.35 + 0.65 * away);
  float e5 = 1.0 - smoothstep(0.0, 1.6 * uDarkW, -d);
  shade += uOcc * e5 * e5 * smoothstep(0.35, 1.0, away);

  // Casters: slab shadows on this piece, and the shadows and fill tones of holes.
  float holeShade = 0.0;
  vec4 holeFill = vec4(0.0);
  int nsh = min(uNSh, 16);
  for (int i = 0; i < nsh; i++) {
    vec4 box = uShBox[i];
    vec4 par = uShPar[i];
#ifdef GLASS_NO_HOLES
    const bool hole = false, inHole = false;
#else
    bool hole = uShClip[i].z > uShClip[i].x;
    bool inHole = hole && inClip(i, local);
#endif
    float dc = sdRoundRect(local - box.xy, box.zw, par.x);
    float holeK = 1.0;
    float floorA = 0.0;
#ifndef GLASS_NO_HOLES
    if (inHole) {
      vec4 hf = holeTone(i, local);
      if (hf.a > 0.0) holeFill = hf;
      vec4 c = uShClip[i];
      float de = min(min(local.x - c.x, c.z - local.x), min(local.y - c.y, c.w - local.y));
      float atEdge = smoothstep(0.0, max(0.3 * par.w, 1.0), de);
      // An ambient floor under the control's own shape, fading out at the crop's edge; over an
      // opaque fill the shadow follows the control's shape so the fill meets the content flush.
      floorA = 0.3 * par.y * (1.0 - smoothstep(0.0, 6.0, dc)) * atEdge;
      holeK = mix(1.0, atEdge * (1.0 - smoothstep(0.0, max(0.4 * par.w, 1.0), dc)), hf.a);
    }
#endif
    vec2 rel = local - box.xy - vec2(0.0, par.z);
    vec2 qb = abs(rel) - box.zw - par.w;
    if (qb.x > 0.0 || qb.y > 0.0) {
      if (floorA > 0.0) holeShade = 1.0 - (1.0 - holeShade) * (1.0 - floorA);
      continue;
    }
    float s = 1.0 - smoothstep(-0.4 * par.w, par.w, sdRoundRect(rel, box.zw, par.x));
    float under = inHole ? 1.0 : smoothstep(-1.0, 1.5, dc);
    if (hole)
      holeShade = 1.0 - (1.0 - holeShade) * (1.0 - max(par.y * s * s * under * holeK, floorA));
    else
      shade = 1.0 - (1.0 - shade) * (1.0 - par.y * s * s * under);
  }
  rgb *= 1.0 - clamp(shade, 0.0, 0.9);

  // Light on the bezel only, never on the occluder: a specular crescent facing the key light, a
  // broad transmitted lobe opposite, and the room's Fresnel reflection on the grazing bezel.
  vec3 light = vec3(0.0);
  if (t < 0.95 && uOccl == 0) {
    float spec = pow(max(dot(n, normalize(L + Vl)), 0.0), uGloss);
    vec3 Lt = vec3(-L.x, -L.y, L.z);
    float trans = pow(max(dot(n, normalize(Lt + Vl)), 0.0), 0.3 * uGloss) * uFill * (1.0 - smoothstep(0.05, 0.5, t));
    float edgeOnly = 1.0 - smoothstep(0.55, 0.95, t);
    float grazing = 1.0 - clamp(dot(n, Vl), 0.0, 1.0);
    float fres = grazing * grazing * grazing * grazing * grazing;
    float lit = 0.35 + 0.65 * smoothstep(-0.4, 0.8, facing);
    light = vec3((spec + trans) * edgeOnly * uSpec);
    if (fres * uFres > 0.002) {
      vec3 Rl = reflect(-Vl, n);
      vec3 Rw = normalize(Uh * Rl.x - Vh * Rl.y + uN * Rl.z);
      light += textureLod(uRoom, equirectFromDir(Rw), 5.0).rgb * fres * uFres * lit;
    }
  }
  rgb += light;

  // Tones blended in sRGB, as CSS blends colours: the fill, the occluder's darkening, the hole's
  // fill and its shade (like black at that alpha).
  if (uFillC.a > 0.0 || uOccl == 1 || holeFill.a > 0.0 || holeShade > 0.0) {
    vec3 c = linearToSrgb(rgb);
    if (uFillC.a > 0.0) c = mix(c, uFillC.rgb, uFillC.a);
    if (uOccl == 1) c *= 0.55;
    if (holeFill.a > 0.0) c = mix(c, holeFill.rgb, holeFill.a);
    c *= 1.0 - clamp(holeShade, 0.0, 0.95);
    rgb = srgbToLin(c);
  }

  // Pass 1 stays linear and premultiplied, so that slabs see the cover through it.
  if (uPass == 1) {
    float coverage = clamp(0.5 - dpx, 0.0, 1.0);
    oColor = vec4(rgb * coverage, coverage);
    return;
  }

  if (uDebug == 1) rgb = bg;
  else if (uDebug == 2) rgb = light;
  else if (uDebug == 3) rgb = vec3(t, lensF, slope / 8.0);
  else if (uDebug == 4) rgb = vec3(fract(uvC), 0.0);
  else if (uDebug == 5) rgb = vec3(known);

  float a = inside * uAlpha;
  oColor = vec4(linearToSrgb(rgb) * a, a);
}
#endif
