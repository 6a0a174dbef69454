/*
 * Draws the device model once per eye and visible tile into a shared texture, and records the
 * rectangles it touched so that only those need copying afterwards. Values fixed for the frame are
 * set on all programs first, the eye and matrices per tile, and the motion, material and colour
 * per part. A frame uses either one program for everything or one per material, chosen part by
 * part. A separate path draws the device with a single program and the caller's own matrices.
 */
#include "frame.h"

#include <cmath>

#include "debug.h"

namespace tzo::gizmod {

namespace {

constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

void drawMesh(const Mesh& m) {
  glBindVertexArray(m.vao);
  glDrawArrays(GL_TRIANGLES, 0, m.count);
}

// The uniforms that stay for the whole frame.
void frameUniforms(Program& pod, const Geo& geo, float scale, const Finish& fin, const Wheel& wheel,
                   const Pose& body) {
  pod.set("uScale", scale);
  pod.set("uRough", fin.roughness);
  pod.set("uWheel", geo.wheelY, geo.markerRadius, geo.markerGlow);
  pod.set("uLcd", geo.lcdY, geo.lcdW / 2, geo.lcdH / 2);
  pod.set("uWin", geo.winW / 2, geo.winH / 2, geo.winRadius);
  pod.set("uTex", 0);
  // GL takes the rotation column by column.
  const float* m = body.m;
  // The pose's matrix is stored by rows, so its first column is m[0], m[3], m[6]; GL_FALSE tells
  // GL that the array is already in column order.
  float toWorld[9] = {m[0], m[3], m[6], m[1], m[4], m[7], m[2], m[5], m[8]};
  glUniformMatrix3fv(pod.loc("uToWorld"), 1, GL_FALSE, toWorld);
  glUniform4f(pod.loc("uMarker"), wheel.angle, wheel.marker, 0, 0);
}

// The white 8 x 8 squares of the "dot" debug text, one at the centre of each eye's front image.
void drawDots(const Tile& front, DrawnRects& drawn) {
  // The scissor confines glClear, so a clear paints each square without a program or mesh.
  glEnable(GL_SCISSOR_TEST);
  glClearColor(1, 1, 1, 1);
  for (int e = 0; e < 2; e++) {
    // The second eye's image lies one padded tile width to the right. With x 2, w 100 and a
    // padding of 2, the squares start at x 48 and 152.
    const FrameRect r = {front.x + (front.w + 2 * kTilePad) * e + front.w / 2 - 4, front.y + front.h / 2 - 4, 8, 8};
    glScissor(r.x, r.y, r.w, r.h);
    glClear(GL_COLOR_BUFFER_BIT);
    drawn.rects[drawn.count++] = r;
  }
  glClearColor(0, 0, 0, 0);
}

// The programs of a frame, the whole one first; each part is drawn by its material's own.
struct Pods {
  // These point at the caller's programs, which must outlive this struct.
  Program* list[kPodMaterials + 1];
  int count;
  Program* byMaterial;
  Program& forMaterial(Material mat) const {
    const int m = int(mat);
    // Without per-material programs, or for a material outside their range, the whole program
    // draws the part.
    return byMaterial && m >= 0 && m < kPodMaterials ? byMaterial[m] : *list[0];
  }
};

Pods podsOf(PodPrograms p) {
  Pods pods{{p.whole}, 1, p.byMaterial};
  if (p.byMaterial)
    for (int m = 0; m < kPodMaterials; m++) pods.list[pods.count++] = &p.byMaterial[m];
  return pods;
}

// The shown model's parts in their finish, each with its own motion, then its screen window.
void drawParts(const Pods& pods, const Model& model, const Spec& spec, const Wheel& wheel) {
  const bool nano = spec.model == "nano";
  const char* modelName = nano ? "nano" : "video";
  const Geo& geo = geoFor(spec.model);
  const Finish& fin = finishFor(spec.finish);
  const std::string variant = finishVariant(nano, spec.finish);
  // The power 2.2 takes the finish colour from display encoding to roughly linear light: 0.5
  // becomes about 0.22.
  const float tint[3] = {std::pow(fin.r, 2.2f), std::pow(fin.g, 2.2f), std::pow(fin.b, 2.2f)};
  glActiveTexture(GL_TEXTURE0);
  for (const Part& p : model.parts) {
    // A part with an empty finish is drawn in every finish of its model; any other must match the
    // variant.
    if (p.model != modelName || (!p.finish.empty() && p.finish != variant)) continue;
    float motion[16];
    partMotion(p, geo, wheel, motion);
    Program& pod = pods.forMaterial(p.mat);
    glUseProgram(pod.id);
    pod.mat4("uModel", motion);
    pod.set("uMat", int(p.mat));
    const float* base = p.finishTint ? tint : p.base;
    pod.set("uBase", base[0], base[1], base[2]);
    glBindTexture(GL_TEXTURE_2D, p.tex);
    drawMesh(p.mesh);
  }
  Program& pod = pods.forMaterial(Material::WindowGlass);
  glUseProgram(pod.id);
  // The window has no motion of its own. A uniform keeps its value in the program, so the last
  // part's motion has to be replaced here.
  pod.mat4("uModel", kIdentity);
  pod.set("uMat", int(Material::WindowGlass));
  drawMesh(windowFor(model, spec.model));
}

}  // namespace

std::string finishVariant(bool nano, const std::string& finish) {
  // An unknown finish falls back to white for the nano and to black for the other model.
  if (nano) return finish == "black" ? "black" : "white";
  return finish == "white" ? "white" : "black";
}

void renderFrame(PodPrograms programs, const Model& model, const Spec& spec, const Layout& layout, const Wheel& wheel,
                 const std::string& debugText, const FrameView& view) {
  // A scissor left on would limit the clear to its rectangle.
  glDisable(GL_SCISSOR_TEST);
  glClearColor(0, 0, 0, 0);
  glClearDepthf(1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  drawTiles(programs, model, spec, layout, wheel, debugText, view);
}

DrawnRects drawTiles(PodPrograms programs, const Model& model, const Spec& spec, const Layout& layout,
                     const Wheel& wheel, const std::string& debugText, const FrameView& view) {
  DrawnRects drawn;
  glClearColor(0, 0, 0, 0);
  glClearDepthf(1);
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);

  const Pods pods = podsOf(programs);
  // Uniforms belong to one program object, so the frame's values are needed in each program that
  // may draw a part.
  for (int k = 0; k < pods.count; k++) {
    glUseProgram(pods.list[k]->id);
    frameUniforms(*pods.list[k], geoFor(spec.model), spec.model == "nano" ? spec.nanoScale : spec.scale,
                  finishFor(spec.finish), wheel, view.body);
  }
  for (int e = 0; e < 2; e++) {
    const v3 eye = view.eyes[e];
    for (const Tile& t : layout.tiles) {
      TileView tv;
      // A skipped tile is neither cleared nor recorded, so its area keeps whatever the target
      // held.
      if (!tileDrawn(debugText, t.name) || !tileView(t, eye, e, tv)) continue;
      glViewport(tv.vx, tv.vy, tv.vw, tv.vh);
      // The viewport does not limit glClear; the scissor does, which keeps this tile's clear off
      // its neighbours.
      glScissor(tv.vx, tv.vy, tv.vw, tv.vh);
      glEnable(GL_SCISSOR_TEST);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      drawn.rects[drawn.count++] = {tv.vx, tv.vy, tv.vw, tv.vh};
      for (int k = 0; k < pods.count; k++) {
        Program& pod = *pods.list[k];
        glUseProgram(pod.id);
        pod.set("uEye", eye);
        pod.mat4("uProj", tv.proj);
        pod.mat4("uView", tv.view);
      }
      drawParts(pods, model, spec, wheel);
    }
  }
  // Under "dot" the loop above drew no tile, so the two squares are the only rectangles recorded.
  // The first tile in the layout serves as the front one.
  if (debugText == "dot") drawDots(layout.tiles[0], drawn);
  glDisable(GL_SCISSOR_TEST);
  glViewport(0, 0, layout.texW, layout.texH);
  glBindVertexArray(0);
  glBindTexture(GL_TEXTURE_2D, 0);
  return drawn;
}

void resolveDrawn(const DrawnRects& drawn, GLuint from, GLuint to, int w, int h) {
  // Binding GL_FRAMEBUFFER sets both the draw and the read target, so `from` has to be bound for
  // reading after this.
  glBindFramebuffer(GL_FRAMEBUFFER, to);
  glViewport(0, 0, w, h);
  glDisable(GL_SCISSOR_TEST);
  // The whole target is cleared, which leaves everything outside the recorded rectangles
  // transparent.
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
  for (int i = 0; i < drawn.count; i++) {
    const FrameRect& r = drawn.rects[i];
    // Source and destination are the same rectangle, as GLES 3 demands when the source is
    // multisampled.
    glBlitFramebuffer(r.x, r.y, r.x + r.w, r.y + r.h, r.x, r.y, r.x + r.w, r.y + r.h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void drawDevice(Program& pod, const Model& model, const Spec& spec, const Wheel& wheel, const Pose& body,
                v3 eye, const float view[16], const float proj[16]) {
  glUseProgram(pod.id);
  frameUniforms(pod, geoFor(spec.model), spec.model == "nano" ? spec.nanoScale : spec.scale,
                finishFor(spec.finish), wheel, body);
  pod.set("uEye", eye);
  pod.mat4("uProj", proj);
  pod.mat4("uView", view);
  // Passing only the whole program makes it draw every material. Depth test, blending, viewport
  // and clearing are left to the caller.
  drawParts(podsOf({&pod}), model, spec, wheel);
  glBindVertexArray(0);
  glBindTexture(GL_TEXTURE_2D, 0);
}

}  // namespace tzo::gizmod
