// The layer-spec document: refusals, top-level keys, surface keys and drops, shapes, masks, crop,
// the materialize keys, key sanitising and the built-in demo spec.
#include <gtest/gtest.h>

#include <string>

#include "spec/spec.h"
#include "spec_dump.h"
#include "spec_fixture.h"

using namespace tzo;
using namespace tzo::vitrd;

namespace {

// The offsets count from zero. The first text is cut off after 24 bytes, so its error lies at its
// end; in the third, byte 11 is the brace that opens the second object.
TEST(SpecDocument, RefusalsKeepThePreviousSpecUntouched) {
  struct {
    const char* text;
    const char* error;
  } cases[] = {
      {R"({"seq": 2, "surfaces": [)", "JSON error at byte 24"},
      {"", "JSON error at byte 0"},
      {R"({"seq": 2} {})", "trailing data at byte 11"},
      {R"([{"seq": 2}])", "spec is not an object"},
      {"\"text\"", "spec is not an object"},
  };
  for (const auto& c : cases) {
    Spec s = parsed(kDemoSpec);
    // A colour in one edge list, deep inside the record, makes the starting state differ from a
    // freshly parsed demo, so a reader that rebuilt or partly cleared it would show up in the
    // dump.
    s.surfaces[0].slabs[1].hole.edges[2].push_back(Color{true, 1, 0, 0, 1});
    const std::string before = dumpSpec(s);
    // The old text must be replaced, not kept or appended to.
    std::string err = "stale";
    EXPECT_FALSE(parseSpec(c.text, s, err)) << c.text;
    EXPECT_EQ(err, c.error) << c.text;
    EXPECT_EQ(dumpSpec(s), before) << c.text;
  }
}

TEST(SpecDocument, AnAcceptedDocumentReplacesEverything) {
  Spec s = parsed(kDemoSpec);
  // The demo has no world masks, so one is added to prove that this list is emptied as well.
  s.masks.push_back(WorldMask{});
  std::string err;
  ASSERT_TRUE(parseSpec("{}", s, err));
  EXPECT_EQ(dumpSpec(s), dumpSpec(Spec{}));
  // Comparing with a default Spec alone would still pass if a default changed, so the text pins
  // the values too. Stereo is on by default here, unlike on a surface.
  EXPECT_EQ(dumpSpec(s),
            "seq 0 dial 0.5 tune 1 1 1 hueK 0 hue unset stereo unitM 0.368999988 roomDim 0\n");
}

// Each row gives the members of a document, the field to read and its expected value, with flags
// read as 0 or 1. Every row must be an accepted document, including those with nan or inf: a bad
// value costs only its own key, never the whole spec.
TEST(SpecDocument, TopLevelKeys) {
  using C = FieldCase<Spec>;
  // Fractions are cut toward zero, so -2.9 gives -2. Finite values beyond the range stop at 9e18
  // either way, while inf and nan give 0.
  auto seq = [](const Spec& s) { return double(s.seq); };
  // A finite value out of range is clamped, but 1e39 does not fit a float and counts as unusable,
  // so the default of 0.5 stays instead of the upper limit.
  auto dial = [](const Spec& s) { return double(s.dial); };
  auto refract = [](const Spec& s) { return double(s.refract); };
  auto frost = [](const Spec& s) { return double(s.frost); };
  auto light = [](const Spec& s) { return double(s.light); };
  // The strength counts only beside a hue that could be read; otherwise it is 0 whatever the
  // document says. With a valid hue, a missing or wrongly typed strength gives 0.5, but a number
  // too large for a float gives 0.
  auto hueK = [](const Spec& s) { return double(s.hueK); };
  auto hueSet = [](const Spec& s) { return double(s.hue.set); };
  // Only a JSON boolean changes a flag; 0 and "false" leave the default.
  auto stereo = [](const Spec& s) { return double(s.stereo); };
  auto reduce = [](const Spec& s) { return double(s.reduceMotion); };
  auto roomDim = [](const Spec& s) { return double(s.roomDim); };
  // Unlike the other numbers, an out-of-range unit is not clamped but falls back to the default:
  // 10 gives 0.369, not 10. Both limits are themselves refused.
  auto unitM = [](const Spec& s) { return double(s.unitM); };
  const C cases[] = {
      {R"("seq": 41)", seq, 41},
      {R"("seq": 2.9)", seq, 2},
      {R"("seq": -2.9)", seq, -2},
      {R"("seq": 1e19)", seq, 9e18},
      {R"("seq": -1e300)", seq, -9e18},
      {R"("seq": inf)", seq, 0},
      {R"("seq": nan)", seq, 0},
      {R"("seq": "41")", seq, 0},
      {"", dial, 0.5},
      {R"("dial": 0.25)", dial, 0.25},
      {R"("dial": 2)", dial, 1},
      {R"("dial": -1)", dial, 0},
      {R"("dial": 1e39)", dial, 0.5},
      {R"("dial": nan)", dial, 0.5},
      {R"("dial": "0.2")", dial, 0.5},
      {R"("tune": {"refract": 0.3})", refract, 0.3},
      {R"("tune": {"refract": 3})", refract, 2},
      {R"("tune": {"refract": -3})", refract, 0},
      {R"("tune": {"refract": 1e39})", refract, 1},
      {R"("tune": {"refract": "a"})", refract, 1},
      {R"("tune": {"frost": 1.5})", frost, 1.5},
      {R"("tune": {"frost": -0.5})", frost, 0},
      {R"("tune": {"light": 9})", light, 2},
      {R"("tune": {"light": nan})", light, 1},
      {R"("tune": [0.2, 0.2])", refract, 1},
      {R"("tune": {"hueK": 0.8})", hueK, 0},
      {R"("tune": {"hue": "red"})", hueK, 0.5},
      {R"("tune": {"hue": "red"})", hueSet, 1},
      {R"("tune": {"hue": "red", "hueK": 0.8})", hueK, 0.8},
      {R"("tune": {"hue": "red", "hueK": 2})", hueK, 1},
      {R"("tune": {"hue": "red", "hueK": -0.5})", hueK, 0},
      {R"("tune": {"hue": "red", "hueK": 1e39})", hueK, 0},
      {R"("tune": {"hue": "red", "hueK": "x"})", hueK, 0.5},
      {R"("tune": {"hue": "no-such-colour", "hueK": 0.8})", hueK, 0},
      {R"("tune": {"hue": "no-such-colour", "hueK": 0.8})", hueSet, 0},
      {R"("tune": {"hue": null, "hueK": 0.8})", hueK, 0},
      {"", stereo, 1},
      {R"("stereo": false)", stereo, 0},
      {R"("stereo": 0)", stereo, 1},
      {R"("stereo": "false")", stereo, 1},
      {"", reduce, 0},
      {R"("reduceMotion": true)", reduce, 1},
      {R"("reduceMotion": 1)", reduce, 0},
      {R"("roomDim": 0.5)", roomDim, 0.5},
      {R"("roomDim": 0.95)", roomDim, 0.9},
      {R"("roomDim": -1)", roomDim, 0},
      {R"("roomDim": -1e39)", roomDim, 0},
      {"", unitM, 0.369},
      {R"("unitM": 0.011)", unitM, 0.011},
      {R"("unitM": 2)", unitM, 2},
      {R"("unitM": 0.01)", unitM, 0.369},
      {R"("unitM": 10)", unitM, 0.369},
      {R"("unitM": -1)", unitM, 0.369},
      {R"("unitM": nan)", unitM, 0.369},
      {R"("unitM": "1")", unitM, 0.369},
  };
  for (const C& c : cases) {
    Spec s = parsed("{" + c.json + "}");
    // The comparison needs a tolerance because most fields are floats: 0.369 comes back as
    // 0.368999988.
    EXPECT_TRUE(sameValue(c.field(s), c.want)) << c.json;
  }
}

TEST(SpecDocument, HueIsParsedAsAColour) {
  Spec s = parsed(R"({"tune": {"hue": "#ff8000", "hueK": 0.25}})");
  // Hex 80 is 128, and 128 / 255 is 0.501960814. With six digits there is no alpha, so it is 1.
  EXPECT_EQ(dumpColor(s.hue), "(1 0.501960814 0 1)");
  EXPECT_FLOAT_EQ(s.hueK, 0.25f);
}

TEST(SpecSurfaces, DroppedWithoutANameOrAUsableSize) {
  // These names sit on either side of the length limit: 128 bytes are accepted, 129 drop the
  // surface.
  const std::string name128(128, 'n'), name129(129, 'n');
  struct {
    std::string members;
    bool kept;
  } cases[] = {
      {R"("name": "a", "texW": 8192, "texH": 8192)", true},
      {R"("name": "a", "texW": 1, "texH": 1)", true},
      {R"("name": "a", "texW": 100.9, "texH": 1.5)", true},
      {R"("name": ")" + name128 + R"(", "texW": 10, "texH": 10)", true},
      {R"("name": ")" + name129 + R"(", "texW": 10, "texH": 10)", false},
      {R"("name": "", "texW": 10, "texH": 10)", false},
      {R"("texW": 10, "texH": 10)", false},
      {R"("name": 5, "texW": 10, "texH": 10)", false},
      {R"("name": "a", "texW": 8193, "texH": 10)", false},
      {R"("name": "a", "texW": 0, "texH": 10)", false},
      {R"("name": "a", "texW": -1920, "texH": 10)", false},
      {R"("name": "a", "texW": "1920", "texH": 10)", false},
      {R"("name": "a", "texW": 0.9, "texH": 10)", false},
      {R"("name": "a", "texW": 1e20, "texH": 10)", false},
      {R"("name": "a", "texW": nan, "texH": 10)", false},
      {R"("name": "a", "texW": 10, "texH": 9000)", false},
      {R"("name": "a", "texW": 10)", false},
  };
  // A size of 1.5 passes and 0.9 does not, in line with cutting the fraction before the check for
  // 1 to 8192. One bad side is enough to drop the surface, and a size in quotes is not converted.
  for (const auto& c : cases) {
    Spec s = parsed(R"({"surfaces": [{)" + c.members + "}]}");
    // The document itself is still accepted; only the surface is missing.
    EXPECT_EQ(s.surfaces.size(), c.kept ? 1u : 0u) << c.members;
  }
}

TEST(SpecSurfaces, KeptInDocumentOrderWithDuplicatesAndNonObjectsSkipped) {
  Spec s = parsed(R"({"surfaces": [{"name": "b", "texW": 3, "texH": 4}, 7, "x", {"name": "a", "texW": 5, "texH": 6},
                                   {"name": "b", "texW": 7, "texH": 8}, {"name": "bad"}]})");
  // Both surfaces named "b" stay, so a name is not a unique key. The number, the string and the
  // object without a size are the three entries that go.
  ASSERT_EQ(s.surfaces.size(), 3u);
  EXPECT_EQ(s.surfaces[0].name, "b");
  EXPECT_EQ(s.surfaces[1].name, "a");
  EXPECT_EQ(s.surfaces[1].texW, 5);
  EXPECT_EQ(s.surfaces[2].name, "b");
  EXPECT_EQ(s.surfaces[2].texH, 8);
  // A single object in place of the array is not taken as a list of one.
  EXPECT_TRUE(parsed(R"({"surfaces": {"name": "a", "texW": 5, "texH": 6}})").surfaces.empty());
}

