// gizmod_view: puts a gizmod dump's face images back on the box, as the compositor's consumer does,
// and writes what each eye sees as a PNG, plus the two side by side.
//   gizmod_view STATUS.json DUMP.rgba DUMP.json OUT_PREFIX [--size WxH] [--scale S] [--nano-scale S]
//               [--request PATH] [--wait S]
// writes OUT_PREFIX-left.png, OUT_PREFIX-right.png and OUT_PREFIX-pair.png. The scales (the device
// spec's, by default its defaults) place the video behind the shown model's screen. While the dump
// request is there, it first waits for the dump it asks for (dump_wait.h).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "box_view.h"
#include "dump_wait.h"
#include "gfx.h"
#include "json.h"
#include "model/geo.h"
#include "paths.h"

#include <stb/stb_image_write.h>

using namespace tzo;
using namespace tzo::gizmod;

namespace {

const char kUsage[] =
    "usage: gizmod_view STATUS.json DUMP.rgba DUMP.json OUT_PREFIX [--size WxH] [--scale S] [--nano-scale S] "
    "[--request PATH] [--wait S]\n";

// The defaults quoted here are plain text, separate from the initial values in main; a change to
// one needs the same change in the other.
const char kHelp[] =
    "Puts a gizmod dump's face images back on the box and writes what each eye sees:\n"
    "OUT_PREFIX-left.png, OUT_PREFIX-right.png and OUT_PREFIX-pair.png.\n"
    "  STATUS.json      gizmod's status file (its box layout), e.g. /dev/shm/tzo/gizmod-out.json\n"
    "  DUMP.rgba        the dump image, e.g. /tmp/tzo/gizmod-dump.rgba\n"
    "  DUMP.json        the dump description, e.g. /tmp/tzo/gizmod-dump.json\n"
    "  --size WxH       each eye's picture (default 480x640)\n"
    "  --scale S        the device spec's scale, for the video behind the screen (default 1.375)\n"
    "  --nano-scale S   the same for the nano model (default 1.3125)\n"
    "  --request PATH   the dump request (default gizmod-dump.req beside DUMP.rgba): while it is there,\n"
    "                   the dump it asks for is waited for, so `touch` it and run this at once\n"
    "  --wait S         seconds to wait for that dump (default 10), then one line and exit 1\n"
    "Exit codes: 0 written, 1 no dump or a file that cannot be read or written, 2 bad arguments.\n";

// Returns the exit code for bad arguments, so that main can end with `return usage()`.
int usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

// Reads the bound framebuffer (w x h) into rows top first, without alpha.
std::vector<unsigned char> readRgb(int w, int h) {
  std::vector<unsigned char> rgba(size_t(w) * size_t(h) * 4), rgb(size_t(w) * size_t(h) * 3);
  // Keeps the rows at exactly w * 4 bytes, as the index arithmetic below expects.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      // GL hands over the bottom row first, so the row is mirrored: with h = 640, output row 0
      // comes from row 639. Copying three of the four bytes drops the alpha.
      const unsigned char* s = &rgba[(size_t(h - 1 - y) * size_t(w) + size_t(x)) * 4];
      std::memcpy(&rgb[(size_t(y) * size_t(w) + size_t(x)) * 3], s, 3);
    }
  }
  return rgb;
}

