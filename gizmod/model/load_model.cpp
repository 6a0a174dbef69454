// Start-up loading of both models from the asset directory.
#include <cstdio>

#include "log.h"
#include "log_event.h"
#include "model.h"
#include "utf8.h"

namespace tzo::gizmod {

bool loadModel(const std::string& dir, Model& model) {
  model.parts = partTable();
  for (Part& p : model.parts) {
    // Returning here leaves the meshes and textures uploaded so far in `model`, where releaseModel
    // can free them; parts not yet reached still hold zero names, which it skips.
    if (!loadObj(meshPath(dir, p), p.mesh)) {
      logging::say("model", logging::Level::error, "cannot load %s", logSafe(p.name).c_str());
      logging::event("model", "missing", {{"name", p.name}});
      return false;
    }
    if (!p.texture.empty()) p.tex = loadRgba(dir + "/" + p.texture);
  }
  model.videoWindow = makeWindowQuad(VIDEO);
  model.nanoWindow = makeWindowQuad(NANO);
  return true;
}

const Mesh& windowFor(const Model& model, const std::string& name) {
  return name == "nano" ? model.nanoWindow : model.videoWindow;
}

void releaseModel(Model& model) {
  for (Part& p : model.parts) {
    freeMesh(p.mesh);
    if (p.tex) glDeleteTextures(1, &p.tex);
  }
  freeMesh(model.videoWindow);
  freeMesh(model.nanoWindow);
  // Clears the texture names too, which freeMesh does not touch, so a repeated call finds no parts
  // and deletes nothing.
  model = Model{};
}

}  // namespace tzo::gizmod