// Rows work as in TopLevelKeys, but each is parsed as the extra members of one valid 100 x 50
// surface, so a failing row points at the key and not at a dropped surface.
TEST(SpecSurfaces, ScalarKeys) {
  using C = FieldCase<SurfSpec>;
  // The radius is stored as given, even when negative; no clamping happens at this level.
  auto radius = [](const SurfSpec& s) { return double(s.radius); };
  auto visible = [](const SurfSpec& s) { return double(s.visible); };
  // Arming needs an explicit "visible": false. A surface is visible unless told otherwise, so
  // "armed": true alone has no effect, and neither does a string given for visible.
  auto armed = [](const SurfSpec& s) { return double(s.armed); };
  // A morph is active only with a non-empty text token and a positive, usable time. The value 1e39
  // is refused although a double could hold it.
  auto morph = [](const SurfSpec& s) { return double(s.morphActive); };
  // Three outcomes differ here: a finite number is clamped to half a unit either way, a number
  // that is nan or too large for a float gives 0, and a value of another type keeps the default
  // 0.001.
  auto coverDz = [](const SurfSpec& s) { return double(s.coverDz); };
  auto fromOverlay = [](const SurfSpec& s) { return double(s.scaleFromOverlay); };
  auto stereo = [](const SurfSpec& s) { return double(s.stereo); };
  // The ends are clamped to 0 and 1, so [0.5, 2] becomes 0.5 to 1. A reversed pair, a span as
  // narrow as 0.005, a wrong count or a non-number restores the full 0 to 1, both ends together.
  auto cropLo = [](const SurfSpec& s) { return double(s.cropLo); };
  auto cropHi = [](const SurfSpec& s) { return double(s.cropHi); };
  const C cases[] = {
      {"", radius, 0},
      {R"("radius": 12.5)", radius, 12.5},
      {R"("radius": "12")", radius, 0},
      {R"("radius": -3)", radius, -3},
      {"", visible, 1},
      {R"("visible": false)", visible, 0},
      {R"("visible": 0)", visible, 1},
      {R"("visible": false, "armed": true)", armed, 1},
      {R"("visible": true, "armed": true)", armed, 0},
      {R"("armed": true)", armed, 0},
      {R"("visible": "no", "armed": true)", armed, 0},
      {R"("visible": false, "armed": 1)", armed, 0},
      {R"("morph": {"token": "interactive", "at": 1700000000000})", morph, 1},
      {R"("morph": {"token": "interactive", "at": 0})", morph, 0},
      {R"("morph": {"token": "interactive", "at": -5})", morph, 0},
      {R"("morph": {"token": "interactive", "at": 1e39})", morph, 0},
      {R"("morph": {"token": "interactive", "at": nan})", morph, 0},
      {R"("morph": {"token": "interactive"})", morph, 0},
      {R"("morph": {"token": "", "at": 5})", morph, 0},
      {R"("morph": {"token": 5, "at": 5})", morph, 0},
      {R"("morph": ["interactive", 5])", morph, 0},
      {"", coverDz, 0.001},
      {R"("coverDz": 0.2)", coverDz, 0.2},
      {R"("coverDz": 1)", coverDz, 0.5},
      {R"("coverDz": -1)", coverDz, -0.5},
      {R"("coverDz": 1e39)", coverDz, 0},
      {R"("coverDz": nan)", coverDz, 0},
      {R"("coverDz": "x")", coverDz, 0.001},
      {R"("coverDz": null)", coverDz, 0.001},
      {"", fromOverlay, 0},
      {R"("scaleFrom": "overlay")", fromOverlay, 1},
      {R"("scaleFrom": "main")", fromOverlay, 0},
      {R"("scaleFrom": "Overlay")", fromOverlay, 0},
      {R"("scaleFrom": true)", fromOverlay, 0},
      {"", stereo, 0},
      {R"("stereo": true)", stereo, 1},
      {R"("stereo": 1)", stereo, 0},
      {"", cropLo, 0},
      {"", cropHi, 1},
      {R"("crop": [0.2, 0.6])", cropLo, 0.2},
      {R"("crop": [0.2, 0.6])", cropHi, 0.6},
      {R"("crop": [0.3, 0.305])", cropLo, 0},
      {R"("crop": [0.3, 0.305])", cropHi, 1},
      {R"("crop": [0.8, 0.2])", cropLo, 0},
      {R"("crop": [-1, 2])", cropLo, 0},
      {R"("crop": [-1, 2])", cropHi, 1},
      {R"("crop": [0.5, 2])", cropLo, 0.5},
      {R"("crop": [nan, 0.5])", cropHi, 1},
      {R"("crop": [0.2])", cropLo, 0},
      {R"("crop": [0.1, 0.5, 0.9])", cropLo, 0},
      {R"("crop": ["0.2", 0.6])", cropLo, 0},
  };
  for (const C& c : cases) EXPECT_TRUE(sameValue(c.field(oneSurface(c.json)), c.want)) << c.json;
}

