// Proportions of the two players beyond their Geo records: wheel and button radii, edge roundings,
// the nano's end caps and where the ports sit. Meshes and textures both read them, so a print
// always lands on the part it belongs to. Metres, model space.
#pragma once

#include "model/geo.h"

// The click wheel, its well and the centre button of one model (centred at x = 0, y = wheelY).
struct WheelDims {
  double wheelR;    // outer radius of the wheel
  double innerR;    // radius of the wheel's centre opening
  double wellR;     // radius of the well the wheel sits in
  double centerR;   // radius of the centre button
  double labelR;    // radius of the printed labels' centres
  double labelCap;  // cap height of the printed word
};

// The marker circle runs through the middle of the wheel's ring.
inline constexpr WheelDims kVideoWheel = {0.0195, 0.0075, 0.0199, 0.0071, 0.0139, 0.0021};
inline constexpr WheelDims kNanoWheel = {0.0154, 0.0062, 0.0158, 0.0058, 0.0110, 0.0016};

// Video model: the face's corner radius, the plastic front's rounded lip and depth, the steel
// back's rounding, and the ports on its top and bottom walls (centred in z at kVideoPortZ).
inline constexpr double kVideoCorner = 0.008;
inline constexpr double kVideoLip = 0.001;
inline constexpr double kVideoPlateDepth = 0.0026;
inline constexpr double kVideoBackRound = 0.0032;
inline constexpr double kVideoPortZ = 0.00025;
inline constexpr double kVideoJackX = 0.0135;
inline constexpr double kVideoHoldX = -0.0155;

// Nano: the section's corner radius, the end caps' length and rounding, and its ports.
inline constexpr double kNanoCorner = 0.0026;
inline constexpr double kNanoCapLength = 0.003;
inline constexpr double kNanoCapRound = 0.0008;
inline constexpr double kNanoJackX = 0.012;
inline constexpr double kNanoDockX = -0.003;
inline constexpr double kNanoHoldX = -0.011;
// The shell between the caps: y from -kNanoShellY to +kNanoShellY.
inline constexpr double kNanoShellY = tzo::gizmod::NANO.height / 2 - kNanoCapLength;

// Colour swatches of the nano's port palette (32 x 8 pixels, four 8 x 8 swatches): the texture
// coordinate of a swatch's centre.
enum class Swatch { Black = 0, DarkGrey = 1, LightGrey = 2, Orange = 3 };
inline constexpr double swatchU(Swatch s) { return (static_cast<int>(s) * 8 + 4) / 32.0; }
