// Drawing the models' textures: coverage masks of anti-aliased shapes and of text set in a TrueType
// font, laid as colours over an RGBA image. Pixel coordinates: x to the right, y down from the
// image's top row, pixel centres at +0.5.
#pragma once

#include <stb/stb_truetype.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct Coverage {
  int w = 0, h = 0;
  std::vector<float> a;  // 0..1 per pixel, row 0 first

  Coverage(int width, int height) : w(width), h(height), a(static_cast<size_t>(width) * height, 0.0f) {}
};

// Each shape adds its area to the mask (the union, by the larger coverage), sampled 4 x 4 a pixel.
void fillPolygon(Coverage& c, const std::vector<std::pair<double, double>>& pts);  // even-odd rule
void fillCircle(Coverage& c, double cx, double cy, double r);
void fillRing(Coverage& c, double cx, double cy, double r0, double r1);
void fillRoundedRect(Coverage& c, double x0, double y0, double x1, double y1, double r);

struct Font {
  std::vector<unsigned char> data;
  stbtt_fontinfo info{};
};

// False, with a line on standard error, when the file cannot be read or is no font.
bool loadFont(const std::string& path, Font& font);

// Sets `text` with its capital letters `capPx` high, centred on (cx, cy) (cy the middle of the
// capitals), kerned, with sub-pixel placement.
void fillText(Coverage& c, const Font& font, const std::string& text, double cx, double cy, double capPx);

struct Rgb {
  uint8_t r, g, b;
};

struct Image {
  int w = 0, h = 0;
  std::vector<uint8_t> rgba;  // row 0 (the top) first

  Image(int width, int height, Rgb fill);
};

// Blends `colour` over the image by the mask (in sRGB bytes, as a print on a surface).
void paint(Image& img, const Coverage& c, Rgb colour);

// The texture file's bytes: "RGBA", width, height (little-endian), then the pixels.
std::string encodeRgba(const Image& img);