TEST(SpecSurfaces, TextKeys) {
  SurfSpec d = oneSurface("");
  EXPECT_EQ(d.overlayKey, "");
  EXPECT_EQ(d.material, "window");
  EXPECT_EQ(d.morphToken, "");
  SurfSpec s = oneSurface(R"("overlayKey": "valve.steam.gamepadui.bar", "material": "thick",
                              "morph": {"token": "interactive", "at": 1700000000000.5})");
  EXPECT_EQ(s.overlayKey, "valve.steam.gamepadui.bar");
  EXPECT_EQ(s.material, "thick");
  EXPECT_EQ(s.morphToken, "interactive");
  // Exact equality is intended: the half millisecond fits a double but would be lost in a float.
  EXPECT_EQ(s.morphAt, 1700000000000.5);
  // Wrong types leave the defaults, and a list holding one valid text is not unwrapped.
  SurfSpec w = oneSurface(R"("overlayKey": 3, "material": ["thick"])");
  EXPECT_EQ(w.overlayKey, "");
  EXPECT_EQ(w.material, "window");
}

std::string shapesOf(const std::string& members) {
  SurfSpec s = oneSurface(members);
  // The leading word shows the flag, so "shapes" alone means that a list was given but nothing in
  // it survived, while "none" means there was no list at all.
  std::string o = s.hasShapes ? "shapes" : "none";
  for (const ShapeSpec& sh : s.shapes)
    o += " (" + dumpNum(sh.x) + " " + dumpNum(sh.y) + " " + dumpNum(sh.w) + " " + dumpNum(sh.h) + " " + dumpNum(sh.r) + ")";
  return o;
}

