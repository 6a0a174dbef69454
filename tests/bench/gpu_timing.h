// What the GPU benchmarks share: the timing of a pass until the GPU has finished it, and a plain
// full-viewport copy to measure passes against.
#pragma once

#include <GLES3/gl3.h>

#include <functional>
#include <utility>
#include <vector>

#include "bench_timing.h"

namespace bench {

// Runs `pass` once to warm up (first-use compilation of the driver's shader variants), then
// `reps` times, each until glFinish returns.
template <typename F>
Figures timeGpu(int reps, F&& pass) {
  pass();
  glFinish();
  std::vector<double> ms;
  for (int i = 0; i < reps; ++i) {
    auto t0 = Clock::now();
    pass();
    glFinish();
    ms.push_back(msSince(t0));
  }
  return figuresOf(std::move(ms));
}

// Each of `passes` warmed up once, then run `reps` rounds of one run each in turn, so that a change
// in the machine's load falls on all of them alike; their figures in the same order.
inline std::vector<Figures> timeGpuInterleaved(int reps, const std::vector<std::function<void()>>& passes) {
  std::vector<std::vector<double>> ms(passes.size());
  for (const auto& pass : passes) pass();
  glFinish();
  for (int i = 0; i < reps; ++i)
    for (size_t k = 0; k < passes.size(); ++k) {
      auto t0 = Clock::now();
      passes[k]();
      glFinish();
      ms[k].push_back(msSince(t0));
    }
  std::vector<Figures> out;
  for (auto& v : ms) out.push_back(figuresOf(std::move(v)));
  return out;
}

// A fragment body that copies texel for texel from uSrc.
inline constexpr char kCopyFragment[] =
    "uniform sampler2D uSrc;\n"
    "in vec2 vUv;\n"
    "out vec4 fragColor;\n"
    "void main() { fragColor = texelFetch(uSrc, ivec2(gl_FragCoord.xy), 0); }\n";

}  // namespace bench
