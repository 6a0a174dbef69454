// One integration of a feed frame into the room map, per map texel: the texel's direction from the
// map centre meets the room sphere at X; X is projected into the feed camera as it was at the
// frame's exposure, and the feed's colour there is blended into the texel. Texels whose camera ray
// crosses a mask quad keep what they had: the camera shows the interface there, not the room.
uniform sampler2D uPrev;  // the current map: straight colour, alpha = known
uniform sampler2D uFeed;  // the feed frame, mipmapped
uniform mat4 uFeedView;   // standing space to the feed eye's space
uniform vec4 uAffine;     // (su, ou, sv, ov): feed uv from tangent coordinates
uniform vec3 uFeedPos;
uniform vec3 uCenter;
uniform float uRadius;
uniform float uEma;
uniform float uFeedLod;
uniform int uNQ;
uniform vec3 uQO[24];
uniform vec3 uQU[24];
uniform vec3 uQV[24];
uniform vec4 uQE[24];

in vec2 vUv;
out vec4 fragColor;

// The camera's ray toward X crosses a mask quad.
bool masked(vec3 x) {
  vec3 ray = x - uFeedPos;
  for (int i = 0; i < 24; ++i) {
    if (i >= uNQ) break;
    if (quadHit(uFeedPos, ray, uQO[i], uQU[i], uQV[i], uQE[i])) return true;
  }
  return false;
}

void main() {
  vec4 prev = texelFetch(uPrev, ivec2(gl_FragCoord.xy), 0);
  vec3 x = uCenter + dirFromEquirect(vUv) * uRadius;
  vec3 q = (uFeedView * vec4(x, 1.0)).xyz;

  float w = 0.0;
  vec3 c = prev.rgb;
  vec2 uv = vec2(0.0);
  if (q.z < -0.05) {
    vec2 t = q.xy / -q.z;
    uv = vec2(uAffine.x * t.x + uAffine.y, uAffine.z * t.y + uAffine.w);
    vec2 edge2 = min(uv, 1.0 - uv);
    // Fades out over the outer 4 % of the frame; 0 outside it.
    w = smoothstep(0.0, 0.04, min(edge2.x, edge2.y));
  }
  if (w > 0.0 && masked(x)) w = 0.0;
  if (w > 0.0) c = textureLod(uFeed, uv, uFeedLod).rgb;

  // A first sighting replaces the fill outright; later sightings blend by uEma.
  float k = w * max(uEma, 1.0 - prev.a);
  fragColor = vec4(mix(prev.rgb, c, k), max(prev.a, w));
}
