/*
 * Turns each submitted surface into a PNG and, on request, a rendered view, logging as it goes.
 * surfaceDumps gathers the inputs from the program's state; dumpSurfaces then takes one surface at
 * a time through read-back, conversion to straight alpha, the file and the view. A failure is
 * remembered in the result but does not stop the remaining surfaces. The read-backs and the view
 * need a current GL context.
 */
#include "dump/dump_surfaces.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "dump/dump_image.h"
#include "dump/dump_lines.h"
#include "dump/png_file.h"
#include "dump/readback.h"
#include "dump/view.h"
#include "log.h"
#include "state/vitrd.h"

namespace tzo::vitrd {

namespace {

// The first eye's texture of the submitted target, premultiplied as drawn: the target itself for
// one eye; for two, its first-eye columns and cell halves in the one-eye layout.
bool firstEyeTexture(const Surface& s, std::vector<uint8_t>& out) {
  const DmaTarget& t = s.targets[size_t(s.submitIdx)];
  std::string error;
  // A two-eye target is read at its whole width, because the first eye's columns and cell halves
  // are picked out of it below.
  const int w = s.eyes == 2 ? t.width : s.texWidth;
  if (!readRgba(t.fb, w, s.texHeight, out, error)) {
    logging::say("dump", logging::Level::error, "cannot dump surface %s: %s", s.spec.name.c_str(),
                 error.c_str());
    return false;
  }
  if (s.eyes != 2) return true;
  const EyeColumns first = eyeColumns(s.backdropW, 2, s.spec.cropLo, s.spec.cropHi, 0);
  std::vector<CellCopy> cells;
  // Fading slots have atlas cells too; without them their halves would be missing from the one-eye
  // image.
  for (const auto* list : {&s.slabSlots, &s.fadingSlots})
    for (const SlabSlot& slot : *list) cells.push_back({cellForEye(slot, 2, 0), slot.x});
  out = firstEyeImage(out, s.texWidth, s.texHeight, s.backdropH, first.lo, first.hi, cells);
  return true;
}

bool dumpView(const SurfaceDumps& d, const Surface& s, const std::string& path,
              const std::vector<uint8_t>& straight) {
  ViewInputs in = viewInputs(d.view, s);
  std::vector<uint8_t> rgb;
  // The caller has already converted the pixels to straight alpha for the PNG, so they are
  // premultiplied again for sampling.
  if (!renderView(d.viewProgram, d.roomTexture, premultiplied(straight), in, rgb))
    return false;
  if (!writeDumpImage(path, in.width, in.height, 3, rgb)) return false;
  logging::say("dump", logging::Level::info,
               "dumped %s (%dx%d: the surface plus %.0f px around, eye %.2f %.2f %.2f)", path.c_str(),
               in.width, in.height, double(in.margin), double(in.eye.x), double(in.eye.y), double(in.eye.z));
  return true;
}

}  // namespace

SurfaceDumps surfaceDumps(Vitrd& v) {
  ViewSources view;
  view.eye = v.headPose.t;
  view.centre = v.room.map.centre;
  view.radius = v.room.map.radius;
  view.pattern = roomPattern(v.backdrop.pattern);
  view.content = int(v.opt.viewContent);
  view.unitM = v.spec.unitM;
  view.roomDim = v.roomDimAnim.on ? std::clamp(v.roomDimAnim.value, 0.f, 0.9f) : 0.f;
  // The surfaces and the view program are held by reference, so the result must not outlive v; the
  // head position and room values are copies taken now.
  return {v.surfaces,   v.opt.phase,         v.lastPhaseStepNs,           (long long)v.spec.seq,
          v.opt.dumpView, v.programs.progView, v.room.map.filled.texture, view};
}

bool dumpSurfaces(const SurfaceDumps& d, const std::string& dir) {
  if (!dumpDirReady(dir)) return false;
  bool all = true;
  for (auto& sp : d.surfaces) {
    const Surface& s = *sp;
    // A negative index means there is no submitted target; firstEyeTexture would use it as a
    // subscript.
    if (s.submitIdx < 0) continue;
    logging::say("dump", logging::Level::info, "%s",
                 phaseLine(s, d.phase, double(d.lastPhaseStepNs) / 1e9, d.specSeq).c_str());
    std::vector<uint8_t> pixels;
    if (!firstEyeTexture(s, pixels)) {
      all = false;
      continue;
    }
    // Done in place and before both outputs, since writeDumpImage and dumpView are each given
    // straight alpha.
    unpremultiply(pixels);
    const std::string base = dir + "/" + sanitizeKey(s.spec.name);
    if (writeDumpImage(base + ".png", s.texWidth, s.texHeight, 4, pixels))
      logging::say("dump", logging::Level::info, "%s",
                   dumpedLine(base + ".png", s.texWidth, s.texHeight, s.geoLabel, s.geometry,
                              float(s.spec.texW), float(s.spec.texH), d.view.eye)
                       .c_str());
    else
      all = false;
    // dumpView stands to the left of the && so that an earlier failure does not skip it.
    if (d.views && s.geometry.valid) all = dumpView(d, s, base + "-view.png", pixels) && all;
  }
  return all;
}

}  // namespace tzo::vitrd
