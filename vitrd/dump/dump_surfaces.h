// The surface dumps: every drawn surface's texture as a straight-alpha PNG and, with --dump-view,
// the view of it from the head.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dump/view.h"
#include "program.h"

namespace tzo::vitrd {

struct Vitrd;
struct Surface;

// What the surface dumps read: the surfaces, what their phase lines say, and for the views the
// view program, the room map's texture and the view's sources.
struct SurfaceDumps {
  const std::vector<std::unique_ptr<Surface>>& surfaces;
  float phase;               // --phase, negative when not pinned
  uint64_t lastPhaseStepNs;  // the last animation step
  long long specSeq;
  bool views;                // --dump-view
  Program& viewProgram;
  unsigned roomTexture;  // the filled room map
  ViewSources view;
};
// The record's parts for the dumps.
SurfaceDumps surfaceDumps(Vitrd& v);

// Dumps every surface that has submitted a frame into `dir` (created as needed): prints its phase
// line, writes DIR/NAME.png (the first eye's texture, straight alpha) and, with the view option and
// a valid geometry, DIR/NAME-view.png, each followed by its "dumped" line, or by one line naming
// the file and the error when it cannot be written. A directory that cannot be made is reported
// once and nothing is written. True when every file it was to write was written.
bool dumpSurfaces(const SurfaceDumps& d, const std::string& dir);

}  // namespace tzo::vitrd
