// The glass past the bezel drawn by the program compiled without the bezel's terms: every frame
// must be byte for byte the frame drawn with the whole program there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render_rig.h"

using namespace tzo;
using namespace tzo::vitrd;

namespace {

// The frame with the deep pieces drawn as they ship, then with the whole program in their place.
void expectDeepPiecesMatchTheWholeProgram(GlassRig& rig) {
  rig.render();
  const std::vector<uint8_t> split = rig.pixels();
  Programs& p = rig.v.programs;
  const Program deep = p.progGlassDeep, deepHoles = p.progGlassDeepHoles;
  p.progGlassDeep = p.progGlassPlain;
  p.progGlassDeepHoles = p.progGlassHoles;
  rig.render();
  p.progGlassDeep = deep;
  p.progGlassDeepHoles = deepHoles;
  const std::vector<uint8_t> whole = rig.pixels();
  ASSERT_EQ(split.size(), whole.size());
  int wrong = 0;
  for (int y = 0; y < rig.height(); y++)
    for (int x = 0; x < rig.width(); x++) {
      const uint8_t *a = px(split, rig.width(), x, y), *b = px(whole, rig.width(), x, y);
      if (!std::equal(a, a + 4, b) && wrong++ < 5)
        ADD_FAILURE() << "pixel " << x << "," << y << ": " << int(a[0]) << " " << int(a[1]) << " " << int(a[2])
                      << " " << int(a[3]) << ", whole program " << int(b[0]) << " " << int(b[1]) << " "
                      << int(b[2]) << " " << int(b[3]);
    }
  EXPECT_EQ(wrong, 0);
}

TEST(GlassDeepPieces, CoversMatchTheWholeProgramByteForByte) {
  struct Case {
    const char* what;
    float scale;
    SurfSpec spec;
    bool stereo;
  };
  const Case cases[] = {
      // Two passes: pass 1 and the band pieces of pass 2 both split past the bezel.
      {"large corners, two passes", 0.5f, surfaceSpec(640, 360, "window", {{0, 0, 640, 360, 40}}), false},
      {"the same, stereo", 0.5f, surfaceSpec(640, 360, "window", {{0, 0, 640, 360, 40}}), true},
      // One pass, a contact shadow around shapes whose corners are tighter than the bezel.
      {"small and square corners, a shadow", 1, surfaceSpec(400, 200, "liquid", {{40, 30, 200, 120, 3}, {180, 60, 180, 110, 0}}),
       false},
      {"a thin strip narrower than two bezels", 1, surfaceSpec(400, 200, "panel", {{20, 80, 360, 24, 12}}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GlassRig rig(c.scale);
    rig.layOut(c.spec, c.stereo);
    expectDeepPiecesMatchTheWholeProgram(rig);
  }
}

// Slabs cast their shadows on the cover and a hole cuts it: the deep pieces that meet the hole are
// drawn by the deep program with holes, those under a shadow keep it.
TEST(GlassDeepPieces, SlabShadowsAndAHoleOverTheCoverMatchTheWholeProgram) {
  for (const bool stereo : {false, true}) {
    SCOPED_TRACE(stereo ? "stereo" : "mono");
    GlassRig rig(0.5f);
    SurfSpec s = surfaceSpec(640, 360, "panel", {{0, 0, 640, 360, 24}});
    SlabSpec shadowed = slab("shadowed", 120, 100, 160, 90);
    SlabSpec hole = slab("hole", 380, 140, 140, 100);
    hole.hole.on = true;
    s.slabs = {shadowed, hole};
    rig.layOut(s, stereo);
    expectDeepPiecesMatchTheWholeProgram(rig);
  }
}

}  // namespace
