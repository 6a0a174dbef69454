#include "textures.h"

#include <algorithm>
#include <cstddef>

#include "device_dims.h"

using namespace tzo::gizmod;

namespace {

using Points = std::vector<std::pair<double, double>>;

constexpr Rgb kMaskOff = {0, 0, 0}, kMaskOn = {255, 255, 255};

// A triangle pointing right (dir 1) or left (-1), its tip at tipX.
void fillArrow(Coverage& c, double tipX, double cy, double width, double height, int dir) {
  fillPolygon(
      c, Points{{tipX, cy}, {tipX - dir * width, cy - height / 2}, {tipX - dir * width, cy + height / 2}});
}

void fillBar(Coverage& c, double x0, double cy, double width, double height) {
  fillPolygon(c, Points{{x0, cy - height / 2},
                        {x0 + width, cy - height / 2},
                        {x0 + width, cy + height / 2},
                        {x0, cy + height / 2}});
}

// Skip to the next (dir 1) or previous (-1) track: two arrows and a bar, centred on (cx, cy).
void fillSkip(Coverage& c, double cx, double cy, double cap, int dir) {
  const double arrow = 0.75 * cap, bar = 0.2 * cap, gap = 0.08 * cap;
  const double half = (2 * arrow + gap + bar) / 2;
  double tip = cx - dir * half + dir * arrow;
  fillArrow(c, tip, cy, arrow, cap, dir);
  fillArrow(c, tip + dir * arrow, cy, arrow, cap, dir);
  double barNear = tip + dir * (arrow + gap);
  fillBar(c, dir > 0 ? barNear : barNear - bar, cy, bar, cap);
}

// Play and pause: an arrow, then two bars, centred on (cx, cy).
void fillPlayPause(Coverage& c, double cx, double cy, double cap) {
  const double arrow = 0.8 * cap, gap = 0.35 * cap, bar = 0.2 * cap, barGap = 0.17 * cap;
  double x = cx - (arrow + gap + 2 * bar + barGap) / 2;
  fillArrow(c, x + arrow, cy, arrow, cap, 1);
  x += arrow + gap;
  fillBar(c, x, cy, bar, cap);
  fillBar(c, x + bar + barGap, cy, bar, cap);
}

// The maker's emblem: a ring round a disc, like the wheel round its button.
void fillEmblem(Coverage& c, double cx, double cy, double r) {
  fillRing(c, cx, cy, 0.86 * r, r);
  fillCircle(c, cx, cy, 0.34 * r);
}

// Image coordinates of a point of the back (model metres) seen from behind: the image spans the
// device's width and the given height range.
struct BackFrame {
  int w, h;
  double width, y0, y1;
  double col(double x) const { return (0.5 - x / width) * w; }
  double row(double y) const { return (y1 - y) / (y1 - y0) * h; }
  double px(double metres) const { return metres / width * w; }
};

Image backMask(const Font& font, const BackFrame& f, double emblemY, double emblemR,
               const std::vector<std::pair<const char*, double>>& lines, const std::vector<double>& caps) {
  Image img(f.w, f.h, kMaskOff);
  Coverage c(f.w, f.h);
  fillEmblem(c, f.col(0), f.row(emblemY), f.px(emblemR));
  for (size_t i = 0; i < lines.size(); i++)
    fillText(c, font, lines[i].first, f.col(0), f.row(lines[i].second), f.px(caps[i]));
  paint(img, c, kMaskOn);
  return img;
}

}  // namespace

Image wheelLabels(const Font& font, const WheelDims& w, Rgb background, Rgb print) {
  const int n = 512;
  const double ppm = n / (2 * w.wheelR), mid = n / 2.0;
  const double r = w.labelR * ppm, cap = w.labelCap * ppm;
  Image img(n, n, background);
  Coverage c(n, n);
  fillText(c, font, "MENU", mid, mid - r, cap);
  fillSkip(c, mid + r, mid, 1.1 * cap, 1);
  fillSkip(c, mid - r, mid, 1.1 * cap, -1);
  fillPlayPause(c, mid, mid + r, 1.1 * cap);
  paint(img, c, print);
  return img;
}

Image videoBackMask(const Font& font) {
  const double hh = VIDEO.height / 2;
  BackFrame f{512, 858, VIDEO.width, -hh, hh};
  return backMask(font, f, 0.0155, 0.0072,
                  {{"duzAdi", -0.0005}, {"64 GB", -0.0085}, {"Model DZ-1", -0.0385}, {"No. 000001", -0.0415}},
                  {0.0046, 0.0022, 0.0012, 0.0012});
}

Image nanoBackMask(const Font& font) {
  BackFrame f{384, 806, NANO.width, -kNanoShellY, kNanoShellY};
  return backMask(font, f, 0.0105, 0.005,
                  {{"duzAdi", -0.0015}, {"nano", -0.0075}, {"8 GB", -0.012}, {"Model DZ-N", -0.0335}},
                  {0.0036, 0.0024, 0.0014, 0.001});
}

Image nanoCapTop(const Font& font) {
  const int w = 512, h = 84;
  Image img(w, h, {240, 240, 237});
  Coverage c(w, h);
  auto col = [&](double x) { return (x / NANO.width + 0.5) * w; };
  // "HOLD" beside the switch, and a small mark at the slider's held end.
  fillText(c, font, "HOLD", col(kNanoHoldX + 0.0072), h / 2.0, 13);
  fillCircle(c, col(kNanoHoldX + 0.0042), h / 2.0, 3);
  paint(img, c, {150, 150, 154});
  return img;
}

Image nanoCapBottom() {
  const int w = 512, h = 84;
  Image img(w, h, {240, 240, 237});
  // A pair of headphones beside the jack: the band (the ring's upper half) and two ear pads.
  const double cx = (kNanoJackX - 0.0048) / NANO.width * w + w / 2.0, cy = h / 2.0 + 2;
  Coverage band(w, h);
  fillRing(band, cx, cy, 9, 11.5);
  for (int y = static_cast<int>(cy); y < h; y++)
    std::fill(band.a.begin() + static_cast<ptrdiff_t>(y) * w,
              band.a.begin() + static_cast<ptrdiff_t>(y + 1) * w, 0.0f);
  fillRoundedRect(band, cx - 12.5, cy - 1, cx - 7, cy + 8, 2);
  fillRoundedRect(band, cx + 7, cy - 1, cx + 12.5, cy + 8, 2);
  paint(img, band, {150, 150, 154});
  return img;
}

Image nanoPortPalette() {
  Image img(32, 8, {0, 0, 0});
  const Rgb swatches[4] = {{14, 14, 15}, {52, 52, 56}, {196, 196, 198}, {242, 112, 24}};
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 32; x++) {
      const Rgb& s = swatches[x / 8];
      uint8_t* p = &img.rgba[(static_cast<size_t>(y) * 32 + x) * 4];
      p[0] = s.r;
      p[1] = s.g;
      p[2] = s.b;
    }
  return img;
}