// Clipping keeps the part inside the texture: x -10 with width 100 covers -10 to 90 and becomes 0
// to 90. What is left must be at least 1 px each way, so x 99.5, with half a pixel left, is
// dropped. A missing or wrongly typed corner radius takes the surface's radius, whereas a negative
// or nan one becomes 0.
TEST(SpecSurfaces, ShapesAreClippedToTheTexture) {
  // The surface is 100 x 50 px.
  struct {
    std::string members;
    std::string shapes;
  } cases[] = {
      {"", "none"},
      {R"("shapes": {"x": 1})", "none"},
      {R"("shapes": [])", "shapes"},
      {R"("shapes": [{"x": 10, "y": 5, "w": 20, "h": 10, "r": 4}])", "shapes (10 5 20 10 4)"},
      {R"("shapes": [{"x": -10, "y": 0, "w": 100, "h": 10}])", "shapes (0 0 90 10 0)"},
      {R"("shapes": [{"x": 60, "y": 40, "w": 100, "h": 100}])", "shapes (60 40 40 10 0)"},
      {R"("shapes": [{"x": 100, "y": 0, "w": 10, "h": 10}])", "shapes"},
      {R"("shapes": [{"x": 99.5, "y": 0, "w": 10, "h": 10}])", "shapes"},
      {R"("shapes": [{"x": 0, "y": -20, "w": 10, "h": 20.5}])", "shapes"},
      {R"("shapes": [{"x": 0, "y": 0, "w": 10, "h": 10, "r": -4}])", "shapes (0 0 10 10 0)"},
      {R"("radius": 7, "shapes": [{"x": 0, "y": 0, "w": 10, "h": 10}])", "shapes (0 0 10 10 7)"},
      {R"("radius": 7, "shapes": [{"x": 0, "y": 0, "w": 10, "h": 10, "r": "2"}])", "shapes (0 0 10 10 7)"},
      {R"("shapes": [5, "x", {"w": 10, "h": 10}])", "shapes (0 0 10 10 0)"},
      {R"("shapes": [{"x": 10, "y": 0, "w": 1e39, "h": 10}])", "shapes (10 0 90 10 0)"},
      {R"("shapes": [{"x": nan, "y": 0, "w": 10, "h": 10}])", "shapes"},
      {R"("shapes": [{"x": 0, "y": 0, "w": nan, "h": 10}])", "shapes"},
      {R"("shapes": [{"x": -1e39, "y": 0, "w": 1e39, "h": 10}])", "shapes"},
      {R"("shapes": [{"x": 0, "y": 0, "w": 10, "h": 10, "r": nan}])", "shapes (0 0 10 10 0)"},
  };
  // A huge width is simply cut at the edge, giving 90 from x 10, but a nan in the position or size
  // drops the shape.
  for (const auto& c : cases) EXPECT_EQ(shapesOf(c.members), c.shapes) << c.members;
  // No limit on the number of shapes here.
  std::string many = R"("shapes": [)";
  for (int i = 0; i < 20; i++) many += std::string(i ? "," : "") + R"({"x": 1, "y": 1, "w": 5, "h": 5})";
  // Twenty identical shapes also show that duplicates are not merged.
  EXPECT_EQ(oneSurface(many + "]").shapes.size(), 20u);
}

