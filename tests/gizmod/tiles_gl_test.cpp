// The face views on llvmpipe, through the frame render and the "pod" program: whatever lies in a
// face's plane within the face lands exactly on that face's image, w x h pixels inside its 3-pixel
// border, for either eye and from any viewpoint outside the face. This is what lets the compositor
// draw each image on its face of the box and show the device in 3D.
#include <gtest/gtest.h>

#include <vector>

#include "frame.h"
#include "gfx.h"
#include "pod_shaders.h"

using namespace tzo;
using namespace tzo::gizmod;

namespace {

struct Gpu {
  Gfx gfx;
  Program pod;
  bool ok = false;
  Gpu() {
    ok = gfx.init() &&
         linkProgram(pod, std::string(kPodShaders[0].text), std::string(kPodShaders[1].text), "pod");
  }
  ~Gpu() { gfx.teardown(); }
};

Gpu& gpu() {
  static Gpu g;
  return g;
}

// Two triangles over the rectangle `centre` ± `half.x` along `u` and ± `half.y` along `v`, in
// model metres, facing `n`.
Mesh quad(v3 centre, v3 u, v3 v, v3 n, float hu, float hv) {
  std::vector<float> d;
  const float corners[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
  for (auto& c : corners) {
    v3 p = centre + (c[0] * hu) * u + (c[1] * hv) * v;
    d.insert(d.end(), {p.x, p.y, p.z, n.x, n.y, n.z, 0, 0});
  }
  return uploadMesh(d);
}

bool opaque(const std::vector<unsigned char>& px, int w, int x, int y) {
  return px[(size_t(y) * w + x) * 4 + 3] > 0;
}

}  // namespace

TEST(TilesOnTheGpu, AQuadInTheFrontPlaneFillsExactlyTheFrontImagesOfBothEyes) {
  Gpu& g = gpu();
  ASSERT_TRUE(g.ok);
  Spec spec;  // the "video" model at 1.375
  const Layout l = makeLayout(spec.scale, spec.nanoScale);
  const Tile& front = l.tiles[0];

  // The face itself, in model metres (the program scales by uScale), as a "video" part of every
  // finish; no window quad.
  Model model;
  Part p;
  p.model = "video";
  p.mat = Material::Well;
  p.base[0] = p.base[1] = p.base[2] = 0.5f;
  p.mesh = quad((1 / spec.scale) * front.centre, front.u, front.v, front.n, front.sizeU / 2 / spec.scale,
                front.sizeV / 2 / spec.scale);
  model.parts.push_back(p);

  GLuint rb = 0, depth = 0, fb = 0;
  glGenRenderbuffers(1, &rb);
  glBindRenderbuffer(GL_RENDERBUFFER, rb);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, l.texW, l.texH);
  glGenRenderbuffers(1, &depth);
  glBindRenderbuffer(GL_RENDERBUFFER, depth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, l.texW, l.texH);
  glGenFramebuffers(1, &fb);
  glBindFramebuffer(GL_FRAMEBUFFER, fb);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
  ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));

  // Off-axis eyes, one of them almost edge-on.
  const v3 eyePairs[][2] = {{{-0.032f, 0.05f, 0.3f}, {0.032f, 0.05f, 0.3f}},
                            {{0.3f, -0.2f, 0.05f}, {0.35f, -0.2f, 0.02f}}};
  for (const auto& eyes : eyePairs) {
    FrameView view;
    view.eyes[0] = eyes[0];
    view.eyes[1] = eyes[1];
    renderFrame({&g.pod}, model, spec, l, Wheel{}, "faces:front", view);
    std::vector<unsigned char> px(size_t(l.texW) * l.texH * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, l.texW, l.texH, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    for (int e = 0; e < 2; e++) {
      const int x0 = front.x + (front.w + 14) * e, y0 = front.y;
      // Inside the image, and its border of 3 pixels (plus the gap around it) all round.
      for (int y = y0 - 5; y < y0 + front.h + 5; y++)
        for (int x = x0 - 5; x < x0 + front.w + 5; x++) {
          bool inside = x >= x0 && x < x0 + front.w && y >= y0 && y < y0 + front.h;
          ASSERT_EQ(opaque(px, l.texW, x, y), inside)
              << "eye " << e << " at " << eyes[e].x << "," << eyes[e].y << "," << eyes[e].z << ": pixel " << x
              << "," << y;
        }
    }
  }
  freeMesh(model.parts[0].mesh);
  glDeleteFramebuffers(1, &fb);
  glDeleteRenderbuffers(1, &rb);
  glDeleteRenderbuffers(1, &depth);
}
