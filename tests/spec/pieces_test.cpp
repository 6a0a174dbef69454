// Slabs, holes, hole edges and plates of a layer-spec surface, and the numeric id rule.
#include <gtest/gtest.h>

#include <string>

#include "spec/spec.h"
#include "spec_dump.h"
#include "spec_fixture.h"

using namespace tzo;
using namespace tzo::vitrd;

namespace {

// Builds one-surface specs from JSON fragments and checks what was parsed, often as dump text
// compared whole, so a change in a field the row does not mention fails too. The helpers nest:
// edgesOf goes through holeOf, oneSlab and slabsOf, and onePlate through platesOf, down to
// oneSurface. Slabs and plates follow different rules: a slab with a bad id is dropped, while a
// plate gets one from its array position, and a plate is cut to the texture while a slab is not.
// The first test covers how numbers become id text.
TEST(NumId, WholeNumbersAsIntegersOthersInFull) {
  struct {
    double d;
    const char* id;
  } cases[] = {
      {7, "7"},
      {-7, "-7"},
      {-0.0, "0"},
      {2.5, "2.5"},
      {0.1, "0.10000000000000001"},
      {8999999999999999, "8999999999999999"},
      {-8999999999999999, "-8999999999999999"},
      {9e15, "9000000000000000"},
      {1e20, "1e+20"},
      {INFINITY, "inf"},
      {-INFINITY, "-inf"},
  };
  // Negative zero loses its sign, so it names the same piece as 0. 0.1 is printed with 17
  // significant digits, enough to tell neighbouring doubles apart, and 1e20 takes the exponent
  // form although it is whole.
  for (const auto& c : cases) EXPECT_EQ(numId(c.d), c.id) << c.d;
  EXPECT_EQ(numId(NAN), "nan");
}

std::vector<SlabSpec> slabsOf(const std::string& arr) { return oneSurface(R"("slabs": )" + arr).slabs; }

// The members are appended after a valid 10x10 slab, and a key given twice takes its later value.
// A row can therefore override the size: "w": 30, "h": 12 replaces both tens.
SlabSpec oneSlab(const std::string& members) {
  auto slabs = slabsOf(R"([{"id": "a", "w": 10, "h": 10)" + (members.empty() ? "" : ", " + members) + "}]");
  EXPECT_EQ(slabs.size(), 1u) << members;
  // EXPECT_EQ does not stop the test, so a default slab is returned when none was kept, rather
  // than indexing an empty vector.
  return slabs.empty() ? SlabSpec{} : slabs[0];
}

// A slab needs an id that is a number or a non-empty string of at most 128 bytes, and a numeric w
// and h of at least 1. A size of exactly 1 is kept and 0.99 is dropped; NaN, a numeric string or a
// missing size also drops the slab.
TEST(SpecSlabs, IdsAndSizesDecideWhetherASlabIsKept) {
  // These strings must outlive the table, whose first long-id row holds a pointer into id128. The
  // pair sits on either side of the length limit: 128 bytes are kept, and 129 drop the slab
  // instead of being shortened.
  const std::string id128(128, 'i'), id129(129, 'i');
  struct {
    std::string slab;
    const char* id;  // nullptr when dropped
  } cases[] = {
      {R"({"id": 7, "w": 10, "h": 10})", "7"},
      {R"({"id": 2.5, "w": 10, "h": 10})", "2.5"},
      {R"({"id": 1e20, "w": 10, "h": 10})", "1e+20"},
      {R"({"id": ")" + id128 + R"(", "w": 10, "h": 10})", id128.c_str()},
      {R"({"id": ")" + id129 + R"(", "w": 10, "h": 10})", nullptr},
      {R"({"id": true, "w": 10, "h": 10})", nullptr},
      {R"({"id": "", "w": 10, "h": 10})", nullptr},
      {R"({"w": 10, "h": 10})", nullptr},
      {R"({"id": "a", "w": 0.5, "h": 10})", nullptr},
      {R"({"id": "a", "w": 10, "h": 0.99})", nullptr},
      {R"({"id": "a", "w": 1, "h": 1})", "a"},
      {R"({"id": "a", "w": nan, "h": 10})", nullptr},
      {R"({"id": "a", "w": "10", "h": 10})", nullptr},
      {R"({"id": "a", "h": 10})", nullptr},
      {R"(["a", 10, 10])", nullptr},
      {R"("a")", nullptr},
  };
  for (const auto& c : cases) {
    auto slabs = slabsOf("[" + c.slab + "]");
    // The brackets make a slab kept with an empty id show as "[]", which differs from the empty
    // text expected when the slab is dropped. They also keep two ids from running together.
    std::string ids;
    for (const SlabSpec& s : slabs) {
      ids += '[';
      ids += s.id;
      ids += ']';
    }
    std::string expected;
    if (c.id) {
      expected += '[';
      expected += c.id;
      expected += ']';
    }
    EXPECT_EQ(ids, expected) << c.slab;
  }
  // A lone slab object in place of the array yields no slabs, even though the object itself would
  // be valid as an element.
  EXPECT_TRUE(oneSurface(R"("slabs": {"id": "a", "w": 10, "h": 10})").slabs.empty());
}

TEST(SpecSlabs, KeysWithTheirDefaults) {
  // The default dz is the float nearest 0.015, shown with nine significant digits. The second line
  // of the dump holds the hole, whose four bars introduce the top, right, bottom and left edge
  // colours in that order.
  EXPECT_EQ(dumpSlab(oneSlab("")),
            "slab a liquid 10x10 r 0 at 0,0 dz 0.0149999997 off 0,0 tint unset fill unset phase 1 ms -1 at 0\n"
            "  hole off shadow 0.349999994 y 9 blur 27 fill unset | | | |\n");
  // Far outside the texture, and huge: kept as given; the atlas and the renderer limit what is drawn.
  EXPECT_EQ(dumpSlab(oneSlab(R"("w": 1e39, "x": 1e6, "y": -1e6, "r": 5, "material": "none", "dz": 0.02,
                                "ox": 3, "oy": -4, "tint": "red", "fill": [0, 0, 1], "phase": 0.5, "appear": "materialize")")),
            "slab a none infx10 r 5 placed 1000000,-1000000 dz 0.0199999996 off 3,-4 tint (1 0.258823544 0.270588249 1) "
            "fill (0 0 1 1) phase 0.5 materialize ms -1 at 0\n"
            "  hole off shadow 0.349999994 y 9 blur 27 fill unset | | | |\n");
  using C = FieldCase<SlabSpec>;
  // Placing needs both x and y to be present. A string or null still counts as present and reads
  // as 0, so "x": "40", "y": null places the slab at 0, while x alone does not place it but is
  // stored. The readers return double so that this flag fits the same table as the lengths.
  auto placed = [](const SlabSpec& s) { return double(s.placed); };
  auto x = [](const SlabSpec& s) { return double(s.x); };
  // A value of the wrong type keeps the default of 0.015, but a number that is NaN or overflows a
  // float becomes 0. Negative offsets are kept.
  auto dz = [](const SlabSpec& s) { return double(s.dz); };
  auto ox = [](const SlabSpec& s) { return double(s.ox); };
  auto oy = [](const SlabSpec& s) { return double(s.oy); };
  // Half the smaller side is the limit: 8 on the 10x10 slab becomes 5, and 1e30 on a 30x12 slab
  // becomes 6. The overflowing 1e39 is not treated as a very large radius and gives 0.
  auto r = [](const SlabSpec& s) { return double(s.r); };
  const C cases[] = {
      {R"("x": 40)", placed, 0},
      {R"("x": 40)", x, 40},
      {R"("y": 40)", placed, 0},
      {R"("x": "40", "y": null)", placed, 1},
      {R"("x": "40", "y": null)", x, 0},
      {R"("dz": nan)", dz, 0},
      {R"("dz": 1e39)", dz, 0},
      {R"("dz": "1")", dz, 0.015},
      {R"("dz": -0.5)", dz, -0.5},
      {R"("ox": nan, "oy": 2)", ox, 0},
      {R"("ox": 2, "oy": -1e39)", oy, 0},
      // Radii reach the shader clamped to 0..half the smaller side; a non-finite one is 0.
      {R"("r": -3)", r, 0},
      {R"("r": 8)", r, 5},
      {R"("r": 1e39)", r, 0},
      {R"("r": nan)", r, 0},
      {R"("w": 30, "h": 12, "r": 1e30)", r, 6},
      // A position that is not finite places nothing.
      {R"("x": nan, "y": 4)", placed, 0},
      {R"("x": 4, "y": 1e39)", placed, 0},
      {R"("x": 4, "y": 1e39)", x, 4},
  };
  for (const C& c : cases) EXPECT_TRUE(sameValue(c.field(oneSlab(c.json)), c.want)) << c.json;
}

// The hole is on the dump's second line, indented by two spaces. Adding 3 skips the newline and
// the indent, so a change to that layout in dumpSlab has to be matched here.
std::string holeOf(const std::string& hole) {
  std::string d = dumpSlab(oneSlab(R"("hole": )" + hole));
  return d.substr(d.find("\n  ") + 3);
}

// True or an object turns the hole on, even an empty object; a number or string leaves it off.
// Shadow is clamped to 0..1, y to -200..200 and blur to 0..400. Non-finite numbers become 0, while
// values of the wrong type keep the defaults 0.35, 9 and 27.
TEST(SpecSlabs, Holes) {
  // A clip is two corners, x0 y0 x1 y1, and needs exactly four numbers with the second corner
  // beyond the first on both axes. The comparison holds after conversion to float: 1.00000001
  // rounds to 1, so that clip has no width and is dropped. A dropped clip leaves the hole on and
  // unclipped.
  struct {
    std::string hole;
    std::string dump;
  } cases[] = {
      {"true", "hole on shadow 0.349999994 y 9 blur 27 fill unset | | | |\n"},
      {"{}", "hole on shadow 0.349999994 y 9 blur 27 fill unset | | | |\n"},
      {"false", "hole off shadow 0.349999994 y 9 blur 27 fill unset | | | |\n"},
      {"1", "hole off shadow 0.349999994 y 9 blur 27 fill unset | | | |\n"},
      {R"("yes")", "hole off shadow 0.349999994 y 9 blur 27 fill unset | | | |\n"},
      {R"({"y": -500, "blur": -3})", "hole on shadow 0.349999994 y -200 blur 0 fill unset | | | |\n"},
      {R"({"y": 500, "blur": 500, "shadow": 2})", "hole on shadow 1 y 200 blur 400 fill unset | | | |\n"},
      {R"({"y": nan, "blur": nan, "shadow": nan})", "hole on shadow 0 y 0 blur 0 fill unset | | | |\n"},
      {R"({"y": 1e39, "blur": 1e39, "shadow": -0.1})", "hole on shadow 0 y 0 blur 0 fill unset | | | |\n"},
      {R"({"y": "1", "blur": "1", "shadow": "1"})", "hole on shadow 0.349999994 y 9 blur 27 fill unset | | | |\n"},
      {R"({"shadow": 0.5, "y": 4, "blur": 12, "fill": "scrim"})",
       "hole on shadow 0.5 y 4 blur 12 fill (0 0 0 0.349999994) | | | |\n"},
      {R"({"clip": [10, 10, 20, 20]})", "hole on shadow 0.349999994 y 9 blur 27 fill unset | | | | clip 10 10 20 20\n"},
      {R"({"clip": [-5.5, 0, 1e6, 0.5]})", "hole on shadow 0.349999994 y 9 blur 27 fill unset | | | | clip -5.5 0 1000000 0.5\n"},
      {R"({"clip": [10, 10, 5, 20]})", "hole on shadow 0.349999994 y 9 blur 27 fill unset | | | |\n"},
      {R"({"clip": [10, 10, 20, 10]})", "hole on shadow 0.349999994 y 9 blur 27 fill unset | | | |\n"},
      {R"({"clip": [10, 10, 20]})", "hole on shadow 0.349999994 y 9 blur 27 fill unset | | | |\n"},
      {R"({"clip": [10, 10, 20, 20, 30]})", "hole on shadow 0.349999994 y 9 blur 27 fill unset | | | |\n"},
      {R"({"clip": [10, 10, 20, nan]})", "hole on shadow 0.349999994 y 9 blur 27 fill unset | | | |\n"},
      {R"({"clip": [10, 10, "20", 20]})", "hole on shadow 0.349999994 y 9 blur 27 fill unset | | | |\n"},
      // Beyond the float range both ends become the same infinity: no rectangle is left.
      {R"({"clip": [1e300, 0, 1e301, 10]})", "hole on shadow 0.349999994 y 9 blur 27 fill unset | | | |\n"},
      {R"({"clip": [0, 0, 1e39, 10]})", "hole on shadow 0.349999994 y 9 blur 27 fill unset | | | |\n"},
      {R"({"clip": [1, 0, 1.00000001, 10]})", "hole on shadow 0.349999994 y 9 blur 27 fill unset | | | |\n"},
      {R"({"clip": {"x0": 1}})", "hole on shadow 0.349999994 y 9 blur 27 fill unset | | | |\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(holeOf(c.hole), c.dump) << c.hole;
}

std::string edgesOf(const std::string& edges) {
  std::string h = holeOf(R"({"edges": )" + edges + "}");
  // Stepping back one character keeps the space before the first bar, which is why the expected
  // texts begin with a space.
  return h.substr(h.find('|') - 1);
}

// An edge takes one colour or a list of them. An array starting with a number is read as one
// colour, so [1, 0, 0] is red, and [1, "red"] fails as a whole instead of yielding its second
// entry. In a list, an unreadable entry is skipped and its neighbours are kept. Edge keys are
// case-sensitive.
TEST(SpecSlabs, HoleEdges) {
  // An edge holds at most eight colours. Blue comes ninth, so it would appear in the dump if the
  // list were not cut.
  const std::string nine = R"(["red", "red", "red", "red", "red", "red", "red", "red", "blue"])";
  const std::string red = "(1 0.258823544 0.270588249 1)", blue = "(0 0.568627477 1 1)";
  struct {
    std::string edges;
    std::string dump;
  } cases[] = {
      {R"({"top": ["red", "not-a-colour-top", "blue"]})", " | " + red + " " + blue + " | | |\n"},
      {R"({"left": [1, 0, 0]})", " | | | | (1 0 0 1)\n"},
      {R"({"right": "blue", "bottom": "#000", "left": "red"})", " | | " + blue + " | (0 0 0 1) | " + red + "\n"},
      {R"({"bottom": )" + nine + "}", " | | | " + red + " " + red + " " + red + " " + red + " " + red + " " + red + " " +
                                        red + " " + red + " |\n"},
      {R"({"top": [[0, 1, 0], "blue"]})", " | (0 1 0 1) " + blue + " | | |\n"},
      {R"({"top": [1, "red"]})", " | | | |\n"},
      {R"({"top": []})", " | | | |\n"},
      {R"({"top": null, "right": {"r": 1}})", " | | | |\n"},
      {R"(["red"])", " | | | |\n"},
      {R"("red")", " | | | |\n"},
      {R"({"Top": "red"})", " | | | |\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(edgesOf(c.edges), c.dump) << c.edges;
}

TEST(SpecSlabs, ReadEdgesAppendsToWhatTheHoleHolds) {
  JVal v;
  std::string err;
  ASSERT_TRUE(readDocument(R"({"top": "red", "left": ["blue", "green"]})", v, err));
  HoleSpec h;
  // The colour put in beforehand is black, so a red channel of 1 at index 1 shows that the new
  // colour was added behind it and did not replace it. Index 0 is the top edge and index 3 the
  // left.
  h.edges[0].push_back(Color{true, 0, 0, 0, 1});
  readEdges(&v, h);
  ASSERT_EQ(h.edges[0].size(), 2u);
  EXPECT_FLOAT_EQ(h.edges[0][1].r, 1);
  EXPECT_EQ(h.edges[3].size(), 2u);
  // A null pointer stands for an absent key: it must neither add colours nor clear the ones read
  // before.
  readEdges(nullptr, h);
  EXPECT_EQ(h.edges[0].size(), 2u);
}

// The size matters for plates, which are cut to a 1920x1080 texture here.
std::vector<PlateSpec> platesOf(const std::string& arr) { return oneSurface(R"("plates": )" + arr, 1920, 1080).plates; }

// The base plate lies well inside the texture, so its 100x40 size survives and its default radius
// is half of 40. Members that override nothing in the geometry leave that part of the dump
// unchanged.
std::string onePlate(const std::string& members) {
  auto plates = platesOf(R"([{"id": "a", "x": 10, "y": 20, "w": 100, "h": 40)" +
                         (members.empty() ? "" : ", " + members) + "}]");
  EXPECT_EQ(plates.size(), 1u) << members;
  return plates.empty() ? "" : dumpPlate(plates[0]);
}

// A missing radius means half the smaller side, but one that is a string or NaN gives 0. Shadow is
// -1 when the key is absent; a given value is clamped to 0..1, and "none" or an overflowing number
// gives 0, so a bad value differs from no value. The occluder flag needs true, not 1.
TEST(SpecPlates, KeysWithTheirDefaults) {
  // The exit pair is start time and duration. The duration defaults to 150 and is clamped to
  // 0..2000, so 5000 becomes 2000 and -5 becomes 0. A start that is negative, infinite or not a
  // number clears both, and a duration without a start is discarded as well.
  struct {
    std::string members;
    std::string dump;
  } cases[] = {
      {"", "plate a liquid 10,20 100x40 r 20 phase 1 ms -1 at 0 tint unset fill unset shadow -1 exit 0/0\n"},
      {R"("material": "thick", "occluder": true, "tint": "green", "fill": "#0008", "phase": 0.3, "phaseMs": 90)",
       "plate a thick 10,20 100x40 r 20 phase 0.300000012 ms 90 at 0 tint (0.188235298 0.819607854 0.345098048 1) "
       "fill (0 0 0 0.533333361) occluder shadow -1 exit 0/0\n"},
      {R"("material": 4, "occluder": 1)", "plate a liquid 10,20 100x40 r 20 phase 1 ms -1 at 0 tint unset fill unset shadow -1 exit 0/0\n"},
      {R"("r": 5)", "plate a liquid 10,20 100x40 r 5 phase 1 ms -1 at 0 tint unset fill unset shadow -1 exit 0/0\n"},
      {R"("r": 500)", "plate a liquid 10,20 100x40 r 20 phase 1 ms -1 at 0 tint unset fill unset shadow -1 exit 0/0\n"},
      {R"("r": -5)", "plate a liquid 10,20 100x40 r 0 phase 1 ms -1 at 0 tint unset fill unset shadow -1 exit 0/0\n"},
      {R"("r": "5")", "plate a liquid 10,20 100x40 r 0 phase 1 ms -1 at 0 tint unset fill unset shadow -1 exit 0/0\n"},
      {R"("r": nan)", "plate a liquid 10,20 100x40 r 0 phase 1 ms -1 at 0 tint unset fill unset shadow -1 exit 0/0\n"},
      {R"("shadow": 0.5)", "plate a liquid 10,20 100x40 r 20 phase 1 ms -1 at 0 tint unset fill unset shadow 0.5 exit 0/0\n"},
      {R"("shadow": 2)", "plate a liquid 10,20 100x40 r 20 phase 1 ms -1 at 0 tint unset fill unset shadow 1 exit 0/0\n"},
      {R"("shadow": -0.5)", "plate a liquid 10,20 100x40 r 20 phase 1 ms -1 at 0 tint unset fill unset shadow 0 exit 0/0\n"},
      {R"("shadow": "none")", "plate a liquid 10,20 100x40 r 20 phase 1 ms -1 at 0 tint unset fill unset shadow 0 exit 0/0\n"},
      {R"("shadow": 1e39)", "plate a liquid 10,20 100x40 r 20 phase 1 ms -1 at 0 tint unset fill unset shadow 0 exit 0/0\n"},
      {R"("exitAt": 1700000000000)",
       "plate a liquid 10,20 100x40 r 20 phase 1 ms -1 at 0 tint unset fill unset shadow -1 exit 1700000000000/150\n"},
      {R"("exitAt": 1700000000000, "exitMs": 5000)",
       "plate a liquid 10,20 100x40 r 20 phase 1 ms -1 at 0 tint unset fill unset shadow -1 exit 1700000000000/2000\n"},
      {R"("exitAt": 1700000000000, "exitMs": -5)",
       "plate a liquid 10,20 100x40 r 20 phase 1 ms -1 at 0 tint unset fill unset shadow -1 exit 1700000000000/0\n"},
      {R"("exitAt": 1700000000000, "exitMs": nan)",
       "plate a liquid 10,20 100x40 r 20 phase 1 ms -1 at 0 tint unset fill unset shadow -1 exit 1700000000000/0\n"},
      {R"("exitAt": 1700000000000, "exitMs": "300")",
       "plate a liquid 10,20 100x40 r 20 phase 1 ms -1 at 0 tint unset fill unset shadow -1 exit 1700000000000/150\n"},
      {R"("exitAt": -5, "exitMs": 300)", "plate a liquid 10,20 100x40 r 20 phase 1 ms -1 at 0 tint unset fill unset shadow -1 exit 0/0\n"},
      {R"("exitAt": "soon", "exitMs": 300)", "plate a liquid 10,20 100x40 r 20 phase 1 ms -1 at 0 tint unset fill unset shadow -1 exit 0/0\n"},
      {R"("exitAt": inf)", "plate a liquid 10,20 100x40 r 20 phase 1 ms -1 at 0 tint unset fill unset shadow -1 exit 0/0\n"},
      {R"("exitMs": 300)", "plate a liquid 10,20 100x40 r 20 phase 1 ms -1 at 0 tint unset fill unset shadow -1 exit 0/0\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(onePlate(c.members), c.dump) << c.members;
}

// The cut comes before the radius is worked out. A 100x100 plate at x -50 keeps its right half,
// 50x100, and gets radius 25; at 1900,1000 it keeps 20x80 and gets 10. A non-finite position reads
// as 0, but a non-finite or negative size drops the plate. So does a remainder under one unit:
// 10.5 high at y -10 leaves 0.5.
TEST(SpecPlates, FittedToTheTexture) {
  struct {
    std::string plate;
    std::string geometry;  // empty when dropped
  } cases[] = {
      {R"({"x": -50, "y": 0, "w": 100, "h": 100})", "0,0 50x100 r 25"},
      {R"({"x": 1900, "y": 1000, "w": 100, "h": 100})", "1900,1000 20x80 r 10"},
      {R"({"x": 1900, "y": 1000, "w": 100, "h": 100, "r": 4})", "1900,1000 20x80 r 4"},
      {R"({"x": nan, "y": 1e39, "w": 10, "h": 10})", "0,0 10x10 r 5"},
      {R"({"x": 1920, "y": 0, "w": 100, "h": 100})", ""},
      {R"({"x": 0, "y": -10, "w": 100, "h": 10.5})", ""},
      {R"({"x": 0, "y": 0, "w": 1e39, "h": 10})", ""},
      {R"({"x": 0, "y": 0, "w": -10, "h": 10})", ""},
      {R"({"w": 1920, "h": 1080})", "0,0 1920x1080 r 540"},
  };
  for (const auto& c : cases) {
    SurfSpec s = oneSurface(R"("plates": [)" + c.plate + "]", 1920, 1080);
    if (c.geometry.empty()) {
      EXPECT_TRUE(s.plates.empty()) << c.plate;
      EXPECT_EQ(s.droppedPlateCount, 1u) << c.plate;
      // A dropped plate is still reported by name, and as these rows give no id, the name comes
      // from position 0.
      EXPECT_EQ(s.droppedPlateIds, std::vector<std::string>{"p0"}) << c.plate;
      continue;
    }
    ASSERT_EQ(s.plates.size(), 1u) << c.plate;
    std::string d = dumpPlate(s.plates[0]);
    // The 7 is the length of "liquid ". The rows set no material, so the default word is there to
    // search for, and the geometry runs from it up to " phase".
    const size_t from = d.find("liquid ") + 7;
    EXPECT_EQ(d.substr(from, d.find(" phase") - from), c.geometry) << c.plate;
    EXPECT_EQ(s.droppedPlateCount, 0u);
  }
}

// The non-object "x" yields no plate but still uses up position 1, so the next unnamed plate is
// p2, not p1. An empty or boolean id also falls back to the position. An id of 200 bytes is
// shortened to 128, where a slab with too long an id would be dropped.
TEST(SpecPlates, IdsFollowTheirPositionInTheArray) {
  const std::string long200(200, 'q');
  auto plates = platesOf(R"([{"w": 10, "h": 10}, "x", {"w": 10, "h": 10}, {"id": 3, "w": 10, "h": 10},
                             {"id": "", "w": 10, "h": 10}, {"id": true, "w": 10, "h": 10},
                             {"id": ")" + long200 + R"(", "w": 10, "h": 10}])");
  ASSERT_EQ(plates.size(), 6u);
  EXPECT_EQ(plates[0].id, "p0");
  EXPECT_EQ(plates[1].id, "p2");
  EXPECT_EQ(plates[2].id, "3");
  EXPECT_EQ(plates[3].id, "p4");
  EXPECT_EQ(plates[4].id, "p5");
  EXPECT_EQ(plates[5].id, long200.substr(0, 128));
}

// The plate outside the texture does not use up one of the 32 places, so k0 to k31 are kept.
// Dropped are that plate and k32 to k71, 1 + 40 = 41. The count is exact, but the list of names
// also stops at 32, in array order: "off" comes first, then k32 to k62.
TEST(SpecPlates, AtMost32AreTakenAndTheRestAreCountedAndNamed) {
  // 72 plates that fit, one outside the texture among them and a non-object that counts for nothing.
  std::string arr = "[";
  for (int i = 0; i < 72; i++) {
    if (i == 10) arr += R"({"id": "off", "x": 5000, "w": 10, "h": 10}, 17, )";
    arr += R"({"id": "k)" + std::to_string(i) + R"(", "w": 10, "h": 10})" + (i < 71 ? ", " : "");
  }
  SurfSpec s = oneSurface(R"("plates": )" + arr + "]", 1920, 1080);
  // The size checks here and below are ASSERTs because the lines after them index up to 31, which
  // would read past the end of a shorter vector.
  ASSERT_EQ(s.plates.size(), 32u);
  EXPECT_EQ(s.plates[31].id, "k31");
  EXPECT_EQ(s.droppedPlateCount, 41u);
  ASSERT_EQ(s.droppedPlateIds.size(), 32u);
  EXPECT_EQ(s.droppedPlateIds[0], "off");
  EXPECT_EQ(s.droppedPlateIds[1], "k32");
  EXPECT_EQ(s.droppedPlateIds[31], "k62");
}

}  // namespace
