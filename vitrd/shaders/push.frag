// Push: one level of the push pyramid. Each output texel is the mean of the 2 x 2 source texels
// it covers (coordinates clamped to the source's last texel), premultiplied, so its alpha is the
// known share of that area. The room map itself holds straight colour with alpha = known, so its
// taps are premultiplied here (uFromMap = 1); pyramid levels already are.
uniform sampler2D uSrc;
uniform int uFromMap;

in vec2 vUv;
out vec4 fragColor;

vec4 tap(ivec2 p, ivec2 last) {
  vec4 c = texelFetch(uSrc, min(p, last), 0);
  if (uFromMap == 1) c.rgb *= c.a;
  return c;
}

void main() {
  ivec2 last = textureSize(uSrc, 0) - 1;
  ivec2 p = ivec2(gl_FragCoord.xy) * 2;
  fragColor = 0.25 * (tap(p, last) + tap(p + ivec2(1, 0), last) + tap(p + ivec2(0, 1), last) +
                      tap(p + ivec2(1, 1), last));
}
