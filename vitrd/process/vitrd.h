// The glass daemon's state: one Vitrd record, built in main after the command line is parsed and
// passed by reference to every operation, and one Surface per spec surface, owned by it.
// Members are grouped by the subsystem that gives them their behaviour; each subsystem adds its
// members here under its own heading, in the record's declaration order.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "glass/atlas.h"
#include "glass/slab_slot.h"
#include "motion/motion_tokens.h"
#include "motion/phase_anim.h"
#include "process/options.h"
#include "spec/plate_slot.h"
#include "spec/spec.h"

struct Surface {
  // The surface's layer spec, copied on every application.
  SurfSpec spec;

  // Texture layout: backdrop on top, slab atlas below it; one or two eyes side by side.
  int texWidth = 0;  // per eye
  int texHeight = 0;
  int backdropW = 0;
  int backdropH = 0;
  int eyes = 1;
  float surfaceScale = 0.75f;  // texture pixels per Steam pixel
  bool hasAtlas = false;       // once set it stays set
  Atlas atlas;
  std::vector<SlabSlot> slabSlots;
  std::vector<SlabSlot> fadingSlots;
  std::set<std::string> unplaceable;  // slab ids reported as unplaceable

  // Motion: the cover's materialize phase, the running shape morph, the cover kept while it fades
  // out, and the plates.
  PhaseAnim surfacePhase;
  std::vector<ShapeSpec> morphFrom;
  std::vector<ShapeSpec> exitShapes;
  const tzo_motion::MotionToken* morphRow = nullptr;  // none: no morph runs
  uint64_t morphStartNs = 0;
  std::vector<PlateSlot> plateSlots;
};

struct Vitrd {
  // Command line.
  Options opt;

  // Layer spec and surfaces.
  Spec spec;
  std::vector<std::unique_ptr<Surface>> surfaces;

  // Motion.
  PhaseAnim roomDimAnim;
};