TEST(SpecSurfaces, QuadNeedsAllThreeVectors) {
  // The second and third vectors are the steps per pixel in the sample values, small enough that
  // float rounding shows in the ninth digit of the expected text.
  SurfSpec q = oneSurface(R"("quad": {"O": [0, 1.5, -1], "U": [0.001, 0, 0], "V": [0, -0.001, 0]})");
  EXPECT_TRUE(q.quadValid);
  EXPECT_EQ(dumpV3(q.quadO) + dumpV3(q.quadU) + dumpV3(q.quadV), "[0 1.5 -1][0.00100000005 0 0][0 -0.00100000005 0]");
  for (const char* bad : {R"("quad": {"O": [0, 1.5, -1], "U": [0.001, 0, 0]})",
                          R"("quad": {"O": [0, 1.5, -1], "U": [0.001, 0, 0], "V": [0, nan, 0]})",
                          R"("quad": {"O": [0, 1.5], "U": [0.001, 0, 0], "V": [0, 1, 0]})",
                          R"("quad": [[0, 1.5, -1], [0.001, 0, 0], [0, -0.001, 0]])"}) {
    SurfSpec s = oneSurface(bad);
    EXPECT_FALSE(s.quadValid) << bad;
    // In the first bad case O itself is valid, so this proves that nothing is stored until all
    // three vectors have been read.
    EXPECT_EQ(dumpV3(s.quadO), "[0 0 0]") << bad;
  }
}

