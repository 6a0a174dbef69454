// Row sectors: the known room of each row in 32 azimuth sectors. Sector x of row y is the mean of
// the n = max(1, source width / 32) source texels x n .. x n + n - 1 of row y (64 at most), read
// from push level 0: premultiplied colour, alpha = the known share of the sector.
uniform sampler2D uSrc;

in vec2 vUv;
out vec4 fragColor;

void main() {
  ivec2 p = ivec2(gl_FragCoord.xy);
  ivec2 size = textureSize(uSrc, 0);
  int n = min(max(1, size.x / 32), 64);
  vec4 sum = vec4(0.0);
  for (int i = 0; i < 64; ++i) {
    if (i >= n) break;
    sum += texelFetch(uSrc, ivec2(min(p.x * n + i, size.x - 1), min(p.y, size.y - 1)), 0);
  }
  fragColor = sum / float(n);
}
