// The shelf packer: shelf splits, best fit, tall requests, gaps between cells, and merging on release.
#include <gtest/gtest.h>

#include <string>

#include "glass/atlas.h"

using namespace tzo::vitrd;

namespace {

std::string shelvesOf(const Atlas& a) {
  std::string o;
  for (const Atlas::Shelf& s : a.shelves) {
    o += '[';
    o += std::to_string(s.y);
    o += '+';
    o += std::to_string(s.h);
    for (const Atlas::Cell& c : s.cells) {
      o += ' ';
      o += std::to_string(c.x);
      o += ':';
      o += std::to_string(c.w);
    }
    o += "]";
  }
  return o;
}

std::string allocAt(Atlas& a, int w, int h) {
  int x = -1, y = -1;
  if (!a.alloc(w, h, x, y)) return "fail";
  return std::to_string(x) + "," + std::to_string(y);
}

Atlas atlas(int width, int top, int bottom) {
  Atlas a;
  a.reset(width, top, bottom);
  return a;
}

TEST(Atlas, ResetStartsOneEmptyShelf) {
  Atlas a = atlas(1440, 812, 1632);
  EXPECT_EQ(shelvesOf(a), "[812+820]");
  a.reset(100, 50, 50);
  EXPECT_TRUE(a.shelves.empty());
  EXPECT_EQ(allocAt(a, 10, 10), "fail");
}

TEST(Atlas, RefusesWhatCannotFit) {
  Atlas a = atlas(200, 10, 110);
  EXPECT_EQ(allocAt(a, 0, 10), "fail");
  EXPECT_EQ(allocAt(a, 10, 0), "fail");
  EXPECT_EQ(allocAt(a, -5, 10), "fail");
  EXPECT_EQ(allocAt(a, 201, 10), "fail");
  EXPECT_EQ(allocAt(a, 10, 101), "fail");
  EXPECT_EQ(a.tallest, 0);
  EXPECT_EQ(allocAt(a, 200, 100), "0,10");
}

TEST(Atlas, FirstRequestSplitsTheShelfAndTheNextGoesBesideIt) {
  Atlas a = atlas(1440, 812, 1632);
  EXPECT_EQ(allocAt(a, 100, 40), "0,812");
  EXPECT_EQ(allocAt(a, 100, 40), "102,812");
  EXPECT_EQ(shelvesOf(a), "[812+40 0:100 102:100][854+778]");
  // A shelf up to twice the request's height takes it.
  EXPECT_EQ(allocAt(a, 100, 20), "204,812");
}

TEST(Atlas, GapsBetweenCellsNeedRoomForTheSeparation) {
  Atlas a = atlas(400, 0, 80);
  EXPECT_EQ(allocAt(a, 100, 40), "0,0");
  EXPECT_EQ(allocAt(a, 100, 40), "102,0");
  EXPECT_EQ(allocAt(a, 100, 40), "204,0");
  a.release(102, 0);
  // The hole is 102..204: 102 wide, enough for 100 plus the 2-pixel gap, not for 101.
  EXPECT_EQ(allocAt(a, 101, 40), "fail");
  EXPECT_EQ(allocAt(a, 100, 40), "102,0");
  // After the last cell the remaining width only has to hold the cell itself.
  EXPECT_EQ(allocAt(a, 94, 40), "306,0");
  EXPECT_EQ(shelvesOf(a), "[0+40 0:100 102:100 204:100 306:94][42+38]");
}

TEST(Atlas, BestFitTakesTheShelfWithTheLeastSpareHeight) {
  Atlas a = atlas(300, 0, 400);
  EXPECT_EQ(allocAt(a, 200, 60), "0,0");
  EXPECT_EQ(allocAt(a, 100, 40), "0,62");  // the 98 columns left on the first shelf are too few
  EXPECT_EQ(shelvesOf(a), "[0+60 0:200][62+40 0:100][104+296]");
  EXPECT_EQ(allocAt(a, 50, 35), "102,62");  // 40 rows waste 5, 60 would waste 25
  EXPECT_EQ(allocAt(a, 50, 30), "154,62");  // still the 40-row shelf: 10 against 30
  EXPECT_EQ(allocAt(a, 50, 45), "202,0");   // only the 60-row shelf is tall enough

  // Equally good shelves: the first one.
  Atlas b = atlas(300, 0, 400);
  EXPECT_EQ(allocAt(b, 200, 40), "0,0");
  EXPECT_EQ(allocAt(b, 200, 40), "0,42");
  EXPECT_EQ(allocAt(b, 50, 40), "202,0");
  EXPECT_EQ(allocAt(b, 50, 40), "202,42");
}

TEST(Atlas, EmptyShelvesComeBeforeTallOccupiedOnes) {
  Atlas a = atlas(200, 0, 200);
  EXPECT_EQ(allocAt(a, 50, 70), "0,0");
  // The 70-row shelf is more than twice as tall as 30: the empty shelf is split instead.
  EXPECT_EQ(allocAt(a, 200, 30), "0,72");
  EXPECT_EQ(allocAt(a, 200, 96), "0,104");
  EXPECT_EQ(shelvesOf(a), "[0+70 0:50][72+30 0:200][104+96 0:200]");
  // No empty shelf is left: now it may go on the 70-row shelf.
  EXPECT_EQ(allocAt(a, 140, 30), "52,0");
}

TEST(Atlas, TallRequestsReserveTheTallestHeight) {
  Atlas a = atlas(500, 0, 400);
  EXPECT_EQ(allocAt(a, 500, 150), "0,0");  // 4 x 150 >= 400: tall; shelf 150
  EXPECT_EQ(a.tallest, 150);
  EXPECT_EQ(allocAt(a, 500, 100), "0,152");  // tall too: its shelf takes the tallest height, 150
  EXPECT_EQ(shelvesOf(a), "[0+150 0:500][152+150 0:500][304+96]");
  EXPECT_EQ(allocAt(a, 500, 50), "0,304");  // not tall: exactly its height
  EXPECT_EQ(shelvesOf(a), "[0+150 0:500][152+150 0:500][304+50 0:500][356+44]");

  // The tallest height is kept across resets; where it does not fit, a tall request takes the shelf.
  a.reset(500, 0, 400);
  EXPECT_EQ(a.tallest, 150);
  EXPECT_EQ(allocAt(a, 500, 100), "0,0");
  EXPECT_EQ(shelvesOf(a), "[0+150 0:500][152+248]");
  Atlas b = atlas(500, 0, 400);
  b.tallest = 400;
  EXPECT_EQ(allocAt(b, 500, 100), "0,0");
  EXPECT_EQ(shelvesOf(b), "[0+400 0:500]");
}

TEST(Atlas, SplitKeepsTheWholeShelfWhenTheRestIsTooSmall) {
  Atlas a = atlas(100, 0, 100);
  a.split(0, 94);  // rest 100 - 94 - 2 = 4: a shelf of its own
  EXPECT_EQ(shelvesOf(a), "[0+94][96+4]");
  Atlas b = atlas(100, 0, 100);
  b.split(0, 95);  // rest 3: kept
  EXPECT_EQ(shelvesOf(b), "[0+100]");
  EXPECT_EQ(allocAt(b, 100, 95), "0,0");
  EXPECT_EQ(shelvesOf(b), "[0+100 0:100]");
}

TEST(Atlas, ReleaseMergesEmptyNeighbours) {
  Atlas a = atlas(200, 10, 310);
  EXPECT_EQ(allocAt(a, 100, 40), "0,10");
  EXPECT_EQ(allocAt(a, 100, 90), "0,52");
  EXPECT_EQ(shelvesOf(a), "[10+40 0:100][52+90 0:100][144+166]");
  a.release(0, 10);  // its neighbour below is occupied: nothing merges
  EXPECT_EQ(shelvesOf(a), "[10+40][52+90 0:100][144+166]");
  a.release(5, 52);  // no cell there
  a.release(0, 53);  // no shelf there
  EXPECT_EQ(shelvesOf(a), "[10+40][52+90 0:100][144+166]");
  a.release(0, 52);  // both neighbours empty: the three become one
  EXPECT_EQ(shelvesOf(a), "[10+300]");

  // Only the shelf left empty merges, and only with empty neighbours.
  Atlas b = atlas(200, 0, 300);
  allocAt(b, 100, 40);
  allocAt(b, 100, 90);
  allocAt(b, 100, 100);
  allocAt(b, 60, 40);
  EXPECT_EQ(shelvesOf(b), "[0+40 0:100 102:60][42+90 0:100][134+100 0:100][236+64]");
  b.release(0, 134);
  EXPECT_EQ(shelvesOf(b), "[0+40 0:100 102:60][42+90 0:100][134+166]");
  b.release(0, 0);
  EXPECT_EQ(shelvesOf(b), "[0+40 102:60][42+90 0:100][134+166]");
}

}  // namespace
