// What one wearer view costs: the main job's scene (the passthrough room, the Steam main window's
// stand-in, vitrd's glass texture behind it, gizmod's texture on the box's six faces and its video)
// rendered for one eye and read back, against a plain copy of a picture of the same size through
// a target and its read-back, the three timed in turn within each round. The view both with the
// textures already uploaded (a live page's frames between submissions) and with every texture
// uploaded anew (`vrsim ctl view`, or a frame after every daemon submitted).
//   wearer_view_bench [WxH per eye, default 1440x1600] [frames per round, default 8] [rounds, default 3]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "../bench/bench_timing.h"
#include "../bench/gpu_timing.h"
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
struct PlainCopy {
  int w = 0, h = 0;
  std::vector<uint8_t> px, out;
  GLuint tex = 0, rb = 0, fb[2] = {0, 0};
};

void makePlainCopy(PlainCopy& c, int w, int h) {
  c.w = w;
  c.h = h;
  c.px = noise(uint32_t(w), uint32_t(h), 255);
  c.out.resize(c.px.size());
  glGenTextures(1, &c.tex);
  glBindTexture(GL_TEXTURE_2D, c.tex);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, c.px.data());
  glGenRenderbuffers(1, &c.rb);
  glBindRenderbuffer(GL_RENDERBUFFER, c.rb);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
  glGenFramebuffers(2, c.fb);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, c.fb[0]);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, c.tex, 0);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, c.fb[1]);
  glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, c.rb);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void runPlainCopy(PlainCopy& c) {
  glBindFramebuffer(GL_READ_FRAMEBUFFER, c.fb[0]);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, c.fb[1]);
  glBlitFramebuffer(0, 0, c.w, c.h, 0, 0, c.w, c.h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, c.fb[1]);
  glReadPixels(0, 0, c.w, c.h, GL_RGBA, GL_UNSIGNED_BYTE, c.out.data());
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void releasePlainCopy(PlainCopy& c) {
  glDeleteFramebuffers(2, c.fb);
  glDeleteRenderbuffers(1, &c.rb);
  glDeleteTextures(1, &c.tex);
}

// Min, median and max of the rounds' ratios.
struct Spread {
  double min, median, max;
};
Spread spreadOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return {v.front(), v[v.size() / 2], v.back()};
}

}  // namespace

int main(int argc, char** argv) {
  int w = 1440, h = 1600, frames = 8, rounds = 3;
  if (argc > 1 && std::sscanf(argv[1], "%dx%d", &w, &h) != 2) {
    std::fprintf(stderr, "usage: wearer_view_bench [WxH] [frames per round] [rounds]\n");
    return 2;
  }
  if (argc > 2) frames = std::max(1, std::atoi(argv[2]));
  if (argc > 3) rounds = std::max(1, std::atoi(argv[3]));
  // A renderer per case: what one keeps (its textures, its passthrough) the others' scenes do not
  // drop or replace.
  Gfx gfx;
  wearer::Renderer kept, anew, moving;
  if (!gfx.init() || !wearer::initRenderer(kept) || !wearer::initRenderer(anew) ||
      !wearer::initRenderer(moving))
    return 1;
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
  const wearer::Scene cached = scene(true), uploaded = scene(false);
  // The head turning by a small step every frame: the passthrough is drawn anew each time.
  wearer::Scene turning = cached;
  int step = 0;
  PlainCopy copy;
  makePlainCopy(copy, w, h);
  std::vector<uint8_t> rgba;
  wearer::Report report;
  bool ok = true;
  int drawn = 0;
  auto view = [&](wearer::Renderer& r, const wearer::Scene& v) {
    ok = wearer::renderView(r, v, wearer::Which::Left, w, h, rgba, report) && ok;
    drawn = report.drawn;
  };
  // Rounds of the four in turn, so that a change in the machine's load falls on all of them alike.
  std::vector<double> ratios[3];
  std::vector<bench::Figures> last;
  for (int round = 0; round < rounds; round++) {
    last = bench::timeGpuInterleaved(
        frames, {[&] { view(kept, cached); }, [&] { view(anew, uploaded); },
                 [&] {
                   turning.head = poseFrom(vrsim::quatFromYpr({0.01f * (++step % 7), 0, 0}), {0, 1.6f, 0});
                   view(moving, turning);
                 },
                 [&] { runPlainCopy(copy); }});
    for (int k = 0; k < 3; k++) ratios[k].push_back(last[k].median / last[3].median);
  }
  if (!ok) return 1;
  const Spread c = spreadOf(ratios[0]), u = spreadOf(ratios[1]), m = spreadOf(ratios[2]);
  const char* cases[3] = {"textures already uploaded, head still", "every texture uploaded anew",
                          "textures uploaded, head turning"};
  for (int k = 0; k < 3; k++)
    std::printf("one eye %dx%d, %d overlays, %s: median %.1f ms, min %.1f ms\n", w, h, drawn, cases[k],
                last[k].median, last[k].min);
  std::printf("plain copy of a %dx%d picture and its read-back: median %.1f ms, min %.1f ms\n", w, h,
              last[3].median, last[3].min);
  std::printf(
      "view / copy over %d rounds of %d (min / median / max): still %.1f / %.1f / %.1f, anew %.1f / %.1f / "
      "%.1f, turning %.1f / %.1f / %.1f\n",
      rounds, frames, c.min, c.median, c.max, u.min, u.median, u.max, m.min, m.median, m.max);
  std::printf(
      "FIGURE wearer view one eye %dx%d, %d overlays, textures kept / copy with read-back = %.2f (goal <= "
      "15)\n",
      w, h, drawn, c.median);
  std::printf(
      "FIGURE wearer view one eye %dx%d, %d overlays, textures new / copy with read-back = %.2f (goal <= "
      "15)\n",
      w, h, drawn, u.median);
  std::printf(
      "FIGURE wearer view one eye %dx%d, %d overlays, head turning / copy with read-back = %.2f (goal <= "
      "15)\n",
      w, h, drawn, m.median);
  releasePlainCopy(copy);
  for (wearer::Renderer* r : {&kept, &anew, &moving}) wearer::releaseRenderer(*r);
  gfx.teardown();
  return 0;
}
