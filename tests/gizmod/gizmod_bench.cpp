// What gizmod costs on this machine's GPU (llvmpipe here; never read as the headset's figures), at
// the default layout against vrsim:
//   - one whole frame (every visible tile of both eyes, the resolve, the video copies, glFinish and
//     the hand-off) against a plain full-size copy of the same target with glFinish;
//   - the nano model's frame against the video model's, and 4x multisampling against none;
//   - the CPU an idle daemon (spec closed, and spec open with the dashboard hidden) spends per second
//     against a bare 50 ms sleep loop measured over the same seconds.
// Frames and their references run in interleaved rounds.
//   build/tests/gizmod/gizmod_bench [FRAMES [ASSET_DIR]]
// The assets are the generated ones of the build (else the tests' minimal set), or ASSET_DIR.
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../bench/bench_timing.h"
#include "atomic_file.h"
#include "frame.h"
#include "gizmod.h"
#include "placement.h"
#include "pod_shaders.h"
#include "vrsim_harness.h"
#include "test_assets.h"

using namespace tzo::gizmod;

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

int ctl(const std::string& socket, const std::vector<std::string>& args) { return vrsimCtl(socket, args).exitCode; }

}  // namespace

int main(int argc, char** argv) {
  int frames = argc > 1 ? std::max(5, std::atoi(argv[1])) : 40;
  std::string dir = "/tmp/gizmod-bench-" + std::to_string(getpid());
  mkdir(dir.c_str(), 0755);
  std::string socket = dir + "/vrsim.sock";
  Proc vrsim;
  if (!startVrsimProcess(vrsim, socket)) return 1;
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
  if (Verdict v = g.startUp(); v.stop) return exitStatus(v.code);
  g.spec.open = true;
  if (g.relayoutIfScaled().stop) return 1;
  vr::TrackedDevicePose_t poses[vr::k_unMaxTrackedDeviceCount];
  g.vrSystem->GetDeviceToAbsoluteTrackingPose(vr::TrackingUniverseStanding, 0, poses,
                                              vr::k_unMaxTrackedDeviceCount);
  vr::TrackedDeviceIndex_t hand =
      g.vrSystem->GetTrackedDeviceIndexForControllerRole(vr::TrackedControllerRole_RightHand);
  if (hand >= vr::k_unMaxTrackedDeviceCount) return 1;
  const Pose head = fromVR(poses[0].mDeviceToAbsoluteTracking),
             controller = fromVR(poses[hand].mDeviceToAbsoluteTracking);

  // Whole frames of the model the spec names.
  auto frame = [&](const char* model) {
    g.spec.model = model;
    g.drawFrame(nowNs(), head, controller);
    g.ringIdx = (g.ringIdx + 1) % 3;
  };
  const int w = g.layout.texW, h = g.layout.texH;
  const int samples = g.msaa.samples;
  // The references: a framebuffer blit of the target, and a textured copy (one full-viewport pass
  // reading a texture of the target's size texel for texel).
  Program copyProg;
  if (!linkProgram(copyProg,
                   std::string(kShaderHeader) +
                       "void main() { vec2 p = vec2(float((gl_VertexID * 2) & 2), float(gl_VertexID & 2));\n"
                       "  gl_Position = vec4(2.0 * p - 1.0, 0.0, 1.0); }\n",
                   std::string(kShaderHeader) +
                       "uniform sampler2D uSrc;\nout vec4 fragColor;\n"
                       "void main() { fragColor = texelFetch(uSrc, ivec2(gl_FragCoord.xy), 0); }\n",
                   "copy"))
    return 1;
  GLuint source = 0, vao = 0;
  glGenTextures(1, &source);
  glBindTexture(GL_TEXTURE_2D, source);
  glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, w, h);
  glGenVertexArrays(1, &vao);
  const auto texturedCopy = [&] {
    glUseProgram(copyProg.id);
    glBindVertexArray(vao);
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, g.ring[1].fb);
    glViewport(0, 0, w, h);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, source);
    glUniform1i(copyProg.loc("uSrc"), 0);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glFinish();
  };
  const auto blit = [&] {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, g.ring[0].fb);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, g.ring[1].fb);
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glFinish();
  };
  // Interleaved rounds after three to settle.
  // The video model with every part on the whole program, as before each material had its own.
  const auto wholeProgram = [&] {
    Program own[kPodMaterials];
    for (int m = 0; m < kPodMaterials; m++) own[m] = g.podMaterial[m], g.podMaterial[m] = g.pod;
    frame("video");
    for (int m = 0; m < kPodMaterials; m++) g.podMaterial[m] = own[m];
  };
  // The frame's drawing and resolve alone, two ways: the whole multisampled target cleared and
  // resolved, as before each drawn tile was cleared and resolved alone, and the daemon's way.
  FrameView view;
  view.body = bodyPose(g.spec, controller);
  const Pose bodyInverse = inverse(view.body);
  for (int e = 0; e < 2; e++)
    view.eyes[e] = eyeInBody(head, fromVR(g.vrSystem->GetEyeToHeadTransform(e == 0 ? vr::Eye_Left : vr::Eye_Right)),
                             bodyInverse);
  const PodPrograms pods = {&g.pod, g.podMaterial};
  const auto wholeResolve = [&] {
    g.spec.model = "video";
    glBindFramebuffer(GL_FRAMEBUFFER, g.msaa.fb);
    renderFrame(pods, g.model, g.spec, g.layout, g.wheel, "", view);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, g.msaa.fb);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, g.ring[0].fb);
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glFinish();
  };
  DrawnRects drawn;
  const auto tileResolve = [&] {
    g.spec.model = "video";
    glBindFramebuffer(GL_FRAMEBUFFER, g.msaa.fb);
    drawn = drawTiles(pods, g.model, g.spec, g.layout, g.wheel, "", view);
    resolveDrawn(drawn, g.msaa.fb, g.ring[0].fb, w, h);
    glFinish();
  };
  std::vector<std::function<void()>> runs = {[&] { frame("video"); }, [&] { frame("nano"); }, blit, texturedCopy,
                                             wholeProgram, wholeResolve, tileResolve};
  std::vector<std::vector<double>> ms(runs.size());
  for (int i = 0; i < frames + 3; i++)
    for (size_t k = 0; k < runs.size(); k++) {
      auto t0 = bench::Clock::now();
      runs[k]();
      if (i >= 3) ms[k].push_back(bench::msSince(t0));
    }
  const bench::Figures video = bench::figuresOf(ms[0]), nano = bench::figuresOf(ms[1]),
                       fc = bench::figuresOf(ms[2]), tc = bench::figuresOf(ms[3]), whole = bench::figuresOf(ms[4]),
                       wholeRes = bench::figuresOf(ms[5]), tileRes = bench::figuresOf(ms[6]);
  glDeleteTextures(1, &source);
  glDeleteVertexArrays(1, &vao);
  glDeleteProgram(copyProg.id);
  // The same frames without multisampling.
  g.msaaLimit = 1;
  if (!g.allocTargets()) return 1;
  std::vector<double> singleMs;
  for (int i = 0; i < frames + 3; i++) {
    auto t0 = bench::Clock::now();
    frame("video");
    if (i >= 3) singleMs.push_back(bench::msSince(t0));
  }
  const bench::Figures single = bench::figuresOf(singleMs);
  // What the per-material programs add to start-up: linking them again, and drawing a frame with
  // fresh ones (the driver compiles a program's code at its first draw).
  auto t0 = bench::Clock::now();
  Program fresh[kPodMaterials];
  for (int m = 0; m < kPodMaterials; m++)
    if (!linkProgram(fresh[m], std::string(kPodShaders[0].text), podFragmentFor(Material(m)), "pod")) return 1;
  const double linkMs = bench::msSince(t0);
  Program own[kPodMaterials];
  for (int m = 0; m < kPodMaterials; m++) own[m] = g.podMaterial[m], g.podMaterial[m] = fresh[m];
  t0 = bench::Clock::now();
  frame("video");
  frame("nano");
  const double firstMs = bench::msSince(t0);
  for (int m = 0; m < kPodMaterials; m++) g.podMaterial[m] = own[m], glDeleteProgram(fresh[m].id);
  std::printf("start-up: linking the %d per-material programs %.0f ms; the first video and nano frames on them %.0f ms\n",
              kPodMaterials, linkMs, firstMs);
  std::printf("gizmod frame at %dx%d (MSAA x%d, %s): %.2f ms median, %.2f ms min over %d frames\n", w, h,
              samples, g.gfx.renderer.c_str(), video.median, video.min, frames);
  std::printf("framebuffer blit of the same target + glFinish: %.2f ms median, %.2f ms min (frame = %.1f blits)\n",
              fc.median, fc.min, video.median / fc.median);
  std::printf("textured copy of the same size + glFinish: %.2f ms median, %.2f ms min\n", tc.median, tc.min);
  std::printf("the video model with every part on the whole pod program: %.2f ms median, %.2f ms min\n",
              whole.median, whole.min);
  long drawnArea = 0;
  for (int i = 0; i < drawn.count; i++) drawnArea += long(drawn.rects[i].w) * drawn.rects[i].h;
  std::printf("drawing and resolve alone, the whole target cleared and resolved: %.2f ms median, %.2f ms min\n",
              wholeRes.median, wholeRes.min);
  std::printf("drawing and resolve alone, each of the %d drawn tiles (%.0f %% of the texture) alone: %.2f ms median, "
              "%.2f ms min (%.2f x the whole)\n",
              drawn.count, 100.0 * double(drawnArea) / (double(w) * h), tileRes.median, tileRes.min,
              tileRes.median / wholeRes.median);
  std::printf("FIGURE gizmod frame %dx%d / textured copy = %.2f (goal <= 10)\n", w, h, video.median / tc.median);
  std::printf("nano model instead of the video model: %.2f ms median, %.2f ms min (%.2f x the video model)\n",
              nano.median, nano.min, nano.median / video.median);
  std::printf("video model at MSAA x%d: %.2f ms median, %.2f ms min (x%d costs %.2f x that)\n",
              g.msaa.samples, single.median, single.min, samples, video.median / single.median);
  g.shutDown();

  // The idle regimes, each as a process of its own: the spec closed, and the spec open with the
  // dashboard hidden; each measured beside a bare 50 ms sleep loop in a child of its own, over the
  // same seconds, in alternating rounds.
  std::string spec = dir + "/gizmod.json";
  const int seconds = 3, rounds = 3;
  struct Regime {
    const char* what;
    const char* spec;
    bool dashboard;
    std::vector<double> daemon, bare;
  } regimes[] = {{"spec closed", "{\"open\": false}", true, {}, {}},
                 {"spec open, dashboard hidden", "{\"open\": true}", false, {}, {}}};
  for (int r = 0; r < rounds; r++)
    for (Regime& m : regimes) {
      writeAtomic(spec, m.spec);
      ctl(socket, {"dashboard", m.dashboard ? "on" : "off"});
      Proc idle;
      if (!idle.start({std::string(TZO_BINARY_DIR) + "/gizmod/gizmod", "--model", assets, "--spec", spec,
                       "--out", dir + "/idle-out.json", "--key", "gizmod.idle"},
                      {"VRSIM_SOCKET=" + socket}) ||
          idle.waitEvent("gizmod", "layout", {}, 10000) < 0) {
        std::fprintf(stderr, "gizmod did not start\n%s", idle.transcript().c_str());
        return 1;
      }
      const pid_t loop = fork();
      if (loop == 0) {
        for (;;) sleepMs(50);
      }
      sleepMs(1500);
      const std::string lp = std::to_string(loop);
      double d0 = cpuSecondsOf(std::to_string(idle.pid)), b0 = cpuSecondsOf(lp);
      sleepMs(seconds * 1000);
      m.daemon.push_back((cpuSecondsOf(std::to_string(idle.pid)) - d0) * 1000 / seconds);
      m.bare.push_back((cpuSecondsOf(lp) - b0) * 1000 / seconds);
      kill(loop, SIGKILL);
      waitpid(loop, nullptr, 0);
      idle.signal(SIGTERM);
      idle.waitExit(3000);
    }
  for (Regime& m : regimes) {
    const bench::Figures d = bench::figuresOf(m.daemon), b = bench::figuresOf(m.bare);
    std::vector<double> ratios;
    for (size_t r = 0; r < m.daemon.size(); r++) ratios.push_back(m.daemon[r] / m.bare[r]);
    std::sort(ratios.begin(), ratios.end());
    std::printf("idle gizmod (%s) / bare loop, round by round: min %.2f, median %.2f, max %.2f\n", m.what,
                ratios.front(), ratios[ratios.size() / 2], ratios.back());
    std::printf("idle gizmod (%s): %.2f ms CPU per second; bare 50 ms sleep loop: %.2f ms/s (medians of %d)\n",
                m.what, d.median, b.median, rounds);
    std::printf("FIGURE idle gizmod (%s) / bare 50 ms sleep loop = %.2f (goal <= 1.2)\n", m.what,
                d.median / b.median);
  }
  return 0;
}
