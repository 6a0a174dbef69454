// The glass daemon's programs: the built-in shader texts or their --shaders replacements,
// assembled with the shader header and the shared helpers (gpu/shaders.h), built in order and
// released last first.
#include "steps/programs.h"

#include <GLES3/gl3.h>

#include <cstdio>
#include <iterator>

#include "glass/glass_variants.h"
#include "gpu/shaders.h"
#include "json.h"
#include "log.h"
#include "state/vitrd.h"

namespace tzo::vitrd {

namespace {

struct ProgramEntry {
  Program Programs::*program;
  const char* name;
  const char* fragment;
  bool testRoom;        // compiled with the test room's helpers as well
  const char* defines;  // lines placed right after the shader header
};

// The build order.
constexpr ProgramEntry kPrograms[] = {
    {&Programs::progGlass, "glass", "glass.frag", false, ""},
    // The cover's deep inside in pass 2, drawn apart (see glass/pass_two.h).
    {&Programs::progGlassInterior, "glass_interior", "glass.frag", false, "#define GLASS_INTERIOR\n"},
    // The glass without the parts a draw cannot use (see steps/glass_draw.h glassProgramFor).
    {&Programs::progGlassPlain, "glass_plain", "glass.frag", false, glassDefines(false, false)},
    {&Programs::progGlassUnder, "glass_under", "glass.frag", false, glassDefines(true, false)},
    {&Programs::progGlassHoles, "glass_holes", "glass.frag", false, glassDefines(false, true)},
    {&Programs::progGlassDeep, "glass_deep", "glass.frag", false, glassDeepDefines(false)},
    {&Programs::progGlassDeepHoles, "glass_deep_holes", "glass.frag", false, glassDeepDefines(true)},
    {&Programs::progRoomUpdate, "room_update", "room_update.frag", false, ""},
    {&Programs::progPush, "push", "push.frag", false, ""},
    {&Programs::progPull, "pull", "pull.frag", false, ""},
    {&Programs::progRow, "row", "row.frag", false, ""},
    {&Programs::progHfill, "hfill", "hfill.frag", false, ""},
    {&Programs::progTestroom, "testroom", "testroom.frag", true, ""},
    {&Programs::progView, "view", "view.frag", true, ""},
};

}  // namespace

std::string shaderSource(const std::string& shadersDir, const std::string& name) {
  if (!shadersDir.empty()) {
    std::string text;
    if (readFile(shadersDir + "/" + name, text)) return text;
    logging::sayErr("gpu", logging::Level::warn, "%s/%s missing; using the built-in copy",
                    shadersDir.c_str(), name.c_str());
  }
  for (const ShaderText& s : kShaders)
    if (name == s.name) return std::string(s.text);
  logging::sayErr("gpu", logging::Level::error, "no shader %s", name.c_str());
  return {};
}

ShaderSources shaderSources(const std::string& shadersDir) {
  ShaderSources s;
  s.common = shaderSource(shadersDir, "common.glsl");
  s.testRoom = shaderSource(shadersDir, "testroom.glsl");
  s.vertex = kShaderHeader + s.common + "\n" + shaderSource(shadersDir, "fullscreen.vert");
  return s;
}

void releasePrograms(Programs& programs) {
  for (auto p = std::rbegin(kPrograms); p != std::rend(kPrograms); ++p) {
    Program& program = programs.*p->program;
    if (program.id) glDeleteProgram(program.id);
    program = Program{};
  }
}

bool buildPrograms(Programs& programs, const std::string& shadersDir) {
  ShaderSources sources = shaderSources(shadersDir);
  for (const ProgramEntry& p : kPrograms) {
    std::string fragment =
        fragmentSource(sources, shaderSource(shadersDir, p.fragment), p.testRoom, p.defines);
    if (!linkProgram(programs.*p.program, sources.vertex, fragment, p.name)) return false;
  }
  return true;
}

std::string Vitrd::shaderSource(const std::string& name) const {
  return tzo::vitrd::shaderSource(opt.shaders, name);
}
ShaderSources Vitrd::shaderSources() const { return tzo::vitrd::shaderSources(opt.shaders); }
bool Vitrd::buildPrograms() { return tzo::vitrd::buildPrograms(programs, opt.shaders); }
void Vitrd::releasePrograms() { tzo::vitrd::releasePrograms(programs); }

}  // namespace tzo::vitrd
