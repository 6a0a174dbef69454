// One frame: choose the surfaces to draw, make sure each has its overlay and ring, draw every view
// into the ring's next target, wait for the GPU and submit every texture.
#include <GLES3/gl3.h>

#include <vector>

#include "process/loop_steps.h"
#include "state/vitrd.h"
#include "steps/glass_draw.h"
#include "steps/overlay_life.h"
#include "steps/render_eye.h"
#include "steps/steam_geometry.h"

namespace tzo::vitrd {

namespace {

// The ring: render into the target at writeIdx, then advance (the compositor reads a target the
// daemon will not touch for two more frames).
void drawSurface(const RenderParts& parts, Surface& s, const Pose& head, const v3 (&eyeOffsets)[2], uint64_t now) {
  const DmaTarget& target = s.targets[size_t(s.writeIdx)];
  // A target not yet cleared is new: it holds no frame to build on or to copy from.
  forgetNewTargets(s.damage, s.cleared);
  beginRingTarget(target, s.cleared[size_t(s.writeIdx)]);
  for (int view = 0; view < s.eyes; view++) {
    Pose eye = head;
    if (s.eyes == 2) eye.t = eye.t + head.apply(eyeOffsets[view]) - head.t;
    // The first eye plans the redraw of the whole target (a surface of two eyes redraws it all).
    renderEye(parts, s, target, eye, now, view, view == 0 ? &s.damage : nullptr, s.writeIdx);
  }
  glDisable(GL_SCISSOR_TEST);
  advanceRing(s.writeIdx, s.submitIdx);
  s.redrawSurface = false;
  s.hasFrame = true;
}

}  // namespace

std::vector<Surface*> frameSurfaces(std::vector<std::unique_ptr<Surface>>& surfaces, const SurfaceLink& link,
                                    PlacementLink& placement, const Pose& head, uint64_t now, bool drawAll,
                                    bool fetchGeometry) {
  std::vector<Surface*> list;
  for (auto& sp : surfaces) {
    Surface& s = *sp;
    if (!(s.spec.visible || s.spec.armed || drawAll || s.redrawSurface)) continue;
    if (!ensureOverlay(link.overlays, link.life, s, now) || !ensureBuffers(link, surfaces, s) ||
        !s.targets[size_t(s.writeIdx)].bo)
      continue;
    refreshGeometry(s, placement, head, now, fetchGeometry);
    list.push_back(&s);
  }
  return list;
}

bool drawFrame(Vitrd& v, uint64_t now, bool active, bool dumpNow, bool forced) {
  const SurfaceLink link = v.surfaceLink();
  PlacementLink placement = placementLink(v.runtime.vrOverlay, v.backdrop, v.headValid, v.metresPerSteamPx);
  const std::vector<Surface*> list = frameSurfaces(v.surfaces, link, placement, v.headPose, now,
                                                   forced || !active || dumpNow,
                                                   forced || v.dashboard.visible || dumpNow);
  keepPlacement(v.metresPerSteamPx, placement);
  if (list.empty()) return false;
  // A repainted room reaches every pixel of every surface, the ones not drawn now included.
  if (v.room.changed)
    for (auto& sp : v.surfaces) forgetRing(sp->damage);

  refreshEyeOffsets(v.runtime.vrSystem, v.eyeOffsets, v.eyeOffsetsNs, now);
  uint64_t cpuStart = monoNowNs();
  v.renderTimer.start();
  bindGlassFrame(v.programs, v.room.map, v.vao, v.holeTex, v.opt.debugView);
  const RenderParts parts = renderParts(v);
  for (Surface* s : list) drawSurface(parts, *s, v.headPose, v.eyeOffsets, now);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  v.renderTimer.stop();
  glFinish();
  float cpu = float(double(monoNowNs() - cpuStart) / 1e6);
  v.frameClock.cpuMs = 0.9f * v.frameClock.cpuMs + 0.1f * cpu;
  v.renderTimer.collect();
  // This frame has drawn the changes marked so far. A loss found while submitting marks one for the
  // next frame, which rebuilds the overlay: cleared after the submissions, a still scene would
  // draw no frame to rebuild it.
  v.pending.redraw = false;
  for (Surface* s : list) submitSurface(link, v.pending, v.lastSubmitNs, *s);

  v.frameClock.framesTotal++;
  v.frameClock.framesWindow++;
  v.lastDrawnPose = v.headPose;
  v.room.changed = false;
  v.frameClock.lastDrawNs = now;
  return true;
}

}  // namespace tzo::vitrd
