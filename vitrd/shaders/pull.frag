// Pull: completes the pyramid from the coarsest level down. The 1 x 1 level (uLast = 1) is the mean
// colour of the known room, or uEmpty when nothing is known. Each finer level keeps its own known
// share and takes the rest from the coarser level (bilinear at vUv). The final pass into the filled
// map (uFineIsMap = 1) reads the room map (straight colour, premultiplied here), first leans the
// coarse colour toward the row fill at the same height, and keeps the known fraction in alpha so
// the glass can tell measured room from fill.
uniform sampler2D uFine;    // unit 0
uniform sampler2D uCoarse;  // unit 1
uniform sampler2D uRow;     // unit 2
uniform int uLast;
uniform int uFineIsMap;
uniform vec3 uEmpty;

in vec2 vUv;
out vec4 fragColor;

void main() {
  vec4 fine = texelFetch(uFine, ivec2(gl_FragCoord.xy), 0);
  if (uLast == 1) {
    fragColor = vec4(fine.a > 1e-4 ? fine.rgb / fine.a : uEmpty, 1.0);
    return;
  }
  if (uFineIsMap == 1) fine.rgb *= fine.a;
  float k = clamp(fine.a, 0.0, 1.0);
  vec3 coarse = texture(uCoarse, vUv).rgb;
  if (uFineIsMap == 1) {
    vec4 row = texture(uRow, vUv);
    if (row.a > 0.0) coarse = mix(coarse, row.rgb / row.a, 0.75 * row.a);
    fragColor = vec4(fine.rgb + (1.0 - k) * coarse, k);
  } else {
    fragColor = vec4(fine.rgb + (1.0 - k) * coarse, 1.0);
  }
}
