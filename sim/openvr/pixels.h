// Overlay textures that reach vrsim as pixels rather than as an imported buffer: an application's
// OpenGL texture read back in its own context, or the bytes of SetOverlayRaw.
#pragma once

#include <openvr.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vrsim {

// Hands vrsim `rgba` (width x height RGBA bytes, rows in the order given) as the overlay's texture:
// through a buffer of the client's own, imported, shown and released at once, so that vrsim holds
// it exactly as long as the overlay shows it.
vr::EVROverlayError submitPixels(vr::VROverlayHandle_t overlay, const std::vector<uint8_t>& rgba, uint32_t width,
                                 uint32_t height, vr::EColorSpace colorSpace);

// Reverses the order of the rows of `rgba` (width x height RGBA bytes): an OpenGL texture's, bottom
// row first, into the top-first order of vrsim's buffers, so that its picture shows upright, as on
// the headset.
void flipRows(std::vector<uint8_t>& rgba, uint32_t width, uint32_t height);

// Reads the 2D texture `name` back in the calling thread's current GL context, whatever made it
// current, through the GL dispatch library (RGBA8 and SRGB8_ALPHA8; rows as OpenGL stores them,
// bottom row first). False with `why` set when there is no context, no such texture or another
// format; the context's bindings and pack state are as before either way.
bool readGlTexture(uint32_t name, std::vector<uint8_t>& rgba, uint32_t& width, uint32_t& height, std::string& why);

}  // namespace vrsim
