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

#include "gfx.h"
#include "glass/atlas.h"
#include "glass/slab_slot.h"
#include "motion/motion_tokens.h"
#include "motion/phase_anim.h"
#include "process/options.h"
#include "process/shaders.h"
#include "program.h"
#include "room/room.h"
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

  // GPU context and programs.
  Gfx gfx;
  Program progGlass, progRoomUpdate, progPush, progPull, progRow, progHfill, progTestroom, progView;
  unsigned vao = 0;  // the one vertex array object, bound for the life of the context

  // Room map (room/): the map and its fill, the test backdrop's room, the feed luminance it
  // sets, and the bookkeeping of the room map file.
  bool testRoomMade = false;  // the test backdrop's room has been painted
  Room room;
  float env = 0;              // feed luminance EMA of the last room update ("env")
  bool envValid = false;
  uint64_t firstFeedNs = 0;   // the room map's first integration; 0 before
  bool roomChanged = false;   // the room map changed since the last frame
  uint64_t roomSavedUpdates = 0;  // room.updates at the last successful save
  uint64_t lastKeepRoomNs = 0;

  // Layer spec and surfaces.
  Spec spec;
  std::vector<std::unique_ptr<Surface>> surfaces;

  // Motion.
  PhaseAnim roomDimAnim;

  // Shaders (process/shaders.cpp). The text of a shader file: from the --shaders directory when it
  // is there (else a warning and the built-in copy), "" and a message for a name not built in.
  std::string shaderSource(const std::string& name) const;
  ShaderSources shaderSources() const;
  // Builds the eight programs in order; false at the first that does not compile or link.
  bool buildPrograms();
};
