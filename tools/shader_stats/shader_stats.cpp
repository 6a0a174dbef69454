// The GPU compiler's statistics of every program of both daemons, one line per compiled stage:
//   PROGRAM STAGE inst=N nonnop=N full=N half=N waves=N tex=N spill=N constlen=N loops=N src=HASH
// STAGE is the driver's name (VERT, BVERT: the binning pass's, FRAG), with ".2" for a second
// variant of it. PROGRAM is the fragment file with the lines defined before it ("glass.frag+GLASS_NO_UNDER"),
// or "pod" / "pod.mat<i>" for gizmod's. The figures are the freedreno driver's shader-db report
// (FD_MESA_DEBUG=shaderdb), delivered through the GL debug output while each program links; spill
// counts its private-memory stores and loads. Run it under Mesa's DRM shim with FD_GPU_ID set
// (scripts/check-gpu-shim.sh does). Exit 1 when a program does not build or no report arrives.
#include <EGL/egl.h>
#include <GLES3/gl3.h>
// After gl3.h, whose types it uses.
#include <GLES2/gl2ext.h>
#include <dlfcn.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "gfx.h"
#include "gpu/shaders.h"
#include "pod_shaders.h"
#include "program.h"
#include "state/vitrd.h"

using namespace tzo;
using namespace tzo::gizmod;
using namespace tzo::vitrd;

namespace {

std::string currentProgram;            // set while a program links
std::string currentSource;             // " src=HASH": FNV-1a of its fragment source (tools/draw_census)
std::vector<std::string> reportLines;  // "PROGRAM STAGE figures"
int reportsWithoutProgram = 0;

// One figure of a report: "123 inst" gives 123 for "inst".
long figure(const std::string& report, const char* label) {
  std::smatch m;
  std::regex pattern(std::string("(-?\\d+) ") + label + "(,|$|\\n)");
  return std::regex_search(report, m, pattern) ? std::stol(m[1]) : -1;
}

void GL_APIENTRY onMessage(GLenum, GLenum, GLuint, GLenum, GLsizei, const GLchar* text, const void*) {
  std::string report(text);
  std::smatch m;
  if (!std::regex_search(report, m, std::regex("^(\\w+) shader: \\d+ inst"))) return;
  if (currentProgram.empty()) {
    reportsWithoutProgram++;
    return;
  }
  // A stage compiled twice in one link (a second variant, e.g. with fewer constants) is STAGE.2.
  std::string stage = m[1].str();
  int seen = 0;
  for (const std::string& earlier : reportLines)
    if (earlier.rfind(currentProgram + " " + stage + " ", 0) == 0 ||
        earlier.rfind(currentProgram + " " + stage + ".", 0) == 0)
      seen++;
  if (seen > 0) stage += "." + std::to_string(seen + 1);
  char line[256];
  std::snprintf(
      line, sizeof line,
      "%s %s inst=%ld nonnop=%ld full=%ld half=%ld waves=%ld tex=%ld spill=%ld constlen=%ld loops=%ld",
      currentProgram.c_str(), stage.c_str(), figure(report, "inst"), figure(report, "non-nops"),
      figure(report, "full"), figure(report, "half"), figure(report, "waves"), figure(report, "cat5"),
      figure(report, "stp") + figure(report, "ldp"), figure(report, "constlen"), figure(report, "loops"));
  reportLines.push_back(line + currentSource);
}

// The name of a glass daemon program from its fragment source: the built-in file it ends with and
// the lines defined before the shared helpers.
std::string vitrdProgramName(const std::string& fragment) {
  std::string name = "?";
  for (const ShaderText& s : kShaders)
    if (fragment.size() >= s.text.size() &&
        fragment.compare(fragment.size() - s.text.size(), s.text.size(), s.text) == 0 &&
        std::string(s.name).find(".frag") != std::string::npos)
      name = s.name;
  // The defines sit between the shader header and the shared helpers (common.glsl, kShaders[0]).
  const size_t helpers = fragment.find(kShaders[0].text);
  const std::string rest = fragment.substr(0, helpers == std::string::npos ? 0 : helpers);
  const std::regex define("#define (\\w+)\n");
  for (std::sregex_iterator it(rest.begin(), rest.end(), define), end; it != end; ++it)
    name += "+" + (*it)[1].str();
  return name;
}

std::string fragmentOf(GLuint program) {
  GLuint shaders[2] = {};
  GLsizei count = 0;
  glGetAttachedShaders(program, 2, &count, shaders);
  for (GLsizei i = 0; i < count; i++) {
    GLint type = 0, length = 0;
    glGetShaderiv(shaders[i], GL_SHADER_TYPE, &type);
    if (type != GL_FRAGMENT_SHADER) continue;
    glGetShaderiv(shaders[i], GL_SHADER_SOURCE_LENGTH, &length);
    std::string text(size_t(length > 0 ? length : 1), '\0');
    glGetShaderSource(shaders[i], length, nullptr, text.data());
    text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
    return text;
  }
  return {};
}

std::string gizmodName;  // set before each of gizmod's links; empty for the glass daemon's

std::string sourceHash(const std::string& text) {
  unsigned long long h = 1469598103934665603ull;
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
  char out[32];
  std::snprintf(out, sizeof out, " src=%016llx", h);
  return out;
}

}  // namespace

