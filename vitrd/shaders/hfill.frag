// Row fill: for each sector of each row, the room's colour at that height. A sector known above
// 0.35 keeps its own colour; otherwise the nearest usable sectors (alpha above 0.15) within 16 on
// either side lend theirs, mixed by distance, and a partly known sector keeps its own share. Rooms
// are mostly horizontal structure, so a hole continues the room beside it at the same height.
// Output: straight linear colour, alpha 1 where the row had anything usable, else transparent.
uniform sampler2D uSrc;

// A sector's share is stored at the pyramid's precision, after two rounded averages: at half float
// a share of exactly 0.35 is held as 0.35010 by a driver that rounds to nearest (0.34985 by one
// that truncates). The thresholds allow for that much rounding, so that a share of exactly 0.35
// (or 0.15) is never taken as above it, whatever the driver.
const float kStored = 5e-4;
const float kOwn = 0.35;    // known enough to keep its own colour
const float kLend = 0.15;   // known enough to lend its colour to neighbours

in vec2 vUv;
out vec4 fragColor;

// Sector x of row y, wrapping around the row; x is at least -16 (the remainder of a negative
// operand is undefined in GLSL, so the index is made positive first).
vec4 sectorAt(int x, int y, int count) {
  return texelFetch(uSrc, ivec2((x + 16 * count) % count, y), 0);
}

void main() {
  ivec2 p = ivec2(gl_FragCoord.xy);
  int count = textureSize(uSrc, 0).x;
  vec4 c = sectorAt(p.x, p.y, count);
  if (c.a > kOwn + kStored) {
    fragColor = vec4(c.rgb / c.a, 1.0);
    return;
  }
  bool haveLeft = false;
  bool haveRight = false;
  vec3 left = vec3(0.0);
  vec3 right = vec3(0.0);
  float dl = 0.0;
  float dr = 0.0;
  for (int i = 1; i <= 16; ++i) {
    if (!haveLeft) {
      vec4 s = sectorAt(p.x - i, p.y, count);
      if (s.a > kLend + kStored) {
        haveLeft = true;
        left = s.rgb / s.a;
        dl = float(i);
      }
    }
    if (!haveRight) {
      vec4 s = sectorAt(p.x + i, p.y, count);
      if (s.a > kLend + kStored) {
        haveRight = true;
        right = s.rgb / s.a;
        dr = float(i);
      }
    }
  }
  bool haveNeighbour = haveLeft || haveRight;
  vec3 neighbour = haveLeft && haveRight ? mix(left, right, dl / (dl + dr)) : (haveLeft ? left : right);
  if (c.a > 0.001) {
    vec3 own = c.rgb / c.a;
    fragColor = vec4(haveNeighbour ? mix(neighbour, own, c.a / kOwn) : own, 1.0);
  } else {
    fragColor = haveNeighbour ? vec4(neighbour, 1.0) : vec4(0.0);
  }
}
