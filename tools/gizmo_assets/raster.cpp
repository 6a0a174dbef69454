/*
 * Draws shapes and text into a Coverage mask, then blends one colour through that mask into an
 * Image and serialises the pixels. The shape functions hand fillWhere a bounding box and an inside
 * test to sample, while fillText copies glyph bitmaps made by stb_truetype. Both keep the larger
 * coverage per pixel, so overlapping shapes in one mask do not add up. A Font has to pass loadFont
 * before fillText uses it, and paint expects a mask of the image's own size.
 */
#include "raster.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>

namespace {

constexpr int kSub = 4;  // samples per pixel along each axis

// Adds the area where `inside` holds over the pixel box [x0, x1) x [y0, y1), clipped to the image.
void fillWhere(Coverage& c, double x0, double y0, double x1, double y1,
               const std::function<bool(double, double)>& inside) {
  // Rounding outwards keeps the pixels that the box only partly covers; the clamping lets shapes
  // hang over the image's edge.
  int px0 = std::max(0, static_cast<int>(std::floor(x0))),
      py0 = std::max(0, static_cast<int>(std::floor(y0)));
  int px1 = std::min(c.w, static_cast<int>(std::ceil(x1))),
      py1 = std::min(c.h, static_cast<int>(std::ceil(y1)));
  for (int y = py0; y < py1; y++)
    for (int x = px0; x < px1; x++) {
      int hits = 0;
      for (int sy = 0; sy < kSub; sy++)
        for (int sx = 0; sx < kSub; sx++)
          if (inside(x + (sx + 0.5) / kSub, y + (sy + 0.5) / kSub)) hits++;
      float& a = c.a[static_cast<size_t>(y) * c.w + x];
      a = std::max(a, static_cast<float>(hits) / (kSub * kSub));
    }
}

}  // namespace

void fillPolygon(Coverage& c, const std::vector<std::pair<double, double>>& pts) {
  double x0 = 1e30, y0 = 1e30, x1 = -1e30, y1 = -1e30;
  for (auto [x, y] : pts) {
    x0 = std::min(x0, x);
    y0 = std::min(y0, y);
    x1 = std::max(x1, x);
    y1 = std::max(y1, y);
  }
  fillWhere(c, x0, y0, x1, y1, [&](double x, double y) {
    bool in = false;
    // j trails i and starts at the last point, so the closing edge is tested without repeating the
    // first point.
    for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
      auto [xi, yi] = pts[i];
      auto [xj, yj] = pts[j];
      // A ray towards +x flips the state at each edge it crosses. The strict comparison on both
      // ends counts a shared corner consistently, and it rejects horizontal edges before the
      // division by yj - yi.
      if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
    }
    return in;
  });
}

// With an inner radius of 0 the ring's lower bound holds everywhere, which leaves a full disc.
void fillCircle(Coverage& c, double cx, double cy, double r) { fillRing(c, cx, cy, 0, r); }

void fillRing(Coverage& c, double cx, double cy, double r0, double r1) {
  fillWhere(c, cx - r1, cy - r1, cx + r1, cy + r1, [&](double x, double y) {
    double d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
    return d2 <= r1 * r1 && d2 >= r0 * r0;
  });
}

void fillRoundedRect(Coverage& c, double x0, double y0, double x1, double y1, double r) {
  fillWhere(c, x0, y0, x1, y1, [&](double x, double y) {
    // qx and qy measure how far the point lies beyond the rectangle inset by r, and are 0 inside
    // it, so the circle test only cuts the corners. With x0 = y0 = 0 and r = 2, the point (0.5,
    // 0.5) gives 1.5 and 1.5; 4.5 exceeds 4, so it is outside.
    double qx = std::max(std::max(x0 + r - x, x - (x1 - r)), 0.0);
    double qy = std::max(std::max(y0 + r - y, y - (y1 - r)), 0.0);
    return x >= x0 && x <= x1 && y >= y0 && y <= y1 && qx * qx + qy * qy <= r * r;
  });
}

bool loadFont(const std::string& path, Font& font) {
  std::ifstream in(path, std::ios::binary);
  font.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (font.data.empty()) {
    std::fprintf(stderr, "cannot read font %s\n", path.c_str());
    return false;
  }
  int offset = stbtt_GetFontOffsetForIndex(font.data.data(), 0);
  // stb keeps a pointer to these bytes in info, so font.data must stay alive and unchanged for as
  // long as the font is used.
  if (offset < 0 || !stbtt_InitFont(&font.info, font.data.data(), offset)) {
    std::fprintf(stderr, "%s is not a TrueType font\n", path.c_str());
    return false;
  }
  return true;
}

