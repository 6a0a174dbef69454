// Prints what a dump costs on this GPU, for the demo's main window at the default scale (a 1920 x
// 1080 Steam surface: a 1440 x 1632 texture) over the test room: the texture's read-back, its
// straight-alpha conversion and PNG file, the view (1670 x 1040) drawn and written, and the room
// map's two files. Medians and minima over the repetitions (argument, default 5).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "../bench/bench_timing.h"
#include "dump/dump_image.h"
#include "dump/dump_room.h"
#include "dump/dump_surfaces.h"
#include "dump/png_file.h"
#include "dump/readback.h"
#include "state/vitrd.h"
#include "steps/test_room.h"

using namespace tzo::vitrd;

namespace {

// Runs `f` `reps` times with standard output silenced (the dumps print a line per file).
template <typename F>
bench::Figures timeQuietly(int reps, F&& f) {
  std::fflush(stdout);
  int saved = dup(1);
  int null = open("/dev/null", O_WRONLY);
  dup2(null, 1);
  std::vector<double> ms;
  for (int i = 0; i < reps; i++) {
    auto t0 = bench::Clock::now();
    f();
    ms.push_back(bench::msSince(t0));
  }
  std::fflush(stdout);
  dup2(saved, 1);
  close(null);
  close(saved);
  return bench::figuresOf(std::move(ms));
}

void print(const char* what, bench::Figures f) {
  std::printf("  %-44s %8.1f ms (min %.1f)\n", what, f.median, f.min);
}

}  // namespace

int main(int argc, char** argv) {
  int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  Vitrd v;
  if (!v.gfx.init()) return 1;
  std::printf("%s", gfxSummary(v.gfx).c_str());
  glGenVertexArrays(1, &v.vao);
  glBindVertexArray(v.vao);
  if (!v.buildPrograms()) return 1;
  if (!v.room.map.init(v.gfx, v.programs.progRoomUpdate, v.programs.progPush, v.programs.progPull,
                       v.programs.progRow, v.programs.progHfill, v.vao, v.opt.roomDepth))
    return 1;
  v.room.map.centre = kTestHead;
  v.room.map.centreSet = true;
  v.room.map.drawTestRoom(v.programs.progTestroom, 0, false, {});
  v.opt.testBackdrop = TestBackdrop::Room;
  v.backdrop = chooseBackdrop(v.opt);
  v.headPose.t = kTestHead;

  auto s = std::make_unique<Surface>();
  s->spec.name = "main";
  s->spec.texW = 1920, s->spec.texH = 1080;
  s->texWidth = 1440, s->texHeight = 1632, s->backdropW = 1440, s->backdropH = 810, s->surfaceScale = 0.75f;
  if (!s->targets[0].create(v.gfx, 1440, 1632)) return 1;
  // Translucent glass over the backdrop, so every pixel goes through the alpha division.
  glBindFramebuffer(GL_FRAMEBUFFER, s->targets[0].fb);
  glClearColor(0.3f, 0.3f, 0.35f, 0.6f);
  glClear(GL_COLOR_BUFFER_BIT);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  s->submitIdx = 0;
  s->geometry.valid = true;
  s->geometry.O = {-960 * kSteamPixelM, 1.1f + 540 * kSteamPixelM, -1.43f};
  s->geometry.U = {kSteamPixelM, 0, 0};
  s->geometry.V = {0, -kSteamPixelM, 0};
  s->geometry.N = {0, 0, 1};
  v.surfaces.push_back(std::move(s));
  const Surface& main = *v.surfaces[0];

  std::string dir =
      std::filesystem::temp_directory_path().string() + "/dump-bench-" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  std::vector<uint8_t> px;
  std::string error;
  std::printf("dump of a 1440 x 1632 texture, its 1670 x 1040 view and the 1024 x 512 room map (%d runs):\n",
              reps);
  print("texture read-back", timeQuietly(reps, [&] { readRgba(main.targets[0].fb, 1440, 1632, px, error); }));
  print("straight alpha", timeQuietly(reps, [&] {
          std::vector<uint8_t> copy = px;
          unpremultiply(copy);
        }));
  print("texture PNG file",
        timeQuietly(reps, [&] { writePng(dir + "/t.png", 1440, 1632, 4, px.data(), 1440 * 4, error); }));
  print("dumpSurfaces, texture only", timeQuietly(reps, [&] { dumpSurfaces(surfaceDumps(v), dir); }));
  v.opt.dumpView = true;
  print("dumpSurfaces with the view", timeQuietly(reps, [&] { dumpSurfaces(surfaceDumps(v), dir); }));
  print("dumpRoom (filled map and known mask)",
        timeQuietly(reps, [&] { dumpRoom(v.room.map, dir + "/room.png"); }));
  std::filesystem::remove_all(dir);
  releaseTarget(v.gfx, v.surfaces[0]->targets[0], nullptr);
  return 0;
}
