// Placeholder pass: transparent black until this pass is written.
in vec2 vUv;
out vec4 fragColor;

void main() { fragColor = vec4(0.0); }
