/*
 * Evaluates the colour of one glass fragment on the CPU, from a scene's uniforms and its float
 * mip-chain textures. A fragment is first mapped to surface coordinates and measured against the
 * union of rounded shapes. Flat plates, pass 2 interiors and points outside the shape return
 * early. The rest go on through bezel slope, bent rays into the cover and room, tone compression,
 * tints, shades, hole tones and light, in that order. Colours stay linear until the output, except
 * where fills and hole shades are mixed in sRGB. Eval carries the cover's opacity from its ray
 * lookups to the later tone steps, so the order of those lookups matters.
 */
#include "glass_reference.h"

#include <algorithm>
#include <cmath>

namespace {

V2 operator+(V2 a, V2 b) { return {a.x + b.x, a.y + b.y}; }
V2 operator-(V2 a, V2 b) { return {a.x - b.x, a.y - b.y}; }
V2 operator*(V2 a, float k) { return {a.x * k, a.y * k}; }
V2 operator*(V2 a, V2 b) { return {a.x * b.x, a.y * b.y}; }
V2 operator/(V2 a, V2 b) { return {a.x / b.x, a.y / b.y}; }
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator-(V3 a) { return {-a.x, -a.y, -a.z}; }
V3 operator*(V3 a, float k) { return {a.x * k, a.y * k, a.z * k}; }
V3 operator/(V3 a, float k) { return {a.x / k, a.y / k, a.z / k}; }
V4 operator+(V4 a, V4 b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
V4 operator*(V4 a, float k) { return {a.x * k, a.y * k, a.z * k, a.w * k}; }
V3 rgb(V4 a) { return {a.x, a.y, a.z}; }
float dot(V2 a, V2 b) { return a.x * b.x + a.y * b.y; }
float dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float length(V2 a) { return std::sqrt(dot(a, a)); }
V2 normalize(V2 a) { return a * (1 / length(a)); }
V3 normalize(V3 a) { return a * (1 / std::sqrt(dot(a, a))); }
V2 absv(V2 a) { return {std::fabs(a.x), std::fabs(a.y)}; }
V2 maxv(V2 a, float k) { return {std::max(a.x, k), std::max(a.y, k)}; }
float clampf(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }
float mixf(float a, float b, float k) { return a + (b - a) * k; }
V3 mix3(V3 a, V3 b, float k) { return a + (b - a) * k; }
float smoothstep(float e0, float e1, float x) {
  const float t = clampf((x - e0) / (e1 - e0), 0, 1);
  return t * t * (3 - 2 * t);
}
float luma(V3 c) { return 0.2126f * c.x + 0.7152f * c.y + 0.0722f * c.z; }
V3 reflect(V3 i, V3 n) { return i - n * (2 * dot(n, i)); }
V3 toSrgb(V3 c) { return {srgbEncode(c.x), srgbEncode(c.y), srgbEncode(c.z)}; }
V3 toLin(V3 c) { return {srgbDecodeRef(c.x), srgbDecodeRef(c.y), srgbDecodeRef(c.z)}; }

constexpr float kPi = 3.14159265f;

// Straight ahead (0, 0, -1) maps to u 0.5 and v 0.5, +x to u 0.75, and straight up to v 0. The
// clamp keeps asin in its domain when rounding takes a unit vector's y slightly past 1.
V2 equirectFromDir(V3 d) {
  return {std::atan2(d.x, -d.z) / (2 * kPi) + 0.5f, 0.5f - std::asin(clampf(d.y, -1, 1)) / kPi};
}

// Signed distance to a rounded box, negative inside; p is relative to the centre and b is the half
// size. For b (90, 40), r 20 and p at the centre, q is (-70, -20), which gives 0 - 20 - 20 = -40,
// the depth to the nearest edge.
float sdRoundRect(V2 p, V2 b, float r) {
  const V2 q = absv(p) - b + V2{r, r};
  return length(maxv(q, 0)) + std::min(std::max(q.x, q.y), 0.f) - r;
}

float sdRR(V2 p, V2 b, float r, V2& g) {
  const V2 q = absv(p) - b + V2{r, r};
  const V2 m = maxv(q, 0);
  const float l = length(m);
  // Off the corner arcs the distance grows along one axis only, so the normal is that of the
  // nearer side. The length test also avoids dividing by zero.
  g = l > 1e-5f ? m * (1 / l) : (q.x > q.y ? V2{1, 0} : V2{0, 1});
  // absv folded the point into one quadrant, so the normal's signs are put back here.
  if (p.x < 0) g.x = -g.x;
  if (p.y < 0) g.y = -g.y;
  return l + std::min(std::max(q.x, q.y), 0.f) - r;
}

// The defaults stand for a point far outside, which is what a scene without shapes yields.
struct Dist {
  float d = 1e9f;
  V2 g{0, -1};
  float r = 0;
};

// The union is the smallest distance, together with the normal and corner radius of the shape that
// gave it. On a tie the earlier shape wins, and shapes past the eighth are ignored.
Dist sdf(const GlassScene& s, V2 q) {
  Dist best;
  for (int i = 0; i < std::min(s.ns, 8); i++) {
    V2 g;
    const V4& sh = s.shapes[size_t(i)];
    const float d = sdRR(q - V2{sh.x, sh.y}, V2{sh.z, sh.w}, s.rads[size_t(i)], g);
    if (d < best.d) best = {d, g, s.rads[size_t(i)]};
  }
  return best;
}

// Holds the scene by reference, so the scene must outlive it. gCover is the cover opacity found by
// the latest behind() call, a second result that fragment() reads afterwards.
struct Eval {
  const GlassScene& s;
  float gCover = 0;

  V2 roomUVRay(V3 P, V3 dir) const {
    const V3 oc = P - s.center;
    const float b = dot(oc, dir);
    const float c = dot(oc, oc) - s.radius * s.radius;
    // The far root of the ray and sphere equation, which needs a unit dir. From the centre of a
    // sphere of radius 3, b is 0 and c is -9, so t is 3. A ray that misses the sphere uses its
    // closest point instead of the root of a negative number.
    const float t = -b + std::sqrt(std::max(b * b - c, 0.f));
    return equirectFromDir(normalize(P + dir * t - s.center));
  }
  // Averages four taps on a rotated grid, at most half a texel of mip level lod away on each axis,
  // which softens the blocky look of a single magnified tap.
  V4 frosted(V2 uv, float lod) const {
    const V2 texel = V2{std::exp2(lod), std::exp2(lod)} / V2{float(s.room.w[0]), float(s.room.h[0])};
    const V2 off[4] = {{0.5f, 0.25f}, {-0.25f, 0.5f}, {-0.5f, -0.25f}, {0.25f, -0.5f}};
    V4 sum;
    for (V2 o : off) sum = sum + s.room.sample(uv + o * texel, lod);
    return sum * 0.25f;
  }
  V4 coverTap(V2 uv, float lod) const {
    // The sampler would clamp and smear the cover's edge texels outward, so points beyond the
    // cover count as transparent.
    if (uv.x < 0 || uv.y < 0 || uv.x > 1 || uv.y > 1) return {};
    return s.cover.sample(uv, lod);
  }
  V4 coverFrost(V2 uv, float lod) const {
    static const V2 ring[8] = {{0.924f, 0.383f},   {0.383f, 0.924f},   {-0.383f, 0.924f}, {-0.924f, 0.383f},
                               {-0.924f, -0.383f}, {-0.383f, -0.924f}, {0.383f, -0.924f}, {0.924f, -0.383f}};
    // The ring supplies part of the blur, so the taps read a sharper level than asked. For lod 4
    // they read level 2.5 at a ring radius of 9.6 cover texels. The sum is divided by nine even
    // when some taps miss the cover, so opacity fades out towards its border.
    const float level = std::max(lod - 1.5f, 0.f);
    const V2 radius = V2{0.6f * std::exp2(lod), 0.6f * std::exp2(lod)} / s.coverSize;
    V4 sum = coverTap(uv, level);
    for (V2 r : ring) sum = sum + coverTap(uv + r * radius, level);
    return sum * (1 / 9.f);
  }
  // Colour seen along a ray: the cover plane first, then the room through whatever the cover
  // leaves open. Overwrites gCover on each call.
  V4 behind(V3 P, V3 dir, float lod, bool cheap) {
    gCover = 0;
    V4 cover;
    const float dn = dot(dir, s.N);
    // Only a ray heading into the surface, against N, can reach the cover plane; the margin also
    // keeps the division by dn finite.
    if (s.under == 1 && dn < -1e-4f) {
      const float t = dot(s.O + s.N * s.coverDz - P, s.N) / dn;
      if (t >= 0) {
        const V3 X = P + dir * t - s.O;
        // U and V span one Steam px each, so dividing by their squared length gives pixels: 0.2 m
        // along a U of 0.002 m is 0.0004 / 0.000004 = 100.
        const V2 steam{dot(X, s.U) / dot(s.U, s.U), dot(X, s.V) / dot(s.V, s.V)};
        const V2 uv = steam * s.coverScale / s.coverSize;
        const float level = clampf(lod + s.coverLod, 0, 4.5f);
        cover = (cheap || s.coverTaps < 2) ? coverTap(uv, level) : coverFrost(uv, level);  // one tap, or nine
        gCover = cover.w > 1e-3f ? cover.w : 0;
        // The cover's colour is premultiplied, so it is divided by its opacity here. A practically
        // opaque cover skips the room lookup, with gCover already set.
        if (cover.w > 0.996f) return {cover.x / cover.w, cover.y / cover.w, cover.z / cover.w, 1};
      }
    }
    const V2 uv = roomUVRay(P, dir);
    V4 room = cheap ? s.room.sample(uv, lod) : frosted(uv, lod);
    if (gCover > 0) {
      const V3 c = rgb(cover) + rgb(room) * (1 - cover.w);
      room = {c.x, c.y, c.z, room.w};
    }
    return room;
  }
  // Half-open box: the left and top edges belong to it, the right and bottom do not. A crop whose
  // right is not beyond its left means the caster has no hole.
  bool inClip(int i, V2 q) const {
    const V4& c = s.shClip[size_t(i)];
    return c.z > c.x && q.x >= c.x && q.y >= c.y && q.x < c.z && q.y < c.w;
  }
  bool inAnyHole(V2 q) const {
    for (int i = 0; i < std::min(s.nsh, 16); i++)
      if (inClip(i, q)) return true;
    return false;
  }
  // Blends the tones sampled along a hole's four edges. Row i of holeTex holds up to eight samples
  // per edge in columns 0 to 31, and column 32 holds the counts for top, right, bottom and left as
  // bytes.
  V4 holeTone(int i, V2 q) const {
    const V4 raw = s.holeTex.fetch(32, i);
    const float cnt[4] = {
        std::min(std::floor(raw.x * 255 + 0.5f), 8.f), std::min(std::floor(raw.y * 255 + 0.5f), 8.f),
        std::min(std::floor(raw.z * 255 + 0.5f), 8.f), std::min(std::floor(raw.w * 255 + 0.5f), 8.f)};
    if (cnt[0] + cnt[1] + cnt[2] + cnt[3] < 0.5f) return s.shFill[size_t(i)];
    const V4& c = s.shClip[size_t(i)];
    const V2 f{clampf((q.x - c.x) / std::max(c.z - c.x, 1.f), 0, 1),
               clampf((q.y - c.y) / std::max(c.w - c.y, 1.f), 0, 1)};
    const float dist[4] = {std::max(q.y - c.y, 0.f), std::max(c.z - q.x, 0.f), std::max(c.w - q.y, 0.f),
                           std::max(q.x - c.x, 0.f)};
    V4 sum;
    float wsum = 0;
    for (int e = 0; e < 4; e++) {
      const float n = cnt[e];
      V4 tone = s.shFill[size_t(i)];
      if (n > 0) {
        const float along = (e == 0 || e == 2) ? f.x : f.y;
        // Samples sit at the centres of n equal parts of the edge. With n 2, along 0.25 gives
        // sample 0, 0.5 an even mix and 0.75 sample 1.
        const float sp = clampf(along * n - 0.5f, 0, n - 1);
        const int k0 = int(std::floor(sp));
        const int k1 = std::min(k0 + 1, int(n) - 1);
        const V4 a = s.holeTex.fetch(e * 8 + k0, i), b = s.holeTex.fetch(e * 8 + k1, i);
        const float k = sp - float(k0);
        tone = {mixf(a.x, b.x, k), mixf(a.y, b.y, k), mixf(a.z, b.z, k), mixf(a.w, b.w, k)};
      }
      // Nearer edges dominate by inverse square; the 2 px offset keeps the weight finite on the
      // edge itself, where it is 1/4.
      const float w = 1 / ((dist[e] + 2) * (dist[e] + 2));
      // Summed premultiplied so that a transparent tone adds no colour; the division by sum.w
      // below undoes it.
      sum = sum + V4{tone.x * tone.w, tone.y * tone.w, tone.z * tone.w, tone.w} * w;
      wsum += w;
    }
    sum = sum * (1 / wsum);
    return sum.w > 1e-4f ? V4{sum.x / sum.w, sum.y / sum.w, sum.z / sum.w, sum.w} : V4{};
  }

  // Runs the whole chain for one fragment. When terms is given, d is always filled, but the early
  // returns leave its other fields at zero.
  V4 fragment(float fx, float fy, FragmentTerms* terms) {
    gCover = 0;
    const V2 local = (V2{fx, fy} - s.origin) * (1 / s.scale);
    const V2 p = local - s.shapeC;
    const Dist sd = sdf(s, local);
    const float d = sd.d;
    if (terms) terms->d = d;

    if (s.flat == 1) {
      const float fa = s.fillC.w * clampf(-d / std::max(s.feather, 1.f), 0, 1) * s.alpha;
      const V3 c = s.pass == 1 ? toLin(rgb(s.fillC)) : rgb(s.fillC);
      return {c.x * fa, c.y * fa, c.z * fa, fa};
    }
    // Deep inside, pass 2 only upsamples the linear result of pass 1 and encodes it. Hole crops
    // are excluded and go through the full chain.
    if (s.pass == 2 && -d > s.inner && !inAnyHole(local)) {
      const V3 c = toSrgb(rgb(s.low.sample(local * s.lowScale / s.lowSize, 0))) * s.alpha;
      return {c.x, c.y, c.z, s.alpha};
    }
    const float dpx = d * s.scale;
    // Pass 1 shades every fragment as if inside and applies the edge coverage only at its return,
    // so it never takes the shadow branch.
    const float inside = s.pass == 1 ? 1 : clampf(0.5f - dpx, 0, 1);
    if (inside <= 0) {
      float a = 0;
      if (s.shadow > 0) {
        // The contact shadow is the same union moved down by shadowY, and it fades to nothing
        // shadowW px outside that moved outline.
        const float sh = 1 - smoothstep(-0.3f * s.shadowW, s.shadowW, sdf(s, local - V2{0, s.shadowY}).d);
        a = s.shadow * sh * sh * s.alpha;
      }
      return {0, 0, 0, a};
    }

    // Local y runs along V while the lighting frame has y up, hence the flipped signs here and
    // wherever Vh is used below.
    const V2 gU{sd.g.x, -sd.g.y};
    const V2 pU{p.x, -p.y};
    const V3 Uh = normalize(s.U), Vh = normalize(s.V);
    const V3 base = s.O + s.U * (s.elemOff.x + local.x) + s.V * (s.elemOff.y + local.y) + s.N * s.dz;
    const V3 view = normalize(base - s.eye);
    const V3 Vl = -V3{dot(view, Uh), -dot(view, Vh), dot(view, s.N)};
    const V3 L = normalize(V3{dot(s.keyL, Uh), -dot(s.keyL, Vh), dot(s.keyL, s.N)});
    // The small offset keeps the normalisation from dividing by zero when the key light lies along
    // the surface normal.
    const V2 Lp = normalize(V2{L.x + 1e-4f, L.y});
    const float facing = dot(gU, Lp);

    const float B = std::max(1.f, std::min(s.bezel, std::max(sd.r, 6.f)));
    const float t = clampf(-d / B, 0, 1);
    const float om = 1 - std::max(t, 0.015f);
    // Slope of the profile h = (1 - (1 - t)^4)^(1/4). It is infinite at the rim, so t is held at
    // 0.015 or more, which caps the slope near 8; at t 0.5 it is about 0.13.
    const float dh = std::pow(1 - om * om * om * om, -0.75f) * om * om * om;
    const float slope = t < 1 ? dh * s.thick : 0;
    const V3 n = normalize(V3{gU.x * slope, gU.y * slope, 1});

    const V2 uvC = roomUVRay(base, view);
    const V4 coarse = s.room.sample(uvC, 6.5f);
    V3 coarseB = rgb(coarse);
    // This lookup sets gCover for the next line only; the rays traced further down replace it.
    if (s.under == 1) coarseB = rgb(behind(base, view, 6, true));
    const float known = std::max(clampf(coarse.w, 0, 1), gCover);
    const V4 avg = s.roomAvg.fetch(0, 0);
    const V3 mean = avg.w > 1e-4f ? rgb(avg) / avg.w : V3{0.06f, 0.06f, 0.065f};
    // How unknown the room is here: 1 up to a coverage of 0.25, 0.5 at 0.55, and 0 from 0.85 on.
    // It adds blur and pulls the colour towards the room's mean.
    const float unk = 1 - smoothstep(0.25f, 0.85f, known);

    float lensF = 0;
    if (t < 0.999f) {
      const float a1 = std::atan(dh * s.lensThick);
      const float a2 = std::asin(std::sin(a1) / 1.5f);
      // Snell's law at index 1.5: a1 is the angle of incidence and a2 the refracted one. At
      // grazing incidence tan(a1 - a2) tends to 1.118, so lensF stays below 1 and s.lens is the
      // largest bend in radians.
      lensF = std::tan(a1 - a2) / 1.118f;
    }
    const float dev = s.lens * lensF;
    const V3 inW = -(Uh * gU.x - Vh * gU.y);
    const float band = s.lens > 1e-4f ? smoothstep(0, 0.25f, lensF) : 0;
    const float lod = mixf(s.frost, s.edgeFrost, band) + unk;

    V4 bgS;
    if (dev > 1e-4f) {
      auto ray = [&](float k) { return behind(base, normalize(view + inW * std::tan(dev * k)), lod, false); };
      if (s.disp > 0) {
        const V4 red = ray(1 - s.disp);
        const V4 blue = ray(1 + s.disp);
        // Two rays stand in for three: green is the mean of both. Blue is traced last, so gCover
        // below comes from the blue ray.
        bgS = {red.x, 0.5f * (red.y + blue.y), blue.z, blue.w};
      } else {
        bgS = ray(1);
      }
    } else if (s.under == 1) {
      bgS = behind(base, view, lod, false);
    } else {
      bgS = frosted(uvC, lod);
      gCover = 0;
    }
    const V3 bg = rgb(bgS) * (1 - s.dim);

    const float lumR = std::max(luma(coarseB * (1 - s.dim)), 1e-4f);
    const float Lr = std::pow(lumR, 1 / 2.2f);
    const float bandK = mixf(s.bandK, std::max(s.bandK, 0.7f), band * s.edgeClear);
    // Pulls perceived brightness towards bandMid, with a gain of 1.2 below it and 0.8 above. With
    // bandMid 0.314, bandK 0.5 and no cover, 0.514 becomes 0.314 + 0.2 * 0.5 * 0.8 = 0.394.
    const float Lg = s.bandMid + 0.03f * gCover + (Lr - s.bandMid) * bandK * (Lr < s.bandMid ? 1.2f : 0.8f);
    const float lumG = std::pow(clampf(Lg, 0.02f, 0.95f), 2.2f);
    // The gain comes from the coarse brightness, not from this pixel's, so detail in the
    // background keeps its contrast.
    V3 c = bg * clampf(lumG / lumR, 0.25f, 4);

    const V3 body = mix3(V3{0.97f, 0.99f, 1.04f}, rgb(s.hue), clampf(s.hue.w, 0, 1));
    const V3 hue = mix3(body, mean / std::max(luma(mean), 1e-3f), 0.35f * unk);
    c = mix3(c, hue * lumG,
             clampf(s.tintA * (1 - 0.5f * gCover) * (1 - 0.8f * s.edgeClear * band) + 0.1f * unk, 0, 0.95f));

    if (s.tintC.w > 0) {
      // The tint keeps up to 25 % of the glass's own brightness variation either way, so it does
      // not look like flat paint.
      const float vary = clampf(luma(c) / std::max(lumG, 1e-3f), 0.75f, 1.25f);
      c = mix3(c, rgb(s.tintC) * vary, s.tintC.w);
    }
    // ext is the box's half extent along the light, so along runs from -1 to 1 across the shape.
    // With half (90, 40) and light from straight above, a point 20 px above the centre gets 0.5.
    const float ext = std::fabs(s.half.x * Lp.x) + std::fabs(s.half.y * Lp.y);
    const float along = clampf(dot(pU, Lp) / std::max(ext, 1.f), -1, 1);
    c = c * (1 + (0.07f * s.sheen + 0.08f * unk) * along);

    const float away = 0.5f - 0.5f * facing;
    // A thin dark line that peaks 0.3 * darkW inside the edge and is gone at darkW: for darkW 2,
    // at 0.6 and 2 px.
    const float e4 = smoothstep(0, 0.3f * s.darkW, -d) * (1 - smoothstep(0.3f * s.darkW, s.darkW, -d));
    float shade = s.dark * e4 * (0.35f + 0.65f * away);
    const float e5 = 1 - smoothstep(0, 1.6f * s.darkW, -d);
    shade += s.occ * e5 * e5 * smoothstep(0.35f, 1, away);

    float holeShade = 0;
    V4 holeFill;
    for (int i = 0; i < std::min(s.nsh, 16); i++) {
      const V4 box = s.shBox[size_t(i)], par = s.shPar[size_t(i)], clip = s.shClip[size_t(i)];
      const bool hole = clip.z > clip.x;
      const bool inHole = hole && inClip(i, local);
      const float dc = sdRoundRect(local - V2{box.x, box.y}, V2{box.z, box.w}, par.x);
      float holeK = 1, floorA = 0;
      if (inHole) {
        const V4 hf = holeTone(i, local);
        // A fully transparent tone leaves an earlier hole's fill in place; otherwise the last crop
        // holding the point wins.
        if (hf.w > 0) holeFill = hf;
        const float de = std::min(std::min(local.x - clip.x, clip.z - local.x),
                                  std::min(local.y - clip.y, clip.w - local.y));
        const float atEdge = smoothstep(0, std::max(0.3f * par.w, 1.f), de);
        floorA = 0.3f * par.y * (1 - smoothstep(0, 6, dc)) * atEdge;
        holeK = mixf(1, atEdge * (1 - smoothstep(0, std::max(0.4f * par.w, 1.f), dc)), hf.w);
      }
      const V2 rel = local - V2{box.x, box.y} - V2{0, par.z};
      const V2 qb = absv(rel) - V2{box.z, box.w} - V2{par.w, par.w};
      if (qb.x > 0 || qb.y > 0) {
        // Beyond the box grown by par.w the soft shadow is zero, so the rest is skipped, but the
        // contact shade around the caster must still be added first.
        if (floorA > 0) holeShade = 1 - (1 - holeShade) * (1 - floorA);
        continue;
      }
      const float sh = 1 - smoothstep(-0.4f * par.w, par.w, sdRoundRect(rel, V2{box.z, box.w}, par.x));
      // Outside a hole the shadow fades out beneath its own caster, between 1.5 px outside the
      // outline and 1 px inside it.
      const float under = inHole ? 1 : smoothstep(-1, 1.5f, dc);
      if (hole)
        holeShade = 1 - (1 - holeShade) * (1 - std::max(par.y * sh * sh * under * holeK, floorA));
      else
        shade = 1 - (1 - shade) * (1 - par.y * sh * sh * under);
    }
    c = c * (1 - clampf(shade, 0, 0.9f));

    V3 light;
    if (t < 0.95f && s.occl == 0) {
      const float spec = std::pow(std::max(dot(n, normalize(L + Vl)), 0.f), s.gloss);
      // The key light mirrored to the opposite side, for the glow that passes through the glass
      // and shows on the far bezel.
      const V3 Lt{-L.x, -L.y, L.z};
      const float trans = std::pow(std::max(dot(n, normalize(Lt + Vl)), 0.f), 0.3f * s.gloss) * s.fill *
                          (1 - smoothstep(0.05f, 0.5f, t));
      const float edgeOnly = 1 - smoothstep(0.55f, 0.95f, t);
      const float fres = std::pow(1 - clampf(dot(n, Vl), 0, 1), 5.f);
      const float lit = 0.35f + 0.65f * smoothstep(-0.4f, 0.8f, facing);
      const float l = (spec + trans) * edgeOnly * s.spec;
      light = {l, l, l};
      if (fres * s.fres > 0.002f) {
        const V3 Rl = reflect(-Vl, n);
        const V3 Rw = normalize(Uh * Rl.x - Vh * Rl.y + s.N * Rl.z);
        light = light + rgb(s.room.sample(equirectFromDir(Rw), 5)) * (fres * s.fres * lit);
      }
    }
    // Added after the shades, so the dark edge band does not dim the highlights.
    c = c + light;
    if (terms) {
      terms->t = t;
      terms->lensF = lensF;
      terms->light = luma(light);
    }

    if (s.fillC.w > 0 || s.occl == 1 || holeFill.w > 0 || holeShade > 0) {
      // Encoding clamps to 0..1, so highlights above 1 are cut in this branch. The order matters:
      // the occluder's 0.55 dims the fill but not a hole tone, while the hole shade darkens both.
      V3 e = toSrgb(c);
      if (s.fillC.w > 0) e = mix3(e, rgb(s.fillC), s.fillC.w);
      if (s.occl == 1) e = e * 0.55f;
      if (holeFill.w > 0) e = mix3(e, rgb(holeFill), holeFill.w);
      e = e * (1 - clampf(holeShade, 0, 0.95f));
      c = toLin(e);
    }
    if (s.pass == 1) {
      const float cov = clampf(0.5f - dpx, 0, 1);
      return {c.x * cov, c.y * cov, c.z * cov, cov};
    }
    // Pass 1 has already returned, so debug views affect only passes 0 and 2, and their values
    // come out sRGB encoded.
    if (s.debug == 1) c = bg;
    if (s.debug == 2) c = light;
    if (s.debug == 3) c = {t, lensF, slope / 8};
    if (s.debug == 4) c = {uvC.x - std::floor(uvC.x), uvC.y - std::floor(uvC.y), 0};
    if (s.debug == 5) c = {known, known, known};
    const float a = inside * s.alpha;
    const V3 out = toSrgb(c) * a;
    return {out.x, out.y, out.z, a};
  }
};

}  // namespace

float srgbEncode(float c) {
  c = clampf(c, 0, 1);
  return c < 0.0031308f ? 12.92f * c : 1.055f * std::pow(c, 1 / 2.4f) - 0.055f;
}

float srgbDecodeRef(float c) { return c < 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

CpuTexture makeTexture(int w, int h, const std::function<V4(int, int)>& texel, bool repeatU, bool mips) {
  CpuTexture t;
  t.repeatU = repeatU;
  std::vector<V4> level(size_t(w) * size_t(h));
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) level[size_t(y) * size_t(w) + size_t(x)] = texel(x, y);
  t.levels.push_back(level);
  t.w.push_back(w);
  t.h.push_back(h);
  // Each level halves the last, rounding down to at least 1, until 1 x 1. An odd size drops its
  // last row or column: 25 texels become 12 from the first 24. The index clamps matter once one
  // side has reached 1.
  while (mips && (w > 1 || h > 1)) {
    const int nw = std::max(w / 2, 1), nh = std::max(h / 2, 1);
    std::vector<V4> next(size_t(nw) * size_t(nh));
    const std::vector<V4>& prev = t.levels.back();
    for (int y = 0; y < nh; y++)
      for (int x = 0; x < nw; x++) {
        V4 sum;
        for (int j = 0; j < 2; j++)
          for (int i = 0; i < 2; i++)
            sum = sum +
                  prev[size_t(std::min(2 * y + j, h - 1)) * size_t(w) + size_t(std::min(2 * x + i, w - 1))];
        next[size_t(y) * size_t(nw) + size_t(x)] = sum * 0.25f;
      }
    // prev refers into t.levels, and this push may move that storage, so prev must not be used
    // after it.
    t.levels.push_back(next);
    t.w.push_back(w = nw);
    t.h.push_back(h = nh);
  }
  return t;
}

// No bounds check or wrapping: the texture must have a level 0 that contains (x, y).
V4 CpuTexture::fetch(int x, int y) const { return levels[0][size_t(y) * size_t(w[0]) + size_t(x)]; }

V4 CpuTexture::sample(V2 uv, float lod) const {
  auto bilinear = [&](int l) {
    const int W = w[size_t(l)], H = h[size_t(l)];
    // Texel centres lie at half integers: with 64 texels, u 0.5 gives 31.5, an even mix of texels
    // 31 and 32.
    const float fx = uv.x * float(W) - 0.5f, fy = uv.y * float(H) - 0.5f;
    const int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
    const float ax = fx - float(x0), ay = fy - float(y0);
    auto at = [&](int x, int y) {
      // In C++ -1 % 64 is -1, so W is added and the remainder taken again to reach texel 63.
      x = repeatU ? ((x % W) + W) % W : std::clamp(x, 0, W - 1);
      y = std::clamp(y, 0, H - 1);
      return levels[size_t(l)][size_t(y) * size_t(W) + size_t(x)];
    };
    return (at(x0, y0) * (1 - ax) + at(x0 + 1, y0) * ax) * (1 - ay) +
           (at(x0, y0 + 1) * (1 - ax) + at(x0 + 1, y0 + 1) * ax) * ay;
  };
  const float top = float(levels.size() - 1);
  lod = std::clamp(lod, 0.f, top);
  const int l0 = int(std::floor(lod));
  const float k = lod - float(l0);
  // A whole level, or the last one, needs no second lookup, and this keeps l0 + 1 inside the
  // chain.
  if (k <= 0 || l0 + 1 > int(top)) return bilinear(l0);
  return bilinear(l0) * (1 - k) + bilinear(l0 + 1) * k;
}

V4 referenceFragment(const GlassScene& s, float fx, float fy) { return Eval{s}.fragment(fx, fy, nullptr); }

FragmentTerms referenceTerms(const GlassScene& s, float fx, float fy) {
  FragmentTerms terms;
  Eval{s}.fragment(fx, fy, &terms);
  return terms;
}
