// The reference a frosted backdrop is measured against: a dual-Kawase blur of a full-size texture,
// four levels down (five taps each, halving) and four up (eight taps each, doubling) back to the
// full size.
#pragma once

#include <GLES3/gl3.h>

#include <vector>

#include "bench_target.h"
#include "gpu/shaders.h"
#include "state/vitrd.h"

using namespace tzo;
using namespace tzo::vitrd;

namespace bench {

// The weights 4 + 1 + 1 + 1 + 1 add up to 8, so dividing by 8 leaves a flat colour unchanged
// however many steps follow each other. The source position comes from gl_FragCoord over uDstSize,
// so uDstSize has to match the viewport.
inline constexpr char kKawaseDown[] =
    "uniform sampler2D uSrc;\n"
    "uniform vec2 uHalfTexel;\n"
    "uniform vec2 uDstSize;\n"
    "in vec2 vUv;\n"
    "out vec4 fragColor;\n"
    "void main() {\n"
    "  vec2 uv = gl_FragCoord.xy / uDstSize;\n"
    "  vec2 h = uHalfTexel;\n"
    "  vec4 s = 4.0 * texture(uSrc, uv) + texture(uSrc, uv - h) + texture(uSrc, uv + h) +\n"
    "           texture(uSrc, uv + vec2(h.x, -h.y)) + texture(uSrc, uv - vec2(h.x, -h.y));\n"
    "  fragColor = s / 8.0;\n"
    "}\n";

// Four taps two half texels out along the axes weigh 1 and four diagonal ones weigh 2: 4 + 8 = 12,
// the divisor that keeps the brightness.
inline constexpr char kKawaseUp[] =
    "uniform sampler2D uSrc;\n"
    "uniform vec2 uHalfTexel;\n"
    "uniform vec2 uDstSize;\n"
    "in vec2 vUv;\n"
    "out vec4 fragColor;\n"
    "void main() {\n"
    "  vec2 uv = gl_FragCoord.xy / uDstSize;\n"
    "  vec2 h = uHalfTexel;\n"
    "  vec4 s = texture(uSrc, uv + vec2(-2.0 * h.x, 0.0)) + texture(uSrc, uv + vec2(2.0 * h.x, 0.0)) +\n"
    "           texture(uSrc, uv + vec2(0.0, 2.0 * h.y)) + texture(uSrc, uv + vec2(0.0, -2.0 * h.y)) +\n"
    "           2.0 * (texture(uSrc, uv + h) + texture(uSrc, uv - h) + texture(uSrc, uv + vec2(h.x, -h.y)) +\n"
    "                  texture(uSrc, uv + vec2(-h.x, h.y)));\n"
    "  fragColor = s / 12.0;\n"
    "}\n";

struct Kawase {
  Program down, up;
  std::vector<Target> levels;  // half, quarter, eighth, sixteenth of the full size
  int width = 0, height = 0;

  bool init(const Vitrd& v, int w, int h) {
    width = w, height = h;
    const ShaderSources s = v.shaderSources();
    if (!linkProgram(down, s.vertex, fragmentSource(s, kKawaseDown, false), "kawase down") ||
        !linkProgram(up, s.vertex, fragmentSource(s, kKawaseUp, false), "kawase up"))
      return false;
    for (int i = 1; i <= 4; i++) levels.push_back(makeTarget(std::max(1, w >> i), std::max(1, h >> i), GL_RGBA8));
    return true;
  }

  // One step from a texture of size sw x sh into `fb` of size dw x dh.
  static void step(Program& p, GLuint src, int sw, int sh, GLuint fb, int dw, int dh) {
    // Uniforms go to the program in use, so draw makes p current before calling step. The half
    // texel is the source's, while uDstSize below is the destination's.
    glUniform2f(p.loc("uHalfTexel"), 0.5f / float(sw), 0.5f / float(sh));
    glUniform2f(p.loc("uDstSize"), float(dw), float(dh));
    glBindFramebuffer(GL_FRAMEBUFFER, fb);
    glViewport(0, 0, dw, dh);
    glBindTexture(GL_TEXTURE_2D, src);
    glDrawArrays(GL_TRIANGLES, 0, 3);
  }

  // Blurs `src` (full size) into the framebuffer `out` (full size).
  void draw(GLuint src, GLuint out) {
    // Each pass must replace its whole target, and a blend or scissor state left by earlier
    // drawing would mix or clip it. Neither is restored afterwards.
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glActiveTexture(GL_TEXTURE0);
    glUseProgram(down.id);
    glUniform1i(down.loc("uSrc"), 0);
    GLuint from = src;
    int fw = width, fh = height;
    for (const Target& t : levels) {
      step(down, from, fw, fh, t.framebuffer, t.width, t.height);
      from = t.texture, fw = t.width, fh = t.height;
    }
    glUseProgram(up.id);
    glUniform1i(up.loc("uSrc"), 0);
    // Starts from the smallest level as source and writes levels 2, 1 and 0. Their down-pass
    // contents have already been read by then, so they can be overwritten and no pass reads the
    // texture it draws into.
    for (size_t i = levels.size() - 1; i-- > 0;) {
      step(up, from, fw, fh, levels[i].framebuffer, levels[i].width, levels[i].height);
      from = levels[i].texture, fw = levels[i].width, fh = levels[i].height;
    }
    step(up, from, fw, fh, out, width, height);
  }

  // Needs the GL context that init ran in to be current.
  void release() {
    for (Target& t : levels) t.release();
    glDeleteProgram(down.id);
    glDeleteProgram(up.id);
  }
};

}  // namespace bench