// Every link of the daemons' code goes through here, so that the compiler's reports, which arrive
// inside the link, are put down to the program being linked.
extern "C" void glLinkProgram(GLuint program) {
  using LinkFn = void (*)(GLuint);
  static LinkFn real = reinterpret_cast<LinkFn>(dlsym(RTLD_NEXT, "glLinkProgram"));
  const std::string fragment = fragmentOf(program);
  currentProgram = gizmodName.empty() ? vitrdProgramName(fragment) : gizmodName;
  currentSource = sourceHash(fragment);
  real(program);
  currentProgram.clear();
}

int main() {
  Gfx gfx;
  if (!gfx.init()) return 1;
  std::fprintf(stderr, "%s", gfxSummary(gfx).c_str());
  auto callback =
      reinterpret_cast<PFNGLDEBUGMESSAGECALLBACKKHRPROC>(eglGetProcAddress("glDebugMessageCallbackKHR"));
  if (!callback) {
    std::fprintf(stderr, "no GL_KHR_debug: the compiler's reports cannot be read\n");
    return 1;
  }
  // Not GL_DEBUG_OUTPUT_SYNCHRONOUS, which a checked context turns on: the driver's threaded
  // context drops synchronous callbacks. The reports still arrive inside the link, which compiles
  // the first variants at once when shader-db reports are asked for.
  glDisable(GL_DEBUG_OUTPUT_SYNCHRONOUS_KHR);
  // A checked context also lets only API errors through; the reports come from the compiler.
  auto control =
      reinterpret_cast<PFNGLDEBUGMESSAGECONTROLKHRPROC>(eglGetProcAddress("glDebugMessageControlKHR"));
  if (control) control(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_TRUE);
  glEnable(GL_DEBUG_OUTPUT_KHR);
  callback(onMessage, nullptr);

  bool ok = true;
  Vitrd vitrd;
  ok = vitrd.buildPrograms() && ok;

  // gizmod's programs as its start-up links them: the whole pod, then one per material.
  Program pod, podMaterial[kPodMaterials];
  gizmodName = "pod";
  ok = linkProgram(pod, std::string(kPodShaders[0].text), std::string(kPodShaders[1].text), "pod") && ok;
  for (int mat = 0; mat < kPodMaterials; mat++) {
    gizmodName = "pod.mat" + std::to_string(mat);
    ok = linkProgram(podMaterial[mat], std::string(kPodShaders[0].text), podFragmentFor(Material(mat)), "pod") && ok;
  }
  gizmodName.clear();

  for (const std::string& line : reportLines) std::printf("%s\n", line.c_str());
  if (reportsWithoutProgram > 0) std::fprintf(stderr, "%d reports outside a link\n", reportsWithoutProgram);
  if (reportLines.empty()) {
    std::fprintf(stderr,
                 "no compiler report arrived (is FD_MESA_DEBUG=shaderdb set, and the driver freedreno?)\n");
    ok = false;
  }
  // Released before the context goes, as the daemons do: a checked context reports what is left.
  vitrd.releasePrograms();
  glDeleteProgram(pod.id);
  for (Program& p : podMaterial) glDeleteProgram(p.id);
  gfx.teardown();
  return ok ? 0 : 1;
}
