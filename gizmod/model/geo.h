// Dimensions of the two player models and the nano's surface finishes. Model space: metres, +x to
// the device's right, +y up along its face, +z out of the face; the face lies at z = depth / 2.
// The asset generator builds its meshes from these same records, so the daemon's uniforms (wheel,
// screen, window) always describe the geometry it loads.
#pragma once

#include <array>
#include <string>

namespace tzo::gizmod {

struct Geo {
  float width;         // outer width (x)
  float height;        // outer height (y)
  float depth;         // outer thickness (z)
  float lcdY;          // y of the screen's centre
  float lcdW;          // screen width
  float lcdH;          // screen height
  float winW;          // width of the glass window over the screen
  float winH;          // height of the window
  float winRadius;     // corner radius of the window, 0 for square corners
  float wheelY;        // y of the click wheel's centre
  float markerRadius;  // radius at which the touch marker glows
  float markerGlow;    // standard deviation of the marker glow
  float rockDeg;       // wheel tilt at a full press, degrees
  float buttonTravel;  // centre-button travel at a full press
};

inline constexpr Geo VIDEO = {0.0618f, 0.1035f, 0.011f,  0.0242f, 0.0508f, 0.0381f, 0.0532f,
                              0.0405f, 0.0f,    -0.024f, 0.0135f, 0.0028f, 2.5f,    0.0005f};
inline constexpr Geo NANO = {0.04f,    0.09f,   0.0065f,  0.02888f, 0.0296f, 0.0222f, 0.03162f,
                             0.02404f, 0.0006f, -0.0133f, 0.0108f,  0.0021f, 2.2f,    0.0004f};

// "nano" picks the nano; every other model name the video model.
inline const Geo& geoFor(const std::string& model) { return model == "nano" ? NANO : VIDEO; }

struct Finish {
  const char* name;
  float r, g, b;    // sRGB, 0..1
  float roughness;  // of the bead-blasted metal
};

inline constexpr std::array<Finish, 6> NANO_FINISHES = {{
    {"silver", 211 / 255.0f, 214 / 255.0f, 218 / 255.0f, 0.42f},
    {"green", 127 / 255.0f, 209 / 255.0f, 42 / 255.0f, 0.40f},
    {"blue", 30 / 255.0f, 169 / 255.0f, 227 / 255.0f, 0.40f},
    {"pink", 236 / 255.0f, 44 / 255.0f, 149 / 255.0f, 0.40f},
    {"black", 22 / 255.0f, 23 / 255.0f, 26 / 255.0f, 0.46f},
    {"red", 224 / 255.0f, 18 / 255.0f, 27 / 255.0f, 0.40f},
}};

// The finish of that name; an unknown name gets "silver".
inline const Finish& finishFor(const std::string& name) {
  for (const Finish& f : NANO_FINISHES)
    if (name == f.name) return f;
  return NANO_FINISHES[0];
}

}  // namespace tzo::gizmod

// The sim's viewer (sim/vrsim) still reads the players' proportions by their unqualified names.
using tzo::gizmod::Geo;
using tzo::gizmod::geoFor;
