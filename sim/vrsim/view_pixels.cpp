/*
 * Lets the renderer read overlay pixels in place, without copying the texture buffers.
 * mapViewTextures has to run first, while the descriptors are open; attachViewPixels then looks up
 * each overlay's texture by its index in the mappings. The pointers it hands out hold until the
 * textures are unmapped or mapped anew. Steam pictures live in their own table, which unmapping
 * leaves alone.
 */
#include "view_pixels.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "gamepad_picture.h"
#include "steam_picture.h"

namespace vrsim {
namespace {

// Packs the first letter into the lowest byte: 'A', 'B', '2', '4' gives 0x34324241.
constexpr uint32_t fourcc(char a, char b, char c, char d) {
  return static_cast<uint32_t>(a) | static_cast<uint32_t>(b) << 8 | static_cast<uint32_t>(c) << 16 |
         static_cast<uint32_t>(d) << 24;
}

ViewPixels::Mapping mapTexture(const ViewTexture& t) {
  ViewPixels::Mapping m;
  struct stat st;
  // Computed in 64 bits because stride times height can pass 32: 2^20 bytes by 16384 rows is 2^34.
  // The offset is included since the mapping starts at byte 0, as mmap takes only page-aligned
  // offsets; attachViewPixels adds the offset back.
  uint64_t end = static_cast<uint64_t>(t.offset) + static_cast<uint64_t>(t.stride) * t.height;
  // Pixels take four bytes, so a width of 100 needs a stride of at least 400.
  if (t.width == 0 || t.height == 0 || t.stride < t.width * 4) {
    m.error = "a texture of " + std::to_string(t.width) + "x" + std::to_string(t.height) + " and stride " +
              std::to_string(t.stride);
  } else if (fstat(t.fd, &st) != 0 || st.st_size < 0 || static_cast<uint64_t>(st.st_size) < end) {
    // Checked before mapping, because touching pages past the end of a file raises SIGBUS.
    m.error = "its buffer is shorter than its rows";
  } else {
    void* base = mmap(nullptr, static_cast<size_t>(end), PROT_READ, MAP_SHARED, t.fd, 0);
    if (base == MAP_FAILED)
      m.error = std::string("mmap: ") + std::strerror(errno);
    else
      m = {base, static_cast<size_t>(end), ""};
  }
  return m;
}

const ViewPixels::Picture& pictureFor(ViewPixels& px, const std::string& key, const ViewPixelsFrom& f) {
  std::string id = key + "@" + std::to_string(f.steamW) + "x" + std::to_string(f.steamH) + ":" + f.picture;
  auto known = px.pictures.find(id);
  if (known != px.pictures.end()) return known->second;
  ViewPixels::Picture p;
  std::string error;
  if (!f.picture.empty() && !readSteamPicture(f.picture, p.rgba, p.w, p.h, error))
    p.problem = "picture " + f.picture + ": " + error + "; drawn from the stand-in";
  if (f.picture.empty() || !p.problem.empty()) {
    p.w = f.steamW;
    p.h = f.steamH;
    p.rgba = wearer::gamepadPicture(key, p.w, p.h);
  }
  // References into a std::map survive later insertions, so overlays attached earlier keep valid
  // pointers.
  return px.pictures[id] = p;
}

}  // namespace

void mapViewTextures(const ViewSource& src, ViewPixels& px) {
  unmapViewTextures(px);
  // A texture that failed still gets an entry, which keeps `maps` in step with `src.textures`.
  for (const ViewTexture& t : src.textures) px.maps.push_back(mapTexture(t));
}

void unmapViewTextures(ViewPixels& px) {
  for (const ViewPixels::Mapping& m : px.maps)
    if (m.base) munmap(m.base, m.size);
  px.maps.clear();
}

void attachViewPixels(ViewSource& src, ViewPixels& px, std::vector<wearer::Unsupported>& problems) {
  for (size_t i = 0; i < src.scene.overlays.size() && i < src.from.size(); i++) {
    wearer::Overlay& o = src.scene.overlays[i];
    const ViewPixelsFrom& f = src.from[i];
    // Cleared first, so an overlay that gets nothing below keeps no pointer from an earlier
    // attach.
    o.pixels = {};
    if (f.texture >= 0 && static_cast<size_t>(f.texture) < px.maps.size()) {
      const ViewPixels::Mapping& m = px.maps[f.texture];
      const ViewTexture& t = src.textures[f.texture];
      bool rgba = t.format == fourcc('A', 'B', '2', '4') || t.format == fourcc('X', 'B', '2', '4');
      bool bgra = t.format == fourcc('A', 'R', '2', '4') || t.format == fourcc('X', 'R', '2', '4');
      if (!m.base) {
        problems.push_back({o.key, "its texture cannot be read: " + m.error});
      } else if (!rgba && !bgra) {
        problems.push_back({o.key, "texture format " + std::to_string(t.format)});
      } else {
        // The X formats carry no alpha, so their fourth byte must not be used as one.
        bool opaque = t.format == fourcc('X', 'B', '2', '4') || t.format == fourcc('X', 'R', '2', '4');
        o.pixels = {static_cast<const uint8_t*>(m.base) + t.offset,
                    t.width,
                    t.height,
                    t.stride,
                    bgra,
                    opaque,
                    t.identity};
      }
    } else if (f.steam && f.steamW > 0 && f.steamH > 0) {
      const ViewPixels::Picture& p = pictureFor(px, o.key, f);
      if (!p.problem.empty()) problems.push_back({o.key, p.problem});
      // The same picture as at the previous render: the renderer keeps its upload.
      o.pixels = {p.rgba.data(),
                  static_cast<uint32_t>(p.w),
                  static_cast<uint32_t>(p.h),
                  static_cast<uint32_t>(p.w) * 4,
                  false,
                  false,
                  reinterpret_cast<uintptr_t>(p.rgba.data())};
      o.textureType = 8;  // the stand-in is ours, whatever the Steam client would hand over
    }
  }
}

}  // namespace vrsim
