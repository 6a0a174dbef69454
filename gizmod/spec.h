// The device spec: what the client asks gizmod to draw, read from a small JSON file in shared
// memory. The record is updated in place; a file that cannot be read or parsed changes nothing.
#pragma once

#include <cstdint>
#include <string>

#include "log.h"
#include "outside_file.h"
#include "pose.h"

namespace tzo::gizmod {

struct Spec {
  bool open = false;
  std::string hand = "right";   // "left" means the left hand, anything else the right
  quat rot;                     // device body relative to the controller
  v3 centre;                    // metres, in the controller's frame
  float scale = 1.375f;         // "video" model metres to body metres
  float nanoScale = 1.3125f;    // the same for the nano
  std::string model = "video";  // "nano" selects the nano, anything else the "video" model
  std::string finish = "black";
  bool world = false;  // worldRot/worldCentre replace the controller-relative pose
  quat worldRot;
  v3 worldCentre;
};

// The render targets of a layout (the ring of three RGBA8 targets, the 4x multisampled colour and
// 24-bit depth buffers: 3 x 4 + 4 x 4 + 4 x 4 bytes a pixel) may take this much: the largest scales
// a texture of the usual limit could hold would take gigabytes.
constexpr uint64_t kTargetBudgetBytes = 512ull << 20;
constexpr uint64_t kTargetBytesPerPixel = 44;

// What readSpec checks a value against, and the refusals it has reported. A refused value keeps
// the one in force; each refusal prints one line when it differs from the last one of its key.
struct SpecCheck {
  int maxTexture = 16384;  // largest texture side the GPU can render and import
  logging::Change lastScale, lastNanoScale, lastRot, lastCentre, lastWorld;
  // The spec file last refused (not a regular file, too large) and why: printed once for each.
  logging::Change refusedFile;
};

// Applies the document `text` to `spec`. False (nothing changed, nothing printed) when it is not
// one JSON value followed only by whitespace.
bool applySpecText(const std::string& text, Spec& spec, SpecCheck& check);

// Reads the spec file whole and applies it when its identity (inode, size, modification time)
// differs from `seen`, which then takes the new one. Only a regular file of bounded size is read;
// one that is missing or refused leaves `seen` as it was, so it is looked at again next time. A
// refused file prints one line "PATH: REASON (keeping the previous spec)" for each identity it
// is refused with. True when the file was read.
bool readSpec(const std::string& path, Spec& spec, SpecCheck& check, FileIdentity& seen);

}  // namespace tzo::gizmod
