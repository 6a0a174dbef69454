// Prints what one frame of the demo spec costs on this machine's GPU: the whole frame (cover in
// one or two passes, slabs, glFinish and the sim's read-back at submission) against a plain copy
// of the same target, the ratio, the cost per megapixel, and where the time goes (the cover
// alone, the slabs alone, the read-back), from the test backdrop's fixed head.
//
//   build/tests/render/render_bench [frames]   (default 5; the runs are interleaved)
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../bench/bench_daemon.h"
#include "../bench/gpu_timing.h"
#include "gpu/shaders.h"
#include "sim_readback.h"
#include "state/vitrd.h"
#include "steps/glass_draw.h"
#include "steps/render_eye.h"
#include "steps/slab_sync.h"

using namespace tzo;
using namespace tzo::vitrd;

namespace {


struct Rig {
  Vitrd v;
  Surface s;
  DmaTarget target, copy;

  bool init() {
    if (!bench::startDaemon(v)) return false;
    v.room.map.drawTestRoom(v.programs.progTestroom, 0, false, {});
    std::string error;
    if (!parseSpec(kDemoSpec, v.spec, error)) return false;
    layOut(v.spec.surfaces[0]);
    return copy.create(v.gfx, target.width, target.height) && makeCopy();
  }

  // The surface as the daemon lays it out, on the test backdrop's window 1.43 m ahead.
  void layOut(const SurfSpec& spec) {
    s.spec = spec;
    s.slabSlots.clear();
    s.fadingSlots.clear();
    syncSlots(s, v.opt, v.spec, monoNowNs() - 2000000000ull);
    Geometry& g = s.geometry;
    g.valid = true;
    g.O = kTestHead + v3{-(spec.texW / 2.f) * kSteamPixelM, (spec.texH / 2.f) * kSteamPixelM, -1.43f};
    g.U = {kSteamPixelM, 0, 0};
    g.V = {0, -kSteamPixelM, 0};
    g.N = {0, 0, 1};
    g.mpp = kSteamPixelM;
    v.metresPerSteamPx = kSteamPixelM;
    v.headPose.t = kTestHead;
    if (!target.bo && !target.create(v.gfx, s.eyes * s.texWidth, s.texHeight)) std::exit(1);
  }

  void frame(bool readBack) {
    bool cleared = true;
    beginRingTarget(target, cleared);
    bindGlassFrame(v.programs, v.room.map, v.vao, v.holeTex, v.opt.debugView);
    renderEye(renderParts(v), s, target, v.headPose, monoNowNs(), 0);
    glDisable(GL_SCISSOR_TEST);
    if (readBack) {
      glFinish();
      tzoSimReadBack(target.fd);
    }
  }

