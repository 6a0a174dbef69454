// The device models: the part table, each model's dimensions, the nano finishes, and the loaders of
// the asset directory (meshes as an OBJ subset, textures as raw RGBA files). Everything is loaded
// once at start-up; the main loop only draws it.
#pragma once

#include <GLES3/gl3.h>

#include <array>
#include <string>
#include <vector>

// One drawable triangle list: interleaved position, normal, texture coordinate (32 bytes a vertex,
// attribute locations 0, 1, 2), drawn with glDrawArrays.
struct Mesh {
  GLuint vao = 0;
  GLuint vbo = 0;
  GLsizei count = 0;
};

// One entry of the part table.
struct Part {
  std::string model;          // "video" or "nano"
  std::string name;           // also the name of its directory and OBJ file
  std::string finish;         // "" (every finish), "black" or "white"
  std::string texture;        // relative to the asset directory, or ""
  int mat = 0;                // material id of the "pod" fragment shader
  float base[3] = {1, 1, 1};  // linear
  bool finishTint = false;    // the base colour comes from the nano finish
  Mesh mesh;
  GLuint tex = 0;       // 0 when there is no texture or it did not load
  bool wheel = false;   // rocks with the click wheel
  bool center = false;  // sinks with the centre button
};

// Dimensions of one model, in model metres (rockDeg in degrees).
struct Geo {
  float width, height, depth;
  float lcdY, lcdW, lcdH;
  float winW, winH, winRadius;
  float wheelY, markerRadius, markerGlow;
  float rockDeg, buttonTravel;
};

extern const Geo VIDEO;
extern const Geo NANO;

// A nano finish: sRGB colour 0..1 and the roughness of the blasted metal.
struct Finish {
  const char* name;
  float r, g, b;
  float roughness;
};

extern const std::array<Finish, 6> NANO_FINISHES;

// The model's assets as the main loop draws them: the part table in drawing order and the two
// screen-window quads.
struct Model {
  std::vector<Part> parts;
  Mesh videoWindow;
  Mesh nanoWindow;
};

bool loadObj(const std::string& path, Mesh& out);
// 0 on any failure.
GLuint loadRgba(const std::string& path);
Mesh makeWindowQuad(const Geo& g);

// Start-up loading of every part of the table from `dir`, then both window quads. A part whose mesh
// cannot be loaded prints "cannot load <name>" and gives false.
bool loadModel(const std::string& dir, Model& model);
// Deletes every vertex array, buffer and texture (the context must be current).
void releaseModel(Model& model);
