// The device models: the part table, each model's dimensions, the nano finishes, and the loaders of
// the asset directory (meshes as an OBJ subset, textures as raw RGBA files). Everything is loaded
// once at start-up, before the overlay exists; the main loop only draws it.
#pragma once

#include <string>
#include <vector>

#include "model/geo.h"
#include "model/mesh.h"
#include "model/part_table.h"
#include "model/rgba.h"

namespace tzo::gizmod {

// The model's assets as the main loop draws them: the part table in drawing order and the two
// screen-window quads.
struct Model {
  std::vector<Part> parts;
  Mesh videoWindow;
  Mesh nanoWindow;
};

// Loads every part's mesh (DIR/NAME/NAME.obj) and texture (DIR/texture) in table order, then the
// window quads of the video model and of the nano. A mesh that cannot be loaded prints
// "cannot load NAME" and ends the loading with false; a texture that cannot be loaded prints one
// line naming its file and leaves the part untextured.
bool loadModel(const std::string& dir, Model& model);

// The window quad of "nano" or (any other name) the video model.
const Mesh& windowFor(const Model& model, const std::string& name);

// Deletes every vertex array, buffer and texture (the context must be current) and empties the
// record.
void releaseModel(Model& model);

}  // namespace tzo::gizmod
