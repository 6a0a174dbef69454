// Paints the test backdrop's room into the room map: every texel is a direction from the map
// centre; known is 1, except that with uHole a direction whose ray from uCenter crosses a mask quad
// stays unknown, so the unknown-room fill has a hole behind the interface to reconstruct.
uniform int uPattern;
uniform int uHole;
uniform vec3 uCenter;
uniform int uNQ;
uniform vec3 uQO[24];
uniform vec3 uQU[24];
uniform vec3 uQV[24];
uniform vec4 uQE[24];

in vec2 vUv;
out vec4 fragColor;

// The ray from the centre along d meets a mask quad strictly inside its extents.
bool masked(vec3 d) {
  for (int i = 0; i < 24; ++i) {
    if (i >= uNQ) break;
    if (quadHit(uCenter, d, uQO[i], uQU[i], uQV[i], uQE[i])) return true;
  }
  return false;
}

void main() {
  vec3 d = dirFromEquirect(vUv);
  float known = (uHole == 1 && masked(d)) ? 0.0 : 1.0;
  fragColor = vec4(testRoom(d, uPattern) * known, known);
}
