// Prints the cost of one Room::fill, of one integration of a 320 x 240 feed frame (upload, mips and
// the room update pass, with six mask quads) over its footprint and over the whole map, of the
// room update as the daemon runs it for a hidden shot (footprint, fill around it) and while the glass
// shows (footprint, whole fill), of today's whole integration and fill, and of one map-sized
// full-screen copy (read the 1024 x 512 map, write a target of its size), measured in the same run,
// with their ratios to the copy. The fill reads and writes about as much as two such copies, so
// the ratio shows how close the pyramid is to that limit; the integration is one map-sized pass
// whose texels each test the masks. A software rasteriser pays a fixed cost per pass whatever its
// size, so the run also prints the time of one 1 x 1 pass and how many passes one fill makes (its
// mip chain included). The runs are interleaved. Optional argument: repetitions (default 40).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "../bench/bench_daemon.h"
#include "../bench/bench_target.h"
#include "../bench/gpu_timing.h"
#include "state/vitrd.h"
#include "steps/test_room.h"

using namespace tzo;
using namespace tzo::vitrd;

namespace {

using bench::Figures;
using bench::timeGpu;

}  // namespace

int main(int argc, char** argv) {
  int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
  Vitrd v;
  if (!bench::startDaemon(v)) return 1;
  // A realistic map: the test room with a window-sized hole ahead.
  std::vector<MaskQuad> hole = {
      {kTestHead + v3{-0.49f, 0.28f, -1.43f}, {1, 0, 0}, {0, -1, 0}, -0.21f, 1.19f, -0.14f, 0.81f}};
  v.room.map.drawTestRoom(v.programs.progTestroom, 0, true, hole);

  Program copy;
  ShaderSources sources = v.shaderSources();
  if (!linkProgram(copy, sources.vertex, fragmentSource(sources, bench::kCopyFragment, false), "copy"))
    return 1;
  Target out = v.room.map.other();  // a map-sized target of the map's format, not read by the copy

  // Two 1 x 1 targets of the map's format, each pass reading the one the pass before wrote, as
  // the pyramid's passes do: the fixed cost of a pass.
  Target tiny[2] = {bench::makeTarget(1, 1, GL_SRGB8_ALPHA8), bench::makeTarget(1, 1, GL_SRGB8_ALPHA8)};

  // A feed frame of smooth gradients, seen from the centre a little to the left and up, with the
  // masks of the gamepad interface's six panels ahead.
  const int fw = 320, fh = 240;
  std::vector<uint8_t> feed(size_t(fw) * fh * 4);
  for (int y = 0; y < fh; ++y)
    for (int x = 0; x < fw; ++x) {
      uint8_t* p = &feed[(size_t(y) * fw + x) * 4];
      p[0] = uint8_t(x * 255 / fw);
      p[1] = uint8_t(y * 255 / fh);
      p[2] = uint8_t((x + y) & 255);
      p[3] = 255;
    }
  Pose eye = poseFrom({0.99f, 0.05f, 0.12f, 0}, kTestHead + v3{0.032f, 0, 0});
  FeedCalib calib;
  std::vector<MaskQuad> masks;
  for (int i = 0; i < 6; ++i)
    masks.push_back({kTestHead + v3{-0.6f + 0.2f * i, 0.4f - 0.15f * i, -1.4f}, {1, 0, 0}, {0, -1, 0}, -0.06f,
                     0.5f, -0.06f, 0.3f});
  v.room.map.ema = 0.45f;
  auto integrate = [&] {
    v.room.map.setFeed(feed.data(), fw, fh, feedLevelsRead(feedLod(calib.su, fw, v.room.map.width)));
    v.room.map.integrate(eye, calib, masks);
  };
  // Today's whole-map pass: the maps marked unlike, so the integration draws all of the map.
  auto integrateWhole = [&] {
    v.room.map.mapsMatch = false;
    integrate();
  };
  // What the daemon runs per hidden shot: the footprint's integration and the fill around it (a
  // whole fill every kWholeFillEvery-th time, so the cycle's mean is printed too).
  std::vector<double> updateMs;
  auto hiddenUpdate = [&] {
    auto t0 = bench::Clock::now();
    integrate();
    v.room.map.fillAround(v.room.map.footprint);
    glFinish();
    updateMs.push_back(bench::msSince(t0));
  };
  // And per frame while the glass shows: the footprint's integration and a whole fill.
  auto shownUpdate = [&] {
    integrate();
    v.room.map.fill();
  };
  const auto mips = [&] {
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, v.room.map.filled.texture);
    glGenerateMipmap(GL_TEXTURE_2D);
  };
  const std::vector<Figures> f = bench::timeGpuInterleaved(
      reps, {integrate,
             [&] {
               integrateWhole();
               v.room.map.fill();
             },
             [&] { v.room.map.fill(); },
             [&] {
               glUseProgram(copy.id);
               glUniform1i(copy.loc("uSrc"), 0);
               drawPass(out, {v.room.map.maps[v.room.map.current].texture});
             },
             mips, integrateWhole, hiddenUpdate, shownUpdate});
  const Figures &integration = f[0], &integrationFill = f[1], &fill = f[2], &blit = f[3], &mipChain = f[4],
                &wholeIntegration = f[5], &hiddenFigures = f[6], &shownFigures = f[7];
  double updateMean = 0;
  for (double ms : updateMs) updateMean += ms / double(updateMs.size());
  // Push and pull levels, sectors, rows, the filled map, and one step per further mip level; the
  // same number of chained 1 x 1 passes between two waits, as in a fill.
  size_t passes = v.room.map.push.size() + 2 + v.room.map.pull.size() + 1 + (v.room.map.filled.levels - 1);
  Figures tinyPasses = timeGpu(reps, [&] {
    glUseProgram(copy.id);
    glUniform1i(copy.loc("uSrc"), 0);
    for (size_t i = 0; i < passes; ++i) drawPass(tiny[i % 2], {tiny[1 - i % 2].texture});
  });
  double perPass = tinyPasses.median / passes;
  std::printf("pyramid format %s, %d repetitions\n",
              v.room.map.pyramidFormat() == GL_RGBA16F ? "RGBA16F" : "RGBA8", reps);
  std::printf("Room::fill: median %.3f ms, min %.3f ms\n", fill.median, fill.min);
  std::printf("map-sized copy (%dx%d): median %.3f ms, min %.3f ms\n", v.room.map.width, v.room.map.height,
              blit.median, blit.min);
  std::printf("fill / copy: %.2f (median), %.2f (min); of which the filled map's mip chain %.3f ms\n",
              fill.median / blit.median, fill.min / blit.min, mipChain.median);
  std::printf("integration (%dx%d feed, %zu masks) over its footprint: median %.3f ms, min %.3f ms; / copy: %.2f\n",
              fw, fh, masks.size(), integration.median, integration.min, integration.median / blit.median);
  std::printf("integration over the whole map: median %.3f ms, min %.3f ms; / copy: %.2f\n",
              wholeIntegration.median, wholeIntegration.min, wholeIntegration.median / blit.median);
  std::printf("whole integration + whole fill: median %.3f ms, min %.3f ms; / copy: %.2f; / integration: %.2f\n",
              integrationFill.median, integrationFill.min, integrationFill.median / blit.median,
              integrationFill.median / integration.median);
  std::printf(
      "a fill is %zu passes; as many 1x1 passes take %.3f ms (%.3f ms each), so the fill's "
      "texel work is %.2f copies\n",
      passes, tinyPasses.median, perPass, std::max(0.0, fill.median - tinyPasses.median) / blit.median);
  std::printf("hidden shot's room update (footprint integration + fill around it): median %.3f ms, min %.3f ms; "
              "mean over its cycles with a whole fill every %d: %.3f ms (/ copy %.2f)\n",
              hiddenFigures.median, hiddenFigures.min, kWholeFillEvery, updateMean, updateMean / blit.median);
  std::printf("shown glass's room update (footprint integration + whole fill): median %.3f ms, min %.3f ms\n",
              shownFigures.median, shownFigures.min);
  std::printf("FIGURE room update (integration + fill), hidden shot / copy of the %dx%d map = %.2f (goal <= 5)\n",
              v.room.map.width, v.room.map.height, hiddenFigures.median / blit.median);
  std::printf("FIGURE room update (integration + fill), glass shown / copy of the %dx%d map = %.2f (goal <= 5)\n",
              v.room.map.width, v.room.map.height, shownFigures.median / blit.median);
  for (Target& t : tiny) t.release();
  v.room.map.release();
  v.gfx.teardown();
  return 0;
}
