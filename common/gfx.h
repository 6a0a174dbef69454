// The headless GPU context both daemons share: an EGL display on the GPU's render node (or, in the
// sim build, Mesa's surfaceless platform), one GLES 3 context made current without any surface, the
// DMA-buf entry points and what the driver can do. One per process, owned by the daemon record.
#pragma once

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>
// After gl3.h, which defines what the extension header builds on.
#include <GLES2/gl2ext.h>

#include <string>

// Opaque on purpose: the device backend hands out real GBM objects, the sim backend its own records.
struct gbm_device;

namespace tzo {

struct Gfx {
  int fd = -1;  // render node; -1 when closed
  gbm_device* gbm = nullptr;
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
  PFNEGLCREATEIMAGEKHRPROC createImage = nullptr;
  PFNEGLDESTROYIMAGEKHRPROC destroyImage = nullptr;
  PFNGLEGLIMAGETARGETRENDERBUFFERSTORAGEOESPROC imageToRenderbuffer = nullptr;
  bool timerQueries = false;
  PFNGLGETQUERYOBJECTUI64VEXTPROC getQueryObjectui64 = nullptr;  // set when timerQueries
  bool halfFloatTargets = false;
  std::string renderer;
  std::string version;

  // Creates the context and leaves it current on the calling thread. On failure prints one line
  // naming the failed step to standard error; what was created stays for teardown to release.
  bool init();
  // Releases and destroys the context, terminates the display, closes the device; safe to call on a
  // partly initialised or already torn down record, which it leaves as a default-constructed one.
  void teardown();
};

// The current context's extensions as a space-separated list, a space after every name.
std::string glExtensionList();

// True when the space-separated list (a space after every name, the last included) holds `name` as
// a whole entry.
bool hasExtension(const std::string& list, const char* name);

// Whether half-float colour targets are usable, from the extension list and the GL version string.
bool halfFloatTargetsFor(const std::string& extensions, const std::string& version);

// Whether textures may clamp to a border colour, from the extension list and the GL version string.
bool borderClampFor(const std::string& extensions, const std::string& version);

// The start-up report: "GL <version> | <renderer> | timer queries yes|no | half-float targets yes|no\n".
std::string gfxSummary(const Gfx& gfx);

}  // namespace tzo
