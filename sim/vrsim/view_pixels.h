// The pixels of a view source (view_source.h): its texture buffers mapped for reading, and the Steam
// overlays' pictures (the scene's PNG, else the generated stand-in of the interface), kept between
// renders so a caller that renders often makes each picture once.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "view_source.h"

namespace vrsim {

struct ViewPixels {
  struct Mapping {
    void* base = nullptr;
    size_t size = 0;
    std::string error;  // why it could not be mapped; empty when mapped
  };
  std::vector<Mapping> maps;  // one per texture of the source last mapped
  struct Picture {
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    std::string problem;  // the scene's picture could not be read: the stand-in is shown
  };
  std::map<std::string, Picture> pictures;  // by key, size and file
};

// Maps every texture of `src` (cheap: call it while the descriptors are valid, e.g. under the
// runtime's loop); unmaps what an earlier call mapped.
void mapViewTextures(const ViewSource& src, ViewPixels& px);

// Points every overlay of `src.scene` at its pixels: its mapped texture, or a Steam overlay's
// picture (made or read here the first time). What cannot be shown goes to `problems`.
void attachViewPixels(ViewSource& src, ViewPixels& px, std::vector<wearer::Unsupported>& problems);

// Unmaps the textures (the pictures stay for the next render).
void unmapViewTextures(ViewPixels& px);

}  // namespace vrsim
