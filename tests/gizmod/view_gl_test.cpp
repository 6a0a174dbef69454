// The consumer's picture against the device itself: the face images that gizmod renders, put back
// on the box by gizmod_view's drawing from one eye, must show what drawing the device directly from
// that eye with the same projection shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "box_view.h"
#include "frame.h"
#include "gl_support.h"
#include "pod_shaders.h"
#include "status.h"

using namespace tzo::gizmod;

namespace {

constexpr int kW = 360, kH = 480;
constexpr float kGrey[3] = {0.36f, 0.38f, 0.42f};  // gizmod_view's backdrop

struct Target {
  GLuint fb = 0, colour = 0, depth = 0;
};
// A colour texture (so that the face images can be sampled) with a depth buffer.
Target makeTarget(int w, int h) {
  Target t;
  glGenTextures(1, &t.colour);
  glBindTexture(GL_TEXTURE_2D, t.colour);
  glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, w, h);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glGenRenderbuffers(1, &t.depth);
  glBindRenderbuffer(GL_RENDERBUFFER, t.depth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
  glGenFramebuffers(1, &t.fb);
  glBindFramebuffer(GL_FRAMEBUFFER, t.fb);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.colour, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.depth);
  EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
  return t;
}
void freeTarget(Target& t) {
  glDeleteFramebuffers(1, &t.fb);
  glDeleteTextures(1, &t.colour);
  glDeleteRenderbuffers(1, &t.depth);
}

struct Comparison {
  int devicePixels = 0;      // pixels either picture covers with the device
  int coverageMismatch = 0;  // covered in one, backdrop in the other (beyond a faint fringe)
  double meanError = 0;      // mean channel difference over the device's pixels, 0..255
  int over48 = 0;            // device pixels whose largest channel difference exceeds 48
};

Comparison compare(const std::vector<unsigned char>& viewer, const std::vector<unsigned char>& direct) {
  Comparison c;
  double sum = 0;
  for (size_t i = 0; i < size_t(kW) * kH; i++) {
    const unsigned char* d = &direct[i * 4];
    const unsigned char* v = &viewer[i * 4];
    // The direct drawing is premultiplied over transparent black: put it over the same backdrop.
    float composed[3];
    for (int k = 0; k < 3; k++) composed[k] = float(d[k]) + (255.0f - float(d[3])) * kGrey[k];
    bool deviceDirect = d[3] > 8;
    float worst = 0, diff = 0;
    for (int k = 0; k < 3; k++) {
      float e = std::fabs(composed[k] - float(v[k]));
      worst = std::max(worst, e);
      diff += e;
    }
    bool deviceViewer = std::fabs(float(v[0]) - 255 * kGrey[0]) + std::fabs(float(v[1]) - 255 * kGrey[1]) +
                            std::fabs(float(v[2]) - 255 * kGrey[2]) >
                        6;
    if (!deviceDirect && !deviceViewer) continue;
    c.devicePixels++;
    if (deviceDirect != deviceViewer && worst > 24) c.coverageMismatch++;
    sum += diff / 3;
    if (worst > 48) c.over48++;
  }
  c.meanError = c.devicePixels ? sum / c.devicePixels : 0;
  return c;
}

struct Case {
  const char* model;
  v3 eyes[2];
};

