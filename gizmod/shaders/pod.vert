#version 320 es
// Placeholder until the studio shading lands: body-space position through the tile's view and
// projection, the part's own motion applied in model space.
precision highp float;
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNrm;
layout(location = 2) in vec2 aUv;
uniform mat4 uProj;
uniform mat4 uView;
uniform mat4 uModel;
uniform float uScale;
out vec3 vPos;
out vec3 vNrm;
out vec2 vUv;
out vec3 vModel;
void main() {
  vec4 p = uModel * vec4(aPos, 1.0);
  vModel = p.xyz;
  vPos = p.xyz * uScale;
  vNrm = mat3(uModel) * aNrm;
  vUv = aUv;
  gl_Position = uProj * uView * vec4(vPos, 1.0);
}