void fillText(Coverage& c, const Font& font, const std::string& text, double cx, double cy, double capPx) {
  int hx0, hy0, hx1, hy1;
  stbtt_GetCodepointBox(&font.info, 'H', &hx0, &hy0, &hx1, &hy1);
  // The height of H stands for all capitals: at 1400 units high and capPx 14 the scale is 0.01.
  const float scale = static_cast<float>(capPx / (hy1 - hy0));
  // Advances in font units, kerned, to centre the line.
  std::vector<double> at;
  double width = 0;
  for (size_t i = 0; i < text.size(); i++) {
    at.push_back(width);
    int advance, lsb;
    // Each byte is passed as one code point, so the text has to be ASCII.
    stbtt_GetCodepointHMetrics(&font.info, text[i], &advance, &lsb);
    width += advance;
    if (i + 1 < text.size()) width += stbtt_GetCodepointKernAdvance(&font.info, text[i], text[i + 1]);
  }
  // Rows grow downwards, so the baseline lies half a capital below cy.
  const double left = cx - width * scale / 2, baseline = cy + capPx / 2;
  const int baseRow = static_cast<int>(std::floor(baseline));
  const float shiftY = static_cast<float>(baseline - baseRow);
  for (size_t i = 0; i < text.size(); i++) {
    double x = left + at[i] * scale;
    // The position is split into a whole column and a fraction: 10.3 becomes column 10 and a shift
    // of 0.3. stb rasterises with the fraction, and the column is added back when copying.
    int col = static_cast<int>(std::floor(x));
    float shiftX = static_cast<float>(x - col);
    int x0, y0, x1, y1;
    stbtt_GetCodepointBitmapBoxSubpixel(&font.info, text[i], scale, scale, shiftX, shiftY, &x0, &y0, &x1,
                                        &y1);
    int gw = x1 - x0, gh = y1 - y0;
    // A space has no bitmap, but its advance is already counted in `at`.
    if (gw <= 0 || gh <= 0) continue;
    std::vector<unsigned char> glyph(static_cast<size_t>(gw) * gh);
    stbtt_MakeCodepointBitmapSubpixel(&font.info, glyph.data(), gw, gh, gw, scale, scale, shiftX, shiftY,
                                      text[i]);
    for (int gy = 0; gy < gh; gy++)
      for (int gx = 0; gx < gw; gx++) {
        int px = col + x0 + gx, py = baseRow + y0 + gy;
        if (px < 0 || py < 0 || px >= c.w || py >= c.h) continue;
        float& a = c.a[static_cast<size_t>(py) * c.w + px];
        a = std::max(a, glyph[static_cast<size_t>(gy) * gw + gx] / 255.0f);
      }
  }
}

Image::Image(int width, int height, Rgb fill)
    : w(width), h(height), rgba(static_cast<size_t>(width) * height * 4) {
  for (size_t i = 0; i < rgba.size(); i += 4) {
    rgba[i] = fill.r;
    rgba[i + 1] = fill.g;
    rgba[i + 2] = fill.b;
    rgba[i + 3] = 255;
  }
}

void paint(Image& img, const Coverage& c, Rgb colour) {
  for (size_t i = 0; i < c.a.size(); i++) {
    float a = c.a[i];
    if (a <= 0) continue;
    uint8_t* p = &img.rgba[i * 4];
    const uint8_t k[3] = {colour.r, colour.g, colour.b};
    // The difference is computed as an int and may be negative. Painting 150 over 240 at coverage
    // 0.5 gives 195; alpha is left as it was.
    for (int ch = 0; ch < 3; ch++) p[ch] = static_cast<uint8_t>(std::lround(p[ch] + (k[ch] - p[ch]) * a));
  }
}

std::string encodeRgba(const Image& img) {
  std::string out = "RGBA";
  // Shifting out the bytes fixes their order on any host: a width of 512 is written as 0, 2, 0, 0.
  for (uint32_t v : {static_cast<uint32_t>(img.w), static_cast<uint32_t>(img.h)})
    for (int b = 0; b < 4; b++) out.push_back(static_cast<char>((v >> (8 * b)) & 0xff));
  out.append(reinterpret_cast<const char*>(img.rgba.data()), img.rgba.size());
  return out;
}
