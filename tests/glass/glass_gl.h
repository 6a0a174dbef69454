// Draws a GlassScene with the daemon's glass program on llvmpipe, for comparison with the CPU
// evaluation of the same scene.
#pragma once

#include <string>
#include <vector>

#include "../gl/gl_support.h"
#include "glass/material_uniforms.h"
#include "glass/pass_two.h"
#include "glass_reference.h"

using namespace tzo;
using namespace tzo::vitrd;

// The glass program as the daemon builds it, linked once per test program.
// The whole glass program, and the one the daemon draws a scene with (or without) the cover behind
// and holes with.
Program& glassProgram();
Program& glassProgram(bool under, bool holes);
// The program the daemon would draw the scene with.
Program& sceneProgram(const GlassScene& s);

// Copies a draw's material uniforms into the scene, and back: the GL draw sets the scene's material
// with setMaterialUniforms.
void setMaterial(GlassScene& s, const MaterialUniforms& u);
MaterialUniforms sceneMaterial(const GlassScene& s);

// A surface of 200 x 100 Steam px (2 mm each) one metre ahead, seen straight on from the origin, in a
// uniform grey room; one rounded shape (10, 10, 180, 80, r 20) with the material "liquid" at full
// progress, drawn at scale 0.5 in pass 0.
GlassScene baseScene();

// Sets the shapes and their bounding box.
void setShapes(GlassScene& s, const std::vector<V4>& xywh, const std::vector<float>& radii);

// Room maps made for the tests (64 x 32, full mip chains, alpha 1): uniform, two colours split at
// u = split (left of it `a`, right `b`), and a chart of vertical stripes.
CpuTexture uniformRoom(V4 c);
CpuTexture splitRoom(float split, V4 a, V4 b, int w = 256, int h = 128);
CpuTexture stripesRoom();

// Draws the scene into a w x h RGBA32F target and reads every pixel back (row 0 first).
std::vector<V4> drawScene(const GlassScene& s, int w, int h);
// The same with pass 2 split: the glass program in the band rectangles, the interior program in
// the interior ones.
std::vector<V4> drawSceneSplit(const GlassScene& s, int w, int h, const PassTwoPieces* pieces);

// The largest channel difference between the draw and the reference over every pixel whose centre
// passes `keep` (all when null), and where it is.
struct Diff {
  float worst = 0;
  int x = -1, y = -1;
  V4 got, want;
};
Diff compareWithReference(const GlassScene& s, const std::vector<V4>& px, int w, int h,
                          bool (*keep)(const GlassScene&, float, float) = nullptr);
std::string describe(const Diff& d);
