// What the wearer's view (sim/view) needs from the runtime, taken in one step under the runtime's
// loop so that rendering happens elsewhere: a control command's process, or a thread of the
// runtime's own, never the loop that answers the applications. The overlays' latest textures stay
// in their buffers; the source names them by descriptor.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime.h"
#include "wearer_view.h"

namespace vrsim {

// One texture to read: the buffer's descriptor (borrowed from the runtime in takeViewSource, owned
// by the reader after readViewSource) and its layout (DRM fourcc `format`).
struct ViewTexture {
  uint64_t buffer = 0;
  int fd = -1;
  uint32_t width = 0, height = 0, stride = 0, offset = 0, format = 0;
  uint64_t submits = 0;   // the holding overlay's submissions so far: a new texture counts one more
  uint64_t identity = 0;  // buffer and submission: changes with every new texture
};

// The identity of a buffer's contents after a number of submissions of its overlay.
uint64_t textureIdentity(uint64_t buffer, uint64_t submits);

// Per overlay of `scene.overlays`, where its pixels come from.
struct ViewPixelsFrom {
  int texture = -1;     // index into `textures`; -1: none submitted
  bool steam = false;   // a Steam client overlay: drawn from its picture
  std::string picture;  // the scene's PNG for it; empty: the generated stand-in
  int steamW = 0, steamH = 0;
};

struct ViewSource {
  wearer::Scene scene;
  std::vector<ViewPixelsFrom> from;
  std::vector<ViewTexture> textures;
  int eyeW = 0, eyeH = 0;  // the display's picture per eye
};

// The world as the view draws it now: head, eyes and display, the controllers, and every visible
// overlay with its placement and its latest texture (a box face's is its source overlay's).
void takeViewSource(const Runtime& rt, uint64_t nowNs, ViewSource& out);

// The source as one JSON object (the descriptors travel separately, in the order of `textures`),
// and back; readViewSource takes the descriptors in that order and checks every value.
std::string viewSourceJson(const ViewSource& v);
bool readViewSource(const std::string& json, const std::vector<int>& fds, ViewSource& out,
                    std::string& error);

}  // namespace vrsim
