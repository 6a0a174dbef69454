// One triangle that covers the viewport, drawn as 3 vertices without a vertex buffer:
// p = (0,0), (2,0), (0,2). vUv = (0,0) falls on framebuffer row 0.
out vec2 vUv;

void main() {
  vec2 p = vec2(float((gl_VertexID * 2) & 2), float(gl_VertexID & 2));
  vUv = p;
  gl_Position = vec4(2.0 * p - 1.0, 0.0, 1.0);
}
