// The procedural room of the test backdrop: testRoom(d, pattern) is the linear colour seen from the
// room-map centre in direction d. Pattern 1 is a lensing and dispersion chart (black and white
// stripes 3 degrees apart on colour bands 10 degrees high); pattern 0 a furnished box room.

vec3 srgbIn(vec3 c) { return pow(c, vec3(2.2)); }

float boxMask(vec2 p, vec2 lo, vec2 hi) {
  return (lo.x <= p.x && p.x <= hi.x && lo.y <= p.y && p.y <= hi.y) ? 1.0 : 0.0;
}

vec3 testStripes(vec3 d) {
  float az = degrees(atan(d.x, -d.z));
  float el = degrees(asin(clamp(d.y, -1.0, 1.0)));
  float s = fract(az / 3.0) >= 0.5 ? 1.0 : 0.0;
  // Bands run from -9 to 9; the offset of 9 keeps the remainder's operand positive.
  int band = (int(floor(el / 10.0)) + 9) % 3;
  vec3 bandColour = band == 0 ? vec3(0.9, 0.25, 0.2)
                  : band == 1 ? vec3(0.2, 0.75, 0.3)
                              : vec3(0.25, 0.35, 0.95);
  float thin = 1.0 - smoothstep(0.0, 0.35, abs(fract(el / 10.0) - 0.5) * 10.0 - 4.4);
  return srgbIn(mix(vec3(0.08 + 0.84 * s), bandColour, 0.35 * thin));
}

// Front wall, behind the window: wooden slats, LED strips, a framed picture and a desk.
vec3 frontWall(float u, float v) {
  float s = fract(u / 0.09);
  vec3 c = mix(vec3(0.42, 0.27, 0.16), vec3(0.30, 0.19, 0.11), step(0.5, fract(u / 0.18)));
  c *= 0.55 + 0.45 * smoothstep(0.0, 0.12, s) * (1.0 - smoothstep(0.88, 1.0, s));
  vec2 p = vec2(u, v);
  float led = max(max(boxMask(p, vec2(-1.62, -0.25), vec2(-1.595, 1.35)),
                      boxMask(p, vec2(-0.72, 0.30), vec2(-0.695, 1.50))),
                  max(boxMask(p, vec2(0.475, -0.10), vec2(0.50, 1.20)),
                      boxMask(p, vec2(1.30, 0.40), vec2(1.325, 1.50))));
  if (led > 0.5) c = vec3(1.0, 0.98, 0.92);
  if (boxMask(p, vec2(-0.32, 0.08), vec2(0.30, 0.62)) > 0.5) {
    c = mix(vec3(0.95, 0.65, 0.35), vec3(0.25, 0.45, 0.85), smoothstep(0.1, 0.6, v));
    c = mix(c, vec3(1.0, 0.85, 0.3), 1.0 - smoothstep(0.07, 0.08, length(p - vec2(0.10, 0.30))));
    if (v < 0.20 + 0.08 * sin(9.0 * u)) c = vec3(0.15, 0.45, 0.2);
  } else if (boxMask(p, vec2(-0.35, 0.05), vec2(0.33, 0.65)) > 0.5) {
    c = vec3(0.92);
  }
  if (v > -0.36 && v < -0.30) c = vec3(0.75, 0.62, 0.45);
  if (v < -0.36) c *= 0.45;
  return c;
}

// Left wall: teal, with a daylight window and its mullions.
vec3 leftWall(float u, float v) {
  vec3 c = vec3(0.30, 0.48, 0.50);
  if (boxMask(vec2(u, v), vec2(-1.6, -0.25), vec2(-0.2, 1.05)) > 0.5) {
    c = (abs(u + 0.9) < 0.025 || abs(v - 0.40) < 0.025) ? vec3(0.85) : vec3(1.0, 0.99, 0.96);
  }
  return c;
}

// Right wall: warm beige, a red couch and a green plant.
vec3 rightWall(float u, float v) {
  vec3 c = vec3(0.70, 0.60, 0.48);
  if (v < -0.35 && u > -1.8 && u < 0.2) c = vec3(0.62, 0.12, 0.14) * (v < -0.62 ? 0.75 : 1.0);
  float plant = 1.0 - smoothstep(0.30, 0.34, length(vec2(u + 2.0, (v - 0.05) * 0.8)));
  return mix(c, vec3(0.20, 0.50, 0.18), plant);
}

vec3 floorColour(vec2 f) {
  int tile = (int(floor(f.x / 0.5)) + int(floor(f.y / 0.5))) & 1;
  vec3 c = tile == 0 ? vec3(0.40, 0.38, 0.35) : vec3(0.26, 0.25, 0.23);
  if (boxMask(f, vec2(-1.2, -1.8), vec2(1.0, -0.4)) > 0.5) c = vec3(0.16, 0.24, 0.52);
  return c;
}

vec3 ceilingColour(vec2 f) {
  float lamp = 1.0 - smoothstep(0.16, 0.2, 1.6 * length(fract(f / 1.6 + 0.5) - 0.5));
  return mix(vec3(0.78, 0.78, 0.76), vec3(1.0, 0.97, 0.9), lamp);
}

// The box room from (-2.6, -1.1, -2.3) to (2.4, 1.5, 2.8) metres around the map centre (which sits
// at eye height); the ray meets the wall it heads for first.
vec3 testBox(vec3 d) {
  vec3 lo = vec3(-2.6, -1.1, -2.3);
  vec3 hi = vec3(2.4, 1.5, 2.8);
  vec3 bound = vec3(d.x >= 0.0 ? hi.x : lo.x, d.y >= 0.0 ? hi.y : lo.y, d.z >= 0.0 ? hi.z : lo.z);
  vec3 tAxis = bound / (sign(d + 1e-7) * max(abs(d), vec3(1e-5)));
  float t = min(min(tAxis.x, tAxis.y), tAxis.z);
  vec3 p = d * t;
  vec3 c;
  if (t == tAxis.z && d.z < 0.0) c = frontWall(p.x, p.y);
  else if (t == tAxis.x && d.x < 0.0) c = leftWall(p.z, p.y);
  else if (t == tAxis.x) c = rightWall(p.z, p.y);
  else if (t == tAxis.z) c = vec3(0.45, 0.45, 0.47);
  else if (d.y < 0.0) c = floorColour(p.xz);
  else c = ceilingColour(p.xz);
  return srgbIn(c);
}

vec3 testRoom(vec3 d, int pattern) {
  return pattern == 1 ? testStripes(d) : testBox(d);
}
