// The parts of both player models in drawing order: which model and finish each belongs to, its
// material and colour, its files in the asset directory, and (once loaded) its mesh and texture.
#pragma once

#include <GLES3/gl3.h>

#include <string>
#include <vector>

#include "mesh.h"
#include "pod_shaders.h"

namespace tzo::gizmod {

struct Part {
  std::string model;          // "video" or "nano"
  std::string name;           // also the name of its directory and of its OBJ file
  std::string finish;         // "" for every finish, else "black" or "white"
  std::string texture;        // path relative to the asset directory, or ""
  Material mat = Material::ClearCoatPlastic;
  float base[3] = {1, 1, 1};  // linear
  bool finishTint = false;    // the base colour comes from the nano's finish instead
  Mesh mesh;
  GLuint tex = 0;       // 0 when there is no texture or it did not load
  bool wheel = false;   // rocks with the click wheel
  bool center = false;  // sinks when the centre button is pressed
};

// Every part of both models, nothing loaded yet; `wheel` and `center` are set from the names.
std::vector<Part> partTable();

// The mesh file of a part: DIR/NAME/NAME.obj.
std::string meshPath(const std::string& dir, const Part& part);

}  // namespace tzo::gizmod
