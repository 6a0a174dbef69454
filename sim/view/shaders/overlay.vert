// One overlay quad: corner 0 is the top-left of the eye's part of the texture, uRight and uDown
// span the whole quad in standing space; the texture coordinate runs over the eye's bounds.
uniform mat4 uViewProj;
uniform vec3 uCorner;
uniform vec3 uRight;
uniform vec3 uDown;
uniform vec4 uBounds;  // uMin, vMin, uMax, vMax (v from the texture's top, which is row 0)

out vec2 vTex;

void main() {
  vec2 st = vec2(float(gl_VertexID & 1), float((gl_VertexID >> 1) & 1));
  vTex = mix(uBounds.xy, uBounds.zw, st);
  gl_Position = uViewProj * vec4(uCorner + uRight * st.x + uDown * st.y, 1.0);
}
