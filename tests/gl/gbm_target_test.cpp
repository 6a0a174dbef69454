// The headset's DmaTarget::create and release on a machine without a render node: the GBM buffer
// calls are this program's own recording stand-ins (they win over libgbm's), EGL's image calls are
// recorders in the Gfx record, and GL runs on a surfaceless llvmpipe context so the framebuffer
// step is real. What is checked: the buffer request, the image attributes in their order, each
// step's message, and the release order.
#include <fcntl.h>
#include <gbm.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "dma_target.h"

using namespace tzo;

namespace {

// The switches choose which step of creation fails, and the vectors record what the code under
// test passed in or called. The defaults let every step succeed except gbm_bo_get_fd, which needs
// a descriptor from the test.
struct FakeGbm {
  bool failCreate = false;
  int fd = -1;  // what gbm_bo_get_fd hands out; -1 for a failure
  uint32_t stride = 0, offset = 0;
  bool failImage = false;
  bool giveStorage = true;  // whether the image import gives the renderbuffer its storage
  std::vector<uint32_t> createArgs;
  // Stored without the closing EGL_NONE.
  std::vector<EGLint> imageAttribs;
  std::vector<std::string> calls;  // release steps as they happen
};

// Global because the C functions below have no parameter through which a test could hand them its
// state.
FakeGbm g_gbm;
// Made-up addresses that are only compared, never dereferenced.
gbm_bo* const kBo = reinterpret_cast<gbm_bo*>(0x1000);
EGLImageKHR const kImage = reinterpret_cast<EGLImageKHR>(0x2000);

}  // namespace

extern "C" {

gbm_bo* gbm_bo_create(gbm_device*, uint32_t width, uint32_t height, uint32_t format, uint32_t flags) {
  g_gbm.createArgs = {width, height, format, flags};
  return g_gbm.failCreate ? nullptr : kBo;
}
int gbm_bo_get_fd(gbm_bo*) { return g_gbm.fd; }
uint32_t gbm_bo_get_stride(gbm_bo*) { return g_gbm.stride; }
// The odd value for other planes would show up in the offset checks if the wrong plane were asked
// for.
uint32_t gbm_bo_get_offset(gbm_bo*, int plane) { return plane == 0 ? g_gbm.offset : 0xdead; }
void gbm_bo_destroy(gbm_bo* bo) {
  EXPECT_EQ(bo, kBo);
  // The descriptor is closed before its buffer object goes.
  EXPECT_EQ(fcntl(g_gbm.fd, F_GETFD), -1);
  g_gbm.calls.push_back("gbm_bo_destroy");
}
}

namespace {

EGLImageKHR EGLAPIENTRY fakeCreateImage(EGLDisplay, EGLContext ctx, EGLenum target, EGLClientBuffer buffer,
                                        const EGLint* attribs) {
  EXPECT_EQ(ctx, EGL_NO_CONTEXT);
  EXPECT_EQ(target, static_cast<EGLenum>(EGL_LINUX_DMA_BUF_EXT));
  EXPECT_EQ(buffer, nullptr);
  g_gbm.imageAttribs.clear();
  // Keys and values are copied alike, up to the first EGL_NONE.
  for (const EGLint* a = attribs; *a != EGL_NONE; a++) g_gbm.imageAttribs.push_back(*a);
  return g_gbm.failImage ? EGL_NO_IMAGE_KHR : kImage;
}

EGLBoolean EGLAPIENTRY fakeDestroyImage(EGLDisplay, EGLImageKHR image) {
  EXPECT_EQ(image, kImage);
  g_gbm.calls.push_back("eglDestroyImageKHR");
  return EGL_TRUE;
}

void GL_APIENTRY fakeImageToRenderbuffer(GLenum target, GLeglImageOES image) {
  EXPECT_EQ(target, static_cast<GLenum>(GL_RENDERBUFFER));
  EXPECT_EQ(image, kImage);
  // Storage goes to the renderbuffer that is bound, so create has to bind its own before the
  // import. The 4x2 size matches what the tests request. Without storage the attachment is
  // incomplete, which is how the last creation step is made to fail.
  if (g_gbm.giveStorage) glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 4, 2);
}

class GbmTarget : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    display_ = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    ASSERT_TRUE(eglInitialize(display_, nullptr, nullptr));
    eglBindAPI(EGL_OPENGL_ES_API);
    const EGLint attribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_NONE};
    context_ = eglCreateContext(display_, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attribs);
    ASSERT_TRUE(eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_));
  }
  static void TearDownTestSuite() {
    // A context that is still current is only marked for destruction, so it is unbound first.
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display_, context_);
    eglTerminate(display_);
  }
  void SetUp() override {
    g_gbm = FakeGbm{};
    // A real descriptor, so that fcntl can tell whether the release closed it.
    g_gbm.fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    g_gbm.stride = 64;
    g_gbm.offset = 16;
    // Never dereferenced, because the gbm_bo_create above ignores its device.
    gfx_.gbm = reinterpret_cast<gbm_device*>(0x3000);
    gfx_.display = display_;
    gfx_.createImage = fakeCreateImage;
    gfx_.destroyImage = fakeDestroyImage;
    gfx_.imageToRenderbuffer = fakeImageToRenderbuffer;
  }
  void TearDown() override {
    // A successful release has already closed it. It is still open when creation stopped before
    // taking the descriptor.
    if (fcntl(g_gbm.fd, F_GETFD) != -1) close(g_gbm.fd);
  }

  // Creation that fails with `message` and has released what it made by the time it returns.
  void expectFailure(int w, int h, const std::string& message) {
    DmaTarget t;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(t.create(gfx_, w, h));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), message + "\n");
    EXPECT_EQ(t.failedStep, message);
    EXPECT_TRUE(isEmpty(t));
  }

  static inline EGLDisplay display_ = EGL_NO_DISPLAY;
  static inline EGLContext context_ = EGL_NO_CONTEXT;
  Gfx gfx_;
};