  // A full-viewport textured copy of a texture of the target's size into the second target: what
  // one plain pass over every pixel costs.
  Program copyProg;
  Target source;
  bool makeCopy() {
    const ShaderSources sources = v.shaderSources();
    if (!linkProgram(copyProg, sources.vertex, fragmentSource(sources, bench::kCopyFragment, false), "copy"))
      return false;
    glGenTextures(1, &source.texture);
    glBindTexture(GL_TEXTURE_2D, source.texture);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, target.width, target.height);
    source.width = target.width;
    source.height = target.height;
    return true;
  }
  void texturedCopy() {
    glUseProgram(copyProg.id);
    glUniform1i(copyProg.loc("uSrc"), 0);
    glBindFramebuffer(GL_FRAMEBUFFER, copy.fb);
    glViewport(0, 0, copy.width, copy.height);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, source.texture);
    glDrawArrays(GL_TRIANGLES, 0, 3);
  }

  void plainCopy() {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target.fb);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, copy.fb);
    glBlitFramebuffer(0, 0, target.width, target.height, 0, 0, copy.width, copy.height, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
  }
};

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  Rig r;
  if (!r.init()) return 1;
  const double mp = double(r.target.width) * r.target.height / 1e6;
  std::printf("demo frame: target %dx%d (%.2f Mpx), backdrop %dx%d, %zu slabs, %d frames each\n",
              r.target.width, r.target.height, mp, r.s.backdropW, r.s.backdropH, r.s.slabSlots.size(), n);

  // The same frame with every draw on the whole glass program, as before the programs were
  // compiled per kind of draw.
  Programs& programs = r.v.programs;
  const Program plain = programs.progGlassPlain, under = programs.progGlassUnder, holes = programs.progGlassHoles,
                deep = programs.progGlassDeep, deepHoles = programs.progGlassDeepHoles;
  const auto restore = [&] {
    programs.progGlassPlain = plain, programs.progGlassUnder = under, programs.progGlassHoles = holes;
    programs.progGlassDeep = deep, programs.progGlassDeepHoles = deepHoles;
  };
  const auto wholeProgram = [&] {
    programs.progGlassPlain = programs.progGlassUnder = programs.progGlassHoles = programs.progGlassDeep =
        programs.progGlassDeepHoles = programs.progGlass;
    r.frame(true);
    restore();
  };
  // The same frame with the pieces past the bezel drawn by the programs with the bezel's terms.
  const auto deepOnEdgePrograms = [&] {
    programs.progGlassDeep = plain, programs.progGlassDeepHoles = holes;
    r.frame(true);
    restore();
  };
  const std::vector<bench::Figures> f = bench::timeGpuInterleaved(
      n, {[&] { r.frame(true); }, [&] { r.texturedCopy(); }, [&] { r.plainCopy(); },
          [&] { tzoSimReadBack(r.target.fd); }, [&] { r.frame(false); }, wholeProgram, deepOnEdgePrograms});
  const bench::Figures &frame = f[0], &copy = f[1], &blit = f[2], &readBack = f[3], &drawn = f[4],
                       &whole = f[5], &deepOnEdge = f[6];

  SurfSpec coverOnly = r.v.spec.surfaces[0];
  coverOnly.slabs.clear();
  SurfSpec slabsOnly = r.v.spec.surfaces[0];
  slabsOnly.hasShapes = true;  // an empty shape list: no cover
  slabsOnly.shapes.clear();
  const SurfSpec demo = r.v.spec.surfaces[0];
  const std::vector<bench::Figures> parts = bench::timeGpuInterleaved(
      n, {[&] {
            r.layOut(coverOnly);
            r.frame(false);
          },
          [&] {
            r.layOut(slabsOnly);
            r.frame(false);
          }});
  r.layOut(demo);
  const bench::Figures &cover = parts[0], &slabs = parts[1];

  std::printf("whole frame (draw, glFinish, read-back): %.1f ms (min %.1f), %.1f ms per Mpx\n", frame.median,
              frame.min, frame.median / mp);
  std::printf("the same frame on the whole glass program only: %.1f ms (min %.1f)\n", whole.median, whole.min);
  std::printf("the same frame with the pieces past the bezel on the bezel's programs: %.1f ms (min %.1f)\n",
              deepOnEdge.median, deepOnEdge.min);
  std::printf(
      "plain full-target copy (textured, one pass over every pixel): %.2f ms (min %.2f); frame / copy = "
      "%.1f\n",
      copy.median, copy.min, frame.median / copy.median);
  std::printf("the same copy as a framebuffer blit: %.2f ms (min %.2f)\n", blit.median, blit.min);
  std::printf(
      "where it goes: cover %.1f ms, slabs %.1f ms, read-back %.2f ms (draw without read-back %.1f ms)\n",
      cover.median, slabs.median, readBack.median, drawn.median);
  std::printf("FIGURE demo frame %dx%d / plain copy = %.2f (goal <= 6)\n", r.target.width, r.target.height,
              frame.median / copy.median);
  glDeleteTextures(1, &r.source.texture);
  glDeleteProgram(r.copyProg.id);
  releaseTarget(r.v.gfx, r.target, {});
  releaseTarget(r.v.gfx, r.copy, {});
  return 0;
}
