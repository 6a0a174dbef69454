// What one wearer view costs: the main job's scene (the passthrough room, the Steam main window's
// stand-in, vitrd's glass texture behind it, gizmod's texture on the box's six faces and its video)
// rendered for one eye and read back, against a plain copy of a picture of the same size through
// the same target and read-back. Both with the textures already uploaded (a live page's frames
// between submissions) and with every texture uploaded anew (`vrsim ctl view`, or a new frame).
//   wearer_view_bench [WxH per eye, default 1440x1600] [frames, default 8]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "../bench/bench_timing.h"
#include "gamepad_picture.h"
#include "gfx.h"
#include "tracking.h"
#include "wearer_view.h"

using namespace tzo;

namespace {

std::vector<uint8_t> noise(uint32_t w, uint32_t h, uint8_t alpha) {
  std::vector<uint8_t> px(size_t(w) * h * 4);
  uint32_t s = 12345;
  for (size_t i = 0; i < px.size(); i++) {
    s = s * 1664525u + 1013904223u;
    px[i] = i % 4 == 3 ? alpha : uint8_t(s >> 24);
  }
  return px;
}

wearer::Overlay overlay(const char* key, const std::vector<uint8_t>& px, uint32_t w, uint32_t h, v3 at,
                        float width, uint64_t identity) {
  wearer::Overlay o;
  o.key = key;
  o.width = width;
  o.transform = poseFrom(quat{}, at);
  o.pixels = {px.data(), w, h, w * 4, false, false, identity};
  return o;
}

// The plain copy: a picture of the same size blitted into an RGBA8 target and read back.
double plainCopyMs(int w, int h, int frames) {
  std::vector<uint8_t> px = noise(uint32_t(w), uint32_t(h), 255), out(px.size());
  GLuint tex, fb[2];
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  GLuint rb;
  glGenRenderbuffers(1, &rb);
  glBindRenderbuffer(GL_RENDERBUFFER, rb);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
  glGenFramebuffers(2, fb);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fb[0]);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fb[1]);
  glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
  std::vector<double> ms;
  for (int i = 0; i < frames; i++) {
    auto t0 = bench::Clock::now();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fb[0]);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fb[1]);
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fb[1]);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    ms.push_back(bench::msSince(t0));
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(2, fb);
  glDeleteRenderbuffers(1, &rb);
  glDeleteTextures(1, &tex);
  return bench::figuresOf(ms).median;
}

}  // namespace

int main(int argc, char** argv) {
  int w = 1440, h = 1600, frames = 8;
  if (argc > 1 && std::sscanf(argv[1], "%dx%d", &w, &h) != 2) {
    std::fprintf(stderr, "usage: wearer_view_bench [WxH] [frames]\n");
    return 2;
  }
  if (argc > 2) frames = std::max(1, std::atoi(argv[2]));
  Gfx gfx;
  wearer::Renderer r;
  if (!gfx.init() || !wearer::initRenderer(r)) return 1;
  std::printf("%s\n", gfxSummary(gfx).c_str());

  std::vector<uint8_t> steam = wearer::gamepadPicture("valve.steam.gamepadui.main", 1920, 1080);
  std::vector<uint8_t> glass = noise(1440, 1632, 200), pod = noise(2496, 952, 128);
  wearer::Scene s;
  s.head = poseFrom(quat{}, {0, 1.6f, 0});
  s.eyes[0].toHead.t = {-0.032f, 0, 0};
  s.eyes[1].toHead.t = {0.032f, 0, 0};
  s.eyes[0].fov = {-1.25f, 1.0f, 1.1f, -1.2f};
  s.eyes[1].fov = {-1.0f, 1.25f, 1.1f, -1.2f};
  auto scene = [&](bool cached) {
    wearer::Scene v = s;
    uint64_t id = cached ? 1 : 0;
    v.overlays.push_back(overlay("glass", glass, 1440, 1632, {0, 1.6f, -1.43f}, 0.98f, id));
    v.overlays.back().bounds[3] = 0.4963f;
    v.overlays.back().flags = vr::VROverlayFlags_IsPremultiplied;
    v.overlays.push_back(overlay("steam", steam, 1920, 1080, {0, 1.6f, -1.43f}, 0.98f, id));
    v.overlays.back().sortOrder = 1;
    const char* faces[7] = {"front", "back", "right", "left", "top", "bottom", "video"};
    for (int f = 0; f < 7; f++) {
      v.overlays.push_back(overlay(faces[f], pod, 2496, 952, {0.2f, 1.3f - 0.01f * f, -0.35f}, 0.1f, id));
      v.overlays.back().bounds[2] = 0.32f;
      v.overlays.back().flags = vr::VROverlayFlags_IsPremultiplied | vr::VROverlayFlags_SideBySide_Parallel;
      v.overlays.back().sortOrder = 2;
    }
    return v;
  };
  std::vector<uint8_t> rgba;
  wearer::Report report;
  for (bool cached : {true, false}) {
    wearer::Scene v = scene(cached);
    wearer::renderView(r, v, wearer::Which::Left, w, h, rgba, report);  // warm-up: programs, target, uploads
    std::vector<double> ms;
    for (int i = 0; i < frames; i++) {
      auto t0 = bench::Clock::now();
      if (!wearer::renderView(r, v, wearer::Which::Left, w, h, rgba, report)) return 1;
      ms.push_back(bench::msSince(t0));
    }
    bench::Figures f = bench::figuresOf(ms);
    std::printf("one eye %dx%d, %d overlays, textures %s: median %.1f ms, min %.1f ms\n", w, h, report.drawn,
                cached ? "already uploaded" : "uploaded every frame", f.median, f.min);
  }
  double copy = plainCopyMs(w, h, frames);
  std::printf("plain copy of a %dx%d picture and its read-back: median %.1f ms\n", w, h, copy);
  wearer::releaseRenderer(r);
  gfx.teardown();
  return 0;
}
