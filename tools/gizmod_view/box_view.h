// The consumer's side of gizmod's texture: the box and its face images as the status file
// publishes them, the dump that holds one handed-off texture, and the box drawn with one eye's face
// images from that eye, as a compositor shows the device.
#pragma once

#include <GLES3/gl3.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pose.h"

using namespace tzo;

// One face of the box: its frame in body space and where the left eye's image lies in the texture
// (GL pixels, y up); the right eye's image is the same size, w + 14 pixels further right.
struct BoxFace {
  const char* name;
  v3 centre, u, v, n;
  float sizeU = 0, sizeV = 0;
  int x = 0, y = 0, w = 0, h = 0;
};

struct BoxLayout {
  int texW = 0, texH = 0;
  v3 half;  // the box's half extents, body metres
  BoxFace faces[6];
  int videoX = -1, videoY = -1;  // the first 320 x 240 copy of the video frame; -1 when not published
};

// From the status file's "texW", "texH", "box", "tiles" and "video"; false with a reason when any
// but the video is missing or out of range.
bool readBoxLayout(const std::string& statusText, BoxLayout& out, std::string& error);

// The dump image: "RGBA", width and height as little-endian int32, then the pixels bottom row first.
struct DumpImage {
  int w = 0, h = 0;
  std::vector<uint8_t> rgba;
};
bool readDumpImage(const std::string& path, DumpImage& out, std::string& error);

// The dump description: both eyes in body space, and the model's name.
bool readDumpEyes(const std::string& text, v3 eyes[2], std::string& model, std::string& error);

// A camera at the eye looking at the box's centre, body +y up, its field of view just wide enough
// for the whole box: column-major view and projection.
struct BoxCamera {
  float view[16];
  float proj[16];
};
BoxCamera cameraFor(v3 eye, v3 half, float aspect);

// The player's screen in body space, where the video is shown behind the transparent LCD: its
// centre on the face and half sizes. `shown` false draws no video.
struct Screen {
  bool shown = false;
  v3 centre;
  float halfW = 0, halfH = 0;
};

// Draws into the bound framebuffer (viewport w x h): a grey backdrop, the video frame (the first
// row of the file at the top) on the screen, then every face the eye sees from outside, textured
// with that eye's image of it from `texture` (the dump, premultiplied), so that the video shows
// only where the device's LCD lets it through.
void drawBox(GLuint texture, const BoxLayout& box, int eyeIndex, v3 eye, const BoxCamera& camera, int w,
             int h, const Screen& screen = {});