TEST(SpecMasks, WorldMasksNeedThreeVectorsAndEdgesOfUsableLength) {
  // Only U varies; O and V stay valid, so each result depends on the one vector under test.
  auto mask = [](const char* u) {
    return std::string(R"({"O": [0, 1, -1], "U": )") + u + R"(, "V": [0, 0.5, 0]})";
  };
  struct {
    std::string masks;
    size_t taken;
  } cases[] = {
      {"[" + mask("[1, 0, 0]") + "]", 1},
      {"[" + mask("[19.9, 0, 0]") + "]", 1},
      {"[" + mask("[20, 0, 0]") + "]", 0},
      {"[" + mask("[0.0001, 0, 0]") + "]", 0},
      {"[" + mask("[0, 0.00011, 0]") + "]", 1},
      {"[" + mask("[1e40, 0, 0]") + "]", 0},
      {"[" + mask("[1, 0]") + "]", 0},
      {"[" + mask("[nan, 0, 0]") + "]", 0},
      {R"([{"O": [0, 1, -1], "U": [1, 0, 0]}])", 0},
      {"[5, \"x\", " + mask("[1, 0, 0]") + "]", 1},
      {mask("[1, 0, 0]"), 0},
  };
  // The length must lie strictly between 0.0001 and 20: 0.00011 and 19.9 pass, while both limits
  // fail. A mask outside an array is ignored.
  for (const auto& c : cases) EXPECT_EQ(parsed(R"({"masks": )" + c.masks + "}").masks.size(), c.taken) << c.masks;

  // Invalid masks do not count toward the eight; valid ones after the eighth are ignored.
  std::string nine = "[";
  // The list ends up with ten entries: this invalid one, eight good ones, and a ninth good one
  // marked by its length of 3.
  nine += mask("[50, 0, 0]");
  for (int i = 0; i < 9; i++) {
    nine += ',';
    nine += mask(i == 8 ? "[3, 0, 0]" : "[1, 0, 0]");
  }
  Spec s = parsed(R"({"masks": )" + nine + "]}");
  ASSERT_EQ(s.masks.size(), 8u);
  // If the invalid mask used up a place, only seven would remain; if later masks pushed out
  // earlier ones, the marked U of 3 would be here.
  EXPECT_EQ(dumpV3(s.masks[7].U), "[1 0 0]");
  EXPECT_EQ(dumpV3(s.masks[0].O) + dumpV3(s.masks[0].V), "[0 1 -1][0 0.5 0]");
}

