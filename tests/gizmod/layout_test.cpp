// The box, the texture layout and the per-eye, per-face views.
#include "layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "placement.h"

using namespace tzo;
using namespace tzo::gizmod;

namespace {

// Checks the geometry that makeLayout, tileView, bodyPose and handRole produce, by numbers alone
// and without drawing. A Layout comes from two scales and carries the box's half-sizes, the face
// tiles and the place of the video copies; tileView then turns one tile, an eye position and an
// eye index into a viewport, a view and a projection. The helpers rebuild the rendered rectangles
// and project points by hand, so the tests compare results with independent arithmetic. The tests
// share no state.
struct Rect {
  int x, y, w, h;
  std::string what;
};

// Strict comparisons let rectangles touch: the second video copy starts exactly where the first
// ends, and that must not count as an overlap.
bool overlap(const Rect& a, const Rect& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// Every rectangle the frame renders: each eye's image of each tile with its border, and the two
// video copies.
std::vector<Rect> rendered(const Layout& l) {
  std::vector<Rect> r;
  for (const Tile& t : l.tiles)
    for (int e = 0; e < 2; e++) {
      TileView tv;
      // The viewport rectangle does not depend on the eye position.
      Tile far = t;
      // Ten units out along the face's normal, the eye is on the outer side of its plane, where
      // tileView accepts it. The result is not checked here.
      tileView(far, far.centre + 10.0f * far.n, e, tv);
      r.push_back({tv.vx, tv.vy, tv.vw, tv.vh, t.name + (e ? " right" : " left")});
    }
  r.push_back({l.videoX, l.videoY, kVideoW, kVideoH, "video 1"});
  r.push_back({l.videoX + kVideoW, l.videoY, kVideoW, kVideoH, "video 2"});
  return r;
}

// Clip-space x, y over w of a body point through a tile's view and projection.
void project(const TileView& tv, v3 p, float& x, float& y) {
  float eye[4], clip[4];
  const float in[4] = {p.x, p.y, p.z, 1};
  for (int r = 0; r < 4; r++) {
    eye[r] = 0;
    // Matrices are column-major, so row r of column c is element c * 4 + r. Swapping the indices
    // would apply the transpose.
    for (int c = 0; c < 4; c++) eye[r] += tv.view[c * 4 + r] * in[c];
  }
  for (int r = 0; r < 4; r++) {
    clip[r] = 0;
    for (int c = 0; c < 4; c++) clip[r] += tv.proj[c * 4 + r] * eye[c];
  }
  x = clip[0] / clip[3];
  y = clip[1] / clip[3];
}

// An unknown name yields the first tile instead of an error, so pass a name the layout has. The
// reference points into the layout, which must outlive it.
const Tile& tile(const Layout& l, const std::string& name) {
  for (const Tile& t : l.tiles)
    if (t.name == name) return t;
  return l.tiles[0];
}

}  // namespace

TEST(Layout, DefaultScales) {
  Layout l = makeLayout(1.375f, 1.3125f);
  EXPECT_NEAR(l.hx, 0.0464875, 1e-7);
  EXPECT_NEAR(l.hy, 0.07515625, 1e-7);
  EXPECT_NEAR(l.hz, 0.0115625, 1e-7);
  // Rows follow the order of the layout's tiles, because the loop pairs them by index. Both eyes'
  // images sit side by side, each taking the width plus 14: back starts at 7 + 2 * (390 + 14) + 64
  // = 879.
  struct {
    const char* name;
    int x, y, w, h;
  } want[] = {{"front", 7, 7, 390, 631},  {"back", 879, 7, 390, 631}, {"right", 1751, 7, 97, 631},
              {"left", 2037, 7, 97, 631}, {"top", 7, 716, 390, 97},   {"bottom", 879, 716, 390, 97}};
  for (size_t i = 0; i < 6; i++) {
    const Tile& t = l.tiles[i];
    EXPECT_EQ(t.name, want[i].name);
    EXPECT_EQ(t.x, want[i].x) << t.name;
    EXPECT_EQ(t.y, want[i].y) << t.name;
    EXPECT_EQ(t.w, want[i].w) << t.name;
    EXPECT_EQ(t.h, want[i].h) << t.name;
  }
  EXPECT_EQ(l.videoX, 1744);
  EXPECT_EQ(l.videoY, 709);
  EXPECT_EQ(l.texW, 2496);
  // The video copies reach lowest, to 709 + 240 = 949, and the next multiple of 8 is 952.
  EXPECT_EQ(l.texH, 952);
}

TEST(Layout, UnitScales) {
  Layout l = makeLayout(1, 1);
  EXPECT_EQ(l.tiles[0].w, 293);
  EXPECT_EQ(l.tiles[0].h, 468);
  EXPECT_EQ(l.texW, 2112);
  EXPECT_EQ(l.texH, 792);
  EXPECT_EQ(l.videoX, 1356);
  EXPECT_EQ(l.videoY, 546);
}

TEST(Layout, TheBoxEnclosesTheLargerModelOnEveryAxis) {
  // A large nano with a small "video" model: the nano decides the box on every axis.
  Layout l = makeLayout(0.5f, 3);
  // Half the scaled model plus a 4 mm margin: 0.04 * 3 / 2 + 0.004 = 0.064.
  EXPECT_NEAR(l.hx, 0.04 * 3 / 2 + 0.004, 1e-6);
  EXPECT_NEAR(l.hy, 0.09 * 3 / 2 + 0.004, 1e-6);
  EXPECT_NEAR(l.hz, 0.0065 * 3 / 2 + 0.004, 1e-6);
}

TEST(Layout, NoTwoRectanglesOverlapAndAllLieInTheTexture) {
  // Steps of 0.25 are exact in binary, so the loop really reaches 4.0.
  for (float s = 0.25f; s <= 4.0f; s += 0.25f)
    for (float n : {0.25f, 0.5f, 1.0f, 1.3125f, 2.0f, 3.0f, 4.0f}) {
      Layout l = makeLayout(s, n);
      std::vector<Rect> r = rendered(l);
      EXPECT_EQ(l.texW % 64, 0);
      EXPECT_EQ(l.texH % 8, 0);
      for (size_t i = 0; i < r.size(); i++) {
        EXPECT_TRUE(r[i].x >= 0 && r[i].y >= 0 && r[i].x + r[i].w <= l.texW && r[i].y + r[i].h <= l.texH)
            << r[i].what << " at scales " << s << ", " << n;
        // Starting at i + 1 tests each pair once and keeps a rectangle from being compared with
        // itself.
        for (size_t j = i + 1; j < r.size(); j++)
          EXPECT_FALSE(overlap(r[i], r[j]))
              << r[i].what << " and " << r[j].what << " at scales " << s << ", " << n;
      }
    }
}

TEST(TileView, PaddedCornersProjectToTheEdgesOfTheViewport) {
  Layout l = makeLayout(1.375f, 1.3125f);
  const v3 eyes[] = {{0.03f, 0.05f, 0.3f},
                     {-0.2f, -0.1f, 0.15f},
                     {0.5f, 0.4f, -0.3f},
                     {0, 0, -0.2f},
                     {0.0465f + 0.0021f, 0, 0}};
  int checked = 0;
  for (const v3& e : eyes)
    for (const Tile& t : l.tiles) {
      TileView tv;
      if (!tileView(t, e, 0, tv)) continue;
      checked++;
      // Half the face's size, widened by the 3-pixel border on each side. For the front tile the
      // factor across is 396 / 390.
      float a = float(t.w + 6) / float(t.w) * t.sizeU / 2, b = float(t.h + 6) / float(t.h) * t.sizeV / 2;
      float x, y;
      project(tv, t.centre - a * t.u - b * t.v, x, y);
      EXPECT_NEAR(x, -1, 1e-3) << t.name;
      EXPECT_NEAR(y, -1, 1e-3) << t.name;
      project(tv, t.centre + a * t.u + b * t.v, x, y);
      EXPECT_NEAR(x, 1, 1e-3) << t.name;
      EXPECT_NEAR(y, 1, 1e-3) << t.name;
      // The unpadded corner lies the border's share inside.
      project(tv, t.centre + t.sizeU / 2 * t.u + t.sizeV / 2 * t.v, x, y);
      EXPECT_NEAR(x, float(t.w) / float(t.w + 6), 1e-3) << t.name;
    }
  // The five eyes are outside 1, 3, 3, 1 and 1 faces, 9 in all. Without this floor, a tileView
  // that refused everything would pass, since the loop skips refused faces.
  EXPECT_GE(checked, 8);
}

TEST(TileView, AnEyeInsideTheBoxOrInAFacesPlaneDrawsNothingThere) {
  Layout l = makeLayout(1.375f, 1.3125f);
  TileView tv;
  for (const v3& inside : {v3{0, 0, 0}, v3{0.04f, -0.07f, 0.01f}})
    for (const Tile& t : l.tiles) EXPECT_FALSE(tileView(t, inside, 0, tv)) << t.name;
  const Tile& front = tile(l, "front");
  EXPECT_FALSE(tileView(front, {0.2f, 0.1f, l.hz}, 0, tv)) << "in the plane";
  // Testing 1.9 mm and 2.1 mm brackets the 2 mm limit without depending on how floats round at the
  // limit itself.
  EXPECT_FALSE(tileView(front, {0.2f, 0.1f, l.hz + 0.0019f}, 0, tv)) << "less than 2 mm outside";
  EXPECT_TRUE(tileView(front, {0.2f, 0.1f, l.hz + 0.0021f}, 0, tv)) << "edge-on from more than 2 mm";
}

// An eye sees the faces whose outside it is on: three from a corner's direction, one straight in
// front of a face, each named for its side of the box.
TEST(TileView, AnEyeSeesTheFacesTurnedTowardsIt) {
  Layout l = makeLayout(1.375f, 1.3125f);
  struct {
    v3 eye;
    std::string faces;  // in the layout's order
  } cases[] = {
      {{0.1f, 0.2f, 0.3f}, "front right top"},
      {{-0.1f, -0.2f, -0.3f}, "back left bottom"},
      {{-0.2f, 0.3f, -0.25f}, "back left top"},
      {{0.2f, -0.3f, 0.25f}, "front right bottom"},
      {{0, 0, 0.3f}, "front"},
      {{0, 0, -0.3f}, "back"},
      {{0.3f, 0, 0}, "right"},
      {{-0.3f, 0, 0}, "left"},
      {{0, 0.3f, 0}, "top"},
      {{0, -0.3f, 0}, "bottom"},
  };
  for (auto& c : cases) {
    // Joining the names in tile order lets one comparison catch a missing face, an extra one or a
    // changed order.
    std::string seen;
    TileView tv;
    for (const Tile& t : l.tiles)
      if (tileView(t, c.eye, 0, tv)) seen += (seen.empty() ? "" : " ") + t.name;
    EXPECT_EQ(seen, c.faces) << c.eye.x << " " << c.eye.y << " " << c.eye.z;
  }
}

TEST(TileView, TheRightEyesImageFollowsTheLeftOne) {
  Layout l = makeLayout(1, 1);
  const Tile& t = tile(l, "right");
  TileView left, right;
  ASSERT_TRUE(tileView(t, {1, 0, 0}, 0, left));
  ASSERT_TRUE(tileView(t, {1, 0, 0}, 1, right));
  EXPECT_EQ(left.vx, t.x - 3);
  EXPECT_EQ(left.vy, t.y - 3);
  EXPECT_EQ(left.vw, t.w + 6);
  EXPECT_EQ(left.vh, t.h + 6);
  // The left image is w + 6 wide and the right one starts w + 14 after it, which leaves 8 pixels
  // between them.
  EXPECT_EQ(right.vx, t.x - 3 + t.w + 14);
}

TEST(Placement, ControllerRelativeAndWorldPoses) {
  Spec s;
  s.rot = qnorm({1, 0, 1, 0});  // 90 degrees about +y
  s.centre = {0, 0.1f, 0};
  Pose controller = poseFrom(qnorm({1, 1, 0, 0}), {1, 2, 3});  // 90 degrees about +x
  Pose body = bodyPose(s, controller);
  // Applying the pose to the origin shows its translation alone, so s.rot has no effect here: (0,
  // 0.1, 0) turns to (0, 0, 0.1), and adding (1, 2, 3) gives (1, 2, 3.1).
  v3 origin = body.apply({0, 0, 0});
  // The body's origin sits 0.1 m along the controller's own y, which the controller turns to +z.
  EXPECT_NEAR(origin.x, 1, 1e-6);
  EXPECT_NEAR(origin.y, 2, 1e-6);
  EXPECT_NEAR(origin.z, 3.1, 1e-6);
  // Going through the pose and back must return the same point, which also exercises the rotation
  // that the origin check cannot see.
  v3 back = inverse(body).apply(body.apply({0.3f, -0.2f, 0.5f}));
  EXPECT_NEAR(back.x, 0.3, 1e-6);
  EXPECT_NEAR(back.y, -0.2, 1e-6);
  EXPECT_NEAR(back.z, 0.5, 1e-6);

  // The spec's centre keeps its 0.1 in y, so a result of 1.5 and not 1.6 shows that the world pose
  // leaves that out too.
  s.world = true;
  s.worldCentre = {0, 1.5f, -1};
  v3 w = bodyPose(s, controller).apply({0, 0, 0});
  EXPECT_NEAR(w.y, 1.5, 1e-6) << "the world pose ignores the controller";
  EXPECT_NEAR(w.z, -1, 1e-6);
}

TEST(Placement, OnlyLeftExactlyMeansTheLeftHand) {
  Spec s;
  s.hand = "left";
  EXPECT_EQ(handRole(s), vr::TrackedControllerRole_LeftHand);
  // Near misses in case and trailing space, and the empty string, fall to the right hand, so the
  // match is exact and nothing is trimmed.
  for (const char* h : {"Left", "right", "", "left "}) {
    s.hand = h;
    EXPECT_EQ(handRole(s), vr::TrackedControllerRole_RightHand) << h;
  }
}
