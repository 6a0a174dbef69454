// Video frames on the player's screen: another process replaces the video file ("PVID" header, a
// 320 x 240 RGBA picture); the daemon uploads each new usable frame into its video texture and
// copies that into every target it hands off, twice, at the layout's video origin.
#pragma once

#include <string>

#include "gizmod.h"

namespace tzo::gizmod {

constexpr const char* kVideoPath = "/dev/shm/tzo/gizmod-video";
constexpr size_t kVideoHeader = 16;
constexpr size_t kVideoBytes = kVideoHeader + size_t(kVideoW) * kVideoH * 4;

// Whether the bytes hold a usable frame: "PVID", width 320 and height 240 (little-endian int32 at
// offsets 8 and 12), and the whole picture.
bool videoFrameUsable(const std::string& bytes);

// The video texture (opaque black) and its framebuffer.
bool createVideo(Video& v);
void releaseVideo(Video& v);
// Reads the file when its identity changed since the last read and uploads the frame when it is
// usable; otherwise the picture stays. True when a new picture was uploaded.
bool pollVideo(Video& v, const std::string& path);
// Copies the picture into `fb` at (x, y) and at (x + 320, y), nearest filtering.
void copyVideo(const Video& v, GLuint fb, int x, int y);

}  // namespace tzo::gizmod