TEST(SpecMasks, SurfaceMasksAreTakenUnclippedUpToEight) {
  // The surface is 100 x 50, so the first row's mask at (-500, 900) lies wholly outside and still
  // comes back unchanged, unlike a shape.
  auto masksOf = [](const std::string& arr) {
    std::string o;
    for (const MaskSpec& m : oneSurface(R"("masks": )" + arr).masks) {
      o += '(';
      o += dumpNum(m.x) + " " + dumpNum(m.y) + " " + dumpNum(m.w) + " " + dumpNum(m.h) + " " + dumpNum(m.dz) + ")";
    }
    return o;
  };
  struct {
    std::string arr;
    std::string masks;
  } cases[] = {
      {R"([{"x": -500, "y": 900, "w": 1, "h": 19999.5, "dz": 0.02}])", "(-500 900 1 19999.5 0.0199999996)"},
      {R"([{"w": 10, "h": 10}])", "(0 0 10 10 0)"},
      {R"([{"x": nan, "y": 1e39, "w": 10, "h": 10, "dz": "1"}])", "(0 0 10 10 0)"},
      {R"([{"w": 0.5, "h": 10}])", ""},
      {R"([{"w": 20000, "h": 10}])", ""},
      {R"([{"w": 10, "h": 1e39}])", ""},
      {R"([{"w": 10}])", ""},
      {R"([3, {"w": 2, "h": 2}])", "(0 0 2 2 0)"},
      {R"({"w": 2, "h": 2})", ""},
  };
  // An unusable position or depth becomes 0 and the mask stays, but width and height must be
  // present, at least 1 and below 20000, or the mask is dropped.
  for (const auto& c : cases) EXPECT_EQ(masksOf(c.arr), c.masks) << c.arr;
  std::string nine = "[";
  for (int i = 0; i < 9; i++) nine += std::string(i ? "," : "") + R"({"x": )" + std::to_string(i) + R"(, "w": 2, "h": 2})";
  SurfSpec s = oneSurface(R"("masks": )" + nine + "]");
  ASSERT_EQ(s.masks.size(), 8u);
  // Each x equals its index, so 7 in the last place shows that the first eight were kept in order.
  EXPECT_EQ(s.masks[7].x, 7);
}

TEST(SpecPhase, MaterializeKeys) {
  // Calls readPhase directly on a parsed value, without a surface around it, so that even a JSON
  // array can be passed in; it must yield the same defaults as an empty object.
  auto phaseOf = [](const std::string& json) {
    JVal v;
    std::string err;
    EXPECT_TRUE(readDocument(json, v, err)) << json;
    PhaseSpec p;
    p.phase = 0.123f;  // every field is filled, whatever was there
    p.materialize = true;
    p.appearAt = 99;
    readPhase(v, p);
    return dumpPhase(p);
  };
  struct {
    const char* json;
    const char* phase;
  } cases[] = {
      {"{}", "phase 1 ms -1 at 0"},
      {"[1, 2]", "phase 1 ms -1 at 0"},
      {R"({"phase": 0.4})", "phase 0.400000006 ms -1 at 0"},
      {R"({"phase": 3})", "phase 1 ms -1 at 0"},
      {R"({"phase": -3})", "phase 0 ms -1 at 0"},
      {R"({"phase": -inf})", "phase 0 ms -1 at 0"},
      {R"({"phase": nan})", "phase 1 ms -1 at 0"},
      {R"({"phase": "0.4"})", "phase 1 ms -1 at 0"},
      {R"({"appear": "materialize"})", "phase 1 materialize ms -1 at 0"},
      {R"({"appear": "Materialize"})", "phase 1 ms -1 at 0"},
      {R"({"appear": true})", "phase 1 ms -1 at 0"},
      {R"({"phaseMs": 250})", "phase 1 ms 250 at 0"},
      {R"({"phaseMs": 20000})", "phase 1 ms 10000 at 0"},
      {R"({"phaseMs": -5})", "phase 1 ms 0 at 0"},
      {R"({"phaseMs": "250"})", "phase 1 ms 0 at 0"},
      {R"({"phaseMs": null})", "phase 1 ms 0 at 0"},
      {R"({"phaseMs": inf})", "phase 1 ms 10000 at 0"},
      {R"({"phaseMs": nan})", "phase 1 ms 0 at 0"},
      {R"({"appearAt": 1700000000123.5})", "phase 1 ms -1 at 1700000000123.5"},
      {R"({"appearAt": -1})", "phase 1 ms -1 at 0"},
      {R"({"appearAt": inf})", "phase 1 ms -1 at 0"},
      {R"({"appearAt": "soon"})", "phase 1 ms -1 at 0"},
  };
  // A missing phaseMs stays -1, but one that is present and unusable, such as null or a string,
  // becomes 0, so the two cases remain distinct. Infinity is clamped for the phase and the
  // duration, yet for appearAt it counts as unusable and gives 0.
  for (const auto& c : cases) EXPECT_EQ(phaseOf(c.json), c.phase) << c.json;
}

