// gizmod_video: writes video frames for gizmod's screen the way a producer should, a temporary file
// renamed over the video file, so the daemon never reads a torn frame.
//
//   gizmod_video [--out PATH] [--pattern N] [--rgba FILE] [--width W] [--height H]
//                [--count N] [--interval MS]
//
// The file's directory is created when missing (mode 0700). A frame is the "PVID" header (the frame number, then width
// and height as little-endian int32) and width x height RGBA pixels, the first row first. The picture is a
// test pattern (horizontal red ramp, vertical green ramp, blue from the pattern number, opaque) or the pixels
// of an RGBA file ("RGBA", width, height as uint32, then the pixels) of the frame's size. --width and
// --height (default 320 x 240) also make frames the daemon must ignore. --count writes that many frames (0:
// until stopped), --interval milliseconds apart, the pattern number counting up.
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "atomic_file.h"
#include "json.h"
#include "paths.h"

using namespace tzo;

namespace {

struct Args {
  std::string out = "/dev/shm/tzo/gizmod-video";
  std::string rgba;
  int pattern = 0;
  int width = 320;
  int height = 240;
  int count = 1;
  int interval = 100;
};

bool number(const char* s, int lo, int hi, int& out) {
  char* end = nullptr;
  long v = std::strtol(s, &end, 10);
  if (!*s || *end || v < lo || v > hi) return false;
  out = int(v);
  return true;
}

const char kHelp[] =
    "gizmod_video [options]: writes video frames for gizmod's screen (a temporary renamed over the file)\n"
    "  --out PATH      the video file (default /dev/shm/tzo/gizmod-video; its directory is made, mode 0700)\n"
    "  --pattern N     the test pattern's number: red ramp across, green down, blue from N (default 0)\n"
    "  --rgba FILE     the pixels of an RGBA file (\"RGBA\", width, height as uint32, pixels) instead\n"
    "  --width W       frame width (default 320; gizmod ignores frames of any other size)\n"
    "  --height H      frame height (default 240)\n"
    "  --count N       frames to write, the pattern number counting up (default 1; 0: until stopped)\n"
    "  --interval MS   milliseconds between frames (default 100)\n"
    "Exit codes: 0 written, 1 a file could not be read or written, 2 bad arguments.\n";

int usage(const char* why) {
  std::fprintf(stderr, "gizmod_video: %s\n", why);
  std::fputs(
      "usage: gizmod_video [--out PATH] [--pattern N] [--rgba FILE] [--width W] [--height H] [--count N] "
      "[--interval MS]\n",
      stderr);
  return 2;
}

void put32(std::string& b, uint32_t v) {
  for (int i = 0; i < 4; i++) b.push_back(char((v >> (8 * i)) & 0xff));
}

uint32_t get32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; i--) v = v << 8 | uint8_t(b[at + size_t(i)]);
  return v;
}

// The frame's pixels: the RGBA file's, or the pattern.
bool pixels(const Args& a, uint32_t frame, std::string& out) {
  size_t n = size_t(a.width) * size_t(a.height) * 4;
  if (!a.rgba.empty()) {
    std::string file;
    if (!readFile(a.rgba, file) || file.size() < 12 || file.compare(0, 4, "RGBA") != 0 ||
        get32(file, 4) != uint32_t(a.width) || get32(file, 8) != uint32_t(a.height) || file.size() < 12 + n) {
      std::fprintf(stderr, "gizmod_video: %s is not a %dx%d RGBA file\n", a.rgba.c_str(), a.width, a.height);
      return false;
    }
    out.assign(file, 12, n);
    return true;
  }
  out.resize(n);
  for (int y = 0; y < a.height; y++)
    for (int x = 0; x < a.width; x++) {
      char* p = &out[(size_t(y) * size_t(a.width) + size_t(x)) * 4];
      p[0] = char(x * 255 / (a.width > 1 ? a.width - 1 : 1));
      p[1] = char(y * 255 / (a.height > 1 ? a.height - 1 : 1));
      p[2] = char((uint32_t(a.pattern) + frame) * 37u & 0xffu);
      p[3] = char(255);
    }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Args a;
  for (int i = 1; i < argc; i++) {
    std::string opt = argv[i];
    if (opt == "--help") {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (i + 1 >= argc) return usage(("missing value for " + opt).c_str());
    const char* v = argv[++i];
    bool ok = true;
    if (opt == "--out")
      a.out = v;
    else if (opt == "--rgba")
      a.rgba = v;
    else if (opt == "--pattern")
      ok = number(v, 0, 1 << 30, a.pattern);
    else if (opt == "--width")
      ok = number(v, 1, 4096, a.width);
    else if (opt == "--height")
      ok = number(v, 1, 4096, a.height);
    else if (opt == "--count")
      ok = number(v, 0, 1 << 30, a.count);
    else if (opt == "--interval")
      ok = number(v, 0, 3600000, a.interval);
    else
      return usage(("unknown option " + opt).c_str());
    if (!ok) return usage(("bad value for " + opt).c_str());
  }
  // Private, as the daemons make their shared-memory directory when they start first.
  mkdirs(dirname(a.out), kPrivateDirMode);
  for (uint32_t frame = 0; a.count == 0 || frame < uint32_t(a.count); frame++) {
    std::string header = "PVID", body;
    put32(header, frame);
    put32(header, uint32_t(a.width));
    put32(header, uint32_t(a.height));
    if (!pixels(a, frame, body)) return 1;
    if (!writeAtomic(a.out, {header, body})) {
      std::fprintf(stderr, "gizmod_video: cannot write %s\n", a.out.c_str());
      return 1;
    }
    if (a.count == 0 || frame + 1 < uint32_t(a.count)) {
      timespec ts = {a.interval / 1000, long(a.interval % 1000) * 1000000L};
      nanosleep(&ts, nullptr);
    }
  }
  return 0;
}
