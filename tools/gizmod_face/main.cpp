// gizmod_face: one eye's image of one face of the box from a gizmod dump, as a PNG to look at.
//
//   gizmod_face DUMP.rgba STATUS.json FACE OUT.png [left|right]
//
// DUMP is the dump image ("/tmp/tzo/gizmod-dump.rgba": "RGBA", width, height, then the texture's
// rows bottom first), STATUS the daemon's status file of the same layout (its "tiles" say where
// each face's images lie), FACE one of front, back, right, left, top, bottom. The PNG keeps the
// premultiplied colour and alpha as they are, the image's top row first.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "json.h"

#include <stb/stb_image_write.h>

using namespace tzo;

int main(int argc, char** argv) {
  if (argc < 5 || argc > 6) {
    std::fprintf(stderr, "usage: gizmod_face DUMP.rgba STATUS.json FACE OUT.png [left|right]\n");
    return 2;
  }
  const std::string face = argv[3];
  const int eye = argc == 6 && std::string(argv[5]) == "right" ? 1 : 0;
  std::string dump, status, error;
  if (!readFile(argv[1], dump) || dump.size() < 12 || dump.compare(0, 4, "RGBA") != 0) {
    std::fprintf(stderr, "%s is not a gizmod dump\n", argv[1]);
    return 1;
  }
  uint32_t w = 0, h = 0;
  std::memcpy(&w, dump.data() + 4, 4);
  std::memcpy(&h, dump.data() + 8, 4);
  if (w == 0 || h == 0 || w > 16384 || h > 16384 || dump.size() < 12 + uint64_t(w) * h * 4) {
    std::fprintf(stderr, "%s: a %u x %u dump needs more bytes\n", argv[1], w, h);
    return 1;
  }
  JVal doc;
  if (!readFile(argv[2], status) || !readDocument(status, doc, error)) {
    std::fprintf(stderr, "%s: not a status file (%s)\n", argv[2], error.c_str());
    return 1;
  }
  const JVal* tiles = doc.get("tiles");
  const JVal* tile = tiles ? tiles->get(face) : nullptr;
  if (!tile || tile->items.size() != 4) {
    std::fprintf(stderr, "%s: no tile \"%s\"\n", argv[2], face.c_str());
    return 1;
  }
  const int tw = int(tile->items[2].number), th = int(tile->items[3].number);
  const int x0 = int(tile->items[0].number) + eye * (tw + 14), y0 = int(tile->items[1].number);
  if (tw <= 0 || th <= 0 || x0 < 0 || y0 < 0 || uint32_t(x0 + tw) > w || uint32_t(y0 + th) > h) {
    std::fprintf(stderr, "tile \"%s\" lies outside the %u x %u dump\n", face.c_str(), w, h);
    return 1;
  }
  // The dump's rows run bottom first; the PNG's top first.
  std::vector<uint8_t> png(size_t(tw) * th * 4);
  for (int r = 0; r < th; r++)
    std::memcpy(&png[size_t(r) * tw * 4], dump.data() + 12 + (size_t(y0 + th - 1 - r) * w + x0) * 4, size_t(tw) * 4);
  if (!stbi_write_png(argv[4], tw, th, 4, png.data(), tw * 4)) {
    std::fprintf(stderr, "cannot write %s\n", argv[4]);
    return 1;
  }
  std::printf("%s: the %s eye's %s image, %d x %d\n", argv[4], eye ? "right" : "left", face.c_str(), tw, th);
  return 0;
}
