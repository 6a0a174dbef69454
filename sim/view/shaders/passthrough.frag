// The passthrough: the procedural room the camera stand-in films, seen from the eye. Each pixel is
// a ray through the eye's field of view; the box room is met from the eye's own position (so near
// walls shift with the head as they do on camera), the stripes chart by direction alone.
uniform vec4 uFov;      // tangents: left, right, top, bottom
uniform mat3 uEyeRot;   // eye to standing space
uniform vec3 uFrom;     // the eye, metres from the room's centre
// STRIPES (defined by the program's builder): 1 for the stripes chart, 0 for the box room.

in vec2 vUv;
out vec4 fragColor;

// The point where the ray from `from` along d leaves the box room, relative to its centre.
vec3 boxExit(vec3 from, vec3 d) {
  vec3 lo = vec3(-2.6, -1.1, -2.3);
  vec3 hi = vec3(2.4, 1.5, 2.8);
  vec3 bound = vec3(d.x >= 0.0 ? hi.x : lo.x, d.y >= 0.0 ? hi.y : lo.y, d.z >= 0.0 ? hi.z : lo.z);
  vec3 tAxis = (bound - from) / (sign(d + 1e-7) * max(abs(d), vec3(1e-5)));
  float t = max(min(min(tAxis.x, tAxis.y), tAxis.z), 0.0);
  return from + d * t;
}

void main() {
  vec2 tangent = vec2(mix(uFov.x, uFov.y, vUv.x), mix(uFov.w, uFov.z, vUv.y));
  vec3 d = normalize(uEyeRot * vec3(tangent, -1.0));
  // The room's own shading finds the wall again along the direction of the exit point.
#if STRIPES
  vec3 c = testRoom(d, 1);
#else
  vec3 c = testRoom(boxExit(uFrom, d), 0);
#endif
  fragColor = vec4(c, 1.0);
}