// The rows are packed, w * 3 bytes each. A failure is reported here, so the caller just has to
// carry the result into the exit code.
bool writePng(const std::string& path, int w, int h, const std::vector<unsigned char>& rgb) {
  if (!stbi_write_png(path.c_str(), w, h, 3, rgb.data(), w * 3)) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return false;
  }
  std::printf("wrote %s\n", path.c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Tested before the argument count, since --help comes without the four required arguments.
  if (argc >= 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, stdout);
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (argc < 5) return usage();
  int w = 480, h = 640;
  float scale = 1.375f, nanoScale = 1.3125f, waitSeconds = 10;
  std::string request = dirname(argv[2]) + "/gizmod-dump.req";
  // Options come in pairs of name and value. A name left without a value at the end makes `ok`
  // false, which fails each comparison and ends in the usage message, as an unknown name does.
  for (int i = 5; i < argc; i += 2) {
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    bool ok = value != nullptr;
    if (ok && std::strcmp(argv[i], "--size") == 0)
      ok = std::sscanf(value, "%dx%d", &w, &h) == 2 && w >= 16 && h >= 16 && w <= 4096 && h <= 4096;
    else if (ok && std::strcmp(argv[i], "--scale") == 0)
      ok = std::sscanf(value, "%f", &scale) == 1 && scale >= 0.25f && scale <= 4;
    else if (ok && std::strcmp(argv[i], "--nano-scale") == 0)
      ok = std::sscanf(value, "%f", &nanoScale) == 1 && nanoScale >= 0.25f && nanoScale <= 4;
    else if (ok && std::strcmp(argv[i], "--request") == 0)
      request = value;
    else if (ok && std::strcmp(argv[i], "--wait") == 0)
      ok = std::sscanf(value, "%f", &waitSeconds) == 1 && waitSeconds >= 0 && waitSeconds <= 600;
    else
      ok = false;
    if (!ok) return usage();
  }
  std::string statusText, descriptionText, error;
  // Must come before any dump file is read, otherwise the image and eyes could be those of an
  // earlier frame. Seconds become milliseconds: 2.5 gives 2500, and the limit of 600 fits an int
  // easily.
  if (!awaitFreshDump(request, argv[2], argv[3], int(waitSeconds * 1000), error)) {
    std::fprintf(stderr, "gizmod_view: %s\n", error.c_str());
    return 1;
  }
  BoxLayout box;
  DumpImage dump;
  v3 eyes[2];
  std::string model;
  if (!readFile(argv[1], statusText) || !readBoxLayout(statusText, box, error)) {
    // `error` is still empty when the file itself could not be read, because the parser after ||
    // never ran; that selects the general message.
    std::fprintf(stderr, "%s: %s\n", argv[1], error.empty() ? "cannot read" : error.c_str());
    return 1;
  }
  if (!readDumpImage(argv[2], dump, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  if (!readFile(argv[3], descriptionText) || !readDumpEyes(descriptionText, eyes, model, error)) {
    std::fprintf(stderr, "%s: %s\n", argv[3], error.empty() ? "cannot read" : error.c_str());
    return 1;
  }
  // Tile positions are pixels within the layout's texture size. With an image of another size they
  // would pick out the wrong areas.
  if (dump.w != box.texW || dump.h != box.texH) {
    std::fprintf(stderr, "the dump is %dx%d, the status file's layout %dx%d: not the same layout\n", dump.w,
                 dump.h, box.texW, box.texH);
    return 1;
  }
  // Everything up to here works without GL; from here on the calls need the context that init sets
  // up.
  Gfx gfx;
  if (!gfx.init()) return 1;
  GLuint texture = 0, colour = 0, fb = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, dump.w, dump.h, 0, GL_RGBA, GL_UNSIGNED_BYTE, dump.rgba.data());
  // The default minifying filter expects mipmaps, and just level 0 is uploaded; without this line
  // the texture would be incomplete and could not be sampled properly.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glGenRenderbuffers(1, &colour);
  glBindRenderbuffer(GL_RENDERBUFFER, colour);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
  glGenFramebuffers(1, &fb);
  glBindFramebuffer(GL_FRAMEBUFFER, fb);
  // Colour is the sole attachment, which suffices because drawBox turns the depth test off. The
  // framebuffer stays bound for both the drawing and the reading below.
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);

  // The shown model's screen, scaled as the spec scales it.
  const Geo& geo = geoFor(model);
  const float s = model == "nano" ? nanoScale : scale;
  Screen screen;
  screen.shown = true;
  // Half the depth along +z puts the centre on the model's front face. The scale applies to
  // position and size alike, so the screen keeps its place on the body.
  screen.centre = v3{0, geo.lcdY, geo.depth / 2} * s;
  screen.halfW = geo.lcdW / 2 * s;
  screen.halfH = geo.lcdH / 2 * s;
  const std::string prefix = argv[4];
  std::vector<unsigned char> views[2];
  bool ok = true;
  // Index 0 is the left eye, both in `eyes` and in the texture's pair of images. Both eyes use the
  // same framebuffer, so each view is read back before the next draw clears it.
  for (int e = 0; e < 2; e++) {
    drawBox(texture, box, e, eyes[e], cameraFor(eyes[e], box.half, float(w) / float(h)), w, h, screen);
    views[e] = readRgb(w, h);
    // writePng stands before && so that it runs even after an earlier failure: one unwritable file
    // does not stop the others, but the exit code still becomes 1.
    ok = writePng(prefix + (e == 0 ? "-left.png" : "-right.png"), w, h, views[e]) && ok;
  }
  // Two pictures of three bytes per pixel, hence 6.
  std::vector<unsigned char> pair(size_t(w) * size_t(h) * 6);
  for (int y = 0; y < h; y++) {
    // Each output row holds the left view's row, then the right's. With w = 480, the right half of
    // row 1 starts at pixel 960 + 480 = 1440, byte 4320.
    for (int e = 0; e < 2; e++)
      std::memcpy(&pair[(size_t(y) * size_t(2 * w) + size_t(e * w)) * 3],
                  &views[e][size_t(y) * size_t(w) * 3], size_t(w) * 3);
  }
  ok = writePng(prefix + "-pair.png", 2 * w, h, pair) && ok;
  // The GL objects go while their context still exists, so teardown comes last.
  glDeleteFramebuffers(1, &fb);
  glDeleteRenderbuffers(1, &colour);
  glDeleteTextures(1, &texture);
  gfx.teardown();
  return ok ? 0 : 1;
}
