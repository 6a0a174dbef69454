/*
 * Follows a thumbstick from its tracked transform to the motion of the wheel model. Poses animated
 * by vrsim or built by hand pass through toVR into stickFromTransform, which yields x, y and
 * click. A table then feeds pairs of such inputs and a time step to updateWheel. Last, hand-set
 * Wheel states go through partMotion, and sample points on the face show where the resulting
 * matrix puts them.
 */
#include "wheel.h"

#include <gtest/gtest.h>

#include <cmath>

#include "hand_input.h"
#include "model.h"
#include "world.h"

using namespace tzo::gizmod;

namespace {

constexpr float kPi = 3.14159265358979f;

vr::HmdMatrix34_t toVR(const Pose& p) {
  vr::HmdMatrix34_t m{};
  for (int r = 0; r < 3; r++) {
    for (int c = 0; c < 3; c++) m.m[r][c] = p.m[r * 3 + c];
  }
  m.m[0][3] = p.t.x;
  m.m[1][3] = p.t.y;
  m.m[2][3] = p.t.z;
  return m;
}

HandInput stick(float x, float y, bool click = false) {
  HandInput h;
  h.x = x;
  h.y = y;
  h.click = click;
  return h;
}

// What the daemon reads back from the transform vrsim reports for a stick set to (x, y, click).
HandInput readBack(const vrsim::Controller& controller, const Stick& geometry, float x, float y, bool click) {
  vrsim::Thumbstick t = controller.stick;
  t.x = x;
  t.y = y;
  t.click = click;
  HandInput h;
  stickFromTransform(toVR(vrsim::thumbstickTransform(t)), geometry, h);
  return h;
}

TEST(Stick, ReadsBackWhatVrsimAnimatesOnBothControllers) {
  const vrsim::World world = vrsim::defaultWorld();
  struct Row {
    float x, y;
    bool click;
    float wantX, wantY;
  };
  const float d = 1 / std::sqrt(2.0f);
  // Clicks appear both with and without tilt, because the sink of a click must not disturb x and
  // y. A push of (1, 1) is limited to length 1, so each axis reads 1 / sqrt(2), about 0.707.
  const Row rows[] = {
      {0, 0, false, 0, 0},
      {0, 1, false, 0, 1},
      {1, 0, false, 1, 0},
      {-0.5f, 0.3f, false, -0.5f, 0.3f},
      {0.3f, -0.7f, true, 0.3f, -0.7f},
      {0, 0, true, 0, 0},
      {1, 1, false, d, d},
      {-0.2f, -0.2f, true, -0.2f, -0.2f},
  };
  for (int hand = 0; hand < 2; hand++) {
    const vrsim::Controller& controller = hand == 0 ? world.left : world.right;
    const Stick& geometry = hand == 0 ? STICK_L : STICK_R;
    for (const Row& r : rows) {
      SCOPED_TRACE(testing::Message()
                   << "hand " << hand << " stick " << r.x << ", " << r.y << " click " << r.click);
      HandInput h = readBack(controller, geometry, r.x, r.y, r.click);
      EXPECT_NEAR(h.x, r.wantX, 2e-3);
      EXPECT_NEAR(h.y, r.wantY, 2e-3);
      EXPECT_EQ(h.click, r.click);
    }
  }
}

TEST(Stick, ClickNeedsMoreThanAQuarterMillimetreOfSink) {
  struct Row {
    float sinkM;
    bool click;
  };
  // The threshold is bracketed: 0.2 mm of sink is no click, 0.3 mm is. The last row lifts the
  // stick by 1 mm, which must not count, so the direction matters as well as the distance.
  const Row rows[] = {{0, false}, {0.0002f, false}, {0.0003f, true}, {0.001f, true}, {-0.001f, false}};
  for (const Row& r : rows) {
    Pose p;
    p.t = normalize(STICK_R.axis) * -r.sinkM;
    HandInput h;
    stickFromTransform(toVR(p), STICK_R, h);
    EXPECT_EQ(h.click, r.click) << "sink " << r.sinkM;
    EXPECT_EQ(h.x, 0);
    EXPECT_EQ(h.y, 0);
  }
}

TEST(Stick, FullDeflectionAtNineteenDegreesAndNothingFromGarbage) {
  // Tilted 19 degrees (or more) towards the stick's forward direction, its right or its left, in
  // a transform built here: that axis reads 1 (or -1) and no more. The other reads no more than
  // the skew between the two directions on the stick's tilted plane (about 0.12).
  struct Tilt {
    const char* what;
    v3 towards;  // before it is made perpendicular to the stick's axis
    float x, y;
  };
  const Tilt tilts[] = {
      {"forward", {0, 0, -1}, 0, 1}, {"right", {1, 0, 0}, 1, 0}, {"left", {-1, 0, 0}, -1, 0}};
  for (const Stick* stick : {&STICK_L, &STICK_R})
    for (const Tilt& t : tilts) {
      const v3 a = normalize(stick->axis);
      const v3 dir = normalize(t.towards - a * dot(a, t.towards));
      const v3 turnAxis = normalize(cross(a, dir));  // turning A about this moves it towards dir
      for (float deg : {19.0f, 25.0f}) {
        SCOPED_TRACE(testing::Message() << (stick == &STICK_L ? "left" : "right") << " stick, " << t.what
                                        << " " << deg << " degrees");
        // A quaternion holds half the turn, so degrees are scaled by pi / 360 instead of pi / 180:
        // 19 degrees gives about 0.166. The real part goes first.
        const float half = deg * kPi / 360;
        Pose p = poseFrom({std::cos(half), turnAxis.x * std::sin(half), turnAxis.y * std::sin(half),
                           turnAxis.z * std::sin(half)},
                          {0, 0, 0});
        // The translation is still zero here, so apply only rotates. This offset maps the pivot
        // onto itself; without it the stick would swing about the origin and the shift could pass
        // for a sink.
        p.t = stick->pivot - p.apply(stick->pivot);
        HandInput h;
        stickFromTransform(toVR(p), *stick, h);
        // The pushed axis must come within 0.01 of full, while the other gets 0.15 to leave room
        // for the skew. As 25 degrees expects the same as 19, this also checks the clamp.
        EXPECT_NEAR(h.x, t.x, t.x != 0 ? 0.01 : 0.15);
        EXPECT_NEAR(h.y, t.y, t.y != 0 ? 0.01 : 0.15);
        EXPECT_LE(std::hypot(h.x, h.y), 1.0001f);
        EXPECT_FALSE(h.click);
      }
    }
  vr::HmdMatrix34_t bad{};
  for (auto& row : bad.m) {
    for (float& v : row) v = NAN;
  }
  // Starts deflected and clicked, so the zeros below prove that a NaN transform overwrites old
  // input instead of leaving it in place.
  HandInput h = stick(0.7f, 0.7f, true);
  stickFromTransform(bad, STICK_R, h);
  EXPECT_EQ(h.x, 0);
  EXPECT_EQ(h.y, 0);
  EXPECT_FALSE(h.click);
}

TEST(Stick, CentredWithoutModelSourceOrInterface) {
  HandInput h = stick(0.5f, 0.5f, true);
  readStick(nullptr, h, STICK_R);  // no render-model interface
  EXPECT_EQ(h.x, 0);
  EXPECT_EQ(h.y, 0);
  EXPECT_FALSE(h.click);
}

// One wheel step per row: the state before, both sticks, the time step, and what must follow.
TEST(Wheel, StepsTable) {
  // The initialisers of before run angle, marker, press, rock, rockAngle; the five floats after dt
  // are the expected values in that same order.
  struct Row {
    const char* what;
    Wheel before;
    HandInput left, right;
    float dt;
    float angle, marker, press, rock, rockAngle;
  };
  // Angles start at 0 for forward and grow to the right: q is right, -q left, 2 * q back. They are
  // compared without wrapping, so pi and -pi would count as different.
  const float q = kPi / 2;
  // Marker, press and rock cover a fraction of the distance left to their target: dt over a time
  // constant, capped at 1. A marker at 0.5 fading for 0.015 s against 0.15 loses a tenth of itself
  // and reaches 0.45, not 0.4. A dt of 0.12 against 0.06 would give 2, so the cap lands it exactly
  // on 1.
  const Row rows[] = {
      {"pushed forward: angle 0, marker rises by dt / 0.06",
       {},
       stick(0, 0),
       stick(0, 0.5f),
       0.03f,
       0,
       0.5f,
       0,
       0,
       0},
      {"pushed right", {}, stick(0, 0), stick(0.6f, 0), 0.12f, q, 1, 0, 0, 0},
      {"0.35 follows the angle but the marker fades by dt / 0.15",
       {0, 1},
       stick(0, 0),
       stick(-0.35f, 0),
       0.03f,
       -q,
       0.8f,
       0,
       0,
       0},
      {"below 0.3 the angle stays", {1.0f, 0.5f}, stick(0, 0), stick(0.29f, 0), 0.015f, 1.0f, 0.45f, 0, 0, 0},
      {"a tie goes to the right stick", {}, stick(0.5f, 0), stick(0, 0.5f), 1, 0, 1, 0, 0, 0},
      {"the left stick when strictly further", {}, stick(0.51f, 0), stick(0, 0.5f), 1, q, 1, 0, 0, 0},
      {"centre click at 0.2 presses by dt / 0.05",
       {},
       stick(0, 0),
       stick(0.2f, 0, true),
       0.025f,
       0,
       0,
       0.5f,
       0,
       0},
      {"either hand's click counts", {}, stick(0, 0, true), stick(0.2f, 0), 0.025f, 0, 0, 0.5f, 0, 0},
      {"release lets the button rise", {0, 0, 1}, stick(0, 0), stick(0, 0), 0.025f, 0, 0, 0.5f, 0, 0},
      {"click at 0.5 pointing right rocks right, no press",
       {0, 0, 0.4f},
       stick(0, 0),
       stick(0.5f, 0, true),
       0.025f,
       q,
       0.4166667f,
       0.2f,
       0.5f,
       q},
      {"between two edges snaps away from zero",
       {},
       stick(0, 0),
       stick(0.5f, 0.5f, true),
       1,
       kPi / 4,
       1,
       0,
       1,
       q},
      {"and on the negative side too", {}, stick(0, 0), stick(-0.5f, 0.5f, true), 1, -kPi / 4, 1, 0, 1, -q},
      {"pulled back and clicked rocks the bottom",
       {},
       stick(0, 0),
       stick(0, -0.9f, true),
       1,
       kPi,
       1,
       0,
       1,
       2 * q},
      {"unclicked: the rock eases back, its direction stays",
       {0, 0, 0, 1, q},
       stick(0, 0),
       stick(0, 0),
       0.025f,
       0,
       0,
       0,
       0.5f,
       q},
      {"a long pause jumps to the targets",
       {0, 0, 0, 0, 0},
       stick(0, 0),
       stick(0, 0.7f, true),
       30,
       0,
       1,
       0,
       1,
       0},
      {"a time step that is no number acts as a long one",
       {0, 0, 1},
       stick(0, 0),
       stick(0, 0),
       NAN,
       0,
       0,
       0,
       0,
       0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Wheel w = r.before;
    updateWheel(w, r.left, r.right, r.dt);
    EXPECT_NEAR(w.angle, r.angle, 1e-5);
    EXPECT_NEAR(w.marker, r.marker, 1e-5);
    EXPECT_NEAR(w.press, r.press, 1e-5);
    EXPECT_NEAR(w.rock, r.rock, 1e-5);
    EXPECT_NEAR(w.rockAngle, r.rockAngle, 1e-5);
  }
}

// Each run of four floats is one column, so m[12] to m[14] hold the translation. The point has an
// implied w of 1.
v3 applyColumnMajor(const float m[16], v3 p) {
  return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
          m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

TEST(PartMotion, WheelRocksTowardsThePressedEdgeAndTheButtonSinks) {
  const Geo& geo = VIDEO;
  Part wheelPart, centrePart, body;
  wheelPart.wheel = true;
  centrePart.center = true;
  const float r = 0.018f, face = geo.depth / 2;
  const v3 centre{0, geo.wheelY, face}, top{0, geo.wheelY + r, face}, right{r, geo.wheelY, face},
      leftEdge{-r, geo.wheelY, face};
  const float sinkAtFull = r * std::sin(geo.rockDeg * kPi / 180);
  float m[16];

  Wheel w;
  w.rock = 1;
  w.rockAngle = kPi / 2;  // the right edge
  // A full press is set together with the rock: the centre staying on the face below shows that
  // press does not move a wheel part.
  w.press = 1;
  partMotion(wheelPart, geo, w, m);
  EXPECT_NEAR(applyColumnMajor(m, centre).z, face, 1e-7) << "the wheel turns about its centre on the face";
  EXPECT_NEAR(applyColumnMajor(m, right).z, face - sinkAtFull, 1e-6) << "the right side sinks";
  EXPECT_NEAR(applyColumnMajor(m, leftEdge).z, face + sinkAtFull, 1e-6);
  EXPECT_NEAR(applyColumnMajor(m, top).z, face, 1e-6);

  // Half a rock halves the angle, not the depth, so the expected sink is the sine of half rockDeg.
  // The tilt axis now runs left to right, which keeps the right point on the face.
  w.rockAngle = 0;  // the top edge
  w.rock = 0.5f;
  partMotion(wheelPart, geo, w, m);
  EXPECT_NEAR(applyColumnMajor(m, top).z, face - r * std::sin(geo.rockDeg * 0.5f * kPi / 180), 1e-6);
  EXPECT_NEAR(applyColumnMajor(m, right).z, face, 1e-6);

  w.rock = 0.001f;  // at rest
  partMotion(wheelPart, geo, w, m);
  EXPECT_EQ(applyColumnMajor(m, right).z, face);

  w.press = 0.5f;
  // The button only shifts along z, so a point taken from VIDEO still serves with NANO's travel: a
  // press of 0.5 sinks it by half of buttonTravel.
  partMotion(centrePart, NANO, w, m);
  const v3 moved = applyColumnMajor(m, centre);
  EXPECT_NEAR(moved.z, face - 0.5f * NANO.buttonTravel, 1e-9);
  EXPECT_EQ(moved.x, 0);
  EXPECT_EQ(moved.y, geo.wheelY);

  w.rock = 1;
  partMotion(body, geo, w, m);
  // Indices 0, 5, 10 and 15 are the diagonal. A part with neither flag set must get the identity
  // even at full rock.
  for (int i = 0; i < 16; i++) EXPECT_EQ(m[i], i % 5 == 0 ? 1 : 0);
}

}  // namespace
