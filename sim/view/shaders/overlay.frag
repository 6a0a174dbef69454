// An overlay's texel as the compositor blends it: bytes decoded to linear light (unless the
// submission said they are linear), straight or premultiplied alpha, tinted by the overlay's
// colour and faded by its alpha; written premultiplied for one-minus-source-alpha blending.
uniform sampler2D uTex;
uniform int uPremultiplied;
uniform int uSrgb;
uniform vec3 uColour;
uniform float uAlpha;

in vec2 vTex;
out vec4 fragColor;

vec3 srgbDecode(vec3 c) {
  c = clamp(c, 0.0, 1.0);
  return mix(pow((c + 0.055) / 1.055, vec3(2.4)), c / 12.92, lessThan(c, vec3(0.04045)));
}

void main() {
  vec4 s = texture(uTex, vTex);
  vec3 straight = s.rgb;
  if (uPremultiplied == 1) straight = s.a > 1e-5 ? s.rgb / s.a : vec3(0.0);
  vec3 c = (uSrgb == 1 ? srgbDecode(straight) : straight) * uColour;
  float a = s.a * uAlpha;
  fragColor = vec4(c * a, a);
}