TEST_F(GbmTarget, ALinearAb24BufferIsImportedWithTheAttributesInOrder) {
  DmaTarget t;
  // A 4-pixel row needs only 16 bytes, so the stride of 64 and the offset of 16 prove that the
  // values come from the buffer and are not computed from the width or assumed to be zero.
  ASSERT_TRUE(t.create(gfx_, 4, 2));
  // "AB24", rendering | linear.
  EXPECT_EQ(g_gbm.createArgs, (std::vector<uint32_t>{4, 2, 0x34324241, 20}));
  EXPECT_EQ(t.bo, kBo);
  EXPECT_EQ(t.fd, g_gbm.fd);
  EXPECT_EQ(t.stride, 64u);
  EXPECT_EQ(t.offset, 16u);
  EXPECT_EQ(t.image, kImage);
  EXPECT_EQ(g_gbm.imageAttribs,
            (std::vector<EGLint>{EGL_WIDTH, 4, EGL_HEIGHT, 2, EGL_LINUX_DRM_FOURCC_EXT, 0x34324241,
                                 EGL_DMA_BUF_PLANE0_FD_EXT, g_gbm.fd, EGL_DMA_BUF_PLANE0_OFFSET_EXT, 16,
                                 EGL_DMA_BUF_PLANE0_PITCH_EXT, 64, EGL_DMA_BUF_PLANE0_MODIFIER_LO_EXT, 0,
                                 EGL_DMA_BUF_PLANE0_MODIFIER_HI_EXT, 0}));
  EXPECT_TRUE(glIsRenderbuffer(t.rb));
  EXPECT_TRUE(glIsFramebuffer(t.fb));
  GLint bound = -1;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  EXPECT_EQ(bound, 0);

  GLuint fb = t.fb, rb = t.rb;
  t.handle = 9;
  // The handle is given back while the framebuffer still exists. The recorded order below then
  // runs from the outermost user of the memory to its owner: handle, image, buffer object.
  releaseTarget(gfx_, t, [&](uint64_t h) {
    EXPECT_EQ(h, 9u);
    EXPECT_TRUE(glIsFramebuffer(fb));
    g_gbm.calls.push_back("UnrefResource");
  });
  EXPECT_FALSE(glIsFramebuffer(fb));
  EXPECT_FALSE(glIsRenderbuffer(rb));
  EXPECT_EQ(g_gbm.calls, (std::vector<std::string>{"UnrefResource", "eglDestroyImageKHR", "gbm_bo_destroy"}));
  EXPECT_TRUE(isEmpty(t));
}

TEST_F(GbmTarget, EachFailedStepPrintsItsOwnLine) {
  g_gbm.failCreate = true;
  expectFailure(4, 2, "gbm_bo_create");

  g_gbm.failCreate = false;
  int fd = g_gbm.fd;
  g_gbm.fd = -1;
  expectFailure(4, 2, "gbm_bo_get_fd");
  EXPECT_EQ(g_gbm.calls, std::vector<std::string>{"gbm_bo_destroy"});

  g_gbm.fd = fd;
  g_gbm.failImage = true;
  expectFailure(4, 2, "eglCreateImage(dmabuf)");
  EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "the descriptor of a failed target is closed";
  EXPECT_EQ(g_gbm.calls, (std::vector<std::string>{"gbm_bo_destroy", "gbm_bo_destroy"}));

  g_gbm = FakeGbm{};
  g_gbm.fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  g_gbm.giveStorage = false;
  // The names the failed target takes come right after these (the driver hands them out in order).
  GLuint rbBefore = 0, fbBefore = 0;
  glGenRenderbuffers(1, &rbBefore);
  glGenFramebuffers(1, &fbBefore);
  expectFailure(4, 2, "dmabuf framebuffer incomplete");
  EXPECT_FALSE(glIsRenderbuffer(rbBefore + 1)) << "its renderbuffer is deleted";
  EXPECT_FALSE(glIsFramebuffer(fbBefore + 1)) << "its framebuffer is deleted";
  glDeleteRenderbuffers(1, &rbBefore);
  glDeleteFramebuffers(1, &fbBefore);
  EXPECT_EQ(g_gbm.calls, (std::vector<std::string>{"eglDestroyImageKHR", "gbm_bo_destroy"}));
}

}  // namespace
