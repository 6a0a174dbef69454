// Gfx::init's context request on llvmpipe, with eglCreateContext and eglMakeCurrent wrapped by this
// program (its own definitions win over libEGL's for the calls gfx.cpp makes): which versions are
// asked for in which order, with which arguments, and what a driver that refuses them gets.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "gfx.h"

using namespace tzo;

namespace {

struct Request {
  bool noConfig;
  bool noShare;
  std::vector<EGLint> attribs;  // up to and including EGL_NONE
};

struct Driver {
  std::set<EGLint> refusedMinors;  // GLES 3.x versions this driver does not create
  bool refuseMakeCurrent = false;
  std::vector<Request> requests;
  int surfacelessBinds = 0;  // make-current of a context without draw and read surfaces
};

Driver g_driver;

template <class Fn>
Fn real(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" EGLContext eglCreateContext(EGLDisplay dpy, EGLConfig config, EGLContext share,
                                       const EGLint* attribs) {
  Request r{config == EGL_NO_CONFIG_KHR, share == EGL_NO_CONTEXT, {}};
  EGLint minor = -1;
  for (const EGLint* a = attribs; a; a += 2) {
    r.attribs.push_back(a[0]);
    if (a[0] == EGL_NONE) break;
    r.attribs.push_back(a[1]);
    if (a[0] == EGL_CONTEXT_MINOR_VERSION) minor = a[1];
  }
  g_driver.requests.push_back(r);
  if (g_driver.refusedMinors.count(minor)) return EGL_NO_CONTEXT;
  return real<PFNEGLCREATECONTEXTPROC>("eglCreateContext")(dpy, config, share, attribs);
}

extern "C" EGLBoolean eglMakeCurrent(EGLDisplay dpy, EGLSurface draw, EGLSurface read, EGLContext ctx) {
  if (ctx != EGL_NO_CONTEXT) {
    if (draw == EGL_NO_SURFACE && read == EGL_NO_SURFACE) g_driver.surfacelessBinds++;
    if (g_driver.refuseMakeCurrent) return EGL_FALSE;
  }
  return real<PFNEGLMAKECURRENTPROC>("eglMakeCurrent")(dpy, draw, read, ctx);
}

namespace {

struct ContextCase {
  const char* what;
  std::set<EGLint> refusedMinors;
  bool refuseMakeCurrent;
  std::vector<EGLint> askedMinors;  // in request order
  bool ok;
};

void PrintTo(const ContextCase& c, std::ostream* os) { *os << c.what; }

class ContextRequest : public ::testing::TestWithParam<ContextCase> {};

TEST_P(ContextRequest, AsksForTheNewestGles3FirstWithoutConfigAndBindsItSurfaceless) {
  const ContextCase& c = GetParam();
  g_driver = Driver{c.refusedMinors, c.refuseMakeCurrent, {}, 0};
  Gfx g;
  ::testing::internal::CaptureStderr();
  bool ok = g.init();
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(ok, c.ok);
  EXPECT_EQ(err, c.ok ? "" : "no surfaceless GLES 3 context\n");

  ASSERT_EQ(g_driver.requests.size(), c.askedMinors.size());
  for (size_t i = 0; i < c.askedMinors.size(); i++) {
    const Request& r = g_driver.requests[i];
    EXPECT_TRUE(r.noConfig) << i;
    EXPECT_TRUE(r.noShare) << i;
    EXPECT_EQ(r.attribs, (std::vector<EGLint>{EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION,
                                              c.askedMinors[i], EGL_NONE}))
        << i;
  }
  bool created = c.refusedMinors.size() < 3;
  EXPECT_EQ(g_driver.surfacelessBinds, created ? 1 : 0);
  // A context that was created stays for teardown even when it cannot be made current.
  EXPECT_EQ(g.context != EGL_NO_CONTEXT, created);
  EXPECT_EQ(eglGetCurrentContext() == g.context && g.context != EGL_NO_CONTEXT, c.ok);
  if (c.ok) {
    EXPECT_FALSE(g.version.empty());
  }
  g.teardown();
  EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
  g_driver = Driver{};
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, ContextRequest,
    ::testing::Values(ContextCase{"gles32", {}, false, {2}, true},
                      ContextCase{"gles31Only", {2}, false, {2, 1}, true},
                      ContextCase{"gles30Only", {2, 1}, false, {2, 1, 0}, true},
                      ContextCase{"noGles3", {2, 1, 0}, false, {2, 1, 0}, false},
                      ContextCase{"makeCurrentFails", {}, true, {2}, false}),
    [](const ::testing::TestParamInfo<ContextCase>& info) { return std::string(info.param.what); });

}  // namespace