TEST(SpecPhase, SurfaceCarriesItsCoverPhase) {
  // The four keys stand directly among the surface's own members, not in a nested object.
  SurfSpec s = oneSurface(R"("phase": 0.5, "appear": "materialize", "phaseMs": 300, "appearAt": 12)");
  EXPECT_EQ(dumpPhase(s.phaseSpec), "phase 0.5 materialize ms 300 at 12");
}

TEST(SanitizeKey, KeepsLettersDigitsDashAndDotOnly) {
  EXPECT_EQ(sanitizeKey("main"), "main");
  EXPECT_EQ(sanitizeKey("vitrd."), "vitrd.");
  EXPECT_EQ(sanitizeKey("A-z.0_9 /\\\"x"), "A-z.0_9____x");
  // The work is done byte by byte: the accented letter takes two bytes in UTF-8 and so becomes two
  // underscores.
  EXPECT_EQ(sanitizeKey("caf\xc3\xa9"), "caf__");
  // The explicit length of 3 keeps the zero byte in the string; without it the input would end
  // after "a".
  EXPECT_EQ(sanitizeKey(std::string("a\0b", 3)), "a_b");
  EXPECT_EQ(sanitizeKey(""), "");
  EXPECT_EQ(sanitizeKey(std::string(150, 'k')), std::string(100, 'k'));
  // The result is limited to 100 characters, so of the two question marks only the first leaves an
  // underscore.
  EXPECT_EQ(sanitizeKey(std::string(99, 'k') + "??"), std::string(99, 'k') + "_");
}

TEST(DemoSpec, YieldsTheMainWindowWithThreeSlabs) {
  Spec s = parsed(kDemoSpec);
  // Comparing the whole dump pins every printed default of a surface and a slab, so a change to
  // the demo text or to any of those defaults has to be made here too.
  EXPECT_EQ(dumpSpec(s),
            "seq 1 dial 0.5 tune 1 1 1 hueK 0 hue unset stereo unitM 0.368999988 roomDim 0\n"
            "surface main key valve.steam.gamepadui.main window 1920x1080 radius 48 visible phase 1 ms -1 at 0 "
            "coverDz 0.00100000005 crop 0..1\n"
            "\n"
            "slab hdr-back liquid 210x60 r 30 placed 18,6 dz 0.0149999997 off 0,0 tint unset fill unset phase 1 ms -1 at 0\n"
            "  hole off shadow 0.349999994 y 9 blur 27 fill unset | | | |\n"
            "slab tabs liquid 600x64 r 32 placed 900,70 dz 0.0120000001 off 0,0 tint unset fill unset phase 1 ms -1 at 0\n"
            "  hole off shadow 0.349999994 y 9 blur 27 fill unset | | | |\n"
            "slab play liquid 260x72 r 36 placed 120,840 dz 0.0149999997 off 0,0 tint unset fill unset phase 1 ms -1 at 0\n"
            "  hole off shadow 0.349999994 y 9 blur 27 fill unset | | | |\n"
            "dropped 0\n");
  // These fields appear in the dump only when set, so the checks name them outright instead of
  // relying on missing text.
  const SurfSpec& m = s.surfaces.at(0);
  EXPECT_FALSE(m.hasShapes);
  EXPECT_FALSE(m.quadValid);
  EXPECT_FALSE(m.morphActive);
  EXPECT_TRUE(m.plates.empty());
  EXPECT_TRUE(m.masks.empty());
  EXPECT_TRUE(s.masks.empty());
}

}  // namespace
