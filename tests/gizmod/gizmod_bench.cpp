// What gizmod costs on this machine's GPU (llvmpipe here; never read as the headset's figures), at
// the default layout against vrsim:
//   - one whole frame (every visible tile of both eyes, the resolve, the video copies, glFinish and
//     the hand-off) against a plain full-size copy of the same target with glFinish;
//   - the nano model's frame against the video model's, and 4x multisampling against none;
//   - the CPU an idle daemon (spec closed) spends per second against a bare 50 ms sleep loop.
//   build/tests/gizmod/gizmod_bench [FRAMES [ASSET_DIR]]
// The assets are the generated ones of the build (else the tests' minimal set), or ASSET_DIR.
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../bench/bench_timing.h"
#include "atomic_file.h"
#include "gizmod.h"
#include "proc.h"
#include "test_assets.h"

namespace {

// CPU time of a process in seconds, to the nanosecond: the first field of its schedstat (the main
// thread's; both programs measured here are single-threaded).
double cpuSecondsOf(const std::string& pid) {
  FILE* f = std::fopen(("/proc/" + pid + "/schedstat").c_str(), "re");
  if (!f) return -1;
  unsigned long long ns = 0;
  int n = std::fscanf(f, "%llu", &ns);
  std::fclose(f);
  return n == 1 ? double(ns) / 1e9 : -1;
}

void sleepMs(int ms) {
  timespec ts = {ms / 1000, long(ms % 1000) * 1000000L};
  nanosleep(&ts, nullptr);
}

int ctl(const std::string& socket, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {std::string(TZO_BINARY_DIR) + "/sim/vrsim/vrsim", "ctl", "--socket",
                                   socket};
  argv.insert(argv.end(), args.begin(), args.end());
  int code = -1;
  runCommand(argv, code);
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  int frames = argc > 1 ? std::max(5, std::atoi(argv[1])) : 40;
  std::string dir = "/tmp/gizmod-bench-" + std::to_string(getpid());
  mkdir(dir.c_str(), 0755);
  std::string socket = dir + "/vrsim.sock";
  Proc vrsim;
  if (!vrsim.start({std::string(TZO_BINARY_DIR) + "/sim/vrsim/vrsim", "run", "--socket", socket}) ||
      vrsim.waitLine("vrsim ready", 5000) < 0) {
    std::fprintf(stderr, "vrsim did not start\n%s", vrsim.transcript().c_str());
    return 1;
  }
  setenv("VRSIM_SOCKET", socket.c_str(), 1);
  ctl(socket, {"dashboard", "on"});
  std::string assets = argc > 2 ? argv[2] : TZO_GIZMOD_ASSETS;
  struct stat st;
  if (assets.empty() || stat(assets.c_str(), &st) != 0) {
    assets = dir + "/assets";
    if (!writeTestAssets(assets)) return 1;
  }
  std::printf("assets: %s\n", assets.c_str());

  GizmodOptions opts;
  opts.model = assets;
  opts.spec = "";
  opts.out = dir + "/out.json";
  opts.key = "gizmod.bench";
  Gizmod g(opts);
  int code = 0;
  if (!g.startUp(code)) return code;
  g.spec.open = true;
  if (!g.relayoutIfScaled()) return 1;
  vr::TrackedDevicePose_t poses[vr::k_unMaxTrackedDeviceCount];
  g.vrSystem->GetDeviceToAbsoluteTrackingPose(vr::TrackingUniverseStanding, 0, poses,
                                              vr::k_unMaxTrackedDeviceCount);
  vr::TrackedDeviceIndex_t hand =
      g.vrSystem->GetTrackedDeviceIndexForControllerRole(vr::TrackedControllerRole_RightHand);
  if (hand >= vr::k_unMaxTrackedDeviceCount) return 1;
  const Pose head = fromVR(poses[0].mDeviceToAbsoluteTracking),
             controller = fromVR(poses[hand].mDeviceToAbsoluteTracking);

  // Whole frames of the model the spec names, after three to settle.
  auto frameFigures = [&](const char* model) {
    g.spec.model = model;
    std::vector<double> ms;
    for (int i = 0; i < frames + 3; i++) {
      auto t0 = bench::Clock::now();
      g.drawFrame(nowNs(), head, controller);
      if (i >= 3) ms.push_back(bench::msSince(t0));
      g.ringIdx = (g.ringIdx + 1) % 3;
    }
    return bench::figuresOf(ms);
  };
  const int w = g.layout.texW, h = g.layout.texH;
  const int samples = g.msaa.samples;
  bench::Figures video = frameFigures("video"), nano = frameFigures("nano");
  std::vector<double> copy;
  for (int i = 0; i < frames + 3; i++) {
    auto t0 = bench::Clock::now();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, g.ring[0].fb);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, g.ring[1].fb);
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glFinish();
    if (i >= 3) copy.push_back(bench::msSince(t0));
  }
  bench::Figures fc = bench::figuresOf(copy);
  // The same frames without multisampling.
  g.msaaLimit = 1;
  if (!g.allocTargets()) return 1;
  bench::Figures single = frameFigures("video");
  std::printf("gizmod frame at %dx%d (MSAA x%d, %s): %.2f ms median, %.2f ms min over %d frames\n", w, h,
              samples, g.gfx.renderer.c_str(), video.median, video.min, frames);
  std::printf("plain copy of the same target + glFinish: %.2f ms median, %.2f ms min (frame = %.1f copies)\n",
              fc.median, fc.min, video.median / fc.median);
  std::printf("nano model instead of the video model: %.2f ms median, %.2f ms min (%.2f x the video model)\n",
              nano.median, nano.min, nano.median / video.median);
  std::printf("video model at MSAA x%d: %.2f ms median, %.2f ms min (x%d costs %.2f x that)\n",
              g.msaa.samples, single.median, single.min, samples, video.median / single.median);
  g.shutDown();

  // The closed regime, as a process of its own.
  std::string spec = dir + "/gizmod.json";
  writeAtomic(spec, "{\"open\": false}");
  Proc idle;
  if (!idle.start({std::string(TZO_BINARY_DIR) + "/gizmod/gizmod", "--model", assets, "--spec", spec, "--out",
                   dir + "/idle-out.json", "--key", "gizmod.idle"},
                  {"VRSIM_SOCKET=" + socket}) ||
      idle.waitLine("layout ", 10000) < 0) {
    std::fprintf(stderr, "gizmod did not start\n%s", idle.transcript().c_str());
    return 1;
  }
  const int seconds = 3;
  sleepMs(500);
  double d0 = cpuSecondsOf(std::to_string(idle.pid)), v0 = cpuSecondsOf(std::to_string(vrsim.pid));
  sleepMs(seconds * 1000);
  double daemon = cpuSecondsOf(std::to_string(idle.pid)) - d0,
         runtime = cpuSecondsOf(std::to_string(vrsim.pid)) - v0;
  idle.signal(SIGTERM);
  idle.waitExit(3000);

  double s0 = cpuSecondsOf("self");
  for (int i = 0; i < seconds * 20; i++) sleepMs(50);
  double bare = cpuSecondsOf("self") - s0;
  std::printf(
      "idle gizmod (spec closed): %.2f ms CPU per second (vrsim meanwhile %.2f ms/s); bare 50 ms sleep "
      "loop: %.2f ms/s\n",
      daemon * 1000 / seconds, runtime * 1000 / seconds, bare * 1000 / seconds);
  return 0;
}
