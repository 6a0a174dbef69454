// The models' textures: the wheels' printed labels, the backs' engraving masks (in red; green and
// blue repeat it so the file reads as a grey image), the nano caps' prints and its port palette.
#pragma once

#include "raster.h"

struct WheelDims;

// A wheel's print over the square around its outer radius: the word at the top, next at the
// right, previous at the left, play and pause at the bottom. Row 0 is the wheel's top.
Image wheelLabels(const Font& font, const WheelDims& w, Rgb background, Rgb print);

// The engraving on the back as seen from behind (the meshes mirror it onto the back).
Image videoBackMask(const Font& font);
Image nanoBackMask(const Font& font);

// The end caps' prints: the top as seen from above (-z up), the bottom as seen from below (+z up).
Image nanoCapTop(const Font& font);
Image nanoCapBottom();

Image nanoPortPalette();
