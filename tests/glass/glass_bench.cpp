// Prints what one 1440 x 810 cover of the glass costs (the main window's backdrop at the default
// scale 0.75) drawn in one pass, in the two-pass scheme (pass 1 at quarter resolution, pass 2
// computing the edge band within uInner and reading pass 1 deeper in), and the two-pass scheme
// with pass 2 split into the edge band (the glass program) and the interior (the interior
// program, which only reads pass 1), and that split with pass 1 and each band piece split again where
// they lie deeper than the bezel reaches, drawn there by the program without the bezel's terms (as
// the daemon draws the cover; the figure);
// beside a plain textured copy of the same size and a dual-Kawase frosted backdrop of the same size
// (the reference the two-pass cover is held to), all in one run, interleaved, with their ratios. The room is
// the test backdrop's, filled. Optional argument: repetitions (default 20).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "../bench/bench_daemon.h"
#include "../bench/gpu_timing.h"
#include "../bench/kawase.h"
#include "glass/material_uniforms.h"
#include "glass/pass_two.h"
#include "state/vitrd.h"
#include "steps/test_room.h"

using namespace tzo;
using namespace tzo::vitrd;

namespace {

using bench::Figures;
using bench::makeTarget;

}  // namespace

int main(int argc, char** argv) {
  const int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  Vitrd v;
  if (!bench::startDaemon(v)) return 1;
  v.room.map.drawTestRoom(v.programs.progTestroom, 0, false, {});

  Program copy;
  Program& interior = v.programs.progGlassInterior;
  const ShaderSources sources = v.shaderSources();
  if (!linkProgram(copy, sources.vertex, fragmentSource(sources, bench::kCopyFragment, false), "copy"))
    return 1;

  // The main window: 1920 x 1080 Steam px, 0.98 m wide, 1.43 m ahead of the test head; its
  // backdrop at scale 0.75, the low texture at a quarter of that.
  const int steamW = 1920, steamH = 1080;
  const float scale = 0.75f, lowScale = scale / 4;
  const int w = int(steamW * scale), h = int(steamH * scale);
  const float F = 0.98f / steamW;
  const float radius = 24;
  Target out = makeTarget(w, h, GL_RGBA8, 1);
  Target src = makeTarget(w, h, GL_RGBA8, 1);
  const int lw = (w + 3) / 4, lh = (h + 3) / 4;
  const int levels = int(std::floor(std::log2(std::max(lw, lh)))) + 1;
  bench::Kawase kawase;
  if (!kawase.init(v, w, h)) return 1;
  Target low = makeTarget(lw, lh, v.gfx.halfFloatTargets ? GL_RGBA16F : GL_RGBA8, levels);

  MaterialInputs in;
  in.material = materialFor("window", 0.5f, steamH);
  in.metresPerPx = F;
  in.minHalfSide = steamH / 2.f;
  const Material& m = in.material;
  const float innerPx =
      std::max(1.6f * std::max(m.darkW / F, 2.f), std::min(steamH / 2.f, m.bezel / F)) + 1.5f / lowScale + 2;
  const v3 O = kTestHead + v3{-0.49f, 0.2756f, -1.43f};
  const float shape[4] = {steamW / 2.f, steamH / 2.f, steamW / 2.f, steamH / 2.f};
  // A cover without holes is drawn by the program compiled without them and without the cover
  // behind; the whole program beside it shows what that saves.
  for (Program* glass : {&v.programs.progGlassPlain, &v.programs.progGlass, &v.programs.progGlassDeep}) {
    Program& g = *glass;
    glUseProgram(g.id);
    setMaterialUniforms(g, materialUniforms(in));
    glUniform1i(g.loc("uNS"), 1);
    glUniform4fv(g.loc("uShapes"), 1, shape);
    glUniform1f(g.loc("uRads"), radius);
    glUniform2f(g.loc("uShapeC"), shape[0], shape[1]);
    glUniform2f(g.loc("uHalf"), shape[2], shape[3]);
    glUniform3f(g.loc("uO"), O.x, O.y, O.z);
    glUniform3f(g.loc("uU"), F, 0, 0);
    glUniform3f(g.loc("uV"), 0, -F, 0);
    glUniform3f(g.loc("uN"), 0, 0, 1);
    glUniform1f(g.loc("uDz"), 0.001f * 0.369f);
    glUniform3f(g.loc("uEye"), kTestHead.x, kTestHead.y, kTestHead.z);
    glUniform3f(g.loc("uKeyL"), -0.29964066f, 0.89892197f, 0.3196167f);
    glUniform3f(g.loc("uCenter"), v.room.map.centre.x, v.room.map.centre.y, v.room.map.centre.z);
    glUniform1f(g.loc("uRadius"), v.room.map.radius);
    glUniform2f(g.loc("uRoomSize"), float(v.room.map.width), float(v.room.map.height));
    const char* units[] = {"uRoom", "uRoomAvg", "uCover", "uLow", "uHoleTex"};
    for (int i = 0; i < 5; i++) glUniform1i(g.loc(units[i]), i);
    glUniform2f(g.loc("uLowSize"), float(lw), float(lh));
    glUniform1f(g.loc("uLowScale"), lowScale);
    glUniform1f(g.loc("uInner"), innerPx);
  }
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, v.room.map.filled.texture);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, v.room.map.push.back().texture);
  glActiveTexture(GL_TEXTURE3);
  glBindTexture(GL_TEXTURE_2D, low.texture);
  glActiveTexture(GL_TEXTURE0);

  Program* glass = &v.programs.progGlassPlain;
  auto glassPass = [&](const Target& t, int pass, float s) {
    Program& g = *glass;
    glUseProgram(g.id);
    glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
    glViewport(0, 0, t.width, t.height);
    glUniform1i(g.loc("uPass"), pass);
    glUniform1f(g.loc("uScale"), s);
    glDrawArrays(GL_TRIANGLES, 0, 3);
  };
  const PassTwoPieces pieces =
      splitPassTwo({0, 0, w, h}, {{0, 0, float(steamW), float(steamH), radius}}, 0, 0, scale, innerPx, {});
  auto scissored = [&](const PassRect& r) {
    glScissor(r.x, r.y, r.w, r.h);
    glDrawArrays(GL_TRIANGLES, 0, 3);
  };

  // The daemon's split: pass 1 and each band piece of pass 2 again split where they lie deeper than
  // the bezel reaches, those pieces drawn by the program without the bezel's terms.
  const std::vector<ShapeSpec> shapes = {{0, 0, float(steamW), float(steamH), radius}};
  const float bezel = std::max(1.f, materialUniforms(in).bezel);
  const PassTwoPieces lowPieces = splitPassTwo({0, 0, lw, lh}, shapes, 0, 0, lowScale, bezel + 1 / lowScale, {});
  std::vector<PassRect> bandEdge, bandDeep;
  for (const PassRect& r : pieces.band) {
    const PassTwoPieces p = splitPassTwo(r, shapes, 0, 0, scale, bezel + 1 / scale, {});
    bandEdge.insert(bandEdge.end(), p.band.begin(), p.band.end());
    bandDeep.insert(bandDeep.end(), p.interior.begin(), p.interior.end());
  }
  const auto drawPieces = [&](Program& g, int pass, float s, const std::vector<PassRect>& rects) {
    glUseProgram(g.id);
    glUniform1i(g.loc("uPass"), pass);
    glUniform1f(g.loc("uScale"), s);
    for (const PassRect& r : rects) scissored(r);
  };
  // Its parts: pass 1, pass 2's band within the bezel, past it, and pass 2's interior.
  const auto deepPart = [&](int part) {
    glEnable(GL_SCISSOR_TEST);
    if (part == 0) {
      glBindFramebuffer(GL_FRAMEBUFFER, low.framebuffer);
      glViewport(0, 0, lw, lh);
      drawPieces(v.programs.progGlassPlain, 1, lowScale, lowPieces.band);
      drawPieces(v.programs.progGlassDeep, 1, lowScale, lowPieces.interior);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, out.framebuffer);
    glViewport(0, 0, w, h);
    if (part == 1) drawPieces(v.programs.progGlassPlain, 2, scale, bandEdge);
    if (part == 2) drawPieces(v.programs.progGlassDeep, 2, scale, bandDeep);
    if (part == 3) {
      glUseProgram(interior.id);
      for (const PassRect& r : pieces.interior) scissored(r);
    }
    glDisable(GL_SCISSOR_TEST);
  };
  const auto deepRun = [&] {
    for (int part = 0; part < 4; part++) deepPart(part);
  };
  const auto onePassRun = [&] { glassPass(out, 0, scale); };
  const auto pass1Run = [&] { glassPass(low, 1, lowScale); };
  const auto twoPassRun = [&] {
    glassPass(low, 1, lowScale);
    glassPass(out, 2, scale);
  };
  const auto splitRun = [&] {
    glassPass(low, 1, lowScale);
    glBindFramebuffer(GL_FRAMEBUFFER, out.framebuffer);
    glViewport(0, 0, w, h);
    glEnable(GL_SCISSOR_TEST);
    Program& g = *glass;
    glUseProgram(g.id);
    glUniform1i(g.loc("uPass"), 2);
    glUniform1f(g.loc("uScale"), scale);
    for (const PassRect& r : pieces.band) scissored(r);
    glUseProgram(interior.id);
    glUniform2f(interior.loc("uOrigin"), 0, 0);
    glUniform1f(interior.loc("uScale"), scale);
    glUniform1i(interior.loc("uLow"), 3);
    glUniform2f(interior.loc("uLowSize"), float(lw), float(lh));
    glUniform1f(interior.loc("uLowScale"), lowScale);
    glUniform1f(interior.loc("uAlpha"), 1);
    for (const PassRect& r : pieces.interior) scissored(r);
    glDisable(GL_SCISSOR_TEST);
  };
  const auto plainRun = [&] {
    glUseProgram(copy.id);
    glUniform1i(copy.loc("uSrc"), 0);
    drawPass(out, {src.texture});
  };
  const auto splitWholeRun = [&] {
    glass = &v.programs.progGlass;
    splitRun();
    glass = &v.programs.progGlassPlain;
  };
  const auto kawaseRun = [&] { kawase.draw(src.texture, out.framebuffer); };
  const std::vector<Figures> f =
      bench::timeGpuInterleaved(reps, {onePassRun, pass1Run, twoPassRun, splitRun, plainRun, kawaseRun, splitWholeRun,
                                       deepRun, [&] { deepPart(0); }, [&] { deepPart(1); }, [&] { deepPart(2); },
                                       [&] { deepPart(3); }});
  const Figures &onePass = f[0], &pass1 = f[1], &twoPass = f[2], &split = f[3], &plain = f[4], &frost = f[5],
                &splitWhole = f[6], &deep = f[7];

  std::printf("cover %dx%d (Steam %dx%d at scale %.2f), low %dx%d, uInner %.1f Steam px, %d interleaved rounds\n",
              w, h, steamW, steamH, scale, lw, lh, innerPx, reps);
  auto line = [](const char* what, Figures f) {
    std::printf("%-44s median %8.3f ms, min %8.3f ms\n", what, f.median, f.min);
  };
  line("one pass:", onePass);
  line("two-pass, pass 2 whole (pass 1 + pass 2):", twoPass);
  line("  of which pass 1 alone:", pass1);
  line("two-pass, pass 2 split (band + interior):", split);
  line("  the same with the whole glass program:", splitWhole);
  line("split, the deep pieces without the bezel:", deep);
  line("  of which pass 1:", f[8]);
  line("  pass 2 within the bezel:", f[9]);
  line("  pass 2 past the bezel, within uInner:", f[10]);
  line("  pass 2 deeper than uInner:", f[11]);
  line("plain textured copy:", plain);
  line("dual-Kawase frost (4 levels down and up):", frost);
  std::printf("one-pass / copy %.2f, whole two-pass / copy %.2f, whole two-pass / one-pass %.2f\n",
              onePass.median / plain.median, twoPass.median / plain.median, twoPass.median / onePass.median);
  std::printf("two-pass / copy %.2f, two-pass / one-pass %.2f\n", split.median / plain.median,
              split.median / onePass.median);
  std::printf("split / dual-Kawase frost %.2f, with the deep pieces apart %.2f\n", split.median / frost.median,
              deep.median / frost.median);
  std::printf("FIGURE glass cover two-pass / dual-Kawase frost = %.2f (goal <= 1.0)\n",
              deep.median / frost.median);
  kawase.release();
  for (Target* t : {&out, &src, &low}) t->release();
  v.room.map.release();
  glDeleteProgram(copy.id);
  v.releasePrograms();
  glDeleteVertexArrays(1, &v.vao);
  v.gfx.teardown();
  return 0;
}
