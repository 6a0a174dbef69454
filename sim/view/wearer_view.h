// The wearer's view: what each eye of the simulated headset sees, composited as the runtime's
// compositor composites overlays. Behind everything the passthrough (the test room the camera
// films, seen from the eye); over it every visible overlay, in sort order and then by distance
// (farthest first), each a quad placed by its transform (standing space or relative to a tracked
// device), as wide as its width and as tall as the aspect of its texture bounds makes it, its
// texture tinted by its colour, faded by its alpha, blended in linear light from sRGB or linear
// bytes, premultiplied or not, and split between the eyes when it is side-by-side stereo.
//
// The caller describes the world in a Scene (plain values and pointers to pixels it keeps alive
// for the call) and renders on a GLES 3 context it owns and has made current; nothing here talks to
// the runtime, so the same code serves `vrsim ctl view` and a thread inside the runtime process.
#pragma once

#include <GLES3/gl3.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "pose.h"

using namespace tzo;

namespace wearer {

// An eye's field of view as tangents of its four half-angles (left and bottom negative), the
// numbers IVRSystem::GetProjectionRaw reports.
struct Fov {
  float left = -1, right = 1, top = 1, bottom = -1;
};

struct Eye {
  Pose toHead;  // eye to head (the head's frame: x right, y up, looking along -z)
  Fov fov;
};

// A tracked device's pose in standing space, by OpenVR device index (0 the head).
struct TrackedPose {
  uint32_t index = 0;
  Pose pose;
  bool valid = true;
};

// An overlay's latest texture: rows from the top, 4 bytes a pixel.
struct Pixels {
  const uint8_t* data = nullptr;  // null: the overlay has no texture to show
  uint32_t width = 0, height = 0, stride = 0;
  bool bgra = false;    // B, G, R, A bytes; else R, G, B, A
  bool opaque = false;  // the fourth byte is padding (an X format): alpha 1
  // Non-zero when the caller can name these exact pixels (buffer and submission): the same
  // identity on the same overlay key as at the previous render skips the upload.
  uint64_t identity = 0;
};

struct Overlay {
  std::string key;
  bool visible = true;
  uint32_t flags = 0;  // VROverlayFlags bits
  float width = 1;     // metres
  Pose transform;      // the quad's centre and orientation (it faces +z of its own frame)
  // The tracked device index the transform is relative to; kAbsolute for standing space.
  uint32_t relativeTo = kAbsolute;
  static constexpr uint32_t kAbsolute = 0xFFFFFFFFu;
  float bounds[4] = {0, 0, 1, 1};  // uMin, vMin, uMax, vMax; v runs down from the texture's top
  float colour[3] = {1, 1, 1};
  float alpha = 1;
  uint32_t sortOrder = 0;
  int32_t colorSpace = 0;   // vr::EColorSpace of the last submission: Auto and Gamma are sRGB bytes
  int32_t textureType = 8;  // vr::ETextureType of the last submission
  float curvature = 0;
  Pixels pixels;
};

// The passthrough behind everything: the camera stand-in's procedural room around `centre`.
struct Room {
  bool shown = true;     // false: black, as with the passthrough off
  bool stripes = false;  // the stripes chart instead of the box room
  v3 centre{0, 1.1f, 0};
};

struct Scene {
  Pose head;  // head to standing space
  Eye eyes[2];
  std::vector<TrackedPose> devices;
  std::vector<Overlay> overlays;
  Room room;
};

enum class Which { Left, Right, Pair };

// Something the view could not draw as asked: the overlay's key and what was not simulated. The
// overlay is still drawn as well as the view can.
struct Unsupported {
  std::string key;
  std::string what;
};

struct Report {
  int drawn = 0;  // overlay quads drawn (a pair counts each eye)
  std::vector<Unsupported> unsupported;
};

struct CachedTexture {
  GLuint tex = 0;
  uint32_t width = 0, height = 0;
  uint64_t identity = 0;
};

// The renderer's GPU objects, made on and used with one context.
struct Renderer {
  GLuint roomProgram = 0, stripesProgram = 0, overlayProgram = 0;  // the box room's, the stripes chart's
  GLuint vao = 0;
  GLuint fbo = 0, colour = 0;
  int fbW = 0, fbH = 0;
  std::map<std::string, CachedTexture> textures;  // by overlay key
  // The passthrough last drawn, copied instead of drawn again while nothing it is drawn from has
  // changed (a live page's frames while only the daemons' textures change): its own target, the
  // size of `fbo`, and the numbers it was drawn from (empty: none kept).
  GLuint roomFbo = 0, roomColour = 0;
  std::vector<float> roomDrawnFrom;
  std::vector<uint8_t> readBack;  // the last picture as read, bottom row first
};

// Builds the programs on the current context; false with one printed line on failure.
bool initRenderer(Renderer& r);
// Deletes every GPU object (the same context must be current).
void releaseRenderer(Renderer& r);

// Renders `which` at eyeW x eyeH pixels per eye into `rgba` (row 0 at the top, sRGB, opaque); a
// pair is the left eye then the right side by side, 2 eyeW wide. False with one printed line when
// the size is refused or GL fails.
bool renderView(Renderer& r, const Scene& scene, Which which, int eyeW, int eyeH, std::vector<uint8_t>& rgba,
                Report& report);

// The geometry the renderer uses, for callers that point at things in the picture.
// The eye's pose in standing space.
Pose eyePose(const Scene& scene, int eye);
// The overlay's centre pose in standing space; false when the device it rides is not tracked.
bool overlayPose(const Scene& scene, const Overlay& o, Pose& out);
// The overlay's height in metres for an eye's part of its texture (width x bounds aspect).
float overlayHeight(const Overlay& o);

}  // namespace wearer