TEST(GizmodView, TheBoxOfFaceImagesShowsWhatTheDeviceDrawnDirectlyShows) {
  testGfx();
  Model model;
  ASSERT_TRUE(loadModel(std::string(TZO_BINARY_DIR) + "/gizmod-assets", model));
  Program pod;
  ASSERT_TRUE(linkProgram(pod, std::string(kPodShaders[0].text), std::string(kPodShaders[1].text), "pod"));

  // In front and to the left of the device, above it, and from its right side and behind.
  const Case cases[] = {
      {"video", {{-0.232f, 0.3f, 0.35f}, {-0.168f, 0.3f, 0.35f}}},
      {"nano", {{0.1f, 0.05f, 0.3f}, {0.164f, 0.05f, 0.3f}}},
      {"video", {{0.3f, -0.05f, -0.12f}, {0.31f, -0.05f, -0.056f}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.model + std::string(" from ") + std::to_string(k.eyes[0].x) + ", " +
                 std::to_string(k.eyes[0].y) + ", " + std::to_string(k.eyes[0].z));
    Spec spec;
    spec.open = true;
    spec.model = k.model;
    const Layout layout = makeLayout(spec.scale, spec.nanoScale);
    Wheel wheel;
    wheel.angle = 1.2f;
    wheel.marker = 1;
    FrameView view;
    view.eyes[0] = k.eyes[0];
    view.eyes[1] = k.eyes[1];

    // The texture gizmod hands off, and the layout as its status file publishes it.
    Target texture = makeTarget(layout.texW, layout.texH);
    renderFrame({&pod}, model, spec, layout, wheel, "", view);
    BoxLayout box;
    std::string error;
    ASSERT_TRUE(readBoxLayout(statusText(StatusValues{}, layout), box, error)) << error;

    Target picture = makeTarget(kW, kH);
    for (int e = 0; e < 2; e++) {
      SCOPED_TRACE(e == 0 ? "left eye" : "right eye");
      const BoxCamera camera = cameraFor(view.eyes[e], box.half, float(kW) / kH);
      glBindFramebuffer(GL_FRAMEBUFFER, picture.fb);
      drawBox(texture.colour, box, e, view.eyes[e], camera, kW, kH);
      const std::vector<unsigned char> viewer = readBytes(kW, kH);

      glViewport(0, 0, kW, kH);
      glDisable(GL_SCISSOR_TEST);
      glClearColor(0, 0, 0, 0);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      glEnable(GL_DEPTH_TEST);
      drawDevice(pod, model, spec, wheel, view.body, view.eyes[e], camera.view, camera.proj);
      glDisable(GL_DEPTH_TEST);
      const std::vector<unsigned char> direct = readBytes(kW, kH);

      const Comparison c = compare(viewer, direct);
      std::printf("%s eye %d: %d device pixels, %d coverage mismatches, mean error %.2f, %d over 48\n",
                  k.model, e, c.devicePixels, c.coverageMismatch, c.meanError, c.over48);
      EXPECT_GT(c.devicePixels, kW * kH / 50) << "the device fills a fair part of the picture";
      // The face images are resampled once more than the direct drawing, so the two part only where
      // the picture has detail finer than a pixel: along the silhouette and the printed labels.
      EXPECT_LT(c.meanError, 2.5);
      EXPECT_LT(c.over48, c.devicePixels / 100);
      EXPECT_LT(c.coverageMismatch, c.devicePixels / 100);
    }
    freeTarget(picture);
    freeTarget(texture);
  }
}

// The whole "pod" program and one for each material, as gizmod links them.
bool linkPods(Program& pod, Program (&own)[kPodMaterials]) {
  bool ok = linkProgram(pod, std::string(kPodShaders[0].text), std::string(kPodShaders[1].text), "pod");
  for (int m = 0; m < kPodMaterials; m++)
    ok = linkProgram(own[m], std::string(kPodShaders[0].text), podFragmentFor(Material(m)), "pod") && ok;
  return ok;
}
void deletePods(Program& pod, Program (&own)[kPodMaterials]) {
  glDeleteProgram(pod.id);
  for (Program& p : own) glDeleteProgram(p.id);
}

// Each part drawn by its material's own program gives the very bytes of every part drawn by the
// whole program, for both models.
TEST(GizmodView, PartsDrawnByTheirMaterialsOwnProgramKeepEveryByte) {
  testGfx();
  Model model;
  ASSERT_TRUE(loadModel(std::string(TZO_BINARY_DIR) + "/gizmod-assets", model));
  Program pod, own[kPodMaterials];
  ASSERT_TRUE(linkPods(pod, own));
  for (const char* name : {"video", "nano"}) {
    SCOPED_TRACE(name);
    Spec spec;
    spec.open = true;
    spec.model = name;
    const Layout layout = makeLayout(spec.scale, spec.nanoScale);
    Wheel wheel;
    wheel.angle = 0.7f;
    wheel.marker = 1;
    FrameView view;
    view.eyes[0] = {-0.1f, 0.08f, 0.3f};
    view.eyes[1] = {-0.036f, 0.08f, 0.3f};
    Target texture = makeTarget(layout.texW, layout.texH);
    renderFrame({&pod}, model, spec, layout, wheel, "", view);
    const std::vector<unsigned char> whole = readBytes(layout.texW, layout.texH);
    renderFrame({&pod, own}, model, spec, layout, wheel, "", view);
    const std::vector<unsigned char> split = readBytes(layout.texW, layout.texH);
    int opaque = 0, differ = 0;
    for (size_t i = 0; i < whole.size(); i += 4) {
      opaque += whole[i + 3] > 0;
      for (size_t c = 0; c < 4; c++) differ += whole[i + c] != split[i + c];
    }
    EXPECT_GT(opaque, layout.texW * layout.texH / 50) << "the device fills a fair part of the texture";
    EXPECT_EQ(differ, 0);
    freeTarget(texture);
  }
  deletePods(pod, own);
}

// The daemon's frame, drawn tile by tile into a multisampled target and resolved rectangle by
// rectangle onto its texture, gives the very bytes of the whole target cleared, drawn and resolved.
// Both targets start out full of another colour and a near depth, so that a rectangle drawn but not
// cleared, or a texture not cleared outside the drawn rectangles, shows. The "dot" text draws no
// tile, only its squares; "faces:" draws only the faces it names.
TEST(GizmodView, TilesResolvedRectangleByRectangleKeepEveryByteOfTheWholeResolve) {
  testGfx();
  Model model;
  ASSERT_TRUE(loadModel(std::string(TZO_BINARY_DIR) + "/gizmod-assets", model));
  Program pod, own[kPodMaterials];
  ASSERT_TRUE(linkPods(pod, own));
  struct Frame {
    const char* model;
    const char* debugText;
    v3 eyes[2];
  };
  const Frame frames[] = {
      {"video", "", {{-0.1f, 0.08f, 0.3f}, {-0.036f, 0.08f, 0.3f}}},
      {"nano", "", {{0.12f, -0.06f, -0.3f}, {0.184f, -0.06f, -0.3f}}},
      {"video", "faces:back,top", {{0.05f, 0.3f, -0.2f}, {0.114f, 0.3f, -0.2f}}},
      {"video", "dot", {{-0.1f, 0.08f, 0.3f}, {-0.036f, 0.08f, 0.3f}}},
  };
  for (const Frame& f : frames) {
    SCOPED_TRACE(f.model + std::string(" \"") + f.debugText + "\"");
    Spec spec;
    spec.open = true;
    spec.model = f.model;
    const Layout layout = makeLayout(spec.scale, spec.nanoScale);
    const int w = layout.texW, h = layout.texH;
    Wheel wheel;
    wheel.angle = 0.4f;
    wheel.marker = 1;
    FrameView view;
    view.eyes[0] = f.eyes[0];
    view.eyes[1] = f.eyes[1];
    GLuint rb[2], msaa = 0;
    glGenRenderbuffers(2, rb);
    glBindRenderbuffer(GL_RENDERBUFFER, rb[0]);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, 4, GL_RGBA8, w, h);
    glBindRenderbuffer(GL_RENDERBUFFER, rb[1]);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, 4, GL_DEPTH_COMPONENT24, w, h);
    glGenFramebuffers(1, &msaa);
    glBindFramebuffer(GL_FRAMEBUFFER, msaa);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb[0]);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, rb[1]);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    Target texture = makeTarget(w, h);
    const auto fillWithJunk = [&](GLuint fb) {
      glBindFramebuffer(GL_FRAMEBUFFER, fb);
      glDisable(GL_SCISSOR_TEST);
      glClearColor(0.3f, 0.6f, 0.9f, 1);
      glClearDepthf(0);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    };

    fillWithJunk(msaa);
    renderFrame({&pod, own}, model, spec, layout, wheel, f.debugText, view);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, msaa);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, texture.fb);
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, texture.fb);
    const std::vector<unsigned char> whole = readBytes(w, h);

    fillWithJunk(msaa);
    fillWithJunk(texture.fb);
    glBindFramebuffer(GL_FRAMEBUFFER, msaa);
    const DrawnRects drawn = drawTiles({&pod, own}, model, spec, layout, wheel, f.debugText, view);
    resolveDrawn(drawn, msaa, texture.fb, w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, texture.fb);
    const std::vector<unsigned char> split = readBytes(w, h);

    int opaque = 0, differ = 0;
    for (size_t i = 0; i < whole.size(); i += 4) {
      opaque += whole[i + 3] > 0;
      for (size_t c = 0; c < 4; c++) differ += whole[i + c] != split[i + c];
    }
    if (std::string(f.debugText) == "dot")
      EXPECT_EQ(opaque, 2 * 8 * 8) << "both dots and nothing else";
    else
      EXPECT_GT(opaque, w * h / 50) << "the device fills a fair part of the texture";
    EXPECT_LT(opaque, w * h / 2) << "the tiles no eye sees are left transparent";
    EXPECT_EQ(differ, 0);
    freeTarget(texture);
    glDeleteFramebuffers(1, &msaa);
    glDeleteRenderbuffers(2, rb);
  }
  deletePods(pod, own);
}

}  // namespace
