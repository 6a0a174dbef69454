#version 320 es
// Placeholder until the studio shading lands: the part's base colour, opaque.
precision highp float;
in vec3 vPos;
in vec3 vNrm;
in vec2 vUv;
in vec3 vModel;
uniform vec3 uBase;
out vec4 frag;
void main() { frag = vec4(uBase, 1.0); }
