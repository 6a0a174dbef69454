#version 320 es
// The player's parts: the part's own motion (wheel rock, button sink) in model space, then the
// model's size factor into body space, where the tile's view and projection apply.
precision highp float;

layout(location = 0) in vec3 aPos;  // model metres
layout(location = 1) in vec3 aNrm;
layout(location = 2) in vec2 aUv;

uniform mat4 uProj;
uniform mat4 uView;
uniform mat4 uModel;
uniform float uScale;

out vec3 vPos;    // body space, metres
out vec3 vNrm;    // after the part's motion, not normalised
out vec2 vUv;
out vec3 vModel;  // after the part's motion, model metres

void main() {
  vec4 p = uModel * vec4(aPos, 1.0);
  vModel = p.xyz;
  vPos = p.xyz * uScale;
  vNrm = mat3(uModel) * aNrm;
  vUv = aUv;
  gl_Position = uProj * uView * vec4(vPos, 1.0);
}
