/*
 * Packs rectangles into horizontal shelves, each keeping its cells sorted by x so that free space
 * is found by walking the gaps. After reset, alloc first tries occupied shelves of similar height,
 * then carves a shelf out of an empty one with split, and last accepts any occupied shelf that is
 * tall enough. The position alloc gives out is also what release looks the cell up by, so callers
 * must keep it unchanged.
 */
#include "glass/atlas.h"

#include <algorithm>

namespace tzo::vitrd {

namespace {

constexpr int kGap = 2;

// The leftmost x on the shelf where a cell of width w fits, or -1.
int leftmostGap(const Atlas::Shelf& shelf, int width, int w) {
  int pos = 0;
  for (const Atlas::Cell& c : shelf.cells) {
    // The gap must hold w plus the 2 columns before the next cell: after a cell spanning 0 to 10,
    // with the next at 30, pos is 12 and w may be at most 16.
    if (c.x - pos > w + 1) return pos;
    pos = c.x + c.w + kGap;
  }
  return width - pos >= w ? pos : -1;
}

void addCell(Atlas::Shelf& shelf, int x, int w) {
  auto at = std::lower_bound(shelf.cells.begin(), shelf.cells.end(), x,
                             [](const Atlas::Cell& c, int v) { return c.x < v; });
  shelf.cells.insert(at, Atlas::Cell{x, w});
}

}  // namespace

void Atlas::reset(int w, int t, int b) {
  width = w;
  top = t;
  bottom = b;
  shelves.clear();
  if (t < b) shelves.push_back(Shelf{t, b - t, {}});
}

void Atlas::split(size_t index, int h) {
  Shelf& s = shelves[index];
  const int rest = s.h - h - kGap;
  if (rest <= 3) return;
  s.h = h;
  // Built before the insert, which can move the shelves and leave s dangling. A 100-row shelf
  // split at 40 gives a new one of 58 rows, starting 42 rows lower.
  const Shelf next{s.y + h + kGap, rest, {}};
  shelves.insert(shelves.begin() + std::ptrdiff_t(index) + 1, next);
}

bool Atlas::alloc(int w, int h, int& x, int& y) {
  if (w <= 0 || h <= 0 || w > width) return false;
  const int height = bottom - top;
  if (h <= height) tallest = std::max(tallest, h);

  // Best fit among occupied shelves whose height is at least h and, when `snug`, at most 2h.
  auto bestFit = [&](bool snug) {
    int best = -1, bestX = 0;
    for (size_t i = 0; i < shelves.size(); i++) {
      const Shelf& s = shelves[i];
      if (s.cells.empty() || s.h < h || (snug && s.h > 2LL * h)) continue;
      const int gx = leftmostGap(s, width, w);
      if (gx < 0) continue;
      if (best < 0 || s.h - h < shelves[size_t(best)].h - h) best = int(i), bestX = gx;
    }
    if (best < 0) return false;
    addCell(shelves[size_t(best)], bestX, w);
    x = bestX;
    y = shelves[size_t(best)].y;
    return true;
  };

  if (bestFit(true)) return true;
  for (size_t i = 0; i < shelves.size(); i++) {
    Shelf& s = shelves[i];
    if (!s.cells.empty() || s.h < h) continue;
    int shelfH = h;
    // A tall request reserves the tallest height seen, so that the next tall one fits beside it.
    if (4LL * h >= height) shelfH = std::max(h, tallest) < s.h ? std::max(h, tallest) : s.h;
    split(i, shelfH);
    // The split may have moved the shelves, so the shelf is indexed afresh instead of going
    // through s.
    addCell(shelves[i], 0, w);
    x = 0;
    y = shelves[i].y;
    return true;
  }
  return bestFit(false);
}

void Atlas::release(int x, int y) {
  auto shelf = std::find_if(shelves.begin(), shelves.end(), [&](const Shelf& s) { return s.y == y; });
  if (shelf == shelves.end()) return;
  auto cell = std::find_if(shelf->cells.begin(), shelf->cells.end(), [&](const Cell& c) { return c.x == x; });
  if (cell == shelf->cells.end()) return;
  shelf->cells.erase(cell);
  if (!shelf->cells.empty()) return;
  size_t i = size_t(shelf - shelves.begin());
  // The next shelf is absorbed first, while i still indexes this one. Each merge also takes back
  // the 2 separating rows, so 40 and 58 become 100 again.
  if (i + 1 < shelves.size() && shelves[i + 1].cells.empty()) {
    shelves[i].h += kGap + shelves[i + 1].h;
    shelves.erase(shelves.begin() + std::ptrdiff_t(i) + 1);
  }
  if (i > 0 && shelves[i - 1].cells.empty()) {
    shelves[i - 1].h += kGap + shelves[i].h;
    shelves.erase(shelves.begin() + std::ptrdiff_t(i));
  }
}

}  // namespace tzo::vitrd
